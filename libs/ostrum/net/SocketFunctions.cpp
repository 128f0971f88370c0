/*
 * Opens TCP sockets and hands them out as pooled references. CreateOstrumSocket is the common
 * start for listeners and outgoing connections; accepted connections and local pairs wrap a handle
 * that the platform has already made. Connect takes one of two routes: a plain blocking connect
 * when there is no limit, or ConnectAsync, a wait in a SocketMultiplexer and CompleteAsyncConnect
 * when there is one. The loopback pair is built from the same listen, connect and accept calls. A
 * step that fails drops the reference, so callers of the opening functions test the returned
 * reference.
 */
#include "ostrum/net/SocketFunctions.h"

#include "ostrum/base/Arithmetic.h"
#include "ostrum/base/Log.h"
#include "ostrum/net/SocketMultiplexer.h"
#include "ostrum/net/SocketTransfer.h"
#include "ostrum/text/FormatText.h"

#include <array>

namespace ostrum
{
namespace
{

// Reads the platform's last error code, so it has to run straight after the failed call, before
// another socket call can replace that code.
status_t LastSocketErrorStatus()
{
    return platform::SocketErrorStatus(platform::GetLastSocketError());
}

platform::SocketAddress MakeSocketAddress(const IPAddress& address, uint16_t port)
{
    platform::SocketAddress socketAddress;
    socketAddress.family = platform::AddressFamily::kIPv6;
    IPAddressToSockAddr(address, socketAddress);
    socketAddress.port = port;
    return socketAddress;
}

/// Waits for a connect under way until `deadline`; on success the socket is blocking again.
bool FinishConnect(const ConstSocketRef& socket, uint64_t deadline)
{
    const int32_t handle = GetSocketHandle(socket);
    SocketMultiplexer multiplexer;
    // Both registrations are repeated on each pass because a wait leaves an empty set to fill; a
    // wait cut short by a signal gives 0 and simply comes round again. With a limit of 0 the
    // deadline is already reached here, so a connect still pending counts as failed.
    while (GetRunTimeMicros() < deadline)
    {
        (void)multiplexer.RegisterSocket(handle, SocketMultiplexer::kWriteReady);
        (void)multiplexer.RegisterSocket(handle, SocketMultiplexer::kExceptionRaised);
        if (multiplexer.WaitForEvents(deadline) < 0 ||
            multiplexer.IsSocketSignalled(handle, SocketMultiplexer::kExceptionRaised))
            return false;
        // Being writable does not yet mean connected, so CompleteAsyncConnect has the last word,
        // and blocking mode is restored after it has agreed.
        if (multiplexer.IsSocketSignalled(handle, SocketMultiplexer::kWriteReady))
            return CompleteAsyncConnect(socket).IsSuccess() && SetSocketBlockingEnabled(socket, true).IsSuccess();
    }
    return false;
}

/// The socket of a bounded connect, or null; `made` tells whether a socket existed at all.
ConstSocketRef ConnectWithin(const IPAddress& address, uint16_t port, uint64_t maxConnectMicros, bool& made)
{
    // Taken before the socket is opened, so set-up time counts against the limit. A plain sum
    // could wrap for a huge limit and give a deadline in the past.
    const uint64_t deadline = SaturatingAdd(GetRunTimeMicros(), maxConnectMicros);
    bool isReady = false;
    ConstSocketRef socket = ConnectAsync(address, port, isReady);
    // Recorded before the reset below, so that a connect that timed out is not logged as a socket
    // that could not be opened.
    made = !socket.IsNull();
    if (socket && !isReady && !FinishConnect(socket, deadline))
        socket.Reset();
    return socket;
}

ConstSocketRef ConnectBlocking(const IPAddress& address, uint16_t port, bool& made)
{
    ConstSocketRef socket = CreateOstrumSocket(SocketKind::kStream);
    made = !socket.IsNull();
    // The socket is still in blocking mode here, so the call returns with the outcome decided, and
    // a result other than kConnected drops the socket.
    if (socket && platform::ConnectSocket(GetSocketHandle(socket), MakeSocketAddress(address, port)) !=
                      platform::ConnectStart::kConnected)
        socket.Reset();
    return socket;
}

// Without `errorsOnly` these texts finish the line that Connect began, so they carry no title.
// With it no line was begun, so a failure names the title itself and success stays silent.
void LogConnectOutcome(bool connected, bool made, const char* title, bool errorsOnly, const char* target)
{
    if (title == nullptr)
        return;
    if (connected)
    {
        if (!errorsOnly)
            LogPlain(LogLevel::Info, "Connected!\n");
    }
    else if (!made)
    {
        if (errorsOnly)
            OSTRUM_LOG(LogLevel::Info, "%s: socket() failed!\n", title);
        else
            LogPlain(LogLevel::Info, "socket() failed!\n");
    }
    else if (errorsOnly)
        OSTRUM_LOG(LogLevel::Info, "%s: connect() to %s failed!\n", title, target);
    else
        LogPlain(LogLevel::Info, "Connection failed!\n");
}

} // namespace

ConstSocketRef CreateOstrumSocket(SocketKind kind)
{
    ConstSocketRef socket = GetConstSocketRefFromPool(platform::OpenSocket(
        kind == SocketKind::kStream ? platform::SocketType::kStream : platform::SocketType::kDatagram));
    const int32_t handle = GetSocketHandle(socket);
    // A failure here costs the mapped IPv4 peers but not the socket, which is why it is logged and
    // not returned.
    if (handle >= 0 && !platform::SetSocketOption(handle, platform::SocketOption::kIPv6Only, 0))
        OSTRUM_LOG(LogLevel::Debug, "Could not disable v6-only mode for socket %i [%s]\n", static_cast<int>(handle),
                   LastSocketErrorStatus().Describe());
    return socket;
}

ConstSocketRef CreateAcceptingSocket(uint16_t port, int32_t backlog, uint16_t* optRetPort,
                                     const IPAddress& optInterfaceIP, bool reuseClosingPort)
{
    ConstSocketRef socket = CreateOstrumSocket(SocketKind::kStream);
    const int32_t handle = GetSocketHandle(socket);
    // Has to come before the bind, which is the call that consults the option. Its result is
    // ignored: if it did not take, the bind decides.
    if (handle >= 0 && reuseClosingPort)
        (void)platform::SetSocketOption(handle, platform::SocketOption::kReuseAddress, 1);
    // Evaluated left to right: no bind without a handle, no listen without a bind. Returning here
    // lets go of the local reference to the half-made socket.
    if (handle < 0 || !platform::BindSocket(handle, MakeSocketAddress(optInterfaceIP, port)) ||
        !platform::ListenOnSocket(handle, backlog))
        return ConstSocketRef();
    if (optRetPort)
    {
        // Asked after the bind, because with `port` 0 the number exists from then on. A port of 0
        // given back means that it could not be read, though the listener works.
        platform::SocketAddress bound;
        *optRetPort = platform::GetLocalAddress(handle, bound) ? bound.port : 0;
    }
    return socket;
}

ConstSocketRef Accept(const ConstSocketRef& listener, IPAddress* optRetLocalAddress)
{
    if (!HasSocketHandle(listener))
        return ConstSocketRef();
    ConstSocketRef socket = GetConstSocketRefFromPool(platform::AcceptConnection(GetSocketHandle(listener)));
    if (socket && optRetLocalAddress)
    {
        // Set to the invalid address first, so an unreadable local address does not leave an old
        // value with the caller. When no connection was accepted the caller's variable is not
        // touched.
        platform::SocketAddress local;
        *optRetLocalAddress = InvalidIPAddress;
        if (platform::GetLocalAddress(GetSocketHandle(socket), local))
            SockAddrToIPAddress(local, *optRetLocalAddress);
    }
    return socket;
}

ConstSocketRef Connect(const IPAddress& address, uint16_t port, const char* optDebugHostName, const char* optLogTitle,
                       bool errorsOnly, uint64_t maxConnectMicros)
{
    std::array<char, kIPAddressTextSize> addressText;
    FormatIPAddress(address, false, addressText);
    std::array<char, 512> target;
    // The brackets keep the colons of an IPv6 address apart from the port: host name "example" and
    // port 80 give "[example]:80".
    FormatText(target, "[%s]:%u", optDebugHostName ? optDebugHostName : addressText.data(),
               static_cast<unsigned>(port));

    if (optLogTitle && !errorsOnly)
    {
        OSTRUM_LOG(LogLevel::Info, "%s: Connecting to %s: ", optLogTitle, target.data());
        // The line has no end yet, and the connect below may block for long, so it is flushed to
        // show what is being waited for.
        LogFlush();
    }

    bool made = false;
    ConstSocketRef socket = maxConnectMicros == kTimeNever ? ConnectBlocking(address, port, made)
                                                           : ConnectWithin(address, port, maxConnectMicros, made);
    LogConnectOutcome(!socket.IsNull(), made, optLogTitle, errorsOnly, target.data());
    return socket;
}

ConstSocketRef ConnectAsync(const IPAddress& address, uint16_t port, bool& isReady)
{
    ConstSocketRef socket = CreateOstrumSocket(SocketKind::kStream);
    const int32_t handle = GetSocketHandle(socket);
    // Non-blocking mode must be set before the connect starts, or ConnectSocket would hold the
    // caller until the outcome is known.
    if (handle < 0 || !platform::SetSocketBlocking(handle, false))
        return ConstSocketRef();
    switch (platform::ConnectSocket(handle, MakeSocketAddress(address, port)))
    {
        // `isReady` is written where a socket is returned; with a null result it keeps the value
        // the caller gave it.
        case platform::ConnectStart::kConnected: isReady = true; return socket;
        case platform::ConnectStart::kPending: isReady = false; return socket;
        case platform::ConnectStart::kFailed: break;
    }
    return ConstSocketRef();
}

status_t CompleteAsyncConnect(const ConstSocketRef& socket)
{
    if (!HasSocketHandle(socket))
        return kBadArgument;
    int32_t result = 0;
    // Sends zero bytes: nothing goes to the peer, but the platform reports whether the socket is
    // connected. An interrupted call says nothing about the connection and is repeated.
    do
        result = platform::SendBytes(GetSocketHandle(socket), nullptr, 0);
    while (result < 0 && platform::IsInterruptedError(platform::GetLastSocketError()));
    return result == 0 ? kSuccess : LastSocketErrorStatus();
}

status_t CreateConnectedSocketPair(ConstSocketRef& first, ConstSocketRef& second, bool blocking)
{
    uint16_t port = 0;
    // The platform chooses the port, which comes back in `port`. A backlog of 1 is enough, and
    // lets the connect below complete before Accept is called, so one thread can play both sides.
    first = CreateAcceptingSocket(0, 1, &port, LocalhostIPv6Address);
    if (first)
        second = Connect(LocalhostIPv6Address, port, nullptr, nullptr, true);
    // The accepted connection takes the listener's place in `first`, so the listener is let go
    // once it has served its single connection.
    if (second)
        first = Accept(first);
    if (!first || !second || SetSocketBlockingEnabled(first, blocking).IsError() ||
        SetSocketBlockingEnabled(second, blocking).IsError())
    {
        first.Reset();
        second.Reset();
        return kIOError;
    }
    (void)SetSocketDelayedSendEnabled(first, false);
    (void)SetSocketDelayedSendEnabled(second, false);
    return kSuccess;
}

status_t CreateWakeupSocketPair(ConstSocketRef& first, ConstSocketRef& second, bool blocking)
{
    platform::SocketHandle firstHandle = platform::kNoSocket;
    platform::SocketHandle secondHandle = platform::kNoSocket;
    // Without a local pair the loopback one stands in, with the same blocking mode and the same
    // cleared references on failure.
    if (!platform::OpenLocalSocketPair(firstHandle, secondHandle))
        return CreateConnectedSocketPair(first, second, blocking);
    // Both handles are wrapped before either is checked, so that if one step fails the resets
    // below give up both ends.
    first = GetConstSocketRefFromPool(firstHandle);
    second = GetConstSocketRefFromPool(secondHandle);
    if (!first || !second || SetSocketBlockingEnabled(first, blocking).IsError() ||
        SetSocketBlockingEnabled(second, blocking).IsError())
    {
        first.Reset();
        second.Reset();
        return kIOError;
    }
    return kSuccess;
}

IPAddress GetPeerIPAddress(const ConstSocketRef& socket, bool expandLoopback, uint16_t* optRetPort)
{
    IPAddress result = InvalidIPAddress;
    platform::SocketAddress peer;
    // On these failures `optRetPort` is left as it was, so the port counts only when the returned
    // address is valid.
    if (!HasSocketHandle(socket) || !platform::GetPeerAddress(GetSocketHandle(socket), peer) ||
        peer.family != platform::AddressFamily::kIPv6)
        return result;
    SockAddrToIPAddress(peer, result);
    if (optRetPort)
        *optRetPort = peer.port;
    if (expandLoopback)
        result.ReplaceLoopbackWithLocalAddress();
    return result;
}

} // namespace ostrum
