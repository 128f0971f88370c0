#pragma once

#include <cstdint>
#include <string_view>

/// Time codes: conversions between a time in nanoseconds and the fields hours, minutes, seconds, frames and
/// hundredths of a frame, the names of the nine formats, and the 32-bit packed form. Plain functions without state:
/// any thread, no allocation.
///
/// Formats 5 and 6 ("29.97") run 30 frames on a clock slowed to 999/1000. Formats 6 and 8 number their frames by
/// drop frame: frames 0 and 1 do not exist at the start of each minute that is not a multiple of ten. A format above 8
/// is a caller's error and stops the process in every function that needs a rate, so callers check it first.
namespace zentcommon
{

inline constexpr uint32_t kTimeCodeFormatInvalid = 0;
inline constexpr uint32_t kTimeCodeFormatNanos = 1;
inline constexpr uint32_t kTimeCodeFormatSamples = 2;
inline constexpr uint32_t kTimeCodeFormat24 = 3;
inline constexpr uint32_t kTimeCodeFormat25 = 4;
inline constexpr uint32_t kTimeCodeFormat2997 = 5;
inline constexpr uint32_t kTimeCodeFormat2997DropFrame = 6;
inline constexpr uint32_t kTimeCodeFormat30 = 7;
inline constexpr uint32_t kTimeCodeFormat30DropFrame = 8;
inline constexpr uint32_t kNumTimeCodeFormats = 9;

/// Frames a second: 1 for no time code, 1000000000 for plain nanoseconds, 96000 for samples, else 24, 25 or 30.
uint32_t GetNominalFPS(uint32_t format);

/// The format's long name ("30fps drop frame") or short name ("30DF"); "Unknown" past format 8.
const char* GetTimeCodeFormatName(uint32_t format, bool shortName);

/// The format whose long or short name equals `name`, ignoring case; else the highest format that one of them begins
/// with (so "29" gives 6 and the empty name 8); else 0.
uint32_t ParseTimeCodeFormatName(std::string_view name);

struct TimeCodeFields
{
    uint32_t hours = 0;
    uint32_t minutes = 0;
    uint32_t seconds = 0;
    /// In format 1 the nanoseconds within the second.
    uint32_t frames = 0;
    /// Hundredths of a frame, rounded to nearest; 0 in formats 0 to 2.
    uint32_t subframes = 0;

    friend bool operator==(const TimeCodeFields&, const TimeCodeFields&) = default;
};

/// The time code that `nanos` falls in. Format 0 gives all zeros; format 2 rounds to the nearest sample.
TimeCodeFields TimeToTimeCodeFields(uint64_t nanos, uint32_t format);

/// The time at which a time code begins. Every time that fits in 64 bits converts exactly as far as its divisions
/// truncate, however long.
uint64_t TimeCodeFieldsToTime(uint32_t format, const TimeCodeFields& fields);

/// Hours in bits 25-31, minutes 19-24, seconds 13-18, frames 8-12, the format 3-7 and three flags of the caller's in
/// bits 0-2. Values are not masked, so each must fit its field.
struct PackedTimeCode
{
    uint8_t format = 0;
    uint8_t hours = 0;
    uint8_t minutes = 0;
    uint8_t seconds = 0;
    uint8_t frames = 0;
    uint8_t flags = 0;

    friend bool operator==(const PackedTimeCode&, const PackedTimeCode&) = default;
};

uint32_t PackTimeCode(const PackedTimeCode& timeCode);
PackedTimeCode UnpackTimeCode(uint32_t packed);

/// The frame count at 30 frames a second whatever the packed format; `flagBit1`, when given, receives bit 1.
uint32_t PackedTimeCodeToFrames30(uint32_t packed, bool* flagBit1 = nullptr);

} // namespace zentcommon
