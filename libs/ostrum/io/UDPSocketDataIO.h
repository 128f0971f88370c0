#pragma once

#include "ostrum/containers/Queue.h"
#include "ostrum/io/DataIO.h"

/// Datagrams over one UDP socket, held by counted reference. Write sends each datagram to every send destination in
/// turn; the invalid address with port 0 stands for the socket's connected peer, which is where a new DataIO sends.
/// One thread, the one that runs the socket's loop.
namespace ostrum
{

class UDPSocketDataIO : public PacketDataIO
{
public:
    /// Fits an IPv6 datagram with room for tunnel headers in an Ethernet frame.
    static constexpr uint32_t kMaximumPacketSize = 1388;

    /// Puts the socket into the asked blocking mode; a socket that refuses stays in use, blocking.
    UDPSocketDataIO(const ConstSocketRef& socket, bool blocking);
    ~UDPSocketDataIO() override = default;

    uint32_t GetMaximumPacketSize() const override { return kMaximumPacketSize; }

    /// The first destination; the invalid address with port 0 when there is none.
    const IPAddressAndPort& GetPacketSendDestination() const override;

    /// Makes `destination` the only destination.
    [[nodiscard]] status_t SetPacketSendDestination(const IPAddressAndPort& destination) override;

    const Queue<IPAddressAndPort>& GetPacketSendDestinations() const { return mSendDestinations; }

    /// Replaces the destinations; "Out of Memory" leaves them as they were.
    [[nodiscard]] status_t SetPacketSendDestinations(const Queue<IPAddressAndPort>& destinations);

    int32_t ReadFrom(void* buffer, uint32_t size, IPAddressAndPort& source) override;
    int32_t WriteTo(const void* bytes, uint32_t size, const IPAddressAndPort& destination) override;

    /// Sends the datagram to every destination. 0 without destinations; -1 when every send failed; otherwise the
    /// largest count that a send returned, so one destination that took the datagram makes the write a success.
    int32_t Write(const void* bytes, uint32_t size) override;

    void FlushOutput() override {}
    void Shutdown() override { mSocket.Reset(); }

    const ConstSocketRef& GetReadSelectSocket() const override { return mSocket; }
    const ConstSocketRef& GetWriteSelectSocket() const override { return mSocket; }

    bool IsBlocking() const { return mBlocking; }

private:
    ConstSocketRef mSocket;
    bool mBlocking = true;
    Queue<IPAddressAndPort> mSendDestinations;
};

} // namespace ostrum
