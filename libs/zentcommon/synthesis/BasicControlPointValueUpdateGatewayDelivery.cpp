// How values move through the basic control-point gateway: writes, adjustments and keyed reads on their way up,
// incoming values stored in their records and delivered when the outermost update batch ends, and the gateway's
// estimate of the processor's clock.

#include "ostrum/base/Assert.h"
#include "ostrum/base/Clock.h"
#include "ostrum/base/Immortal.h"
#include "ostrum/base/Log.h"
#include "zentcommon/controlpoints/ControlPointKeywords.h"
#include "zentcommon/controlpoints/sets/SetUtilities.h"
#include "zentcommon/controlpoints/sets/SingleAddressSet.h"
#include "zentcommon/gateways/SubscriberKeys.h"
#include "zentcommon/synthesis/BasicControlPointValueUpdateGateway.h"

#include <new>

namespace zentcommon
{

namespace
{

/// Flag bits of a write.
constexpr uint32_t kWriteSkipsLocalSubscribers = 0x0002;
// With this bit set no record is asked to consume the write, so the whole of it goes upstream. The
// local echo is governed separately by kWriteSkipsLocalSubscribers.
constexpr uint32_t kWriteSkipsRecords = 0x2000;
// Tested before anything else in SetControlPointValues: such a write skips the request batch, the
// records and the local echo.
constexpr uint32_t kWriteGoesStraightUpstream = 0x8000;

/// The system time is asked again after ten minutes.
constexpr uint64_t kSystemTimeRefreshMicros = 600000000;

const String& GetSystemTimeRequestKey()
{
    // The key carries no subscriber prefix, so ControlPointValuesRequestAnswered has to compare
    // against it before it tries to strip one.
    static const Immortal<String> key("___fake_time___");
    return *key;
}

const IControlPointAddressSet& GetSystemTimeBaseSet()
{
    static const Immortal<SingleReferenceAddressSet> set(GetSystemTimeBaseAddress());
    return *set;
}

/// Calls `visit` (address, value) for the n-th address and the n-th value of two sets, until either ends. Copies are
/// handed over, since a visit may lead to anything. False when a cursor could not be had.
template <typename Visit>
bool WalkInStep(const IControlPointAddressSet& addresses, const IControlPointValueSet& values, Visit&& visit)
{
    AddressSetIterator addressCursor;
    ValueSetIterator valueCursor;
    if (addresses.GetIterator(addressCursor).IsError() || values.GetIterator(valueCursor).IsError())
        return false;
    for (;;)
    {
        const ControlPointAddress* address = addressCursor->GetNextAddress();
        // The value cursor moves only when there was an address. Three addresses with two values
        // give two visits, and the third address is dropped.
        const ControlPointValue* value = address ? valueCursor->GetNextValue() : nullptr;
        if (!value)
            return true;
        const ControlPointAddress addressCopy = *address;
        const ControlPointValue valueCopy = *value;
        visit(addressCopy, valueCopy);
    }
}

/// The values of an optional bound set, each kept until the set runs out; none without a set.
class BoundCursor
{
public:
    explicit BoundCursor(const IControlPointValueSet* set)
    {
        // A bound set that yields no cursor is treated like a missing one: the adjustment goes on
        // without that bound.
        if (set && set->GetIterator(mCursor).IsError())
            mCursor.Reset();
    }

