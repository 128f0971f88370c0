// What a test run through run-isolated may rely on: no interface but loopback and the veth pair,
// a pair that carries IPv6 multicast, reserved ports, and scratch folders in place of the home.

#include "support/Isolation.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace
{

using ::testing::ElementsAre;

/// Closes a descriptor when it goes out of scope.
class Socket
{
public:
    // Takes ownership of the descriptor. A negative one from a failed socket() is accepted, so
    // that a test can construct first and assert on Fd() afterwards.
    explicit Socket(int fd) : mFd(fd) {}
    ~Socket()
    {
        if (mFd >= 0)
            close(mFd);
    }
    // A copy would close the same descriptor a second time, perhaps after the number had been
    // given to another file.
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    int Fd() const { return mFd; }

private:
    int mFd;
};

// An unset variable comes back as an empty string, because a std::string must not be built from
// null. Callers cannot tell unset from empty.
std::string Environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

TEST(Isolation, SeesOnlyLoopbackAndTheVethPair)
{
    // ElementsAre compares in order and in full, so one extra interface fails the test just as a
    // missing one does.
    EXPECT_THAT(support::VisibleInterfaces(), ElementsAre("ambit0", "ambit1", "lo"));
}

TEST(Isolation, ReservesTheProcessorPortsFromTheEphemeralRange)
{
    std::ifstream reserved("/proc/sys/net/ipv4/ip_local_reserved_ports");
    std::string ranges;
    std::getline(reserved, ranges);
    // The whole line is compared, so a further range in the list would fail too.
    EXPECT_EQ(ranges, "36000-38999");
}

TEST(Isolation, HomeAndTemporaryFoldersAreAnEmptyScratchArea)
{
    namespace fs = std::filesystem;
    const fs::path home = Environment("HOME");
    // An unset HOME ends the test here, before the folder checks work on an empty path.
    ASSERT_FALSE(home.empty());
    // This has to come before is_empty, which throws for a path that does not exist.
    ASSERT_TRUE(fs::is_directory(home));
    EXPECT_TRUE(fs::is_empty(home));

    // The user database is asked rather than the environment, so the real home is found even
    // though HOME has been replaced.
    const passwd* user = getpwuid(getuid());
    ASSERT_NE(user, nullptr);
    // weakly_canonical resolves symbolic links, so two spellings of one folder compare equal, and
    // it accepts a path whose last parts do not exist.
    const fs::path realHome = fs::weakly_canonical(user->pw_dir);
    EXPECT_NE(fs::weakly_canonical(home), realHome);

    // Every per-user folder lies in the same scratch area as the home, none in the real home.
    const fs::path scratch = home.parent_path();
    for (const char* name :
         {"TMPDIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR"})
    {
        SCOPED_TRACE(name);
        // An unset variable gives an empty path, which the is_directory check below rejects.
        const fs::path folder = Environment(name);
        EXPECT_EQ(folder.parent_path(), scratch);
        EXPECT_TRUE(fs::is_directory(folder));
    }
}

/// A link-local group: it must leave ambit0 and arrive at ambit1 over the wire, since the sender
/// turns off local delivery of its own multicast.
TEST(Isolation, Ipv6MulticastCrossesTheVethPair)
{
    const unsigned sendIndex = if_nametoindex("ambit0");
    const unsigned receiveIndex = if_nametoindex("ambit1");
    // if_nametoindex returns 0 when there is no such interface.
    ASSERT_NE(sendIndex, 0u);
    ASSERT_NE(receiveIndex, 0u);

    in6_addr group{};
    ASSERT_EQ(inet_pton(AF_INET6, "ff02::a3b1", &group), 1);

    Socket receiver(socket(AF_INET6, SOCK_DGRAM, 0));
    ASSERT_GE(receiver.Fd(), 0) << std::strerror(errno);
    // The port stays 0, so the system picks a free one at bind.
    sockaddr_in6 bound{};
    bound.sin6_family = AF_INET6;
    bound.sin6_addr = in6addr_any;
    ASSERT_EQ(bind(receiver.Fd(), reinterpret_cast<sockaddr*>(&bound), sizeof bound), 0) << std::strerror(errno);
    socklen_t boundSize = sizeof bound;
    // Reads back the port that bind chose; the sender needs it for its destination.
    ASSERT_EQ(getsockname(receiver.Fd(), reinterpret_cast<sockaddr*>(&bound), &boundSize), 0);
    ipv6_mreq membership{};
    membership.ipv6mr_multiaddr = group;
    // Joining by index ties the membership to ambit1; an index of 0 would leave the choice to the
    // system.
    membership.ipv6mr_interface = receiveIndex;
    ASSERT_EQ(setsockopt(receiver.Fd(), IPPROTO_IPV6, IPV6_JOIN_GROUP, &membership, sizeof membership), 0)
        << std::strerror(errno);
    const int on = 1;
    // Makes recvmsg deliver an in6_pktinfo with the datagram, from which the end of the test reads
    // the arrival interface.
    ASSERT_EQ(setsockopt(receiver.Fd(), IPPROTO_IPV6, IPV6_RECVPKTINFO, &on, sizeof on), 0);

    Socket sender(socket(AF_INET6, SOCK_DGRAM, 0));
    ASSERT_GE(sender.Fd(), 0) << std::strerror(errno);
    ASSERT_EQ(setsockopt(sender.Fd(), IPPROTO_IPV6, IPV6_MULTICAST_IF, &sendIndex, sizeof sendIndex), 0);
    const int off = 0;
    ASSERT_EQ(setsockopt(sender.Fd(), IPPROTO_IPV6, IPV6_MULTICAST_LOOP, &off, sizeof off), 0);

    sockaddr_in6 destination{};
    destination.sin6_family = AF_INET6;
    destination.sin6_addr = group;
    // Copied as it is, since getsockname already gave the port in network byte order.
    destination.sin6_port = bound.sin6_port;
    // A link-local address means something only together with an interface, so the scope names the
    // sending end.
    destination.sin6_scope_id = sendIndex;
    // sizeof counts the closing NUL: 15 characters make a datagram of 16 bytes, and the received
    // text arrives already terminated.
    const char payload[] = "across the pair";
    ASSERT_EQ(
        sendto(sender.Fd(), payload, sizeof payload, 0, reinterpret_cast<sockaddr*>(&destination), sizeof destination),
        static_cast<ssize_t>(sizeof payload))
        << std::strerror(errno);

    pollfd waiting{receiver.Fd(), POLLIN, 0};
    // poll returns 0 on a timeout, so a lost datagram fails here instead of leaving recvmsg
    // blocked for good.
    ASSERT_EQ(poll(&waiting, 1, 5000), 1) << "no datagram arrived within 5 s";

    char received[64] = {};
    // CMSG_SPACE covers the control header and its padding as well as the payload. The alignment
    // is needed because the header is read in place.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in6_pktinfo))] = {};
    iovec buffer{received, sizeof received};
    msghdr message{};
    message.msg_iov = &buffer;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ASSERT_EQ(recvmsg(receiver.Fd(), &message, 0), static_cast<ssize_t>(sizeof payload));
    EXPECT_STREQ(received, payload);

    const cmsghdr* header = CMSG_FIRSTHDR(&message);
    // Null means that no control data came with the datagram.
    ASSERT_NE(header, nullptr);
    ASSERT_EQ(header->cmsg_type, IPV6_PKTINFO);
    in6_pktinfo info{};
    // Copied out because CMSG_DATA need not be aligned for an in6_pktinfo.
    std::memcpy(&info, CMSG_DATA(header), sizeof info);
    EXPECT_EQ(info.ipi6_ifindex, receiveIndex);
}

/// IPv4 multicast too: each end has an address of its own, and the receiver must accept datagrams
/// whose source is an address of this same namespace.
TEST(Isolation, Ipv4MulticastCrossesTheVethPair)
{
    const unsigned sendIndex = if_nametoindex("ambit0");
    const unsigned receiveIndex = if_nametoindex("ambit1");
    ASSERT_NE(sendIndex, 0u);
    ASSERT_NE(receiveIndex, 0u);

    in_addr group{};
    ASSERT_EQ(inet_pton(AF_INET, "239.255.42.1", &group), 1);

    Socket receiver(socket(AF_INET, SOCK_DGRAM, 0));
    ASSERT_GE(receiver.Fd(), 0) << std::strerror(errno);
    sockaddr_in bound{};
    bound.sin_family = AF_INET;
    bound.sin_addr.s_addr = htonl(INADDR_ANY);
    ASSERT_EQ(bind(receiver.Fd(), reinterpret_cast<sockaddr*>(&bound), sizeof bound), 0) << std::strerror(errno);
    socklen_t boundSize = sizeof bound;
    ASSERT_EQ(getsockname(receiver.Fd(), reinterpret_cast<sockaddr*>(&bound), &boundSize), 0);
    // ip_mreqn takes an interface index, so the test needs no knowledge of the addresses at either
    // end.
    ip_mreqn membership{};
    membership.imr_multiaddr = group;
    membership.imr_ifindex = static_cast<int>(receiveIndex);
    ASSERT_EQ(setsockopt(receiver.Fd(), IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership, sizeof membership), 0)
        << std::strerror(errno);

    Socket sender(socket(AF_INET, SOCK_DGRAM, 0));
    ASSERT_GE(sender.Fd(), 0) << std::strerror(errno);
    ip_mreqn outgoing{};
    // With no scope field in an IPv4 destination, this option is what directs the datagram out
    // through ambit0.
    outgoing.imr_ifindex = static_cast<int>(sendIndex);
    ASSERT_EQ(setsockopt(sender.Fd(), IPPROTO_IP, IP_MULTICAST_IF, &outgoing, sizeof outgoing), 0);
    const unsigned char off = 0;
    // With local delivery off, the sender's own host does not loop a copy back, so the datagram
    // has to come in over the pair.
    ASSERT_EQ(setsockopt(sender.Fd(), IPPROTO_IP, IP_MULTICAST_LOOP, &off, sizeof off), 0);

    sockaddr_in destination{};
    destination.sin_family = AF_INET;
    destination.sin_addr = group;
    destination.sin_port = bound.sin_port;
    const char payload[] = "across the pair";
    ASSERT_EQ(
        sendto(sender.Fd(), payload, sizeof payload, 0, reinterpret_cast<sockaddr*>(&destination), sizeof destination),
        static_cast<ssize_t>(sizeof payload))
        << std::strerror(errno);

    pollfd waiting{receiver.Fd(), POLLIN, 0};
    // As in the IPv6 test, the wait is bounded so that recv cannot block for ever.
    ASSERT_EQ(poll(&waiting, 1, 5000), 1) << "no datagram arrived within 5 s";
    char received[64] = {};
    ASSERT_EQ(recv(receiver.Fd(), received, sizeof received, 0), static_cast<ssize_t>(sizeof payload));
    EXPECT_STREQ(received, payload);
}

} // namespace
