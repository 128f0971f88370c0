/*
 * Converts nanoseconds to and from hours, minutes, seconds and frames, and packs such fields into
 * one 32-bit word. The way to fields slows the clock where needed, counts whole frames, relabels
 * them for drop-frame formats and then divides; the way back undoes these steps in reverse order.
 * The arithmetic is on integers and truncates, so a frame that comes out a nanosecond short is
 * recovered by rounding the subframes and carrying.
 */
#include "zentcommon/util/TimeCode.h"

#include "ostrum/base/Ascii.h"
#include "ostrum/base/Assert.h"
#include "zentcommon/UsingOstrum.h"

#include <array>

namespace zentcommon
{

namespace
{

struct FormatRow
{
    uint32_t framesPerSecond;
    const char* longName;
    const char* shortName;
};

// Indexed by format number, so the order of the rows matters. The 29.97 rows hold 30 because the
// time is slowed instead.
constexpr std::array<FormatRow, kNumTimeCodeFormats> kFormats{{
    {1, "Invalid", "Invalid"},
    {1000000000, "Nanos", "Nanos"},
    {96000, "Samples", "Samples"},
    {24, "24fps", "24fps"},
    {25, "25fps", "25fps"},
    {30, "29.97", "29.97"},
    {30, "29.97 drop frame", "29.97DF"},
    {30, "30fps", "30fps"},
    {30, "30fps drop frame", "30DF"},
}};

constexpr uint64_t kNanosPerSecond = 1000000000;
constexpr uint64_t kSecondsPerMinute = 60;
constexpr uint64_t kSecondsPerHour = 3600;

// Frame counts of drop-frame numbering: two numbers are skipped in nine minutes of every ten.
constexpr int64_t kFramesPerTenMinutes = 17980;
constexpr int64_t kFramesPerDroppedMinute = 1798;

bool IsSlowedClock(uint32_t format)
{
    return format == kTimeCodeFormat2997 || format == kTimeCodeFormat2997DropFrame;
}

bool IsDropFrame(uint32_t format)
{
    return format == kTimeCodeFormat2997DropFrame || format == kTimeCodeFormat30DropFrame;
}

// time * numerator / denominator, truncated, without the product overflowing for any result that fits.
uint64_t ScaleExactly(uint64_t time, uint64_t numerator, uint64_t denominator)
{
    // 2500 * 999 / 1000 is taken as 2 * 999 + 500 * 999 / 1000 = 1998 + 499 = 2497.
    return time / denominator * numerator + time % denominator * numerator / denominator;
}

// Whole frames of the time in nanoseconds, and the nanoseconds into the current frame. Frame lengths are kept in
// thirds of a nanosecond so that 30 frames a second divide evenly.
struct FrameCount
{
    uint64_t frames;
    uint64_t remainderNanos;
    uint64_t frameThirds;
};

FrameCount CountFrames(uint64_t nanos, uint32_t fps)
{
    const uint64_t frameThirds = 3 * kNanosPerSecond / fps;
    // A whole second holds exactly fps frames, so only the part within the second needs dividing.
    const uint64_t thirdsInSecond = 3 * (nanos % kNanosPerSecond);
    // At 30 frames a second, 50000000 ns are 150000000 thirds: one frame of 100000000 thirds, and
    // 16666666 ns over.
    return {nanos / kNanosPerSecond * fps + thirdsInSecond / frameThirds, thirdsInSecond % frameThirds / 3,
            frameThirds};
}

// The drop-frame label of a running frame count: two numbers more for each minute that skips them.
uint64_t LabelDroppedFrames(uint64_t frames, uint32_t carry)
{
    // Signed, because g is -2 at frame 0 and has to divide to 0.
    const int64_t count = static_cast<int64_t>(frames);
    // Frame 1800 gives g = 1798 and label 1802, which reads 1:00;02; frame 1799 keeps its number.
    // With carry 1, frame 1799 already gets 1801, and the carry added later makes 1802.
    const int64_t g = count + carry - 2 * (count / kFramesPerTenMinutes) - 2;
    return static_cast<uint64_t>(count + 2 * (g / kFramesPerDroppedMinute) - 2 * (g / kFramesPerTenMinutes));
}

} // namespace

uint32_t GetNominalFPS(uint32_t format)
{
    OSTRUM_ASSERT(format < kNumTimeCodeFormats, "Bad format to GetNominalFPS!");
    return kFormats[format].framesPerSecond;
}

const char* GetTimeCodeFormatName(uint32_t format, bool shortName)
{
    if (format >= kNumTimeCodeFormats)
        return "Unknown";
    return shortName ? kFormats[format].shortName : kFormats[format].longName;
}

uint32_t ParseTimeCodeFormatName(std::string_view name)
{
    // Whole names go first, since "30fps" is also the start of "30fps drop frame".
    for (uint32_t format = kNumTimeCodeFormats; format-- > 0;)
    {
        if (EqualsIgnoringCase(name, kFormats[format].longName) || EqualsIgnoringCase(name, kFormats[format].shortName))
            return format;
    }
    // Going backwards lets the later row win among shared beginnings: "30" gives the drop-frame
    // format.
    for (uint32_t format = kNumTimeCodeFormats; format-- > 0;)
    {
        if (StartsWithIgnoringCase(kFormats[format].longName, name) ||
            StartsWithIgnoringCase(kFormats[format].shortName, name))
            return format;
    }
    return kTimeCodeFormatInvalid;
}

TimeCodeFields TimeToTimeCodeFields(uint64_t nanos, uint32_t format)
{
    TimeCodeFields fields;
    if (format == kTimeCodeFormatInvalid)
        return fields;
    if (format == kTimeCodeFormatNanos)
    {
        const uint64_t seconds = nanos / kNanosPerSecond;
        fields.frames = static_cast<uint32_t>(nanos % kNanosPerSecond);
        fields.seconds = static_cast<uint32_t>(seconds % kSecondsPerMinute);
        fields.minutes = static_cast<uint32_t>(seconds / kSecondsPerMinute % 60);
        fields.hours = static_cast<uint32_t>(seconds / kSecondsPerHour);
        return fields;
    }

    // 30 frames a second on a clock slowed to 999/1000 make 29.97, so the scaling must come before
    // the counting.
    if (IsSlowedClock(format))
        nanos = ScaleExactly(nanos, 999, 1000);
    const uint32_t fps = GetNominalFPS(format);
    FrameCount count = CountFrames(nanos, fps);

    uint32_t carry = 0;
    if (format != kTimeCodeFormatSamples)
    {
        const uint64_t third = count.frameThirds / 3;
        fields.subframes = static_cast<uint32_t>((count.remainderNanos + count.frameThirds / 600) * 100 / third);
        // Frame 1 at 24 fps converts to 41666666 ns, just short, and counts as 0 frames; rounding
        // gives 100 hundredths, so the carry restores frame 1.
        if (fields.subframes >= 100)
        {
            fields.subframes -= 100;
            carry = 1;
        }
    }
    if (IsDropFrame(format))
        count.frames = LabelDroppedFrames(count.frames, carry);

    // Adding the carry after the remainder can give frames == fps, which the steps below pass up
    // to seconds, minutes and hours. Hours do not wrap at 24.
    uint64_t frames = carry + count.frames % fps;
    uint64_t wholeSeconds = count.frames / fps;
    // Samples get no subframes and round to the nearest sample instead, from 5208 ns on.
    if (format == kTimeCodeFormatSamples && count.remainderNanos >= kNanosPerSecond / fps / 2)
        ++frames;

    carry = 0;
    if (frames >= fps)
    {
        frames -= fps;
        carry = 1;
    }
    uint64_t seconds = carry + wholeSeconds % kSecondsPerMinute;
    carry = 0;
    if (seconds >= kSecondsPerMinute)
    {
        seconds -= kSecondsPerMinute;
        carry = 1;
    }
    uint64_t minutes = carry + wholeSeconds / kSecondsPerMinute % 60;
    carry = 0;
    if (minutes >= 60)
    {
        minutes -= 60;
        carry = 1;
    }
    fields.frames = static_cast<uint32_t>(frames);
    fields.seconds = static_cast<uint32_t>(seconds);
    fields.minutes = static_cast<uint32_t>(minutes);
    fields.hours = static_cast<uint32_t>(wholeSeconds / kSecondsPerHour + carry);
    return fields;
}

uint64_t TimeCodeFieldsToTime(uint32_t format, const TimeCodeFields& fields)
{
    const uint64_t wholeSeconds =
        uint64_t{fields.hours} * kSecondsPerHour + uint64_t{fields.minutes} * kSecondsPerMinute + fields.seconds;
    if (format == kTimeCodeFormatInvalid)
        return 0;
    if (format == kTimeCodeFormatNanos)
        return wholeSeconds * kNanosPerSecond + fields.frames;

    const uint64_t fps = GetNominalFPS(format);
    // An hour has 54 minutes that skip two numbers, all but every tenth: 1:12 gives 54 + 12 - 1 =
    // 65 such minutes, or 130 numbers.
    const uint64_t dropped =
        IsDropFrame(format) ? 2 * (uint64_t{fields.hours} * 54 + fields.minutes - fields.minutes / 10) : 0;
    const uint64_t frames = wholeSeconds * fps - dropped + fields.frames;
    // Whole seconds of frames convert exactly; only the frames within the last second are divided.
    const uint64_t subframeNanos = uint64_t{fields.subframes} * (kNanosPerSecond / 100);
    const uint64_t time = frames / fps * kNanosPerSecond + (frames % fps * kNanosPerSecond + subframeNanos) / fps;
    return IsSlowedClock(format) ? ScaleExactly(time, 1000, 999) : time;
}

uint32_t PackTimeCode(const PackedTimeCode& timeCode)
{
    // Seven bits of hours, six each of minutes and seconds, five each of frames and format, three
    // of flags. Nothing is masked, so a field too wide spills into the one above it: minutes of 64
    // change the hours.
    uint32_t packed = timeCode.hours;
    packed = packed << 6 | timeCode.minutes;
    packed = packed << 6 | timeCode.seconds;
    packed = packed << 5 | timeCode.frames;
    packed = packed << 5 | timeCode.format;
    return packed << 3 | timeCode.flags;
}

PackedTimeCode UnpackTimeCode(uint32_t packed)
{
    PackedTimeCode timeCode;
    timeCode.hours = static_cast<uint8_t>(packed >> 25 & 0x7F);
    timeCode.minutes = static_cast<uint8_t>(packed >> 19 & 0x3F);
    timeCode.seconds = static_cast<uint8_t>(packed >> 13 & 0x3F);
    timeCode.frames = static_cast<uint8_t>(packed >> 8 & 0x1F);
    timeCode.format = static_cast<uint8_t>(packed >> 3 & 0x1F);
    timeCode.flags = static_cast<uint8_t>(packed & 0x7);
    return timeCode;
}

uint32_t PackedTimeCodeToFrames30(uint32_t packed, bool* flagBit1)
{
    const PackedTimeCode timeCode = UnpackTimeCode(packed);
    if (flagBit1)
        *flagBit1 = (packed & 0x2) != 0;
    // Counts 30 frames to each second whatever the format field says, without drop-frame
    // correction: 1:00:00 and 5 frames give 108005.
    return uint32_t{timeCode.hours} * 108000 + uint32_t{timeCode.minutes} * 1800 + uint32_t{timeCode.seconds} * 30 +
           timeCode.frames;
}

} // namespace zentcommon
