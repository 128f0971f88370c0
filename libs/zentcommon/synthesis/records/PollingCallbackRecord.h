#pragma once

#include "ostrum/containers/Ref.h"
#include "zentcommon/controlpoints/ControlPointValue.h"
#include "zentcommon/controlpoints/sets/IControlPointAddressSet.h"
#include "zentcommon/synthesis/CallbackRecord.h"

#include <cstdint>

/// A processor point that is read by polling instead of being subscribed: while set up and connected, the record
/// asks for its own address once a period of the processor's clock and publishes each answer. Polls never overlap:
/// while one is unanswered no other is sent, and a lost answer holds polling back until the gateway's connection
/// state changes, which makes the next clock tick poll at once. Writes are consumed without effect. Dispatch thread
/// only.
namespace zentcommon
{

class PollingCallbackRecord : public TimeBasedSyntheticCallbackRecord
{
public:
    /// Half a second of the processor's clock.
    static constexpr int64_t kDefaultPeriodNanos = 500000000;

    /// Polls `address` every `periodNanos`, starting with the first clock tick.
    void SetupPollingCallback(IControlPointValueUpdateGateway* gateway, const ControlPointAddress& address,
                              int64_t periodNanos);
    void SetupCallback(IControlPointValueUpdateGateway* gateway, const ControlPointAddress& address) override
    {
        SetupPollingCallback(gateway, address, kDefaultPeriodNanos);
    }
    void TeardownCallback() override;

    bool HandleSetValueRequest(const ControlPointValue&) override { return false; }
    /// The clock drives the polls, so it stays subscribed.
    bool IsTimeDependent(int64_t) const override { return true; }
    void CalculateValue(ControlPointValue& value) override { value = mPolledValue; }

    void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;
    void ControlPointValuesRequestAnswered(const String& key, const ConstAddressSetRef& addresses,
                                           const ConstValueSetRef& values) override;
    void MixerGatewayConnectionStateChanged() override;

    bool IsRequestPending() const { return mRequestPending; }

private:
    void PollWhenDue();

    bool mRequestPending = false;
    int64_t mLastAnswerTime = 0;
    int64_t mPeriod = kDefaultPeriodNanos;
    ConstAddressSetRef mAddressSet;
    ControlPointValue mPolledValue;
};

} // namespace zentcommon
