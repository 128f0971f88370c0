/*
 * Sends and receives bytes, and sets the options of sockets that are already open. Transfers
 * follow one path: check the handle, run the platform call through RepeatWhileInterrupted, then
 * let ConvertSocketResult turn the outcome into a count, 0 or -1. The datagram functions step
 * round that conversion for a result of 0, which is an empty datagram there and not a closed peer.
 * Most option setters go through SetOption, which turns a failed call into a status. Nothing is
 * kept between calls except what the platform holds for the socket, such as its multicast
 * interface and its last error code.
 */
#include "ostrum/net/SocketTransfer.h"

#include "ostrum/net/SocketFunctions.h"

namespace ostrum
{
namespace
{

using platform::SocketOption;

status_t LastSocketErrorStatus()
{
    return platform::SocketErrorStatus(platform::GetLastSocketError());
}

/// -1 for the end of the socket, 0 for nothing now, else the count. Only a failed call is asked for its error: after
/// a receive of 0 bytes the error code is stale, and a left-over would-block would hide a closed peer for ever.
int32_t ConvertSocketResult(int32_t result, uint32_t requested, bool blocking)
{
    // A transfer of no bytes that was asked for is no sign of a close: result 0 for 0 requested
    // gives 0, while result 0 for 100 requested falls through to -1.
    if (result > 0 || (result == 0 && requested == 0))
        return result;
    // In blocking mode a would-block error also ends in -1, because 0 is kept for callers that
    // come back later.
    if (result < 0 && !blocking)
    {
        const int error = platform::GetLastSocketError();
        if (platform::IsWouldBlockError(error) || platform::IsInterruptedError(error) ||
            platform::IsNoBufferSpaceError(error))
            return 0;
    }
    return -1;
}

/// Runs a socket call again for as long as a signal interrupts it.
template <typename Call>
int32_t RepeatWhileInterrupted(Call call)
{
    int32_t result = 0;
    // The error code is read after a negative result alone, since a successful call may leave an
    // older interruption code behind and repeating it would transfer twice.
    do
        result = call();
    while (result < 0 && platform::IsInterruptedError(platform::GetLastSocketError()));
    return result;
}

status_t SetOption(const ConstSocketRef& socket, SocketOption option, int32_t value)
{
    if (!HasSocketHandle(socket))
        return kBadArgument;
    return platform::SetSocketOption(GetSocketHandle(socket), option, value) ? kSuccess : LastSocketErrorStatus();
}

status_t ChangeMembership(const ConstSocketRef& socket, const IPAddress& group, bool join)
{
    if (!HasSocketHandle(socket))
        return kBadArgument;
    // Index 0 asks the platform to choose the interface, so a group address without an interface
    // index is still accepted.
    const uint32_t index = group.IsInterfaceIndexValid() ? group.GetInterfaceIndex() : 0;
    return platform::ChangeMulticastMembership(GetSocketHandle(socket), group.GetBytes(), index, join)
               ? kSuccess
               : LastSocketErrorStatus();
}

/// The multicast sending interface of the socket, or -1 when it cannot be read.
int32_t ReadMulticastSendInterface(int32_t handle)
{
    // An interface index of 0 is a real answer (the platform chooses), so failure needs a value
    // outside the valid range.
    int32_t index = -1;
    return platform::GetSocketOption(handle, SocketOption::kMulticastInterface, index) ? index : -1;
}

} // namespace

int32_t ReceiveData(const ConstSocketRef& socket, void* buffer, uint32_t size, bool blocking)
{
    if (!HasSocketHandle(socket))
        return -1;
    const int32_t handle = GetSocketHandle(socket);
    return ConvertSocketResult(RepeatWhileInterrupted([&] { return platform::ReceiveBytes(handle, buffer, size); }),
                               size, blocking);
}

int32_t SendData(const ConstSocketRef& socket, const void* bytes, uint32_t size, bool blocking)
{
    if (!HasSocketHandle(socket))
        return -1;
    const int32_t handle = GetSocketHandle(socket);
    return ConvertSocketResult(RepeatWhileInterrupted([&] { return platform::SendBytes(handle, bytes, size); }), size,
                               blocking);
}

int32_t ReceiveDataUDP(const ConstSocketRef& socket, void* buffer, uint32_t size, bool blocking,
                       IPAddress* optFromAddress, uint16_t* optFromPort)
{
    if (!HasSocketHandle(socket))
        return -1;
    const int32_t handle = GetSocketHandle(socket);
    if (optFromAddress == nullptr && optFromPort == nullptr)
    {
        const int32_t result = RepeatWhileInterrupted([&] { return platform::ReceiveBytes(handle, buffer, size); });
        // A datagram of zero bytes is valid, and ConvertSocketResult would take it for the end of
        // the socket whenever `size` is not 0.
        return result == 0 ? 0 : ConvertSocketResult(result, size, blocking);
    }

    platform::SocketAddress source;
    const int32_t result =
        RepeatWhileInterrupted([&] { return platform::ReceiveBytesFrom(handle, buffer, size, source); });
    // Includes 0, so the sender of an empty datagram is reported as well. After a failure the
    // caller's address and port stay as they were.
    if (result >= 0)
    {
        if (optFromAddress)
            SockAddrToIPAddress(source, *optFromAddress);
        if (optFromPort)
            *optFromPort = source.family == platform::AddressFamily::kOther ? 0 : source.port;
    }
    return result == 0 ? 0 : ConvertSocketResult(result, size, blocking);
}

int32_t SendDataUDP(const ConstSocketRef& socket, const void* bytes, uint32_t size, bool blocking,
                    const IPAddress& destination, uint16_t port)
{
    if (!HasSocketHandle(socket))
        return -1;
    const int32_t handle = GetSocketHandle(socket);
    // With neither address nor port the socket's own connection decides where the datagram goes,
    // so no address has to be built.
    if (port == 0 && destination == InvalidIPAddress)
    {
        const int32_t result = RepeatWhileInterrupted([&] { return platform::SendBytes(handle, bytes, size); });
        return result == 0 ? 0 : ConvertSocketResult(result, size, blocking);
    }

    platform::SocketAddress to;
    to.family = platform::AddressFamily::kIPv6;
    // The peer's address is loaded first and the parts the caller gave are written over it. With
    // port 9000 and no destination, the datagram goes to the peer's address at port 9000. A socket
    // without an IPv6 peer cannot fill the gap, hence -1.
    if (port == 0 || destination == InvalidIPAddress)
    {
        if (!platform::GetPeerAddress(handle, to) || to.family != platform::AddressFamily::kIPv6)
            return -1;
    }
    if (destination != InvalidIPAddress)
        IPAddressToSockAddr(destination, to);

    // Stays -1 unless the interface is changed below, and so tells the end of the function whether
    // there is something to put back.
    int32_t previousInterface = -1;
    if (destination.IsInterfaceIndexValid() && destination.IsMulticast())
    {
        const int32_t current = ReadMulticastSendInterface(handle);
        // Skips two option calls when the socket already sends through the right interface. If it
        // stands at 2 and the destination names 5, it is set to 5, the datagram is sent, and 2 is
        // restored.
        if (current != static_cast<int32_t>(destination.GetInterfaceIndex()))
        {
            if (SetSocketMulticastSendInterfaceIndex(socket, destination.GetInterfaceIndex()).IsError())
                return -1;
            previousInterface = current;
        }
    }
    if (port != 0)
        to.port = port;

    const int32_t sent = RepeatWhileInterrupted([&] { return platform::SendBytesTo(handle, bytes, size, to); });
    // Saved at once, because restoring the interface is another socket call and may replace the
    // code that the caller wants to read.
    const int error = platform::GetLastSocketError();
    // Must come before the interface is restored: ConvertSocketResult asks the platform for the
    // last error, which has to be the one from the send.
    const int32_t result = sent == 0 ? 0 : ConvertSocketResult(sent, size, blocking);
    if (previousInterface >= 0)
    {
        (void)SetSocketMulticastSendInterfaceIndex(socket, static_cast<uint32_t>(previousInterface));
        platform::SetLastSocketError(error);
    }
    return result;
}

ConstSocketRef CreateUDPSocket()
{
    ConstSocketRef socket = CreateOstrumSocket(SocketKind::kDatagram);
    // A datagram socket that could not be prepared is given up, not returned half set up, so a
    // non-null result has passed both steps.
    if (socket && !platform::PrepareDatagramSocket(GetSocketHandle(socket)))
        socket.Reset();
    return socket;
}

status_t BindUDPSocket(const ConstSocketRef& socket, uint16_t port, uint16_t* optRetPort, const IPAddress& optFrom,
                       bool allowShared)
{
    if (!HasSocketHandle(socket))
        return kBadArgument;
    const int32_t handle = GetSocketHandle(socket);
    // Set before the bind, which is when the platform checks for sharing. A failure is ignored
    // here and shows up as a failed bind if the port is taken.
    if (allowShared)
        (void)platform::SetSocketOption(handle, SocketOption::kReuseAddress, 1);

    platform::SocketAddress local;
    local.family = platform::AddressFamily::kIPv6;
    if (optFrom != InvalidIPAddress)
        IPAddressToSockAddr(optFrom, local);
    local.port = port;
    if (!platform::BindSocket(handle, local))
        return LastSocketErrorStatus();
    if (optRetPort)
    {
        // Reading the port back can fail after the bind has succeeded; the error is then returned
        // although the socket stays bound.
        platform::SocketAddress bound;
        if (!platform::GetLocalAddress(handle, bound))
            return LastSocketErrorStatus();
        *optRetPort = bound.family == platform::AddressFamily::kOther ? 0 : bound.port;
    }
    return kSuccess;
}

status_t AddSocketToMulticastGroup(const ConstSocketRef& socket, const IPAddress& group)
{
    return ChangeMembership(socket, group, true);
}

status_t RemoveSocketFromMulticastGroup(const ConstSocketRef& socket, const IPAddress& group)
{
    return ChangeMembership(socket, group, false);
}

status_t SetSocketMulticastSendInterfaceIndex(const ConstSocketRef& socket, uint32_t interfaceIndex)
{
    // The platform takes 0 for its own choice, so the library's marker for no interface is
    // translated before the cast.
    return SetOption(socket, SocketOption::kMulticastInterface,
                     interfaceIndex == IPAddress::kNoInterfaceIndex ? 0 : static_cast<int32_t>(interfaceIndex));
}

status_t SetSocketMulticastTimeToLive(const ConstSocketRef& socket, uint8_t hops)
{
    return SetOption(socket, SocketOption::kMulticastHops, hops);
}

status_t SetSocketBlockingEnabled(const ConstSocketRef& socket, bool enabled)
{
    if (!HasSocketHandle(socket))
        return kBadArgument;
    return platform::SetSocketBlocking(GetSocketHandle(socket), enabled) ? kSuccess : LastSocketErrorStatus();
}

status_t SetSocketDelayedSendEnabled(const ConstSocketRef& socket, bool enabled)
{
    // The platform option is the opposite of the parameter: enabling delayed sending means
    // switching no-delay off, so true becomes 0 and false becomes 1.
    return SetOption(socket, SocketOption::kNoDelay, enabled ? 0 : 1);
}

status_t SetSocketReceiveBufferSize(const ConstSocketRef& socket, uint32_t bytes)
{
    return SetSocketOption(socket, SocketLevelOption::kReceiveBufferSize, static_cast<int32_t>(bytes));
}

status_t SetSocketOption(const ConstSocketRef& socket, SocketLevelOption option, int32_t value)
{
    // Indexed by the value of SocketLevelOption, so both lists must keep the same order and
    // length: kKeepAlive is 3 and picks the fourth entry. A value added to the enum without an
    // entry here would read past the end.
    constexpr SocketOption kPlatformOptions[] = {SocketOption::kReceiveBufferSize, SocketOption::kSendBufferSize,
                                                 SocketOption::kReuseAddress, SocketOption::kKeepAlive};
    return SetOption(socket, kPlatformOptions[static_cast<size_t>(option)], value);
}

} // namespace ostrum
