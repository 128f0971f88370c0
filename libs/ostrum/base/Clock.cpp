/*
 * Keeps run time and wall time, and sleeps. Run time comes from one shared RunTimeClock, built on
 * first use, which adds up the steps of a 32-bit millisecond tick under a mutex; wall time is read
 * afresh from the system clock. Replacing the tick source affects run time only, not wall time or
 * Snooze.
 */
#include "ostrum/base/Clock.h"

#include "ostrum/base/Calendar.h"
#include "ostrum/base/Immortal.h"
#include "ostrum/platform/LocalTime.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <mutex>
#include <thread>

namespace ostrum
{
namespace
{

uint32_t ReadSystemTicks()
{
    using namespace std::chrono;
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

/// Widens a 32-bit tick to 64 bits by adding up its steps, so that the tick's wrap goes unnoticed.
class RunTimeClock
{
public:
    uint64_t ReadMicros()
    {
        const std::lock_guard lock(mMutex);
        const uint32_t tick = mSource();
        // Unsigned subtraction gives the right step across a wrap: from 0xFFFFFFF0 to 0x10 it is
        // 32. Reads must be less than 2^32 ms (about 49 days) apart, or whole wraps go uncounted.
        mMillis += tick - mLastTick;
        mLastTick = tick;
        return mMillis * kMicrosPerMilli;
    }

    void SetSource(TickSource source)
    {
        const std::lock_guard lock(mMutex);
        mSource = source ? source : ReadSystemTicks;
        // Rebases on the new source, so that the gap between the two counters does not count as
        // elapsed time.
        mLastTick = mSource();
    }

private:
    /// Far enough from 0 that "last done at time 0" always reads as long ago.
    static constexpr uint64_t kStartMillis = kMicrosPerDay / kMicrosPerMilli;

    std::mutex mMutex;
    TickSource mSource = ReadSystemTicks;
    uint32_t mLastTick = ReadSystemTicks();
    uint64_t mMillis = kStartMillis;
};

RunTimeClock& GetClock()
{
    static Immortal<RunTimeClock> clock;
    return *clock;
}

} // namespace

uint64_t GetRunTimeMicros()
{
    return GetClock().ReadMicros();
}

uint64_t GetWallClockMicros(bool local)
{
    using namespace std::chrono;
    const auto utcMicros = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    std::tm fields{};
    if (!local || UtcToLocalCalendar(utcMicros / static_cast<int64_t>(kMicrosPerSecond), fields))
        return static_cast<uint64_t>(utcMicros);
    const int64_t localSeconds =
        DaysFromCivil(fields.tm_year + int64_t{1900}, fields.tm_mon + 1, fields.tm_mday) * 86400 +
        fields.tm_hour * 3600 + fields.tm_min * 60 + fields.tm_sec;
    // In a zone two hours ahead this is 7200; adding it to utcMicros keeps the fraction of a
    // second.
    const int64_t offsetSeconds = localSeconds - utcMicros / static_cast<int64_t>(kMicrosPerSecond);
    return static_cast<uint64_t>(utcMicros + offsetSeconds * static_cast<int64_t>(kMicrosPerSecond));
}

void Snooze(uint64_t micros)
{
    while (micros > 0)
    {
        const uint64_t step = std::min(micros, kMicrosPerDay);
        std::this_thread::sleep_for(std::chrono::milliseconds((step + kMicrosPerMilli - 1) / kMicrosPerMilli));
        // Forever is not counted down, so that loop never ends.
        if (micros != kTimeNever)
            micros -= step;
    }
}

void SetTickSource(TickSource source)
{
    GetClock().SetSource(source);
}

} // namespace ostrum
