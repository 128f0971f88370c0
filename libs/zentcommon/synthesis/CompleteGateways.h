#pragma once

#include "zentcommon/gateways/BasicAutomationUpdateGateway.h"
#include "zentcommon/gateways/NetworkAutomationUpdateGateway.h"
#include "zentcommon/gateways/NetworkControlPointValueUpdateGateway.h"
#include "zentcommon/gateways/NetworkInterfaces.h"
#include "zentcommon/gateways/ReducerAutomationUpdateGateway.h"
#include "zentcommon/synthesis/BasicControlPointValueUpdateGateway.h"

#include <cstdint>

/// The two gateway chains that the connection module owns, one object each. Clients see only the basic part's
/// gateway interface; the connection module's link dispatch sees the receiver face (and, for control points, the
/// data-generator face), which hands everything unchanged to the network gateway inside. The classes add only the
/// wiring of their parts, the forwarding of those faces and the order of construction, detaching and destruction;
/// every behaviour and every status comes from the parts.
///
/// The parts live inside the object and refer to each other without counting, so no link between them keeps the
/// object alive. The owner builds the automation chain first (the control-point chain registers with it), and
/// tears down in this order: DetachAllSubscribers on the automation chain, then on the control-point chain, then
/// destroys the control-point chain and then the automation chain. After DetachAllSubscribers no part holds a link
/// to another and no client subscriber is known, so destruction calls nobody. A chain destroyed without it still
/// severs its inner links first, so its parts never call one another while they go.
///
/// Message thread only, like the parts; the connection module calls the network faces from its dispatch there.
namespace zentcommon
{

/// Basic automation gateway -> reducer -> network automation gateway.
class CompleteAutomationUpdateGateway : public BasicAutomationUpdateGateway, public INetworkReceiver
{
public:
    /// `accessPolicy` may be null. `rawDialect`, `confirmTitledBatches`, `transmitter` and `link` go to the network
    /// gateway; the connection module passes false, true, its transmitter and kAutomationLink. A new chain is
    /// disconnected until LinkConnected.
    CompleteAutomationUpdateGateway(IAccessPolicyProvider* accessPolicy, bool rawDialect, bool confirmTitledBatches,
                                    INetworkTransmitter* transmitter, uint64_t link = kAutomationLink);

    ~CompleteAutomationUpdateGateway() override;

    /// From the top down: the network gateway lets go of the reducer, the reducer of both its neighbours, and the
    /// basic part tells every client subscriber to forget the gateway and drops all subscriptions.
    void DetachAllSubscribers() override;

    // The link's receiver face, passed to the network gateway.
    void BeginMessageBatch() override;
    [[nodiscard]] status_t MessageReceived(const MessageRef& message) override;
    void EndMessageBatch() override;
    void LinkConnected() override;
    void LinkDisconnected() override;

    /// For diagnostics and tests.
    const ReducerAutomationUpdateGateway& GetReducer() const { return mReducer; }
    const NetworkAutomationUpdateGateway& GetNetworkGateway() const { return mNetwork; }

private:
    ReducerAutomationUpdateGateway mReducer;
    NetworkAutomationUpdateGateway mNetwork;
};

/// Basic control-point gateway -> network control-point gateway.
class CompleteControlPointValueUpdateGateway : public BasicControlPointValueUpdateGateway,
                                               public INetworkReceiver,
                                               public INetworkDataGenerator
{
public:
    /// The per-message address limit that the connection module passes.
    static constexpr uint32_t kDefaultAddressLimit = 200;

    /// `accessPolicy` and `automationGateway` may be null; the basic part registers with `automationGateway`, which
    /// must outlive this chain (or be detached first). `transmitter`, `link` and `addressLimit` go to the network
    /// gateway; the connection module passes its transmitter, kControlPointLink and kDefaultAddressLimit.
    CompleteControlPointValueUpdateGateway(IAccessPolicyProvider* accessPolicy,
                                           IAutomationUpdateGateway* automationGateway,
                                           INetworkTransmitter* transmitter, uint64_t link = kControlPointLink,
                                           uint32_t addressLimit = kDefaultAddressLimit);

    ~CompleteControlPointValueUpdateGateway() override;

    // The link's receiver face, passed to the network gateway.
    void BeginMessageBatch() override;
    [[nodiscard]] status_t MessageReceived(const MessageRef& message) override;
    void EndMessageBatch() override;
    void LinkConnected() override;
    void LinkDisconnected() override;

    // The data-generator face, passed to the network gateway.
    bool HasOutputToGenerate() const override;
    void GenerateOutput() override;

    /// For diagnostics and tests.
    const NetworkControlPointValueUpdateGateway& GetNetworkGateway() const { return mNetwork; }

private:
    NetworkControlPointValueUpdateGateway mNetwork;
};

} // namespace zentcommon
