/*
 * Converts between UTC seconds and local calendar time through localtime_r and mktime.
 */
#include "ostrum/platform/LocalTime.h"

#include <cerrno>

#include <time.h>

namespace ostrum
{

std::error_code UtcToLocalCalendar(int64_t utcSeconds, std::tm& local)
{
    const auto moment = static_cast<time_t>(utcSeconds);
    if (!localtime_r(&moment, &local))
        return {errno != 0 ? errno : EOVERFLOW, std::generic_category()};
    return {};
}

std::error_code LocalCalendarToUtc(const std::tm& local, int64_t& utcSeconds)
{
    // mktime rewrites the fields it is given, so it works on a copy.
    std::tm fields = local;
    // A negative value makes mktime decide about daylight saving time itself.
    fields.tm_isdst = -1;
    const time_t moment = mktime(&fields);
    if (moment == static_cast<time_t>(-1))
        return {EOVERFLOW, std::generic_category()};
    utcSeconds = moment;
    return {};
}

} // namespace ostrum
