/*
 * Tries each offset in turn with memcmp, so the first match wins.
 */
#include "ostrum/base/FindBytes.h"

#include <cstring>

namespace ostrum
{

const uint8_t* FindBytes(const uint8_t* haystack, uint32_t haystackLength, const uint8_t* needle, uint32_t needleLength)
{
    if (needleLength == 0)
        return haystack;
    // Must precede the loop, whose unsigned subtraction would wrap for a longer needle.
    if (needleLength > haystackLength)
        return nullptr;
    for (uint32_t at = 0; at <= haystackLength - needleLength; ++at)
        if (std::memcmp(haystack + at, needle, needleLength) == 0)
            return haystack + at;
    return nullptr;
}

} // namespace ostrum
