#pragma once

#include "ostrum/containers/Hashtable.h"
#include "ostrum/containers/Ref.h"
#include "ostrum/containers/RefCountable.h"
#include "ostrum/containers/Void.h"
#include "zentcommon/controlpoints/ControlPointAddress.h"
#include "zentcommon/controlpoints/ControlPointValue.h"
#include "zentcommon/gateways/IControlPointValueUpdateGateway.h"

#include <cstdint>

/// Callback records: the basic control-point gateway's object for one subscribed address. A record holds the
/// address, its current value and who subscribed to it, and the gateway delivers values through it.
///
/// A plain CallbackRecord stands for a point that lives on the processor: the gateway subscribes it upstream and
/// stores what arrives. A SyntheticCallbackRecord computes its value locally; it subscribes to its inputs through
/// the same gateway as an ordinary subscriber and publishes to its own subscribers as if the value had come from the
/// processor. A TimeBasedSyntheticCallbackRecord also follows the processor's clock while its value changes with
/// time.
///
/// A record never recalculates inside ControlPointValueUpdated: an input stores itself and asks for a reschedule,
/// and the recalculation runs once in ControlPointValueUpdateBatchEnding, after the gateway has delivered the whole
/// batch. Watchers and set-up call RecalculateValue directly.
///
/// Records are counted (Ref) and live on the dispatch thread; they take no lock. Times are int64 nanoseconds of the
/// processor's clock.
namespace zentcommon
{

class BasicControlPointValueUpdateGateway;

/// The subscribers of a gateway that asked for batch ends, or those owed one.
using SubscriberSet = Hashtable<IControlPointValueSubscriber*, Void>;

class CallbackRecord : public RefCountable
{
public:
    CallbackRecord() = default;
    explicit CallbackRecord(const ControlPointAddress& address) : mAddress(address) {}
    CallbackRecord(const CallbackRecord& other) : RefCountable() { *this = other; }

    /// Copies the links, address, value, subscribers and upstream flag (a pooled record is reset this way).
    CallbackRecord& operator=(const CallbackRecord& other);

    ~CallbackRecord() override = default;

    /// The last subscriber has gone: the value becomes unset, the subscribers are forgotten and the upstream flag is
    /// cleared. The record may be set up again afterwards.
    virtual void TeardownCallback();

    /// Whether the point lives on the processor and must be subscribed there.
    virtual bool IsServerControlPoint() const { return true; }

    /// Offered every value that a client writes to the address: true sends it upstream, false means the record
    /// consumed it.
    virtual bool HandleSetValueRequest(const ControlPointValue& /*value*/) { return true; }

    /// Whether the value changes with the processor's clock at `now`.
    virtual bool IsTimeDependent(int64_t /*now*/) const { return false; }

    /// Counts one more subscription of `subscriber`. A subscriber in `watched` is also put into `reschedule`
    /// (unless both are one table). When the value is set the subscriber is told it at once. "Out of Memory" leaves
    /// the record unchanged.
    [[nodiscard]] status_t AddSubscriber(IControlPointValueSubscriber* subscriber, const SubscriberSet* watched,
                                         SubscriberSet* reschedule);

    /// Counts one subscription less, forgetting the subscriber at 0; "Data not Found" for a stranger.
    [[nodiscard]] status_t RemoveSubscriber(IControlPointValueSubscriber* subscriber);

    /// Forgets every subscription of `subscriber`.
    void ForgetSubscriber(IControlPointValueSubscriber* subscriber) { (void)mSubscribers.Remove(subscriber); }

    /// Tells every subscriber but `excepted` the value, in table order; a watched one is put into `reschedule`
    /// first. Subscribers may leave, and the record may lose its last subscriber, during the calls; the caller
    /// holds a counted reference for the whole of it.
    void NotifySubscribers(const IControlPointValueSubscriber* excepted, const SubscriberSet* watched,
                           SubscriberSet* reschedule);

    /// As NotifySubscribers, but only `given` and the subscribers that are themselves callback records.
    void NotifyRecordSubscribers(const IControlPointValueSubscriber* given, const SubscriberSet* watched,
                                 SubscriberSet* reschedule);

    const ControlPointAddress& GetAddress() const { return mAddress; }
    void SetAddress(const ControlPointAddress& address) { mAddress = address; }
    const ControlPointValue& GetValue() const { return mValue; }
    void SetValue(const ControlPointValue& value) { mValue = value; }

    uint32_t GetNumSubscribers() const { return mSubscribers.GetCount(); }
    uint32_t GetSubscriptionCount(const IControlPointValueSubscriber* subscriber) const
    {
        return mSubscribers.ValueOrDefault(const_cast<IControlPointValueSubscriber*>(subscriber));
    }
    bool HasSubscriber(const IControlPointValueSubscriber* subscriber) const
    {
        return mSubscribers.ContainsKey(const_cast<IControlPointValueSubscriber*>(subscriber));
    }

    /// Set by the gateway when it subscribed the address upstream and has not yet taken a value since.
    bool IsUpstreamFlagSet() const { return mUpstreamFlag; }
    void SetUpstreamFlag(bool set) { mUpstreamFlag = set; }

private:
    friend class ChangedRecordList;

