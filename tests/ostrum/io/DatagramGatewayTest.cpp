/*
 * Sends a Message between two gateways over real UDP sockets on the IPv6 loopback address. The
 * sender takes the destination from the Message's "_rl" field, and the receiver puts the sender's
 * address into the same field of what it delivers.
 */
#include "FakeDataIO.h"
#include "ostrum/io/MessageIOGateway.h"
#include "ostrum/io/UDPSocketDataIO.h"
#include "ostrum/net/SocketTransfer.h"
#include "support/StatusMatchers.h"

#include <gtest/gtest.h>

#include <array>

namespace ostrum
{
namespace
{

struct UDPGateway
{
    UDPGateway()
    {
        // Port 0 lets the system pick a free port, which is written to `port` for the peer to
        // address.
        EXPECT_OK(BindUDPSocket(socket, 0, &port, LocalhostIPv6Address));
        gateway->SetDataIO(Ref<UDPSocketDataIO>(new UDPSocketDataIO(socket, false)));
    }

    ConstSocketRef socket = CreateUDPSocket();
    uint16_t port = 0;
    Ref<MessageIOGateway> gateway{new MessageIOGateway};
};

IPAddressAndPort RemoteLocation(const Message& message)
{
    const void* data = nullptr;
    uint32_t numBytes = 0;
    IPAddressAndPort location;
    EXPECT_OK(message.FindFieldData("_rl", IPAddressAndPort::kTypeCode, 0, data, numBytes));
    EXPECT_OK(location.Unflatten({static_cast<const uint8_t*>(data), numBytes}));
    return location;
}

TEST(DatagramGateway, AMessageNamingItsPeerArrivesThereAsOneFramedDatagramNamingItsSender)
{
    UDPGateway a;
    UDPGateway b;
    const IPAddressAndPort toB(LocalhostIPv6Address, b.port);
    std::array<uint8_t, 22> bytes{};
    toB.Flatten(bytes);
    MessageRef ping = ObtainMessage(0x50696E67);
    ASSERT_OK(ping->AddData("_rl", IPAddressAndPort::kTypeCode, bytes.data(), 22));
    ASSERT_OK(a.gateway->AddOutgoingMessage(ping));
    EXPECT_EQ(a.gateway->DoOutput(), 20); // header and an empty Message; the peer stays off the wire

    testing::RecordingReceiver receiver;
    // Delivery takes time even on loopback, so input is polled, for about a second at least before
    // giving up.
    for (int attempt = 0; attempt < 1000 && receiver.messages.empty(); ++attempt)
    {
        ASSERT_GE(b.gateway->DoInput(receiver), 0);
        if (receiver.messages.empty())
            Snooze(kMicrosPerMilli);
    }
    ASSERT_EQ(receiver.messages.size(), 1u);
    EXPECT_EQ(receiver.messages[0]->what, 0x50696E67u);
    // The one name is "_rl", added on arrival, as the Message was sent empty otherwise.
    EXPECT_EQ(receiver.messages[0]->GetNumNames(), 1u);
    EXPECT_EQ(RemoteLocation(*receiver.messages[0]), IPAddressAndPort(LocalhostIPv6Address, a.port));
}

} // namespace
} // namespace ostrum
