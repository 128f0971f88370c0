#pragma once

#include "zentcommon/gateways/IAutomationUpdateGateway.h"

/// An automation subscriber that passes every callback to a target subscriber, bracketed in batches of its own: the
/// target hears AutomationUpdateBatchBeginning just before the first forwarded callback of a batch and
/// AutomationUpdateBatchEnding after it, and neither for a batch in which nothing was forwarded. Without a target
/// every callback does nothing. Dispatch thread only.
namespace zentcommon
{

class ProxyAutomationSubscriber : public IAutomationSubscriber
{
public:
    /// Registers with `gateway` when it is not null.
    ProxyAutomationSubscriber(IAutomationUpdateGateway* gateway, IAutomationSubscriber* target);

    IAutomationSubscriber* GetTarget() const { return mTarget; }

    /// A new target starts without an open batch; the old one never hears the end of its batch.
    void SetTarget(IAutomationSubscriber* target);

    /// "Bad Object" without a target.
    [[nodiscard]] status_t ServerMessageReceived(const MessageRef& message) override;

    /// Batches open lazily, with the first forwarded callback.
    void AutomationUpdateBatchBeginning() override {}

    void AutomationEntryUpdated(const String& path, const MessageRef& entry) override;
    void AutomationNodesRequestAnswered(const String& tag, const MessageRef& result) override;
    void AutomationUpdateBatchEnding() override;
    void AutomationGatewayConnectionStateChanged() override;

    /// Passed on to the target; this subscriber keeps its own gateway.
    void DetachFromGateway() override;

    void AutomationIndexCleared(const String& path) override;
    void AutomationIndexEntryInserted(const String& path, uint32_t position, const String& key) override;
    void AutomationIndexEntryRemoved(const String& path, uint32_t position, const String& key) override;
    void ServerPongReceived(const String& tag) override;
    void NamedMessageReceived(const MessageRef& message) override;

private:
    /// The target with its batch open, or null.
    IAutomationSubscriber* OpenTargetBatch();

    IAutomationSubscriber* mTarget;
    bool mBatchBegun = false;
};

} // namespace zentcommon
