#pragma once

#include "zentcommon/controlpoints/ControlPointAddress.h"
#include "zentcommon/controlpoints/ControlPointValue.h"
#include "zentcommon/synthesis/CallbackRecord.h"

#include <cstdint>

/// Small points derived from a time or a time code: the MIDI time code as a frame count, a flag that holds for a
/// while after an event, and the time that remains until an automation action ends. Writes of these points are
/// consumed without effect. Dispatch thread only; times are int64 nanoseconds of the processor's clock.
namespace zentcommon
{

/// System TimeCode Count: System TimeCode (a packed time code) as int32 frames at 30 per second.
class MTCCountCallbackRecord : public SyntheticCallbackRecord
{
public:
    void SetupCallback(IControlPointValueUpdateGateway* gateway, const ControlPointAddress& address) override;
    bool HandleSetValueRequest(const ControlPointValue&) override { return false; }
    void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;
    void CalculateValue(ControlPointValue& value) override;

private:
    int32_t mPackedTimeCode = 0;
};

/// True while the processor's time lies within a window after the time stamp that an event point holds (the int64
/// maximum: no event yet). It follows the clock from before the window until its last instant, which is inside it.
class AfterEventCallbackRecord : public TimeBasedSyntheticCallbackRecord
{
public:
    /// The window of a Fernplay dropout: two seconds from the dropout on.
    static constexpr int64_t kDropoutWindowEndNanos = 2000000000;

    /// Fernplay Dropout TimeBase n for Fernplay Dropout Status n.
    static ControlPointAddress DropoutEventAddressOf(const ControlPointAddress& address);

    /// Subscribes to `eventAddress`; the value is true from event + `windowStart` to event + `windowEnd`, both
    /// included.
    void SetupAfterEventCallback(IControlPointValueUpdateGateway* gateway, const ControlPointAddress& address,
                                 const ControlPointAddress& eventAddress, int64_t windowStart, int64_t windowEnd);
    void TeardownCallback() override;
    bool HandleSetValueRequest(const ControlPointValue&) override { return false; }
    bool IsTimeDependent(int64_t now) const override;
    void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;
    void CalculateValue(ControlPointValue& value) override;

private:
    int64_t GetEventTime() const { return mEventValue.GetInt64(INT64_MAX); }

    ControlPointAddress mEventAddress;
    ControlPointValue mEventValue;
    int64_t mWindowStart = 0;
    int64_t mWindowEnd = 0;
};

/// CueListPlayer Active Duration n and its kin: the time that remains until the end time that the point's TimeBase
/// companion holds, as int64 nanoseconds, never below 0. It follows the clock until the time has run out.
class AutomationActiveDurationCallbackRecord : public TimeBasedSyntheticCallbackRecord
{
public:
    /// The record's address with Duration replaced by TimeBase.
    static ControlPointAddress EndTimeAddressOf(const ControlPointAddress& address);

    void SetupCallback(IControlPointValueUpdateGateway* gateway, const ControlPointAddress& address) override;
    void TeardownCallback() override;
    bool HandleSetValueRequest(const ControlPointValue&) override { return false; }
    bool IsTimeDependent(int64_t now) const override;
    void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;
    void CalculateValue(ControlPointValue& value) override;

private:
    int64_t RemainingAt(int64_t time) const;

    ControlPointAddress mInputAddress;
    ControlPointValue mInputValue;
    bool mExpired = false;
};

/// System TimeCode: the packed MIDI time code.
const ControlPointAddress& GetSystemTimeCodeAddress();

} // namespace zentcommon
