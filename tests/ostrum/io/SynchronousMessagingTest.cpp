#include "FakeDataIO.h"
#include "ostrum/io/MessageIOGateway.h"
#include "ostrum/io/SignalMessageIOGateway.h"
#include "ostrum/io/TCPSocketDataIO.h"
#include "ostrum/net/SocketFunctions.h"
#include "support/StatusMatchers.h"

#include <gtest/gtest.h>

namespace ostrum
{
namespace
{

using testing::RecordingReceiver;

/// Two stream gateways on the ends of a connected socket pair.
struct LinkedGateways
{
    LinkedGateways()
    {
        ConstSocketRef first;
        ConstSocketRef second;
        EXPECT_OK(CreateConnectedSocketPair(first, second, false));
        local->SetDataIO(Ref<TCPSocketDataIO>(new TCPSocketDataIO(first, false)));
        peer->SetDataIO(Ref<TCPSocketDataIO>(new TCPSocketDataIO(second, false)));
    }

    /// Sends everything the peer has queued.
    void FlushPeer()
    {
        while (peer->HasBytesToOutput())
            ASSERT_GE(peer->DoOutput(), 0);
    }

    Ref<MessageIOGateway> local{new MessageIOGateway};
    Ref<MessageIOGateway> peer{new MessageIOGateway};
};

MessageRef Pong(int32_t tag)
{
    MessageRef pong = ObtainMessage(MessageIOGateway::kSynchronousPongWhat);
    EXPECT_OK(pong->AddInt32(MessageIOGateway::kPingTagFieldName, tag));
    return pong;
}

TEST(SynchronousMessaging, RunsUntilThePeerAnswersThePingAndHandsOnEverythingElse)
{
    LinkedGateways link;
    ASSERT_OK(link.peer->AddOutgoingMessage(ObtainMessage(11)));
    ASSERT_OK(link.peer->AddOutgoingMessage(Pong(0))); // the first ping's tag
    link.FlushPeer();

    RecordingReceiver receiver;
    EXPECT_OK(link.local->ExecuteSynchronousMessaging(&receiver, 5 * kMicrosPerSecond));
    ASSERT_EQ(receiver.messages.size(), 1u);
    EXPECT_EQ(receiver.messages[0]->what, 11u);
    EXPECT_EQ(receiver.numBegins, receiver.numEnds);

    // The ping went out and reads as one.
    RecordingReceiver peerReceiver;
    for (int attempt = 0; attempt < 1000 && peerReceiver.messages.empty(); ++attempt)
    {
        ASSERT_GE(link.peer->DoInput(peerReceiver), 0);
        if (peerReceiver.messages.empty())
            Snooze(kMicrosPerMilli);
    }
    ASSERT_EQ(peerReceiver.messages.size(), 1u);
    int32_t tag = -1;
    EXPECT_EQ(peerReceiver.messages[0]->what, MessageIOGateway::kSynchronousPingWhat);
    EXPECT_OK(peerReceiver.messages[0]->FindInt32(MessageIOGateway::kPingTagFieldName, 0, tag));
    EXPECT_EQ(tag, 0);
}

TEST(SynchronousMessaging, ATimeoutTooLongForTheClockWaitsForTheAnswer)
{
    LinkedGateways link;
    ASSERT_OK(link.peer->AddOutgoingMessage(Pong(0)));
    link.FlushPeer();
    RecordingReceiver receiver;
    EXPECT_OK(link.local->ExecuteSynchronousMessaging(&receiver, kTimeNever - 1));
    EXPECT_TRUE(receiver.messages.empty());
}

TEST(SynchronousMessaging, WithoutAnAnswerItTimesOutAndALateAnswerIsAnOrdinaryMessage)
{
    LinkedGateways link;
    RecordingReceiver receiver;
    EXPECT_EQ(link.local->ExecuteSynchronousMessaging(&receiver, 0), kTimedOut);
    EXPECT_EQ(link.local->ExecuteSynchronousMessaging(&receiver, 30 * kMicrosPerMilli), kTimedOut);

    // Without a receiver nothing is read, so even an answer that waits in the socket cannot end the call.
    ASSERT_OK(link.peer->AddOutgoingMessage(Pong(2))); // the tag of the call below
    link.FlushPeer();
    EXPECT_EQ(link.local->ExecuteSynchronousMessaging(nullptr, 30 * kMicrosPerMilli), kTimedOut);

    for (int attempt = 0; attempt < 1000 && receiver.messages.empty(); ++attempt)
    {
        ASSERT_GE(link.local->DoInput(receiver), 0);
        if (receiver.messages.empty())
            Snooze(kMicrosPerMilli);
    }
    ASSERT_EQ(receiver.messages.size(), 1u);
    EXPECT_TRUE(MessageIOGateway::IsSynchronousPongMessage(receiver.messages[0], 2));
}

TEST(SynchronousMessaging, AGatewayWithNothingToAwaitReturnsAtOnce)
{
    ConstSocketRef first;
    ConstSocketRef second;
    ASSERT_OK(CreateConnectedSocketPair(first, second, false));
    SignalMessageIOGateway gateway;
    gateway.SetDataIO(Ref<TCPSocketDataIO>(new TCPSocketDataIO(first, false)));
    EXPECT_OK(gateway.ExecuteSynchronousMessaging(nullptr, 0));

    MessageIOGateway withoutSockets;
    std::deque<uint8_t> in;
    std::deque<uint8_t> out;
    withoutSockets.SetDataIO(Ref<testing::FakeStream>(new testing::FakeStream(in, out)));
    EXPECT_EQ(withoutSockets.ExecuteSynchronousMessaging(nullptr, 0), kBadObject);
}

} // namespace
} // namespace ostrum
