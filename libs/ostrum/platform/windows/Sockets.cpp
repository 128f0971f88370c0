/*
 * Implements the library's socket operations on Winsock. Handles travel as int32 values: new ones
 * enter through Adopt, and Native turns them back for each system call. Addresses are converted to
 * sockaddr_in6 on the way in and from whatever family the system reports on the way out. Most
 * operations return plain success or a byte count and leave the reason in Winsock's thread-local
 * last error, so a caller must read it before making another socket call.
 */
#include "ostrum/platform/Sockets.h"

#include "ostrum/platform/NativeSocketAddress.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <system_error>

// Winsock 2 must come before windows.h, and each header after those it needs.
#include <winsock2.h>

#include <ws2tcpip.h>

#include <mswsock.h>

#include <windows.h>

namespace ostrum::platform
{
namespace
{

struct OptionName
{
    int level;
    int name;
};

/// Indexed by SocketOption.
constexpr OptionName kOptionNames[] = {
    {IPPROTO_IPV6, IPV6_V6ONLY},       {SOL_SOCKET, SO_REUSEADDR},
    {IPPROTO_TCP, TCP_NODELAY},        {SOL_SOCKET, SO_RCVBUF},
    {SOL_SOCKET, SO_SNDBUF},           {SOL_SOCKET, SO_KEEPALIVE},
    {IPPROTO_IPV6, IPV6_MULTICAST_IF}, {IPPROTO_IPV6, IPV6_MULTICAST_HOPS},
};
// Ties the table's length to the last option, so an option added after it without a row stops the
// build. It cannot detect rows in the wrong order.
static_assert(std::size(kOptionNames) == static_cast<size_t>(SocketOption::kMulticastHops) + 1);

// Winsock takes lengths as int. A request for 3,000,000,000 bytes is cut to 2,147,483,647 instead
// of turning negative, so a caller may see fewer bytes moved than it asked for.
int ClampSize(uint32_t size)
{
    return static_cast<int>(std::min<uint32_t>(size, INT32_MAX));
}

// Any negative handle maps to INVALID_SOCKET, so the system call fails with an error instead of
// acting on a sign-extended value.
SOCKET Native(SocketHandle socket)
{
    return socket < 0 ? INVALID_SOCKET : static_cast<SOCKET>(socket);
}

/// Windows handles are pointer-wide; the library keeps them as int32, which every handle that Winsock gives out fits
/// in. One that did not would be closed rather than cut.
SocketHandle Adopt(SOCKET socket)
{
    if (socket == INVALID_SOCKET)
        return kNoSocket;
    if (socket > static_cast<SOCKET>(INT32_MAX))
    {
        closesocket(socket);
        // Set after closesocket, so that the caller finds this code and not one left by the close.
        WSASetLastError(WSAEMFILE);
        return kNoSocket;
    }
    return static_cast<SocketHandle>(socket);
}

} // namespace

int GetLastSocketError()
{
    return WSAGetLastError();
}

void SetLastSocketError(int code)
{
    WSASetLastError(code);
}

status_t SocketErrorStatus(int code)
{
    return StatusFromErrorCode({code, std::system_category()});
}

bool IsInterruptedError(int code)
{
    return code == WSAEINTR;
}

bool IsWouldBlockError(int code)
{
    return code == WSAEWOULDBLOCK;
}

bool IsNoBufferSpaceError(int code)
{
    return code == WSAENOBUFS;
}

SocketHandle OpenSocket(SocketType type)
{
    // The sockets are IPv6; IPv4 traffic can pass through them only as mapped addresses, with the
    // IPv6-only option off.
    return Adopt(socket(AF_INET6, type == SocketType::kStream ? SOCK_STREAM : SOCK_DGRAM, 0));
}

bool OpenLocalSocketPair(SocketHandle& first, SocketHandle& second)
{
    // Winsock's local-domain sockets have no socketpair.
    first = second = kNoSocket;
    return false;
}

void CloseSocket(SocketHandle socket)
{
    if (socket >= 0)
        closesocket(Native(socket));
}

bool MakeSocketNonInheritable(SocketHandle socket)
{
    return SetHandleInformation(reinterpret_cast<HANDLE>(Native(socket)), HANDLE_FLAG_INHERIT, 0) != 0;
}

bool SetSocketBlocking(SocketHandle socket, bool blocking)
{
    u_long nonBlocking = blocking ? 0 : 1;
    return ioctlsocket(Native(socket), FIONBIO, &nonBlocking) == 0;
}

bool SetSocketOption(SocketHandle socket, SocketOption option, int32_t value)
{
    const OptionName& name = kOptionNames[static_cast<size_t>(option)];
    const DWORD native = static_cast<DWORD>(value);
    return setsockopt(Native(socket), name.level, name.name, reinterpret_cast<const char*>(&native), sizeof native) ==
           0;
}

bool GetSocketOption(SocketHandle socket, SocketOption option, int32_t& value)
{
    const OptionName& name = kOptionNames[static_cast<size_t>(option)];
    DWORD native = 0;
    // The size goes in as the buffer's capacity and comes back as the number of bytes written,
    // which the check below relies on.
    int size = sizeof native;
    if (getsockopt(Native(socket), name.level, name.name, reinterpret_cast<char*>(&native), &size) != 0)
        return false;
    // Windows answers the no-delay flag in one byte; the zeroed rest of the word then reads as that byte.
    if (size != sizeof native && !(option == SocketOption::kNoDelay && size == 1))
        return false;
    value = static_cast<int32_t>(native);
    return true;
}

bool PrepareDatagramSocket(SocketHandle socket)
{
    // By default, an ICMP port-unreachable reply to an earlier send makes a later receive on a UDP
    // socket fail with WSAECONNRESET. Turning the report off keeps one vanished peer from
    // disturbing traffic with the others.
    BOOL reportResets = FALSE;
    DWORD returned = 0;
    return WSAIoctl(Native(socket), SIO_UDP_CONNRESET, &reportResets, sizeof reportResets, nullptr, 0, &returned,
                    nullptr, nullptr) == 0;
}

bool BindSocket(SocketHandle socket, const SocketAddress& address)
{
    const sockaddr_in6 native = ToSockAddr(address);
    return bind(Native(socket), reinterpret_cast<const sockaddr*>(&native), sizeof native) == 0;
}

bool ListenOnSocket(SocketHandle socket, int32_t backlog)
{
    return listen(Native(socket), backlog) == 0;
}

SocketHandle AcceptConnection(SocketHandle listener)
{
    sockaddr_in6 peer{};
    int size = sizeof peer;
    // The peer's address is dropped here; GetPeerAddress can fetch it from the accepted socket.
    return Adopt(accept(Native(listener), reinterpret_cast<sockaddr*>(&peer), &size));
}

ConnectStart ConnectSocket(SocketHandle socket, const SocketAddress& address)
{
    const sockaddr_in6 native = ToSockAddr(address);
    if (connect(Native(socket), reinterpret_cast<const sockaddr*>(&native), sizeof native) == 0)
        return ConnectStart::kConnected;
    // On a non-blocking socket this code means that the handshake is under way. Its outcome shows
    // up later through WaitForSockets: writable on success, exception on failure.
    return WSAGetLastError() == WSAEWOULDBLOCK ? ConnectStart::kPending : ConnectStart::kFailed;
}

bool GetLocalAddress(SocketHandle socket, SocketAddress& address)
{
    // The storage type has room for any address family, so the call does not depend on the socket
    // being IPv6.
    sockaddr_storage native{};
    int size = sizeof native;
    if (getsockname(Native(socket), reinterpret_cast<sockaddr*>(&native), &size) != 0)
        return false;
    address = FromSockAddr(reinterpret_cast<const sockaddr*>(&native));
    return true;
}

bool GetPeerAddress(SocketHandle socket, SocketAddress& address)
{
    sockaddr_storage native{};
    int size = sizeof native;
    if (getpeername(Native(socket), reinterpret_cast<sockaddr*>(&native), &size) != 0)
        return false;
    address = FromSockAddr(reinterpret_cast<const sockaddr*>(&native));
    return true;
}

int32_t SendBytes(SocketHandle socket, const void* bytes, uint32_t size)
{
    return send(Native(socket), static_cast<const char*>(bytes), ClampSize(size), 0);
}

namespace
{

/// A datagram larger than the buffer fills it and fails with WSAEMSGSIZE; other systems hand over the truncated
/// datagram. So does this, so that an oversized datagram is one bad packet rather than the end of the socket.
int32_t TruncatedDatagram(int result, uint32_t size)
{
    if (result == SOCKET_ERROR && WSAGetLastError() == WSAEMSGSIZE)
        return ClampSize(size);
    return result;
}

} // namespace

int32_t ReceiveBytes(SocketHandle socket, void* buffer, uint32_t size)
{
    // For a stream socket, 0 means that the peer closed its side in order; for a datagram socket
    // it is an empty datagram.
    return TruncatedDatagram(recv(Native(socket), static_cast<char*>(buffer), ClampSize(size), 0), size);
}

int32_t SendBytesTo(SocketHandle socket, const void* bytes, uint32_t size, const SocketAddress& destination)
{
    const sockaddr_in6 native = ToSockAddr(destination);
    return sendto(Native(socket), static_cast<const char*>(bytes), ClampSize(size), 0,
                  reinterpret_cast<const sockaddr*>(&native), sizeof native);
}

int32_t ReceiveBytesFrom(SocketHandle socket, void* buffer, uint32_t size, SocketAddress& source)
{
    sockaddr_storage native{};
    int nativeSize = sizeof native;
    const int result = recvfrom(Native(socket), static_cast<char*>(buffer), ClampSize(size), 0,
                                reinterpret_cast<sockaddr*>(&native), &nativeSize);
    const int32_t received = TruncatedDatagram(result, size);
    // The source is left untouched when the receive fails or no address was supplied. A truncated
    // datagram counts as received, so its sender is still reported.
    if (received >= 0 && nativeSize > 0)
        source = FromSockAddr(reinterpret_cast<const sockaddr*>(&native));
    return received;
}

bool ChangeMulticastMembership(SocketHandle socket, const std::array<uint8_t, 16>& group, uint32_t interfaceIndex,
                               bool join)
{
    ipv6_mreq request{};
    std::memcpy(&request.ipv6mr_multiaddr, group.data(), 16);
    // Index 0 leaves the choice of interface to the system.
    request.ipv6mr_interface = interfaceIndex;
    return setsockopt(Native(socket), IPPROTO_IPV6, join ? IPV6_ADD_MEMBERSHIP : IPV6_DROP_MEMBERSHIP,
                      reinterpret_cast<const char*>(&request), sizeof request) == 0;
}

// Returns select's result: negative on error, 0 on timeout, else the number of ready sockets. Bit
// i of a kind's mask stands for the i-th socket in that kind's span, and sockets beyond
// kMaxSocketsPerWaitKind are ignored.
int32_t WaitForSockets(const std::array<std::span<const SocketHandle>, kNumWaitKinds>& sockets,
                       std::array<uint64_t, kNumWaitKinds>& ready, uint64_t timeoutMicros)
{
    static_assert(FD_SETSIZE >= kMaxSocketsPerWaitKind);
    fd_set sets[kNumWaitKinds];
    fd_set* passed[kNumWaitKinds] = {};
    for (size_t kind = 0; kind < kNumWaitKinds; ++kind)
    {
        const size_t count = std::min(sockets[kind].size(), kMaxSocketsPerWaitKind);
        // A Winsock fd_set is a counted array of handles, not a bit mask, so it can be filled
        // directly. This skips the duplicate check of FD_SET.
        sets[kind].fd_count = static_cast<u_int>(count);
        for (size_t i = 0; i < count; ++i)
            sets[kind].fd_array[i] = Native(sockets[kind][i]);
        // Empty kinds are passed as null. If all are empty, Winsock's select fails at once instead
        // of sleeping for the timeout.
        if (count > 0)
            passed[kind] = &sets[kind];
    }

    timeval timeout{};
    timeval* timeoutPointer = nullptr;
    // UINT64_MAX waits without limit, and 0 only polls. For example, 2,500,000 splits into 2
    // seconds and 500,000 microseconds.
    if (timeoutMicros != UINT64_MAX)
    {
        timeout.tv_sec = static_cast<long>(std::min<uint64_t>(timeoutMicros / 1000000, INT32_MAX));
        timeout.tv_usec = static_cast<long>(timeoutMicros % 1000000);
        timeoutPointer = &timeout;
    }

    ready = {};
    // Winsock ignores the first argument. The call rewrites each set to hold only its ready
    // sockets, which is why the loop below tests the caller's spans against the sets.
    const int result = select(0, passed[kWaitRead], passed[kWaitWrite], passed[kWaitException], timeoutPointer);
    if (result <= 0)
        return result;
    for (size_t kind = 0; kind < kNumWaitKinds; ++kind)
        if (passed[kind] != nullptr)
            for (size_t i = 0; i < std::min(sockets[kind].size(), kMaxSocketsPerWaitKind); ++i)
                if (__WSAFDIsSet(Native(sockets[kind][i]), passed[kind]))
                    ready[kind] |= uint64_t{1} << i;
    return result;
}

} // namespace ostrum::platform
