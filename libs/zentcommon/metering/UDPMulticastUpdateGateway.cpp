/*
 * Turns meter packets into control-point values for the subscribers of each address, answers
 * one-shot reads from the same flow, and keeps one gateway per target and system key in a
 * process-wide cache. Subscriptions fill mMeteredRecords, from which IsBlockWanted and
 * IsAnythingWanted tell the base class what the streams have to carry. A packet runs through
 * HandleMeterPacket, DecodeLocation and SetMeteredValue, which stores each reading and calls its
 * subscribers. A one-shot read is a temporary subscriber that collects first values and ends when
 * all are in or at a batch end past its deadline. Subscribers must register before they subscribe,
 * and because callbacks may change the tables or drop the gateway, the methods hold references and
 * copies while they call out.
 */
#include "zentcommon/metering/UDPMulticastUpdateGateway.h"

#include "ostrum/base/Assert.h"
#include "ostrum/base/ByteReader.h"
#include "ostrum/base/Clock.h"
#include "ostrum/base/Immortal.h"
#include "ostrum/base/Log.h"
#include "zentcommon/catalogue/AddressInfoCatalogue.h"
#include "zentcommon/controlpoints/ControlPointKeywords.h"
#include "zentcommon/controlpoints/sets/SingleAddressSet.h"
#include "zentcommon/gateways/NullGateways.h"
#include "zentcommon/settings/CoreSettings.h"

#include <cstdlib>
#include <new>

