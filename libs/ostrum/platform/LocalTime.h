#pragma once

#include <cstdint>
#include <ctime>
#include <system_error>

/// The time zone of the process, as the platform knows it. Any thread. Both give an empty code on success.
namespace ostrum
{

/// The local calendar time at a moment given in seconds since 1970-01-01 UTC.
std::error_code UtcToLocalCalendar(int64_t utcSeconds, std::tm& local);

/// The moment, in seconds since 1970-01-01 UTC, at which the local clock shows `local` (its weekday and day of the
/// year are ignored; whether daylight saving time applies is found out).
std::error_code LocalCalendarToUtc(const std::tm& local, int64_t& utcSeconds);

} // namespace ostrum
