/*
 * Tests conversion between nanoseconds and time code fields, plus the 32-bit packed form. A format
 * number from 0 to 8 selects the unit of the frames field: format 1 counts nanoseconds, 2 counts
 * samples, and 3 to 8 count video frames. Formats 5 and 6 run on a clock slowed by 1000/999, and 6
 * and 8 skip labels as drop frame does. Fields are turned into time by cutting off fractions,
 * whereas time is turned into fields by rounding, and the round trips below depend on that
 * pairing.
 */
#include "zentcommon/util/TimeCode.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace zentcommon
{
namespace
{

// Nanoseconds in 64 bits, so that products such as 3723 * kSecond don't overflow.
constexpr uint64_t kSecond = 1000000000;

TimeCodeFields Fields(uint32_t hours, uint32_t minutes, uint32_t seconds, uint32_t frames, uint32_t subframes = 0)
{
    return {hours, minutes, seconds, frames, subframes};
}

TimeCodeFields WholeFrames(TimeCodeFields fields)
{
    fields.subframes = 0;
    return fields;
}

// Comparing text covers all five fields at once and makes a failure readable.
std::string Describe(const TimeCodeFields& f)
{
    return std::to_string(f.hours) + ":" + std::to_string(f.minutes) + ":" + std::to_string(f.seconds) + ":" +
           std::to_string(f.frames) + "." + std::to_string(f.subframes);
}

TEST(TimeCode, NamesRatesAndParsesFormats)
{
    // Format 0 has no time code but still reports a rate of 1. The rate is nominal: format 6 says
    // 30 although its clock is slowed.
    EXPECT_EQ(GetNominalFPS(0), 1u);
    EXPECT_EQ(GetNominalFPS(1), 1000000000u);
    EXPECT_EQ(GetNominalFPS(2), 96000u);
    EXPECT_EQ(GetNominalFPS(6), 30u);
    EXPECT_STREQ(GetTimeCodeFormatName(8, true), "30DF");
    EXPECT_STREQ(GetTimeCodeFormatName(8, false), "30fps drop frame");
    EXPECT_STREQ(GetTimeCodeFormatName(9, true), "Unknown");
    EXPECT_STREQ(GetTimeCodeFormatName(9, false), "Unknown");

    struct Case
    {
        const char* name;
        uint32_t format;
    };
    // A shortened name can fit several formats, and then the drop frame one is chosen: "29" gives
    // 6, and "30" and the empty text give 8. "29.97" in full gives 5, and an unknown name gives 0.
    const Case cases[] = {
        {"30FPS", 7},   {"29.97df", 6}, {"29", 6},     {"30", 8},      {"", 8},
        {"samples", 2}, {"29.97", 5},   {"Banana", 0}, {"Invalid", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseTimeCodeFormatName(c.name), c.format) << c.name;
}

TEST(TimeCode, SplitsTimesIntoFields)
{
    struct Case
    {
        uint64_t nanos;
        uint32_t format;
        TimeCodeFields fields;
    };
    // Subframes are hundredths of a frame: 50 ms at 30 frames a second is 1.5 frames, so frame 1
    // and subframe 50. 33.3 ms is 0.999 of a frame, which rounds to 100 hundredths and carries
    // into the next frame. For samples of 10416.67 ns the step to the next one lies at 5208 ns.
    const Case cases[] = {
        {kSecond, 7, Fields(0, 0, 1, 0)},
        {50000000, 7, Fields(0, 0, 0, 1, 50)},
        {33300000, 7, Fields(0, 0, 0, 1, 0)}, // rounds up to the next frame
        {5208, 2, Fields(0, 0, 0, 1)},        // rounds to the nearest sample
        {5207, 2, Fields(0, 0, 0, 0)},
        {3723 * kSecond + 123, 1, Fields(1, 2, 3, 123)},
        {3723 * kSecond + 123, 0, Fields(0, 0, 0, 0)},
        {kSecond - 1, 7, Fields(0, 0, 1, 0)}, // the carry runs on into the second
        {3600 * kSecond - 1, 4, Fields(1, 0, 0, 0)},
        {60 * kSecond, 8, Fields(0, 1, 0, 2)},    // a minute of drop frame begins at frame 2
        {600 * kSecond, 8, Fields(0, 10, 0, 18)}, // 18000 frames hold 18 labels more than ten minutes
    };
    for (const Case& c : cases)
        EXPECT_EQ(Describe(TimeToTimeCodeFields(c.nanos, c.format)), Describe(c.fields)) << c.nanos << " " << c.format;
}

TEST(TimeCode, JoinsFieldsIntoTimes)
{
    EXPECT_EQ(TimeCodeFieldsToTime(7, Fields(0, 0, 1, 0)), kSecond);
    // This label is frame 1800, because labels 0 and 1 of the minute are skipped. 1800 / 30 is 60
    // seconds, and 60 * 1000 / 999 is 60.06006006 seconds, cut to whole nanoseconds.
    EXPECT_EQ(TimeCodeFieldsToTime(6, Fields(0, 1, 0, 2)), 60060060060u);
    EXPECT_EQ(TimeCodeFieldsToTime(1, Fields(1, 2, 3, 123)), 3723 * kSecond + 123);
    EXPECT_EQ(TimeCodeFieldsToTime(0, Fields(1, 2, 3, 4)), 0u);
    EXPECT_EQ(TimeCodeFieldsToTime(7, Fields(0, 0, 0, 1, 50)), 50000000u);
}

// Long times convert as exactly as short ones: no intermediate product may overflow.
TEST(TimeCode, ConvertsLongTimesWithoutOverflow)
{
    // 100 hours hold 34560000000 samples; multiplying that by 1000000000 before dividing by the
    // rate would exceed 64 bits.
    EXPECT_EQ(TimeCodeFieldsToTime(2, Fields(100, 0, 0, 0)), 360000 * kSecond);
    EXPECT_EQ(TimeCodeFieldsToTime(2, Fields(100, 0, 0, 48000)), 360000 * kSecond + kSecond / 2);
    // One sample lasts 10416.67 ns and is cut to 10416, so reading it back must round up again to
    // find sample 1.
    EXPECT_EQ(TimeCodeFieldsToTime(2, Fields(100, 0, 0, 1)), 360000 * kSecond + 10416);
    for (const uint32_t hours : {100u, 1000u, 5000u})
    {
        for (const uint32_t sample : {0u, 1u, 5208u, 47999u, 95999u})
        {
            const TimeCodeFields fields = Fields(hours, 59, 59, sample);
            EXPECT_EQ(Describe(TimeToTimeCodeFields(TimeCodeFieldsToTime(2, fields), 2)), Describe(fields));
        }
    }

    // 6000 hours on the slowed clock: 21600000 seconds, times 1000/999.
    EXPECT_EQ(TimeCodeFieldsToTime(5, Fields(6000, 0, 0, 0)), 21621621621621621u);
    EXPECT_EQ(Describe(TimeToTimeCodeFields(21621621621621621u, 5)), Describe(Fields(6000, 0, 0, 0)));
    // The reverse direction scales by 999/1000: 21600000 seconds become 21578400 on the slowed
    // clock, which is 5994 hours.
    EXPECT_EQ(Describe(TimeToTimeCodeFields(21600000 * kSecond, 5)), Describe(Fields(5994, 0, 0, 0)));

    // The largest time: 2^64 - 1 nanoseconds is 5124095 hours, 34 minutes and 33.709551615 seconds.
    EXPECT_EQ(Describe(TimeToTimeCodeFields(UINT64_MAX, 1)), Describe(Fields(5124095, 34, 33, 709551615)));
    // 0.709551615 seconds are 21.2865 frames, so frame 21 and, rounded, subframe 29.
    EXPECT_EQ(Describe(TimeToTimeCodeFields(UINT64_MAX, 7)), Describe(Fields(5124095, 34, 33, 21, 29)));
    EXPECT_EQ(TimeCodeFieldsToTime(1, Fields(5124095, 34, 33, 709551615)), UINT64_MAX);
}

TEST(TimeCode, EveryMinuteOfADaySurvivesFieldsToTimeAndBack)
{
    for (uint32_t format = 3; format <= 8; ++format)
    {
        const bool dropFrame = format == 6 || format == 8;
        for (uint32_t hours = 0; hours < 24; ++hours)
        {
            for (uint32_t minutes = 0; minutes < 60; ++minutes)
            {
                // In drop frame a minute starts at label 2 unless its number is divisible by ten;
                // label 0 would name no real frame in the others.
                const uint32_t firstFrame = dropFrame && minutes % 10 != 0 ? 2 : 0;
                const TimeCodeFields start = Fields(hours, minutes, 0, firstFrame);
                const uint64_t time = TimeCodeFieldsToTime(format, start);
                ASSERT_EQ(Describe(TimeToTimeCodeFields(time, format)), Describe(start)) << "format " << format;

                // Half a frame earlier lies in the last frame of the previous minute.
                if (hours + minutes == 0)
                    continue;
                // The very first minute has been skipped by now, so taking half a frame off the
                // unsigned time can't wrap below zero, and hours - 1 is used only when hours is at
                // least 1.
                const uint32_t fps = GetNominalFPS(format);
                // The slowed formats have longer frames: half a frame at 30 a second is 16666666
                // ns, and 16683350 ns when slowed.
                const uint64_t halfFrame = (format == 5 || format == 6 ? kSecond * 1000 / 999 : kSecond) / fps / 2;
                const TimeCodeFields last =
                    minutes == 0 ? Fields(hours - 1, 59, 59, fps - 1) : Fields(hours, minutes - 1, 59, fps - 1);
                // Half a frame leaves a subframe count near 50, which is dropped before comparing.
                ASSERT_EQ(Describe(WholeFrames(TimeToTimeCodeFields(time - halfFrame, format))), Describe(last))
                    << "format " << format << " before " << Describe(start);
            }
        }
    }
}

// Walking frame by frame through the first hour, each label follows the one before it, and a dropped label never
// appears.
TEST(TimeCode, DropFrameCountsSkipOnlyTheDroppedLabels)
{
    for (const uint32_t format : {6u, 8u})
    {
        TimeCodeFields previous = Fields(0, 0, 0, 0);
        // The label of frame 0 is the starting value, so the walk begins at 1. Up to 108000
        // frames, the 108 labels dropped in an hour push the last ones past 1:00:00:00, which is
        // why hours can advance too.
        for (uint32_t frame = 1; frame < 108000; ++frame)
        {
            // The middle of the frame, away from any rounding at its edges.
            const uint64_t frameMiddle = (2 * uint64_t{frame} + 1) * kSecond / 60;
            // Frame 1 has its middle at 50 ms; on the slowed clock the same frame comes later by
            // the factor 1000/999.
            const uint64_t time = format == 6 ? frameMiddle * 1000 / 999 : frameMiddle;
            TimeCodeFields expected = previous;
            if (++expected.frames == 30)
            {
                expected.frames = 0;
                if (++expected.seconds == 60)
                {
                    expected.seconds = 0;
                    if (++expected.minutes == 60)
                    {
                        expected.minutes = 0;
                        ++expected.hours;
                    }
                    // After 0:00:59:29 comes 0:01:00:02, but after 0:09:59:29 comes 0:10:00:00.
                    if (expected.minutes % 10 != 0)
                        expected.frames = 2;
                }
            }
            const TimeCodeFields fields = WholeFrames(TimeToTimeCodeFields(time, format));
            ASSERT_EQ(Describe(fields), Describe(expected)) << "format " << format << " frame " << frame;
            previous = fields;
        }
    }
}

TEST(TimeCode, PacksAndUnpacksThirtyTwoBits)
{
    const PackedTimeCode timeCode{7, 1, 2, 3, 4, 0};
    const uint32_t packed = PackTimeCode(timeCode);
    // From the top: 7 bits of hours, 6 of minutes, 6 of seconds, 5 of frames, 5 of format and 3
    // for the last field.
    EXPECT_EQ(packed, (1u << 25) + (2u << 19) + (3u << 13) + (4u << 8) + (7u << 3));
    EXPECT_EQ(UnpackTimeCode(packed), timeCode);
    // The count takes 30 frames a second and ignores dropped labels, whatever the format: here
    // 111694.
    EXPECT_EQ(PackedTimeCodeToFrames30(packed), 1u * 108000 + 2 * 1800 + 3 * 30 + 4);

    // Hours and the last field fill their bits completely, so a spill into a neighbouring field
    // would show.
    const PackedTimeCode full{8, 127, 59, 59, 29, 7};
    EXPECT_EQ(UnpackTimeCode(PackTimeCode(full)), full);
    bool flag = false;
    // The last field affects only the flag: 2 sets it and 5 clears it, while the count stays at 30
    // + 2. The second call must overwrite the true left by the first.
    EXPECT_EQ(PackedTimeCodeToFrames30(PackTimeCode({4, 0, 0, 1, 2, 2}), &flag), 32u);
    EXPECT_TRUE(flag);
    EXPECT_EQ(PackedTimeCodeToFrames30(PackTimeCode({4, 0, 0, 1, 2, 5}), &flag), 32u);
    EXPECT_FALSE(flag);
}

// Here format 9 ends the process, unlike GetTimeCodeFormatName, which answers "Unknown". Callers
// must check the range before asking for a rate or a conversion.
TEST(TimeCodeDeathTest, AFormatAboveEightIsACallersError)
{
    EXPECT_DEATH((void)GetNominalFPS(9), "");
    EXPECT_DEATH((void)TimeToTimeCodeFields(0, 9), "");
}

} // namespace
} // namespace zentcommon
