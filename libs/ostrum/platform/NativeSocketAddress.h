#pragma once

#include "ostrum/platform/Sockets.h"

struct sockaddr;
struct sockaddr_in6;

/// For the platform's socket sources only: SocketAddress to and from the OS's own socket addresses. A source that
/// calls these includes the OS's socket headers first.
namespace ostrum::platform
{

/// Always an IPv6 socket address.
sockaddr_in6 ToSockAddr(const SocketAddress& address);

/// IPv4 and IPv6 socket addresses; family kOther for any other.
SocketAddress FromSockAddr(const sockaddr* from);

} // namespace ostrum::platform
