#pragma once

#include "ostrum/containers/Hashtable.h"
#include "ostrum/containers/Ref.h"
#include "ostrum/matching/StringMatcher.h"
#include "zentcommon/controlpoints/sets/TableSets.h"
#include "zentcommon/gateways/IAutomationUpdateGateway.h"
#include "zentcommon/gateways/ProxyControlPointValueUpdateGateway.h"
#include "zentcommon/metering/MeterGeometry.h"
#include "zentcommon/metering/UDPMulticastUpdateGateway.h"
#include "zentcommon/synthesis/CallbackRecord.h"
#include "zentcommon/synthesis/CallbackRecordFactory.h"
#include "zentcommon/synthesis/SharedWatcherTables.h"

#include <cstdint>

/// The local end of the control-point gateway chain. Every client registers with it, subscribes to addresses
/// through it and writes through it. It keeps one callback record per subscribed address, counts who subscribed to
/// what and sends the processor only the net change: an address is subscribed upstream when its first local
/// subscriber arrives and unsubscribed when its last one leaves. Synthetic addresses, whose records compute their
/// values locally, are never subscribed upstream. When the upstream comes back, everything still held is sent again.
///
/// Values from the processor are stored in their records and delivered once per record, with the latest value,
/// when the outermost update batch ends; a client's write is offered to the records first (a synthetic point may
/// consume it), the rest goes upstream, and the other local subscribers of the address hear it at once. Keyed reads
/// carry the asker's key upstream, and an answer reaches only a registered subscriber that still waits for that key.
///
/// While the connection module gives it a meter geometry with streams, the gateway is a subscriber of that system's
/// shared meter gateway: metered addresses are subscribed and read there instead of upstream (unless metering is off),
/// and the meter gateway's readings reach the records at once.
///
/// The work is spread over four sources: this class's own file (structure, registration, connection state, batches,
/// events), the subscription file, the delivery file (values, reads, update delivery, system time) and the shared
/// watcher tables.
///
/// Subscribers, records and the upstream may call back into the gateway from any callback, including unsubscribing
/// or destroying themselves; records are held by counted references across every call that notifies or
/// recalculates them. Dispatch thread only; no lock.
namespace zentcommon
{

class BasicControlPointValueUpdateGateway : public ProxyControlPointValueUpdateGateway,
                                            public IControlPointValueSubscriber,
                                            public IAutomationSubscriber
{
public:
    /// Request keys that a subscriber waits to have answered.
    class RequestsTable : public RefCountable
    {
    public:
        Hashtable<String, Void> keys;
    };

    /// How many times the subscriber subscribed to each address.
    class SubscribedCPsTable : public RefCountable
    {
    public:
        AddressTable<uint32_t> counts;
    };

    /// How many times the subscriber subscribed to each event pattern.
    class SubscribedEventsTable : public RefCountable
    {
    public:
        Hashtable<String, uint32_t> counts;
    };

    struct SubscriberRecord
    {
        Ref<RequestsTable> requests;
        Ref<SubscribedCPsTable> subscribedCPs;
        Ref<SubscribedEventsTable> subscribedEvents;
    };

    /// `upstream` and `automationGateway` may be null; the gateway registers with the automation gateway, through
    /// which records that read database attributes or watch maps subscribe.
    BasicControlPointValueUpdateGateway(IAccessPolicyProvider* accessPolicy, const ControlPointGatewayRef& upstream,
                                        IAutomationUpdateGateway* automationGateway);

    /// Drops pending reads unanswered and releases the records without tearing them down; an owner that wants
    /// teardown calls DetachAllSubscribers first. Subscribers still registered forget this gateway.
    ~BasicControlPointValueUpdateGateway() override;

    // --- registration and subscriptions --------------------------------------------------------------------------

    void RegisterSubscriber(IControlPointValueSubscriber* subscriber, bool wantsBatchEnding) override;
    void UnregisterSubscriber(IControlPointValueSubscriber* subscriber) override;
    bool IsSubscriberRegistered(const IControlPointValueSubscriber* subscriber) const override;
    void DetachAllSubscribers() override;
    bool HasMixerSubscriptions(const IControlPointValueSubscriber* subscriber) const;

    [[nodiscard]] status_t AddMixerSubscription(const IControlPointAddressSet& addresses,
                                                IControlPointValueSubscriber* subscriber) override;
    [[nodiscard]] status_t RemoveMixerSubscription(const IControlPointAddressSet& addresses,
                                                   IControlPointValueSubscriber* subscriber) override;
    [[nodiscard]] status_t RemoveAllMixerSubscriptions(IControlPointValueSubscriber* subscriber) override;

    [[nodiscard]] status_t AddEventSubscription(const String& pattern,
                                                IControlPointValueSubscriber* subscriber) override;
    [[nodiscard]] status_t RemoveEventSubscription(const String& pattern,
                                                   IControlPointValueSubscriber* subscriber) override;
    [[nodiscard]] status_t RemoveAllEventSubscriptions(IControlPointValueSubscriber* subscriber) override;

    /// Serves both faces: an event from upstream, passed to the subscribers of every matching pattern.
    void EventReceived(const MessageRef& event) override;

    // --- connection and batches ----------------------------------------------------------------------------------

    bool IsConnected() const override { return mConnected; }
    bool IsAccessAllowed(uint32_t what, const void* subject, uint32_t flags) const override;
    void SetUpstreamGateway(const ControlPointGatewayRef& upstream) override;
    void UpstreamGatewayConnected() override;
    void UpstreamGatewayDisconnected() override;
    void BeginRequestBatch(const char* label) override;
    void EndRequestBatch(const char* label) override;

    // --- values, reads and delivery ------------------------------------------------------------------------------

    [[nodiscard]] status_t SetControlPointValues(const IControlPointAddressSet& addresses,
                                                 const IControlPointValueSet& values,
                                                 IControlPointValueSubscriber* source, uint32_t& flags) override;
    [[nodiscard]] status_t AdjustControlPointValues(const IControlPointAddressSet& addresses,
                                                    const IControlPointValueSet& deltas,
                                                    const IControlPointValueSet* minimums,
                                                    const IControlPointValueSet* maximums,
                                                    IControlPointValueSubscriber* source) override;
    [[nodiscard]] status_t SendControlPointValueSets(const ConstAddressSetRef& addresses,
                                                     const ConstValueSetRef& values) override;
    [[nodiscard]] status_t RequestControlPointValues(const String& key, const ConstAddressSetRef& addresses,
                                                     uint32_t& flags,
                                                     IControlPointValueSubscriber* subscriber) override;
    [[nodiscard]] status_t CancelControlPointValuesRequest(const String& key,
                                                           IControlPointValueSubscriber* subscriber) override;

    /// Serves both faces: the upstream's and the meter gateway's answers to keyed reads.
    void ControlPointValuesRequestAnswered(const String& key, const ConstAddressSetRef& addresses,
                                           const ConstValueSetRef& values) override;

    void ControlPointValuesUpdated(const IControlPointAddressSet& addresses,
                                   const IControlPointValueSet& values) override;
    void BeginUpdateBatch() override;
    void EndUpdateBatch() override;
    const ControlPointValue* GetCallbackRecordValue(const ControlPointAddress& address) const override;
    bool IsCallbackRecordValueChanging(const ControlPointAddress& address, int64_t systemTime) const override;
    bool IsApplyingLocalChanges() const override { return mLocalChangeDepth != 0; }
    int64_t GetCurrentSystemTime() const override;

    /// The subscriber face, fed by the meter gateway: a new value is delivered at once.
    void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;
    void ControlPointValueUpdateBatchEnding() override;

    /// A record's value changed: it is queued for delivery, which happens at once outside an update batch.
    void RecordValueChanged(CallbackRecord& record);

    /// Owes `subscriber` one ControlPointValueUpdateBatchEnding at the next reschedule run.
    void ScheduleBatchEnding(IControlPointValueSubscriber* subscriber);

    /// Publishes the next System Pulse count; called every 50 ms.
    void PublishSystemTimePulse();

    // --- clock stream and metering -------------------------------------------------------------------------------

    /// Follows the connection module's meter geometry and its decision whether meters may come by multicast. With a
    /// usable target the gateway attaches to the UDP multicast gateway of that geometry (the meter gateway) and, unless
    /// metering is off, subscribes the metered addresses there instead of upstream, their values unset until the
    /// packets bring them; without one, or with metering off, they go back upstream. The meter gateway stays attached
    /// while metering is off: it still gives the clock and System Meter Fault. Nothing happens when neither changed.
    void SetMeterGeometry(const MeterGeometry& geometry, bool meteringOff, IMulticastUDPSocketProvider* provider);

    /// The attached meter gateway's geometry, or the empty geometry.
    const MeterGeometry& GetMeterGeometry() const;
    bool IsMeteringOff() const { return mMeteringOff; }

    /// The attached UDP multicast gateway, or null.
    UDPMulticastUpdateGateway* GetUDPMeterGateway() const;

    /// System TimeBase records count themselves in and out here while they need the meter clock stream.
    void AdjustClockStreamUsers(int32_t delta);
    int32_t GetClockStreamUsers() const { return mClockStreamUsers; }

    /// Asks the meter gateway for its clock stream while anybody here uses it.
    void UpdateClockStreamRequest();

    /// Whether every open stream of the attached UDP multicast gateway has stopped delivering; false without one.
    bool IsMeterFault() const;

    /// Keeps System TimeBase subscribed by a watcher of its own while enabled.
    void SetClockWatcherEnabled(bool enabled);
    bool IsClockWatcherEnabled() const { return mClockWatcher != nullptr; }

    // --- for records and tests -----------------------------------------------------------------------------------

    SharedWatcherTables& GetWatcherTables() { return mWatcherTables; }
    IAutomationUpdateGateway& GetRecordAutomationGateway() const;

    /// Replaces the factory that makes the records (tests give records of their own).
    void SetCallbackRecordMaker(CallbackRecordMaker maker) { mRecordMaker = maker; }

    uint32_t GetNumRecords() const { return mRecords.GetCount(); }
    const CallbackRecord* GetRecord(const ControlPointAddress& address) const;
    int32_t GetMeteredSubscriptionCount() const { return mMeteredSubscriptionCount; }

private:
    class ClockWatcher;

    using RecordTable = AddressTable<CallbackRecordRef>;

    struct AddressLists
    {
        AddressTable<Void> upstream;
        AddressTable<Void> meter;
        bool wholeSet = true;
    };

    // Subscriptions (BasicControlPointValueUpdateGatewaySubscriptions.cpp).
    [[nodiscard]] status_t SubscribeAddress(const ControlPointAddress& address,
                                            IControlPointValueSubscriber* subscriber, SubscribedCPsTable& counts,
                                            AddressLists& lists);
    void UnsubscribeAddress(const ControlPointAddress& address, IControlPointValueSubscriber* subscriber,
                            SubscribedCPsTable& counts, AddressLists& lists);
    [[nodiscard]] status_t SendSubscriptionLists(const IControlPointAddressSet& whole, const AddressLists& lists,
                                                 bool add);
    [[nodiscard]] status_t RemoveAllMixerSubscriptionsOf(IControlPointValueSubscriber* subscriber);
    void RetireRecord(const CallbackRecordRef& record);
    void DropAllSubscriptions();
    [[nodiscard]] status_t AddPendingSubscriptionChanges(const IControlPointAddressSet& addresses, int32_t delta);
    [[nodiscard]] status_t SubscribeUpstream(const IControlPointAddressSet& addresses);
    [[nodiscard]] status_t UnsubscribeUpstream(const IControlPointAddressSet& addresses);
    void FlushPendingSubscriptionChanges();
    void SendSubscriptionChange(const IControlPointAddressSet& addresses, bool add);
    [[nodiscard]] status_t SendRecordSubscriptions(IControlPointValueUpdateGateway* target, bool add, bool metered);

    // Connection state (this file).
    void UpdateConnectedState();
    void BecomeConnected();
    void BecomeDisconnected();
    void NotifyConnectionStateChanged();

    // Delivery (BasicControlPointValueUpdateGatewayDelivery.cpp).
    void ApplyLocalValues(const IControlPointAddressSet& addresses, const IControlPointValueSet& values,
                          IControlPointValueSubscriber* source);
    void AdjustLocalValues(const IControlPointAddressSet& addresses, const IControlPointValueSet& deltas,
                           const IControlPointValueSet* minimums, const IControlPointValueSet* maximums,
                           IControlPointValueSubscriber* source);
    [[nodiscard]] bool IsConsumedLocally(const ControlPointAddress& address, const ControlPointValue& value);
    void StoreIncomingValue(const ControlPointAddress& address, const ControlPointValue& value);
    void LinkChangedRecord(CallbackRecord& record);
    void DeliverChangedRecords();
    void RunReschedules();
    void ClearRecordValues(bool meteredOnly);
    void UnsetServerRecordValuesQuietly();
    void AbandonPendingRequests(bool answer);
    void RequestSystemTime();
    void ForgetSystemTime();
    void ExpireIdleWatchers();
    void ReleaseRecords(RecordTable& table);
    void FlushPendingValueSets();

    // Routing.
    void LeaveMeterGateway();
    IControlPointValueUpdateGateway& GetMeterGateway() const;
    bool HasMeterGateway() const { return GetControlPointGateway() != nullptr; }
    bool IsMeteringRouteActive() const { return HasMeterGateway() && !mMeteringOff; }
    bool IsMeteringActiveFor(const ControlPointAddress& address) const;
    static bool IsMetered(const ControlPointAddress& address);

    SubscriberRecord* FindSubscriber(const IControlPointValueSubscriber* subscriber);
    const SubscriberRecord* FindSubscriber(const IControlPointValueSubscriber* subscriber) const;
    CallbackRecordRef MakeRecord(const ControlPointAddress& address);

    /// Opens a request batch of this gateway for its lifetime.
    class RequestBatch
    {
    public:
        explicit RequestBatch(BasicControlPointValueUpdateGateway& gateway) : mGateway(gateway)
        {
            mGateway.BeginRequestBatch(nullptr);
        }
        ~RequestBatch() { mGateway.EndRequestBatch(nullptr); }
        RequestBatch(const RequestBatch&) = delete;
        RequestBatch& operator=(const RequestBatch&) = delete;

    private:
        BasicControlPointValueUpdateGateway& mGateway;
    };

    RecordTable mRecords;
    RecordTable mRetiredRecords;
    ChangedRecordList mChangedRecords;
    int32_t mMeteredSubscriptionCount = 0;
    uint32_t mUpdateBatchDepth = 0;
    Hashtable<IControlPointValueSubscriber*, SubscriberRecord> mSubscribers;
    SubscriberSet mWatchedSubscribers;
    SubscriberSet mRescheduleTable;
    SharedWatcherTables mWatcherTables;
    Hashtable<String, Hashtable<IControlPointValueSubscriber*, uint32_t>> mEventSubscribers;
    Hashtable<String, ConstRef<StringMatcher>> mEventMatchers;
    SubscriberSet mEventRecipients;
    uint32_t mRequestBatchDepth = 0;
    bool mUpstreamConnected = false;
    bool mConnected = false;
    bool mDelivering = false;
    uint32_t mLocalChangeDepth = 0;
    IAccessPolicyProvider* mAccessPolicy = nullptr;
    bool mMeteringOff = false;
    int32_t mClockStreamUsers = 0;
    ClockWatcher* mClockWatcher = nullptr;
    int64_t mSystemTime = INT64_MAX;
    int64_t mSystemTimeReceivedAt = -1;
    uint64_t mSystemTimeRequestedAt = 0;
    bool mSystemTimeAsked = false;
    int32_t mSystemPulseCounter = 0;
    AddressTable<int32_t> mPendingSubscriptionChanges;
    Queue<ConstAddressSetRef> mPendingValueSetAddresses;
    Queue<ConstValueSetRef> mPendingValueSets;
    CallbackRecordMaker mRecordMaker = &GetCallbackRecordFromPool;
};

} // namespace zentcommon
