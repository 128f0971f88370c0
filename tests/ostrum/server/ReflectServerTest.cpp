/*
 * Runs reflect servers against real sockets and checks when sessions attach, connect, drop,
 * reconnect, pulse and detach. Most tests give a ServerThread a start function that adds sessions,
 * and some add a handler for messages sent to the thread, while the test itself plays the remote
 * end. Sessions report back through locked records, atomics or an event log while the thread runs;
 * plain data is read once the thread has been stopped. The tests of a failed start and an early
 * end drive a ReflectServer directly on the test's own thread.
 */
#include "FakeServerHost.h"
#include "ProcessResources.h"
#include "ServerThread.h"

#include "ostrum/base/Clock.h"
#include "ostrum/io/MessageIOGateway.h"
#include "ostrum/io/TCPSocketDataIO.h"
#include "ostrum/message/Message.h"
#include "ostrum/message/TypeCodes.h"
#include "ostrum/net/SocketFunctions.h"
#include "ostrum/net/SocketMultiplexer.h"
#include "ostrum/net/SocketTransfer.h"
#include "ostrum/server/AbstractReflectSession.h"
#include "ostrum/server/ReflectServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ostrum
{
namespace
{

using testing_support::EventLog;
using testing_support::FakeDataIO;
using testing_support::ServerThread;
using testing_support::WaitUntil;

// Short enough for several attempts within one test: a wait of 600 ms spans about four delays.
constexpr uint64_t kReconnectDelay = 150 * kMicrosPerMilli;

/// Waits at most `timeout` for `socket` to become ready in the way asked.
bool WaitFor(const ConstSocketRef& socket, SocketMultiplexer::EventKind kind, uint64_t timeout = 3 * kMicrosPerSecond)
{
    SocketMultiplexer multiplexer;
    if (multiplexer.RegisterSocket(GetSocketHandle(socket), kind).IsError())
        return false;
    // The multiplexer takes a point in time, not a duration, so the timeout is added to the
    // present. A timeout of 0 makes the deadline now and turns the call into a poll.
    return multiplexer.WaitForEvents(GetRunTimeMicros() + timeout) > 0 &&
           multiplexer.IsSocketSignalled(GetSocketHandle(socket), kind);
}

/// The bytes of one frame as a stream gateway writes them.
std::string FrameBytes(const MessageRef& message)
{
    MessageIOGateway gateway;
    const Ref<FakeDataIO> memory(new FakeDataIO);
    gateway.SetDataIO(memory);
    EXPECT_TRUE(gateway.AddOutgoingMessage(message).IsSuccess());
    // One DoOutput call need not write the whole frame, so the loop runs until the gateway has
    // nothing left.
    while (gateway.HasBytesToOutput())
        EXPECT_GE(gateway.DoOutput(), 0);
    return memory->output;
}

bool SendAll(const ConstSocketRef& socket, const std::string& bytes)
{
    // A partial send counts as failure, because the tests rely on exactly these bytes being on the
    // stream.
    return SendData(socket, bytes.data(), static_cast<uint32_t>(bytes.size()), true) ==
           static_cast<int32_t>(bytes.size());
}

// Keeps messages in order of arrival. One DoInput call can deliver several, and Peer hands them
// out one at a time.
class Collector : public AbstractGatewayMessageReceiver
{
public:
    void MessageReceivedFromGateway(const MessageRef& message, void*) override { received.push_back(message); }
    std::vector<MessageRef> received;
};

/// The test's end of a link: a fresh gateway per accepted connection, so that what the server sends on one
/// connection must stand on its own.
class Peer
{
public:
    explicit Peer(ConstSocketRef socket) : mSocket(std::move(socket))
    {
        // Must use the member: the parameter has been moved from by now and no longer holds the
        // socket.
        mGateway.SetDataIO(DataIORef(new TCPSocketDataIO(mSocket, false)));
    }

    // Hands out the oldest message, reading only while none is stored. The result is null when the
    // connection fails or when a single wait for input passes its three seconds. Surplus messages
    // from one read stay queued for the next call.
    MessageRef NextMessage()
    {
        while (mCollector.received.empty() && WaitFor(mSocket, SocketMultiplexer::kReadReady))
            if (mGateway.DoInput(mCollector) < 0)
                break;
        if (mCollector.received.empty())
            return MessageRef();
        MessageRef first = mCollector.received.front();
        mCollector.received.erase(mCollector.received.begin());
        return first;
    }

    const ConstSocketRef& GetSocket() const { return mSocket; }

private:
    ConstSocketRef mSocket;
    MessageIOGateway mGateway;
    Collector mCollector;
};

int32_t NumberOf(const MessageRef& message)
{
    // Differs from every number a greeting can carry, as LinkSession counts its connections from
    // 1.
    int32_t number = -1;
    (void)message->FindInt32("n", 0, number);
    return number;
}

/// What a link session saw, read by the test thread.
struct LinkRecord
{
    // Guards all the fields below: the session writes them on the server's thread while the test
    // thread reads.
    std::mutex lock;
    std::vector<uint32_t> received;
    // One entry for each call of ClientConnectionClosed, which covers refused connects as well as
    // links that were up.
    std::vector<uint64_t> closeTimes;
    int connectsCompleted = 0;

    // Returns a copy, so the caller can inspect it after the lock is released while the session
    // goes on adding.
    std::vector<uint32_t> Received()
    {
        const std::lock_guard<std::mutex> guard(lock);
        return received;
    }
    int Completed()
    {
        const std::lock_guard<std::mutex> guard(lock);
        return connectsCompleted;
    }
};

constexpr uint32_t kHello = 0x68656C6F;
// 16,777,216 bytes in one message, meant to exceed what the socket buffers of both ends take in
// while the peer is not reading.
constexpr uint32_t kBulkBytes = 16 * 1024 * 1024;

/// Greets each connection with its number; the first also gets more bytes than the socket buffers hold, so that the
/// peer's close finds the session writing.
class LinkSession : public AbstractReflectSession
{
public:
    explicit LinkSession(LinkRecord& record, bool sendBulk = true) : mRecord(record), mSendBulk(sendBulk) {}

    // Takes the connection's number under the lock and queues the greeting after releasing it. The
    // greeting is queued before the bulk message, so the peer can read it without draining 16 MB
    // first. On the second connection the number is 2 and no bulk is sent, which makes leftovers
    // of the first bulk message stand out.
    void AsyncConnectCompleted() override
    {
        AbstractReflectSession::AsyncConnectCompleted();
        int number = 0;
        {
            const std::lock_guard<std::mutex> guard(mRecord.lock);
            number = ++mRecord.connectsCompleted;
        }
        const MessageRef hello = ObtainMessage(kHello);
        EXPECT_TRUE(hello->AddInt32("n", number).IsSuccess());
        EXPECT_TRUE(AddOutgoingMessage(hello).IsSuccess());
        if (number == 1 && mSendBulk)
        {
            const MessageRef bulk = ObtainMessage(7);
            const std::vector<uint8_t> bytes(kBulkBytes, 0x5A);
            EXPECT_TRUE(bulk->AddData("bulk", kRawDataTypeCode, bytes.data(), kBulkBytes).IsSuccess());
            EXPECT_TRUE(AddOutgoingMessage(bulk).IsSuccess());
        }
    }

    bool ClientConnectionClosed() override
    {
        {
            const std::lock_guard<std::mutex> guard(mRecord.lock);
            mRecord.closeTimes.push_back(GetRunTimeMicros());
        }
        // The base class decides what follows the loss; this override merely notes the time first.
        return AbstractReflectSession::ClientConnectionClosed();
    }

    void MessageReceivedFromGateway(const MessageRef& message, void*) override
    {
        const std::lock_guard<std::mutex> guard(mRecord.lock);
        mRecord.received.push_back(message->what);
    }

private:
    LinkRecord& mRecord;
    bool mSendBulk;
};

/// A port on which nothing listens yet.
uint16_t FreePort(const IPAddress& address)
{
    // Asking for port 0 lets the system choose one and report it in `port`. The probe closes on
    // return, so later connects to that port are refused until the test listens there.
    uint16_t port = 0;
    const ConstSocketRef probe = CreateAcceptingSocket(0, 1, &port, address);
    EXPECT_TRUE(probe);
    return port;
}

struct LinkCase
{
    // Becomes the last part of the test's name, so it must be unique and made of characters that a
    // test name allows.
    const char* name;
    IPAddress address;
    bool manyDescriptors;
};

class ServerLink : public testing::TestWithParam<LinkCase>
{
};

TEST_P(ServerLink, ReachesALatePeerAndComesBackCleanlyAfterItDrops)
{
    const LinkCase& link = GetParam();

    // Descriptors beyond 1024 must be watched as safely as the low ones.
    std::vector<ConstSocketRef> ballast;
    // A new POSIX descriptor takes the lowest free number. With 1100 sockets held open until the
    // test ends, the server's own sockets and the test's links get numbers above 1024; the limit
    // of 2048 leaves room for them.
    if (link.manyDescriptors)
    {
        ASSERT_TRUE(testing_support::AllowOpenDescriptors(2048));
        for (int i = 0; i < 1100; ++i)
        {
            ballast.push_back(CreateUDPSocket());
            ASSERT_TRUE(ballast.back());
        }
    }

    const uint16_t port = FreePort(link.address);
    LinkRecord record;
    ServerThread thread(
        [&](ReflectServer& server)
        {
            return server.AddNewConnectSession(AbstractReflectSessionRef(new LinkSession(record)), link.address, port,
                                               kReconnectDelay, kTimeNever);
        });
    // Nothing listens on the port yet, so starting must succeed even though the first connects are
    // refused.
    ASSERT_TRUE(thread.Start());

    // The peer starts late: the refused attempts come at the session's delay.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    const ConstSocketRef listener = CreateAcceptingSocket(port, 4, nullptr, link.address);
    ASSERT_TRUE(listener);
    {
        // Held for the whole loop, as the server's thread may still be adding close times.
        const std::lock_guard<std::mutex> guard(record.lock);
        ASSERT_GE(record.closeTimes.size(), 2u);
        for (size_t i = 1; i < record.closeTimes.size(); ++i)
        {
            const uint64_t gap = record.closeTimes[i] - record.closeTimes[i - 1];
            // With a delay of 150 ms, neighbouring failures must lie at least 150 and less than
            // 450 ms apart. A smaller gap would mean that the server retries without waiting.
            EXPECT_GE(gap, kReconnectDelay);
            EXPECT_LT(gap, kReconnectDelay + 300 * kMicrosPerMilli);
        }
    }

    // First connection: greeted, then one whole frame and the first half of another; then the peer drops the link
    // while the session is still writing its bulk message.
    ASSERT_TRUE(WaitFor(listener, SocketMultiplexer::kReadReady));
    {
        // This scope holds the accepted socket, so leaving it closes the connection. The peer has
        // read the greeting but not the whole bulk message by then.
        Peer peer(Accept(listener));
        ASSERT_TRUE(peer.GetSocket());
        const MessageRef hello = peer.NextMessage();
        ASSERT_TRUE(hello);
        EXPECT_EQ(hello->what, kHello);
        EXPECT_EQ(NumberOf(hello), 1);

        // The bytes sent are message 1 complete, then half of 0xBAD. If the session kept that half
        // across the reconnect, the next connection's bytes would be taken for its second half and
        // message 2 would be lost.
        const std::string half = FrameBytes(ObtainMessage(0xBAD));
        ASSERT_TRUE(SendAll(peer.GetSocket(), FrameBytes(ObtainMessage(1)) + half.substr(0, half.size() / 2)));
        // Message 1 must have arrived before the scope ends, or the drop itself could lose it and
        // the final list would prove nothing.
        ASSERT_TRUE(WaitUntil([&] { return !record.Received().empty(); }));
    }

    // Second connection: the greeting is the first thing on the new stream, and the half frame left nothing behind.
    ASSERT_TRUE(WaitFor(listener, SocketMultiplexer::kReadReady));
    Peer peer(Accept(listener));
    ASSERT_TRUE(peer.GetSocket());
    // A fresh gateway reads this stream from its first byte, so a remainder of the interrupted
    // bulk message ahead of the greeting would spoil the frame.
    const MessageRef hello = peer.NextMessage();
    ASSERT_TRUE(hello);
    EXPECT_EQ(hello->what, kHello);
    // Exactly 2 shows that the drop led to one reconnect, with no extra connection completed in
    // between.
    EXPECT_EQ(NumberOf(hello), 2);
    ASSERT_TRUE(SendAll(peer.GetSocket(), FrameBytes(ObtainMessage(2))));
    ASSERT_TRUE(WaitUntil([&] { return record.Received().size() >= 2; }));

    // Comes to 450 ms, three reconnect delays, in which a needless reconnect would raise the count
    // of completed connects to 3.
    std::this_thread::sleep_for(std::chrono::milliseconds(3 * kReconnectDelay / kMicrosPerMilli));
    EXPECT_EQ(record.Received(), (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(record.Completed(), 2);
    EXPECT_TRUE(thread.Stop().IsSuccess());
}

INSTANTIATE_TEST_SUITE_P(Loopback, ServerLink,
                         testing::Values(LinkCase{"IPv6", LocalhostIPv6Address, false},
                                         LinkCase{"IPv4", LocalhostIPv4Address, false},
                                         LinkCase{"IPv6WithManyDescriptors", LocalhostIPv6Address, true}),
                         [](const testing::TestParamInfo<LinkCase>& each) { return std::string(each.param.name); });

/// Notes the connection state that the server has set when it attaches the session and when it tells it that the
/// connection is up; its hook does not call the base version.
class ConnectStateSession : public AbstractReflectSession
{
public:
    struct Seen
    {
        // The two attach values start at -1, meaning not attached yet, and become 0 or 1. The
        // completion flags start at the opposite of what the test expects, so a hook that never
        // ran cannot pass.
        std::atomic<int> attachedConnected = -1;
        std::atomic<int> attachedConnecting = -1;
        std::atomic<int> completions = 0;
        std::atomic<bool> completedConnected = false;
        std::atomic<bool> completedWasConnected = false;
        std::atomic<bool> completedConnecting = true;
    };

    explicit ConnectStateSession(Seen& seen) : mSeen(seen) {}

    status_t AttachedToServer() override
    {
        mSeen.attachedConnected = IsConnected() ? 1 : 0;
        mSeen.attachedConnecting = IsConnectingAsync() ? 1 : 0;
        return AbstractReflectSession::AttachedToServer();
    }

    void AsyncConnectCompleted() override
    {
        // All three flags are stored before the counter goes up. The test waits for the counter,
        // so it then sees the flags of that same call.
        mSeen.completedConnected = IsConnected();
        mSeen.completedWasConnected = WasConnected();
        mSeen.completedConnecting = IsConnectingAsync();
        ++mSeen.completions;
    }

    void MessageReceivedFromGateway(const MessageRef&, void*) override {}

private:
    Seen& mSeen;
};

TEST(ServerConnect, TheServerMarksAConnectionUpBeforeItTellsTheSession)
{
    uint16_t port = 0;
    // The test never accepts: the system completes the handshake for a listening socket, which is
    // enough for the session's connect to finish.
    const ConstSocketRef listener = CreateAcceptingSocket(0, 1, &port, LocalhostIPv6Address);
    ASSERT_TRUE(listener);
    ConnectStateSession::Seen seen;
    ServerThread thread(
        [&](ReflectServer& server)
        {
            return server.AddNewConnectSession(AbstractReflectSessionRef(new ConnectStateSession(seen)),
                                               LocalhostIPv6Address, port, kTimeNever, kTimeNever);
        });
    ASSERT_TRUE(thread.Start());
    ASSERT_TRUE(WaitUntil([&] { return seen.completions.load() == 1; }));

    // A connect that completed at once is connected already while the session attaches; one under way is not.
    EXPECT_EQ(seen.attachedConnected.load() + seen.attachedConnecting.load(), 1);
    EXPECT_TRUE(seen.completedConnected.load());
    EXPECT_TRUE(seen.completedWasConnected.load());
    EXPECT_FALSE(seen.completedConnecting.load());
    EXPECT_TRUE(thread.Stop().IsSuccess());
    // Checked again after the stop, so a second completion report at any time in between would be
    // caught.
    EXPECT_EQ(seen.completions.load(), 1);
}

/// Counts its own attaches and detaches; the hooks given run inside the server's calls.
class HookSession : public AbstractReflectSession
{
public:
    struct Counts
    {
        int attached = 0;
        int detached = 0;
    };

    // All sessions of a test share one map and are told apart by name, so names must differ for
    // the counts to mean anything.
    HookSession(std::map<std::string, Counts>& counts, std::string name) : mCounts(counts), mName(std::move(name)) {}

    status_t AttachedToServer() override
    {
        // The first access creates a zeroed entry, so the map ends up with one entry per session
        // that was ever attached or detached.
        ++mCounts[mName].attached;
        return AbstractReflectSession::AttachedToServer();
    }

    void AboutToDetachFromServer() override
    {
        ++mCounts[mName].detached;
        // Runs before the base class detaches, so the hook can still reach the server, for example
        // to add another session. Unlike `onPulse` it is not cleared, so a second detach would run
        // it again and raise the count.
        if (onDetach)
            onDetach(*this);
        AbstractReflectSession::AboutToDetachFromServer();
    }

    uint64_t GetPulseTime(const PulseCallInfo& info) override
    {
        // A waiting hook makes the pulse due at once; without one the base class sets the time.
        return onPulse ? info.now : AbstractReflectSession::GetPulseTime(info);
    }

    void Pulse(const PulseCallInfo& info) override
    {
        // Each hook runs once. It is moved to a local, so it stays alive while it runs, and the
        // member is set to null because a moved-from std::function has an unspecified state. The
        // pulse time is invalidated after that: GetPulseTime then sees no hook and no longer
        // answers "now", which would keep the server pulsing.
        if (auto hook = std::move(onPulse))
        {
            onPulse = nullptr;
            InvalidatePulseTime(true);
            hook(*this);
        }
        AbstractReflectSession::Pulse(info);
    }

    void MessageReceivedFromGateway(const MessageRef&, void*) override {}

    std::function<void(HookSession&)> onPulse;
    std::function<void(HookSession&)> onDetach;

private:
    std::map<std::string, Counts>& mCounts;
    std::string mName;
};

TEST(ServerSessionLifecycle, SessionsAddedAndEndedFromHooksAreDetachedExactlyOnce)
{
    // Touched only on the server's thread until the thread has been joined.
    std::map<std::string, HookSession::Counts> counts;
    std::atomic<int> step = 0;
    // Held outside the thread, so that the test can still ask the session whether it is attached
    // after the server has let it go.
    Ref<HookSession> fromInput;

    const auto make = [&counts](const char* name) { return Ref<HookSession>(new HookSession(counts, name)); };
    ServerThread thread(
        [&](ReflectServer& server)
        {
            const Ref<HookSession> first = make("first");
            const Ref<HookSession> endedByPulse = make("ended by pulse");
            // Takes `endedByPulse` by value because the hook runs after the start function has
            // returned and its local reference is gone.
            first->onPulse = [&, endedByPulse](HookSession& self)
            {
                // From a pulse: a new session comes, another goes (asked twice), and this one ends itself.
                const Ref<HookSession> added = make("added by pulse");
                EXPECT_TRUE(self.AddNewSession(added, ConstSocketRef()).IsSuccess());
                endedByPulse->EndSession();
                // The second request must change nothing; a double detach would show as a count of
                // 2.
                endedByPulse->EndSession();
                self.EndSession();
                step = 1;
            };
            // Added ahead of `first`, so it is attached by the time that session's pulse ends it.
            if (server.AddNewSession(endedByPulse, ConstSocketRef()).IsError())
                return kError;
            return server.AddNewSession(first, ConstSocketRef());
        },
        [&](ReflectServer& server, const MessageRef&)
        {
            // From input: the session added here, when it goes, adds one more and ends itself once more.
            fromInput = make("added by input");
            // Set before the session is added, so the hook is in place for any detach that
            // follows.
            fromInput->onDetach = [&](HookSession& self)
            {
                // This session arrives while another is being detached, and it must still get its
                // own attach and, at the latest when the server stops, its one detach.
                EXPECT_TRUE(self.AddNewSession(make("added by detach"), ConstSocketRef()).IsSuccess());
                self.EndSession();
                step = 3;
            };
            EXPECT_TRUE(server.AddNewSession(fromInput, ConstSocketRef()).IsSuccess());
            fromInput->onPulse = [&](HookSession& self)
            {
                self.EndSession();
                // The test waits for step 3, set by the detach hook. That works because ending a
                // session from its pulse leaves the detach for later: detaching inside EndSession
                // would set 3 first and then overwrite it with 2.
                step = 2;
            };
            // The hook was set after the session had been added, so a pulse time may already be
            // worked out without it. This makes the server ask again and get "now".
            fromInput->InvalidatePulseTime(true);
        });
    ASSERT_TRUE(thread.Start());
    ASSERT_TRUE(WaitUntil([&] { return step.load() == 1; }));
    ASSERT_TRUE(thread.SendMessageToInternalThread(ObtainMessage(1)).IsSuccess());
    ASSERT_TRUE(WaitUntil([&] { return step.load() == 3; }));
    EXPECT_TRUE(thread.Stop().IsSuccess());

    EXPECT_FALSE(fromInput->IsAttached());
    fromInput.Reset();
    // The five are "first", "ended by pulse", "added by pulse", "added by input" and "added by
    // detach".
    ASSERT_EQ(counts.size(), 5u);
    for (const auto& [name, each] : counts)
    {
        EXPECT_EQ(each.attached, 1) << name;
        EXPECT_EQ(each.detached, 1) << name;
    }
}

TEST(ServerSessionLifecycle, AFailedStartIsUndoneAndCleanupDetachesTheRest)
{
    std::map<std::string, HookSession::Counts> counts;
    // No thread and no loop here: the attach and detach hooks run inside the calls below, so the
    // counts can be read directly after each one.
    ReflectServer server;

    // Attaches fully and then reports failure, so there is real work for the server to undo.
    class Refusing : public HookSession
    {
    public:
        using HookSession::HookSession;
        status_t AttachedToServer() override
        {
            (void)HookSession::AttachedToServer();
            return kIOError;
        }
    };
    const Ref<HookSession> refused(new Refusing(counts, "refused"));
    EXPECT_EQ(server.AddNewSession(refused, ConstSocketRef()), kIOError);
    EXPECT_FALSE(refused->IsAttached());
    EXPECT_EQ(server.GetSessions().GetCount(), 0u);
    // A failed attach is still paired with one detach call, which lets a session release there
    // whatever it had set up before failing.
    EXPECT_EQ(counts["refused"].detached, 1);

    // Attached without a socket: no gateway, and the default host name.
    const Ref<HookSession> kept(new HookSession(counts, "kept"));
    ASSERT_TRUE(server.AddNewSession(kept, ConstSocketRef()).IsSuccess());
    EXPECT_FALSE(kept->GetGateway());
    EXPECT_EQ(kept->GetHostName(), String("_unknown_"));
    EXPECT_TRUE(kept->IsFullyAttached());

    // Works without the loop ever having run, and must detach `kept` just as the end of a normal
    // run would.
    server.Cleanup();
    EXPECT_FALSE(kept->IsAttached());
    EXPECT_EQ(counts["kept"].detached, 1);
    EXPECT_EQ(server.GetSessions().GetCount(), 0u);
}

TEST(ServerSessionLifecycle, EndServerBeforeTheLoopEndsItAtOnce)
{
    ReflectServer server;
    // The request has to be remembered: if the loop cleared it on entry, the next call would not
    // return.
    server.EndServer();
    EXPECT_TRUE(server.ServerProcessLoop().IsSuccess());
    server.Cleanup();
}

/// Reports each disconnect; never reconnects.
class StalledSession : public AbstractReflectSession
{
public:
    explicit StalledSession(std::atomic<uint64_t>& closedAt) : mClosedAt(closedAt) {}

    status_t AttachedToServer() override
    {
        // The base class attaches first; the bulk message is queued after that, ready for the
        // first output the server does.
        const status_t status = AbstractReflectSession::AttachedToServer();
        const MessageRef bulk = ObtainMessage(7);
        const std::vector<uint8_t> bytes(kBulkBytes, 0x11);
        EXPECT_TRUE(bulk->AddData("bulk", kRawDataTypeCode, bytes.data(), kBulkBytes).IsSuccess());
        EXPECT_TRUE(AddOutgoingMessage(bulk).IsSuccess());
        return status;
    }

    bool ClientConnectionClosed() override
    {
        mClosedAt = GetRunTimeMicros();
        return AbstractReflectSession::ClientConnectionClosed();
    }

    void MessageReceivedFromGateway(const MessageRef&, void*) override {}

private:
    std::atomic<uint64_t>& mClosedAt;
};

TEST(ServerOutput, APeerThatStopsReadingIsDisconnectedAtTheStallLimit)
{
    constexpr uint64_t kStallLimit = 400 * kMicrosPerMilli;
    uint16_t port = 0;
    // The test makes both ends of the link itself and gives the connected end to the server, so no
    // connect phase takes part in the timing.
    const ConstSocketRef listener = CreateAcceptingSocket(0, 1, &port, LocalhostIPv6Address);
    ASSERT_TRUE(listener);
    const ConstSocketRef client = Connect(LocalhostIPv6Address, port);
    ASSERT_TRUE(client);
    // Kept open and unread to the end. Once the buffers are full the session can write no more,
    // and since the peer has not closed, the stall limit is what ends the link.
    const ConstSocketRef silentPeer = Accept(listener);
    ASSERT_TRUE(silentPeer);

    std::atomic<uint64_t> closedAt = 0;
    std::atomic<uint64_t> attachedAt = 0;
    ServerThread thread(
        [&](ReflectServer& server)
        {
            const Ref<StalledSession> session(new StalledSession(closedAt));
            const status_t status = server.AddNewSession(session, client);
            // Reads the default of 180 seconds before replacing it; with that default the wait
            // below would be far too short.
            EXPECT_EQ(session->GetOutputStallLimit(), 180 * kMicrosPerSecond);
            session->SetOutputStallLimit(kStallLimit);
            // Taken on the server's thread, inside the start function, so the time spent on
            // starting the thread is not counted.
            attachedAt = GetRunTimeMicros();
            return status;
        });
    ASSERT_TRUE(thread.Start());
    ASSERT_TRUE(WaitUntil([&] { return closedAt.load() != 0; }));
    // The close must come between 400 ms and 2.4 s after this mark: not before the limit, and not
    // much later.
    EXPECT_GE(closedAt.load() - attachedAt.load(), kStallLimit);
    EXPECT_LT(closedAt.load() - attachedAt.load(), kStallLimit + 2 * kMicrosPerSecond);
    EXPECT_TRUE(thread.Stop().IsSuccess());
}

/// Keeps what it is given to send; reads nothing of note.
class QuietSession : public AbstractReflectSession
{
public:
    void MessageReceivedFromGateway(const MessageRef&, void*) override {}
};

TEST(ServerOutput, AMessageOneSessionHandsAnotherIsWrittenInTheSameCycle)
{
    // As on a client's connection thread: the owner's session takes a message from the owner and hands it to a link.
    ConstSocketRef linkEnd;
    ConstSocketRef peerEnd;
    ASSERT_TRUE(CreateConnectedSocketPair(linkEnd, peerEnd).IsSuccess());
    // Held by the test so that the input handler can reach the link without looking it up in the
    // server.
    const Ref<AbstractReflectSession> link(new QuietSession);
    std::atomic<bool> handed = false;
    // -1 means not measured yet, then 0 or 1 for whether the peer's end had bytes to read.
    std::atomic<int> peerHadBytesAtCycleEnd = -1;
    ServerThread thread([&](ReflectServer& server) { return server.AddNewSession(link, linkEnd); },
                        [&](ReflectServer&, const MessageRef& message)
                        {
                            EXPECT_TRUE(link->AddOutgoingMessage(message).IsSuccess());
                            handed = true;
                        });
    // Set before Start, so the thread finds the hook from its first cycle on.
    thread.onCycleEnd = [&]
    {
        // Measures once, at the end of the first cycle in which the message was handed over. The
        // timeout of 0 allows no waiting, so output left for the next cycle gives 0 and fails the
        // test.
        if (handed && peerHadBytesAtCycleEnd < 0)
            peerHadBytesAtCycleEnd = WaitFor(peerEnd, SocketMultiplexer::kReadReady, 0) ? 1 : 0;
    };
    ASSERT_TRUE(thread.Start());

    const MessageRef hello = ObtainMessage(kHello);
    ASSERT_TRUE(hello->AddInt32("n", 1).IsSuccess());
    ASSERT_TRUE(thread.SendMessageToInternalThread(hello).IsSuccess());
    ASSERT_TRUE(WaitUntil([&] { return peerHadBytesAtCycleEnd >= 0; }));
    EXPECT_EQ(peerHadBytesAtCycleEnd, 1);
    Peer peer(peerEnd);
    const MessageRef received = peer.NextMessage();
    ASSERT_TRUE(received);
    EXPECT_EQ(received->what, kHello);
    EXPECT_EQ(NumberOf(received), 1);
    EXPECT_TRUE(thread.Stop().IsSuccess());
}

TEST(ServerIdle, AnIdleServerUsesNoProcessorTime)
{
    // An open, quiet link and a session waiting far in the future: nothing to read, write or pulse.
    uint16_t port = 0;
    const ConstSocketRef listener = CreateAcceptingSocket(0, 1, &port, LocalhostIPv6Address);
    ASSERT_TRUE(listener);
    LinkRecord record;
    ServerThread thread(
        [&](ReflectServer& server)
        {
            // Without the bulk message there is nothing left to write after the greeting. The 60
            // second reconnect delay keeps retries out of the measured second.
            return server.AddNewConnectSession(AbstractReflectSessionRef(new LinkSession(record, false)),
                                               LocalhostIPv6Address, port, 60 * kMicrosPerSecond, kTimeNever);
        });
    ASSERT_TRUE(thread.Start());
    ASSERT_TRUE(WaitFor(listener, SocketMultiplexer::kReadReady));
    Peer peer(Accept(listener));
    // Takes the greeting off the link, so that the link is quiet during the measurement.
    ASSERT_TRUE(peer.NextMessage());

    // Lets the work of starting and connecting finish before the first reading.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const uint64_t before = testing_support::GetProcessCPUMicros();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const uint64_t used = testing_support::GetProcessCPUMicros() - before;
    // The time is that of the whole process, but the test thread sleeps through it. A loop that
    // spins would use about a full second; the limit of 50 ms is 5 percent of the interval.
    EXPECT_LT(used, 50 * kMicrosPerMilli);
    EXPECT_TRUE(thread.Stop().IsSuccess());
}

TEST(ServerSleep, LinksToOtherHostsDropForTheSleepAndComeBackOnWake)
{
    // An address of this host that is not loopback stands for another host.
    IPAddress remote;
    ASSERT_TRUE(remote.SetIPAddressFromString("192.0.2.1").IsSuccess());
    uint16_t port = 0;
    // Binds to that address, so the test needs a host that has it configured.
    const ConstSocketRef listener = CreateAcceptingSocket(0, 4, &port, remote);
    ASSERT_TRUE(listener);

    // The handler treats this `what` as sleep and every other one as waking; the test sends 2 for
    // that.
    constexpr uint32_t kSleep = 1;
    LinkRecord linked;
    LinkRecord deferred;
    ServerThread thread(
        [&](ReflectServer& server)
        {
            return server.AddNewConnectSession(AbstractReflectSessionRef(new LinkSession(linked, false)), remote, port,
                                               kReconnectDelay, kTimeNever);
        },
        [&](ReflectServer& server, const MessageRef& message)
        {
            // The state is set before the second session is added, so that session meets a server
            // already asleep and its connect has to wait.
            server.SetComputerIsAboutToSleep(message->what == kSleep);
            if (message->what == kSleep)
            {
                EXPECT_TRUE(server
                                .AddNewConnectSession(AbstractReflectSessionRef(new LinkSession(deferred, false)),
                                                      remote, port, kReconnectDelay, kTimeNever)
                                .IsSuccess());
            }
        });
    ASSERT_TRUE(thread.Start());
    ASSERT_TRUE(WaitFor(listener, SocketMultiplexer::kReadReady));
    Peer first(Accept(listener));
    ASSERT_TRUE(first.NextMessage());

    // Asleep: the link is dropped, nothing reconnects, and the new session waits without connecting.
    ASSERT_TRUE(thread.SendMessageToInternalThread(ObtainMessage(kSleep)).IsSuccess());
    EXPECT_FALSE(first.NextMessage());
    // Watches for 600 ms, four reconnect delays, in which a link that ignored the sleep would have
    // knocked again.
    EXPECT_FALSE(WaitFor(listener, SocketMultiplexer::kReadReady, 4 * kReconnectDelay));
    EXPECT_EQ(linked.Completed(), 1);
    // Adding the session succeeded, yet its connect has not completed: it is deferred, not
    // refused.
    EXPECT_EQ(deferred.Completed(), 0);

    // Awake: both connect.
    ASSERT_TRUE(thread.SendMessageToInternalThread(ObtainMessage(2)).IsSuccess());
    // Keeps both connections open. Dropping the first would make its session reconnect and upset
    // the counts below.
    std::vector<std::unique_ptr<Peer>> peers;
    for (int i = 0; i < 2; ++i)
    {
        ASSERT_TRUE(WaitFor(listener, SocketMultiplexer::kReadReady));
        peers.push_back(std::make_unique<Peer>(Accept(listener)));
        ASSERT_TRUE(peers.back()->NextMessage());
    }
    // The first session has now connected twice, before and after the sleep, and the deferred one
    // once. The two may arrive in either order, so the loop above does not tell them apart.
    EXPECT_TRUE(WaitUntil([&] { return linked.Completed() == 2 && deferred.Completed() == 1; }));
    EXPECT_TRUE(thread.Stop().IsSuccess());
}

/// A data I/O that finds its socket by itself, later: until Open it has none, then the connected one.
class LateSocketDataIO : public DataIO
{
public:
    explicit LateSocketDataIO(uint16_t port) : mPort(port) {}

    // Called from the session's pulse, so the connect runs on the server's thread.
    void Open() { mTCP = DataIORef(new TCPSocketDataIO(Connect(LocalhostIPv6Address, mPort), false)); }

    // Without a socket, reading and writing both give 0, meaning no bytes moved, and not a
    // negative count, which callers such as Peer treat as a failed connection.
    int32_t Read(void* buffer, uint32_t size) override { return mTCP ? mTCP->Read(buffer, size) : 0; }
    int32_t Write(const void* bytes, uint32_t size) override { return mTCP ? mTCP->Write(bytes, size) : 0; }
    void FlushOutput() override
    {
        if (mTCP)
            mTCP->FlushOutput();
    }
    // Returns the object to its state before Open, with no socket to watch.
    void Shutdown() override { mTCP.Reset(); }
    const ConstSocketRef& GetReadSelectSocket() const override
    {
        return mTCP ? mTCP->GetReadSelectSocket() : GetNullSocket();
    }
    const ConstSocketRef& GetWriteSelectSocket() const override
    {
        return mTCP ? mTCP->GetWriteSelectSocket() : GetNullSocket();
    }

private:
    uint16_t mPort;
    DataIORef mTCP;
};

/// Shaped like a connection made by name: no socket of its own, a data I/O that opens its connection from the
/// session's next pulse, and the server's ordinary reconnect path.
class ByNameSession : public AbstractReflectSession
{
public:
    ByNameSession(uint16_t port, EventLog& events) : mPort(port), mEvents(events)
    {
        // Set here because AddNewSession takes no reconnect delay, unlike AddNewConnectSession.
        SetAutoReconnectDelay(kReconnectDelay);
    }

    status_t AttachedToServer() override
    {
        mEvents.Note("attached");
        return AbstractReflectSession::AttachedToServer();
    }

    ConstSocketRef CreateDefaultSocket() override { return GetNullSocket(); }

    DataIORef CreateDataIO(const ConstSocketRef&) override
    {
        // The returned reference owns the object; `mPending` is a plain pointer that marks it as
        // waiting to be opened. Invalidating the pulse time makes the server ask GetPulseTime
        // again, which now answers "now". The same path serves the first attach and each
        // reconnect.
        mPending = new LateSocketDataIO(mPort);
        InvalidatePulseTime(true);
        return DataIORef(mPending);
    }

    uint64_t GetPulseTime(const PulseCallInfo& info) override
    {
        return mPending ? info.now : AbstractReflectSession::GetPulseTime(info);
    }

    void Pulse(const PulseCallInfo& info) override
    {
        if (LateSocketDataIO* const pending = mPending)
        {
            // Cleared before anything else, so that GetPulseTime goes back to the base class's
            // time and each data I/O is opened at most once.
            mPending = nullptr;
            InvalidatePulseTime(true);
            // The session may have dropped or replaced its data I/O since, which could leave the
            // pointer dangling. Comparing addresses does not touch the object, and it is opened
            // only if the session still holds it.
            if (GetDataIO().GetItemPointer() == pending)
            {
                pending->Open();
                mEvents.Note("opened");
            }
        }
        AbstractReflectSession::Pulse(info);
    }

    void MessageReceivedFromGateway(const MessageRef& message, void*) override
    {
        mEvents.Note("got " + std::to_string(message->what));
    }

private:
    uint16_t mPort;
    EventLog& mEvents;
    LateSocketDataIO* mPending = nullptr;
};

TEST(ServerSessionShapes, ASessionWhoseSocketComesLaterAttachesConnectsAndReconnects)
{
    uint16_t port = 0;
    const ConstSocketRef listener = CreateAcceptingSocket(0, 2, &port, LocalhostIPv6Address);
    ASSERT_TRUE(listener);
    EventLog events;
    ServerThread thread(
        [&](ReflectServer& server)
        { return server.AddNewSession(AbstractReflectSessionRef(new ByNameSession(port, events)), ConstSocketRef()); });
    ASSERT_TRUE(thread.Start());

    // `accepted` closes at the end of each pass. The close after the first pass is what makes the
    // session reconnect for the second.
    for (uint32_t what : {1u, 2u})
    {
        ASSERT_TRUE(WaitFor(listener, SocketMultiplexer::kReadReady));
        const ConstSocketRef accepted = Accept(listener);
        ASSERT_TRUE(accepted);
        ASSERT_TRUE(SendAll(accepted, FrameBytes(ObtainMessage(what))));
        // Waits for the message to be handled before the connection is closed.
        ASSERT_TRUE(WaitUntil([&] { return events.Count("got " + std::to_string(what)) == 1; }));
    }
    // "attached" appears once while "opened" appears twice: a reconnect gives the session a new
    // data I/O without attaching it again.
    EXPECT_EQ(events.Get(), (std::vector<std::string>{"attached", "opened", "got 1", "opened", "got 2"}));
    EXPECT_TRUE(thread.Stop().IsSuccess());
}

} // namespace
} // namespace ostrum

#include "support/SystemSetup.h"
