/*
 * Wraps the BSD socket calls behind plain functions on descriptors. Internet sockets are opened as
 * IPv6, and addresses passed in are turned into sockaddr_in6 for the call and back again for
 * results. Descriptors from the OS go through Adopt, which adds the flags that the creating call
 * could not set. Most failures show only as false, a negative count or no socket, with the reason
 * left in errno, so a caller must fetch it with GetLastSocketError before making another call.
 * WaitForSockets builds a select-like wait on poll.
 */
#include "ostrum/platform/Sockets.h"

#include "ostrum/platform/NativeSocketAddress.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <system_error>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

// Without this a wildcard-bound IPv6 socket hears every group that any socket of the host joined (Linux 4.20 on).
#if defined(__linux__) && !defined(IPV6_MULTICAST_ALL)
#define IPV6_MULTICAST_ALL 29
#endif

namespace ostrum::platform
{
namespace
{

#if defined(MSG_NOSIGNAL)
// Sending on a stream whose peer has gone then fails with EPIPE instead of raising SIGPIPE, which
// would end the process by default.
constexpr int kSendFlags = MSG_NOSIGNAL;
#else
constexpr int kSendFlags = 0; // SO_NOSIGPIPE is set on each socket instead
#endif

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
// Ties the table's length to the last option. The order is not checked, so a new option needs its
// row at the position of its enumerator.
static_assert(std::size(kOptionNames) == static_cast<size_t>(SocketOption::kMulticastHops) + 1);

// Keeps a byte count within what the int32_t results can report, where negative values mean
// failure: 3000000000 becomes 2147483647.
int32_t ClampSize(uint32_t size)
{
    return static_cast<int32_t>(std::min<uint32_t>(size, INT32_MAX));
}

void SetCloseOnExec(int socket)
{
    const int flags = fcntl(socket, F_GETFD);
    if (flags >= 0)
        fcntl(socket, F_SETFD, flags | FD_CLOEXEC);
}

/// Sockets handed out by the OS without our flags get them here.
SocketHandle Adopt(int socket)
{
    // Nothing runs between the failed call and this return, so errno still holds the reason for
    // the caller.
    if (socket < 0)
        return kNoSocket;
#if !defined(__linux__)
    // Linux sets this flag in the creating call itself, which leaves no moment in which another
    // thread's fork and exec could inherit the descriptor.
    SetCloseOnExec(socket);
#endif
#if defined(SO_NOSIGPIPE)
    const int on = 1;
    setsockopt(socket, SOL_SOCKET, SO_NOSIGPIPE, &on, sizeof on);
#endif
    return socket;
}

} // namespace

int GetLastSocketError()
{
    return errno;
}

void SetLastSocketError(int code)
{
    errno = code;
}

status_t SocketErrorStatus(int code)
{
    return StatusFromErrorCode({code, std::generic_category()});
}

bool IsInterruptedError(int code)
{
    return code == EINTR;
}

// POSIX lets the two codes differ, so both are compared.
bool IsWouldBlockError(int code)
{
    return code == EAGAIN || code == EWOULDBLOCK;
}

bool IsNoBufferSpaceError(int code)
{
    return code == ENOBUFS;
}

// An IPv4 peer can be reached through such a socket only as an IPv4-mapped address, and only while
// IPV6_V6ONLY is off.
SocketHandle OpenSocket(SocketType type)
{
    const int kind = type == SocketType::kStream ? SOCK_STREAM : SOCK_DGRAM;
#if defined(__linux__)
    return Adopt(socket(AF_INET6, kind | SOCK_CLOEXEC, 0));
#else
    return Adopt(socket(AF_INET6, kind, 0));
#endif
}

bool OpenLocalSocketPair(SocketHandle& first, SocketHandle& second)
{
    // Cleared first, so that a failure leaves no stale handles in the outputs.
    first = second = kNoSocket;
    int ends[2] = {-1, -1};
#if defined(__linux__)
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return false;
#else
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0)
        return false;
#endif
    first = Adopt(ends[0]);
    second = Adopt(ends[1]);
    return true;
}

void CloseSocket(SocketHandle socket)
{
    if (socket >= 0)
        close(socket);
}

bool MakeSocketNonInheritable(SocketHandle socket)
{
    SetCloseOnExec(socket);
    return true;
}

bool SetSocketBlocking(SocketHandle socket, bool blocking)
{
    const int flags = fcntl(socket, F_GETFL);
    if (flags < 0)
        return false;
    // The flags are read and written back as a whole; setting O_NONBLOCK alone would drop the
    // other status flags, such as O_APPEND.
    return fcntl(socket, F_SETFL, blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK)) == 0;
}

