#pragma once

#include <cstdint>

namespace ostrum
{

/// The first place where the needle's bytes occur in the haystack, or null. An empty needle is found at the start,
/// even in an empty haystack.
const uint8_t* FindBytes(const uint8_t* haystack, uint32_t haystackLength, const uint8_t* needle,
                         uint32_t needleLength);

} // namespace ostrum
