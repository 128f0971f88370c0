#pragma once

#include "ostrum/containers/Hashtable.h"
#include "ostrum/containers/Queue.h"
#include "ostrum/containers/Ref.h"
#include "ostrum/containers/Void.h"
#include "ostrum/matching/PathMatcher.h"
#include "ostrum/matching/StringMatcher.h"
#include "zentcommon/gateways/ProxyAutomationUpdateGateway.h"

#include <cstdint>

/// The local end of the automation stack. Local clients register here and subscribe to database paths; the gateway
/// keeps each subscriber's patterns and filters, merges every subscription of one path into a single upstream
/// subscription (one combined filter, the list of the subscribers that asked), and hands every entry update that comes
/// back to exactly the subscribers whose patterns and filters accept it, each inside one update batch of its own.
///
/// It holds no copy of the database. A new subscription goes upstream naming only the subscriber that made it, and
/// while the server answers a subscription ("sub_src"), its entries go to the subscribers named there alone. A
/// subscriber that stops accepting an entry it had received is told once that the entry is gone.
///
/// Answers that belong to one subscriber (node requests, pings, tagged server messages) find their way back by the
/// subscriber key that the request carried upstream. A key that comes back is only looked up among the registered
/// subscribers, never followed: a forged or stale key reaches nobody.
///
/// Subscribers may subscribe, unsubscribe, make requests, unregister or destroy themselves inside any callback; every
/// table is looked up again after each callback, and a subscriber that left hears nothing more. A subscriber must not
/// release the last reference to the gateway inside a callback. Owners call DetachAllSubscribers before they let the
/// gateway go. Message thread only; no locks.
namespace zentcommon
{

class BasicAutomationUpdateGateway : public ProxyAutomationUpdateGateway
{
public:
    /// One subscriber's path patterns (stored without one leading '/', one filter per pattern text) and the paths
    /// whose entries it received and has not been told are gone.
    class BasicSubscriberInfo : public PathMatcher
    {
    public:
        Hashtable<String, Void> knownPaths;
    };

    /// One AddAutomationSubscription call on a path.
    struct SubscriberAndQueryFilter
    {
        IAutomationSubscriber* subscriber = nullptr;
        ConstQueryFilterRef filter;
        bool quiet = false;
    };

    /// `accessPolicy` may be null; the subscriber face registers with `upstream` when it is not null.
    BasicAutomationUpdateGateway(IAccessPolicyProvider* accessPolicy, IAutomationUpdateGateway* upstream);

    /// Drops every subscription without calling anybody back.
    ~BasicAutomationUpdateGateway() override;

    bool IsAccessAllowed(uint32_t what, const void* subject, uint32_t flags) const override;

    // Requests of the local subscribers.

    /// Needs a connection; with a subscriber, its key goes along as the String "tag" and the server's tagged answer
    /// comes back to it through ServerMessageReceived.
    [[nodiscard]] status_t SendServerMessage(const MessageRef& message, IAutomationSubscriber* subscriber) override;

    void DetachAllSubscribers() override;
    bool IsConnected() const override { return mConnected; }
    [[nodiscard]] status_t AddAutomationSubscription(const String& path, const ConstQueryFilterRef& filter,
                                                     IAutomationSubscriber* subscriber, bool quiet) override;
    [[nodiscard]] status_t RemoveAutomationSubscription(const String& path, const ConstQueryFilterRef& filter,
                                                        IAutomationSubscriber* subscriber) override;
    [[nodiscard]] status_t RemoveAllAutomationSubscriptions(IAutomationSubscriber* subscriber) override;
    [[nodiscard]] status_t RequestAutomationNodes(const Queue<String>& paths, const Queue<ConstQueryFilterRef>& filters,
                                                  const String& tag, int32_t maxDepth,
                                                  IAutomationSubscriber* subscriber) override;
    [[nodiscard]] status_t CancelAutomationRequest(const String& tag, IAutomationSubscriber* subscriber) override;

