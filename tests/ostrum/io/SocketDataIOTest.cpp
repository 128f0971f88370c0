#include "ostrum/io/TCPSocketDataIO.h"
#include "ostrum/io/UDPSocketDataIO.h"
#include "ostrum/net/SocketFunctions.h"
#include "ostrum/net/SocketTransfer.h"
#include "support/StatusMatchers.h"

#include <gtest/gtest.h>

namespace ostrum
{
namespace
{

const IPAddressAndPort kConnectedPeer;

struct BoundSocket
{
    ConstSocketRef socket = CreateUDPSocket();
    uint16_t port = 0;

    BoundSocket() { EXPECT_OK(BindUDPSocket(socket, 0, &port, LocalhostIPv6Address)); }
};

TEST(UDPSocketDataIO, ANewOneSendsToTheConnectedPeerOnly)
{
    const BoundSocket sender;
    UDPSocketDataIO io(sender.socket, false);
    EXPECT_FALSE(io.IsBlocking());
    EXPECT_EQ(io.GetMaximumPacketSize(), 1388u);
    ASSERT_EQ(io.GetPacketSendDestinations().GetNumItems(), 1u);
    EXPECT_EQ(io.GetPacketSendDestinations()[0], kConnectedPeer);
    EXPECT_EQ(io.GetPacketSendDestination(), kConnectedPeer);
    EXPECT_EQ(io.Write("x", 1), -1); // the socket has no connected peer
}

TEST(UDPSocketDataIO, WriteSucceedsWhenAnyDestinationTookTheDatagram)
{
    const BoundSocket sender;
    const BoundSocket receiver;
    UDPSocketDataIO io(sender.socket, true);
    const IPAddressAndPort good(LocalhostIPv6Address, receiver.port);

    Queue<IPAddressAndPort> destinations;
    ASSERT_TRUE(destinations.Append(kConnectedPeer) && destinations.Append(good));
    ASSERT_OK(io.SetPacketSendDestinations(destinations));
    EXPECT_EQ(io.Write("ping", 4), 4);

    UDPSocketDataIO reader(receiver.socket, true);
    char buffer[16] = {};
    IPAddressAndPort source;
    EXPECT_EQ(reader.ReadFrom(buffer, sizeof buffer, source), 4);
    EXPECT_EQ(source.GetPort(), sender.port);
    EXPECT_EQ(reader.GetSourceOfLastReadPacket(), source);

    destinations.Clear();
    ASSERT_TRUE(destinations.Append(kConnectedPeer) && destinations.Append(kConnectedPeer));
    ASSERT_OK(io.SetPacketSendDestinations(destinations));
    EXPECT_EQ(io.Write("ping", 4), -1);

    ASSERT_OK(io.SetPacketSendDestinations({}));
    EXPECT_EQ(io.GetPacketSendDestination(), kConnectedPeer);
    EXPECT_EQ(io.Write("ping", 4), 0); // nothing sent
    ASSERT_OK(SetSocketBlockingEnabled(receiver.socket, false));
    EXPECT_EQ(ReceiveDataUDP(receiver.socket, buffer, sizeof buffer, false), 0);
}

TEST(UDPSocketDataIO, SetPacketSendDestinationLeavesExactlyOne)
{
    const BoundSocket sender;
    UDPSocketDataIO io(sender.socket, true);
    Queue<IPAddressAndPort> three;
    for (uint16_t port = 1; port <= 3; ++port)
        ASSERT_TRUE(three.Append(IPAddressAndPort(LocalhostIPv6Address, port)));
    ASSERT_OK(io.SetPacketSendDestinations(three));
    const IPAddressAndPort only(LocalhostIPv4Address, 9);
    ASSERT_OK(io.SetPacketSendDestination(only));
    ASSERT_EQ(io.GetPacketSendDestinations().GetNumItems(), 1u);
    EXPECT_EQ(io.GetPacketSendDestination(), only);
}

TEST(TCPSocketDataIO, MovesBytesAndDoesNothingOnceShutDown)
{
    ConstSocketRef first;
    ConstSocketRef second;
    ASSERT_OK(CreateConnectedSocketPair(first, second, true));
    TCPSocketDataIO writer(first, true);
    TCPSocketDataIO reader(second, false);
    EXPECT_EQ(writer.GetOutputStallLimit(), 180 * kMicrosPerSecond);
    EXPECT_EQ(writer.GetReadSelectSocket(), first);

    EXPECT_EQ(writer.Write("abc", 3), 3);
    writer.FlushOutput();
    char buffer[8] = {};
    uint32_t numRead = 0;
    for (int attempt = 0; attempt < 1000 && numRead < 3; ++attempt)
    {
        const int32_t n = reader.Read(buffer + numRead, 3 - numRead);
        ASSERT_GE(n, 0);
        numRead += static_cast<uint32_t>(n);
        if (n == 0)
            Snooze(kMicrosPerMilli);
    }
    EXPECT_EQ(std::string(buffer, numRead), "abc");
    EXPECT_EQ(reader.Read(buffer, sizeof buffer), 0); // non-blocking, nothing there

    first.Reset();
    writer.Shutdown();
    EXPECT_TRUE(writer.GetWriteSelectSocket().IsNull());
    writer.FlushOutput();
    EXPECT_EQ(writer.Write("x", 1), -1);
    int32_t afterClose = 0;
    for (int attempt = 0; attempt < 1000 && afterClose == 0; ++attempt)
    {
        afterClose = reader.Read(buffer, sizeof buffer);
        if (afterClose == 0)
            Snooze(kMicrosPerMilli);
    }
    EXPECT_EQ(afterClose, -1); // the peer closed
}

} // namespace
} // namespace ostrum
