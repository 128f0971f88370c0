#pragma once

#include "ostrum/containers/Queue.h"
#include "zentcommon/gateways/IAutomationUpdateGateway.h"
#include "zentcommon/gateways/ProxyAutomationSubscriber.h"

#include <cstdint>

/// Sits between one downstream client (the basic automation gateway) and one upstream gateway, and thins out the
/// subscription traffic of request batches: inside a batch, subscribe and unsubscribe requests are queued, a repeated
/// subscription of the same path with the same filter object joins the queued one (their source lists joined), and an
/// unsubscribe-all supersedes what was queued. The queue goes upstream in arrival order when the outermost batch
/// closes, or earlier, just before any other request that must reach the server after it. Outside a batch every
/// request goes straight through.
///
/// It puts its downstream's key in front of request ids and ping tags on the way up and takes it off the answers on
/// the way down; an answer whose key is not the downstream's is dropped. The key is compared, never followed.
///
/// Callbacks from upstream reach the downstream bracketed as by ProxyAutomationSubscriber. Without an upstream,
/// requests answer "Unimplemented". Message thread only.
namespace zentcommon
{

class ReducerAutomationUpdateGateway : public IAutomationUpdateGateway, public ProxyAutomationSubscriber
{
public:
    enum class EntryKind : uint32_t
    {
        kSubscribe = 0,
        kUnsubscribe = 1,
        kUnsubscribeAll = 2
    };

    /// One queued request.
    struct SubscriptionEntry
    {
        String path;
        String sources;
        ConstQueryFilterRef filter;
        EntryKind kind = EntryKind::kSubscribe;
        bool quiet = true;
    };

    /// The subscriber face registers with `upstream` when it is not null.
    explicit ReducerAutomationUpdateGateway(IAutomationUpdateGateway* upstream = nullptr);
    ~ReducerAutomationUpdateGateway() override;

    void BeginRequestBatch(const char* title) override;
    void EndRequestBatch(const char* title) override;
    [[nodiscard]] status_t SendServerMessage(const MessageRef& message, IAutomationSubscriber* subscriber) override;
    void DetachAllSubscribers() override;
    bool IsConnected() const override;
    [[nodiscard]] status_t AddAutomationSubscription(const String& path, const ConstQueryFilterRef& filter,
                                                     IAutomationSubscriber* subscriber, bool quiet) override;
    [[nodiscard]] status_t RemoveAutomationSubscription(const String& path, const ConstQueryFilterRef& filter,
                                                        IAutomationSubscriber* subscriber) override;
    [[nodiscard]] status_t RemoveAllAutomationSubscriptions(IAutomationSubscriber* subscriber) override;
    [[nodiscard]] status_t GetAutomationEntries(const String& path, const ConstQueryFilterRef& filter) override;
    [[nodiscard]] status_t RequestAutomationNodes(const Queue<String>& paths, const Queue<ConstQueryFilterRef>& filters,
                                                  const String& tag, int32_t maxDepth,
                                                  IAutomationSubscriber* subscriber) override;
    [[nodiscard]] status_t CancelAutomationRequest(const String& tag, IAutomationSubscriber* subscriber) override;
    [[nodiscard]] status_t SendCueItem(const String& fieldName, const MessageRef& message) override;
    [[nodiscard]] status_t SetAutomationEntry(const String& path, const MessageRef& entry,
                                              IAutomationSubscriber* source, uint32_t& flags, const char* insertKey,
                                              const char* copyOnWriteKey) override;
    [[nodiscard]] status_t RemoveAutomationEntries(const String& path, const ConstQueryFilterRef& filter) override;
    [[nodiscard]] status_t SendCueEdit(const MessageRef& message) override;
    [[nodiscard]] status_t MoveAutomationEntry(const String& path, const char* beforeKey) override;
    [[nodiscard]] status_t PingServer(const String& tag, bool cueForm, IAutomationSubscriber* subscriber) override;
    [[nodiscard]] status_t SetNamedMessagePattern(const String& pattern, IAutomationSubscriber* subscriber) override;
    uint32_t GetReceivedEntryCount() const override;
    bool IsSubscriberRegistered(const IAutomationSubscriber* subscriber) const override;

    /// One downstream at a time: a new registration first unregisters the current one (the same one included).
    void RegisterSubscriber(IAutomationSubscriber* subscriber) override;
    void UnregisterSubscriber(IAutomationSubscriber* subscriber) override;

    /// Answers for the downstream lose its key; others are dropped.
    void AutomationNodesRequestAnswered(const String& tag, const MessageRef& result) override;
    void ServerPongReceived(const String& tag) override;

    IAutomationSubscriber* GetDownstream() const { return GetTarget(); }
    const Queue<SubscriptionEntry>& GetQueuedEntries() const { return mEntries; }

private:
    IAutomationUpdateGateway& Upstream() const;
    IAutomationSubscriber* OwnFace() { return this; }
    bool IsDownstream(const IAutomationSubscriber* subscriber) const;
    [[nodiscard]] status_t QueueSubscription(const String& path, const ConstQueryFilterRef& filter, bool quiet);
    [[nodiscard]] status_t Flush();
    String WithDownstreamKey(const String& text) const;

    uint32_t mRequestNestCount = 0;
    Queue<SubscriptionEntry> mEntries;
};

} // namespace zentcommon