    /// The bound for the next address, or null when there is none.
    const ControlPointValue* Next()
    {
        if (mCursor)
        {
            if (const ControlPointValue* value = mCursor->GetNextValue())
            {
                // The value is copied because the cursor is dropped once it runs out, while the
                // last bound stays in use. Bounds 0 and 5 over four addresses come out as 0, 5, 5,
                // 5. An empty set leaves mKnown false, so there is no bound at all.
                mLast = *value;
                mKnown = true;
            }
            else
                mCursor.Reset();
        }
        return mKnown ? &mLast : nullptr;
    }

private:
    ValueSetIterator mCursor;
    ControlPointValue mLast;
    bool mKnown = false;
};

// Matches on the tokens at index 1 and 2; the token at index 0 may be anything.
bool IsAvbSourceOrSink(const ControlPointAddress& address)
{
    return address[1] == KeywordToken("AVB") &&
           (address[2] == KeywordToken("Source") || address[2] == KeywordToken("Sink"));
}

} // namespace

// --- writes ------------------------------------------------------------------------------------------------------

status_t BasicControlPointValueUpdateGateway::SetControlPointValues(const IControlPointAddressSet& addresses,
                                                                    const IControlPointValueSet& values,
                                                                    IControlPointValueSubscriber* source,
                                                                    uint32_t& flags)
{
    // Without a connection the straight path fails with kBadObject and changes nothing locally.
    if (flags & kWriteGoesStraightUpstream)
        return mConnected ? ProxyControlPointValueUpdateGateway::SetControlPointValues(addresses, values, source, flags)
                          : kBadObject;

    // Stays open until the method returns, so value sets that records send through
    // SendControlPointValueSets while they consume a value are queued, not sent one at a time.
    RequestBatch batch(*this);
    AddressTable<ControlPointValue> consumed;
    if (!(flags & kWriteSkipsRecords))
    {
        (void)WalkInStep(addresses, values,
                         [&](const ControlPointAddress& address, const ControlPointValue& value)
                         {
                             if (IsConsumedLocally(address, value) && !consumed.Put(address, value))
                                 OSTRUM_WARN_OUT_OF_MEMORY();
                         });
    }

    status_t status = kError;
    // When no record took anything the caller's own sets are passed on as they are, which spares
    // building a table.
    if (consumed.IsEmpty())
        status = mConnected
                     ? ProxyControlPointValueUpdateGateway::SetControlPointValues(addresses, values, source, flags)
                     : kBadObject;
    else if (mConnected)
    {
        // The write is copied into a table and the consumed addresses are taken out again. For a
        // write to A, B and C with B consumed, A and C go upstream. Addresses and values are then
        // both read from this one table, which keeps them paired.
        AddressTable<ControlPointValue> rest;
        status = PutAddressesAndValuesIntoTable(addresses, values, rest, UINT32_MAX);
        if (status.IsSuccess())
        {
            for (const auto* entry = consumed.GetFirstEntry(); entry; entry = consumed.GetNextEntry(entry))
                (void)rest.Remove(entry->GetKey());
            const TableAddressSet<ControlPointValue> restAddresses(rest);
            const TableValueSet restValues(rest);
            status =
                ProxyControlPointValueUpdateGateway::SetControlPointValues(restAddresses, restValues, source, flags);
        }
    }
    // The echo covers the whole write, consumed addresses included, and happens even when the
    // upstream refused it or is not connected. Records that already hold the value stay quiet in
    // ApplyLocalValues.
    if (!(flags & kWriteSkipsLocalSubscribers))
        ApplyLocalValues(addresses, values, source);
    return status;
}

// True when a record took the value for itself. HandleSetValueRequest answers the opposite
// question, whether the value should still travel upstream, hence the negation.
bool BasicControlPointValueUpdateGateway::IsConsumedLocally(const ControlPointAddress& address,
                                                            const ControlPointValue& value)
{
    if (const CallbackRecordRef* held = mRecords.GetValue(address))
    {
        // The counted reference keeps the record alive if handling the request removes it from
        // mRecords, which would also leave `held` dangling.
        const CallbackRecordRef record = *held;
        return !record->HandleSetValueRequest(value);
    }
    // Without a subscriber there is normally no record to ask, and the write goes upstream. AVB
    // sources and sinks are the exception: they are asked even when nobody is subscribed.
    if (!IsAvbSourceOrSink(address))
        return false;
    // This record is made just to put the question to it. If it cannot be made, the value counts
    // as not consumed and goes upstream.
    const CallbackRecordRef temporary = MakeRecord(address);
    return temporary && !temporary->HandleSetValueRequest(value);
}

void BasicControlPointValueUpdateGateway::ApplyLocalValues(const IControlPointAddressSet& addresses,
                                                           const IControlPointValueSet& values,
                                                           IControlPointValueSubscriber* source)
{
    RequestBatch batch(*this);
    // Only a write with a named source raises the depth behind IsApplyingLocalChanges, so
    // callbacks can tell such a write from other changes. Each increment is matched by a decrement
    // of the same step.
    const uint32_t step = source ? 1 : 0;
    mLocalChangeDepth += step;
    (void)WalkInStep(addresses, values,
                     [&](const ControlPointAddress& address, const ControlPointValue& value)
                     {
                         const CallbackRecordRef* held = mRecords.GetValue(address);
                         // An unchanged value is not announced, which also stops two subscribers
                         // that echo each other's writes from going round forever.
                         if (!held || (*held)->GetValue() == value)
                             return;
                         const CallbackRecordRef record = *held;
                         mLocalChangeDepth += step;
                         record->SetValue(value);
                         // The source is handed over so that the writer can be told apart from the
                         // other subscribers. Subscribers owed a batch ending are gathered in
                         // mRescheduleTable.
                         record->NotifySubscribers(source, &mWatchedSubscribers, &mRescheduleTable);
                         mLocalChangeDepth -= step;
                     });
    mLocalChangeDepth -= step;
    // Batch endings run here at a depth of exactly 1. Otherwise they stay in mRescheduleTable
    // until a later DeliverChangedRecords empties it.
    if (mUpdateBatchDepth == 1)
        RunReschedules();
}

status_t BasicControlPointValueUpdateGateway::AdjustControlPointValues(const IControlPointAddressSet& addresses,
                                                                       const IControlPointValueSet& deltas,
                                                                       const IControlPointValueSet* minimums,
                                                                       const IControlPointValueSet* maximums,
                                                                       IControlPointValueSubscriber* source)
{
    // The upstream gets the deltas and bounds, not the locally computed results. The returned
    // status speaks for this call alone; the local records are adjusted whether or not it
    // succeeded.
    const status_t status = mConnected ? ProxyControlPointValueUpdateGateway::AdjustControlPointValues(
                                             addresses, deltas, minimums, maximums, source)
                                       : kBadObject;
    AdjustLocalValues(addresses, deltas, minimums, maximums, source);
    return status;
}

void BasicControlPointValueUpdateGateway::AdjustLocalValues(const IControlPointAddressSet& addresses,
                                                            const IControlPointValueSet& deltas,
                                                            const IControlPointValueSet* minimums,
                                                            const IControlPointValueSet* maximums,
                                                            IControlPointValueSubscriber* source)
{
    RequestBatch batch(*this);
    BoundCursor lower(minimums);
    BoundCursor upper(maximums);
    (void)WalkInStep(addresses, deltas,
                     [&](const ControlPointAddress& address, const ControlPointValue& delta)
                     {
                         // Both bounds are advanced before the record lookup, because they must
                         // keep step with the addresses. With minimums 0 and 10 for A and B,
                         // returning early for an A without a record would give B the minimum 0.
                         const ControlPointValue* minimum = lower.Next();
                         const ControlPointValue* maximum = upper.Next();
                         const CallbackRecordRef* held = mRecords.GetValue(address);
                         if (!held)
                             return;
                         const CallbackRecordRef record = *held;
                         ControlPointValue adjusted = record->GetValue();
                         adjusted += delta;
                         // The maximum is applied last and so wins over a larger minimum. A value
                         // of 8 with a delta of 5 and a maximum of 10 becomes 13, then 10.
                         if (minimum && adjusted < *minimum)
                             adjusted = *minimum;
                         if (maximum && adjusted > *maximum)
                             adjusted = *maximum;
                         // This has to follow the clamping, since assigning a bound replaces the
                         // whole value, extras included.
                         adjusted.SetExtrasFrom(delta);
                         record->SetValue(adjusted);
                         // Unlike in ApplyLocalValues there is no comparison with the old value: a
                         // value already at its bound is announced again.
                         record->NotifySubscribers(source, &mWatchedSubscribers, &mRescheduleTable);
                     });
    // The records were notified directly above, so what this mainly adds is the batch endings they
    // queued. It returns at once when a delivery is already running further up the stack.
    DeliverChangedRecords();
}

status_t BasicControlPointValueUpdateGateway::SendControlPointValueSets(const ConstAddressSetRef& addresses,
                                                                        const ConstValueSetRef& values)
{
    // A pair with a null half is not queued; it goes directly to the base class, which decides
    // what to do with it.
    if (mRequestBatchDepth == 0 || !addresses || !values)
        return ProxyControlPointValueUpdateGateway::SendControlPointValueSets(addresses, values);
    // Each value set stays with its own address set; the pairs leave in order when the batch closes.
    if (!mPendingValueSetAddresses.Append(addresses))
        return kOutOfMemory;
    // The two queues are matched by index, so they must stay equally long. If the values cannot be
    // appended, the address set just added is taken off again, or later pairs would be shifted by
    // one.
    if (!mPendingValueSets.Append(values))
    {
        (void)mPendingValueSetAddresses.RemoveLastItems(1);
        return kOutOfMemory;
    }
    // Success here means queued. The result of the actual send is dropped in
    // FlushPendingValueSets.
    return kSuccess;
}

void BasicControlPointValueUpdateGateway::FlushPendingValueSets()
{
    Queue<ConstAddressSetRef> addresses;
    Queue<ConstValueSetRef> values;
    // The queues are emptied before the first send, so a pair queued while sending lands in the
    // fresh queues and is not mixed into this loop. The base method is called by name because this
    // class's own version could queue the pairs again.
    addresses.SwapContents(mPendingValueSetAddresses);
    values.SwapContents(mPendingValueSets);
    for (uint32_t i = 0; i < addresses.GetNumItems() && i < values.GetNumItems(); ++i)
        (void)ProxyControlPointValueUpdateGateway::SendControlPointValueSets(addresses[i], values[i]);
}

// --- keyed reads -------------------------------------------------------------------------------------------------

status_t BasicControlPointValueUpdateGateway::RequestControlPointValues(const String& key,
                                                                        const ConstAddressSetRef& addresses,
                                                                        uint32_t& flags,
                                                                        IControlPointValueSubscriber* subscriber)
{
    SubscriberRecord* record = FindSubscriber(subscriber);
    // An unregistered subscriber is refused, as there would be no record to match the answer
    // against.
    if (!mConnected || !record || !addresses)
        return kError;
    // The cursor and both part tables are obtained before the key is noted, so a failure up to
    // that point leaves nothing to undo.
    AddressSetIterator it;
    if (addresses->GetIterator(it).IsError())
        return kError;
    Ref<TableAddressSet<Void>> meterPart(new (std::nothrow) TableAddressSet<Void>);
    Ref<TableAddressSet<Void>> upstreamPart(new (std::nothrow) TableAddressSet<Void>);
    if (!meterPart || !upstreamPart)
    {
        OSTRUM_WARN_OUT_OF_MEMORY();
        return kOutOfMemory;
    }
    if (!record->requests)
        record->requests.SetRef(new (std::nothrow) RequestsTable);
    // The key is noted before anything is sent, because an answer whose key is not in this table
    // is dropped, and it might come while the request is still being made.
    if (!record->requests || record->requests->keys.AddKey(key).IsError())
    {
        OSTRUM_WARN_OUT_OF_MEMORY();
        return kOutOfMemory;
    }
    // `record` points into mSubscribers, which a callback during the sends may change. This
    // reference keeps the key table alive for the removals on failure.
    const Ref<RequestsTable> requests = record->requests;
    while (const ControlPointAddress* address = it->GetNextAddress())
        (void)(IsMeteringActiveFor(*address) ? meterPart : upstreamPart)->GetTable().AddKey(*address);

    // The prefix lets two subscribers use the same key at once and leads the answer back to the
    // right one. The subscriber's own table holds the key without it.
    const String upstreamKey = PrefixWithSubscriberKey(SubscriberKeyOf(subscriber), key);
    // With no metered address the caller's set is sent whole and the split tables go unused.
    if (meterPart->GetSize() == 0)
    {
        const status_t status =
            ProxyControlPointValueUpdateGateway::RequestControlPointValues(upstreamKey, addresses, flags, subscriber);
        // A request that was not sent must not leave its key behind, or the subscriber would seem
        // to be waiting for an answer.
        if (status.IsError())
            (void)requests->keys.Remove(key);
        return status;
    }
    if (upstreamPart->GetSize() > 0 &&
        ProxyControlPointValueUpdateGateway::RequestControlPointValues(upstreamKey, upstreamPart, flags, subscriber)
            .IsError())
    {
        (void)requests->keys.Remove(key);
        return kError;
    }
    if (GetMeterGateway().RequestControlPointValues(upstreamKey, meterPart, flags, subscriber).IsError())
    {
        (void)requests->keys.Remove(key);
        return kError;
    }
    return kSuccess;
}

status_t BasicControlPointValueUpdateGateway::CancelControlPointValuesRequest(const String& key,
                                                                              IControlPointValueSubscriber* subscriber)
{
    SubscriberRecord* record = FindSubscriber(subscriber);
    // Removing the key is what cancels the read locally: a late answer no longer finds it and is
    // dropped, whether or not the upstream could be told.
    if (!record || !record->requests || record->requests->keys.Remove(key).IsError())
        return kDataNotFound;
    if (mConnected)
        (void)ProxyControlPointValueUpdateGateway::CancelControlPointValuesRequest(
            PrefixWithSubscriberKey(SubscriberKeyOf(subscriber), key), subscriber);
    return kSuccess;
}

void BasicControlPointValueUpdateGateway::ControlPointValuesRequestAnswered(const String& key,
                                                                            const ConstAddressSetRef& addresses,
                                                                            const ConstValueSetRef& values)
{
    {
        // Values still queued are delivered first, so the subscriber does not receive the answer
        // ahead of changes that arrived before it. If a delivery is already running, this adds
        // nothing and that pass carries on.
        RequestBatch batch(*this);
        DeliverChangedRecords();
    }
    if (key == GetSystemTimeRequestKey())
    {
        if (!addresses || !values)
            return;
        // One pair is all that is read: a small block with a repeating value must not fill a table.
        AddressTable<ControlPointValue> first;
        if (PutAddressesAndValuesIntoTable(*addresses, *values, first, 1).IsError() || first.IsEmpty())
            return;
        const auto* entry = first.GetFirstEntry();
        if (entry->GetKey() == GetSystemTimeBaseAddress())
        {
            // The arrival time is kept with the value because GetCurrentSystemTime adds the time
            // passed since. A value that is no integer becomes INT64_MAX, which means that the
            // time is unknown.
            mSystemTimeReceivedAt = static_cast<int64_t>(GetRunTimeMicros());
            mSystemTime = entry->GetValue().GetInt64(INT64_MAX);
        }
        return;
    }
    String ownKey = key;
    // Strips the prefix in place, leaving the key as the subscriber gave it. Zero means there was
    // no usable prefix, and the answer is ignored.
    const uintptr_t subscriberKey = StripSubscriberKeyPrefix(ownKey);
    if (subscriberKey == 0)
        return;
    // The key is only looked up among the registered subscribers; a forged one finds nobody.
    const auto* entry = mSubscribers.FindEntry(reinterpret_cast<IControlPointValueSubscriber*>(subscriberKey));
    if (!entry || !entry->GetValue().requests)
        return;
    IControlPointValueSubscriber* subscriber = entry->GetKey();
    // The key is removed before the callback, so the subscriber may ask again under the same key
    // from inside its answer, and a repeated answer is dropped.
    if (entry->GetValue().requests->keys.Remove(ownKey).IsError())
        return;
    subscriber->ControlPointValuesRequestAnswered(ownKey, addresses, values);
}

void BasicControlPointValueUpdateGateway::AbandonPendingRequests(bool answer)
{
    for (auto it = mSubscribers.GetIterator(); it.HasData(); it.Advance())
    {
        IControlPointValueSubscriber* subscriber = it.GetKey();
        // Looked up afresh for this subscriber, since the answers given to an earlier one may have
        // unregistered it.
        SubscriberRecord* record = FindSubscriber(subscriber);
        if (!record || !record->requests)
            continue;
        Ref<RequestsTable> requests;
        // Taking the table out of the record separates old requests from new ones: a read started
        // from within an answer gets a new table and is not abandoned by this pass.
        requests.SwapContents(record->requests);
        if (!answer)
            continue;
        for (const auto* key = requests->keys.GetFirstEntry(); key; key = requests->keys.GetNextEntry(key))
        {
            // Null sets tell the subscriber that its read ended without a result.
            subscriber->ControlPointValuesRequestAnswered(key->GetKey(), ConstAddressSetRef(), ConstValueSetRef());
            // A subscriber that left in its answer hears no more.
            if (!IsSubscriberRegistered(subscriber))
                break;
        }
    }
}

// --- incoming values and delivery --------------------------------------------------------------------------------

void BasicControlPointValueUpdateGateway::ControlPointValuesUpdated(const IControlPointAddressSet& addresses,
                                                                    const IControlPointValueSet& values)
{
    RequestBatch batch(*this);
    (void)WalkInStep(addresses, values,
                     [this](const ControlPointAddress& address, const ControlPointValue& value)
                     { StoreIncomingValue(address, value); });
    // The first values to arrive trigger the first time request. If it cannot be sent,
    // mSystemTimeAsked stays false and the next update tries again.
    if (!mSystemTimeAsked || GetRunTimeMicros() - mSystemTimeRequestedAt > kSystemTimeRefreshMicros)
        RequestSystemTime();
}

void BasicControlPointValueUpdateGateway::StoreIncomingValue(const ControlPointAddress& address,
                                                             const ControlPointValue& value)
{
    const CallbackRecordRef* held = mRecords.GetValue(address);
    if (!held)
        return;
    const CallbackRecordRef record = *held;
    // A set upstream flag makes the record pass over one incoming value, provided it already holds
    // one. With 3 held, an incoming 7 is dropped and a following 8 is stored; with nothing held,
    // the 7 is stored.
    const bool ignored = record->IsUpstreamFlagSet() && record->GetValue().GetType() != CPV_TYPE_UNSET;
    record->SetUpstreamFlag(false);
    if (ignored)
        return;
    record->SetValue(value);
    LinkChangedRecord(*record);
}

void BasicControlPointValueUpdateGateway::RecordValueChanged(CallbackRecord& record)
{
    LinkChangedRecord(record);
}

void BasicControlPointValueUpdateGateway::LinkChangedRecord(CallbackRecord& record)
{
    // Only a record that a table holds may be linked: the list counts no references.
    const CallbackRecordRef* held = mRecords.GetValue(record.GetAddress());
    // The address alone is not enough: a retired record may share it with the record that replaced
    // it, so the object itself is compared.
    if (!held || held->GetItemPointer() != &record)
        return;
    mChangedRecords.Link(record);
    // Inside an update batch the record just waits in the list until EndUpdateBatch delivers it.
    if (mUpdateBatchDepth == 0)
    {
        RequestBatch batch(*this);
        DeliverChangedRecords();
    }
}

void BasicControlPointValueUpdateGateway::ScheduleBatchEnding(IControlPointValueSubscriber* subscriber)
{
    // The reschedule table holds plain pointers that are called later, so only registered
    // subscribers may enter it.
    if (IsSubscriberRegistered(subscriber) && mRescheduleTable.AddKey(subscriber).IsError())
        OSTRUM_WARN_OUT_OF_MEMORY();
}

void BasicControlPointValueUpdateGateway::BeginUpdateBatch()
{
    if (mUpdateBatchDepth++ == 0)
        ProxyControlPointValueUpdateGateway::BeginUpdateBatch();
}

void BasicControlPointValueUpdateGateway::EndUpdateBatch()
{
    OSTRUM_ASSERT(mUpdateBatchDepth > 0, "NestCount Decremented to below zero!");
    // Zero is checked as well as asserted, so an unmatched call cannot wrap the depth round. With
    // two nested batches the first end goes from 2 to 1 and returns, and the second reaches 0 and
    // delivers.
    if (mUpdateBatchDepth == 0 || --mUpdateBatchDepth > 0)
        return;
    {
        RequestBatch batch(*this);
        DeliverChangedRecords();
    }
    // Watchers are expired after the delivery, and the base class learns of the end last, when the
    // local subscribers have had their values.
    ExpireIdleWatchers();
    ProxyControlPointValueUpdateGateway::EndUpdateBatch();
}

void BasicControlPointValueUpdateGateway::DeliverChangedRecords()
{
    // Delivery may lead back here; the running pass picks up whatever changes meanwhile.
    if (mDelivering)
        return;
    mDelivering = true;
    // Both lists are checked again after each round, because a batch ending may change further
    // records and a notification may schedule further endings.
    while (!mChangedRecords.IsEmpty() || !mRescheduleTable.IsEmpty())
    {
        const bool noneWatched = mWatchedSubscribers.IsEmpty();
        {
            RequestBatch batch(*this);
            while (CallbackRecord* head = mChangedRecords.GetHead())
            {
                // The list counts no references, so one is taken before the record is unlinked.
                // Unlinking comes before notifying: a change made during the notification can then
                // link the record again and is delivered too.
                const CallbackRecordRef record(head);
                mChangedRecords.Unlink(*head);
                record->NotifySubscribers(nullptr, noneWatched ? nullptr : &mWatchedSubscribers,
                                          noneWatched ? nullptr : &mRescheduleTable);
            }
        }
        // Endings run once the record list is empty, so a subscriber told of the end has received
        // the values queued before it.
        RunReschedules();
    }
    mDelivering = false;
}

void BasicControlPointValueUpdateGateway::RunReschedules()
{
    while (const auto* first = mRescheduleTable.GetFirstEntry())
    {
        // The subscriber is taken out of the table before the call, so it may schedule itself
        // again or unregister from inside it. The table is read from the start each time, which
        // tolerates such changes.
        IControlPointValueSubscriber* subscriber = first->GetKey();
        (void)mRescheduleTable.RemoveFirst();
        subscriber->ControlPointValueUpdateBatchEnding();
    }
}

void BasicControlPointValueUpdateGateway::ClearRecordValues(bool meteredOnly)
{
    const bool meterValuesFlow = IsMeteringRouteActive();
    for (auto it = mRecords.GetIterator(); it.HasData(); it.Advance())
    {
        // With `meteredOnly` set, nothing is cleared unless the metering route is active, and then
        // just the metered addresses. Without it, all records are unset.
        if (meteredOnly && !(meterValuesFlow && IsMetered(it.GetKey())))
            continue;
        const CallbackRecordRef record = it.GetValue();
        record->SetValue(GetUnsetControlPointValue());
        record->NotifySubscribers(nullptr, &mWatchedSubscribers, &mRescheduleTable);
    }
    DeliverChangedRecords();
}

void BasicControlPointValueUpdateGateway::UnsetServerRecordValuesQuietly()
{
    for (auto* entry = mRecords.GetFirstEntry(); entry; entry = mRecords.GetNextEntry(entry))
    {
        // Nothing is linked or notified here, so subscribers keep the value they last heard. Being
        // unset also makes StoreIncomingValue accept the next value, even if the upstream flag is
        // set.
        if (entry->GetValue()->IsServerControlPoint())
            entry->GetValue()->SetValue(GetUnsetControlPointValue());
    }
}

void BasicControlPointValueUpdateGateway::ReleaseRecords(RecordTable& table)
{
    while (const auto* first = table.GetFirstEntry())
    {
        // The reference carries the record past its removal from the table. It is removed before
        // the teardown, so the loop moves on even if the teardown changes the table.
        const CallbackRecordRef record = first->GetValue();
        (void)table.RemoveFirst();
        record->TeardownCallback();
        // Must happen before the reference goes, or the uncounted list could be left pointing at a
        // destroyed record.
        mChangedRecords.Unlink(*record);
    }
}

const ControlPointValue*
BasicControlPointValueUpdateGateway::GetCallbackRecordValue(const ControlPointAddress& address) const
{
    const CallbackRecordRef* record = mRecords.GetValue(address);
    // Null means there is no record; a record still without a value gives a pointer to the unset
    // value. The pointer leads into the record and must not be kept beyond it.
    return record ? &(*record)->GetValue() : nullptr;
}

bool BasicControlPointValueUpdateGateway::IsCallbackRecordValueChanging(const ControlPointAddress& address,
                                                                        int64_t systemTime) const
{
    const CallbackRecordRef* record = mRecords.GetValue(address);
    return record && (*record)->IsTimeDependent(systemTime);
}

void BasicControlPointValueUpdateGateway::ControlPointValueUpdated(const ControlPointAddress& address,
                                                                   const ControlPointValue& value)
{
    const CallbackRecordRef* held = mRecords.GetValue(address);
    // Meter readings that repeat the held value end here. Changed ones skip the list of changed
    // records and are announced at once, while the batch endings wait for
    // ControlPointValueUpdateBatchEnding.
    if (!held || (*held)->GetValue() == value)
        return;
    const CallbackRecordRef record = *held;
    record->SetValue(value);
    record->NotifySubscribers(nullptr, &mWatchedSubscribers, &mRescheduleTable);
}

void BasicControlPointValueUpdateGateway::ControlPointValueUpdateBatchEnding()
{
    RequestBatch batch(*this);
    DeliverChangedRecords();
}

// --- system time -------------------------------------------------------------------------------------------------

int64_t BasicControlPointValueUpdateGateway::GetCurrentSystemTime() const
{
    if (HasMeterGateway())
    {
        // INT64_MAX stands for an unknown time. The meter clock comes first, then the estimate
        // from the last answered time request, then the base class.
        if (const int64_t meterTime = GetMeterGateway().GetCurrentSystemTime(); meterTime != INT64_MAX)
            return meterTime;
    }
    if (mSystemTime != INT64_MAX)
    {
        // Times come from the network; the arithmetic wraps instead of overflowing.
        const uint64_t elapsedMicros = GetRunTimeMicros() - static_cast<uint64_t>(mSystemTimeReceivedAt);
        // The elapsed microseconds are scaled to the nanoseconds of the system time. A time of
        // 5,000,000,000 received at 2,000,000 and read at 2,500,000 microseconds gives
        // 5,500,000,000.
        return static_cast<int64_t>(static_cast<uint64_t>(mSystemTime) + 1000u * elapsedMicros);
    }
    return ProxyControlPointValueUpdateGateway::GetCurrentSystemTime();
}

void BasicControlPointValueUpdateGateway::RequestSystemTime()
{
    if (!mConnected)
        return;
    uint32_t flags = 0;
    const ConstAddressSetRef set(&GetSystemTimeBaseSet(), false);
    // The base method is called by name because this class's own version refuses a null subscriber
    // and would add a prefix to the key.
    if (ProxyControlPointValueUpdateGateway::RequestControlPointValues(GetSystemTimeRequestKey(), set, flags, nullptr)
            .IsSuccess())
    {
        mSystemTimeRequestedAt = GetRunTimeMicros();
        mSystemTimeAsked = true;
    }
}

void BasicControlPointValueUpdateGateway::ForgetSystemTime()
{
    // INT64_MAX turns the estimate off, and clearing mSystemTimeAsked makes the next incoming
    // update ask for the time again.
    mSystemTime = INT64_MAX;
    mSystemTimeReceivedAt = -1;
    mSystemTimeRequestedAt = 0;
    mSystemTimeAsked = false;
}

void BasicControlPointValueUpdateGateway::PublishSystemTimePulse()
{
    BeginUpdateBatch();
    // Counting in unsigned arithmetic avoids signed overflow: 2147483647 is followed by
    // -2147483648.
    mSystemPulseCounter = static_cast<int32_t>(static_cast<uint32_t>(mSystemPulseCounter) + 1);
    // The pulse takes the same path as a value from upstream. Without a record for its address the
    // count still advances, but nothing is stored.
    StoreIncomingValue(GetSystemPulseAddress(), ControlPointValue(mSystemPulseCounter));
    EndUpdateBatch();
}

void BasicControlPointValueUpdateGateway::ExpireIdleWatchers()
{
    mWatcherTables.ExpireIdleWatchers(GetRunTimeMicros());
}

} // namespace zentcommon
