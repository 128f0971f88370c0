/*
 * Runs a session over real TCP sockets on the IPv6 loopback address, with the test doing the event
 * loop's work by hand. The main path goes from Reconnect through the completed connect to one
 * message each way between two gateways, then to the loss of the peer and a scheduled retry. The
 * other paths are a connect that cannot start and a Reconnect with nothing to connect over. A
 * session is attached to the fake host before Reconnect and detached at the end, and a wait for a
 * socket lasts at most two seconds.
 */
#include "FakeServerHost.h"

#include "ostrum/base/Clock.h"
#include "ostrum/io/MessageIOGateway.h"
#include "ostrum/io/TCPSocketDataIO.h"
#include "ostrum/message/Message.h"
#include "ostrum/net/SocketFunctions.h"
#include "ostrum/net/SocketMultiplexer.h"
#include "ostrum/server/AbstractReflectSession.h"

#include <gtest/gtest.h>

#include <vector>

namespace ostrum
{
namespace
{

using testing_support::FakeServerHost;

/// A TCP multicast destination: the connect is refused before it can start.
constexpr IPAddress kUnconnectableAddress{1, 0xFF02000000000000};

class LinkSession : public AbstractReflectSession
{
public:
    void AsyncConnectCompleted() override
    {
        // The base class does its own work for a completed connect, so the override must pass the
        // call on; the count only records that it came.
        AbstractReflectSession::AsyncConnectCompleted();
        ++connectsCompleted;
    }

    void MessageReceivedFromGateway(const MessageRef& message, void*) override { received.push_back(message); }

