#include "zentcommon/synthesis/CompleteGateways.h"

namespace zentcommon
{

namespace
{

/// Moves `subscriber` to `upstream`: it leaves the gateway it had, then registers with the new one.
void AttachToUpstream(IAutomationSubscriber& subscriber, IAutomationUpdateGateway& upstream)
{
    if (IAutomationUpdateGateway* previous = subscriber.GetAutomationGateway())
    {
        subscriber.SetAutomationGateway(nullptr);
        previous->UnregisterSubscriber(&subscriber);
    }
    subscriber.SetAutomationGateway(&upstream);
    upstream.RegisterSubscriber(&subscriber);
}

} // namespace

// --- automation ----------------------------------------------------------------------------------------------------

CompleteAutomationUpdateGateway::CompleteAutomationUpdateGateway(IAccessPolicyProvider* accessPolicy, bool rawDialect,
                                                                 bool confirmTitledBatches,
                                                                 INetworkTransmitter* transmitter, uint64_t link)
    : BasicAutomationUpdateGateway(accessPolicy, nullptr),
      mReducer(nullptr),
      mNetwork(rawDialect, confirmTitledBatches, transmitter, link)
{
    AttachToUpstream(static_cast<IAutomationSubscriber&>(*this), mReducer);
    AttachToUpstream(static_cast<IAutomationSubscriber&>(mReducer), mNetwork);
}

CompleteAutomationUpdateGateway::~CompleteAutomationUpdateGateway()
{
    // The members go before the basic part, and none of them may reach a neighbour that is already gone. After
    // DetachAllSubscribers these links are all empty already.
    mNetwork.UnregisterSubscriber(&mReducer);
    mReducer.SetAutomationGateway(nullptr);
    mReducer.SetTarget(nullptr);
    SetAutomationGateway(nullptr);
}

void CompleteAutomationUpdateGateway::DetachAllSubscribers()
{
    mNetwork.DetachAllSubscribers();
    mReducer.DetachAllSubscribers();
    BasicAutomationUpdateGateway::DetachAllSubscribers();
}

void CompleteAutomationUpdateGateway::BeginMessageBatch()
{
    mNetwork.BeginMessageBatch();
}

status_t CompleteAutomationUpdateGateway::MessageReceived(const MessageRef& message)
{
    return mNetwork.MessageReceived(message);
}

void CompleteAutomationUpdateGateway::EndMessageBatch()
{
    mNetwork.EndMessageBatch();
}

void CompleteAutomationUpdateGateway::LinkConnected()
{
    mNetwork.LinkConnected();
}

void CompleteAutomationUpdateGateway::LinkDisconnected()
{
    mNetwork.LinkDisconnected();
}

// --- control points ------------------------------------------------------------------------------------------------

CompleteControlPointValueUpdateGateway::CompleteControlPointValueUpdateGateway(
    IAccessPolicyProvider* accessPolicy, IAutomationUpdateGateway* automationGateway, INetworkTransmitter* transmitter,
    uint64_t link, uint32_t addressLimit)
    : BasicControlPointValueUpdateGateway(accessPolicy, ControlPointGatewayRef(), automationGateway),
      mNetwork(transmitter, ControlPointGatewayRef(), link, addressLimit)
{
    // Uncounted both ways: the member is part of this object, so neither may keep the other alive.
    SetUpstreamGateway(ControlPointGatewayRef(&mNetwork, false));
    mNetwork.SetDownstreamGateway(ControlPointGatewayRef(this, false));
}

CompleteControlPointValueUpdateGateway::~CompleteControlPointValueUpdateGateway()
{
    // The network member goes first. The basic part forgets it without hearing of a disconnection, which would
    // call the subscribers from a destructor.
    mNetwork.SetDownstreamGateway(ControlPointGatewayRef());
    // NOLINTNEXTLINE(bugprone-parent-virtual-call): past the basic part on purpose, so nobody hears a disconnection
    ProxyControlPointValueUpdateGateway::SetUpstreamGateway(ControlPointGatewayRef());
}

void CompleteControlPointValueUpdateGateway::BeginMessageBatch()
{
    mNetwork.BeginMessageBatch();
}

status_t CompleteControlPointValueUpdateGateway::MessageReceived(const MessageRef& message)
{
    return mNetwork.MessageReceived(message);
}

void CompleteControlPointValueUpdateGateway::EndMessageBatch()
{
    mNetwork.EndMessageBatch();
}

void CompleteControlPointValueUpdateGateway::LinkConnected()
{
    mNetwork.LinkConnected();
}

void CompleteControlPointValueUpdateGateway::LinkDisconnected()
{
    mNetwork.LinkDisconnected();
}

bool CompleteControlPointValueUpdateGateway::HasOutputToGenerate() const
{
    return mNetwork.HasOutputToGenerate();
}

void CompleteControlPointValueUpdateGateway::GenerateOutput()
{
    mNetwork.GenerateOutput();
}

} // namespace zentcommon
