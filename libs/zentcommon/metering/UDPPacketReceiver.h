#pragma once

#include "ostrum/base/NestCount.h"
#include "ostrum/base/Status.h"
#include "ostrum/containers/BitChord.h"
#include "ostrum/containers/Hashtable.h"
#include "ostrum/containers/ValueOrderedHashtable.h"
#include "ostrum/containers/Void.h"
#include "ostrum/message/ByteBuffer.h"
#include "zentcommon/UsingOstrum.h"
#include "zentcommon/metering/MeterGeometry.h"
#include "zentcommon/metering/MeterPackets.h"
#include "zentcommon/metering/MulticastUDPSocketProvider.h"

#include <cstdint>
#include <span>

/// The message-thread side of the meter streams, and the base of the multicast meter gateway. It works out which
/// streams and which packet roles within them its subclass wants, and opens and closes the streams' sockets through
/// its provider to match; it filters the packets that the sockets hand over (system, stream, role, sequence), keeps
/// only the newest packet of each series per batch, remembers the last packet of each series so that its readings
/// can be withdrawn when the series expires, follows the senders' system clocks, keeps track of streams that stopped
/// delivering, and hands each packet, inflated when it came compressed, to its subclass. It knows nothing of control
/// points.
///
/// Costs: one table entry per open stream, per known series and per sender; compressed packets are inflated into one
/// buffer that lives as long as the receiver, at most 20 bytes per compressed byte plus 1000.
///
/// Threads: the dispatch thread of the socket provider only, without locks. The socket objects hold a plain pointer
/// back; the receiver outlives them because letting go of a stream (and the destructor) drops their last reference.
///
/// Two process-wide settings are read once, by the first receiver made: the switch "debug_meters" (print every
/// packet; the subclass may want every block) and the text setting "disable_receive_meter_packets_cadence" (decode
/// only the first and then every n-th packet of a series, and pass the clock on at every n-th batch; 2 for a value
/// that is not positive), for tests of slow consumers.
namespace zentcommon
{

class UDPPacketReceiver : public IUDPPacketReceiver
{
public:
    /// Bit n stands for packet role n.
    using RoleSet = BitChord<256>;

    /// Copies the geometry. Opens nothing: the streams follow at the first UpdateWantedStreams.
    UDPPacketReceiver(const MeterGeometry& geometry, IMulticastUDPSocketProvider* socketProvider);

    /// Closes every stream.
    ~UDPPacketReceiver() override;

    UDPPacketReceiver(const UDPPacketReceiver&) = delete;
    UDPPacketReceiver& operator=(const UDPPacketReceiver&) = delete;

    // --- the metering sockets' calls -------------------------------------------------------------------------------

    void BeginMeterDataBatch() override {}

    /// Takes the packet into the batch when the upstream is connected, it is of this system, of a wanted stream and
    /// role, and new in its series. Every packet that passes the system and role filters refreshes its sender's clock.
    void MeterDataReceived(const ReceivedMeterData& packet) override;

    /// Passes the clock of the best sender on (the shortest period, then the latest clock) and forgets senders silent
    /// for more than 5000 periods (in microseconds); then decodes the newest packet of each series of the batch, in
    /// the order in which the series first appeared in it, and empties the batch.
    void EndMeterDataBatch() override;

    /// Hands the last packet of each series that has expired to the subclass once more, marked expired, and forgets
    /// the series, so that its next packet starts it anew.
    void MeterDataExpired() override;

    /// Tells the subclass when all open streams have come to be panicked, or no longer are. Starts out as all
    /// panicked, so the first report that leaves a stream delivering says so.
    void SetStreamIsPanicked(uint8_t meterStream, bool isPanicked) override;

    // --- the receiver's own operations -----------------------------------------------------------------------------

    /// Checks the header, inflates a compressed body and calls HandleMeterPacket with the plain packet. "Bad Data"
    /// for fewer than 22 bytes, a wrong kind or magic, or a body that does not inflate into 20 n + 1000 bytes;
    /// "Out of Memory" when the inflate buffer cannot grow.
    [[nodiscard]] status_t ParsePacket(std::span<const uint8_t> packet, bool isExpired);

    /// When marked dirty: opens, updates and closes the stream sockets to match the wanted streams and roles (the
    /// clock stream when wanted, and the stream and role of each wanted block), while the upstream is connected and
    /// anything is wanted at all. A stream whose socket could not be opened is tried again at the next change.
    void UpdateWantedStreams();

