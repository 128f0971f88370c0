/*
 * Checks the conversion between microseconds since 1970 and calendar fields, in UTC and in local
 * time, and the texts made from both. One moment, given as a number and as fields, serves most
 * tests as the known answer. Going back from fields keeps whole milliseconds, so round trips
 * compare with a value cut to those.
 */
#include "ostrum/text/TimeFields.h"

#include "ostrum/base/Clock.h"
#include "support/StatusMatchers.h"
#include "support/TextPrinters.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace ostrum
{

namespace
{

constexpr uint64_t kSecond = 1000000;

/// 2021-10-14 13:05:07.123456 UTC, a Thursday.
constexpr uint64_t kMoment = 1634216707 * kSecond + 123456;
// Month and day count from 0, and the weekday from Sunday as 0: 9 is October, 13 the 14th and 4
// Thursday.
constexpr TimeFields kMomentFields{2021, 9, 13, 4, 13, 5, 7, 123456};

TEST(TimeFields, TakesAMomentApartInUtc)
{
    TimeFields fields;
    ASSERT_OK(MicrosToTimeFields(kMoment, true, fields));
    EXPECT_EQ(fields, kMomentFields);

    ASSERT_OK(MicrosToTimeFields(0, true, fields));
    EXPECT_EQ(fields, (TimeFields{1970, 0, 0, 4, 0, 0, 0, 0}));

    uint64_t micros = 0;
    ASSERT_OK(TimeFieldsToMicros(kMomentFields, true, micros));
    EXPECT_EQ(micros, kMoment - 456); // whole milliseconds

    EXPECT_EQ(MicrosToTimeFields(kTimeNever, true, fields), kBadArgument);
}

TEST(TimeFields, RoundTripsThroughTheLocalZone)
{
    // October, July and January, so that summer and standard time both occur in zones that have
    // them. The last is the start of 2100, past what signed 32-bit seconds can hold.
    for (const uint64_t moment : {kMoment, uint64_t{1719835200} * kSecond, uint64_t{4102444800} * kSecond})
    {
        TimeFields local;
        ASSERT_OK(MicrosToTimeFields(moment, false, local));
        EXPECT_EQ(local.microsecond, static_cast<int32_t>(moment % kSecond));
        uint64_t back = 0;
        ASSERT_OK(TimeFieldsToMicros(local, false, back));
        EXPECT_EQ(back, moment / 1000 * 1000);
    }
}

TEST(TimeFields, RefusesDatesAndTimesThatDoNotExist)
{
    // Starts from valid fields, so that a refusal below comes from what the change has set.
    const auto with = [](auto change)
    {
        TimeFields fields = kMomentFields;
        change(fields);
        return fields;
    };
    const TimeFields impossible[] = {
        with([](TimeFields& f) { f.month = 12; }),
        with([](TimeFields& f) { f.month = -1; }),
        with([](TimeFields& f) { f.month = 3, f.day = 30; }),                // 31 April
        with([](TimeFields& f) { f.year = 2021, f.month = 1, f.day = 28; }), // 29 February 2021
        with([](TimeFields& f) { f.day = -1; }),
        with([](TimeFields& f) { f.hour = 24; }),
        with([](TimeFields& f) { f.minute = 60; }),
        with([](TimeFields& f) { f.second = 60; }),
        with([](TimeFields& f) { f.microsecond = 1000000; }),
        with([](TimeFields& f) { f.microsecond = -1; }),
        with([](TimeFields& f) { f.year = 1969; }),
        with([](TimeFields& f) { f.year = 30828; }),
    };
    for (const TimeFields& fields : impossible)
        for (const bool utc : {true, false})
        {
            // An arbitrary start value; finding it again below shows that a refused conversion
            // leaves its output alone.
            uint64_t micros = 77;
            EXPECT_EQ(TimeFieldsToMicros(fields, utc, micros), kBadArgument)
                << fields.year << "-" << fields.month << "-" << fields.day << " " << fields.hour << ":" << fields.minute
                << ":" << fields.second << "." << fields.microsecond;
            EXPECT_EQ(micros, 77u);
        }

    uint64_t micros = 0;
    EXPECT_OK(TimeFieldsToMicros(with([](TimeFields& f) { f.year = 2020, f.month = 1, f.day = 28; }), true, micros));
    // The last second of the last accepted year. The result is cut to milliseconds, and one second
    // more lands in year 30828, which is refused.
    EXPECT_OK(TimeFieldsToMicros(TimeFields{30827, 11, 30, 0, 23, 59, 59, 999999}, true, micros));
    TimeFields fields;
    EXPECT_OK(MicrosToTimeFields(micros, true, fields));
    EXPECT_EQ(MicrosToTimeFields(micros + kSecond, true, fields), kBadArgument);
}

TEST(TimeFields, FormatsMoments)
{
    EXPECT_EQ(FormatTimeString(kMoment, true), "2021/10/14 13:05:07");
    EXPECT_EQ(FormatTimeString(0, true), "1970/01/01 00:00:00");
    EXPECT_EQ(FormatTimeString(kTimeNever, true), "(never)");
    // This moment lies beyond the last year and gives an empty text; only kTimeNever itself has a
    // word.
    EXPECT_EQ(FormatTimeString(kTimeNever - 1, true), "");
}

TEST(TimeFields, DescribesIntervalsInWords)
{
    constexpr uint32_t kNoLimit = String::kNoLimit;
    // 90061 seconds are 86400 + 3600 + 60 + 1, so three clauses drop the last second and accurate
    // turns false. A minPrecision of 600000 drops the 500 milliseconds of 1.5 seconds. roundUp
    // goes to the nearer whole: 1.5 gives 2 seconds, 1.4 gives 1.
    const struct
    {
        uint64_t micros;
        uint32_t maxClauses;
        uint64_t minPrecision;
        bool roundUp;
        const char* expected;
        bool accurate;
    } cases[] = {
        {0, kNoLimit, 0, false, "0 microseconds", true},
        {1000000, kNoLimit, 0, false, "1 second", true},
        {1500000, 1, 0, true, "2 seconds", false},
        {1400000, 1, 0, true, "1 second", false},
        {1500000, kNoLimit, 0, false, "1 second, 500 milliseconds", true},
        {1500000, kNoLimit, 600000, false, "1 second", false},
        {90061000000, 3, 0, false, "1 day, 1 hour, 1 minute", false},
        {90061000000, kNoLimit, 0, false, "1 day, 1 hour, 1 minute, 1 second", true},
        {2 * 365 * 86400 * kSecond, kNoLimit, 0, false, "2 years", true},
        {45 * 86400 * kSecond, 1, 0, false, "1 month", false},
        {kTimeNever, kNoLimit, 0, false, "forever", true},
    };
    for (const auto& c : cases)
    {
        // Starts as the opposite of the expected flag, so that a flag left unwritten fails the
        // test.
        bool accurate = !c.accurate;
        EXPECT_EQ(FormatTimeIntervalString(c.micros, c.maxClauses, c.minPrecision, &accurate, c.roundUp), c.expected);
        EXPECT_EQ(accurate, c.accurate) << c.expected;
    }
}

TEST(TimeFields, ExpandsTokensOfNamePatterns)
{
    // Turning %% into % first makes %Y out of %%Y, which is then expanded to the year. An unknown
    // letter or a lone % stays.
    const struct
    {
        const char* pattern;
        const char* expected;
    } cases[] = {
        {"%f.log", "2021-10-14_13h05m07.log"},
        {"%T", "October 14 2021 13:05:07"},
        {"%t", "2021/10/14 13:05:07"},
        {"%q %W %w %d.%x", "Thursday 05 05 14.123456"},
        {"100%%", "100%"},
        {"%%Y", "2021"}, // "%%" goes first
        {"no tokens", "no tokens"},
        {"%z %", "%z %"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kMomentFields.ExpandTokens(String(c.pattern)), c.expected) << c.pattern;

    TimeFields outOfRange = kMomentFields;
    // Month 15 and weekday -2 are pulled to the nearest valid ends, 11 and 0.
    outOfRange.month = 15;
    outOfRange.weekday = -2;
    EXPECT_EQ(outOfRange.ExpandTokens(String("%Q %q")), "December Sunday");

    // Both tokens of one call have to get the same number.
    const String random = kMomentFields.ExpandTokens(String("%r-%r"));
    const std::string text(random.View());
    const size_t dash = text.find('-');
    ASSERT_NE(dash, std::string::npos);
    EXPECT_EQ(text.substr(0, dash), text.substr(dash + 1));
    EXPECT_EQ(text.find_first_not_of("0123456789-"), std::string::npos);
}

} // namespace
} // namespace ostrum
