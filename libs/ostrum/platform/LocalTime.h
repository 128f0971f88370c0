#pragma once

#include <cstdint>

/// The calendar in the user's time zone, so that no OS header reaches the rest of the library. Any thread.
namespace ostrum::platform
{

struct CalendarTime
{
    int32_t year = 0;
    int32_t month = 0; ///< 1 to 12
    int32_t day = 0;   ///< 1 to 31
    int32_t hour = 0;
    int32_t minute = 0;
    int32_t second = 0;
};

/// The local date and time of a count of seconds since 1970-01-01 UTC. False, leaving `out` as it was, when the OS
/// cannot express it.
bool ToLocalCalendarTime(int64_t secondsSince1970, CalendarTime& out);

} // namespace ostrum::platform
