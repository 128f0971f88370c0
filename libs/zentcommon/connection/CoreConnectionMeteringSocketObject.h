#pragma once

#include "ostrum/base/Mutex.h"
#include "ostrum/containers/Hashtable.h"
#include "ostrum/containers/ObjectPool.h"
#include "ostrum/message/ByteBuffer.h"
#include "ostrum/net/Socket.h"
#include "ostrum/threads/CallbackMechanism.h"
#include "ostrum/threads/Thread.h"
#include "zentcommon/UsingOstrum.h"
#include "zentcommon/metering/MeterGeometry.h"
#include "zentcommon/metering/MeterPackets.h"
#include "zentcommon/metering/MulticastUDPSocketProvider.h"

#include <cstdint>
#include <functional>

/// One meter stream held open: a socket that has joined the stream's group and a thread of its own that receives the
/// datagrams, keeps those of its system and stream, drops repeats, notices when the stream stops and hands the
/// packets to the dispatch thread, where the receiver is called.
///
/// The thread receives into pooled 1388-byte buffers (a pool of the metering code's own) and hands them on by
/// reference. Within one pass it keeps only the newest packet of each series, and it asks for one dispatch per burst:
/// only when the hand-over table was empty. A series silent for a second expires; a stream without a kept packet
/// for three seconds is reported stopped once, and delivering again once at its next kept packet. A wake-up before
/// its time, even by a datagram that is then dropped, counts as the stream delivering.
///
/// Threads: the metering thread and the dispatch thread share only the hand-over table, under its own lock.
/// Construction, dispatch and destruction belong to the dispatch thread. Releasing the last reference stops and
/// joins the thread and closes the socket, which leaves the group; a receiver callback may do so during the object's
/// own dispatch, which then ends without reporting anything more.
///
/// The text setting "core_disable_receive_meter_packets_cadence", read by the first object made in the process,
/// keeps only one datagram in n, for tests of lossy streams.
namespace zentcommon
{

class CoreConnectionMeteringSocketObject : public IMulticastUDPSocketObject, public Thread
{
public:
    /// Event bits.
    static constexpr uint32_t kPacketsHandedOverBit = 1;
    static constexpr uint32_t kSeriesExpiredBit = 2;
    static constexpr uint32_t kStreamStoppedBit = 4;
    static constexpr uint32_t kStreamDeliveringBit = 8;

    static constexpr uint32_t kReceiveBufferBytes = 1388;
    static constexpr uint64_t kSilenceLimitMicros = 3000000;
    static constexpr uint64_t kPacketLifetimeMicros = 1000000;

    /// Starts the thread, which reports the stream delivering first. A thread that cannot start is logged, and the
    /// object then delivers nothing. `receiver` must outlive the object.
    CoreConnectionMeteringSocketObject(ICallbackMechanism* mechanism, const ConstSocketRef& socket, uint32_t systemKey,
                                       uint8_t meterStream, IUDPPacketReceiver* receiver);

    /// Stops and joins the thread; pending bits are dropped.
    ~CoreConnectionMeteringSocketObject() override;

    /// Hands the batch over, then reports expiry, stopping and delivering, in that order.
    void DispatchCallbacks(uint32_t eventBits) override;

    uint8_t GetMeterStream() const { return mMeterStream; }

protected:
    void InternalThreadEntry() override;

private:
    using PacketTable = Hashtable<uint32_t, ReceivedMeterData>;

    /// The metering thread's own state.
    struct ThreadState
    {
        PacketTable pass;   ///< what this pass keeps, newest per series
        PacketTable latest; ///< the last kept packet of each series, for repeats and expiry
        uint64_t lastPacketTime = 0;
        bool stale = false;
    };

    uint64_t NextWakeupTime(const ThreadState& state) const;
    void ReceiveDatagrams(ThreadState& state, uint64_t now);
    bool HandOver(PacketTable& pass);
    void UpdateStaleness(ThreadState& state, uint64_t now);
    /// False when the stream was closed meanwhile.
    bool DeliverBatch(const std::function<bool()>& held);

    const ConstSocketRef mSocket;
    const uint32_t mSystemKey;
    const uint8_t mMeterStream;
    IUDPPacketReceiver* const mReceiver;
    uint32_t mCadenceCounter = 0; ///< metering thread only
    bool mSocketWatched = false;

    Mutex mHandOverLock;
    PacketTable mHandOver; ///< under mHandOverLock
    PacketTable mDispatch; ///< dispatch thread only
};

/// The receive socket of one meter stream: non-blocking, bound to the stream's port with the port shared, and joined
/// to the stream's group on every usable interface (Wi-Fi included). Null for a geometry without streams, or when
/// binding or every join fails.
[[nodiscard]] ConstSocketRef CreateUDPMulticastReceiveSocket(const MeterGeometry& geometry, uint8_t meterStream);

/// What a connection module does as a socket provider: the stream's socket and its metering object, which calls
/// back through `mechanism`. Null when the socket cannot be opened or the object not allocated.
[[nodiscard]] MulticastUDPSocketObjectRef CreateMeteringSocketObject(ICallbackMechanism* mechanism,
                                                                     IUDPPacketReceiver* receiver,
                                                                     const MeterGeometry& geometry,
                                                                     uint8_t meterStream);

/// The pool of the metering threads' receive buffers, apart from the shared buffer pool. Never destroyed.
[[nodiscard]] ObjectPool<ByteBuffer>& GetMeteringByteBufferPool();

} // namespace zentcommon
