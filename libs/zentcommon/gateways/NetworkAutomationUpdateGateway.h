#pragma once

#include "ostrum/containers/Queue.h"
#include "zentcommon/gateways/IAutomationUpdateGateway.h"
#include "zentcommon/gateways/NetworkInterfaces.h"

#include <cstdint>

/// The upstream end of the automation stack: it turns requests into messages of the processor's database protocol
/// for a transmitter, and the replies that reach its receiver face into callbacks on its one subscriber.
///
/// It speaks one of two dialects, fixed at construction. The project dialect (the one in use) puts "csproj/" in front
/// of the paths of subscriptions, reads, moves and copy-on-write keys, and accepts a received path only when it lies
/// inside a project ("/host/system/csproj.../path", delivered as "path"); entry writes and removals travel with the
/// path as given. The raw dialect uses every path as it is.
///
/// Requests made while a request batch is open are merged into one batch message ('!Pc=' with the requests in
/// "!SnKy"). A batch with a title carries it as "undotitle" and is followed by a confirmation ping; the titles wait in
/// a queue until the server confirms them, and the transmitter hears of each change of the oldest one.
///
/// Ping tags and request ids carry the asker's subscriber key. The key that comes back is only compared with the
/// registered subscriber's, never followed: a reply with a forged or stale key reaches nobody.
///
/// A subscriber may unregister or destroy itself in any callback; delivery stops there. Dispatch thread only.
namespace zentcommon
{

class NetworkAutomationUpdateGateway : public IAutomationUpdateGateway, public INetworkReceiver
{
public:
    /// `transmitter` may be null (requests then answer "Bad Object") and must outlive the gateway.
    NetworkAutomationUpdateGateway(bool rawDialect, bool confirmTitledBatches, INetworkTransmitter* transmitter,
                                   uint64_t link);
    ~NetworkAutomationUpdateGateway() override;

    void BeginRequestBatch(const char* title) override;
    void EndRequestBatch(const char* title) override;
    [[nodiscard]] status_t SendServerMessage(const MessageRef& message, IAutomationSubscriber* subscriber) override;
    void DetachAllSubscribers() override;
    bool IsConnected() const override { return mConnected; }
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
    uint32_t GetReceivedEntryCount() const override { return mReceivedEntryCount; }

    /// False for every subscriber, the registered one included.
    bool IsSubscriberRegistered(const IAutomationSubscriber*) const override { return false; }

    /// One subscriber at a time: a new one replaces the old.
    void RegisterSubscriber(IAutomationSubscriber* subscriber) override;
    void UnregisterSubscriber(IAutomationSubscriber* subscriber) override;

    void BeginMessageBatch() override { mReceivedEntryCount = 0; }
    [[nodiscard]] status_t MessageReceived(const MessageRef& message) override;
    void EndMessageBatch() override;
    void LinkConnected() override;
    void LinkDisconnected() override;

    /// The path on the wire.
    String ToServerPath(const String& path) const;

    /// The path that a received server path stands for; false when it is not to be delivered.
    bool FromServerPath(const char* serverPath, String& path) const;

    bool IsRawDialect() const { return mRawDialect; }
    const Queue<String>& GetPendingUndoTitles() const { return mUndoTitles; }

private:
    /// Opens the subscriber's delivery batch and answers the subscriber to call, or null when there is none.
    IAutomationSubscriber* BeginDelivery();

    status_t Transmit(const MessageRef& message);
    status_t SendSubscriptionSource(const String& source);
    status_t HandleEntryUpdates(const Message& reply);
    status_t HandleIndexUpdates(const Message& reply);
    status_t HandlePong(const MessageRef& reply);
    status_t HandleNodes(const Message& reply);
    void ConfirmOldestTitle();
    bool IsRegistered(const IAutomationSubscriber* subscriber) const { return subscriber == mSubscriber; }
    bool IsFromRegisteredSubscriber(String& taggedText) const;

    bool mConnected = false;
    bool mBatchBegun = false;
    bool mRawDialect;
    INetworkTransmitter* mTransmitter;
    uint64_t mLink;
    uint32_t mRequestNestCount = 0;
    MessageRef mBatchMessage;
    String mBatchTitle;
    IAutomationSubscriber* mSubscriber = nullptr;
    MessageRef mConfirmationPing;
    Queue<String> mUndoTitles;
    uint32_t mReceivedEntryCount = 0;
};

} // namespace zentcommon
