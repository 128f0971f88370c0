#pragma once

#include "zentcommon/gateways/IAutomationUpdateGateway.h"

/// An automation gateway that passes every request to one target gateway, with which its subscriber face is
/// registered; the basic automation gateway derives from it and overrides the callbacks, which here are ignored.
/// Without a target (never given, or detached by the target) requests answer the status given at construction,
/// queries answer false or 0, and the rest does nothing. The caller's flags word is never changed: the target gets
/// a copy. Dispatch thread only.
namespace zentcommon
{

class ProxyAutomationUpdateGateway : public IAutomationUpdateGateway, public IAutomationSubscriber
{
public:
    /// Registers the subscriber face with `target` when it is not null.
    ProxyAutomationUpdateGateway(IAutomationUpdateGateway* target, status_t statusWithoutTarget);

    /// Unregisters from the target it still has.
    ~ProxyAutomationUpdateGateway() override;

    IAutomationUpdateGateway* GetTarget() const { return GetAutomationGateway(); }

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
    void RegisterSubscriber(IAutomationSubscriber* subscriber) override;
    void UnregisterSubscriber(IAutomationSubscriber* subscriber) override;

    status_t GetStatusWithoutTarget() const { return mStatusWithoutTarget; }

private:
    status_t mStatusWithoutTarget;
};

} // namespace zentcommon
