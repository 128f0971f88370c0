/*
 * Checks that the text of a value survives being read and shown again, for normalizers obtained by
 * display data type. Each test builds a StabilityCheck around one normalizer, pushes values
 * through it and then requires that its count of unstable values is zero. The values come from
 * numeric sweeps in a table, from what a normalizer itself offers, or from a few fixed strings.
 * Texts are compared instead of values, because showing may drop digits that reading cannot
 * restore.
 */
#include "zentcommon/display/DisplayNormalizerLookup.h"

#include "support/NormalizerTestValues.h"
#include "zentcommon/util/TimeCode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zentcommon
{
namespace
{

using test::Float;
using test::Int32;
using test::Int64;

/// Counts the values whose text, read back and shown again, is not the text they showed as; names the first few.
class StabilityCheck
{
public:
    StabilityCheck(const NormalizerRef& normalizer, uint32_t flags) : mNormalizer(normalizer), mFlags(flags) {}

    // Shows the value, reads that text, shows the result and compares the two texts. A delay of
    // 1499 ns, for example, may come back as 1000 ns and still pass, as long as both show as
    // "0.001mS".
    void operator()(const ControlPointValue& value)
    {
        const ControlPointValue shown = mNormalizer->NormalizeValue(value, mFlags);
        // Reading and showing use the same flags as the first step; a text written as a relative
        // change would otherwise be read under the rules for absolute values.
        const ControlPointValue again =
            mNormalizer->NormalizeValue(mNormalizer->DenormalizeValue(shown, mFlags), mFlags);
        ++mNumChecked;
        if (again.IsIdenticalTo(shown))
            return;
        // The increment comes first, so the count covers all failures although just five are
        // printed. A sweep can run through many thousands of values, and one broken rule could
        // otherwise flood the log.
        if (++mNumUnstable <= 5)
            ADD_FAILURE() << value.ToString().GetCharacters() << " shows as '" << shown.GetString().View()
                          << "' and then as '" << again.GetString().View() << "'";
    }

    // Lets a caller prove that its sweep produced values at all; with none, the number of unstable
    // ones would be zero too.
    uint32_t GetNumChecked() const { return mNumChecked; }
    uint32_t GetNumUnstable() const { return mNumUnstable; }

private:
    // Held by value, which keeps the normalizer alive when the constructor was given a temporary
    // reference.
    NormalizerRef mNormalizer;
    uint32_t mFlags;
    uint32_t mNumChecked = 0;
    uint32_t mNumUnstable = 0;
};

using Values = std::function<void(const std::function<void(const ControlPointValue&)>&)>;

// Checks first and then each step up to last; last itself is met only if the steps land on it.
// From -100000 by 7 the final value is 99997. The counter is 64 bits wide so that stepping past
// the largest Int32 cannot overflow. The step must be positive.
void Int32Range(int64_t first, int64_t last, int64_t step, const std::function<void(const ControlPointValue&)>& check)
{
    for (int64_t v = first; v <= last; v += step)
        check(Int32(static_cast<int32_t>(v)));
}

// As above for Int64, but here the counter has no spare width: last plus step must itself fit in
// an Int64.
void Int64Range(int64_t first, int64_t last, int64_t step, const std::function<void(const ControlPointValue&)>& check)
{
    for (int64_t v = first; v <= last; v += step)
        check(Int64(v));
}

/// `count` evenly spread floats of first..last, and hundredths between them: all of them in a short range, every
/// hundredth in a step that keeps to about 20000 of them in a long one.
void FloatSweep(float first, float last, int count, const std::function<void(const ControlPointValue&)>& check)
{
    // Includes both ends, so count + 1 values are checked. From -2 to 2 with a count of 4000 they
    // lie 0.001 apart, finer than a display with two decimals.
    for (int i = 0; i <= count; ++i)
        check(Float(first + (last - first) * static_cast<float>(i) / static_cast<float>(count)));
    const int lowest = static_cast<int>(first * 100);
    const int highest = static_cast<int>(last * 100);
    // For 20..20480 the hundredths span 2046000, giving a step of 102 and about 20060 values. For
    // 0..1 the division yields 0, and the lower bound of 1 keeps the loop below from running
    // forever.
    const int step = std::max(1, (highest - lowest) / 20000);
    for (int hundredths = lowest; hundredths <= highest; hundredths += step)
        check(Float(static_cast<float>(hundredths) / 100.0f));
}

// Takes 32-bit numbers so that loop counters can be passed without casts. The fields must fit in
// eight bits, and the flags are fixed at 0.
int32_t Packed(uint32_t format, uint32_t hours, uint32_t minutes, uint32_t seconds, uint32_t frames)
{
    return static_cast<int32_t>(
        PackTimeCode({static_cast<uint8_t>(format), static_cast<uint8_t>(hours), static_cast<uint8_t>(minutes),
                      static_cast<uint8_t>(seconds), static_cast<uint8_t>(frames), 0}));
}

struct RoundTrip
{
    uint32_t dataType;
    uint32_t flags;
    // A function that hands its values to a callback one at a time, so that long sweeps need no
    // storage.
    Values values;
};

// For each display data type, all the values it can hold or a sweep of its range. Not read back, and therefore left
// out: the drop flag and the formats 5, 6 and 8 of time-code words, sample rates other than the four standard ones,
// which read as the nearest of them, and levels that show as -90.0 dB without being the minimum, which shows as -inf.
const std::vector<RoundTrip> kRoundTrips = {
    // Rows of their own kind.
    {1, 0, [](auto check) { Int32Range(-100000, 100000, 7, check), check(Int32(INT32_MIN)), check(Int32(INT32_MAX)); }},
    {3, 0, [](auto check) { check(test::Bool(true)), check(test::Bool(false)), check(ControlPointValue()); }},
    {5, 0, [](auto check) { FloatSweep(1, 20, 1900, check); }},
    {6, 0, [](auto check) { FloatSweep(0.5f, 10, 950, check); }},
    {7, 0, [](auto check) { FloatSweep(20, 20480, 20460, check); }},
    {8, 0, [](auto check) { FloatSweep(-10, 10, 2000, check); }},
    {9, 0, [](auto check) { FloatSweep(-360, 360, 7200, check); }},
    {10, 0, [](auto check) { Int32Range(-1, 9999, 1, check); }},
    {12, 0, [](auto check) { FloatSweep(-89.9f, 10, 999, check); }},
    {14, 0, [](auto check) { FloatSweep(-10000, 10000, 20000, check); }},
    {15, 0, [](auto check) { FloatSweep(0, 1, 1000, check); }},
    {18, 0, [](auto check) { FloatSweep(0, 100, 1000, check); }},
    {20, 0, [](auto check) { FloatSweep(0.7f, 0.99f, 290, check); }},
    {21, 0, [](auto check) { FloatSweep(2, 20, 1800, check); }},
    {25, 0, [](auto check) { Int32Range(-1, 576, 1, check); }},
    {28, 0, [](auto check) { FloatSweep(-1, 1000, 10010, check); }},
    {35, 0, [](auto check) { Int64Range(200000, 5000000000, 479993, check); }},
    {38, 0, [](auto check) { Int32Range(-512, 512, 1, check); }},
    {43, 0, [](auto check) { FloatSweep(-89.9f, 50, 1399, check); }},
    {44, 0, [](auto check) { Int64Range(0, 5000000000, 499993, check); }},
    {52, 0, [](auto check) { Int64Range(-5000000000, 5000000000, 99999989, check); }},
    {53, 0, [](auto check) { FloatSweep(0.1f, 1, 900, check); }},
    {57, 0, [](auto check) { FloatSweep(0, 5, 5000, check); }},
    {91, 0, [](auto check) { Int32Range(1, 16, 1, check); }},
    {92, 0, [](auto check) { Int32Range(0, 14, 1, check); }},
    {96, 0, [](auto check) { FloatSweep(0, 45, 450, check); }},
    {97, 0, [](auto check) { FloatSweep(0, 150, 1500, check); }},
    {98, 0, [](auto check) { FloatSweep(0, 15000, 15000, check); }},
    {100, 0, [](auto check) { FloatSweep(32, 20000, 19968, check); }},
    {102, 0, [](auto check) { FloatSweep(16, 10000, 9984, check); }},
    {104, 0, [](auto check) { FloatSweep(10, 99, 890, check); }},
    {106, 0, [](auto check) { Int32Range(1, 2, 1, check); }},
    {107, 0, [](auto check) { Int32Range(8, 32, 1, check); }},
    {108, 0, [](auto check) { Int32Range(1, 32, 1, check); }},
    {109, 0, [](auto check) { Int32Range(1, 16, 1, check); }},
    {111, 0, [](auto check) { FloatSweep(-89.9f, 20, 1099, check); }},
    {115, 0, [](auto check) { Int64Range(250000, 2000000, 7, check); }},
    {117, 0, [](auto check) { FloatSweep(0, 1414.2135f, 14142, check); }},
    {118, 0, [](auto check) { FloatSweep(-180, 180, 3600, check); }},
    {4, 0, [](auto check) { FloatSweep(-1, 1, 4000, check); }},
    {33, kNormalizerFlagRelative, [](auto check) { FloatSweep(-2, 2, 4000, check); }},
    {11, 0, [](auto check) { FloatSweep(-18, 18, 7200, check); }},
    {80, kNormalizerFlagRelative, [](auto check) { FloatSweep(-30, 30, 6000, check); }},
    {17, 0, [](auto check) { Int32Range(0, 999990, 10, check), Int32Range(1, 999990, 97, check); }},
    // A change of less than a hundredth shows as "-0.00", which reads as no change.
    {17, kNormalizerFlagRelative,
     [](auto check) { Int32Range(-999990, -10, 97, check), Int32Range(0, 999990, 97, check); }},
    {19, 0, [](auto check) { Int64Range(200000000, 10000000000, 98000017, check); }},
    {22, 0, [](auto check) { Int64Range(0, 682656250, 68261, check); }},
    {22, 0, [](auto check) { Int64Range(12340000, 12350000, 1, check); }},
    {24, 0, [](auto check) { Int64Range(0, 2000000000, 99991, check); }},
    {87, 0, [](auto check) { Int64Range(-2000000000, 2000000000, 199999, check); }},
    {26, 0, [](auto check) { FloatSweep(10, 65, 5500, check); }},
    {27, 0, [](auto check) { check(Float(16)), check(Float(26)); }},
    {34, 0, [](auto check) { Int32Range(-1, 15, 1, check); }},
    {40, 0,
     [](auto check)
     {
         // Walks every minute of a day but just nine seconds of each minute, 0 to 56. The frame
         // comes from the sum of the other fields instead of a fourth loop: 23:59:56 sums to 138,
         // which at 24 frames per second leaves frame 18. The remainder also keeps it below the
         // frame rate.
         for (const uint32_t format : {3u, 4u, 7u})
             for (uint32_t hours = 0; hours < 24; ++hours)
                 for (uint32_t minutes = 0; minutes < 60; ++minutes)
                     for (uint32_t seconds = 0; seconds < 60; seconds += 7)
                         check(Int32(Packed(format, hours, minutes, seconds,
                                            (hours + minutes + seconds) % GetNominalFPS(format))));
     }},
    {68, 0, [](auto check) { Int32Range(-1, 134217728, 4096, check), Int32Range(1, 134217728, 4093, check); }},
    {69, 0, [](auto check) { Int32Range(0, 108000, 1, check), Int32Range(0, 2591999, 97, check); }},
    {69, 0, [](auto check) { Int32Range(-2591999, 0, 97, check); }},
    {70, 0, [](auto check) { Int32Range(-1, 31, 1, check); }},
    {70, kNormalizerFlagRelative, [](auto check) { Int32Range(0, 31, 1, check); }},
    {73, 0, [](auto check) { check(Int32(48000)), check(Int32(64000)), check(Int32(96000)), check(Int32(192000)); }},
    {74, 0, [](auto check) { Int32Range(-1, 15, 1, check); }},
    {75, 0,
     [](auto check)
     {
         // Both halves stay below 32768, so the upper one never reaches the sign bit of the Int32.
         // The odd steps vary the digits while keeping the grid to 65 by 259 pairs.
         for (int32_t first = 0; first < 32768; first += 509)
             for (int32_t second = 0; second < 32768; second += 127)
                 check(Int32(first << 16 | second));
         // The unset chord, which no pair above can produce.
         check(Int32(-1));
     }},
    {90, 0, [](auto check) { Int32Range(-1, 7, 1, check); }},
};

// Runs every row of the table with a normalizer and counters of its own. Several data types have
// more than one row, for different flags or for a denser sweep of a part of the range.
TEST(DisplayRoundTrip, ShowingReadingAndShowingAgainGivesTheSameText)
{
    for (const RoundTrip& trip : kRoundTrips)
    {
        SCOPED_TRACE(trip.dataType);
        StabilityCheck check(GetDisplayNormalizerForDataType(trip.dataType, kDefaultDisplayTimeCodeFormat), trip.flags);
        // The lambda captures the check by reference. Passing the check itself would store a copy
        // in the std::function, and the counters read below would stay at zero.
        trip.values([&](const ControlPointValue& value) { check(value); });
        EXPECT_GT(check.GetNumChecked(), 0u);
        EXPECT_EQ(check.GetNumUnstable(), 0u);
    }
}

// Data type 30 takes its format from the second argument of the lookup, so one data type covers
// all of them here.
TEST(DisplayRoundTrip, EveryTimeCodeFormatReadsBackItsOwnText)
{
    constexpr int64_t kHour = 3600000000000;
    for (uint32_t format = 0; format < kNumTimeCodeFormats; ++format)
    {
        SCOPED_TRACE(format);
        StabilityCheck check(GetDisplayNormalizerForDataType(30, format), 0);
        // Format 0 shows every time as zeros, with the sign of negative ones.
        const int64_t first = format == kTimeCodeFormatInvalid ? 0 : -kHour;
        // The step is 30 seconds and one nanosecond. The extra nanosecond moves the fraction a
        // little each time, so the times do not all fall on whole seconds. The range runs past 24
        // hours, where the hours must not wrap.
        for (int64_t time = first; time <= 25 * kHour; time += 30000000001)
            check(Int64(time));
        // Steps of just under a millisecond put about 33 times into a single frame at 30 per
        // second, which tests the parts of a frame and the rounding at its edges.
        for (int64_t time = 0; time <= 2000000000; time += 999983)
            check(Int64(time));
        EXPECT_EQ(check.GetNumUnstable(), 0u);
    }
}

// The map supplies its own values, so new entries are covered without changes here. Two values
// with the same label would still pass, since reading may return either of them and the text stays
// the same.
TEST(DisplayRoundTrip, MapsReadBackEveryLabelTheyShow)
{
    for (const uint32_t dataType : {31u, 37u, 41u, 47u, 55u, 81u, 82u, 94u, 95u, 99u, 101u, 103u, 105u, 110u})
    {
        SCOPED_TRACE(dataType);
        const NormalizerRef map = GetDisplayNormalizerForDataType(dataType, kDefaultDisplayTimeCodeFormat);
        Queue<ControlPointValue> offered;
        // 1000 is the limit for the list. An error ends the test for the remaining data types too.
        ASSERT_FALSE(map->GetPossibleValues(1000, offered).IsError());
        // A list with a single entry or none would make the check below nearly meaningless.
        EXPECT_GT(offered.GetNumItems(), 1u);
        StabilityCheck check(map, 0);
        for (uint32_t i = 0; i < offered.GetNumItems(); ++i)
            check(offered[i]);
        EXPECT_EQ(check.GetNumUnstable(), 0u);
    }
}

// Same procedure as for the maps, applied to label lists, plus one data type whose values are
// supplied by hand.
TEST(DisplayRoundTrip, LabelsReadBackEveryValueTheyOffer)
{
    for (const uint32_t dataType : {51u, 60u, 61u, 63u, 64u, 89u})
    {
        SCOPED_TRACE(dataType);
        const NormalizerRef labels = GetDisplayNormalizerForDataType(dataType, kDefaultDisplayTimeCodeFormat);
        Queue<ControlPointValue> offered;
        ASSERT_FALSE(labels->GetPossibleValues(1000, offered).IsError());
        StabilityCheck check(labels, 0);
        for (uint32_t i = 0; i < offered.GetNumItems(); ++i)
            check(offered[i]);
        EXPECT_GT(check.GetNumChecked(), 1u);
        EXPECT_EQ(check.GetNumUnstable(), 0u);
    }
    StabilityCheck tracks(GetDisplayNormalizerForDataType(36, kDefaultDisplayTimeCodeFormat), 0);
    // Data type 36 gets the numbers 0 to 63 directly instead of a list of offered values. Again
    // the lambda refers to the check, so that its counters are the ones updated.
    Int32Range(0, 63, 1, [&](const ControlPointValue& value) { tracks(value); });
    EXPECT_EQ(tracks.GetNumUnstable(), 0u);
}

// Reading a path list gives back the text as it is, so the second showing shortens text that is
// already short. It must leave it alone: neither the number of parts nor the separators may change
// again.
TEST(DisplayRoundTrip, AVBPathNamesAreShortenedOnce)
{
    for (const uint32_t dataType : {71u, 72u})
    {
        StabilityCheck check(GetDisplayNormalizerForDataType(dataType, kDefaultDisplayTimeCodeFormat), 0);
        // Besides ordinary paths these include empty text, a name without dots, blanks around the
        // parts, an empty entry between commas and a trailing dot.
        for (const char* text : {"", "a", "a.b.c.d, e.f.g.h", " x . y ,,z.", "entity.stream.channel.0,other"})
        {
            ControlPointValue value;
            ASSERT_FALSE(value.SetString(String(text)).IsError());
            check(value);
        }
        EXPECT_EQ(check.GetNumUnstable(), 0u);
    }
}

} // namespace
} // namespace zentcommon
