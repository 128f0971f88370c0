#pragma once

#include "ostrum/containers/Queue.h"
#include "ostrum/containers/Ref.h"
#include "ostrum/matching/QueryFilter.h"
#include "ostrum/text/String.h"
#include "zentcommon/gateways/IUpdateGateway.h"

#include <cstdint>

/// The automation gateway: subscriptions to paths of the processor's database, entry writes and tree queries, and
/// the subscriber face through which entries come back. Paths are project-relative ("default/maps/*"); a filter is
/// a ConstRef to a query filter, null for none.
namespace zentcommon
{

class IAutomationSubscriber;

class IAutomationUpdateGateway : public IUpdateGateway
{
public:
    /// SetAutomationEntry flag: a path ending in "/" inserts into that ordered index.
    static constexpr uint32_t kInsertIntoIndexFlag = 1u << 0;
    /// SetAutomationEntry flag: the server sends no reply.
    static constexpr uint32_t kSuppressReplyFlag = 1u << 1;

    ~IAutomationUpdateGateway() override = default;

    /// Request batches; the interface itself does nothing.
    virtual void BeginRequestBatch(const char* /*title*/) {}
    virtual void EndRequestBatch(const char* /*title*/) {}

    /// Sends a prepared message upstream unchanged. `subscriber`, when not null, is the local subscriber that the
    /// server's answer belongs to.
    [[nodiscard]] virtual status_t SendServerMessage(const MessageRef& message, IAutomationSubscriber* subscriber) = 0;

    /// Update batches, counted by the interface itself.
    virtual void BeginUpdateBatch() { (void)IncrementUpdateNestCount(); }
    virtual void EndUpdateBatch() { (void)DecrementUpdateNestCount(); }

    virtual void DetachAllSubscribers() = 0;
    virtual bool IsConnected() const = 0;

    /// `quiet` travels to the server as "!SnQs".
    [[nodiscard]] virtual status_t AddAutomationSubscription(const String& path, const ConstQueryFilterRef& filter,
                                                             IAutomationSubscriber* subscriber, bool quiet) = 0;
    [[nodiscard]] virtual status_t RemoveAutomationSubscription(const String& path, const ConstQueryFilterRef& filter,
                                                                IAutomationSubscriber* subscriber) = 0;
    [[nodiscard]] virtual status_t RemoveAllAutomationSubscriptions(IAutomationSubscriber* subscriber) = 0;

    /// A one-shot read of the matching entries, delivered like subscription updates.
    [[nodiscard]] virtual status_t GetAutomationEntries(const String& path, const ConstQueryFilterRef& filter) = 0;

    /// A one-shot tree query, answered through AutomationNodesRequestAnswered with the same tag. `maxDepth` -1 for
    /// none.
    [[nodiscard]] virtual status_t RequestAutomationNodes(const Queue<String>& paths,
                                                          const Queue<ConstQueryFilterRef>& filters, const String& tag,
                                                          int32_t maxDepth, IAutomationSubscriber* subscriber) = 0;
    [[nodiscard]] virtual status_t CancelAutomationRequest(const String& tag, IAutomationSubscriber* subscriber) = 0;

    [[nodiscard]] virtual status_t SendCueItem(const String& fieldName, const MessageRef& message) = 0;

    /// Writes the entry, or removes it for a null message. `insertKey` and `copyOnWriteKey` may be null.
    [[nodiscard]] virtual status_t SetAutomationEntry(const String& path, const MessageRef& entry,
                                                      IAutomationSubscriber* source, uint32_t& flags,
                                                      const char* insertKey, const char* copyOnWriteKey) = 0;
    [[nodiscard]] virtual status_t RemoveAutomationEntries(const String& path, const ConstQueryFilterRef& filter) = 0;
    [[nodiscard]] virtual status_t SendCueEdit(const MessageRef& message) = 0;