namespace zentcommon
{

namespace
{

// No packet location is needed for these two points: AllStreamsPanickedChanged and
// SystemClockReceived write them, and they reach subscribers through SetMeteredValue like any
// reading.
const ControlPointAddress kMeterFaultAddress{KeywordToken("System"), KeywordToken("Meter"), KeywordToken("Fault")};
const ControlPointAddress kLowLevelTimeBaseAddress{KeywordToken("System"), KeywordToken("LowLevel"),
                                                   KeywordToken("TimeBase")};

bool IsFlakyClockSimulated()
{
    // Read once, at the first call; a later change of the setting has no effect on the running
    // process.
    static const bool simulated = IsSettingFlagSet(String("simulate_flaky_udp_clock"));
    return simulated;
}

// --- decoding ----------------------------------------------------------------------------------------------------

/// Value categories of the metered points, as the catalogue gives them.
enum class MeterCategory : int32_t
{
    Bool = 3,
    Level = 12,
    TimeCode = 40,
    Rate = 73,
    Voltage = 57,
};

ControlPointValue UnsetValue()
{
    return GetUnsetControlPointValue();
}

/// One reading of `category` for `address`; the unset value for a category that is not decoded here or a reading
/// shorter than the category needs.
ControlPointValue DecodeReading(int32_t category, const ControlPointAddress& address, std::span<const uint8_t> reading)
{
    // Starts out unset, so an unlisted category and a failed read both return the unset value
    // without a branch of their own.
    ControlPointValue value = UnsetValue();
    ByteReader in(reading);
    switch (static_cast<MeterCategory>(category))
    {
        case MeterCategory::Bool:
            if (uint8_t byte = 0; in.Read(byte).IsSuccess())
                value.SetBool(byte != 0);
            break;
        case MeterCategory::Level:
            if (uint8_t byte = 0; in.Read(byte).IsSuccess())
            {
                // Gain reduction of a dynamics stage counts from 127; every other level is dB above -90.
                const int16_t dynamics = KeywordToken("Dynamics");
                // The keyword is looked for in the second and third address components, because
                // either may name the stage.
                const bool isDynamics = address[1] == dynamics || address[2] == dynamics;
                // For dynamics, byte 127 gives 0 and byte 100 gives -27. For other levels the top
                // bit is masked off first: byte 90 and byte 218 both give 0 dB, and the range runs
                // from -90 to 37.
                value.SetFloat(isDynamics ? float(byte) - 127.0f : float(byte & 0x7F) - 90.0f);
            }
            break;
        case MeterCategory::TimeCode:
        case MeterCategory::Rate:
            // Both categories are signed four-byte words passed on unscaled.
            if (int32_t word = 0; in.Read(word).IsSuccess())
                value.SetInt32(word);
            break;
        case MeterCategory::Voltage:
            // Scales 0 to 1023 onto 0 to 5 volts: 1023 gives 5.0 and 512 about 2.5. Larger words
            // are not clamped.
            if (uint16_t word = 0; in.Read(word).IsSuccess())
                value.SetFloat(float(word) * 5.0f / 1023.0f);
            break;
    }
    return value;
}

// --- the cache ---------------------------------------------------------------------------------------------------

using GatewayCache = Hashtable<MeterTargetKey, Ref<UDPMulticastUpdateGateway>>;

GatewayCache& GetGatewayCache()
{
    static Immortal<GatewayCache> cache;
    return *cache;
}

} // namespace

bool HasUsableMeterTarget(const MeterGeometry& geometry)
{
    return geometry.MulticastTarget.GetIPAddress() != IPAddress() && geometry.MulticastTarget.GetPort() != 0;
}

// --- construction ------------------------------------------------------------------------------------------------

UDPMulticastUpdateGateway::UDPMulticastUpdateGateway(const MeterGeometry& geometry,
                                                     IMulticastUDPSocketProvider* provider)
    : UDPPacketReceiver(geometry, provider), mLastSystemClockAt(GetRunTimeMicros())
{
    // The base class has the provider already; this also enters it in mProviders, where
    // RemoveSocketProvider looks for a successor.
    if (provider)
        (void)AddSocketProvider(provider);
}

UDPMulticastUpdateGateway::~UDPMulticastUpdateGateway()
{
    // The reads go first: they unregister from the tables below as they are released.
    mDestroying = true;
    // Each read that is destroyed here calls UnregisterSubscriber, which searches the tables
    // cleared below. With mDestroying set, those calls leave the streams alone.
    ReleaseRequests();
    mMeteredRecords.Clear();
    mClockSubscribers.Clear();
    mRegisteredSubscribers.Clear();
}

void UDPMulticastUpdateGateway::ReleaseRequests()
{
    // The reads move to local queues and are destroyed at the end of the scope, so their
    // destructors call back into a gateway whose own queues are already empty and consistent.
    Queue<RequestRef> pending;
    Queue<RequestRef> finished;
    pending.SwapContents(mPendingRequests);
    finished.SwapContents(mFinishedRequests);
}

// --- registration ------------------------------------------------------------------------------------------------

void UDPMulticastUpdateGateway::RegisterSubscriber(IControlPointValueSubscriber* subscriber, bool wantsBatchEnding)
{
    // A null subscriber is ignored, which keeps null out of the table; UnregisterSubscriber relies
    // on that.
    if (subscriber && !mRegisteredSubscribers.Put(subscriber, wantsBatchEnding))
        OSTRUM_WARN_OUT_OF_MEMORY();
}

void UDPMulticastUpdateGateway::UnregisterSubscriber(IControlPointValueSubscriber* subscriber)
{
    // Besides making a repeated call harmless, this stops null, which RemoveAllMixerSubscriptions
    // would take as an order to drop everybody's subscriptions. The subscriptions must go before
    // the registration, since that method refuses an unregistered subscriber.
    if (!mRegisteredSubscribers.ContainsKey(subscriber))
        return;
    (void)RemoveAllMixerSubscriptions(subscriber);
    (void)mRegisteredSubscribers.Remove(subscriber);
    // The clock stream is reconsidered only if this subscriber was one of its users, and not
    // during destruction.
    if (mClockSubscribers.Remove(subscriber).IsSuccess() && !mDestroying)
        SetClockStreamWanted(!mClockSubscribers.IsEmpty());
}

bool UDPMulticastUpdateGateway::IsSubscriberRegistered(const IControlPointValueSubscriber* subscriber) const
{
    return mRegisteredSubscribers.ContainsKey(const_cast<IControlPointValueSubscriber*>(subscriber));
}

void UDPMulticastUpdateGateway::SetClockSubscriber(IControlPointValueSubscriber* subscriber, bool wanted)
{
    // The table holds a subscriber once, so one call with false withdraws the wish however often
    // it was made.
    if (!wanted)
        (void)mClockSubscribers.Remove(subscriber);
    else if (mClockSubscribers.AddKey(subscriber).IsError())
        OSTRUM_WARN_OUT_OF_MEMORY();
    SetClockStreamWanted(!mClockSubscribers.IsEmpty());
}

bool UDPMulticastUpdateGateway::IsClockSubscriber(const IControlPointValueSubscriber* subscriber) const
{
    return mClockSubscribers.ContainsKey(const_cast<IControlPointValueSubscriber*>(subscriber));
}

void UDPMulticastUpdateGateway::DetachAllSubscribers()
{
    // The subscribers let go below may hold the last references to this gateway.
    const Ref<UDPMulticastUpdateGateway> keepAlive(this);
    // Streams close before the tables empty, so the changes below do not reopen any. The gateway
    // stays disconnected until UpstreamGatewayConnected is called.
    UpstreamGatewayDisconnected();
    // Pending reads end here without an answer: dropping the references destroys them, and their
    // destructors unregister them. A read still referenced elsewhere is caught by DetachEach.
    ReleaseRequests();
    DetachEach(mRegisteredSubscribers);
    DetachEach(mClockSubscribers);
    mMeteredRecords.Clear();
    SetClockStreamWanted(false);
}

template <typename Table>
void UDPMulticastUpdateGateway::DetachEach(Table& subscribers)
{
    auto* self = static_cast<IControlPointValueUpdateGateway*>(this);
    // UnregisterSubscriber removes the entry the loop stands on, so the loop depends on an
    // iterator that survives removal.
    for (auto it = subscribers.GetIterator(); it.HasData(); it.Advance())
    {
        IControlPointValueSubscriber* subscriber = it.GetKey();
        // A subscriber may use this gateway for the clock or for metered points while its own
        // gateway pointer names another one. Such a pointer is left as it is, and the subscriber
        // merely drops out of the table below.
        if (subscriber->GetControlPointGateway() == self)
        {
            UnregisterSubscriber(subscriber);
            subscriber->SetControlPointGateway(nullptr);
        }
    }
    subscribers.Clear();
}

uint32_t UDPMulticastUpdateGateway::GetSubscriptionCount(const ControlPointAddress& address,
                                                         const IControlPointValueSubscriber* subscriber) const
{
    // Zero stands both for an address without a point and for a subscriber that has no
    // subscription to it.
    const MeteredPointRef* point = mMeteredRecords.GetValue(address);
    return point ? (*point)->subscribers.ValueOrDefault(const_cast<IControlPointValueSubscriber*>(subscriber)) : 0;
}

// --- subscriptions -----------------------------------------------------------------------------------------------

status_t UDPMulticastUpdateGateway::SetMixerSubscription(const IControlPointAddressSet& addresses,
                                                         IControlPointValueSubscriber* subscriber, bool add)
{
    if (!IsSubscriberRegistered(subscriber))
    {
        OSTRUM_LOG(
            LogLevel::Critical,
            "UDPMulticastUpdateGateway:  SetMixerSubscription(%s) from a subscriber %p that is not registered!\n",
            add ? "add" : "remove", static_cast<void*>(subscriber));
        addresses.PrintToStream();
        return kBadArgument;
    }
    AddressSetIterator it;
    OSTRUM_RETURN_ON_ERROR(addresses.GetIterator(it));
    while (const ControlPointAddress* next = it->GetNextAddress())
    {
        // Copied because the address is still used after subscriber callbacks, while the pointer
        // belongs to the iterator.
        const ControlPointAddress address = *next;
        if (add)
            OSTRUM_RETURN_ON_ERROR(AddSubscriberToAddress(address, subscriber));
        else
            RemoveSubscriberFromAddress(address, subscriber);
    }
    // Called once after the whole set, so the streams are not reconsidered for each address.
    WantedStreamsChanged();
    return kSuccess;
}

status_t UDPMulticastUpdateGateway::AddSubscriberToAddress(const ControlPointAddress& address,
                                                           IControlPointValueSubscriber* subscriber)
{
    // This reference keeps the point alive through the callback at the end, in which the
    // subscriber may unsubscribe and so remove the point from the table.
    MeteredPointRef point;
    if (const MeteredPointRef* held = mMeteredRecords.GetValue(address))
        point = *held;
    else
    {
        point.SetRef(new (std::nothrow) MeteredPoint);
        if (!point)
        {
            OSTRUM_WARN_OUT_OF_MEMORY();
            return kOutOfMemory;
        }
        // The fault is known at all times; the readings only once a packet brings them.
        if (address == kMeterFaultAddress)
            point->value.SetBool(mMeterFault);
        if (!mMeteredRecords.Put(address, point))
            return kOutOfMemory;
    }
    // Subscriptions are counted per subscriber: adding the same address twice leaves a count of 2,
    // and it takes two removals to end the deliveries.
    uint32_t* count = point->subscribers.FindOrInsert(subscriber);
    if (!count)
    {
        // A point made just above would otherwise stay behind without subscribers. The table must
        // hold only points that somebody wants, because IsAnythingWanted and IsBlockWanted go by
        // its entries.
        if (point->subscribers.IsEmpty())
            (void)mMeteredRecords.Remove(address);
        return kOutOfMemory;
    }
    ++*count;
    // A known value is delivered at once, on repeated adds too. This is what lets a one-shot read
    // finish inside Start.
    if (point->value.GetType() != CPV_TYPE_UNSET)
    {
        const ControlPointValue value = point->value;
        subscriber->ControlPointValueUpdated(address, value);
    }
    return kSuccess;
}

void UDPMulticastUpdateGateway::RemoveSubscriberFromAddress(const ControlPointAddress& address,
                                                            IControlPointValueSubscriber* subscriber)
{
    const MeteredPointRef* held = mMeteredRecords.GetValue(address);
    if (!held)
        return;
    MeteredPoint& point = **held;
    // The entry goes when its count reaches zero; a subscriber without an entry is ignored, so the
    // count cannot fall below zero.
    if (auto* entry = point.subscribers.FindEntry(subscriber); entry && --entry->GetValue() == 0)
        point.subscribers.RemoveEntry(entry);
    // The last value goes with the point: a later subscriber hears nothing until the next packet
    // brings a reading. The reference taken above is invalid after this removal.
    if (point.subscribers.IsEmpty())
        (void)mMeteredRecords.Remove(address);
}

status_t UDPMulticastUpdateGateway::RemoveAllMixerSubscriptions(IControlPointValueSubscriber* subscriber)
{
    if (!subscriber)
        mMeteredRecords.Clear();
    else if (!IsSubscriberRegistered(subscriber))
    {
        OSTRUM_LOG(LogLevel::Critical,
                   "UDPMulticastUpdateGateway:  RemoveAllMixerSubscriptions from a subscriber %p that is not "
                   "registered!\n",
                   static_cast<void*>(subscriber));
        return kBadArgument;
    }
    else
    {
        // Removes the subscriber from each point whatever its count, so one call undoes repeated
        // adds. Points are removed during the iteration, as in DetachEach.
        for (auto it = mMeteredRecords.GetIterator(); it.HasData(); it.Advance())
        {
            MeteredPoint& point = *it.GetValue();
            (void)point.subscribers.Remove(subscriber);
            if (point.subscribers.IsEmpty())
                (void)mMeteredRecords.Remove(it.GetKey());
        }
    }
    if (!mDestroying)
        WantedStreamsChanged();
    return kSuccess;
}

void UDPMulticastUpdateGateway::BeginRequestBatch(const char*)
{
    (void)mRequestBatchNestCount.Increment();
}

void UDPMulticastUpdateGateway::EndRequestBatch(const char*)
{
    if (mRequestBatchNestCount.Decrement())
        UpdateWantedStreams();
}

// --- what the streams carry ----------------------------------------------------------------------------------------

bool UDPMulticastUpdateGateway::IsAnythingWanted() const
{
    return !mMeteredRecords.IsEmpty() || IsClockStreamWanted();
}

bool UDPMulticastUpdateGateway::IsBlockWanted(const BlockAddressSet& block) const
{
    // With debug meters on, each block counts as wanted, even without a subscriber in it.
    if (IsDebugMetersOn())
        return true;
    // Corners may be given in either order.
    for (const auto* entry = mMeteredRecords.GetFirstEntry(); entry; entry = mMeteredRecords.GetNextEntry(entry))
    {
        const ControlPointAddress& address = entry->GetKey();
        bool inside = true;
        for (size_t c = 0; c < ControlPointAddress::kNumComponents && inside; ++c)
        {
            // An address lies inside when each of its components lies between the two corners,
            // ends included: with corners 8 and 1, component 5 passes and 9 does not.
            const int16_t a = block.corner[0][c];
            const int16_t b = block.corner[1][c];
            inside = (a <= b) ? (a <= address[c] && address[c] <= b) : (b <= address[c] && address[c] <= a);
        }
        if (inside)
            return true;
    }
    return false;
}

void UDPMulticastUpdateGateway::HandleMeterPacket(std::span<const uint8_t> packet, bool isExpired)
{
    UDPPacketHeaderInfo header;
    if (header.SetFromPacket(packet).IsError())
        return;
    // A subscriber called during decoding may release the last outside reference; the location
    // table used by the loop belongs to this gateway.
    const Ref<UDPMulticastUpdateGateway> keepAlive(this);
    const MeterLocationTable& locations = GetGeometry().locations;
    for (const auto* entry = locations.GetFirstEntry(); entry; entry = locations.GetNextEntry(entry))
    {
        const MeterDataLocation& location = entry->GetValue();
        // The loop goes on after a match, since one packet may carry several blocks, each at its
        // own offset.
        if (location.group == header.meterStreamID && location.page == header.packetRoleID)
            DecodeLocation(entry->GetKey(), location, packet, isExpired);
    }
}

void UDPMulticastUpdateGateway::DecodeLocation(const BlockAddressSet& block, const MeterDataLocation& location,
                                               std::span<const uint8_t> packet, bool isExpired)
{
    // Worked out in 64 bits so that large table values cannot wrap past the size check. Offset 22
    // with 24 values of 2 bytes ends at 70; a 69-byte packet is then skipped for the whole block,
    // not decoded in part.
    const uint64_t end = uint64_t{location.byteOffset} + uint64_t{location.numValues} * location.bytesPerValue;
    if (location.bytesPerValue == 0 || end > packet.size())
        return;
    AddressSetIterator it;
    if (block.GetIterator(it).IsError())
        return;
    // Looked up once from the first address, so all addresses of a block are decoded with the same
    // category.
    const int32_t category = GetControlPointAddressInfo(block.GetFirstAddress()).ValueCat;
    for (uint32_t n = 0; n < location.numValues; ++n)
    {
        const ControlPointAddress* next = it->GetNextAddress();
        // A block with fewer addresses than readings ends the loop early, and the surplus readings
        // are ignored.
        if (!next)
            break;
        const ControlPointAddress address = *next;
        // Readings follow the iteration order of the block: with offset 22 and 2 bytes per value,
        // reading 3 takes bytes 28 and 29.
        const std::span<const uint8_t> reading =
            packet.subspan(location.byteOffset + size_t{n} * location.bytesPerValue, location.bytesPerValue);
        // An expired packet serves as a map of what has gone silent: its addresses are set to
        // unset, and their subscribers are told.
        SetMeteredValue(address, isExpired ? UnsetValue() : DecodeReading(category, address, reading));
    }
}

void UDPMulticastUpdateGateway::SetMeteredValue(const ControlPointAddress& address, const ControlPointValue& value)
{
    // Readings nobody subscribes to are dropped here and not remembered.
    const MeteredPointRef* held = mMeteredRecords.GetValue(address);
    if (!held)
        return;
    // A subscriber may leave from its call, and with the last one the point leaves the table.
    const MeteredPointRef point = *held;
    // Stored before the callbacks, so a subscriber that joins during one of them is given the new
    // value.
    point->value = value;
    for (auto it = point->subscribers.GetIterator(); it.HasData(); it.Advance())
    {
        // Taken afresh for each subscriber: if a callback causes a newer value to be stored, the
        // remaining subscribers get that one, and the argument does not change while a subscriber
        // uses it.
        const ControlPointValue copy = point->value;
        it.GetKey()->ControlPointValueUpdated(address, copy);
    }
}

void UDPMulticastUpdateGateway::SystemClockReceived(uint64_t sysClock)
{
    mLastSystemClock = static_cast<int64_t>(sysClock);
    mLastSystemClockAt = GetRunTimeMicros();
    // The simulation drops about four of five published clocks. The stored clock above is updated
    // regardless, so GetCurrentSystemTime is not affected.
    if (!IsFlakyClockSimulated() || std::rand() % 5 == 0)
    {
        ControlPointValue value = UnsetValue();
        value.SetInt64(static_cast<int64_t>(sysClock));
        SetMeteredValue(kLowLevelTimeBaseAddress, value);
    }
}

int64_t UDPMulticastUpdateGateway::GetCurrentSystemTime() const
{
    if (mLastSystemClock == INT64_MAX)
        return INT64_MAX;
    // The clock comes from the network; the arithmetic wraps instead of overflowing.
    const uint64_t elapsedMicros = GetRunTimeMicros() - mLastSystemClockAt;
    // Local microseconds become nanoseconds: a clock of 1000000000 received 250 microseconds ago
    // gives 1000250000.
    return static_cast<int64_t>(static_cast<uint64_t>(mLastSystemClock) + elapsedMicros * 1000u);
}

void UDPMulticastUpdateGateway::AllStreamsPanickedChanged(bool allPanicked)
{
    const Ref<UDPMulticastUpdateGateway> keepAlive(this);
    // Kept apart from the point, which exists only while subscribed; AddSubscriberToAddress starts
    // a new fault point from it.
    mMeterFault = allPanicked;
    ControlPointValue value = UnsetValue();
    value.SetBool(allPanicked);
    SetMeteredValue(kMeterFaultAddress, value);
    // Runs a batch end by hand, so that batch listeners are called and overdue reads finish on
    // this change without waiting for a packet.
    EndMeterDataBatch();
}

void UDPMulticastUpdateGateway::EndMeterDataBatch()
{
    const Ref<UDPMulticastUpdateGateway> keepAlive(this);
    for (auto it = mRegisteredSubscribers.GetIterator(); it.HasData(); it.Advance())
    {
        if (it.GetValue())
            it.GetKey()->ControlPointValueUpdateBatchEnding();
    }
    // Overdue reads end before the base class call, which delivers the values of this batch.
    FinishDueRequests();
    UDPPacketReceiver::EndMeterDataBatch();
}

// --- one-shot reads ----------------------------------------------------------------------------------------------

status_t UDPMulticastUpdateGateway::RequestControlPointValues(const String& key, const ConstAddressSetRef& addresses,
                                                              uint32_t&, IControlPointValueSubscriber* subscriber)
{
    {
        // Frees the reads that finished earlier. The inner scope makes their destructors run, and
        // so unregister them, before the new read is made.
        Queue<RequestRef> finished;
        finished.SwapContents(mFinishedRequests);
    }
    if (!addresses)
        return kBadArgument;
    // Noted now, because the answer goes through the gateway the asker used when it asked, even if
    // it has changed since.
    IControlPointValueUpdateGateway* answerThrough = subscriber ? subscriber->GetControlPointGateway() : nullptr;
    const RequestRef request(new (std::nothrow) UDPControlPointsRequest(*this, key, subscriber, answerThrough));
    if (!request)
    {
        OSTRUM_WARN_OUT_OF_MEMORY();
        return kOutOfMemory;
    }
    (void)request->Start(*addresses);
    // Known values may have completed the read inside Start. It was not queued then, and the local
    // reference is the last one to go. A read whose Start failed is queued like the others and
    // ends at its deadline.
    if (request->IsFinished())
        return kSuccess;
    return mPendingRequests.Append(request) ? kSuccess : kOutOfMemory;
}

void UDPMulticastUpdateGateway::FinishDueRequests()
{
    const uint64_t now = GetRunTimeMicros();
    // Finish takes the read out of this queue, and the answer may lead to further removals, hence
    // the backward walk and the renewed bounds check. If three are pending and handling index 2
    // leaves one, index 1 is skipped and index 0 still handled.
    for (uint32_t i = mPendingRequests.GetNumItems(); i-- > 0;)
    {
        if (i >= mPendingRequests.GetNumItems())
            continue;
        const RequestRef request = mPendingRequests[i];
        if (now >= request->GetDeadline())
            request->Finish();
    }
}

void UDPMulticastUpdateGateway::RequestFinished(const UDPControlPointsRequest& request)
{
    // A read that ends inside Start is not in the queue yet; the loop then finds nothing, and
    // RequestControlPointValues lets it go.
    for (uint32_t i = 0; i < mPendingRequests.GetNumItems(); ++i)
    {
        if (mPendingRequests[i].GetItemPointer() != &request)
            continue;
        const RequestRef held = mPendingRequests[i];
        (void)mPendingRequests.RemoveItemAt(i);
        // The caller is a method of this very read. Parking it puts off its destruction until the
        // next RequestControlPointValues or ReleaseRequests.
        if (!mFinishedRequests.Append(held))
            OSTRUM_WARN_OUT_OF_MEMORY();
        return;
    }
}

void UDPMulticastUpdateGateway::WithdrawRequestsAnsweredThrough(const IControlPointValueUpdateGateway* gateway)
{
    for (uint32_t i = mPendingRequests.GetNumItems(); i-- > 0;)
    {
        if (i >= mPendingRequests.GetNumItems())
            continue;
        const RequestRef request = mPendingRequests[i];
        // Reads that answer through other gateways stay pending. Abandon shortens the queue, so
        // the walk follows the pattern of FinishDueRequests.
        if (request->AnswersThrough(gateway))
            request->Abandon();
    }
}

// --- socket providers --------------------------------------------------------------------------------------------

status_t UDPMulticastUpdateGateway::AddSocketProvider(IMulticastUDPSocketProvider* provider)
{
    if (!provider)
        return kBadArgument;
    OSTRUM_RETURN_ON_ERROR(mProviders.AddKey(provider));
    // Further providers are only noted while one is in use, so the open streams are not disturbed.
    if (!GetSocketProvider())
        SetSocketProvider(provider);
    return kSuccess;
}

bool UDPMulticastUpdateGateway::RemoveSocketProvider(IMulticastUDPSocketProvider* provider)
{
    (void)mProviders.Remove(provider);
    // Losing a provider that is not in use changes nothing for the streams. The departing one has
    // left the table by now, so it cannot be picked as its own successor.
    if (GetSocketProvider() == provider)
    {
        const auto* next = mProviders.GetFirstEntry();
        SetSocketProvider(next ? next->GetKey() : nullptr);
    }
    return GetSocketProvider() != nullptr;
}

// --- the request -------------------------------------------------------------------------------------------------

UDPMulticastUpdateGateway::UDPControlPointsRequest::UDPControlPointsRequest(
    UDPMulticastUpdateGateway& gateway, const String& key, IControlPointValueSubscriber* requester,
    IControlPointValueUpdateGateway* answerThrough)
    : mDeadline(GetRunTimeMicros() + kTimeoutMicros),
      mRequestKey(key),
      mRequester(requester),
      mAnswerThrough(answerThrough ? answerThrough : &GetNullControlPointValueUpdateGateway())
{
    // A null mAnswerThrough marks a finished read, which is why the constructor puts the null
    // gateway in place of a missing one.
    SetControlPointGateway(&gateway);
    gateway.RegisterSubscriber(this, false);
}

UDPMulticastUpdateGateway::UDPControlPointsRequest::~UDPControlPointsRequest()
{
    // The pointer is null when DetachEach has already unregistered this read.
    if (IControlPointValueUpdateGateway* gateway = GetControlPointGateway())
    {
        SetControlPointGateway(nullptr);
        gateway->UnregisterSubscriber(this);
    }
}

UDPMulticastUpdateGateway& UDPMulticastUpdateGateway::UDPControlPointsRequest::GetGateway() const
{
    // The cast holds because the constructor sets a gateway of this class and DetachEach sets
    // null. Callers that may run after a detach must check for null first.
    return *static_cast<UDPMulticastUpdateGateway*>(GetControlPointGateway());
}

status_t UDPMulticastUpdateGateway::UDPControlPointsRequest::Start(const IControlPointAddressSet& addresses)
{
    AddressSetIterator it;
    OSTRUM_RETURN_ON_ERROR(addresses.GetIterator(it));
    while (const ControlPointAddress* address = it->GetNextAddress())
    {
        // Duplicates are entered once, so the count below is of distinct addresses: A, B, A gives
        // 2.
        if (!mAnswers.ContainsKey(*address) && !mAnswers.Put(*address, UnsetValue()))
            return kOutOfMemory;
    }
    // Must be set before subscribing, because known values arrive during AddMixerSubscription and
    // count it down.
    mOutstanding = static_cast<int32_t>(mAnswers.GetCount());
    UDPMulticastUpdateGateway& gateway = GetGateway();
    const TableAddressSet<ControlPointValue> requested(mAnswers);
    gateway.BeginRequestBatch(nullptr);
    const status_t status = gateway.AddMixerSubscription(requested, this);
    gateway.EndRequestBatch(nullptr);
    return status;
}

void UDPMulticastUpdateGateway::UDPControlPointsRequest::ControlPointValueUpdated(const ControlPointAddress& address,
                                                                                  const ControlPointValue& value)
{
    // Ending the read may drop the references that the gateway's queues hold while this method is
    // still running.
    const Ref<UDPControlPointsRequest> keepAlive(this);
    if (ControlPointValue* answer = mAnswers.GetValue(address))
    {
        *answer = value;
        --mOutstanding;
    }
    // Unsubscribing after the first value keeps a later packet from replacing the answer or
    // counting the address twice. With two addresses, the second one's first value brings the
    // count to 0 and ends the read.
    if (GetControlPointGateway())
    {
        const SingleAddressSet one(address);
        (void)GetGateway().RemoveMixerSubscription(one, this);
    }
    if (mOutstanding <= 0)
        Finish();
}

void UDPMulticastUpdateGateway::UDPControlPointsRequest::Finish()
{
    End(true);
}

void UDPMulticastUpdateGateway::UDPControlPointsRequest::Abandon()
{
    End(false);
}

void UDPMulticastUpdateGateway::UDPControlPointsRequest::End(bool answer)
{
    const Ref<UDPControlPointsRequest> keepAlive(this);
    if (mAnswerThrough)
    {
        IControlPointValueUpdateGateway* answerThrough = mAnswerThrough;
        // Cleared before anything is called, so a nested Finish or Abandon finds the read finished
        // and no second answer goes out.
        mAnswerThrough = nullptr;
        // The requester may be gone by now. Its pointer is only looked up among the registered
        // subscribers, not followed.
        if (answer && answerThrough->IsSubscriberRegistered(mRequester))
        {
            // Addresses that got no value before the deadline are included, still unset.
            const ConstAddressSetRef addresses(new (std::nothrow) TableAddressSet<ControlPointValue>(mAnswers));
            const ConstValueSetRef values(new (std::nothrow) TableValueSet(mAnswers));
            if (addresses && values)
                answerThrough->ControlPointValuesRequestAnswered(mRequestKey, addresses, values);
            else
                OSTRUM_WARN_OUT_OF_MEMORY();
        }
        // Asked after the answer went out, because the asker's reaction may have detached this
        // read from its gateway.
        if (GetControlPointGateway())
            GetGateway().RequestFinished(*this);
    }
    // Drops what is left of the subscriptions, as after a timeout. The registration itself lasts
    // until the destructor.
    if (GetControlPointGateway())
        (void)GetGateway().RemoveAllMixerSubscriptions(this);
}

// --- the cache ---------------------------------------------------------------------------------------------------

Ref<UDPMulticastUpdateGateway> GetUDPMulticastUpdateGateway(const MeterGeometry& geometry,
                                                            IMulticastUDPSocketProvider* provider)
{
    if (!HasUsableMeterTarget(geometry))
        return Ref<UDPMulticastUpdateGateway>();
    GatewayCache& cache = GetGatewayCache();
    const MeterTargetKey key{geometry.MulticastTarget, geometry.SystemKey};
    Ref<UDPMulticastUpdateGateway> gateway;
    if (const auto* cached = cache.GetValue(key))
        gateway = *cached;
    // The key covers only target and system key, so a geometry with, say, other locations finds
    // the old gateway. Its subscribers lose it here and have to register with the replacement
    // themselves.
    if (gateway && !(gateway->GetGeometry() == geometry))
    {
        gateway->DetachAllSubscribers();
        (void)cache.Remove(key);
        gateway.Reset();
    }
    if (!gateway)
    {
        gateway.SetRef(new (std::nothrow) UDPMulticastUpdateGateway(geometry, provider));
        if (!gateway)
        {
            OSTRUM_WARN_OUT_OF_MEMORY();
            return gateway;
        }
        // A gateway that cannot be cached is not handed out, since the next caller would make a
        // second one for the same target.
        if (!cache.Put(key, gateway))
            return Ref<UDPMulticastUpdateGateway>();
    }
    else if (provider && gateway->AddSocketProvider(provider).IsError())
        OSTRUM_WARN_OUT_OF_MEMORY();
    return gateway;
}

void PurgeIdleUDPMulticastUpdateGateways()
{
    GatewayCache& cache = GetGatewayCache();
    for (auto it = cache.GetIterator(); it.HasData(); it.Advance())
    {
        // A pending read is a registered subscriber too, so its gateway stays. Removal drops the
        // cache's reference; other holders keep the gateway alive.
        if (!it.GetValue()->HasRegisteredSubscribers())
            (void)cache.Remove(it.GetKey());
    }
}

void WithdrawUDPMulticastRequestsAnsweredThrough(const IControlPointValueUpdateGateway* gateway)
{
    GatewayCache& cache = GetGatewayCache();
    for (auto it = cache.GetIterator(); it.HasData(); it.Advance())
    {
        const Ref<UDPMulticastUpdateGateway> held = it.GetValue();
        held->WithdrawRequestsAnsweredThrough(gateway);
    }
}

void WithdrawUDPMulticastSocketProvider(IMulticastUDPSocketProvider* provider)
{
    GatewayCache& cache = GetGatewayCache();
    for (auto it = cache.GetIterator(); it.HasData(); it.Advance())
    {
        const Ref<UDPMulticastUpdateGateway> held = it.GetValue();
        // Gateways that do not use the provider are passed over, and so are those for which
        // RemoveSocketProvider found a successor. The local reference keeps the others alive while
        // they are detached and removed.
        if (!held->UsesSocketProvider(provider) || held->RemoveSocketProvider(provider))
            continue;
        // Nobody left who could open its streams: what still holds on to it are reads of modules that have gone.
        held->DetachAllSubscribers();
        (void)cache.Remove(it.GetKey());
    }
}

uint32_t GetNumCachedUDPMulticastUpdateGateways()
{
    return GetGatewayCache().GetCount();
}

} // namespace zentcommon
