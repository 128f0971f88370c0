/*
 * Receives one UDP multicast meter stream on a thread of its own and delivers its packets to a
 * receiver on the dispatch thread. CreateMeteringSocketObject opens and joins the socket, then
 * builds the object, whose constructor starts the thread. A pass of that thread waits, drains the
 * socket into a table, merges this into the hand-over table and checks for expired series and for
 * silence; the results travel as event bits. DispatchCallbacks turns the bits into receiver calls,
 * after DeliverBatch has swapped the hand-over table out under the lock.
 */
#include "zentcommon/connection/CoreConnectionMeteringSocketObject.h"

#include "ostrum/base/Clock.h"
#include "ostrum/base/Immortal.h"
#include "ostrum/base/Log.h"
#include "ostrum/net/SocketTransfer.h"
#include "zentcommon/connection/CoreNetworkUtilityFunctions.h"
#include "zentcommon/settings/BugFixToggle.h"
#include "zentcommon/settings/CoreSettings.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace zentcommon
{

namespace
{

/// One datagram in this many is kept; 0 keeps all. Read by the first object made, on the dispatch thread, before
/// any metering thread runs.
uint32_t GetReceiveCadence()
{
    // The lambda runs once per process, so later changes of the setting have no effect. A setting
    // of 10 reports 9 of every 10 as dropped, 1 keeps everything, and text that atol cannot read
    // gives 0, as does a negative number.
    static const uint32_t cadence = []
    {
        String text;
        if (!GetSettingString(String("core_disable_receive_meter_packets_cadence"), text))
            return uint32_t{0};
        const long value = std::atol(text.GetCharacters());
        const auto read = value > 0 ? static_cast<uint32_t>(value) : uint32_t{0};
        if (read == 0)
            std::printf("Core Warning: core_disable_receive_meter_packets_cadence was set to 0, it will have no "
                        "effect.\n");
        else
            std::printf("Core Warning: Deliberately not receiving %i of every %i UDP metering packets due to "
                        "core_disable_receive_meter_packets_cadence setting.\n",
                        static_cast<int>(read - 1), static_cast<int>(read));
        return read;
    }();
    return cadence;
}

bool ReportsStaleness()
{
    return GetBugFixToggleOnce<kMeterStalenessReportsToggle>();
}

} // namespace

ObjectPool<ByteBuffer>& GetMeteringByteBufferPool()
{
    static Immortal<ObjectPool<ByteBuffer>> pool;
    return *pool;
}

CoreConnectionMeteringSocketObject::CoreConnectionMeteringSocketObject(ICallbackMechanism* mechanism,
                                                                       const ConstSocketRef& socket, uint32_t systemKey,
                                                                       uint8_t meterStream,
                                                                       IUDPPacketReceiver* receiver)
    : Thread(mechanism), mSocket(socket), mSystemKey(systemKey), mMeterStream(meterStream), mReceiver(receiver)
{
    (void)GetReceiveCadence();
    (void)ReportsStaleness();
    // A null socket leaves the thread unstarted. mSocketWatched is written before
    // StartInternalThread, so the new thread can read it without a lock.
    status_t status = mSocket ? AddInternalThreadWatchedSocket(mSocket, kSocketSetRead) : kBadArgument;
    mSocketWatched = status.IsSuccess();
    if (mSocketWatched)
        status = StartInternalThread();
    if (status.IsError())
        OSTRUM_LOG(LogLevel::Error,
                   "CoreConnectionMeteringSocketObject:  Couldn't start metering-notification thread! [%s]\n",
                   status.Describe());
}

CoreConnectionMeteringSocketObject::~CoreConnectionMeteringSocketObject()
{
    (void)ShutdownInternalThread(true);
}

// --- metering thread ---------------------------------------------------------------------------------------------

void CoreConnectionMeteringSocketObject::InternalThreadEntry()
{
    if (!mSocketWatched)
    {
        OSTRUM_LOG(LogLevel::Critical, "CoreConnectionMeteringSocketObject:  No socket!\n");
        return;
    }
    RequestCallbackInDispatchThread(kStreamDeliveringBit, kStreamStoppedBit);
    ThreadState state;
    state.lastPacketTime = GetRunTimeMicros();

    while (true)
    {
        const uint64_t wakeupTime = NextWakeupTime(state);
        MessageRef message;
        if (WaitForNextMessageFromOwner(message, wakeupTime) >= 0 && !message)
            break;
        // One time stamp serves the whole pass. With wakeupTime 5,000,000, a wake-up at 4,999,000
        // gives a difference of -1,000, which wraps to almost 2^64 and so exceeds the limit, as
        // does a real delay past 8,000,000.
        const uint64_t now = GetRunTimeMicros();
        // A wake-up before its time (the difference wraps) or one held up for long counts as the stream delivering.
        if (wakeupTime != kTimeNever && now - wakeupTime > kSilenceLimitMicros)
            state.lastPacketTime = now;

        if (IsInternalThreadWatchedSocketReady(mSocket, kSocketSetRead))
            ReceiveDatagrams(state, now);
        const bool handedOver = state.pass.HasItems() && HandOver(state.pass);

        // Expiry comes after receiving, so a series whose time has run out but which got an
        // accepted packet in this pass already has its new expTime and stays.
        bool expired = false;
        for (auto it = state.latest.GetIterator(); it.HasData(); it.Advance())
            if (it.GetValue().expTime <= now)
            {
                (void)state.latest.Remove(it.GetKey());
                expired = true;
            }

        const uint32_t bits = (handedOver ? kPacketsHandedOverBit : 0) | (expired ? kSeriesExpiredBit : 0);
        if (bits != 0)
            RequestCallbackInDispatchThread(bits, 0);
        UpdateStaleness(state, now);
    }
    state.pass.Clear();
    state.latest.Clear();
}

uint64_t CoreConnectionMeteringSocketObject::NextWakeupTime(const ThreadState& state) const
{
    // A packet kept at 10,000,000 expires at 11,000,000, which comes before the silence deadline
    // of 13,000,000. Once the stream is stale that deadline is gone, and without any series the
    // thread waits for a datagram or its owner.
    uint64_t wakeupTime = state.stale ? kTimeNever : state.lastPacketTime + kSilenceLimitMicros;
    for (auto it = state.latest.GetIterator(kIterateWithoutRegistering); it.HasData(); it.Advance())
        wakeupTime = std::min(wakeupTime, it.GetValue().expTime);
    return wakeupTime;
}

void CoreConnectionMeteringSocketObject::ReceiveDatagrams(ThreadState& state, uint64_t now)
{
    const uint32_t cadence = GetReceiveCadence();
    while (true)
    {
        // Takes a fresh buffer for each datagram, because a kept packet holds on to its buffer
        // while it waits in the tables. Without a buffer the pass ends early and leaves the
        // remaining datagrams to a later one.
        ByteBufferRef datagram = ObtainByteBuffer(GetMeteringByteBufferPool(), kReceiveBufferBytes);
        if (!datagram)
            return;
        IPAddress fromAddress;
        uint16_t fromPort = 0;
        const int32_t received =
            ReceiveDataUDP(mSocket, datagram->GetBuffer(), kReceiveBufferBytes, false, &fromAddress, &fromPort);
        if (received <= 0 || datagram->SetNumBytes(static_cast<uint32_t>(received), true).IsError())
            return;
        if (cadence > 0)
        {
            // Counts before the header is looked at, so datagrams of other streams count too. With
            // a cadence of 3 the counter reaches 1 and 2, which are dropped, then 3, which goes on
            // and resets it.
            if (++mCadenceCounter < cadence)
                continue;
            mCadenceCounter = 0;
        }

        UDPPacketHeaderInfo header;
        if (header.SetFromPacket(datagram->GetBytes()).IsError() || header.systemID != mSystemKey ||
            header.meterStreamID != mMeterStream)
            continue;
        // Set before the repeat check below, so a repeat from the right system and stream is also
        // a sign of life.
        state.lastPacketTime = now;

        const uint32_t key = header.GetPacketKey();
        if (ReceivedMeterData* last = state.latest.GetValue(key))
            if (!AcceptSequenceNumber(last->header.packetSeqNum, header.packetSeqNum))
                continue;
        // Both tables get the packet and share its buffer: `latest` lives on across passes, while
        // `pass` is emptied by HandOver. A later packet with the same key replaces the earlier
        // one.
        const ReceivedMeterData packet{IPAddressAndPort(fromAddress, fromPort), header, std::move(datagram),
                                       now + kPacketLifetimeMicros};
        // Without memory for an entry the packet is lost, like one the network dropped.
        (void)state.pass.Put(key, packet);
        (void)state.latest.Put(key, packet);
    }
}

bool CoreConnectionMeteringSocketObject::HandOver(PacketTable& pass)
{
    bool becameFull = false;
    {
        MutexGuard guard(mHandOverLock);
        // A table that already holds packets has a dispatch request outstanding, and DeliverBatch
        // will take the new ones along. Three series added to an empty table return true; a second
        // pass before the dispatch replaces or adds entries and returns false.
        const bool wasEmpty = mHandOver.IsEmpty();
        for (auto* entry = pass.GetFirstEntry(); entry; entry = pass.GetNextEntry(entry))
            (void)mHandOver.Put(entry->GetKey(), std::move(entry->GetValue()));
        becameFull = wasEmpty && mHandOver.HasItems();
    }
    pass.Clear();
    return becameFull;
}

void CoreConnectionMeteringSocketObject::UpdateStaleness(ThreadState& state, uint64_t now)
{
    // Equality counts, to match the deadline of NextWakeupTime: waking at 13,000,000 after a
    // packet at 10,000,000 is already stale. A change sets one bit and clears its opposite, which
    // withdraws a pending report that has been overtaken.
    const bool stale = ReportsStaleness() && now - state.lastPacketTime >= kSilenceLimitMicros;
    if (stale == state.stale)
        return;
    state.stale = stale;
    if (stale)
        RequestCallbackInDispatchThread(kStreamStoppedBit, kStreamDeliveringBit);
    else
        RequestCallbackInDispatchThread(kStreamDeliveringBit, kStreamStoppedBit);
}

// --- dispatch thread ---------------------------------------------------------------------------------------------

void CoreConnectionMeteringSocketObject::DispatchCallbacks(uint32_t eventBits)
{
    // A receiver callback may close the stream, which drops every reference but this one: the object then ends here,
    // when `self` goes, without reporting anything more about a stream that nobody holds.
    const ConstRef<CoreConnectionMeteringSocketObject> self(this);
    const auto held = [&self] { return self->GetRefCount() > 1; };

    if ((eventBits & kPacketsHandedOverBit) != 0 && !DeliverBatch(held))
        return;
    if ((eventBits & kSeriesExpiredBit) != 0)
    {
        mReceiver->MeterDataExpired();
        if (!held())
            return;
    }
    if ((eventBits & kStreamStoppedBit) != 0)
    {
        mReceiver->SetStreamIsPanicked(mMeterStream, true);
        if (!held())
            return;
    }
    if ((eventBits & kStreamDeliveringBit) != 0)
        mReceiver->SetStreamIsPanicked(mMeterStream, false);
}

bool CoreConnectionMeteringSocketObject::DeliverBatch(const std::function<bool()>& held)
{
    {
        // The swap keeps the lock short, and the receiver runs without it. The previous batch
        // drained mDispatch, so mHandOver is left empty, which is what makes the next HandOver ask
        // for a dispatch.
        MutexGuard guard(mHandOverLock);
        mHandOver.SwapContents(mDispatch);
    }
    if (mDispatch.IsEmpty())
        return true;
    mReceiver->BeginMeterDataBatch();
    while (auto* entry = mDispatch.GetFirstEntry())
    {
        // This check also covers BeginMeterDataBatch. A stream closed halfway through the batch
        // gets no EndMeterDataBatch.
        if (!held())
            return false;
        mReceiver->MeterDataReceived(entry->GetValue());
        (void)mDispatch.RemoveFirst();
    }
    if (!held())
        return false;
    mReceiver->EndMeterDataBatch();
    return held();
}

// --- opening a stream ----------------------------------------------------------------------------------------------

ConstSocketRef CreateUDPMulticastReceiveSocket(const MeterGeometry& geometry, uint8_t meterStream)
{
    const IPAddressAndPort location = geometry.GetMulticastStreamLocation(meterStream);
    if (location.GetPort() == 0)
        return ConstSocketRef();
    ConstSocketRef socket = CreateUDPSocket();
    if (!socket || BindUDPSocket(socket, location.GetPort(), nullptr, InvalidIPAddress, true).IsError() ||
        SetSocketBlockingEnabled(socket, false).IsError())
        return ConstSocketRef();

    Queue<IPAddress> groups;
    if (AddMulticastAddressesForInterfaces(location.GetIPAddress(), GetAppropriateInterfaceIndices(true), groups)
            .IsError() ||
        groups.IsEmpty())
        return ConstSocketRef();

    bool joined = false;
    for (uint32_t i = 0; i < groups.GetNumItems(); ++i)
    {
        const status_t status = AddSocketToMulticastGroup(socket, groups[i]);
        if (status.IsError())
            OSTRUM_LOG(LogLevel::Warning, "Unable to add UDP socket %i to multicast group %s [%s]\n",
                       GetSocketHandle(socket), groups[i].ToString().GetCharacters(), status.Describe());
        else
            OSTRUM_LOG(LogLevel::Trace, "Added socket %i to multicast group %s\n", GetSocketHandle(socket),
                       groups[i].ToString().GetCharacters());
        // One successful join is enough to keep the socket; a group that fails costs a warning and
        // the rest are still tried.
        joined = joined || status.IsSuccess();
    }
    return joined ? socket : ConstSocketRef();
}

MulticastUDPSocketObjectRef CreateMeteringSocketObject(ICallbackMechanism* mechanism, IUDPPacketReceiver* receiver,
                                                       const MeterGeometry& geometry, uint8_t meterStream)
{
    const ConstSocketRef socket = CreateUDPMulticastReceiveSocket(geometry, meterStream);
    if (!socket)
        return MulticastUDPSocketObjectRef();
    auto* object = new (std::nothrow)
        CoreConnectionMeteringSocketObject(mechanism, socket, geometry.SystemKey, meterStream, receiver);
    // The object is returned even when its thread could not start, since the constructor just logs
    // that; a non-null result does not prove that packets will come.
    if (!object)
        OSTRUM_WARN_OUT_OF_MEMORY();
    return MulticastUDPSocketObjectRef(object);
}

} // namespace zentcommon
