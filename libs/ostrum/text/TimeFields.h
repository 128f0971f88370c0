#pragma once

#include "ostrum/base/Status.h"
#include "ostrum/text/String.h"

#include <cstdint>

namespace ostrum
{

/// A moment taken apart into calendar fields, for file names, database objects and clock records. Month and day count
/// from 0, like the weekday (0 is Sunday). Years from 1970 to 30827 can be converted.
struct TimeFields
{
    int32_t year = 1970;
    int32_t month = 0;
    int32_t day = 0;
    int32_t weekday = 4;
    int32_t hour = 0;
    int32_t minute = 0;
    int32_t second = 0;
    int32_t microsecond = 0;

    /// Fills a name pattern. "%%" becomes "%" first, so "%%Y" is the year. Then "%T" stands for "%Q %D %Y %h:%m:%s",
    /// "%t" for "%Y/%M/%D %h:%m:%s" and "%f" for "%Y-%M-%D_%hh%mm%s"; "%Y" is the year, "%M" the month (two digits,
    /// from 01), "%Q" its name, "%D" and "%d" the day (01-31), "%W" and "%w" the weekday (01-07), "%q" its name,
    /// "%h", "%m" and "%s" hour, minute and second, "%x" the microsecond (six digits), and every "%r" one random
    /// 64-bit number. Uses the C library's random generator, which is shared by all threads.
    [[nodiscard]] String ExpandTokens(const String& pattern) const;

    bool operator==(const TimeFields&) const = default;
};

/// The fields of a moment in UTC or in the local time zone. "Bad Argument" for "never" and beyond the last year.
[[nodiscard]] status_t MicrosToTimeFields(uint64_t micros, bool utc, TimeFields& fields);

/// The moment that the fields name; the weekday is ignored and the microsecond is cut to whole milliseconds. A date
/// or time that does not exist, such as 31 April or 24:00, gives "Bad Argument".
[[nodiscard]] status_t TimeFieldsToMicros(const TimeFields& fields, bool utc, uint64_t& micros);

/// "2021/10/14 13:05:07"; "(never)" for "never", empty when the moment cannot be converted.
[[nodiscard]] String FormatTimeString(uint64_t micros, bool utc);

/// A duration in words: "1 day, 1 hour, 1 minute". Each clause takes the largest unit that fits (a month is 30 days, a
/// year 365), and the rest goes on to the next clause while there is one left and the rest is above `minPrecision`.
/// `accurate`, when given, tells whether nothing was left over. `roundUp` rounds the last clause to the nearest
/// count. "forever", which is accurate, for `kTimeNever`.
[[nodiscard]] String FormatTimeIntervalString(uint64_t micros, uint32_t maxClauses = String::kNoLimit,
                                              uint64_t minPrecision = 0, bool* accurate = nullptr,
                                              bool roundUp = false);

} // namespace ostrum
