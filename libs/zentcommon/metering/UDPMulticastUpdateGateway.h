#pragma once

#include "ostrum/containers/Hashtable.h"
#include "ostrum/containers/Queue.h"
#include "ostrum/containers/Ref.h"
#include "ostrum/containers/Void.h"
#include "zentcommon/controlpoints/sets/TableSets.h"
#include "zentcommon/gateways/IControlPointValueUpdateGateway.h"
#include "zentcommon/metering/MeterGeometry.h"
#include "zentcommon/metering/UDPPacketReceiver.h"

#include <cstdint>

/// The control-point gateway of metered points: its values come from the processor's meter packets instead of the
/// control-point link. Subscribers subscribe to metered addresses, read them once and learn the processor's clock
/// through it; writes, events and server messages are refused. It publishes two points of its own: System Meter
/// Fault (true while every open meter stream has stopped delivering) and System LowLevel TimeBase (the clock that
/// the packets carry).
///
/// One gateway serves one meter geometry target and system key, process-wide: the basic control-point gateways of
/// every connection module connected to that system share it through the cache below and so share its streams. The
/// streams open as subscriptions that fall into the geometry's blocks arrive and close when they go. Their sockets come
/// from one of the connection modules that asked for the gateway; when that module goes, the gateway reopens its
/// streams through another, and a gateway that no living module asked for leaves the cache.
///
/// Readings are delivered at once, to the subscribers of exactly the address, equal ones too; a subscriber that asked
/// for batch ends hears ControlPointValueUpdateBatchEnding at each meter batch end, before that batch's values.
/// Subscribers may unsubscribe or unregister from any callback. Message thread only; no lock, and the cache is not
/// locked either.
namespace zentcommon
{

class UDPMulticastUpdateGateway : public UDPPacketReceiver, public IControlPointValueUpdateGateway
{
public:
    class UDPControlPointsRequest;

    /// Opens nothing; the streams follow the first subscriptions.
    UDPMulticastUpdateGateway(const MeterGeometry& geometry, IMulticastUDPSocketProvider* provider);

    /// Releases the reads first (they unregister as they go), then the subscribers and points, then the streams.
    ~UDPMulticastUpdateGateway() override;

    // --- the gateway face ------------------------------------------------------------------------------------------

    void BeginRequestBatch(const char* label) override;
    void EndRequestBatch(const char* label) override;
    [[nodiscard]] status_t SendServerMessage(const MessageRef&, uint32_t) override { return kUnimplemented; }
    void BeginUpdateBatch() override { (void)IncrementUpdateNestCount(); }
    void EndUpdateBatch() override { (void)DecrementUpdateNestCount(); }
    void DetachAllSubscribers() override;
    bool IsConnected() const override { return true; }

    [[nodiscard]] status_t AddMixerSubscription(const IControlPointAddressSet& addresses,
                                                IControlPointValueSubscriber* subscriber) override
    {
        return SetMixerSubscription(addresses, subscriber, true);
    }
    [[nodiscard]] status_t RemoveMixerSubscription(const IControlPointAddressSet& addresses,
                                                   IControlPointValueSubscriber* subscriber) override
    {
        return SetMixerSubscription(addresses, subscriber, false);
    }
    /// Null drops every subscription of everybody.
    [[nodiscard]] status_t RemoveAllMixerSubscriptions(IControlPointValueSubscriber* subscriber) override;

    [[nodiscard]] status_t SetControlPointValues(const IControlPointAddressSet&, const IControlPointValueSet&,
                                                 IControlPointValueSubscriber*, uint32_t&) override
    {
        return kUnimplemented;
    }
    [[nodiscard]] status_t AdjustControlPointValues(const IControlPointAddressSet&, const IControlPointValueSet&,
                                                    const IControlPointValueSet*, const IControlPointValueSet*,
                                                    IControlPointValueSubscriber*) override
    {
        return kUnimplemented;
    }

    /// A one-shot read from the meter packets: answered, through the gateway that the asker is registered with, as
    /// soon as every address has a value, or at the first meter batch end three seconds later with the missing ones
    /// unset. `flags` is not used.
    [[nodiscard]] status_t RequestControlPointValues(const String& key, const ConstAddressSetRef& addresses,
                                                     uint32_t& flags,
                                                     IControlPointValueSubscriber* subscriber) override;
    [[nodiscard]] status_t CancelControlPointValuesRequest(const String&, IControlPointValueSubscriber*) override
    {
        return kUnimplemented;
    }
    [[nodiscard]] status_t SendControlPointValueSets(const ConstAddressSetRef&, const ConstValueSetRef&) override
    {
        return kUnimplemented;
    }
    [[nodiscard]] status_t SendEvent(const String&, const void*) override { return kUnimplemented; }
    [[nodiscard]] status_t AddEventSubscription(const String&, IControlPointValueSubscriber*) override
    {
        return kUnimplemented;
    }
    [[nodiscard]] status_t RemoveEventSubscription(const String&, IControlPointValueSubscriber*) override
    {
        return kUnimplemented;
    }
    [[nodiscard]] status_t RemoveAllEventSubscriptions(IControlPointValueSubscriber*) override
    {
        return kUnimplemented;
    }

