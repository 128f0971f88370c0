#pragma once

#include "ostrum/base/Clock.h"
#include "ostrum/base/NotCopyable.h"

#include <atomic>

namespace support
{

/// While it lives, the run-time clock of every thread moves only by Advance. One at a time.
class FakeClock : ostrum::NotCopyable
{
public:
    explicit FakeClock(uint32_t firstTick = 0)
    {
        sTick = firstTick;
        ostrum::SetTickSource([] { return sTick.load(); });
    }

    ~FakeClock() { ostrum::SetTickSource(nullptr); }

    /// The clock moves in whole milliseconds.
    void Advance(uint64_t micros)
    {
        sTick += static_cast<uint32_t>(micros / ostrum::kMicrosPerMilli);
        ostrum::GetRunTimeMicros();
    }

private:
    static inline std::atomic<uint32_t> sTick = 0;
};

} // namespace support
