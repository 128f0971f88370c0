// Subscriptions of the basic control-point gateway: the records and counts behind them, and the net changes that
// go upstream.

#include "ostrum/base/Log.h"
#include "zentcommon/catalogue/AddressInfoCatalogue.h"
#include "zentcommon/controlpoints/sets/ListAddressSet.h"
#include "zentcommon/controlpoints/sets/SetUtilities.h"
#include "zentcommon/gateways/NullGateways.h"
#include "zentcommon/synthesis/BasicControlPointValueUpdateGateway.h"
#include "zentcommon/synthesis/CallbackRecordListAddressSet.h"

#include <new>

namespace zentcommon
{

namespace
{

/// Sets of fewer addresses go as they are; larger ones in compact form when that is smaller.
constexpr uint32_t kMinAddressesToCompact = 10;

/// Flag bit of a catalogue entry: the processor sends the address's values in meter packets.
constexpr unsigned kMeteredFlagBit = 1;

} // namespace

// The metered count is raised and lowered by this answer, so it must stay the same for an address
// as long as its record is held.
bool BasicControlPointValueUpdateGateway::IsMetered(const ControlPointAddress& address)
{
    return GetControlPointAddressInfo(address).IsFlagSet(kMeteredFlagBit);
}

// The result can be null, which SubscribeAddress reports as out of memory.
CallbackRecordRef BasicControlPointValueUpdateGateway::MakeRecord(const ControlPointAddress& address)
{
    return mRecordMaker(address, this, &GetRecordAutomationGateway(), true);
}

// Runs the addresses through SubscribeAddress, which sorts those that need a request into lists,
// then sends the lists. If one fails midway, the earlier ones stay subscribed and are still sent,
// and the caller gets the subscribing error ahead of any sending error.
status_t BasicControlPointValueUpdateGateway::AddMixerSubscription(const IControlPointAddressSet& addresses,
                                                                   IControlPointValueSubscriber* subscriber)
{
    SubscriberRecord* record = FindSubscriber(subscriber);
    if (!record)
    {
        OSTRUM_WARN_OUT_OF_MEMORY();
        return kOutOfMemory;
    }
    // The count table is made at the first subscription. RemoveMixerSubscription answers
    // kDataNotFound while it is missing.
    if (!record->subscribedCPs)
    {
        record->subscribedCPs.SetRef(new (std::nothrow) SubscribedCPsTable);
        if (!record->subscribedCPs)
        {
            OSTRUM_WARN_OUT_OF_MEMORY();
            return kOutOfMemory;
        }
    }
    // This reference keeps the table alive through the loop even if the subscriber's own record
    // goes away during a delivery.
    const Ref<SubscribedCPsTable> counts = record->subscribedCPs;
    AddressSetIterator it;
    OSTRUM_RETURN_ON_ERROR(addresses.GetIterator(it));

    // One batch for all of it: a subscriber that leaves again from inside its first value must not have its
    // withdrawals sent before the subscriptions they cancel.
    RequestBatch batch(*this);
    AddressLists lists;
    status_t result = kSuccess;
    while (const ControlPointAddress* next = it->GetNextAddress())
    {
        result = SubscribeAddress(*next, subscriber, *counts, lists);
        if (result.IsError())
        {
            // The rest of the set was not reached, so the caller's set can't be passed on as it
            // is. The lists hold what was done so far.
            lists.wholeSet = false;
            break;
        }
        // The subscriber may have unregistered while taking a value. Going on would add
        // subscriptions for one that has left.
        if (!IsSubscriberRegistered(subscriber))
        {
            lists.wholeSet = false;
            break;
        }
    }
    // Without a connection the records and counts are kept, but nothing is sent.
    if (!mConnected)
        return result;
    const status_t sent = SendSubscriptionLists(addresses, lists, true);
    return result.IsError() ? result : sent;
}

// Counts the address for the subscriber and attaches it to the shared record. An address leads to
// a request only when no record was held for it. With A already held, the set {A, B} puts just B
// in a list and clears wholeSet.
status_t BasicControlPointValueUpdateGateway::SubscribeAddress(const ControlPointAddress& address,
                                                               IControlPointValueSubscriber* subscriber,
                                                               SubscribedCPsTable& counts, AddressLists& lists)
{
    CallbackRecordRef record;
    if (const CallbackRecordRef* held = mRecords.GetValue(address))
    {
        record = *held;
        lists.wholeSet = false;
    }
    else
    {
        // A record retired earlier in the same batch has not been torn down by RetireRecord, so it
        // is taken back instead of making a second one.
        if (mRetiredRecords.Remove(address, &record).IsError())
            record = MakeRecord(address);
        if (!record)
            return kOutOfMemory;
        if (!mRecords.Put(record->GetAddress(), record))
        {
            OSTRUM_WARN_OUT_OF_MEMORY();
            record->TeardownCallback();
            mChangedRecords.Unlink(*record);
            return kOutOfMemory;
        }
        if (!record->IsServerControlPoint())
            lists.wholeSet = false;
        else
        {
            // The count covers metered addresses whether or not metering is active. Which list the
            // address goes to is decided separately below.
            if (IsMetered(address))
                ++mMeteredSubscriptionCount;
            if (IsMeteringActiveFor(address))
            {
                lists.wholeSet = false;
                if (lists.meter.AddKey(address).IsError())
                    return kOutOfMemory;
            }
            else if (lists.upstream.AddKey(address).IsError())
                return kOutOfMemory;
        }
    }
    uint32_t* count = counts.counts.FindOrInsert(address);
    if (!count)
    {
        OSTRUM_WARN_OUT_OF_MEMORY();
        return kOutOfMemory;
    }
    // Counted before AddSubscriber, because the subscriber may unsubscribe from inside its first
    // value and UnsubscribeAddress ignores an address without a count.
    ++*count;
    const status_t added = record->AddSubscriber(subscriber, &mWatchedSubscribers, &mRescheduleTable);
    if (added.IsError())
    {
        // The entry is looked up afresh, since the table may have changed during the call and left
        // the earlier pointer stale. A count that falls back to 0 is removed, so the table keeps
        // no empty entries.
        if (auto* entry = counts.counts.FindEntry(address); entry && --entry->GetValue() == 0)
            counts.counts.RemoveEntry(entry);
    }
    return added;
}

// When wholeSet holds, every address goes upstream and the caller's set serves without building
// another. Otherwise the two lists go their separate ways. The meter gateway's results are
// dropped, so the status speaks for the upstream part alone.
status_t BasicControlPointValueUpdateGateway::SendSubscriptionLists(const IControlPointAddressSet& whole,
                                                                    const AddressLists& lists, bool add)
{
    if (lists.wholeSet)
        return add ? SubscribeUpstream(whole) : UnsubscribeUpstream(whole);
    if (!lists.meter.IsEmpty())
    {
        const TableAddressSet<Void> meterSet(const_cast<AddressTable<Void>&>(lists.meter));
        // The meter gateway knows this object as the subscriber, not the caller's, so adding and
        // removing must pass the same pointer.
        auto* face = static_cast<IControlPointValueSubscriber*>(this);
        (void)(add ? GetMeterGateway().AddMixerSubscription(meterSet, face)
                   : GetMeterGateway().RemoveMixerSubscription(meterSet, face));
    }
    if (lists.upstream.IsEmpty())
        return kSuccess;
    const TableAddressSet<Void> upstreamSet(const_cast<AddressTable<Void>&>(lists.upstream));
    return add ? SubscribeUpstream(upstreamSet) : UnsubscribeUpstream(upstreamSet);
}

// An empty set succeeds even for an unknown subscriber. No batch is opened here, so outside of one
// a released record is torn down at once and the upstream change goes out before the return.
status_t BasicControlPointValueUpdateGateway::RemoveMixerSubscription(const IControlPointAddressSet& addresses,
                                                                      IControlPointValueSubscriber* subscriber)
{
    if (addresses.GetSize() == 0)
        return kSuccess;
    SubscriberRecord* record = FindSubscriber(subscriber);
    if (!record || !record->subscribedCPs)
        return kDataNotFound;
    const Ref<SubscribedCPsTable> counts = record->subscribedCPs;
    AddressSetIterator it;
    OSTRUM_RETURN_ON_ERROR(addresses.GetIterator(it));

    AddressLists lists;
    while (const ControlPointAddress* next = it->GetNextAddress())
        UnsubscribeAddress(*next, subscriber, *counts, lists);
    if (!mConnected)
        return kSuccess;
    return SendSubscriptionLists(addresses, lists, false);
}

// Takes one count off and releases the record once its last subscriber is gone. If two subscribers
// share an address, the first to leave sends nothing.
void BasicControlPointValueUpdateGateway::UnsubscribeAddress(const ControlPointAddress& address,
                                                             IControlPointValueSubscriber* subscriber,
                                                             SubscribedCPsTable& counts, AddressLists& lists)
{
    auto* own = counts.counts.FindEntry(address);
    // The record is looked up only if this subscriber has a count, so a removal without a
    // subscription can't take away someone else's.
    const CallbackRecordRef* held = own ? mRecords.GetValue(address) : nullptr;
    if (own && --own->GetValue() == 0)
        counts.counts.RemoveEntry(own);
    if (!held)
    {
        lists.wholeSet = false;
        return;
    }
    // A copy of the reference, because removing the entry from mRecords ends the pointer while the
    // record is still needed below.
    const CallbackRecordRef record = *held;
    (void)record->RemoveSubscriber(subscriber);
    if (record->GetNumSubscribers() > 0)
    {
        lists.wholeSet = false;
        return;
    }
    (void)mRecords.Remove(address);
    bool upstream = false;
    if (record->IsServerControlPoint())
    {
        // The decrement sits inside the condition, so it happens for each metered address released
        // here. A negative count is logged and left as it is.
        if (IsMetered(address) && --mMeteredSubscriptionCount < 0)
            OSTRUM_LOG(LogLevel::Error, "RemoveMixerSubscription(%p):  UDP address count decreased to %i!\n",
                       static_cast<void*>(subscriber), mMeteredSubscriptionCount);
        if (IsMeteringActiveFor(address))
            (void)lists.meter.AddKey(address);
        else
            upstream = lists.upstream.AddKey(address).IsSuccess();
    }
    // The caller's set can be passed on whole only if each address reached the upstream list.
    // Metered, non-server and failed ones clear the flag.
    if (!upstream)
        lists.wholeSet = false;
    RetireRecord(record);
}

// Within a batch the record is parked so that SubscribeAddress can take it back. Outside one, or
// when parking fails, it is torn down now. Callers take it out of mRecords first.
void BasicControlPointValueUpdateGateway::RetireRecord(const CallbackRecordRef& record)
{
    mChangedRecords.Unlink(*record);
    if (mRequestBatchDepth == 0 || !mRetiredRecords.Put(record->GetAddress(), record))
        record->TeardownCallback();
    // The teardown may have delivered and linked it again.
    mChangedRecords.Unlink(*record);
}

// A null subscriber means all of them: local state is dropped and the request is passed on through
// the base class.
status_t BasicControlPointValueUpdateGateway::RemoveAllMixerSubscriptions(IControlPointValueSubscriber* subscriber)
{
    RequestBatch batch(*this);
    if (!subscriber)
    {
        DropAllSubscriptions();
        return ProxyControlPointValueUpdateGateway::RemoveAllMixerSubscriptions(nullptr);
    }
    return RemoveAllMixerSubscriptionsOf(subscriber);
}

// Drops an address's count whole, where UnsubscribeAddress takes off one: three subscriptions to A
// go in a single round. Having no subscriptions counts as success here.
status_t BasicControlPointValueUpdateGateway::RemoveAllMixerSubscriptionsOf(IControlPointValueSubscriber* subscriber)
{
    SubscriberRecord* record = FindSubscriber(subscriber);
    if (!record || !record->subscribedCPs)
        return kSuccess;
    const Ref<SubscribedCPsTable> counts = record->subscribedCPs;
    Queue<CallbackRecordRef> released;
    while (!counts->counts.IsEmpty())
    {
        // The first entry is fetched anew each round, so changes made to the table meanwhile leave
        // no stale position. The key is copied because its entry is removed next.
        const ControlPointAddress address = counts->counts.GetFirstEntry()->GetKey();
        (void)counts->counts.RemoveFirst();
        const CallbackRecordRef* held = mRecords.GetValue(address);
        if (!held || !(*held)->HasSubscriber(subscriber))
            continue;
        const CallbackRecordRef recordRef = *held;
        // The subscriber is known to be on the record, so a count of one means it is the last.
        if (recordRef->GetNumSubscribers() == 1)
        {
            (void)mRecords.Remove(address);
            if (recordRef->IsServerControlPoint())
            {
                if (IsMetered(address) && --mMeteredSubscriptionCount < 0)
                    OSTRUM_LOG(LogLevel::Error,
                               "RemoveAllMixerSubscriptionsFor(%p):  UDP address count decreased to %i!\n",
                               static_cast<void*>(subscriber), mMeteredSubscriptionCount);
                // The queue's references keep the records alive after they leave mRecords, for the
                // address set built over them below.
                if (!released.Append(recordRef))
                    OSTRUM_WARN_OUT_OF_MEMORY();
            }
            recordRef->ForgetSubscriber(subscriber);
            RetireRecord(recordRef);
        }
        else
            recordRef->ForgetSubscriber(subscriber);
    }
    if (!mConnected || released.IsEmpty())
        return kSuccess;
    const CallbackRecordListAddressSet releasedSet(&released);
    (void)GetMeterGateway().RemoveMixerSubscription(releasedSet, static_cast<IControlPointValueSubscriber*>(this));
    // The whole list goes both to the meter gateway and into the pending changes, with no choice
    // by address. Nothing is flushed here, as the caller has a batch open.
    return AddPendingSubscriptionChanges(releasedSet, -1);
}

// Subscribers stay registered and just lose their counts. Changed records are unlinked before the
// records themselves are released.
void BasicControlPointValueUpdateGateway::DropAllSubscriptions()
{
    RequestBatch batch(*this);
    mChangedRecords.UnlinkAll();
    for (auto it = mSubscribers.GetIterator(); it.HasData(); it.Advance())
    {
        if (const Ref<SubscribedCPsTable>& counts = it.GetValue().subscribedCPs)
            counts->counts.Clear();
    }
    ReleaseRecords(mRecords);
    mMeteredSubscriptionCount = 0;
    (void)GetMeterGateway().RemoveAllMixerSubscriptions(static_cast<IControlPointValueSubscriber*>(this));
}

// --- the net changes upstream ------------------------------------------------------------------------------------

status_t BasicControlPointValueUpdateGateway::AddPendingSubscriptionChanges(const IControlPointAddressSet& addresses,
                                                                            int32_t delta)
{
    // Keeps a signed sum for each address, so opposite changes cancel: +1 and then -1 gives 0, the
    // entry goes, and the flush sends nothing for it. When memory runs out, addresses already
    // handled keep their change.
    AddressSetIterator it;
    OSTRUM_RETURN_ON_ERROR(addresses.GetIterator(it));
    while (const ControlPointAddress* address = it->GetNextAddress())
    {
        auto* entry = mPendingSubscriptionChanges.FindEntry(*address);
        if (!entry)
        {
            if (!mPendingSubscriptionChanges.Put(*address, 0))
            {
                OSTRUM_WARN_OUT_OF_MEMORY();
                return kOutOfMemory;
            }
            entry = mPendingSubscriptionChanges.FindEntry(*address);
        }
        entry->GetValue() += delta;
        if (entry->GetValue() == 0)
            mPendingSubscriptionChanges.RemoveEntry(entry);
    }
    return kSuccess;
}

// Within a batch the change is just noted. Otherwise the flush runs even after an error, so
// whatever was noted still goes out.
status_t BasicControlPointValueUpdateGateway::SubscribeUpstream(const IControlPointAddressSet& addresses)
{
    const status_t status = AddPendingSubscriptionChanges(addresses, +1);
    if (mRequestBatchDepth == 0)
        FlushPendingSubscriptionChanges();
    return status;
}

status_t BasicControlPointValueUpdateGateway::UnsubscribeUpstream(const IControlPointAddressSet& addresses)
{
    const status_t status = AddPendingSubscriptionChanges(addresses, -1);
    if (mRequestBatchDepth == 0)
        FlushPendingSubscriptionChanges();
    return status;
}

// The sign of the sum picks the list and its size doesn't matter: +2 is still one addition.
// Pending value sets are flushed last, even when no subscription changed.
void BasicControlPointValueUpdateGateway::FlushPendingSubscriptionChanges()
{
    if (!mPendingSubscriptionChanges.IsEmpty())
    {
        ListAddressSet additions;
        ListAddressSet removals;
        for (const auto* entry = mPendingSubscriptionChanges.GetFirstEntry(); entry;
             entry = mPendingSubscriptionChanges.GetNextEntry(entry))
        {
            // A released address usually has no record left, so a missing record must not stop its
            // removal from being sent.
            const CallbackRecordRef* record = mRecords.GetValue(entry->GetKey());
            if (record && !(*record)->IsServerControlPoint())
                continue;
            const bool add = entry->GetValue() > 0;
            if (!(add ? additions : removals).GetAddresses().Append(entry->GetKey()))
                OSTRUM_WARN_OUT_OF_MEMORY();
            if (record)
                (*record)->SetUpstreamFlag(add);
        }
        // Cleared before sending, so that a call back into this gateway during the sends finds
        // none of these changes and can't send them twice.
        mPendingSubscriptionChanges.Clear();
        if (removals.GetSize() > 0)
            SendSubscriptionChange(removals, false);
        if (additions.GetSize() > 0)
            SendSubscriptionChange(additions, true);
    }
    FlushPendingValueSets();
}

// Nine addresses go as they are, while ten or more are tried in compact form. That form is used
// only if strictly smaller: at equal size, or if none could be made, the plain set goes.
void BasicControlPointValueUpdateGateway::SendSubscriptionChange(const IControlPointAddressSet& addresses, bool add)
{
    Ref<IControlPointAddressSet> compact;
    if (addresses.GetSize() >= kMinAddressesToCompact)
    {
        compact = CompactAddressSet(addresses);
        if (compact && compact->FlattenedSize() >= addresses.FlattenedSize())
            compact.Reset();
    }
    const IControlPointAddressSet& sent = compact ? *compact : addresses;
    (void)(add ? ProxyControlPointValueUpdateGateway::AddMixerSubscription(sent, nullptr)
               : ProxyControlPointValueUpdateGateway::RemoveMixerSubscription(sent, nullptr));
}

// Sends the target the addresses of the held server records that match the metered choice, once
// each however many subscribers they have. Counts and pending changes are left alone.
status_t BasicControlPointValueUpdateGateway::SendRecordSubscriptions(IControlPointValueUpdateGateway* target, bool add,
                                                                      bool metered)
{
    if (!target || mRecords.IsEmpty())
        return kSuccess;
    AddressTable<Void> chosen;
    for (const auto* entry = mRecords.GetFirstEntry(); entry; entry = mRecords.GetNextEntry(entry))
    {
        // An address that can't be added for lack of memory is left out without an error.
        if (entry->GetValue()->IsServerControlPoint() && IsMetered(entry->GetKey()) == metered)
            (void)chosen.AddKey(entry->GetKey());
    }
    if (chosen.IsEmpty())
        return kSuccess;
    const TableAddressSet<Void> set(chosen);
    auto* face = static_cast<IControlPointValueSubscriber*>(this);
    return add ? target->AddMixerSubscription(set, face) : target->RemoveMixerSubscription(set, face);
}

} // namespace zentcommon
