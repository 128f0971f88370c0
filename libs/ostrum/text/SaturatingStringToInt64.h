#pragma once

#include <cstdint>
#include <string_view>

namespace ostrum
{

/// Reads a number as StringToInt64 does (each leading '-' toggles the sign, then the digits up to the first other
/// character, 0 when there are none), but a number that does not fit gives the int64 limit of its sign.
int64_t SaturatingStringToInt64(std::string_view text);

} // namespace ostrum
