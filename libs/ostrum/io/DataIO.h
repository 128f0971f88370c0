#pragma once

#include "ostrum/base/Clock.h"
#include "ostrum/base/NotCopyable.h"
#include "ostrum/base/Status.h"
#include "ostrum/containers/Ref.h"
#include "ostrum/containers/RefCountable.h"
#include "ostrum/net/IPAddress.h"
#include "ostrum/net/Socket.h"

#include <cstdint>

/// The byte streams under every gateway: a DataIO moves raw bytes and names the sockets that an event loop must watch
/// for it. Packet data I/Os move whole datagrams and know their peers; seekable ones can be positioned.
///
/// Every Read, Write, ReadFrom and WriteTo returns the bytes moved (above 0), 0 when nothing can move now (a
/// non-blocking socket would block, or 0 bytes were asked for), or -1 on an error, an orderly close by the peer and,
/// for files, the end of the file.
///
/// A DataIO belongs to one gateway and is used by the thread that runs that gateway's loop; nothing here locks. Only
/// the reference count may be touched by other threads.
namespace ostrum
{

class DataIO : public RefCountable, NotCopyable
{
public:
    virtual int32_t Read(void* buffer, uint32_t size) = 0;
    virtual int32_t Write(const void* bytes, uint32_t size) = 0;

    /// How long output may stand still before the connection counts as stalled; kTimeNever for no limit.
    virtual uint64_t GetOutputStallLimit() const { return kTimeNever; }

    /// Pushes out what lower layers hold back.
    virtual void FlushOutput() = 0;

    /// Closes the stream; later transfers fail.
    virtual void Shutdown() = 0;

    /// The sockets to wait on before reading and writing; a null reference when there is none to wait on.
    virtual const ConstSocketRef& GetReadSelectSocket() const = 0;
    virtual const ConstSocketRef& GetWriteSelectSocket() const = 0;

    /// For data I/Os that keep output of their own behind the socket.
    virtual bool HasBufferedOutput() const { return false; }
    virtual void WriteBufferedOutput() {}

    /// Reads until `count` bytes have arrived or a Read gives 0 or less; returns the bytes read.
    uint32_t ReadFully(void* buffer, uint32_t count);
};

using DataIORef = Ref<DataIO>;

/// A DataIO of whole datagrams. Read takes the next datagram and remembers its sender; Write sends one datagram to
/// the send destination.
class PacketDataIO : public virtual DataIO
{
public:
    /// The largest datagram that is sent or read.
    virtual uint32_t GetMaximumPacketSize() const = 0;

    /// The sender of the datagram that the last read took.
    virtual const IPAddressAndPort& GetSourceOfLastReadPacket() const { return mLastPacketSource; }

    virtual const IPAddressAndPort& GetPacketSendDestination() const = 0;
    [[nodiscard]] virtual status_t SetPacketSendDestination(const IPAddressAndPort& destination) = 0;

    /// One datagram, with its sender in `source`.
    virtual int32_t ReadFrom(void* buffer, uint32_t size, IPAddressAndPort& source) = 0;

    /// One datagram to `destination`.
    virtual int32_t WriteTo(const void* bytes, uint32_t size, const IPAddressAndPort& destination) = 0;

    int32_t Read(void* buffer, uint32_t size) override { return ReadFrom(buffer, size, mLastPacketSource); }
    int32_t Write(const void* bytes, uint32_t size) override
    {
        return WriteTo(bytes, size, GetPacketSendDestination());
    }

protected:
    IPAddressAndPort mLastPacketSource;
};

using PacketDataIORef = Ref<PacketDataIO>;

/// Whence of SeekableDataIO::Seek.
enum class SeekOrigin : int32_t
{
    kStart = 0,
    kCurrent = 1,
    kEnd = 2,
};

/// A DataIO with a position, such as a file.
class SeekableDataIO : public virtual DataIO
{
public:
    /// Moves to `offset` from the origin: "Bad Object" when there is nothing to seek in, "Bad Argument" for a whence
    /// other than 0 to 2, the system's text when the seek fails.
    [[nodiscard]] virtual status_t Seek(int64_t offset, int32_t whence) = 0;
    [[nodiscard]] status_t Seek(int64_t offset, SeekOrigin origin)
    {
        return Seek(offset, static_cast<int32_t>(origin));
    }

    /// The position from the start, -1 when it cannot be told.
    virtual int64_t GetPosition() const = 0;

    /// The total length, found by seeking to the end and back; the position is kept. -1 when it cannot be told.
    virtual int64_t GetLength();
};

using SeekableDataIORef = Ref<SeekableDataIO>;

} // namespace ostrum
