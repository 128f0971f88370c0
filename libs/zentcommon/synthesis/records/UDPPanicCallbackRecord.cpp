/*
 * Reports the basic gateway's meter fault as a bool, read afresh at each recalculation.
 */
#include "zentcommon/synthesis/records/UDPPanicCallbackRecord.h"

#include "zentcommon/synthesis/BasicControlPointValueUpdateGateway.h"

namespace zentcommon
{

void UDPPanicCallbackRecord::SetupCallback(IControlPointValueUpdateGateway* gateway, const ControlPointAddress& address)
{
    SyntheticCallbackRecord::SetupCallback(gateway, address);
    // The record subscribes to no input that could trigger the first calculation, so setup asks
    // for it.
    RecalculateValue();
}

void UDPPanicCallbackRecord::CalculateValue(ControlPointValue& value)
{
    const BasicControlPointValueUpdateGateway* gateway = GetBasicGateway();
    // Without a basic gateway the answer is false.
    value.SetBool(gateway != nullptr && gateway->IsMeterFault());
}

} // namespace zentcommon
