#pragma once

#include "ostrum/containers/Queue.h"
#include "zentcommon/controlpoints/ControlPointAddress.h"
#include "zentcommon/controlpoints/ControlPointValue.h"
#include "zentcommon/synthesis/CallbackRecord.h"

#include <cstdint>

/// Points that describe the system rather than the sound: the channel that the channel test is sounding, and the
/// catalogue entry of an address. Writes are consumed without effect. Allocated one by one; dispatch thread only.
namespace zentcommon
{

/// Input Channel Test Active Index and Output Channel Test Active Index: the channel (from 0) that the running test
/// of that kind of channel sounds, the entry at the test's offset in its channel set; -1 while no test of this kind
/// runs (status 2 or 3) or the offset lies outside the set.
class TestIndexCallbackRecord : public SyntheticCallbackRecord
{
public:
    /// The test type that stands for none.
    static constexpr int16_t kNoTestType = static_cast<int16_t>(0x8003);

    /// Subscribes to System Active Channel Test Type and X Channel Test Status, … Active Offset and … Channel Set,
    /// X being the first token.
    void SetupCallback(IControlPointValueUpdateGateway* gateway, const ControlPointAddress& address) override;
    void TeardownCallback() override;
    bool HandleSetValueRequest(const ControlPointValue& /*value*/) override { return false; }
    void CalculateValue(ControlPointValue& value) override;
    void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;

private:
    void Reset();

    ControlPointAddress mStatusAddress;
    ControlPointAddress mOffsetAddress;
    ControlPointAddress mChannelSetAddress;
    int16_t mTestType = kNoTestType;
    int32_t mTestStatus = -1;
    int32_t mTestOffset = -1;
    Queue<int16_t> mChannelSet;
};

/// Info A: a message holding the catalogue entry of the Info address itself, as the entry's archive. Computed at
/// set-up and again whenever the gateway becomes connected (a disconnection unsets it); it follows nothing.
class AddressInfoCallbackRecord : public SyntheticCallbackRecord
{
public:
    void SetupCallback(IControlPointValueUpdateGateway* gateway, const ControlPointAddress& address) override;
    bool HandleSetValueRequest(const ControlPointValue& /*value*/) override { return false; }

    /// A null message when none can be had or the entry cannot be archived.
    void CalculateValue(ControlPointValue& value) override;
    void MixerGatewayConnectionStateChanged() override { RecalculateWhenConnected(); }
};

} // namespace zentcommon
