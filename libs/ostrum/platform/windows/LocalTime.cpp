/*
 * Converts between UTC seconds and local calendar fields through the C runtime's 64-bit time
 * functions, returning failures as error codes.
 */
#include "ostrum/platform/LocalTime.h"

#include <cerrno>

#include <time.h>

namespace ostrum
{

std::error_code UtcToLocalCalendar(int64_t utcSeconds, std::tm& local)
{
    const __time64_t moment = utcSeconds;
    if (const errno_t failure = _localtime64_s(&local, &moment); failure != 0)
        return {failure, std::generic_category()};
    return {};
}

std::error_code LocalCalendarToUtc(const std::tm& local, int64_t& utcSeconds)
{
    std::tm fields = local;
    // A negative flag makes the runtime work out whether daylight saving applied.
    fields.tm_isdst = -1;
    const __time64_t moment = _mktime64(&fields);
    if (moment == -1)
        return {EINVAL, std::generic_category()};
    utcSeconds = moment;
    return {};
}

} // namespace ostrum
