/*
 * Turns packets from multicast meter streams into calls on a subclass and keeps the open sockets
 * matched to what that subclass wants. MeterDataReceived filters and stores packets,
 * EndMeterDataBatch passes a sender's clock on and decodes the batch, and MeterDataExpired replays
 * the last packet of a stopped series; both decoding paths meet in ParsePacket. A change of
 * interest sets a dirty flag, which UpdateWantedStreams resolves into sockets and roles. The
 * packet filter reads that same role table, so a closed stream's packets are dropped as well.
 */
#include "zentcommon/metering/UDPPacketReceiver.h"

#include "ostrum/base/Clock.h"
#include "ostrum/base/Log.h"
#include "zentcommon/settings/CoreSettings.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <zlib.h>

namespace zentcommon
{

namespace
{

/// Each compressed byte may stand for at most this many plain bytes, plus the slack below.
constexpr uint64_t kInflateRatio = 20;
// The fixed part leaves room for short bodies: 10 compressed bytes may become 1200.
constexpr uint64_t kInflateSlack = 1000;

/// A sender is forgotten after this many of its periods (in microseconds) without a packet.
constexpr uint64_t kSenderSilencePeriods = 5000;

struct ReceiverSettings
{
    bool debugMeters = false;
    uint32_t cadence = 0; ///< 0: every packet is decoded
};

const ReceiverSettings& GetReceiverSettings()
{
    // A function-local static is initialised once, so a setting changed later has no effect until
    // the process restarts.
    static const ReceiverSettings settings = []
    {
        ReceiverSettings read;
        read.debugMeters = IsSettingFlagSet(String("debug_meters"));
        String text;
        if (GetSettingString(String("disable_receive_meter_packets_cadence"), text))
        {
            const long value = std::atol(text.GetCharacters());
            // atol yields 0 for text that is no number, so "abc" ends up as 2, like "0" or "-5". A
            // value of 1 decodes everything.
            read.cadence = value > 0 ? static_cast<uint32_t>(value) : 2;
            std::printf("Warning: Deliberately not receiving %i of every %i UDP metering packets due to "
                        "disable_receive_meter_packets_cadence setting.\n",
                        static_cast<int>(read.cadence - 1), static_cast<int>(read.cadence));
        }
        return read;
    }();
    return settings;
}

} // namespace

UDPPacketReceiver::UDPPacketReceiver(const MeterGeometry& geometry, IMulticastUDPSocketProvider* socketProvider)
    : mGeometry(geometry), mSocketProvider(socketProvider)
{
    (void)GetReceiverSettings();
}

// Closing here, while every member still exists, matters: members are destroyed in reverse order,
// so the tables declared after mStreamSockets would otherwise be gone before the sockets.
UDPPacketReceiver::~UDPPacketReceiver()
{
    CloseAllStreams();
}

bool UDPPacketReceiver::IsDebugMetersOn()
{
    return GetReceiverSettings().debugMeters;
}

// A negative result sorts a first. Period 50 comes before period 100; with equal periods, clock
// 9000 comes before clock 8000.
int UDPPacketReceiver::CompareSenders(const SenderClock& a, const SenderClock& b, void*)
{
    if (a.period != b.period)
        return a.period < b.period ? -1 : 1;
    if (a.sysClock != b.sysClock)
        return a.sysClock > b.sysClock ? -1 : 1;
    return 0;
}

bool UDPPacketReceiver::IsPacketWanted(const UDPPacketHeaderInfo& header) const
{
    if (header.systemID != mGeometry.SystemKey)
        return false;
    const RoleSet* roles = mWantedRoles.GetValue(header.meterStreamID);
    return roles && roles->IsBitSet(header.packetRoleID);
}

void UDPPacketReceiver::MeterDataReceived(const ReceivedMeterData& packet)
{
    if (!mUpstreamConnected)
        return;
    const uint64_t now = GetRunTimeMicros();
    if (IsDebugMetersOn())
        std::printf("Receiver %p Received [%s] @ %llu: %s\n", static_cast<void*>(this),
                    packet.ToString().GetCharacters(), static_cast<unsigned long long>(now),
                    packet.header.ToString().GetCharacters());
    if (!IsPacketWanted(packet.header))
        return;

    // The sequence is checked against the last accepted packet of the series, not just against
    // this batch, so the check also holds across batches. The first packet of an unknown or
    // expired series has nothing to be compared with and is taken as it is.
    const uint32_t key = packet.header.GetPacketKey();
    ReceivedMeterData* last = mLastPackets.GetValue(key);
    if (!last || AcceptSequenceNumber(last->header.packetSeqNum, packet.header.packetSeqNum))
    {
        // Without memory the packet is lost; the tables stay as they were.
        if (mBatchPackets.Put(key, packet) && !mLastPackets.Put(key, packet))
            (void)mBatchPackets.Remove(key);
    }
    (void)mSenders.Put(packet.fromIP, SenderClock{packet.header.sysClock, now, packet.header.period});
}

void UDPPacketReceiver::EndMeterDataBatch()
{
    // PassClockOn reads the first entry of mSenders without a check, so the table must not be
    // empty here.
    if (mSenders.HasItems())
        PassClockOn();
    DecodeBatch();
}

void UDPPacketReceiver::PassClockOn()
{
    const uint32_t cadence = GetReceiverSettings().cadence;
    // The counter is raised before the test, so with a cadence of 3 the clock goes out at the 3rd,
    // 6th and 9th call, whereas DecodeBatch takes the 1st, 4th and 7th packet of a series.
    if (cadence == 0 || ++mClockCadenceCounter == cadence)
    {
        mClockCadenceCounter = 0;
        SystemClockReceived(mSenders.GetFirstEntry()->GetValue().sysClock);
    }
    const uint64_t now = GetRunTimeMicros();
    // A sender with period 100 is dropped after more than 500,000 microseconds, half a second,
    // without a packet.
    for (auto it = mSenders.GetIterator(); it.HasData(); it.Advance())
        if (now - it.GetValue().receivedAt > uint64_t{it.GetValue().period} * kSenderSilencePeriods)
            (void)mSenders.Remove(it.GetKey());
}

void UDPPacketReceiver::DecodeBatch()
{
    const uint32_t cadence = GetReceiverSettings().cadence;
    for (auto it = mBatchPackets.GetIterator(); it.HasData(); it.Advance())
    {
        if (cadence > 0)
        {
            // A new series starts at 1, so its first packet brings the countdown to 0 and is
            // decoded. The reset to the cadence, say 3, then lets two packets go by before the
            // next one. A skipped packet is not kept for a later batch.
            uint32_t* countdown = mCadenceCountdowns.GetValue(it.GetKey());
            if (!countdown)
                countdown = mCadenceCountdowns.PutReturningValue(it.GetKey(), 1);
            if (!countdown || --*countdown > 0)
                continue;
            *countdown = cadence;
        }
        // The packet's buffer is held for the call, whatever the subclass does to the tables meanwhile.
        const ConstByteBufferRef data = it.GetValue().data;
        if (data)
            (void)ParsePacket(data->GetBytes(), false);
    }
    mBatchPackets.Clear();
}

void UDPPacketReceiver::MeterDataExpired()
{
    const uint64_t now = GetRunTimeMicros();
    for (auto it = mLastPackets.GetIterator(); it.HasData(); it.Advance())
    {
        if (now < it.GetValue().expTime)
            continue;
        // The reference is taken before the removal, which destroys the table entry. The series is
        // already forgotten when the subclass is called, and the cadence does not apply to expired
        // packets.
        const ConstByteBufferRef data = it.GetValue().data;
        if (mLastPackets.Remove(it.GetKey()).IsSuccess() && data)
            (void)ParsePacket(data->GetBytes(), true);
    }
}

status_t UDPPacketReceiver::ParsePacket(std::span<const uint8_t> packet, bool isExpired)
{
    UDPPacketHeaderInfo header;
    // This comes first because the read of byte 0 and the cut at the header size in Inflate rely
    // on a packet that is long enough.
    OSTRUM_RETURN_ON_ERROR(header.SetFromPacket(packet));
    if (packet[0] == kCompressedMeterPacketKind)
        OSTRUM_RETURN_ON_ERROR(Inflate(packet, packet));
    HandleMeterPacket(packet, isExpired);
    return kSuccess;
}

status_t UDPPacketReceiver::Inflate(std::span<const uint8_t> packet, std::span<const uint8_t>& plain)
{
    const std::span<const uint8_t> body = packet.subspan(kMeterPacketHeaderSize);
    // The sum is done in 64 bits so that the check below sees the true size before it is narrowed
    // to 32 bits. A body of 100 bytes gets room for 3000.
    const uint64_t capacity = kInflateRatio * body.size() + kInflateSlack;
    if (capacity + kMeterPacketHeaderSize > UINT32_MAX)
        return kBadData;
    OSTRUM_RETURN_ON_ERROR(mInflateBuffer.SetNumBytes(static_cast<uint32_t>(capacity + kMeterPacketHeaderSize), false));

    // In and out: uncompress takes the room available here and leaves the number of bytes written.
    // Too little room is an error, not a shortened result.
    uLongf inflated = static_cast<uLongf>(capacity);
    const int result = uncompress(mInflateBuffer.GetBuffer() + kMeterPacketHeaderSize, &inflated, body.data(),
                                  static_cast<uLong>(body.size()));
    if (result != Z_OK)
    {
        std::printf("UDPPacketReceiver::ParsePacket():  uncompress() failed! (ret=%i numBytesToInflate=%u "
                    "destLen=%u)\n",
                    result, static_cast<unsigned>(body.size()), static_cast<unsigned>(inflated));
        return kBadData;
    }
    // The header travels uncompressed, so it is copied in front of the inflated body. The
    // resulting span points into mInflateBuffer and holds only until the next compressed packet.
    std::copy_n(packet.begin(), kMeterPacketHeaderSize, mInflateBuffer.GetBuffer());
    plain = std::span<const uint8_t>(mInflateBuffer.GetBuffer(), kMeterPacketHeaderSize + inflated);
    return kSuccess;
}

void UDPPacketReceiver::SystemClockReceived(uint64_t) {}

void UDPPacketReceiver::WantedStreamsChanged()
{
    mWantedStreamsDirty = true;
    if (!mRequestBatchNestCount.IsInBatch())
        UpdateWantedStreams();
}

void UDPPacketReceiver::SetUpstreamConnected(bool connected)
{
    if (connected == mUpstreamConnected)
        return;
    mUpstreamConnected = connected;
    WantedStreamsChanged();
}

void UDPPacketReceiver::SetClockStreamWanted(bool wanted)
{
    if (wanted == mClockStreamWanted)
        return;
    mClockStreamWanted = wanted;
    WantedStreamsChanged();
}

void UDPPacketReceiver::UpdateWantedStreams()
{
    if (!mWantedStreamsDirty)
        return;
    // Cleared before the work, so a socket that fails to open does not leave the flag set.
    mWantedStreamsDirty = false;

    // Stays empty while disconnected or when nothing is wanted, which makes the last loop close
    // every open stream.
    Hashtable<uint8_t, RoleSet> wanted;
    if (mUpstreamConnected && IsAnythingWanted())
    {
        if (mClockStreamWanted)
            (void)wanted.Put(kClockMeterStream, RoleSet{kClockPacketRole});
        for (auto it = mGeometry.locations.GetIterator(kIterateWithoutRegistering); it.HasData(); it.Advance())
        {
            if (!IsBlockWanted(it.GetKey()))
                continue;
            // Blocks that share a group share a stream: pages 0 and 2 of group 3 give stream 3 the
            // roles 0 and 2.
            if (RoleSet* roles = wanted.FindOrInsert(it.GetValue().group))
                roles->SetBit(it.GetValue().page);
        }
    }
    for (auto it = wanted.GetIterator(kIterateWithoutRegistering); it.HasData(); it.Advance())
        (void)SetStreamWantedRoles(it.GetKey(), it.GetValue());
    for (auto it = mStreamSockets.GetIterator(); it.HasData(); it.Advance())
        if (!wanted.ContainsKey(it.GetKey()))
            (void)SetStreamWantedRoles(it.GetKey(), RoleSet());
}

status_t UDPPacketReceiver::SetStreamWantedRoles(uint8_t meterStream, const RoleSet& roles)
{
    if (!roles.AreAnyBitsSet())
    {
        (void)mPanickedStreams.Remove(meterStream);
        (void)mWantedRoles.Remove(meterStream);
        (void)mStreamSockets.Remove(meterStream); // stops the stream's thread
        return kSuccess;
    }
    // A stream that is already open keeps its socket; only its roles are replaced.
    if (!mStreamSockets.ContainsKey(meterStream))
    {
        MulticastUDPSocketObjectRef socket;
        if (mSocketProvider)
            socket = mSocketProvider->CreateMulticastUDPSocketObject(this, mGeometry, meterStream);
        if (!socket)
            return kIOError;
        if (!mStreamSockets.Put(meterStream, std::move(socket)))
            return kOutOfMemory;
    }
    return mWantedRoles.Put(meterStream, roles) ? kSuccess : kOutOfMemory;
}

void UDPPacketReceiver::SetSocketProvider(IMulticastUDPSocketProvider* socketProvider)
{
    // The old provider's sockets go before the pointer changes. Within a request batch the streams
    // then stay closed until UpdateWantedStreams runs.
    CloseAllStreams();
    mSocketProvider = socketProvider;
    WantedStreamsChanged();
}

void UDPPacketReceiver::CloseAllStreams()
{
    mPanickedStreams.Clear();
    mWantedRoles.Clear();
    // Taken apart entry by entry: a socket object's destructor joins its thread, and must find the tables whole.
    while (mStreamSockets.HasItems())
        (void)mStreamSockets.RemoveFirst();
}

void UDPPacketReceiver::SetStreamIsPanicked(uint8_t meterStream, bool isPanicked)
{
    if (isPanicked)
        (void)mPanickedStreams.AddKey(meterStream);
    else
        (void)mPanickedStreams.Remove(meterStream);
    OSTRUM_LOG(LogLevel::Info, "UDPPacketReceiver:  Meter stream %u is %s (panic count is now %u/%u)\n",
               unsigned{meterStream}, isPanicked ? "now PANICKED" : "no longer panicked", mPanickedStreams.GetCount(),
               mStreamSockets.GetCount());
    // Comparing counts is enough because closing a stream also removes its panic mark. With 3 open
    // streams, 2 marks give false and the third gives true; with none open the result is false.
    const bool all = mStreamSockets.HasItems() && mStreamSockets.GetCount() == mPanickedStreams.GetCount();
    if (all != mAllStreamsPanicked)
    {
        // Stored before the call, so a subclass that asks AreAllStreamsPanicked from inside it
        // gets the new state.
        mAllStreamsPanicked = all;
        AllStreamsPanickedChanged(all);
    }
}

} // namespace zentcommon