bool SetSocketOption(SocketHandle socket, SocketOption option, int32_t value)
{
    // The option's numeric value is the index, with no range check, so it must be one of the
    // enumerators.
    const OptionName& name = kOptionNames[static_cast<size_t>(option)];
    const int native = value;
    return setsockopt(socket, name.level, name.name, &native, sizeof native) == 0;
}

bool GetSocketOption(SocketHandle socket, SocketOption option, int32_t& value)
{
    const OptionName& name = kOptionNames[static_cast<size_t>(option)];
    int native = 0;
    socklen_t size = sizeof native;
    // An answer of another width than int counts as failure, and the output is then left as it
    // was.
    if (getsockopt(socket, name.level, name.name, &native, &size) != 0 || size != sizeof native)
        return false;
    value = native;
    return true;
}

bool PrepareDatagramSocket([[maybe_unused]] SocketHandle socket)
{
    // Unreachable-port replies never fail later receives here, so there is nothing to switch off for them. A kernel
    // that does not know the multicast option has no such leak either, so its refusal is no failure.
#if defined(__linux__)
    const int off = 0;
    setsockopt(socket, IPPROTO_IPV6, IPV6_MULTICAST_ALL, &off, sizeof off);
#endif
    return true;
}

bool BindSocket(SocketHandle socket, const SocketAddress& address)
{
    const sockaddr_in6 native = ToSockAddr(address);
    return bind(socket, reinterpret_cast<const sockaddr*>(&native), sizeof native) == 0;
}

bool ListenOnSocket(SocketHandle socket, int32_t backlog)
{
    return listen(socket, backlog) == 0;
}

// The peer's address is dropped here and can be had from GetPeerAddress. On Linux the new socket
// starts out blocking even if the listener is not, since accept4 passes on no status flags.
SocketHandle AcceptConnection(SocketHandle listener)
{
    sockaddr_in6 peer{};
    socklen_t size = sizeof peer;
#if defined(__linux__)
    return Adopt(accept4(listener, reinterpret_cast<sockaddr*>(&peer), &size, SOCK_CLOEXEC));
#else
    return Adopt(accept(listener, reinterpret_cast<sockaddr*>(&peer), &size));
#endif
}

ConnectStart ConnectSocket(SocketHandle socket, const SocketAddress& address)
{
    const sockaddr_in6 native = ToSockAddr(address);
    if (connect(socket, reinterpret_cast<const sockaddr*>(&native), sizeof native) == 0)
        return ConnectStart::kConnected;
    // On a non-blocking socket the handshake goes on after the call. Its end, good or bad, makes
    // the socket writable, which WaitForSockets can report.
    return errno == EINPROGRESS || IsWouldBlockError(errno) ? ConnectStart::kPending : ConnectStart::kFailed;
}

bool GetLocalAddress(SocketHandle socket, SocketAddress& address)
{
    // Room for any address family, as the family of the answer is known only after the call.
    sockaddr_storage native{};
    socklen_t size = sizeof native;
    if (getsockname(socket, reinterpret_cast<sockaddr*>(&native), &size) != 0)
        return false;
    address = FromSockAddr(reinterpret_cast<const sockaddr*>(&native));
    return true;
}

bool GetPeerAddress(SocketHandle socket, SocketAddress& address)
{
    sockaddr_storage native{};
    socklen_t size = sizeof native;
    if (getpeername(socket, reinterpret_cast<sockaddr*>(&native), &size) != 0)
        return false;
    address = FromSockAddr(reinterpret_cast<const sockaddr*>(&native));
    return true;
}

// May send fewer bytes than asked, so a stream caller has to continue from the returned count; -1
// means failure.
int32_t SendBytes(SocketHandle socket, const void* bytes, uint32_t size)
{
    return static_cast<int32_t>(send(socket, bytes, static_cast<size_t>(ClampSize(size)), kSendFlags));
}

// On a stream, 0 for a non-empty buffer means that the peer has closed its sending side.
int32_t ReceiveBytes(SocketHandle socket, void* buffer, uint32_t size)
{
    return static_cast<int32_t>(recv(socket, buffer, static_cast<size_t>(ClampSize(size)), 0));
}

int32_t SendBytesTo(SocketHandle socket, const void* bytes, uint32_t size, const SocketAddress& destination)
{
    const sockaddr_in6 native = ToSockAddr(destination);
    return static_cast<int32_t>(sendto(socket, bytes, static_cast<size_t>(ClampSize(size)), kSendFlags,
                                       reinterpret_cast<const sockaddr*>(&native), sizeof native));
}