    /// With kSuppressReplyFlag the entry is first delivered to the other local subscribers, since the server will not
    /// answer it.
    [[nodiscard]] status_t SetAutomationEntry(const String& path, const MessageRef& entry,
                                              IAutomationSubscriber* source, uint32_t& flags, const char* insertKey,
                                              const char* copyOnWriteKey) override;
    [[nodiscard]] status_t PingServer(const String& tag, bool cueForm, IAutomationSubscriber* subscriber) override;
    [[nodiscard]] status_t SetNamedMessagePattern(const String& pattern, IAutomationSubscriber* subscriber) override;
    bool IsSubscriberRegistered(const IAutomationSubscriber* subscriber) const override;
    void RegisterSubscriber(IAutomationSubscriber* subscriber) override;
    void UnregisterSubscriber(IAutomationSubscriber* subscriber) override;

    // Calls of the upstream gateway on the subscriber face.

    [[nodiscard]] status_t ServerMessageReceived(const MessageRef& message) override;
    void AutomationUpdateBatchBeginning() override {}
    void AutomationEntryUpdated(const String& path, const MessageRef& entry) override;
    void AutomationNodesRequestAnswered(const String& tag, const MessageRef& result) override;
    void AutomationUpdateBatchEnding() override;
    void AutomationGatewayConnectionStateChanged() override;
    void DetachFromGateway() override;
    void AutomationIndexCleared(const String& path) override;
    void AutomationIndexEntryInserted(const String& path, uint32_t position, const String& key) override;
    void AutomationIndexEntryRemoved(const String& path, uint32_t position, const String& key) override;
    void ServerPongReceived(const String& tag) override;
    void NamedMessageReceived(const MessageRef& message) override;

    /// For diagnostics and tests.
    const Hashtable<String, Queue<SubscriberAndQueryFilter>>& GetPathTable() const { return mPaths; }
    const BasicSubscriberInfo* GetSubscriberInfo(const IAutomationSubscriber* subscriber) const;

private:
    using SubscriberTable = Hashtable<IAutomationSubscriber*, Ref<BasicSubscriberInfo>>;
    enum class IndexChange
    {
        kCleared,
        kInserted,
        kRemoved
    };

    IAutomationSubscriber* OwnFace() { return this; }

    /// The registered subscriber whose key is `key`, or null; the key is never followed.
    IAutomationSubscriber* FindSubscriberByKey(uintptr_t key) const;
    BasicSubscriberInfo* FindInfo(const IAutomationSubscriber* subscriber) const;

    [[nodiscard]] status_t AttachSubscription(const String& path, const ConstQueryFilterRef& filter,
                                              IAutomationSubscriber* subscriber, bool quiet);
    void DropInfoWithoutPatterns(IAutomationSubscriber* subscriber);
    [[nodiscard]] status_t SubscribeUpstream(const String& path, IAutomationSubscriber* newSubscriber, bool quiet);
    status_t RemoveLeftoverElements(IAutomationSubscriber* subscriber);

    /// The subscribers that an incoming update may reach, in delivery order.
    template <typename Visit>
    void ForEachCandidate(Visit&& visit);

    void DeliverEntry(const String& path, const MessageRef& entry, const IAutomationSubscriber* excluded);
    void DeliverEntryTo(IAutomationSubscriber* subscriber, const String& path, const MessageRef& entry);
    void DeliverIndexChange(IndexChange change, const String& path, uint32_t position, const String& key);

    /// Opens the subscriber's update batch; false when the subscriber left meanwhile.
    bool OpenBatch(IAutomationSubscriber* subscriber);

    [[nodiscard]] status_t SendNamePatterns();
    void DetachEverything();

    IAccessPolicyProvider* mAccessPolicy;
    SubscriberTable mSubscribers;
    Hashtable<IAutomationSubscriber*, Void> mBatchSet;
    Hashtable<IAutomationSubscriber*, Queue<String>> mPendingRequests;
    Hashtable<String, Queue<SubscriberAndQueryFilter>> mPaths;
    bool mConnected = false;
    Hashtable<uintptr_t, Void> mSourceSet;
    Hashtable<IAutomationSubscriber*, Ref<StringMatcher>> mNamePatterns;
};

} // namespace zentcommon
