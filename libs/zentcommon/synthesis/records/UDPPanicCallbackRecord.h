#pragma once

#include "zentcommon/controlpoints/ControlPointValue.h"
#include "zentcommon/synthesis/CallbackRecord.h"

/// System Meter Fault: true while the basic gateway's meter streams report a fault. Computed when it is set up, when
/// the gateway becomes connected (a disconnection unsets it) and whenever something asks it to recalculate; writes
/// are consumed without effect. Dispatch thread only.
namespace zentcommon
{

class UDPPanicCallbackRecord : public SyntheticCallbackRecord
{
public:
    void SetupCallback(IControlPointValueUpdateGateway* gateway, const ControlPointAddress& address) override;
    bool HandleSetValueRequest(const ControlPointValue&) override { return false; }
    void CalculateValue(ControlPointValue& value) override;
    void MixerGatewayConnectionStateChanged() override { RecalculateWhenConnected(); }
};

} // namespace zentcommon
