/*
 * Converts between microseconds since the start of 1970 and calendar fields, and writes moments
 * and durations as text. UTC is computed with the day-count helpers, while local time goes through
 * std::tm and the platform's conversions. FormatTimeString builds on MicrosToTimeFields;
 * ExpandTokens works on whatever the fields hold. Months and days count from 0 in TimeFields but
 * from 1 in text and in the civil-date helpers, so the code adds or takes away 1 at these
 * crossings.
 */
#include "ostrum/text/TimeFields.h"

#include "ostrum/base/Calendar.h"
#include "ostrum/base/Clock.h"
#include "ostrum/platform/LocalTime.h"
#include "ostrum/text/FormatText.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <ctime>

namespace ostrum
{
namespace
{

constexpr int32_t kFirstYear = 1970;
constexpr int32_t kLastYear = 30827;
constexpr int64_t kSecondsPerDay = 86400;
// The first microsecond of 1 January 30828, so the last one allowed is just below it.
constexpr uint64_t kMicrosAfterLastYear =
    static_cast<uint64_t>(DaysFromCivil(kLastYear + 1, 1, 1) * kSecondsPerDay) * kMicrosPerSecond;

constexpr const char* kMonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                       "July",    "August",   "September", "October", "November", "December"};
constexpr const char* kWeekdayNames[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

struct IntervalUnit
{
    const char* name;
    uint64_t micros;
};

/// From the smallest to the largest.
constexpr IntervalUnit kIntervalUnits[] = {
    {"microsecond", 1},           {"millisecond", kMicrosPerMilli}, {"second", kMicrosPerSecond},
    {"minute", kMicrosPerMinute}, {"hour", kMicrosPerHour},         {"day", kMicrosPerDay},
    {"week", 7 * kMicrosPerDay},  {"month", 30 * kMicrosPerDay},    {"year", 365 * kMicrosPerDay},
};

/// Composite tokens, expanded before the fields.
constexpr struct
{
    const char* token;
    const char* expansion;
} kCompositeTokens[] = {
    {"%T", "%Q %D %Y %h:%m:%s"},
    {"%t", "%Y/%M/%D %h:%m:%s"},
    {"%f", "%Y-%M-%D_%hh%mm%s"},
};

// `offset` turns fields that count from 0 into the numbers people read: month 9 gives "10", and
// weekday 0, Sunday, gives "01".
constexpr struct
{
    const char* token;
    int32_t TimeFields::*field;
    int32_t offset;
    const char* format;
} kNumberTokens[] = {
    {"%Y", &TimeFields::year, 0, "%i"},      {"%M", &TimeFields::month, 1, "%02i"},
    {"%D", &TimeFields::day, 1, "%02i"},     {"%d", &TimeFields::day, 1, "%02i"},
    {"%W", &TimeFields::weekday, 1, "%02i"}, {"%w", &TimeFields::weekday, 1, "%02i"},
    {"%h", &TimeFields::hour, 0, "%02i"},    {"%m", &TimeFields::minute, 0, "%02i"},
    {"%s", &TimeFields::second, 0, "%02i"},  {"%x", &TimeFields::microsecond, 0, "%06i"},
};

// An index outside the table takes the nearest end, so month 12 gives "December" instead of
// reading past the array; ExpandTokens does not check its fields first.
template <size_t numNames>
const char* NameAt(const char* const (&names)[numNames], int32_t index)
{
    return names[std::clamp<int32_t>(index, 0, numNames - 1)];
}

// The month is checked before DaysInMonth is called with it. For April (month 3) day 29 is the
// 30th and passes, while day 30 fails against 30 days. The weekday is not looked at.
bool IsValid(const TimeFields& fields)
{
    return fields.year >= kFirstYear && fields.year <= kLastYear && fields.month >= 0 && fields.month < 12 &&
           fields.day >= 0 && fields.day < DaysInMonth(fields.year, fields.month + 1) && fields.hour >= 0 &&
           fields.hour < 24 && fields.minute >= 0 && fields.minute < 60 && fields.second >= 0 && fields.second < 60 &&
           fields.microsecond >= 0 && fields.microsecond < 1000000;
}

TimeFields FieldsFromCalendar(const std::tm& calendar)
{
    TimeFields fields;
    fields.year = calendar.tm_year + 1900;
    fields.month = calendar.tm_mon;
    fields.day = calendar.tm_mday - 1;
    fields.weekday = calendar.tm_wday;
    fields.hour = calendar.tm_hour;
    fields.minute = calendar.tm_min;
    // std::tm allows second 60 for a leap second, which IsValid would refuse on the way back.
    fields.second = std::min(calendar.tm_sec, 59);
    return fields;
}

// Needs `seconds` to be 0 or more, since division rounds toward zero. 1634216707 gives day 18914
// and second 47107 of that day: 14 October 2021, 13:05:07.
TimeFields UtcFieldsOfSeconds(int64_t seconds)
{
    const int64_t days = seconds / kSecondsPerDay;
    const int64_t secondOfDay = seconds % kSecondsPerDay;
    const CivilDate date = CivilFromDays(days);
    TimeFields fields;
    fields.year = static_cast<int32_t>(date.year);
    fields.month = date.month - 1;
    fields.day = date.day - 1;
    fields.weekday = WeekdayFromDays(days);
    fields.hour = static_cast<int32_t>(secondOfDay / 3600);
    fields.minute = static_cast<int32_t>(secondOfDay / 60 % 60);
    fields.second = static_cast<int32_t>(secondOfDay % 60);
    return fields;
}

String NumberText(const char* format, int number)
{
    std::array<char, 24> text;
    FormatText(text, format, number);
    return String(text.data());
}

/// Two draws of the C library's generator, the first in the high half.
String RandomNumberText()
{
    const uint64_t high = static_cast<uint32_t>(std::rand());
    const uint64_t low = static_cast<uint32_t>(std::rand());
    std::array<char, 24> text;
    FormatText(text, "%llu", static_cast<unsigned long long>(high << 32 | low));
    return String(text.data());
}

} // namespace

status_t MicrosToTimeFields(uint64_t micros, bool utc, TimeFields& fields)
{
    if (micros >= kMicrosAfterLastYear)
        return kBadArgument;
    const auto seconds = static_cast<int64_t>(micros / kMicrosPerSecond);
    TimeFields converted = UtcFieldsOfSeconds(seconds);
    if (!utc)
    {
        std::tm calendar{};
        if (const std::error_code failure = UtcToLocalCalendar(seconds, calendar))
            return StatusFromErrorCode(failure);
        converted = FieldsFromCalendar(calendar);
    }
    // Set after the branch because the local conversion replaces the whole struct. `fields` is
    // written last, so a failure leaves the caller's value alone.
    converted.microsecond = static_cast<int32_t>(micros % kMicrosPerSecond);
    fields = converted;
    return kSuccess;
}

status_t TimeFieldsToMicros(const TimeFields& fields, bool utc, uint64_t& micros)
{
    // Both platforms' calendars would quietly move 31 April to 1 May; ours refuse it.
    if (!IsValid(fields))
        return kBadArgument;
    int64_t seconds = DaysFromCivil(fields.year, fields.month + 1, fields.day + 1) * kSecondsPerDay +
                      fields.hour * 3600 + fields.minute * 60 + fields.second;
    if (!utc)
    {
        std::tm calendar{};
        calendar.tm_year = fields.year - 1900;
        calendar.tm_mon = fields.month;
        calendar.tm_mday = fields.day + 1;
        calendar.tm_hour = fields.hour;
        calendar.tm_min = fields.minute;
        calendar.tm_sec = fields.second;
        if (const std::error_code failure = LocalCalendarToUtc(calendar, seconds))
            return StatusFromErrorCode(failure);
        // A local time early on 1 January 1970 can lie before the UTC epoch: 00:30 in a zone one
        // hour ahead is -1800 seconds, which the unsigned result cannot hold.
        if (seconds < 0)
            return kBadArgument;
    }
    micros = static_cast<uint64_t>(seconds) * kMicrosPerSecond +
             static_cast<uint64_t>(fields.microsecond) / kMicrosPerMilli * kMicrosPerMilli;
    return kSuccess;
}

String FormatTimeString(uint64_t micros, bool utc)
{
    if (micros == kTimeNever)
        return String("(never)");
    TimeFields fields;
    if (MicrosToTimeFields(micros, utc, fields).IsError())
        return String();
    std::array<char, 80> text;
    FormatText(text, "%02i/%02i/%02i %02i:%02i:%02i", fields.year, fields.month + 1, fields.day + 1, fields.hour,
               fields.minute, fields.second);
    return String(text.data());
}

String FormatTimeIntervalString(uint64_t micros, uint32_t maxClauses, uint64_t minPrecision, bool* accurate,
                                bool roundUp)
{
    if (micros == kTimeNever)
    {
        if (accurate)
            *accurate = true;
        return String("forever");
    }

    // The last unit that fits wins, which relies on the table's ascending order. For 0 nothing
    // fits and the first entry stays, so it is counted in microseconds.
    const IntervalUnit* unit = &kIntervalUnits[0];
    for (const IntervalUnit& candidate : kIntervalUnits)
        if (candidate.micros <= micros)
            unit = &candidate;
    uint64_t count = micros / unit->micros;
    const uint64_t rest = micros % unit->micros;
    // A rest equal to `minPrecision` is dropped, and `maxClauses` 0 acts like 1. 90061 seconds
    // with two clauses give "1 day, 1 hour", and the 61 seconds left make the result inaccurate.
    const bool more = rest > minPrecision && maxClauses > 1;
    if (roundUp && !more && rest >= unit->micros / 2)
        ++count;

    std::array<char, 64> clause;
    FormatText(clause, "%llu %s%s", static_cast<unsigned long long>(count), unit->name, count == 1 ? "" : "s");
    String text(clause.data());
    // When another clause follows, the recursive call sets `accurate` from the final rest. The
    // rest is smaller than the present unit, so each call uses a smaller unit and the recursion
    // ends.
    if (rest == 0)
    {
        if (accurate)
            *accurate = true;
    }
    else if (more)
        text += String(", ") + FormatTimeIntervalString(rest, maxClauses - 1, minPrecision, accurate, false);
    else if (accurate)
        *accurate = false;
    return text;
}

String TimeFields::ExpandTokens(const String& pattern) const
{
    if (pattern.CountOccurrences('%') == 0)
        return pattern;
    String text = pattern.ReplacedAll("%%", "%");
    // Composites go first because their expansions hold tokens that the later steps replace. "%f"
    // leaves plain letters behind: its "%hh%mm%s" at 13:05:07 becomes "13h05m07".
    for (const auto& composite : kCompositeTokens)
        text = text.ReplacedAll(composite.token, composite.expansion);
    for (const auto& number : kNumberTokens)
        text = text.ReplacedAll(number.token, NumberText(number.format, this->*number.field + number.offset));
    text = text.ReplacedAll("%Q", NameAt(kMonthNames, month));
    text = text.ReplacedAll("%q", NameAt(kWeekdayNames, weekday));
    // Every "%r" gets the same number.
    if (text.CountOccurrences(String("%r")) > 0)
        text = text.ReplacedAll("%r", RandomNumberText());
    return text;
}

} // namespace ostrum
