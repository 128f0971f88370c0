/*
 * Stands between many subscribers and two sources of values, an upstream gateway and an optional
 * meter gateway, and shares one upstream event subscription among all subscribers to a pattern.
 * Registration creates a subscriber's record, which later subscriptions look up, so it has to come
 * first. Requests and connection changes run inside nested batches; closing the outermost one
 * releases retired records, delivers changes and sends the gathered subscription changes.
 * Callbacks can re-enter the gateway, so table entries are looked up again, or held by reference,
 * around them.
 */
#include "zentcommon/synthesis/BasicControlPointValueUpdateGateway.h"

#include "ostrum/base/Assert.h"
#include "ostrum/base/Immortal.h"
#include "ostrum/base/Log.h"
#include "zentcommon/controlpoints/ControlPointKeywords.h"
#include "zentcommon/controlpoints/sets/SingleAddressSet.h"
#include "zentcommon/gateways/NullGateways.h"

#include <new>
#include <utility>

namespace zentcommon
{

/// Keeps System TimeBase subscribed; it hears nothing and does nothing.
class BasicControlPointValueUpdateGateway::ClockWatcher : public IControlPointValueSubscriber
{
};

BasicControlPointValueUpdateGateway::BasicControlPointValueUpdateGateway(IAccessPolicyProvider* accessPolicy,
                                                                         const ControlPointGatewayRef& upstream,
                                                                         IAutomationUpdateGateway* automationGateway)
    : ProxyControlPointValueUpdateGateway(upstream, kUnimplemented), mAccessPolicy(accessPolicy)
{
    // Only the upstream's state is noted here. Subscriptions are sent and subscribers are told
    // when UpdateConnectedState later finds that it differs from mConnected.
    mUpstreamConnected = upstream && upstream->IsConnected();
    if (automationGateway)
    {
        IAutomationSubscriber::SetAutomationGateway(automationGateway);
        automationGateway->RegisterSubscriber(static_cast<IAutomationSubscriber*>(this));
    }
}

BasicControlPointValueUpdateGateway::~BasicControlPointValueUpdateGateway()
{
    AbandonPendingRequests(false);
    // Reads still waiting at a shared meter gateway would answer through this gateway.
    WithdrawUDPMulticastRequestsAnsweredThrough(this);
    LeaveMeterGateway();
    PurgeIdleUDPMulticastUpdateGateways();
    // The exchange sets the member to null before the watcher's destructor runs, so nothing called
    // from there finds a half-destroyed watcher.
    delete std::exchange(mClockWatcher, nullptr);
    mPendingValueSetAddresses.Clear();
    mPendingValueSets.Clear();

    // Whoever is still registered would otherwise unregister from freed memory later; records released below
    // (which are subscribers too) included.
    auto* self = static_cast<IControlPointValueUpdateGateway*>(this);
    for (auto it = mSubscribers.GetIterator(); it.HasData(); it.Advance())
    {
        // A subscriber that has since moved to another gateway keeps it; only pointers to this one
        // are cleared.
        if (it.GetKey()->GetControlPointGateway() == self)
            it.GetKey()->SetControlPointGateway(nullptr);
    }
    // The records leave the list of changed ones before the tables below give up their references.
    mChangedRecords.UnlinkAll();
    for (auto it = mRetiredRecords.GetIterator(); it.HasData(); it.Advance())
        mChangedRecords.Unlink(*it.GetValue());
    mSubscribers.Clear();
    mWatchedSubscribers.Clear();
    mRescheduleTable.Clear();
    mRecords.Clear();
    mRetiredRecords.Clear();
    mWatcherTables.Clear();
    mEventSubscribers.Clear();
    mEventMatchers.Clear();
    mPendingSubscriptionChanges.Clear();

    if (IAutomationUpdateGateway* automation = IAutomationSubscriber::GetAutomationGateway())
    {
        // The pointer is cleared before unregistering, so a call that comes back during it no
        // longer finds the gateway.
        IAutomationSubscriber::SetAutomationGateway(nullptr);
        automation->UnregisterSubscriber(static_cast<IAutomationSubscriber*>(this));
    }
}

IAutomationUpdateGateway& BasicControlPointValueUpdateGateway::GetRecordAutomationGateway() const
{
    IAutomationUpdateGateway* gateway = IAutomationSubscriber::GetAutomationGateway();
    // The null gateway stands in when there is none, so callers can use the reference without a
    // check.
    return gateway ? *gateway : GetNullAutomationUpdateGateway();
}

void BasicControlPointValueUpdateGateway::LeaveMeterGateway()
{
    if (IControlPointValueUpdateGateway* meter = GetControlPointGateway())
    {
        // Cleared first, so that GetMeterGateway already answers the null gateway while the old
        // one works through the unregistration.
        SetControlPointGateway(nullptr);
        meter->UnregisterSubscriber(static_cast<IControlPointValueSubscriber*>(this));
    }
}

IControlPointValueUpdateGateway& BasicControlPointValueUpdateGateway::GetMeterGateway() const
{
    IControlPointValueUpdateGateway* meter = GetControlPointGateway();
    return meter ? *meter : GetNullControlPointValueUpdateGateway();
}

bool BasicControlPointValueUpdateGateway::IsMeteringActiveFor(const ControlPointAddress& address) const
{
    return IsMeteringRouteActive() && IsMetered(address);
}

BasicControlPointValueUpdateGateway::SubscriberRecord*
BasicControlPointValueUpdateGateway::FindSubscriber(const IControlPointValueSubscriber* subscriber)
{
    // The table's keys are pointers to non-const, so the cast is needed for the lookup; the
    // subscriber is not changed through it.
    return mSubscribers.GetValue(const_cast<IControlPointValueSubscriber*>(subscriber));
}

const BasicControlPointValueUpdateGateway::SubscriberRecord*
BasicControlPointValueUpdateGateway::FindSubscriber(const IControlPointValueSubscriber* subscriber) const
{
    return mSubscribers.GetValue(const_cast<IControlPointValueSubscriber*>(subscriber));
}

const CallbackRecord* BasicControlPointValueUpdateGateway::GetRecord(const ControlPointAddress& address) const
{
    const CallbackRecordRef* record = mRecords.GetValue(address);
    return record ? record->GetItemPointer() : nullptr;
}

// --- registration ------------------------------------------------------------------------------------------------

void BasicControlPointValueUpdateGateway::RegisterSubscriber(IControlPointValueSubscriber* subscriber,
                                                             bool wantsBatchEnding)
{
    if (!subscriber)
        return;
    // A subscriber that registers again keeps its record, and with it its subscriptions; only the
    // wish for batch endings below is updated.
    if (!mSubscribers.ContainsKey(subscriber) && !mSubscribers.Put(subscriber, SubscriberRecord()))
    {
        OSTRUM_WARN_OUT_OF_MEMORY();
        return;
    }
    if (wantsBatchEnding)
    {
        if (mWatchedSubscribers.AddKey(subscriber).IsError())
            OSTRUM_WARN_OUT_OF_MEMORY();
    }
    else
    {
        (void)mWatchedSubscribers.Remove(subscriber);
        (void)mRescheduleTable.Remove(subscriber);
    }
}

// The subscriber's record goes last, because the removals before it find the subscriptions through
// that record. The batch-end tables are emptied a second time to catch entries made while the
// subscriptions were being released.
void BasicControlPointValueUpdateGateway::UnregisterSubscriber(IControlPointValueSubscriber* subscriber)
{
    // Out of the batch-end tables first: the batch that releases its subscriptions runs reschedules when it closes,
    // and a leaving record must not recalculate (and subscribe again) then.
    (void)mWatchedSubscribers.Remove(subscriber);
    (void)mRescheduleTable.Remove(subscriber);
    (void)RemoveAllMixerSubscriptions(subscriber);
    (void)RemoveAllEventSubscriptions(subscriber);
    (void)mWatchedSubscribers.Remove(subscriber);
    (void)mRescheduleTable.Remove(subscriber);
    (void)mSubscribers.Remove(subscriber);
}

bool BasicControlPointValueUpdateGateway::IsSubscriberRegistered(const IControlPointValueSubscriber* subscriber) const
{
    return FindSubscriber(subscriber) != nullptr;
}

bool BasicControlPointValueUpdateGateway::HasMixerSubscriptions(const IControlPointValueSubscriber* subscriber) const
{
    const SubscriberRecord* record = FindSubscriber(subscriber);
    return record && record->subscribedCPs && !record->subscribedCPs->counts.IsEmpty();
}

void BasicControlPointValueUpdateGateway::DetachAllSubscribers()
{
    // The reference is kept for the whole method, so the batch ends at the same gateway at which
    // it began, whatever the detaching changes.
    IControlPointValueUpdateGateway& meter = GetMeterGateway();
    meter.BeginRequestBatch(nullptr);
    DropAllSubscriptions();
    for (auto it = mSubscribers.GetIterator(); it.HasData(); it.Advance())
    {
        // The key is copied out before unregistering, which removes the current entry from the
        // table being walked. The iterator has to cope with that removal.
        IControlPointValueSubscriber* subscriber = it.GetKey();
        if (IControlPointValueUpdateGateway* gateway = subscriber->GetControlPointGateway())
        {
            gateway->UnregisterSubscriber(subscriber);
            subscriber->SetControlPointGateway(nullptr);
        }
    }
    meter.EndRequestBatch(nullptr);
}

bool BasicControlPointValueUpdateGateway::IsAccessAllowed(uint32_t what, const void* subject, uint32_t flags) const
{
    // Without a policy provider everything is allowed.
    return mAccessPolicy ? mAccessPolicy->IsAccessAllowed(what, subject, flags) : true;
}

// --- connection state --------------------------------------------------------------------------------------------

void BasicControlPointValueUpdateGateway::SetUpstreamGateway(const ControlPointGatewayRef& upstream)
{
    ProxyControlPointValueUpdateGateway::SetUpstreamGateway(upstream);
    mUpstreamConnected = upstream && upstream->IsConnected();
    UpdateConnectedState();
}

void BasicControlPointValueUpdateGateway::UpstreamGatewayConnected()
{
    mUpstreamConnected = true;
    UpdateConnectedState();
}

void BasicControlPointValueUpdateGateway::UpstreamGatewayDisconnected()
{
    mUpstreamConnected = false;
    UpdateConnectedState();
}

void BasicControlPointValueUpdateGateway::UpdateConnectedState()
{
    // Repeated reports of the same state end here, so subscribers hear only about real changes.
    if (mUpstreamConnected == mConnected)
        return;
    // Copied because callbacks inside the batch may change the member before the check further
    // down.
    const bool becameConnected = mUpstreamConnected;
    {
        RequestBatch batch(*this);
        if (becameConnected)
            BecomeConnected();
        else
            BecomeDisconnected();
    }
    // This waits until the batch above has closed, so the queued subscriptions go out before the
    // time is asked for. mConnected is tested again since a subscriber's reaction may have ended
    // the connection. With a meter gateway, the clock comes from there.
    if (becameConnected && mConnected && !HasMeterGateway())
        RequestSystemTime();
}

void BasicControlPointValueUpdateGateway::BecomeConnected()
{
    mConnected = true;
    // What was written during the outage never reached the processor; its first answer must win.
    UnsetServerRecordValuesQuietly();
    NotifyConnectionStateChanged();
    // A subscriber may have caused a disconnection while being told; subscribing now would then
    // send requests for a connection that is gone.
    if (!mConnected)
        return;
    // Without an active metering route, each record is queued as one added subscription and sent
    // when the batch ends. With one, the metered addresses go to the meter gateway and the rest go
    // upstream.
    if (!IsMeteringRouteActive())
    {
        const TableAddressSet<CallbackRecordRef> everything(mRecords);
        (void)AddPendingSubscriptionChanges(everything, +1);
    }
    else
    {
        (void)SendRecordSubscriptions(&GetMeterGateway(), true, true);
        (void)SendRecordSubscriptions(GetUpstreamGateway().GetItemPointer(), true, false);
    }
    // The upstream holds one subscription for each pattern, made under a null subscriber, however
    // many subscribers share it here.
    for (auto it = mEventSubscribers.GetIterator(); it.HasData(); it.Advance())
        (void)ProxyControlPointValueUpdateGateway::AddEventSubscription(it.GetKey(), nullptr);
}

void BasicControlPointValueUpdateGateway::BecomeDisconnected()
{
    (void)GetMeterGateway().RemoveAllMixerSubscriptions(static_cast<IControlPointValueSubscriber*>(this));
    (void)ProxyControlPointValueUpdateGateway::RemoveAllMixerSubscriptions(nullptr);
    // Changes still queued were meant for the lost connection; BecomeConnected builds the full set
    // again from the records.
    mPendingSubscriptionChanges.Clear();
    ClearRecordValues(false);
    AbandonPendingRequests(true);
    // Values are unset and requests given up while this is still true; subscribers are told only
    // after it has turned false.
    mConnected = false;
    NotifyConnectionStateChanged();
}

void BasicControlPointValueUpdateGateway::NotifyConnectionStateChanged()
{
    {
        // Whatever the subscribers request in reaction is gathered in one batch.
        RequestBatch batch(*this);
        for (auto it = mSubscribers.GetIterator(); it.HasData(); it.Advance())
            it.GetKey()->MixerGatewayConnectionStateChanged();
    }
    ExpireIdleWatchers();
}

// --- batches -----------------------------------------------------------------------------------------------------

void BasicControlPointValueUpdateGateway::BeginRequestBatch(const char* label)
{
    // Only the outermost batch is passed on. The depth is raised before the calls, so a batch
    // opened from within them counts as nested.
    if (mRequestBatchDepth++ == 0)
    {
        ProxyControlPointValueUpdateGateway::BeginRequestBatch(label);
        GetMeterGateway().BeginRequestBatch(label);
    }
}

void BasicControlPointValueUpdateGateway::EndRequestBatch(const char* label)
{
    OSTRUM_ASSERT(mRequestBatchDepth > 0, "NestCount Decremented to below zero!");
    // An end without a beginning is ignored where the assertion does not stop the program, so the
    // depth does not go below zero.
    if (mRequestBatchDepth == 0)
        return;
    // Delivery happens while the depth is still 1. A batch that a subscriber opens in its callback
    // goes to 2 and back to 1, so it neither starts a second delivery nor closes the batch at the
    // two gateways.
    if (mRequestBatchDepth == 1)
    {
        ReleaseRecords(mRetiredRecords);
        // An open update batch delivers when it ends.
        if (mUpdateBatchDepth == 0)
            DeliverChangedRecords();
    }
    if (--mRequestBatchDepth == 0)
    {
        GetMeterGateway().EndRequestBatch(label);
        // The flush comes before the upstream's batch ends, so the changes sent here still fall
        // inside that batch.
        FlushPendingSubscriptionChanges();
        ExpireIdleWatchers();
        ProxyControlPointValueUpdateGateway::EndRequestBatch(label);
    }
}

// --- events ------------------------------------------------------------------------------------------------------

status_t BasicControlPointValueUpdateGateway::AddEventSubscription(const String& pattern,
                                                                   IControlPointValueSubscriber* subscriber)
{
    // A subscription is counted twice: by pattern in the subscriber's own table, and by subscriber
    // under the pattern in mEventSubscribers. Both counts must agree, so each failure after the
    // first count was raised takes it back.
    SubscriberRecord* record = FindSubscriber(subscriber);
    if (!record)
    {
        OSTRUM_WARN_OUT_OF_MEMORY();
        return kOutOfMemory;
    }
    if (!record->subscribedEvents)
    {
        record->subscribedEvents.SetRef(new (std::nothrow) SubscribedEventsTable);
        if (!record->subscribedEvents)
        {
            OSTRUM_WARN_OUT_OF_MEMORY();
            return kOutOfMemory;
        }
    }
    // This reference keeps the table alive if a callback during the upstream call unregisters the
    // subscriber and so drops its record.
    const Ref<SubscribedEventsTable> events = record->subscribedEvents;
    uint32_t* ownCount = events->counts.FindOrInsert(pattern);
    if (!ownCount)
        return kOutOfMemory;
    ++*ownCount;
    auto undoOwnCount = [&events, &pattern]
    {
        // The entry is looked up anew, since callbacks may have changed the table since the count
        // was raised; an entry that falls to 0 is removed.
        if (auto* entry = events->counts.FindEntry(pattern); entry && --entry->GetValue() == 0)
            events->counts.RemoveEntry(entry);
    };

    // Remembers whether the matcher is new, so that a failure does not take away one that other
    // subscribers of the pattern still need.
    bool madeMatcher = false;
    if (!mEventMatchers.ContainsKey(pattern))
    {
        ConstRef<StringMatcher> matcher(new (std::nothrow) StringMatcher(pattern, true));
        if (!matcher)
            OSTRUM_WARN_OUT_OF_MEMORY();
        if (!matcher || !mEventMatchers.Put(pattern, matcher))
        {
            undoOwnCount();
            return kOutOfMemory;
        }
        madeMatcher = true;
    }

    auto* inner = mEventSubscribers.FindOrInsert(pattern);
    // Counted before this subscriber is inserted: 0 means that the pattern is new and the upstream
    // must hear of it. For two subscribers to one pattern, the first sees 0 and subscribes
    // upstream, while the second sees 1 and does not.
    const uint32_t before = inner ? inner->GetCount() : 0;
    uint32_t* innerCount = inner ? inner->FindOrInsert(subscriber) : nullptr;
    // While disconnected the subscription is only recorded; BecomeConnected sends it later.
    if (innerCount && (before > 0 || !mConnected ||
                       ProxyControlPointValueUpdateGateway::AddEventSubscription(pattern, nullptr).IsSuccess()))
    {
        // The upstream may have called back; look the entry up again.
        if (auto* again = mEventSubscribers.GetValue(pattern))
        {
            if (uint32_t* count = again->FindOrInsert(subscriber))
            {
                ++*count;
                return kSuccess;
            }
        }
    }
    if (auto* again = mEventSubscribers.GetValue(pattern))
    {
        // Only a count still at 0 is removed, so a subscriber with earlier subscriptions to this
        // pattern keeps them when a further one fails.
        if (const uint32_t* count = again->GetValue(subscriber); count && *count == 0)
            (void)again->Remove(subscriber);
        if (again->IsEmpty())
            (void)mEventSubscribers.Remove(pattern);
    }
    undoOwnCount();
    if (madeMatcher)
        (void)mEventMatchers.Remove(pattern);
    return kError;
}

status_t BasicControlPointValueUpdateGateway::RemoveEventSubscription(const String& pattern,
                                                                      IControlPointValueSubscriber* subscriber)
{
    SubscriberRecord* record = FindSubscriber(subscriber);
    if (!record || !record->subscribedEvents)
        return kDataNotFound;
    auto* own = record->subscribedEvents->counts.FindEntry(pattern);
    if (!own)
        return kDataNotFound;
    if (--own->GetValue() == 0)
        record->subscribedEvents->counts.RemoveEntry(own);

    auto* inner = mEventSubscribers.GetValue(pattern);
    auto* entry = inner ? inner->FindEntry(subscriber) : nullptr;
    if (!entry)
        return kDataNotFound;
    // The test sees the count before it is lowered: 3 becomes 2 and returns, while 1 becomes 0 and
    // goes on to remove the entry.
    if (entry->GetValue()-- > 1)
        return kSuccess;
    inner->RemoveEntry(entry);
    // Matcher and upstream subscription are shared by the pattern's subscribers, so they go only
    // with the last of them.
    if (!inner->IsEmpty())
        return kSuccess;
    (void)mEventSubscribers.Remove(pattern);
    (void)mEventMatchers.Remove(pattern);
    // While disconnected nothing needs sending, because BecomeConnected subscribes only to
    // patterns still in the table.
    return mConnected ? ProxyControlPointValueUpdateGateway::RemoveEventSubscription(pattern, nullptr) : kSuccess;
}

status_t BasicControlPointValueUpdateGateway::RemoveAllEventSubscriptions(IControlPointValueSubscriber* subscriber)
{
    RequestBatch batch(*this);
    if (subscriber)
    {
        SubscriberRecord* record = FindSubscriber(subscriber);
        if (!record)
            return kError;
        const Ref<SubscribedEventsTable> events = record->subscribedEvents;
        while (events && !events->counts.IsEmpty())
        {
            // A copy is needed because the removal may erase the entry that holds the key. Each
            // pass takes off one count, so a pattern subscribed three times needs three passes.
            const String pattern = events->counts.GetFirstEntry()->GetKey();
            if (RemoveEventSubscription(pattern, subscriber).IsError())
                return kError;
        }
        return kSuccess;
    }
    while (!mEventSubscribers.IsEmpty())
    {
        const auto& inner = mEventSubscribers.GetFirstEntry()->GetValue();
        // An entry without subscribers would leave the loop nothing to remove, so it ends with an
        // error and does not spin.
        if (inner.IsEmpty())
            return kError;
        // Each pass releases every pattern of one subscriber, which may shorten several entries at
        // once.
        if (RemoveAllEventSubscriptions(inner.GetFirstEntry()->GetKey()).IsError())
            return kError;
    }
    return kSuccess;
}

void BasicControlPointValueUpdateGateway::EventReceived(const MessageRef& event)
{
    if (!event)
        return;
    String name;
    // An event can carry several names. The recipients are a set gathered per name, so a
    // subscriber with two matching patterns hears it once for that name, but again for a second
    // name that matches.
    for (uint32_t i = 0; event->FindString("evn", i, name).IsSuccess(); ++i)
    {
        mEventRecipients.Clear();
        for (auto it = mEventMatchers.GetIterator(); it.HasData(); it.Advance())
        {
            if (!it.GetValue()->Match(name.GetCharacters()))
                continue;
            if (const auto* inner = mEventSubscribers.GetValue(it.GetKey()))
            {
                for (const auto* entry = inner->GetFirstEntry(); entry; entry = inner->GetNextEntry(entry))
                    (void)mEventRecipients.AddKey(entry->GetKey());
            }
        }
        SubscriberSet recipients;
        // The set moves into a local before anyone is called, because an event that arrives from
        // within a callback clears and refills the member.
        recipients.SwapContents(mEventRecipients);
        for (const auto* entry = recipients.GetFirstEntry(); entry; entry = recipients.GetNextEntry(entry))
        {
            // An earlier recipient may have unregistered a later one, whose pointer must then not
            // be used.
            if (IsSubscriberRegistered(entry->GetKey()))
                entry->GetKey()->EventReceived(event);
        }
    }
}

// --- meter routing and the clock stream -------------------------------------------------------------------------

namespace
{

const ControlPointAddress kMeterFaultAddress{KeywordToken("System"), KeywordToken("Meter"), KeywordToken("Fault")};

const MeterGeometry& GetEmptyMeterGeometry()
{
    // Callers receive a reference, so the object has to last until the process ends.
    static const Immortal<MeterGeometry> geometry;
    return *geometry;
}

} // namespace

UDPMulticastUpdateGateway* BasicControlPointValueUpdateGateway::GetUDPMeterGateway() const
{
    // Null both when there is no meter gateway and when it is of another kind.
    return dynamic_cast<UDPMulticastUpdateGateway*>(GetControlPointGateway());
}

const MeterGeometry& BasicControlPointValueUpdateGateway::GetMeterGeometry() const
{
    // The reference comes from the current gateway, so it should not be kept across a change of
    // gateway.
    if (const auto* receiver = dynamic_cast<const UDPPacketReceiver*>(GetControlPointGateway()))
        return receiver->GetGeometry();
    return GetEmptyMeterGeometry();
}

bool BasicControlPointValueUpdateGateway::IsMeterFault() const
{
    const UDPMulticastUpdateGateway* meter = GetUDPMeterGateway();
    return meter != nullptr && meter->IsMeterFault();
}

void BasicControlPointValueUpdateGateway::SetMeterGeometry(const MeterGeometry& geometry, bool meteringOff,
                                                           IMulticastUDPSocketProvider* provider)
{
    if (geometry == GetMeterGeometry() && meteringOff == mMeteringOff)
        return;
    IControlPointValueUpdateGateway* upstream = GetUpstreamGateway().GetItemPointer();
    auto* face = static_cast<IControlPointValueSubscriber*>(this);

    // The metered subscriptions leave their old route, their values unset where they came from the meters.
    const bool meteredBefore = !mMeteringOff && HasUsableMeterTarget(GetMeterGeometry());
    if (meteredBefore)
        ClearRecordValues(true);
    (void)SendRecordSubscriptions(meteredBefore ? &GetMeterGateway() : upstream, false, true);

    // Only the geometry decides whether the gateway goes. With metering switched off but a usable
    // target, the metered values move upstream while the gateway stays, with its fault and clock
    // reports.
    const bool dropsMeterGateway = !HasUsableMeterTarget(geometry);
    if (dropsMeterGateway)
    {
        LeaveMeterGateway();
        PurgeIdleUDPMulticastUpdateGateways();
    }
    else
    {
        const Ref<UDPMulticastUpdateGateway> next = GetUDPMulticastUpdateGateway(geometry, provider);
        // When the lookup returns the gateway already in use, its registration is kept; otherwise
        // the old one is left before the new one is joined.
        if (static_cast<IControlPointValueUpdateGateway*>(next.GetItemPointer()) != GetControlPointGateway())
        {
            LeaveMeterGateway();
            if (next)
            {
                SetControlPointGateway(next.GetItemPointer());
                next->RegisterSubscriber(face, true);
            }
        }
        if (next)
            (void)next->AddMixerSubscription(SingleAddressSet(kMeterFaultAddress), face);
        // A new gateway knows nothing of this one's clock users, so the present wish is passed on
        // again.
        UpdateClockStreamRequest();
        // From now on the meter gateway's clock counts.
        ForgetSystemTime();
    }

    mMeteringOff = meteringOff;
    const bool meteredAfter = !mMeteringOff && HasUsableMeterTarget(GetMeterGeometry());
    // Values that came from upstream are unset as well, so that the meters start from unset
    // values.
    if (meteredAfter)
        ClearRecordValues(true);
    (void)SendRecordSubscriptions(meteredAfter ? &GetMeterGateway() : upstream, true, true);
    // The local reference to the new gateway has ended with its block, so it does not count as a
    // user here.
    PurgeIdleUDPMulticastUpdateGateways();
    // Without the meter gateway its clock is lost too, so the system time has to be asked for
    // again.
    if (dropsMeterGateway)
        RequestSystemTime();
}

void BasicControlPointValueUpdateGateway::AdjustClockStreamUsers(int32_t delta)
{
    // Callers must balance their changes, since the stream is wanted for as long as the sum is not
    // zero; going from 1 to 2 changes nothing in the request.
    mClockStreamUsers += delta;
    UpdateClockStreamRequest();
}

void BasicControlPointValueUpdateGateway::UpdateClockStreamRequest()
{
    if (UDPMulticastUpdateGateway* meter = GetUDPMeterGateway())
        meter->SetClockSubscriber(static_cast<IControlPointValueSubscriber*>(this), mClockStreamUsers != 0);
}

void BasicControlPointValueUpdateGateway::SetClockWatcherEnabled(bool enabled)
{
    // Enabling twice or disabling twice does nothing, so there is at most one watcher.
    if ((mClockWatcher != nullptr) == enabled)
        return;
    if (!enabled)
    {
        delete std::exchange(mClockWatcher, nullptr);
        return;
    }
    auto* watcher = new (std::nothrow) ClockWatcher;
    if (!watcher)
    {
        OSTRUM_WARN_OUT_OF_MEMORY();
        return;
    }
    // The member is set before anything is called that could lead back here, so a nested request
    // to enable finds the watcher. It is then given its gateway and registered before it
    // subscribes.
    mClockWatcher = watcher;
    watcher->SetControlPointGateway(this);
    RegisterSubscriber(watcher, false);
    const SingleAddressSet timeBase(GetSystemTimeBaseAddress());
    if (const status_t status = AddMixerSubscription(timeBase, watcher); status.IsError())
        OSTRUM_LOG(LogLevel::Error, "ClockWatcher:  Couldn't subscribe to system timebase! [%s]\n", status.Describe());
}

} // namespace zentcommon