    // Reaches 1 whether Reconnect finished the connect itself or the test completed a pending one.
    int connectsCompleted = 0;
    std::vector<MessageRef> received;
};

/// Collects what a peer's gateway delivers.
class Collector : public AbstractGatewayMessageReceiver
{
public:
    void MessageReceivedFromGateway(const MessageRef& message, void*) override { received.push_back(message); }
    std::vector<MessageRef> received;
};

/// Waits at most two seconds for `socket` to become ready in the way asked.
bool WaitFor(const ConstSocketRef& socket, SocketMultiplexer::EventKind kind)
{
    SocketMultiplexer multiplexer;
    if (multiplexer.RegisterSocket(GetSocketHandle(socket), kind).IsError())
        return false;
    // The wait takes an absolute time on the run-time clock, so two seconds is now + 2000000
    // microseconds. A timeout gives false.
    return multiplexer.WaitForEvents(GetRunTimeMicros() + 2000000) > 0 &&
           multiplexer.IsSocketSignalled(GetSocketHandle(socket), kind);
}

/// Runs input passes of `session` until one fails or two seconds pass; the last result.
int32_t ReadUntilFailure(LinkSession& session)
{
    // Starting at zero lets the loop begin, and leaves a non-negative result when time runs out,
    // which fails the callers' check for a value below zero.
    int32_t result = 0;
    const uint64_t giveUp = GetRunTimeMicros() + 2000000;
    while (result >= 0 && GetRunTimeMicros() < giveUp &&
           WaitFor(session.GetDataIO()->GetReadSelectSocket(), SocketMultiplexer::kReadReady))
        result = session.DoInput(session, UINT32_MAX);
    return result;
}

TEST(ReflectSessionOverSockets, ConnectsOutToItsDestinationAndTalksToThePeer)
{
    uint16_t port = 0;
    // Port 0 lets the system pick a free port, which comes back through `port` and becomes the
    // session's destination.
    const ConstSocketRef listener = CreateAcceptingSocket(0, 1, &port, LocalhostIPv6Address);
    ASSERT_TRUE(listener);

    FakeServerHost host;
    const Ref<LinkSession> session(new LinkSession);
    ASSERT_TRUE(host.Attach(*session).IsSuccess());
    session->SetConnectDestination(IPAddressAndPort(LocalhostIPv6Address, port));
    ASSERT_TRUE(session->Reconnect().IsSuccess());

    // Taken after Reconnect, which creates the data I/O. The same socket serves for the read waits
    // further down.
    const ConstSocketRef socket = session->GetDataIO()->GetWriteSelectSocket();
    // A loopback connect may finish at once or stay pending, so both outcomes must lead to the
    // same checks below.
    if (session->IsConnectingAsync())
    {
        // What the event loop does once the socket is writable.
        ASSERT_TRUE(WaitFor(socket, SocketMultiplexer::kWriteReady));
        // A failed connect also makes a socket writable, so readiness alone proves nothing; this
        // call tells success from failure.
        ASSERT_TRUE(CompleteAsyncConnect(socket).IsSuccess());
        session->SetAsyncConnectPending(false);
        session->AsyncConnectCompleted();
    }
    EXPECT_EQ(session->connectsCompleted, 1);
    EXPECT_TRUE(session->IsConnected());

    ConstSocketRef accepted = Accept(listener);
    ASSERT_TRUE(accepted);
    MessageIOGateway peer;
    peer.SetDataIO(DataIORef(new TCPSocketDataIO(accepted, false)));

    ASSERT_TRUE(session->AddOutgoingMessage(ObtainMessage(42)).IsSuccess());
    // One pass may write only part of the message. Zero is allowed, since a socket that takes no
    // bytes for now has not failed.
    while (session->HasBytesToOutput())
        ASSERT_GE(session->DoOutput(UINT32_MAX), 0);
    Collector collector;
    // TCP keeps no message boundaries, so one message may need several reads. If nothing arrives
    // in time the loop ends and the size check fails.
    while (collector.received.empty() && WaitFor(accepted, SocketMultiplexer::kReadReady))
        ASSERT_GE(peer.DoInput(collector), 0);
    ASSERT_EQ(collector.received.size(), 1u);
    EXPECT_EQ(collector.received[0]->what, 42u);

    ASSERT_TRUE(peer.AddOutgoingMessage(ObtainMessage(43)).IsSuccess());
    while (peer.HasBytesToOutput())
        ASSERT_GE(peer.DoOutput(), 0);
    // The session is passed as its own receiver, which is how the message lands in its `received`
    // list.
    while (session->received.empty() && WaitFor(socket, SocketMultiplexer::kReadReady))
        ASSERT_GE(session->DoInput(*session, UINT32_MAX), 0);
    ASSERT_EQ(session->received.size(), 1u);
    EXPECT_EQ(session->received[0]->what, 43u);

    // The peer goes away: the session finds its input closed and, with a delay, stays for its reconnect.
    peer.Shutdown();
    // This is a counted reference of the test's own, released so that it does not hold the peer's
    // end open.
    accepted.Reset();
    session->SetAutoReconnectDelay(500000);
    EXPECT_LT(ReadUntilFailure(*session), 0);
    // False means the session is not ending: the delay set above turns the loss into a scheduled
    // retry. Nothing pulses the session here, so the retry itself does not run.
    EXPECT_FALSE(host.DisconnectSession(*session));
    EXPECT_FALSE(session->IsConnected());
    EXPECT_NE(session->GetReconnectTime(), kTimeNever);

    host.Detach(*session);
}

TEST(ReflectSessionOverSockets, AConnectThatCannotStartIsALostConnectionOverAClosedPeer)
{
    FakeServerHost host;
    const Ref<LinkSession> session(new LinkSession);
    ASSERT_TRUE(host.Attach(*session).IsSuccess());
    session->SetAutoReconnectDelay(500000);
    session->SetConnectDestination(IPAddressAndPort(kUnconnectableAddress, 9));

    // Reconnect succeeds although the connect was refused. The failure shows up later as a closed
    // input, so it takes the same path as any lost connection.
    ASSERT_TRUE(session->Reconnect().IsSuccess());
    EXPECT_FALSE(session->IsConnectingAsync());
    EXPECT_FALSE(session->IsConnected());
    EXPECT_EQ(session->connectsCompleted, 0);
    // Without a real handle to wait on, the read loop below could not discover the closed peer.
    ASSERT_TRUE(HasSocketHandle(session->GetDataIO()->GetReadSelectSocket()));

    EXPECT_LT(ReadUntilFailure(*session), 0);
    // Read before the disconnect because the real clock keeps moving: the retry is set from a
    // later moment, so it can be checked only against a lower bound.
    const uint64_t before = GetRunTimeMicros();
    EXPECT_FALSE(host.DisconnectSession(*session));
    EXPECT_GE(session->GetReconnectTime(), before + 500000);
    EXPECT_TRUE(host.lameDucks.empty());

    host.Detach(*session);
}

TEST(ReflectSessionOverSockets, WithoutADestinationOrDefaultSocketReconnectFails)
{
    FakeServerHost host;
    const Ref<LinkSession> session(new LinkSession);
    ASSERT_TRUE(host.Attach(*session).IsSuccess());
    EXPECT_EQ(session->Reconnect(), kIOError);

    // A destination alone is not enough: with TCP turned off, Reconnect needs a default socket,
    // and this class supplies none.
    session->SetConnectDestination(IPAddressAndPort(LocalhostIPv6Address, 9));
    session->SetReconnectViaTCP(false);
    EXPECT_EQ(session->Reconnect(), kIOError);
    host.Detach(*session);
}

} // namespace
} // namespace ostrum
