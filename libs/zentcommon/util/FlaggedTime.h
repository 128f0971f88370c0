#pragma once

#include <cstdint>

/// A signed time and a flag in one 64-bit word: the time in bits 0 to 61 and 63 (the sign), the flag in bit 62.
///
/// Packing inverts bit 62 for a set flag rather than setting it, so every time whose bits 62 and 63 are equal comes
/// back with its flag. Two times are special: 2^62 - 1 reads back as the largest int64, and the largest int64 (the
/// "no time" of the callers) survives. Other times lose bit 62.
namespace zentcommon
{

namespace flagged_time_detail
{
inline constexpr uint64_t kFlagBit = uint64_t{1} << 62;
inline constexpr uint64_t kSignBit = uint64_t{1} << 63;
} // namespace flagged_time_detail

constexpr uint64_t PackFlaggedTime(int64_t time, bool flag)
{
    const uint64_t word = static_cast<uint64_t>(time);
    return flag ? word ^ flagged_time_detail::kFlagBit : word;
}

struct FlaggedTime
{
    int64_t time = 0;
    bool flag = false;
};

constexpr FlaggedTime UnpackFlaggedTime(uint64_t word)
{
    using namespace flagged_time_detail;
    const bool bit62 = (word & kFlagBit) != 0;
    if (word & kSignBit)
        return {static_cast<int64_t>(word | kFlagBit), !bit62};
    const uint64_t time = word & ~kFlagBit;
    if (time == kFlagBit - 1)
        return {INT64_MAX, !bit62};
    return {static_cast<int64_t>(time), bit62};
}

} // namespace zentcommon
