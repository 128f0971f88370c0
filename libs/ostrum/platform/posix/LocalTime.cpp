#include "ostrum/platform/LocalTime.h"

#include <ctime>

namespace ostrum::platform
{

bool ToLocalCalendarTime(int64_t secondsSince1970, CalendarTime& out)
{
    const auto seconds = static_cast<time_t>(secondsSince1970);
    tm fields{};
    if (!localtime_r(&seconds, &fields))
        return false;
    out = {fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday, fields.tm_hour, fields.tm_min, fields.tm_sec};
    return true;
}

} // namespace ostrum::platform
