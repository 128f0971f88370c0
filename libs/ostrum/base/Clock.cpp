#include "ostrum/base/Clock.h"

#include "ostrum/base/Immortal.h"

#include <algorithm>
#include <chrono>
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
        mMillis += tick - mLastTick;
        mLastTick = tick;
        return mMillis * kMicrosPerMilli;
    }

    void SetSource(TickSource source)
    {
        const std::lock_guard lock(mMutex);
        mSource = source ? source : ReadSystemTicks;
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

void Snooze(uint64_t micros)
{
    while (micros > 0)
    {
        const uint64_t step = std::min(micros, kMicrosPerDay);
        std::this_thread::sleep_for(std::chrono::milliseconds((step + kMicrosPerMilli - 1) / kMicrosPerMilli));
        if (micros != kTimeNever)
            micros -= step;
    }
}

void SetTickSource(TickSource source)
{
    GetClock().SetSource(source);
}

} // namespace ostrum
