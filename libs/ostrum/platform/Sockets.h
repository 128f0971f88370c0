#pragma once

#include "ostrum/base/Status.h"

#include <array>
#include <cstdint>
#include <span>

/// The operating system's sockets under names of our own, so that no OS header reaches the rest of the library. Every
/// socket opened here is an IPv6 socket, close-on-exec, and never raises a signal when its peer has gone. Handles are
/// int32 with -1 for none. Calls that fail leave the reason for GetLastSocketError, as the OS does. Any thread, each
/// socket used by one thread at a time.
namespace ostrum::platform
{

using SocketHandle = int32_t;
inline constexpr SocketHandle kNoSocket = -1;

enum class SocketType
{
    kStream,
    kDatagram,
};

enum class AddressFamily : uint8_t
{
    kOther,
    kIPv4,
    kIPv6,
};

/// A socket address as plain data. IPv4 keeps its 4 bytes at the front of `bytes`; all bytes in network order.
struct SocketAddress
{
    AddressFamily family = AddressFamily::kOther;
    std::array<uint8_t, 16> bytes{};
    uint32_t scopeId = 0;
    uint16_t port = 0;
};

/// The options that the library sets, each a 4-byte integer.
enum class SocketOption
{
    kIPv6Only,
    kReuseAddress,
    kNoDelay,
    kReceiveBufferSize,
    kSendBufferSize,
    kKeepAlive,
    kMulticastInterface,
    kMulticastHops,
};

int GetLastSocketError();
void SetLastSocketError(int code);

/// The OS's own text for an error code of the socket calls.
status_t SocketErrorStatus(int code);

bool IsInterruptedError(int code);
bool IsWouldBlockError(int code);
bool IsNoBufferSpaceError(int code);

/// An IPv6 socket with protocol 0.
SocketHandle OpenSocket(SocketType type);
/// Two connected stream sockets of the local domain, which carry bytes between threads without a network stack; the
/// one exception to IPv6. False, with both kNoSocket, where the platform has none (Windows).
bool OpenLocalSocketPair(SocketHandle& first, SocketHandle& second);
void CloseSocket(SocketHandle socket);

/// Keeps child processes from inheriting the handle.
bool MakeSocketNonInheritable(SocketHandle socket);

bool SetSocketBlocking(SocketHandle socket, bool blocking);
bool SetSocketOption(SocketHandle socket, SocketOption option, int32_t value);

/// False also when the OS answers with other than 4 bytes.
bool GetSocketOption(SocketHandle socket, SocketOption option, int32_t& value);

/// Makes a datagram socket ignore unreachable-port replies to earlier datagrams, and hear only the groups it joined.
bool PrepareDatagramSocket(SocketHandle socket);

/// `address` is always used as an IPv6 socket address.
bool BindSocket(SocketHandle socket, const SocketAddress& address);
bool ListenOnSocket(SocketHandle socket, int32_t backlog);
SocketHandle AcceptConnection(SocketHandle listener);

enum class ConnectStart
{
    kConnected,
    kPending, ///< a non-blocking connect is under way
    kFailed,
};
ConnectStart ConnectSocket(SocketHandle socket, const SocketAddress& address);

bool GetLocalAddress(SocketHandle socket, SocketAddress& address);
bool GetPeerAddress(SocketHandle socket, SocketAddress& address);

/// The OS's result: bytes moved, or -1. Sizes above INT32_MAX are cut to it.
int32_t SendBytes(SocketHandle socket, const void* bytes, uint32_t size);
int32_t ReceiveBytes(SocketHandle socket, void* buffer, uint32_t size);
int32_t SendBytesTo(SocketHandle socket, const void* bytes, uint32_t size, const SocketAddress& destination);

/// `source` is left as it was when the OS reports no address.
int32_t ReceiveBytesFrom(SocketHandle socket, void* buffer, uint32_t size, SocketAddress& source);

/// Joins or leaves an IPv6 group; an interface index of 0 lets the OS choose.
bool ChangeMulticastMembership(SocketHandle socket, const std::array<uint8_t, 16>& group, uint32_t interfaceIndex,
                               bool join);

/// The OS's numeric text of an IPv6 address with no scope. False leaves `out` empty.
bool FormatNumericIPv6(const std::array<uint8_t, 16>& address, std::span<char> out);

/// Reads numeric text only, asking for the given family; never looks a name up.
bool ParseNumericAddress(const char* text, AddressFamily family, SocketAddress& address);

/// Called for each answer of a name lookup, in the resolver's order.
using ResolvedAddressVisitor = void (*)(void* context, const SocketAddress& address);

/// Asks the OS's resolver for stream sockets of any family; blocks while it works. False when it fails.
bool ResolveHostName(const char* name, ResolvedAddressVisitor visit, void* context);

/// At most this many sockets of one kind take part in a wait.
inline constexpr size_t kMaxSocketsPerWaitKind = 64;

enum WaitKind : size_t
{
    kWaitRead,
    kWaitWrite,
    kWaitException,
    kNumWaitKinds,
};

/// Waits until a socket of `sockets[kind]` is ready for that kind or `timeoutMicros` (UINT64_MAX: no limit) passed,
/// and sets bit i of `ready[kind]` for each ready `sockets[kind][i]`. A hang-up or error counts as ready to read and
/// write. Returns the number of bits set, 0 on time-out, -1 on failure. No more than kMaxSocketsPerWaitKind each.
int32_t WaitForSockets(const std::array<std::span<const SocketHandle>, kNumWaitKinds>& sockets,
                       std::array<uint64_t, kNumWaitKinds>& ready, uint64_t timeoutMicros);

} // namespace ostrum::platform