    void ControlPointValuesUpdated(const IControlPointAddressSet&, const IControlPointValueSet&) override {}
    void EventReceived(const MessageRef&) override {}
    bool IsApplyingLocalChanges() const override { return false; }
    void ControlPointValuesRequestAnswered(const String&, const ConstAddressSetRef&, const ConstValueSetRef&) override
    {
    }
    const ControlPointValue* GetCallbackRecordValue(const ControlPointAddress&) const override { return nullptr; }
    bool IsCallbackRecordValueChanging(const ControlPointAddress&, int64_t) const override { return false; }
    bool IsSubscriberRegistered(const IControlPointValueSubscriber* subscriber) const override;

    /// Closes every stream while disconnected; they reopen as wanted when connected again.
    void UpstreamGatewayDisconnected() override { UDPPacketReceiver::SetUpstreamConnected(false); }
    void UpstreamGatewayConnected() override { UDPPacketReceiver::SetUpstreamConnected(true); }

    /// The clock of the last packet, run on at the local rate since it came; INT64_MAX before the first.
    int64_t GetCurrentSystemTime() const override;

    /// A second call replaces the subscriber's wish for batch ends.
    void RegisterSubscriber(IControlPointValueSubscriber* subscriber, bool wantsBatchEnding) override;
    void UnregisterSubscriber(IControlPointValueSubscriber* subscriber) override;

    // --- for the basic control-point gateway -----------------------------------------------------------------------

    /// The last value published for System Meter Fault.
    bool IsMeterFault() const { return mMeterFault; }

    /// Counts `subscriber` in (or out of) the users of the clock stream, which stays open while it has any.
    void SetClockSubscriber(IControlPointValueSubscriber* subscriber, bool wanted);
    bool IsClockSubscriber(const IControlPointValueSubscriber* subscriber) const;

    /// Finishes, unanswered, every pending read that would answer through `gateway`, which is going away.
    void WithdrawRequestsAnsweredThrough(const IControlPointValueUpdateGateway* gateway);

    /// Notes a module that may open this gateway's streams.
    [[nodiscard]] status_t AddSocketProvider(IMulticastUDPSocketProvider* provider);

    /// `provider` goes away: its streams close, and reopen through another noted provider if there is one. False
    /// when none is left, and the gateway opens no stream any more.
    bool RemoveSocketProvider(IMulticastUDPSocketProvider* provider);
    bool UsesSocketProvider(IMulticastUDPSocketProvider* provider) const { return mProviders.ContainsKey(provider); }

    // --- for tests -------------------------------------------------------------------------------------------------

    bool HasRegisteredSubscribers() const { return !mRegisteredSubscribers.IsEmpty(); }
    uint32_t GetNumMeteredPoints() const { return mMeteredRecords.GetCount(); }
    uint32_t GetSubscriptionCount(const ControlPointAddress& address,
                                  const IControlPointValueSubscriber* subscriber) const;
    uint32_t GetNumPendingRequests() const { return mPendingRequests.GetNumItems(); }

protected:
    void EndMeterDataBatch() override;
    bool IsBlockWanted(const BlockAddressSet& block) const override;
    bool IsAnythingWanted() const override;
    void HandleMeterPacket(std::span<const uint8_t> packet, bool isExpired) override;
    void SystemClockReceived(uint64_t sysClock) override;
    void AllStreamsPanickedChanged(bool allPanicked) override;

private:
    /// The value of one metered address and the subscription counts of its subscribers.
    class MeteredPoint : public RefCountable
    {
    public:
        ControlPointValue value;
        Hashtable<IControlPointValueSubscriber*, uint32_t> subscribers;
    };
    using MeteredPointRef = Ref<MeteredPoint>;
    using RequestRef = Ref<UDPControlPointsRequest>;

    [[nodiscard]] status_t SetMixerSubscription(const IControlPointAddressSet& addresses,
                                                IControlPointValueSubscriber* subscriber, bool add);
    [[nodiscard]] status_t AddSubscriberToAddress(const ControlPointAddress& address,
                                                  IControlPointValueSubscriber* subscriber);
    void RemoveSubscriberFromAddress(const ControlPointAddress& address, IControlPointValueSubscriber* subscriber);
    void SetMeteredValue(const ControlPointAddress& address, const ControlPointValue& value);
    void DecodeLocation(const BlockAddressSet& block, const MeterDataLocation& location,
                        std::span<const uint8_t> packet, bool isExpired);
    void FinishDueRequests();
    template <typename Table>
    void DetachEach(Table& subscribers);
    void ReleaseRequests();

