#pragma once

namespace ostrum
{
}

namespace zentcommon
{
/// ostrum's types are this library's vocabulary, so it writes them unqualified.
using namespace ostrum;
} // namespace zentcommon
