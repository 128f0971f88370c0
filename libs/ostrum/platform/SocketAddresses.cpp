/*
 * Translates between SocketAddress and the OS's socket address structures, and builds numeric
 * formatting, numeric parsing and name lookup on the two conversions. FormatNumericIPv6 goes out
 * through ToSockAddr; the answers of ParseNumericAddress and ResolveHostName come back through
 * FromSockAddr. SocketAddress holds its port in host order, the native structures in network
 * order. No state outlives a call.
 */
#include "ostrum/platform/NativeSocketAddress.h"

#include <cstring>

#if defined(_WIN32)
// Winsock 2 must come before windows.h, and each header after those it needs.
#include <winsock2.h>

#include <ws2tcpip.h>
#else
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

/// The conversions and the resolver calls, which read the same on every system that has BSD sockets.
namespace ostrum::platform
{
namespace
{

#if defined(_WIN32)
using HostTextSize = DWORD;
#else
using HostTextSize = socklen_t;
#endif

} // namespace

// The family is not consulted: all 16 bytes are taken as an IPv6 address as they stand, so IPv4
// has to arrive in its mapped form.
sockaddr_in6 ToSockAddr(const SocketAddress& address)
{
    sockaddr_in6 out{};
    out.sin6_family = AF_INET6;
    std::memcpy(&out.sin6_addr, address.bytes.data(), 16);
    out.sin6_scope_id = address.scopeId;
    out.sin6_port = htons(address.port);
    return out;
}

SocketAddress FromSockAddr(const sockaddr* from)
{
    SocketAddress out;
    if (from->sa_family == AF_INET)
    {
        sockaddr_in in{};
        // Copied rather than read through a cast pointer, which keeps clear of alignment and
        // aliasing rules; `from` must have the whole structure behind it.
        std::memcpy(&in, from, sizeof in);
        out.family = AddressFamily::kIPv4;
        std::memcpy(out.bytes.data(), &in.sin_addr, 4);
        out.port = ntohs(in.sin_port);
    }
    else if (from->sa_family == AF_INET6)
    {
        sockaddr_in6 in{};
        std::memcpy(&in, from, sizeof in);
        out.family = AddressFamily::kIPv6;
        std::memcpy(out.bytes.data(), &in.sin6_addr, 16);
        out.scopeId = in.sin6_scope_id;
        out.port = ntohs(in.sin6_port);
    }
    return out;
}

bool FormatNumericIPv6(const std::array<uint8_t, 16>& address, std::span<char> out)
{
    if (out.empty())
        return false;
    out[0] = '\0';
    SocketAddress plain;
    // The scope stays 0, so no "%" suffix can appear in the text.
    plain.bytes = address;
    const sockaddr_in6 native = ToSockAddr(plain);
    if (getnameinfo(reinterpret_cast<const sockaddr*>(&native), sizeof native, out.data(),
                    static_cast<HostTextSize>(out.size()), nullptr, 0, NI_NUMERICHOST) == 0)
        return true;
    // A failed call may have left part of a text behind.
    out[0] = '\0';
    return false;
}

bool ParseNumericAddress(const char* text, AddressFamily family, SocketAddress& address)
{
    addrinfo hints{};
    // kOther turns into AF_UNSPEC, which accepts either family.
    hints.ai_family = family == AddressFamily::kIPv6 ? AF_INET6 : family == AddressFamily::kIPv4 ? AF_INET : AF_UNSPEC;
    hints.ai_flags = AI_NUMERICHOST;
    addrinfo* answers = nullptr;
    if (getaddrinfo(text, nullptr, &hints, &answers) != 0 || answers == nullptr)
        return false;
    address = FromSockAddr(answers->ai_addr);
    freeaddrinfo(answers);
    return address.family != AddressFamily::kOther;
}

bool ResolveHostName(const char* name, ResolvedAddressVisitor visit, void* context)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Without a socket type, the resolver may list the same address once for each type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* answers = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &answers) != 0)
        return false;
    for (const addrinfo* answer = answers; answer != nullptr; answer = answer->ai_next)
        if (answer->ai_addr != nullptr)
            visit(context, FromSockAddr(answer->ai_addr));
    freeaddrinfo(answers);
    return true;
}

} // namespace ostrum::platform