    friend class UDPControlPointsRequest;
    /// Moves a read that has just been answered from the pending to the finished ones.
    void RequestFinished(const UDPControlPointsRequest& request);

    Queue<RequestRef> mPendingRequests;
    Queue<RequestRef> mFinishedRequests;
    Hashtable<IControlPointValueSubscriber*, bool> mRegisteredSubscribers;
    Hashtable<IControlPointValueSubscriber*, Void> mClockSubscribers;
    AddressTable<MeteredPointRef> mMeteredRecords;
    int64_t mLastSystemClock = INT64_MAX;
    uint64_t mLastSystemClockAt = 0;
    bool mMeterFault = false;
    bool mDestroying = false;
    Hashtable<IMulticastUDPSocketProvider*, Void> mProviders;
};

/// A pending one-shot read: a temporary subscriber of its gateway that takes the first value of each requested
/// address and answers once all have one, or when its deadline has passed at a meter batch end.
class UDPMulticastUpdateGateway::UDPControlPointsRequest : public RefCountable, public IControlPointValueSubscriber
{
public:
    static constexpr uint64_t kTimeoutMicros = 3000000;

    /// Registers with `gateway` (without batch ends). `answerThrough` is the gateway that the requester is
    /// registered with, or null.
    UDPControlPointsRequest(UDPMulticastUpdateGateway& gateway, const String& key,
                            IControlPointValueSubscriber* requester, IControlPointValueUpdateGateway* answerThrough);

    /// Unregisters from the gateway it still points to.
    ~UDPControlPointsRequest() override;

    /// Fills the answer table with every address (once each, in order) unset and subscribes to them in one
    /// request batch; addresses that already have a value answer at once, so the read may be finished on return.
    [[nodiscard]] status_t Start(const IControlPointAddressSet& addresses);

    void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;

    /// Delivers the answer (when the requester is still registered where it asked) and drops the subscriptions.
    void Finish();

    /// Ends the read unanswered: the gateway it would answer through is going away.
    void Abandon();

    bool IsFinished() const { return mAnswerThrough == nullptr; }
    bool AnswersThrough(const IControlPointValueUpdateGateway* gateway) const { return mAnswerThrough == gateway; }
    uint64_t GetDeadline() const { return mDeadline; }

private:
    UDPMulticastUpdateGateway& GetGateway() const;
    void End(bool answer);

    uint64_t mDeadline;
    String mRequestKey;
    AddressTable<ControlPointValue> mAnswers;
    IControlPointValueSubscriber* mRequester;
    IControlPointValueUpdateGateway* mAnswerThrough;
    int32_t mOutstanding = 0;
};

/// Whether a geometry describes meter streams: its target is not the invalid address (interface index included) and
/// its port is not 0.
bool HasUsableMeterTarget(const MeterGeometry& geometry);

/// A meter geometry's target and system key: what one cached gateway serves. As a table key it adds the target's raw
/// hash and the key, so that 0xFFFFFFFF is replaced once, on the total.
struct MeterTargetKey
{
    IPAddressAndPort target;
    uint32_t systemKey = 0;

    uint32_t HashCode() const { return target.RawHashCode() + systemKey; }
    friend bool operator==(const MeterTargetKey&, const MeterTargetKey&) = default;
};

/// The cached gateway for the geometry's target and system key, made when needed; a cached one whose geometry differs
/// is detached and replaced. Notes `provider` as one that may open the gateway's streams. Null for a geometry without
/// meter streams, and when no memory was left.
Ref<UDPMulticastUpdateGateway> GetUDPMulticastUpdateGateway(const MeterGeometry& geometry,
                                                            IMulticastUDPSocketProvider* provider);

/// Drops from the cache every gateway without registered subscribers.
void PurgeIdleUDPMulticastUpdateGateways();

/// A gateway that answers reads is going away: every cached gateway finishes the reads to be answered through it
/// unanswered.
void WithdrawUDPMulticastRequestsAnsweredThrough(const IControlPointValueUpdateGateway* gateway);

/// A socket provider is going away: no cached gateway uses it or its sockets any further. A gateway that no other
/// provider asked for is detached and leaves the cache.
void WithdrawUDPMulticastSocketProvider(IMulticastUDPSocketProvider* provider);

/// The number of cached gateways.
uint32_t GetNumCachedUDPMulticastUpdateGateways();

} // namespace zentcommon
