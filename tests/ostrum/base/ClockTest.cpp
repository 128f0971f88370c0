/*
 * Checks the calendar arithmetic in both directions and the two clocks, wall time and run time.
 * The calendar tests compare with fixed dates and then with a running count of days. The clock
 * tests bracket one reading between two others, or feed the run time from fakeTick.
 */
#include "ostrum/base/Clock.h"
#include "ostrum/base/Calendar.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>

namespace ostrum
{
namespace
{

TEST(Calendar, CountsDaysFrom1970)
{
    const struct
    {
        int64_t year;
        int32_t month;
        int32_t day;
        int64_t days;
        int32_t weekday;
    } cases[] = {
        {1970, 1, 1, 0, 4},       {1969, 12, 31, -1, 3},    {2000, 2, 29, 11016, 2},
        {2000, 3, 1, 11017, 3},   {2021, 10, 14, 18914, 4}, {2100, 3, 1, 47541, 1},
        {1600, 3, 1, -135080, 3}, {2400, 2, 29, 157113, 2}, {9999, 12, 31, 2932896, 5},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(DaysFromCivil(c.year, c.month, c.day), c.days) << c.year << "-" << c.month << "-" << c.day;
        const CivilDate date = CivilFromDays(c.days);
        EXPECT_EQ(date.year, c.year);
        EXPECT_EQ(date.month, c.month);
        EXPECT_EQ(date.day, c.day);
        // Weekdays count from Sunday as 0: day 0, 1970-01-01, was a Thursday and gives 4.
        EXPECT_EQ(WeekdayFromDays(c.days), c.weekday);
    }
}

TEST(Calendar, WalksEveryDayOfFourCenturies)
{
    // Only the starting day comes from DaysFromCivil; after that `days` grows by one per calendar
    // day, so a skipped or doubled day fails at once.
    int64_t days = DaysFromCivil(1900, 1, 1);
    for (int64_t year = 1900; year < 2300; ++year)
        for (int32_t month = 1; month <= 12; ++month)
            for (int32_t day = 1; day <= DaysInMonth(year, month); ++day, ++days)
            {
                ASSERT_EQ(DaysFromCivil(year, month, day), days);
                const CivilDate date = CivilFromDays(days);
                ASSERT_TRUE(date.year == year && date.month == month && date.day == day) << days;
            }
    EXPECT_EQ(DaysInMonth(1900, 2), 28);
    EXPECT_EQ(DaysInMonth(2000, 2), 29);
}

TEST(Clock, ReadsTheWallClockInMicrosecondsSince1970)
{
    using namespace std::chrono;
    const auto before = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    const uint64_t wall = GetWallClockMicros();
    const auto after = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    EXPECT_GE(wall, static_cast<uint64_t>(before));
    EXPECT_LE(wall, static_cast<uint64_t>(after));

    // A local clock is whole quarter hours away, and no time zone is more than 14 hours away.
    const auto offset = static_cast<int64_t>(GetWallClockMicros(true) - GetWallClockMicros(false));
    const int64_t quarterHour = 15 * static_cast<int64_t>(kMicrosPerMinute);
    // Half a step with the sign of the offset is added because integer division cuts towards zero.
    // An offset of 19800000003 (5.5 hours and 3 microseconds) gives 22 steps, so `rounded` is
    // 19800000000.
    const int64_t rounded = (offset + (offset < 0 ? -quarterHour : quarterHour) / 2) / quarterHour * quarterHour;
    // The two clocks are read one after the other, so up to a second between the readings is
    // allowed.
    EXPECT_LE(std::abs(offset - rounded), static_cast<int64_t>(kMicrosPerSecond));
    EXPECT_LE(std::abs(offset), 14 * static_cast<int64_t>(kMicrosPerHour) + static_cast<int64_t>(kMicrosPerSecond));
}

uint32_t fakeTick = 0;

TEST(Clock, RunsOnAcrossTheWrapOfItsTick)
{
    fakeTick = 4294967290u;
    SetTickSource([] { return fakeTick; });
    const uint64_t start = GetRunTimeMicros();
    fakeTick = 4294967295u;
    EXPECT_EQ(GetRunTimeMicros() - start, 5 * kMicrosPerMilli);
    // From 4294967295 to 5 the 32-bit tick moves on by 6, which with the 5 before makes 11.
    fakeTick = 5;
    EXPECT_EQ(GetRunTimeMicros() - start, 11 * kMicrosPerMilli);
    SetTickSource(nullptr);
    EXPECT_GT(start, 0u);
    EXPECT_GE(GetRunTimeMicros(), start + 11 * kMicrosPerMilli);
}

} // namespace
} // namespace ostrum
