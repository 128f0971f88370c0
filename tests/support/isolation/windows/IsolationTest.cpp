// What a Windows test run through run-isolated may rely on: Wine, started in the namespace, shows
// the program no adapter but loopback and the veth pair, and IPv6 multicast crosses the pair.

#include "support/Isolation.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <winsock2.h>
#include <ws2tcpip.h>

namespace
{

using ::testing::ElementsAre;

/// Winsock for the lifetime of a test.
class Winsock
{
public:
    // A failed start is only recorded, so the test has to assert IsStarted() before it makes a
    // socket.
    Winsock() { mStarted = WSAStartup(MAKEWORD(2, 2), &mData) == 0; }
    ~Winsock()
    {
        // WSACleanup must balance a successful WSAStartup and nothing else.
        if (mStarted)
            WSACleanup();
    }
    // A copy would call WSACleanup twice for one start.
    Winsock(const Winsock&) = delete;
    Winsock& operator=(const Winsock&) = delete;

    bool IsStarted() const { return mStarted; }

private:
    WSADATA mData{};
    bool mStarted = false;
};

/// Closes a socket when it goes out of scope.
class Socket
{
public:
    // Takes ownership of the handle. INVALID_SOCKET is accepted and later left unclosed, so a test
    // can assert after constructing.
    explicit Socket(SOCKET handle) : mHandle(handle) {}
    ~Socket()
    {
        if (mHandle != INVALID_SOCKET)
            closesocket(mHandle);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    SOCKET Handle() const { return mHandle; }

private:
    SOCKET mHandle;
};

TEST(Isolation, SeesOnlyLoopbackAndTheVethPair)
{
    EXPECT_THAT(support::VisibleInterfaces(), ElementsAre("ambit0", "ambit1", "lo"));
}

TEST(Isolation, Ipv6MulticastCrossesTheVethPair)
{
    // Declared before the sockets so that it is destroyed after them: closesocket needs Winsock
    // still running.
    Winsock winsock;
    ASSERT_TRUE(winsock.IsStarted());
    const auto indexes = support::InterfaceIndexes();
    // With the names known to be present, at() below cannot throw.
    ASSERT_EQ(indexes.count("ambit0"), 1u);
    ASSERT_EQ(indexes.count("ambit1"), 1u);
    // Held as a DWORD because its address and size are handed to setsockopt as the option value.
    const DWORD sendIndex = indexes.at("ambit0");
    const DWORD receiveIndex = indexes.at("ambit1");

    IN6_ADDR group{};
    ASSERT_EQ(inet_pton(AF_INET6, "ff02::a3b1", &group), 1);

    Socket receiver(socket(AF_INET6, SOCK_DGRAM, IPPROTO_UDP));
    ASSERT_NE(receiver.Handle(), INVALID_SOCKET) << WSAGetLastError();
    // Port 0 lets the system choose; getsockname then reports the port that the sender aims at.
    sockaddr_in6 bound{};
    bound.sin6_family = AF_INET6;
    bound.sin6_addr = in6addr_any;
    ASSERT_EQ(bind(receiver.Handle(), reinterpret_cast<sockaddr*>(&bound), sizeof bound), 0) << WSAGetLastError();
    int boundSize = sizeof bound;
    ASSERT_EQ(getsockname(receiver.Handle(), reinterpret_cast<sockaddr*>(&bound), &boundSize), 0);
    ipv6_mreq membership{};
    membership.ipv6mr_multiaddr = group;
    // The membership belongs to ambit1 alone, while the sender below is bound to ambit0 for its
    // multicast.
    membership.ipv6mr_interface = receiveIndex;
    ASSERT_EQ(setsockopt(receiver.Handle(), IPPROTO_IPV6, IPV6_ADD_MEMBERSHIP,
                         reinterpret_cast<const char*>(&membership), sizeof membership),
              0)
        << WSAGetLastError();

    Socket sender(socket(AF_INET6, SOCK_DGRAM, IPPROTO_UDP));
    ASSERT_NE(sender.Handle(), INVALID_SOCKET) << WSAGetLastError();
    ASSERT_EQ(setsockopt(sender.Handle(), IPPROTO_IPV6, IPV6_MULTICAST_IF, reinterpret_cast<const char*>(&sendIndex),
                         sizeof sendIndex),
              0)
        << WSAGetLastError();
    const DWORD off = 0;
    ASSERT_EQ(
        setsockopt(sender.Handle(), IPPROTO_IPV6, IPV6_MULTICAST_LOOP, reinterpret_cast<const char*>(&off), sizeof off),
        0)
        << WSAGetLastError();

    sockaddr_in6 destination{};
    destination.sin6_family = AF_INET6;
    destination.sin6_addr = group;
    destination.sin6_port = bound.sin6_port;
    // The link-local group needs an interface to be unambiguous, here the sending one.
    destination.sin6_scope_id = sendIndex;
    // The 15 characters and their NUL travel as 16 bytes, so the received buffer can be compared
    // as a C string.
    const char payload[] = "across the pair";
    ASSERT_EQ(sendto(sender.Handle(), payload, sizeof payload, 0, reinterpret_cast<sockaddr*>(&destination),
                     sizeof destination),
              static_cast<int>(sizeof payload))
        << WSAGetLastError();

    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(receiver.Handle(), &readable);
    timeval timeout{5, 0};
    // Winsock ignores the first argument. The result is the number of ready sockets, 0 after five
    // seconds without a datagram, which keeps recv below from blocking.
    ASSERT_EQ(select(0, &readable, nullptr, nullptr, &timeout), 1) << "no datagram arrived within 5 s";

    char received[64] = {};
    ASSERT_EQ(recv(receiver.Handle(), received, sizeof received, 0), static_cast<int>(sizeof payload));
    EXPECT_STREQ(received, payload);
}

} // namespace