    /// Whether the clock stream (stream 255, role 0) is wanted; a change takes effect at once outside a request batch.
    void SetClockStreamWanted(bool wanted);

    /// Gives one stream its roles: no roles close it; "I/O Error" when its socket cannot be opened, "Out of Memory"
    /// when a table cannot grow.
    [[nodiscard]] status_t SetStreamWantedRoles(uint8_t meterStream, const RoleSet& roles);

    /// Closes every stream and opens them again as wanted through another provider (none: no stream opens), for a
    /// receiver that outlives the provider that made it.
    void SetSocketProvider(IMulticastUDPSocketProvider* socketProvider);
    IMulticastUDPSocketProvider* GetSocketProvider() const { return mSocketProvider; }

    const MeterGeometry& GetGeometry() const { return mGeometry; }
    bool IsClockStreamWanted() const { return mClockStreamWanted; }
    bool IsUpstreamConnected() const { return mUpstreamConnected; }
    bool AreAllStreamsPanicked() const { return mAllStreamsPanicked; }

    /// The roles wanted of an open stream; null for a stream that has no socket.
    const RoleSet* GetWantedRoles(uint8_t meterStream) const { return mWantedRoles.GetValue(meterStream); }
    uint32_t GetNumOpenStreams() const { return mStreamSockets.GetCount(); }

    /// Whether the switch "debug_meters" was set when the first receiver was made.
    static bool IsDebugMetersOn();

protected:
    /// Whether a block of the geometry holds readings that are wanted.
    virtual bool IsBlockWanted(const BlockAddressSet& block) const = 0;

    /// Whether anything at all is wanted; while not, every stream closes.
    virtual bool IsAnythingWanted() const { return true; }

    /// One plain packet, header included (byte 0 stays 'Z' for one that came compressed). An expired packet is the
    /// last of a series that stopped: its readings are to be withdrawn. The bytes are valid only during the call.
    virtual void HandleMeterPacket(std::span<const uint8_t> packet, bool isExpired) = 0;

    /// The system clock of the best sender, in nanoseconds, once per batch that had senders.
    virtual void SystemClockReceived(uint64_t sysClock);

    virtual void AllStreamsPanickedChanged(bool allPanicked) = 0;

    /// Marks the wanted streams for recomputation, which happens at once outside a request batch; a subclass that
    /// ends its outermost request batch calls UpdateWantedStreams itself.
    void WantedStreamsChanged();

    /// While disconnected no packet is taken and every stream closes. A change marks the wanted streams.
    void SetUpstreamConnected(bool connected);

    /// The nesting depth of the subclass's request batches.
    NestCount mRequestBatchNestCount;

private:
    struct SenderClock
    {
        uint64_t sysClock = 0;
        uint64_t receivedAt = 0;
        uint16_t period = 0;
    };
    static int CompareSenders(const SenderClock& a, const SenderClock& b, void*);

    using PacketTable = Hashtable<uint32_t, ReceivedMeterData>;

    bool IsPacketWanted(const UDPPacketHeaderInfo& header) const;
    void PassClockOn();
    void DecodeBatch();
    [[nodiscard]] status_t Inflate(std::span<const uint8_t> packet, std::span<const uint8_t>& plain);
    void CloseAllStreams();

    const MeterGeometry mGeometry;
    bool mUpstreamConnected = true;
    bool mClockStreamWanted = false;
    Hashtable<uint8_t, MulticastUDPSocketObjectRef> mStreamSockets;
    Hashtable<uint8_t, Void> mPanickedStreams;
    Hashtable<uint8_t, RoleSet> mWantedRoles;
    PacketTable mBatchPackets; ///< the newest accepted packet of each series since the last batch end
    PacketTable mLastPackets;  ///< the last accepted packet of each series
    ValueOrderedHashtable<IPAddressAndPort, SenderClock> mSenders{&CompareSenders};
    IMulticastUDPSocketProvider* mSocketProvider;
    bool mWantedStreamsDirty = true;
    Hashtable<uint32_t, uint32_t> mCadenceCountdowns;
    ByteBuffer mInflateBuffer;
    bool mAllStreamsPanicked = true;
    uint32_t mClockCadenceCounter = 0;
};

} // namespace zentcommon
