#pragma once

#include "ostrum/containers/Queue.h"
#include "zentcommon/synthesis/CallbackRecord.h"

#include <cstdint>

/// The processor's clock as the plug-in sees it. SystemTimeBaseCallbackRecord publishes System TimeBase, the time that
/// every time-based record runs on: it averages the offsets between the processor's raw clock (System LowLevel
/// TimeBase, from the meter clock stream) and the local run-time clock over a history of samples, and republishes the
/// estimate on every System Pulse. SystemTimeBaseDevianceCallbackRecord tells how regularly the samples arrive.
///
/// While a System TimeBase record is set up for a basic gateway it counts as a user of the gateway's clock stream.
/// Dispatch thread only. Server times are nanoseconds, local times and the history microseconds.
namespace zentcommon
{

class SystemTimeBaseCallbackRecord : public SyntheticCallbackRecord
{
public:
    /// The samples arrive with the pulse, every 50 ms; a deviation is how far an interval strays from that.
    static constexpr uint64_t kPulseMicros = 50000;
    /// A sample whose offset differs from the previous one by more than a minute means the processor's clock jumped.
    static constexpr uint64_t kClockJumpMicros = 59999999;

    /// Keeps the last `historyLength` samples (at least one).
    explicit SystemTimeBaseCallbackRecord(uint32_t historyLength);

    /// Counts itself in at a basic gateway's clock stream and subscribes to System LowLevel TimeBase and System
    /// Pulse.
    void SetupCallback(IControlPointValueUpdateGateway* gateway, const ControlPointAddress& address) override;
    /// Counts itself out and forgets the history.
    void TeardownCallback() override;

    void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;

    /// Unset until the first sample; then the mean offset applied to the local clock now, as int64 nanoseconds.
    void CalculateValue(ControlPointValue& value) override;

    /// Takes one sample: the processor's time and the local clock when it arrived. Times come from the network, so
    /// the arithmetic wraps instead of overflowing.
    void AddTimeMeasurement(int64_t serverNanos, uint64_t localMicros);

    uint32_t GetHistoryLength() const { return mHistoryLength; }
    uint32_t GetNumOffsets() const { return mOffsets.GetNumItems(); }
    uint32_t GetNumDeviations() const { return mDeviations.GetNumItems(); }
    /// The sum of the kept pulse deviations, in microseconds.
    uint64_t GetDeviationSum() const { return mDeviationSum; }

private:
    void ForgetHistory();

    const uint32_t mHistoryLength;
    /// Each sample's offset relative to the base offset, with their sum.
    Queue<int64_t> mOffsets;
    int64_t mOffsetSum = 0;
    /// Server minus local time at the first sample of the history.
    int64_t mBaseOffset = 0;
    Queue<uint64_t> mDeviations;
    uint64_t mDeviationSum = 0;
    bool mHasLastLocalTime = false;
    uint64_t mLastLocalMicros = 0;
    bool mPulseSeen = false; ///< System Pulse holds a count
    bool mCountedAsClockUser = false;
};

/// System TimeBase Deviance: the deviation sum of the gateway's System TimeBase record divided by its history length
/// (not by the number of samples, so it grows while the history fills), as int64 microseconds; 0 without such a
/// record.
class SystemTimeBaseDevianceCallbackRecord : public SyntheticCallbackRecord
{
public:
    /// Subscribes to System TimeBase, whose every update is a new sample.
    void SetupCallback(IControlPointValueUpdateGateway* gateway, const ControlPointAddress& address) override;
    void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;
    void CalculateValue(ControlPointValue& value) override;
};

/// System LowLevel TimeBase: the processor's raw clock, an int64 of nanoseconds.
const ControlPointAddress& GetSystemLowLevelTimeBaseAddress();

} // namespace zentcommon
