#pragma once

#include "ostrum/base/Clock.h"
#include "ostrum/base/Status.h"
#include "ostrum/net/IPAddress.h"
#include "ostrum/net/Socket.h"

#include <cstdint>

/// Opening TCP sockets: listeners, accepted and outgoing connections, and the loopback pairs that wake threads. Every
/// socket is an IPv6 socket with IPv6-only off, so it serves IPv4 peers too through mapped addresses. Functions that
/// open a socket give a null reference on failure, with any half-made socket closed; a null reference or a negative
/// handle counts as no socket and is refused before any platform call. No state of their own; any thread.
namespace ostrum
{

enum class SocketKind
{
    kStream,
    kDatagram,
};

/// A dual-stack socket of the kind. Logs at debug level when dual stack cannot be set, and returns the socket anyway.
ConstSocketRef CreateOstrumSocket(SocketKind kind);

/// A listening TCP socket on `port` (0: the platform chooses, and `optRetPort` tells which), on the given local
/// address or on all. No address reuse, so a port in use fails. With `reuseClosingPort` a port that only closing
/// connections of an earlier listener made the same way still hold can be taken, so that a server that closed its
/// links can listen again at once; meant for POSIX hosts, where a port with a live listener still fails (Windows
/// would share it).
ConstSocketRef CreateAcceptingSocket(uint16_t port, int32_t backlog = 20, uint16_t* optRetPort = nullptr,
                                     const IPAddress& optInterfaceIP = InvalidIPAddress, bool reuseClosingPort = false);

/// The next connection of a listening socket, and optionally the address on our side of it.
ConstSocketRef Accept(const ConstSocketRef& listener, IPAddress* optRetLocalAddress = nullptr);

/// An outgoing TCP connection in blocking mode. With `maxConnectMicros` (kTimeNever: no limit) the connect is bounded;
/// a bounded connect that completes at once returns its socket still non-blocking. With a log title the attempt is
/// logged at info level, or only its failure when `errorsOnly` is set.
ConstSocketRef Connect(const IPAddress& address, uint16_t port, const char* optDebugHostName = nullptr,
                       const char* optLogTitle = nullptr, bool errorsOnly = true,
                       uint64_t maxConnectMicros = kTimeNever);

/// Starts a non-blocking connect. `isReady` tells whether it completed at once; otherwise wait until the socket is
/// writable and call CompleteAsyncConnect. The socket stays non-blocking.
ConstSocketRef ConnectAsync(const IPAddress& address, uint16_t port, bool& isReady);

/// Whether a connect started by ConnectAsync succeeded, once the socket is writable: the platform's text otherwise.
status_t CompleteAsyncConnect(const ConstSocketRef& socket);

/// Two connected TCP sockets over the IPv6 loopback, without delayed sending; non-blocking unless asked. "I/O Error"
/// leaves both null.
status_t CreateConnectedSocketPair(ConstSocketRef& first, ConstSocketRef& second, bool blocking = false);

/// Two connected sockets for waking a thread with a byte: a local pair where the platform has one, which costs the
/// waking side a fraction of a loopback connection's send, else CreateConnectedSocketPair's. Non-blocking unless
/// asked. "I/O Error" leaves both null.
status_t CreateWakeupSocketPair(ConstSocketRef& first, ConstSocketRef& second, bool blocking = false);

/// The connected peer's address (IPv4 peers in the internal form), or the invalid address. With `expandLoopback` a
/// loopback peer becomes the remembered local address.
IPAddress GetPeerIPAddress(const ConstSocketRef& socket, bool expandLoopback, uint16_t* optRetPort = nullptr);

} // namespace ostrum
