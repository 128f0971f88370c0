#pragma once

#include "zentcommon/controlpoints/ControlPointAddress.h"
#include "zentcommon/controlpoints/ControlPointValue.h"
#include "zentcommon/synthesis/CallbackRecord.h"

#include <cstdint>

/// Fernplay Deck Position n m and Fernplay Deck PositionPercent n m: where a deck's playback stands, as int64
/// nanoseconds or as a float share of the deck's duration. The processor publishes only Fernplay Deck TimeBase n m, a
/// flagged time: a positive time means playing since then, zero or less paused at minus that time, the int64 maximum
/// no position. The record follows the clock while the deck plays. A write of the position is a seek: it becomes a
/// new deck time base, sent upstream, that keeps a playing deck playing from the target and a paused one paused at
/// it. Dispatch thread only.
namespace zentcommon
{

class DeckPositionCallbackRecord : public TimeBasedSyntheticCallbackRecord
{
public:
    /// Subscribes to the deck's time base and, for the percent form, to its duration.
    void SetupCallback(IControlPointValueUpdateGateway* gateway, const ControlPointAddress& address) override;
    void TeardownCallback() override;

    /// A seek; the write of the position itself goes nowhere.
    bool HandleSetValueRequest(const ControlPointValue& value) override;
    bool IsTimeDependent(int64_t now) const override;
    void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;
    void CalculateValue(ControlPointValue& value) override;

    const ControlPointAddress& GetTimeBaseAddress() const { return mTimeBaseAddress; }
    const ControlPointValue& GetDeckTimeBase() const { return mDeckTimeBase; }

private:
    bool mPercentForm = false;
    int64_t mDuration = INT64_MAX;
    ControlPointAddress mDurationAddress;
    ControlPointAddress mTimeBaseAddress;
    ControlPointValue mDeckTimeBase;
};

} // namespace zentcommon
