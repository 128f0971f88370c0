#pragma once

#include "ostrum/base/Status.h"
#include "ostrum/net/IPAddress.h"
#include "ostrum/net/Socket.h"

#include <cstdint>

/// Moving bytes over sockets, UDP sockets and multicast membership, and the small options the library sets. A null
/// reference or a negative handle counts as no socket.
///
/// Transfers return the bytes moved, 0 when nothing can move now (only in non-blocking mode), or -1 for the end of
/// the socket: an error, or an orderly close by the peer. They repeat a call that a signal interrupted, never raise a
/// signal for a peer that has gone, and leave the platform's error code for the caller. Status functions answer "Bad
/// Argument" for a missing socket and the platform's text for a failed call. Any thread, for a socket that it owns.
namespace ostrum
{

int32_t ReceiveData(const ConstSocketRef& socket, void* buffer, uint32_t size, bool blocking);
int32_t SendData(const ConstSocketRef& socket, const void* bytes, uint32_t size, bool blocking);

/// One datagram, and optionally its sender (IPv4 senders in the internal form). An empty datagram gives 0 and still
/// tells the sender.
int32_t ReceiveDataUDP(const ConstSocketRef& socket, void* buffer, uint32_t size, bool blocking,
                       IPAddress* optFromAddress = nullptr, uint16_t* optFromPort = nullptr);

/// One datagram to the destination; the invalid address and port 0 mean the connected peer, and either left unset is
/// taken from it. A multicast destination with an interface index is sent through that interface, for this datagram
/// only, so two threads must not send on one socket at once.
int32_t SendDataUDP(const ConstSocketRef& socket, const void* bytes, uint32_t size, bool blocking,
                    const IPAddress& destination = InvalidIPAddress, uint16_t port = 0);

/// A dual-stack datagram socket that unreachable-port replies do not disturb and that hears only groups it joined.
ConstSocketRef CreateUDPSocket();

/// Binds to `port` (0: the platform chooses, and `optRetPort` tells which) on the given local address or on all.
/// `allowShared` lets several sockets bind the same port.
status_t BindUDPSocket(const ConstSocketRef& socket, uint16_t port, uint16_t* optRetPort = nullptr,
                       const IPAddress& optFrom = InvalidIPAddress, bool allowShared = false);

/// Joins or leaves an IPv6 group on the group address's interface (none: the platform chooses).
status_t AddSocketToMulticastGroup(const ConstSocketRef& socket, const IPAddress& group);
status_t RemoveSocketFromMulticastGroup(const ConstSocketRef& socket, const IPAddress& group);

/// The interface through which multicast leaves (IPAddress::kNoInterfaceIndex: the platform chooses).
status_t SetSocketMulticastSendInterfaceIndex(const ConstSocketRef& socket, uint32_t interfaceIndex);
status_t SetSocketMulticastTimeToLive(const ConstSocketRef& socket, uint8_t hops);

status_t SetSocketBlockingEnabled(const ConstSocketRef& socket, bool enabled);

/// Enabled means Nagle's algorithm may hold small writes back.
status_t SetSocketDelayedSendEnabled(const ConstSocketRef& socket, bool enabled);

status_t SetSocketReceiveBufferSize(const ConstSocketRef& socket, uint32_t bytes);

/// The socket-level options that callers may set directly.
enum class SocketLevelOption
{
    kReceiveBufferSize,
    kSendBufferSize,
    kReuseAddress,
    kKeepAlive,
};
status_t SetSocketOption(const ConstSocketRef& socket, SocketLevelOption option, int32_t value);

} // namespace ostrum