    /// Puts a watched subscriber into the reschedule table.
    static void OweBatchEnding(IControlPointValueSubscriber* subscriber, const SubscriberSet* watched,
                               SubscriberSet* reschedule);
    void NotifyOne(IControlPointValueSubscriber* subscriber, const SubscriberSet* watched, SubscriberSet* reschedule);

    CallbackRecord* mPrevious = nullptr;
    CallbackRecord* mNext = nullptr;
    ControlPointAddress mAddress;
    ControlPointValue mValue;
    Hashtable<IControlPointValueSubscriber*, uint32_t> mSubscribers;
    bool mUpstreamFlag = false;
};

using CallbackRecordRef = Ref<CallbackRecord>;

/// The records whose value changed and still await delivery: a doubly linked list through the records' own links.
/// A record is linked in front of the head and delivered from the head, so the latest change goes first, and a record
/// changed several times before delivery is delivered once. The list holds no references; a record leaves it before
/// it is released.
class ChangedRecordList
{
public:
    ChangedRecordList() = default;
    ChangedRecordList(const ChangedRecordList&) = delete;
    ChangedRecordList& operator=(const ChangedRecordList&) = delete;

    bool IsEmpty() const { return mHead == nullptr; }
    CallbackRecord* GetHead() const { return mHead; }
    bool IsLinked(const CallbackRecord& record) const { return mHead == &record || record.mPrevious != nullptr; }

    /// Linking a linked record changes nothing.
    void Link(CallbackRecord& record);
    void Unlink(CallbackRecord& record);
    void UnlinkAll();

private:
    CallbackRecord* mHead = nullptr;
};

/// A record computed locally. Its subscriber face is registered with the gateway it was set up for (with batch
/// ends), through which it subscribes to its inputs.
class SyntheticCallbackRecord : public CallbackRecord, public IControlPointValueSubscriber
{
public:
    SyntheticCallbackRecord() = default;

    /// Copies the record part and the pending recalculation; a pooled record is reset this way. The record leaves
    /// the gateway it is registered with, and the copy is registered nowhere until it is set up.
    SyntheticCallbackRecord& operator=(const SyntheticCallbackRecord& other);

    /// Unsubscribes from the gateway, then as a plain record.
    void TeardownCallback() override;
    bool IsServerControlPoint() const override { return false; }

    /// Stores the address and registers with `gateway` (leaving an earlier one). A subclass's own set-up calls
    /// this first and subscribes to its inputs last, since the gateway may call back from inside a subscription.
    virtual void SetupCallback(IControlPointValueUpdateGateway* gateway, const ControlPointAddress& address);

    /// The value from the inputs; left unset when they give none.
    virtual void CalculateValue(ControlPointValue& value) = 0;
    virtual bool IsValueCalculable() const { return true; }
    virtual void RecalculateValue();

    /// Recalculates when a recalculation is pending.
    void ControlPointValueUpdateBatchEnding() override;

    /// Publishes a new value: an identical one (payload and extras) changes nothing; otherwise it is stored and a
    /// basic gateway is told, which delivers it.
    void SetCallbackValue(const ControlPointValue& value);

    /// Asks for one recalculation.
    void RequestReschedule();

    bool IsDirty() const { return mDirty; }

protected:
    void SetDirty(bool dirty) { mDirty = dirty; }

    /// The gateway the record is registered with, or the null gateway.
    IControlPointValueUpdateGateway& GetGateway() const;

    /// The basic gateway the record is registered with, or null.
    BasicControlPointValueUpdateGateway* GetBasicGateway() const;

    /// Runs `RecalculateValue` under a counted reference when the record is counted at all, so that a subscriber
    /// that lets the record go meanwhile does not free it under the call.
    void RecalculateHoldingReference();

    /// For records whose inputs the processor does not send again after a reconnection: a disconnection unsets
    /// every record, so such a record recalculates from what it holds when the gateway reports itself connected.
    void RecalculateWhenConnected();

private:
    bool mDirty = false;
};

/// A synthetic record whose value changes with time: while IsTimeDependent holds it subscribes to System TimeBase.
class TimeBasedSyntheticCallbackRecord : public SyntheticCallbackRecord
{
public:
    void TeardownCallback() override;
    bool IsTimeDependent(int64_t now) const override = 0;
    bool IsValueCalculable() const override { return !(mSubscribedToTime && mNow <= 0); }

    /// Subscribes to or leaves the clock as IsTimeDependent asks, then recalculates, all in one request batch.
    void RecalculateValue() override;

    /// A System TimeBase update stores the time and asks for a reschedule.
    void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;

    bool IsSubscribedToTime() const { return mSubscribedToTime; }
    int64_t GetNow() const { return mNow; }

private:
    void UpdateTimeSubscription(bool& resetNow);

    bool mSubscribedToTime = false;
    int64_t mNow = 0;
};

/// System TimeBase: the processor's clock, an int64 of nanoseconds.
const ControlPointAddress& GetSystemTimeBaseAddress();

/// System Pulse: the int32 counter that the basic gateway publishes with every system-time pulse.
const ControlPointAddress& GetSystemPulseAddress();

/// Whether "enable_reschedule_requests" is set in the settings folder; read once.
bool AreRescheduleRequestsEnabled();

} // namespace zentcommon
