#pragma once

#include <cstdint>

/// Times are unsigned microsecond counts. Everything here may be called from any thread.
namespace ostrum
{

/// As a point in time "never", as a duration "forever".
inline constexpr uint64_t kTimeNever = UINT64_MAX;

inline constexpr uint64_t kMicrosPerMilli = 1000;
inline constexpr uint64_t kMicrosPerSecond = 1000 * kMicrosPerMilli;
inline constexpr uint64_t kMicrosPerMinute = 60 * kMicrosPerSecond;
inline constexpr uint64_t kMicrosPerHour = 60 * kMicrosPerMinute;
inline constexpr uint64_t kMicrosPerDay = 24 * kMicrosPerHour;

/// The clock of every time-out, pulse and deadline. It moves in whole milliseconds, never backwards, and is never 0.
uint64_t GetRunTimeMicros();

/// Microseconds since 1970-01-01 00:00:00 UTC; with `local`, since that wall time in the local time zone, so that
/// the local clock's reading can be taken apart as if it were UTC.
uint64_t GetWallClockMicros(bool local = false);

/// Sleeps for at least this long, rounded up to whole milliseconds.
void Snooze(uint64_t micros);

/// A millisecond counter that may wrap around.
using TickSource = uint32_t (*)();

/// Lets a test drive the run-time clock, which goes on from its present reading. Null restores the system's ticks.
void SetTickSource(TickSource source);

} // namespace ostrum
