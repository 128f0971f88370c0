/*
 * Ties registration to lifetime for both subscriber interfaces: construction with a gateway
 * registers the object, destruction unregisters it, and a null gateway skips both.
 */
#include "zentcommon/gateways/IAutomationUpdateGateway.h"
#include "zentcommon/gateways/IControlPointValueUpdateGateway.h"

#include <utility>

namespace zentcommon
{

IControlPointValueSubscriber::IControlPointValueSubscriber(IControlPointValueUpdateGateway* gateway,
                                                           bool wantsBatchEnding)
    : mControlPointGateway(gateway)
{
    // Derived parts are not constructed yet, so a callback made during registration would not
    // reach their overrides.
    if (gateway)
        gateway->RegisterSubscriber(this, wantsBatchEnding);
}

IControlPointValueSubscriber::~IControlPointValueSubscriber()
{
    // The member is already null while the gateway unregisters this object.
    if (IControlPointValueUpdateGateway* gateway = std::exchange(mControlPointGateway, nullptr))
        gateway->UnregisterSubscriber(this);
}

IAutomationSubscriber::IAutomationSubscriber(IAutomationUpdateGateway* gateway) : mAutomationGateway(gateway)
{
    if (gateway)
        gateway->RegisterSubscriber(this);
}

IAutomationSubscriber::~IAutomationSubscriber()
{
    if (IAutomationUpdateGateway* gateway = std::exchange(mAutomationGateway, nullptr))
        gateway->UnregisterSubscriber(this);
}

} // namespace zentcommon
