/*
 * Moves a value from a record's inputs to its subscribers, with mDirty as the mark of a
 * recalculation still to be done. An input update ends in RequestReschedule, which sets the mark;
 * the batch ending then runs RecalculateValue, which clears it, calculates and hands the result to
 * SetCallbackValue. Only a value that differs goes on to the basic gateway, whose deliveries reach
 * subscribers through the Notify methods. Calls to a gateway or a subscriber can lead back into
 * the same record, so fields are brought up to date before such calls.
 */
#include "zentcommon/synthesis/CallbackRecord.h"

#include "ostrum/base/Assert.h"
#include "zentcommon/controlpoints/ControlPointKeywords.h"
#include "zentcommon/controlpoints/sets/SingleAddressSet.h"
#include "zentcommon/gateways/NullGateways.h"
#include "zentcommon/settings/CoreSettings.h"
#include "zentcommon/synthesis/BasicControlPointValueUpdateGateway.h"

namespace zentcommon
{

const ControlPointAddress& GetSystemTimeBaseAddress()
{
    static constexpr ControlPointAddress kAddress{KeywordToken("System"), KeywordToken("TimeBase")};
    return kAddress;
}

const ControlPointAddress& GetSystemPulseAddress()
{
    static constexpr ControlPointAddress kAddress{KeywordToken("System"), KeywordToken("Pulse")};
    return kAddress;
}

bool AreRescheduleRequestsEnabled()
{
    // The static keeps the first answer for the life of the process, so a later change of the
    // setting has no effect here.
    static const bool enabled = IsSettingFlagSet("enable_reschedule_requests");
    return enabled;
}

CallbackRecord& CallbackRecord::operator=(const CallbackRecord& other)
{
    if (this == &other)
        return *this;
    mPrevious = other.mPrevious;
    mNext = other.mNext;
    mAddress = other.mAddress;
    mValue = other.mValue;
    if (other.mSubscribers.IsEmpty())
        mSubscribers.Clear(mSubscribers.GetTableSize() >
                           Hashtable<IControlPointValueSubscriber*, uint32_t>::kDefaultCapacity);
    else if (mSubscribers.CopyFrom(other.mSubscribers).IsError())
        OSTRUM_WARN_OUT_OF_MEMORY();
    mUpstreamFlag = other.mUpstreamFlag;
    return *this;
}

void CallbackRecord::TeardownCallback()
{
    // The address and the list links stay as they are; taking the record out of a
    // ChangedRecordList is the caller's task.
    mValue.Clear();
    mSubscribers.Clear();
    mUpstreamFlag = false;
}

status_t CallbackRecord::AddSubscriber(IControlPointValueSubscriber* subscriber, const SubscriberSet* watched,
                                       SubscriberSet* reschedule)
{
    // One entry per subscriber with a count, so a subscriber added twice stands at 2, is told each
    // change once, and stays after one removal.
    uint32_t* count = mSubscribers.FindOrInsert(subscriber);
    if (!count)
    {
        OSTRUM_WARN_OUT_OF_MEMORY();
        return kOutOfMemory;
    }
    ++*count;
    // A watched subscriber is owed a batch end for its subscription, whether or not a value comes with it.
    OweBatchEnding(subscriber, watched, reschedule);
    // The value goes out last, when the count is already in place: a subscriber that unsubscribes
    // from inside this call finds its entry, and `count` is not used again.
    if (mValue.GetType() != CPV_TYPE_UNSET)
        subscriber->ControlPointValueUpdated(mAddress, mValue);
    return kSuccess;
}

status_t CallbackRecord::RemoveSubscriber(IControlPointValueSubscriber* subscriber)
{
    auto* entry = mSubscribers.FindEntry(subscriber);
    if (!entry)
        return kDataNotFound;
    if (--entry->GetValue() == 0)
        mSubscribers.RemoveEntry(entry);
    return kSuccess;
}

void CallbackRecord::OweBatchEnding(IControlPointValueSubscriber* subscriber, const SubscriberSet* watched,
                                    SubscriberSet* reschedule)
{
    // The table is keyed by subscriber, so one that hears from several records in a batch is still
    // owed a single batch end. With both arguments the same table, a watched subscriber is in it
    // already.
    if (watched && reschedule && watched != reschedule && watched->ContainsKey(subscriber))
        (void)reschedule->AddKey(subscriber);
}

void CallbackRecord::NotifyOne(IControlPointValueSubscriber* subscriber, const SubscriberSet* watched,
                               SubscriberSet* reschedule)
{
    // The debt is noted before the value is handed over, because the subscriber may leave during
    // that call and is not touched after it.
    OweBatchEnding(subscriber, watched, reschedule);
    subscriber->ControlPointValueUpdated(mAddress, mValue);
}

void CallbackRecord::NotifySubscribers(const IControlPointValueSubscriber* excepted, const SubscriberSet* watched,
                                       SubscriberSet* reschedule)
{
    // The cursor is registered with the table, so subscribers that leave during a call are skipped, and a teardown
    // that empties the table ends the walk.
    for (auto it = mSubscribers.GetIterator(); it.HasData(); it.Advance())
    {
        IControlPointValueSubscriber* subscriber = it.GetKey();
        if (subscriber != excepted)
            NotifyOne(subscriber, watched, reschedule);
    }
}

void CallbackRecord::NotifyRecordSubscribers(const IControlPointValueSubscriber* given, const SubscriberSet* watched,
                                             SubscriberSet* reschedule)
{
    for (auto it = mSubscribers.GetIterator(); it.HasData(); it.Advance())
    {
        IControlPointValueSubscriber* subscriber = it.GetKey();
        // Synthetic records are told because their own values may depend on this one. A null
        // `given` matches no subscriber, which leaves just the records.
        if (subscriber == given || dynamic_cast<SyntheticCallbackRecord*>(subscriber) != nullptr)
            NotifyOne(subscriber, watched, reschedule);
    }
}

void ChangedRecordList::Link(CallbackRecord& record)
{
    if (IsLinked(record))
        return;
    // Linking A and then B gives mHead = B, B.mNext = A and A.mPrevious = B. The head is the one
    // linked record without a predecessor, which is why IsLinked tests it separately.
    record.mPrevious = nullptr;
    record.mNext = mHead;
    if (mHead)
        mHead->mPrevious = &record;
    mHead = &record;
}

void ChangedRecordList::Unlink(CallbackRecord& record)
{
    if (!IsLinked(record))
    {
        // Assignment copies links along with the rest, so a record outside the list can still
        // carry an mNext; it is wiped here without following it.
        record.mPrevious = record.mNext = nullptr;
        return;
    }
    if (record.mPrevious)
        record.mPrevious->mNext = record.mNext;
    else
        mHead = record.mNext;
    if (record.mNext)
        record.mNext->mPrevious = record.mPrevious;
    record.mPrevious = record.mNext = nullptr;
}

void ChangedRecordList::UnlinkAll()
{
    // Each pass moves mHead to the next record, and each record leaves with null links, ready to
    // be linked again.
    while (mHead)
        Unlink(*mHead);
}

IControlPointValueUpdateGateway& SyntheticCallbackRecord::GetGateway() const
{
    IControlPointValueUpdateGateway* gateway = GetControlPointGateway();
    return gateway ? *gateway : GetNullControlPointValueUpdateGateway();
}

BasicControlPointValueUpdateGateway* SyntheticCallbackRecord::GetBasicGateway() const
{
    // Null both when no gateway is set and when the gateway is of another kind; callers then skip
    // the step.
    return dynamic_cast<BasicControlPointValueUpdateGateway*>(GetControlPointGateway());
}

SyntheticCallbackRecord& SyntheticCallbackRecord::operator=(const SyntheticCallbackRecord& other)
{
    if (this == &other)
        return *this;
    if (IControlPointValueUpdateGateway* gateway = GetControlPointGateway())
    {
        // The pointer is cleared before the gateway is called, so the record no longer counts
        // itself as registered if that call leads back to it.
        SetControlPointGateway(nullptr);
        gateway->UnregisterSubscriber(this);
    }
    CallbackRecord::operator=(other);
    mDirty = other.mDirty;
    return *this;
}

void SyntheticCallbackRecord::SetupCallback(IControlPointValueUpdateGateway* gateway,
                                            const ControlPointAddress& address)
{
    SetAddress(address);
    IControlPointValueUpdateGateway* current = GetControlPointGateway();
    // Setting up again with the same gateway changes just the address and avoids a second
    // registration.
    if (gateway == current)
        return;
    if (current)
        current->UnregisterSubscriber(this);
    SetControlPointGateway(gateway);
    if (gateway)
        gateway->RegisterSubscriber(this, true);
}

void SyntheticCallbackRecord::TeardownCallback()
{
    if (IControlPointValueUpdateGateway* gateway = GetControlPointGateway())
    {
        SetControlPointGateway(nullptr);
        gateway->UnregisterSubscriber(this);
    }
    CallbackRecord::TeardownCallback();
    mDirty = false;
}

void SyntheticCallbackRecord::RecalculateValue()
{
    if (!IsValueCalculable())
        return;
    // Cleared before the calculation, so a request that arrives while the value is calculated or
    // published sets the mark anew and is not lost.
    mDirty = false;
    ControlPointValue value;
    CalculateValue(value);
    SetCallbackValue(value);
}

void SyntheticCallbackRecord::RecalculateHoldingReference()
{
    // An uncounted record must not get a temporary reference: its count would go from 0 to 1 and
    // back to 0, and the release would free it.
    if (GetRefCount() == 0)
    {
        RecalculateValue();
        return;
    }
    const CallbackRecordRef hold(this);
    RecalculateValue();
}

void SyntheticCallbackRecord::RecalculateWhenConnected()
{
    if (GetGateway().IsConnected())
        RecalculateHoldingReference();
}

void SyntheticCallbackRecord::ControlPointValueUpdateBatchEnding()
{
    if (mDirty)
        RecalculateHoldingReference();
}

void SyntheticCallbackRecord::SetCallbackValue(const ControlPointValue& value)
{
    if (value.IsIdenticalTo(GetValue()))
        return;
    // Stored first, since the gateway delivers whatever the record holds.
    SetValue(value);
    if (BasicControlPointValueUpdateGateway* gateway = GetBasicGateway())
        gateway->RecordValueChanged(*this);
}

void SyntheticCallbackRecord::RequestReschedule()
{
    if (!AreRescheduleRequestsEnabled())
    {
        // With requests off, the mark alone is left for the next batch ending that the gateway
        // sends.
        mDirty = true;
        return;
    }
    // A marked record has its request pending, so three input updates in one batch schedule one
    // batch ending.
    if (mDirty)
        return;
    mDirty = true;
    if (BasicControlPointValueUpdateGateway* gateway = GetBasicGateway())
        gateway->ScheduleBatchEnding(this);
}

void TimeBasedSyntheticCallbackRecord::TeardownCallback()
{
    SyntheticCallbackRecord::TeardownCallback();
    // Left true, the flag would make UpdateTimeSubscription find nothing to do after the next
    // set-up, and the clock would not be subscribed.
    mSubscribedToTime = false;
    mNow = 0;
}

void TimeBasedSyntheticCallbackRecord::ControlPointValueUpdated(const ControlPointAddress& address,
                                                                const ControlPointValue& value)
{
    if (address != GetSystemTimeBaseAddress())
        return;
    mNow = value.GetInt64(0);
    RequestReschedule();
}

void TimeBasedSyntheticCallbackRecord::UpdateTimeSubscription(bool& resetNow)
{
    const bool needed = IsTimeDependent(mNow);
    if (needed == mSubscribedToTime)
        return;
    IControlPointValueUpdateGateway& gateway = GetGateway();
    const SingleAddressSet timeBase(GetSystemTimeBaseAddress());
    if (needed)
    {
        // The flag and the time are set before subscribing, as the subscription may call back. A
        // failure takes the flag back, but the time serves this one recalculation before it is
        // reset.
        mSubscribedToTime = true;
        mNow = gateway.GetCurrentSystemTime();
        if (gateway.AddMixerSubscription(timeBase, this).IsError())
        {
            mSubscribedToTime = false;
            resetNow = true;
        }
    }
    else
    {
        (void)gateway.RemoveMixerSubscription(timeBase, this);
        // The last time stays until the recalculation is over: with mNow at 5000000000, the final
        // value is calculated from that time, and then mNow returns to 0.
        mSubscribedToTime = false;
        resetNow = true;
    }
}

void TimeBasedSyntheticCallbackRecord::RecalculateValue()
{
    // One request batch, so that the clock's value handed over by the subscription waits for the end of this
    // recalculation instead of entering it.
    IControlPointValueUpdateGateway& gateway = GetGateway();
    // Must be matched by EndRequestBatch below, which is why nothing in between returns early.
    gateway.BeginRequestBatch(nullptr);
    bool resetNow = false;
    UpdateTimeSubscription(resetNow);
    SyntheticCallbackRecord::RecalculateValue();
    if (resetNow)
        mNow = 0;
    gateway.EndRequestBatch(nullptr);
}

} // namespace zentcommon