    /// Moves the entry in front of the one with key `beforeKey`, or to the end for null.
    [[nodiscard]] virtual status_t MoveAutomationEntry(const String& path, const char* beforeKey) = 0;

    /// The server answers with the same tag through ServerPongReceived.
    [[nodiscard]] virtual status_t PingServer(const String& tag, bool cueForm, IAutomationSubscriber* subscriber) = 0;
    [[nodiscard]] virtual status_t SetNamedMessagePattern(const String& pattern, IAutomationSubscriber* subscriber) = 0;

    /// Entries announced by data replies in the current incoming batch.
    virtual uint32_t GetReceivedEntryCount() const = 0;

    virtual bool IsSubscriberRegistered(const IAutomationSubscriber* subscriber) const = 0;
    virtual void RegisterSubscriber(IAutomationSubscriber* subscriber) = 0;
    virtual void UnregisterSubscriber(IAutomationSubscriber* subscriber) = 0;

    /// Written by the gateway downstream before it subscribes; the network gateway reports it as "sub_src" around
    /// each subscription.
    const String& GetSubscriptionSource() const { return mSubscriptionSource; }
    void SetSubscriptionSource(const String& source) { mSubscriptionSource = source; }

private:
    String mSubscriptionSource;
};

using AutomationGatewayRef = Ref<IAutomationUpdateGateway>;

/// A client of an automation gateway, with its own gateway pointer (see IControlPointValueSubscriber for the
/// registration rules and the subscriber key). Every callback but DetachFromGateway does nothing unless overridden.
class IAutomationSubscriber : public IUpdateGatewaySubscriber
{
public:
    IAutomationSubscriber() = default;

    /// Stores `gateway` and registers with it when it is not null; the same caution as for control-point
    /// subscribers applies.
    explicit IAutomationSubscriber(IAutomationUpdateGateway* gateway);

    IAutomationSubscriber(const IAutomationSubscriber&) = delete;
    IAutomationSubscriber& operator=(const IAutomationSubscriber&) = delete;

    /// Unregisters from the gateway it still points to.
    ~IAutomationSubscriber() override;

    IAutomationUpdateGateway* GetAutomationGateway() const { return mAutomationGateway; }
    void SetAutomationGateway(IAutomationUpdateGateway* gateway) { mAutomationGateway = gateway; }

    /// Once before the first callback of a delivery batch.
    virtual void AutomationUpdateBatchBeginning() {}

    /// The entry at `path` changed; a null entry means it was removed.
    virtual void AutomationEntryUpdated(const String& /*path*/, const MessageRef& /*entry*/) {}

    virtual void AutomationNodesRequestAnswered(const String& /*tag*/, const MessageRef& /*result*/) {}

    /// The end of a delivery batch that began with AutomationUpdateBatchBeginning.
    virtual void AutomationUpdateBatchEnding() {}

    /// The gateway's IsConnected may have changed.
    virtual void AutomationGatewayConnectionStateChanged() {}

    /// The gateway has dropped this subscriber: forget it, without calling it.
    virtual void DetachFromGateway() { mAutomationGateway = nullptr; }

    virtual void AutomationIndexCleared(const String& /*path*/) {}
    virtual void AutomationIndexEntryInserted(const String& /*path*/, uint32_t /*position*/, const String& /*key*/) {}
    virtual void AutomationIndexEntryRemoved(const String& /*path*/, uint32_t /*position*/, const String& /*key*/) {}

    /// The answer to this subscriber's PingServer, with its tag as it gave it.
    virtual void ServerPongReceived(const String& /*tag*/) {}

    /// A server message addressed by name.
    virtual void NamedMessageReceived(const MessageRef& /*message*/) {}

    /// Kept for the order of the interface; nothing calls it.
    virtual void ReservedAutomationCallback() {}

private:
    IAutomationUpdateGateway* mAutomationGateway = nullptr;
};

} // namespace zentcommon