int32_t ReceiveBytesFrom(SocketHandle socket, void* buffer, uint32_t size, SocketAddress& source)
{
    sockaddr_storage native{};
    socklen_t nativeSize = sizeof native;
    const auto result = static_cast<int32_t>(recvfrom(socket, buffer, static_cast<size_t>(ClampSize(size)), 0,
                                                      reinterpret_cast<sockaddr*>(&native), &nativeSize));
    // An empty datagram gives 0 and still has a sender, hence >= 0. The size is 0 where the system
    // supplied no address, as for a connected stream; the output is then left alone.
    if (result >= 0 && nativeSize > 0)
        source = FromSockAddr(reinterpret_cast<const sockaddr*>(&native));
    return result;
}

bool ChangeMulticastMembership(SocketHandle socket, const std::array<uint8_t, 16>& group, uint32_t interfaceIndex,
                               bool join)
{
    ipv6_mreq request{};
    std::memcpy(&request.ipv6mr_multiaddr, group.data(), 16);
    // Index 0 leaves the choice of the interface to the system.
    request.ipv6mr_interface = interfaceIndex;
    return setsockopt(socket, IPPROTO_IPV6, join ? IPV6_JOIN_GROUP : IPV6_LEAVE_GROUP, &request, sizeof request) == 0;
}

// Returns the number of bits set in the masks, 0 on timeout, or -1 with the reason in errno. Bit i
// of a kind's mask stands for its i-th handle; handles beyond kMaxSocketsPerWaitKind are ignored.
// A socket that is ready for two kinds counts twice.
int32_t WaitForSockets(const std::array<std::span<const SocketHandle>, kNumWaitKinds>& sockets,
                       std::array<uint64_t, kNumWaitKinds>& ready, uint64_t timeoutMicros)
{
    // poll() rather than select(): select() cannot take a descriptor of FD_SETSIZE or more, and a host may well have
    // that many open.
    constexpr short kEvents[kNumWaitKinds] = {POLLIN, POLLOUT, POLLPRI};
    // poll reports hang-ups and errors unasked. They count as readable and writable, because a
    // read or write would then return at once; a failed connect is noticed this way.
    constexpr short kReadyWhen[kNumWaitKinds] = {POLLIN | POLLHUP | POLLERR, POLLOUT | POLLHUP | POLLERR, POLLPRI};

    pollfd polled[kNumWaitKinds * kMaxSocketsPerWaitKind];
    // Remembers which polled entry serves each handle. A slot must fit uint8_t, so the polled
    // array may have at most 256 entries, and the masks allow at most 64 handles per kind.
    uint8_t slotOf[kNumWaitKinds][kMaxSocketsPerWaitKind];
    size_t numPolled = 0;
    for (size_t kind = 0; kind < kNumWaitKinds; ++kind)
    {
        const std::span<const SocketHandle> handles =
            sockets[kind].first(std::min(sockets[kind].size(), kMaxSocketsPerWaitKind));
        for (size_t i = 0; i < handles.size(); ++i)
        {
            // A socket wanted for several kinds shares one entry. If handle 5 comes first for both
            // reading and writing, slot 0 gets POLLIN | POLLOUT and both kinds refer to slot 0.
            size_t slot = 0;
            while (slot < numPolled && polled[slot].fd != handles[i])
                ++slot;
            if (slot == numPolled)
                polled[numPolled++] = {handles[i], 0, 0};
            polled[slot].events = static_cast<short>(polled[slot].events | kEvents[kind]);
            slotOf[kind][i] = static_cast<uint8_t>(slot);
        }
    }

    // A negative timeout makes poll wait without limit. Finite times are rounded up, so that a
    // short wait does not turn into a busy loop: 0 stays 0, 1 microsecond gives 1 ms and 1500 give
    // 2 ms.
    int timeoutMillis = -1;
    if (timeoutMicros != UINT64_MAX)
        timeoutMillis = static_cast<int>(std::min<uint64_t>((timeoutMicros + 999) / 1000, INT_MAX));

    // Cleared before the wait, so a timeout or failure leaves no bits from an earlier call.
    ready = {};
    const int result = poll(polled, static_cast<nfds_t>(numPolled), timeoutMillis);
    if (result <= 0)
        return result;

    int32_t count = 0;
    for (size_t kind = 0; kind < kNumWaitKinds; ++kind)
    {
        // Must cover the same range as the loop that filled slotOf, whose further elements are
        // uninitialized.
        for (size_t i = 0; i < std::min(sockets[kind].size(), kMaxSocketsPerWaitKind); ++i)
        {
            const short events = polled[slotOf[kind][i]].revents;
            if (events & POLLNVAL)
            {
                // As select() would: a closed descriptor fails the whole wait.
                ready = {};
                errno = EBADF;
                return -1;
            }
            if (events & kReadyWhen[kind])
            {
                // The shift is done in 64 bits, since handles from 32 on would not fit an int: i =
                // 3 sets 0x8, i = 40 sets bit 40.
                ready[kind] |= uint64_t{1} << i;
                ++count;
            }
        }
    }
    return count;
}

} // namespace ostrum::platform
