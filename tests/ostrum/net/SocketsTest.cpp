/*
 * Tests the public socket functions end to end over loopback, plus multicast through a real
 * interface where there is one. Small helpers make connected TCP pairs, bound UDP sockets and
 * ports known to be closed; WaitUntil bounds the waits for readiness. The results follow one
 * convention: a byte count, 0 when a non-blocking call finds nothing, and -1 for an error or a
 * closed stream. Sockets are held through shared references, and a handle is closed with the last
 * owning reference, so the scope of those references decides when a peer sees the end.
 */
#include "PrintAddresses.h"
#include "ostrum/base/Clock.h"
#include "ostrum/containers/Hashtable.h"
#include "ostrum/log/LogCallback.h"
#include "ostrum/net/NetworkInterfaces.h"
#include "ostrum/net/SocketFunctions.h"
#include "ostrum/net/SocketMultiplexer.h"
#include "ostrum/net/SocketTransfer.h"
#include "support/LogLineCollector.h"
#include "support/StatusMatchers.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace
{

using namespace ostrum;

constexpr uint64_t kPatienceMicros = 2 * kMicrosPerSecond;

/// Waits a bounded time for the socket to become ready for the kind, or for either of two kinds.
bool WaitUntil(const ConstSocketRef& socket, SocketMultiplexer::EventKind kind,
               SocketMultiplexer::EventKind orKind = SocketMultiplexer::kNumEventKinds)
{
    // The handle is taken out once; the caller's reference keeps it open for the whole wait.
    const int32_t handle = GetSocketHandle(socket);
    SocketMultiplexer multiplexer;
    const uint64_t deadline = GetRunTimeMicros() + kPatienceMicros;
    // A wait may return without the wanted event, so the loop tries again until the same deadline,
    // which does not move.
    while (GetRunTimeMicros() < deadline)
    {
        // Registrations last for one wait and must be repeated in each round. kNumEventKinds is no
        // real kind and means that no second kind was given.
        if (multiplexer.RegisterSocket(handle, kind).IsError() ||
            (orKind != SocketMultiplexer::kNumEventKinds && multiplexer.RegisterSocket(handle, orKind).IsError()) ||
            multiplexer.WaitForEvents(deadline) < 0)
            return false;
        if (multiplexer.IsSocketSignalled(handle, kind) ||
            (orKind != SocketMultiplexer::kNumEventKinds && multiplexer.IsSocketSignalled(handle, orKind)))
            return true;
    }
    return false;
}

/// Whether the handle still names an open socket.
bool IsOpen(int32_t handle)
{
    // Reading an option fails on a closed handle and has no effect on an open one. Systems reuse
    // handle numbers, so the answer means something only while nothing else opens a socket.
    int32_t size = 0;
    return platform::GetSocketOption(handle, platform::SocketOption::kReceiveBufferSize, size);
}

/// A port on which nothing listens: one that a listener had a moment ago.
uint16_t ClosedPort()
{
    uint16_t port = 0;
    (void)CreateAcceptingSocket(0, 1, &port, LocalhostIPv6Address);
    // The listener's only reference was a temporary, so it is closed by now. The port is 0 if no
    // listener could be made, and nothing reserves it afterwards.
    return port;
}

/// A connected TCP pair made through the public functions, over one loopback address.
struct Connection
{
    // Both stay null when a step fails, so tests assert on them before use.
    ConstSocketRef client;
    ConstSocketRef server;
    IPAddress serverSideAddress;
    uint16_t clientPort = 0;

    // Connects first and accepts afterwards on the same thread. That works because the system
    // completes the handshake for a listening socket before Accept is called.
    explicit Connection(const IPAddress& loopback, uint64_t maxConnectMicros = kTimeNever)
    {
        uint16_t port = 0;
        // Port 0 lets the system choose, and the chosen port comes back through the pointer. The
        // listener closes when the constructor ends, while the accepted socket lives on.
        const ConstSocketRef listener = CreateAcceptingSocket(0, 1, &port, loopback);
        if (!listener || port == 0)
            return;
        client = Connect(loopback, port, nullptr, nullptr, true, maxConnectMicros);
        if (client)
            server = Accept(listener, &serverSideAddress);
    }
};

// The parameter is the loopback address, so each of these tests runs once over IPv6 and once over
// IPv4.
class LoopbackTcp : public testing::TestWithParam<IPAddress>
{
};

INSTANTIATE_TEST_SUITE_P(BothFamilies, LoopbackTcp, testing::Values(LocalhostIPv6Address, LocalhostIPv4Address),
                         [](const auto& test) { return IsIPv4Address(test.param) ? "IPv4" : "IPv6"; });

TEST_P(LoopbackTcp, ConnectsAcceptsAndMovesBytesBothWays)
{
    // Connecting without a limit and with one are both tried, as a limit makes the connect
    // non-blocking.
    for (const uint64_t limit : {kTimeNever, kPatienceMicros})
    {
        SCOPED_TRACE(limit);
        Connection link(GetParam(), limit);
        ASSERT_TRUE(link.client && link.server);
        EXPECT_EQ(link.serverSideAddress, GetParam());

        uint16_t peerPort = 0;
        EXPECT_EQ(GetPeerIPAddress(link.server, false, &peerPort), GetParam()); // IPv4 peers in the internal form
        EXPECT_NE(peerPort, 0);
        const IPAddress expanded = GetPeerIPAddress(link.server, true); // lists the interfaces if need be
        // With expansion on, a loopback peer is replaced by the machine's remembered address.
        EXPECT_EQ(expanded, GetRememberedLocalAddress());

        // A bounded connect that completed at once stays non-blocking; make both ends wait for the bytes.
        ASSERT_OK(SetSocketBlockingEnabled(link.client, true));
        EXPECT_EQ(SendData(link.client, "hello", 5, true), 5);
        char buffer[8] = {};
        EXPECT_EQ(ReceiveData(link.server, buffer, sizeof buffer, true), 5);
        // The buffer starts zeroed, so the five received bytes are followed by a terminator.
        EXPECT_STREQ(buffer, "hello");
        EXPECT_EQ(SendData(link.server, "ok", 2, true), 2);
        EXPECT_EQ(ReceiveData(link.client, buffer, 2, true), 2);
        EXPECT_EQ(std::string(buffer, 2), "ok");
    }
}

TEST_P(LoopbackTcp, ReportsTheEndOfAStreamAndSurvivesWritingToAClosedPeer)
{
    Connection link(GetParam());
    ASSERT_TRUE(link.client && link.server);
    ASSERT_OK(SetSocketBlockingEnabled(link.server, false));
    char buffer[64];
    EXPECT_EQ(ReceiveData(link.server, buffer, sizeof buffer, false), 0); // nothing there yet
    // A zero-length read returns 0 too and must not be taken for the end of the stream, which a
    // plain receive also signals with 0.
    EXPECT_EQ(ReceiveData(link.server, buffer, 0, false), 0);

    // A would-block left over from an earlier receive must not hide the close.
    ASSERT_OK(SetSocketBlockingEnabled(link.client, false));
    EXPECT_EQ(ReceiveData(link.client, buffer, sizeof buffer, false), 0);
    // Drops the last reference to the accepted socket, which closes it and ends the stream for the
    // client.
    link.server.Reset();
    // The end of a stream shows as readable, so the receive below finds the close rather than
    // nothing.
    ASSERT_TRUE(WaitUntil(link.client, SocketMultiplexer::kReadReady));
    EXPECT_EQ(ReceiveData(link.client, buffer, sizeof buffer, false), -1);
    ASSERT_OK(SetSocketBlockingEnabled(link.client, true));

    // The first write may still be taken; the peer's reset then ends the stream, without a signal.
    int32_t result = 0;
    // The loop ends at the first failed send. A hundred tries leave time for the reset to arrive
    // after writes that were still taken.
    for (int attempt = 0; attempt < 100 && result >= 0; ++attempt)
        result = SendData(link.client, buffer, sizeof buffer, true);
    EXPECT_EQ(result, -1);
}

TEST(SocketFunctions, RefuseMissingSockets)
{
    // A reference can lack a socket in two ways: it is null, or it leads to the shared object
    // whose handle is -1. Both must be refused before any system call gets to see them.
    const ConstSocketRef none;
    char byte = 0;
    EXPECT_EQ(ReceiveData(none, &byte, 1, true), -1);
    EXPECT_EQ(SendData(GetNullSocket(), &byte, 1, true), -1);
    EXPECT_EQ(SendDataUDP(none, &byte, 1, true, LocalhostIPv6Address, 9), -1);
    EXPECT_TRUE(Accept(none).IsNull());
    EXPECT_EQ(GetPeerIPAddress(none, false), InvalidIPAddress);
    // The setters answer with kBadArgument, so callers can tell a missing socket from an error
    // that the platform reports.
    EXPECT_EQ(CompleteAsyncConnect(none), kBadArgument);
    EXPECT_EQ(SetSocketBlockingEnabled(none, true), kBadArgument);
    EXPECT_EQ(SetSocketDelayedSendEnabled(GetNullSocket(), true), kBadArgument);
    EXPECT_EQ(SetSocketReceiveBufferSize(none, 1000), kBadArgument);
    EXPECT_EQ(SetSocketMulticastSendInterfaceIndex(none, 1), kBadArgument);
    EXPECT_EQ(SetSocketMulticastTimeToLive(none, 1), kBadArgument);
    EXPECT_EQ(BindUDPSocket(none, 0), kBadArgument);
    EXPECT_EQ(AddSocketToMulticastGroup(none, ParseIPAddress("ff02::1")), kBadArgument);
}

TEST(SocketFunctions, ListenersDoNotShareAPort)
{
    uint16_t port = 0;
    const ConstSocketRef first = CreateAcceptingSocket(0, 1, &port);
    ASSERT_TRUE(first);
    ASSERT_NE(port, 0);
    // The first listener is still held, so its port is busy; the failure shows as a null
    // reference.
    EXPECT_TRUE(CreateAcceptingSocket(port, 1).IsNull());
}

TEST(SocketFunctions, ConnectingToAClosedPortFails)
{
    const uint16_t port = ClosedPort();
    EXPECT_TRUE(Connect(LocalhostIPv6Address, port).IsNull());
    EXPECT_TRUE(Connect(LocalhostIPv4Address, port, nullptr, "test", false, kPatienceMicros).IsNull());

    // Starts as true, so the branch below is entered only if the call itself reports a connect
    // under way.
    bool isReady = true;
    const ConstSocketRef pending = ConnectAsync(LocalhostIPv6Address, port, isReady);
    // A refused loopback connect may fail at once and give a null reference, or stay pending; only
    // the pending case has more to check.
    if (pending && !isReady)
    {
        // A refused connect shows as writable on some platforms and as an exception on others.
        ASSERT_TRUE(WaitUntil(pending, SocketMultiplexer::kWriteReady, SocketMultiplexer::kExceptionRaised));
        const status_t result = CompleteAsyncConnect(pending);
        EXPECT_TRUE(result.IsError());
        EXPECT_NE(result, kBadArgument); // the platform's own words
    }
}

/// The collector of the connect tests, registered once: callbacks stay registered for the whole program.
support::LogLineCollector& ConnectLog()
{
    // The static initialiser runs once. The registered reference keeps the collector alive, which
    // is why handing out a plain pointer to it works.
    static support::LogLineCollector* const lines = []
    {
        auto* made = new support::LogLineCollector;
        (void)AddLogCallback(Ref<LogCallback>(made));
        return made;
    }();
    return *lines;
}

TEST(SocketFunctions, ConnectLogsItsAttemptAndItsOutcome)
{
    uint16_t port = 0;
    const ConstSocketRef listener = CreateAcceptingSocket(0, 1, &port, LocalhostIPv6Address);
    ASSERT_TRUE(listener);
    const uint16_t closed = ClosedPort();
    const std::string at = ":" + std::to_string(port);
    const std::string closedAt = ":" + std::to_string(closed);

    support::LogLineCollector& log = ConnectLog();
    // Collecting starts after the listener and the closed port are made, so set-up cannot add
    // lines to the comparison.
    log.Start();
    EXPECT_TRUE(Connect(LocalhostIPv6Address, port, nullptr, "Link", false));
    EXPECT_TRUE(Connect(LocalhostIPv6Address, port, "processor", "Link", true)); // errors only: says nothing
    // With errors only off, a failure takes two lines, the attempt and then the outcome.
    EXPECT_FALSE(Connect(LocalhostIPv6Address, closed, nullptr, "Link", false));
    // With errors only on, the failure becomes one line of its own, which names the host text
    // "processor" instead of the address.
    EXPECT_FALSE(Connect(LocalhostIPv6Address, closed, "processor", "Link", true));
    EXPECT_FALSE(Connect(LocalhostIPv6Address, closed)); // without a title nothing at all
    // The attempt is flushed before connecting, so a line callback gets it apart from its outcome.
    const std::vector<std::string> expected = {
        "Link: Connecting to [::1]" + at + ": ",
        "Connected!",
        "Link: Connecting to [::1]" + closedAt + ": ",
        "Connection failed!",
        "Link: connect() to [processor]" + closedAt + " failed!",
    };
    // The whole list is compared, so an extra line from either of the silent connects would fail
    // the test as well.
    EXPECT_EQ(log.Stop(), expected);
}

TEST(SocketFunctions, AnAsyncConnectCompletesOnceWritable)
{
    uint16_t port = 0;
    const ConstSocketRef listener = CreateAcceptingSocket(0, 1, &port, LocalhostIPv4Address);
    ASSERT_TRUE(listener);
    bool isReady = false;
    const ConstSocketRef socket = ConnectAsync(LocalhostIPv4Address, port, isReady);
    ASSERT_TRUE(socket);
    // A loopback connect may finish at once, in which case there is nothing to wait for.
    // CompleteAsyncConnect must succeed either way.
    if (!isReady)
    {
        ASSERT_TRUE(WaitUntil(socket, SocketMultiplexer::kWriteReady));
    }
    EXPECT_OK(CompleteAsyncConnect(socket));
    const ConstSocketRef accepted = Accept(listener);
    EXPECT_TRUE(accepted);
    char byte = 0;
    // Completing the connect leaves the socket in non-blocking mode; a blocking one would hang
    // here, as nothing was sent.
    EXPECT_EQ(ReceiveData(socket, &byte, 1, false), 0); // still non-blocking
}

TEST(SocketFunctions, MakeConnectedPairsWithoutDelayedSending)
{
    // Both modes are tried, since the flag passed to the later calls has to match the mode the
    // pair was made with.
    for (const bool blocking : {false, true})
    {
        ConstSocketRef first;
        ConstSocketRef second;
        ASSERT_OK(CreateConnectedSocketPair(first, second, blocking));
        ASSERT_TRUE(first && second);
        EXPECT_EQ(SendData(first, "S", 1, blocking), 1);
        char byte = 0;
        EXPECT_EQ(ReceiveData(second, &byte, 1, blocking), 1);
        EXPECT_EQ(byte, 'S');
        EXPECT_EQ(SendData(second, "T", 1, blocking), 1);
        EXPECT_EQ(ReceiveData(first, &byte, 1, blocking), 1);
        EXPECT_EQ(byte, 'T');
        if (!blocking)
        {
            // Only checked without blocking: a blocking receive on the drained socket would wait
            // forever.
            EXPECT_EQ(ReceiveData(first, &byte, 1, false), 0);
        }

        int32_t noDelay = 0;
        EXPECT_TRUE(platform::GetSocketOption(GetSocketHandle(first), platform::SocketOption::kNoDelay, noDelay));
        // Without delayed sending, a single byte goes out at once instead of waiting to be joined
        // with later ones.
        EXPECT_NE(noDelay, 0);
    }
}

TEST(SocketFunctions, MakeWakeupPairsThatCarryBytesBothWaysAndReportTheirEnd)
{
    for (const bool blocking : {false, true})
    {
        ConstSocketRef first;
        ConstSocketRef second;
        ASSERT_OK(CreateWakeupSocketPair(first, second, blocking));
        ASSERT_TRUE(first && second);
        EXPECT_EQ(SendData(first, "SU", 2, blocking), 2);
        char bytes[4] = {};
        // Asks for four bytes and gets two: even a blocking receive returns what has arrived
        // instead of filling the buffer.
        EXPECT_EQ(ReceiveData(second, bytes, sizeof bytes, blocking), 2);
        EXPECT_EQ(std::string(bytes, 2), "SU");
        EXPECT_EQ(SendData(second, "T", 1, blocking), 1);
        EXPECT_EQ(ReceiveData(first, bytes, 1, blocking), 1);
        EXPECT_EQ(bytes[0], 'T');
        if (!blocking)
        {
            EXPECT_EQ(ReceiveData(first, bytes, 1, false), 0);
        }
        second.Reset();
        // Once the other end is gone, the reader gets an error and not 0, so it can tell the end
        // from an idle pair.
        EXPECT_LT(ReceiveData(first, bytes, 1, blocking), 0);
        // Waking a reader that has let its end go fails, without a signal; a loopback pair may take one byte first.
        int32_t sent = 0;
        for (int attempt = 0; attempt < 100 && sent >= 0; ++attempt)
            sent = SendData(first, "S", 1, blocking);
        EXPECT_EQ(sent, -1);
    }
}

TEST(SocketHandles, TheLastReferenceClosesAHandleItOwns)
{
    // A negative handle normally gives a null reference. With the third argument false it gives a
    // real Socket object holding -1.
    EXPECT_TRUE(GetConstSocketRefFromPool(-1).IsNull());
    EXPECT_FALSE(GetConstSocketRefFromPool(-1, true, false).IsNull());

    const int32_t lent = platform::OpenSocket(platform::SocketType::kDatagram);
    ASSERT_TRUE(IsOpen(lent));
    // The second argument says whether the reference owns the handle. This one does not, so
    // dropping it must leave the handle open.
    GetConstSocketRefFromPool(lent, false).Reset();
    EXPECT_TRUE(IsOpen(lent));

    // The same handle again, now owned. Ownership is shared by the copies, so the first Reset
    // changes nothing and the second one closes it.
    ConstSocketRef owner = GetConstSocketRefFromPool(lent, true);
    ConstSocketRef copy = owner;
    owner.Reset();
    EXPECT_TRUE(IsOpen(lent));
    copy.Reset();
    EXPECT_FALSE(IsOpen(lent));
}

TEST(SocketHandles, TakingANewHandleClosesTheOldOne)
{
    const int32_t first = platform::OpenSocket(platform::SocketType::kDatagram);
    const int32_t second = platform::OpenSocket(platform::SocketType::kDatagram);
    ASSERT_TRUE(IsOpen(first) && IsOpen(second));
    Socket socket(first, true);
    // Closing the old handle here would also close the new one, since they are the same.
    socket.SetFileDescriptor(first, true); // the same handle only changes the flag
    EXPECT_TRUE(IsOpen(first));
    // Replacing an owned handle with a different one closes the old handle straight away.
    socket.SetFileDescriptor(second, true);
    EXPECT_FALSE(IsOpen(first));
    EXPECT_EQ(socket.GetFileDescriptor(), second);
}

TEST(SocketHandles, TheNullSocketIsSharedAndClosesNothing)
{
    const ConstSocketRef& null = GetNullSocket();
    // The address is compared, so every call must return the same reference and not an equal copy.
    EXPECT_EQ(&null, &GetNullSocket());
    ASSERT_TRUE(null);
    EXPECT_EQ(null->GetFileDescriptor(), -1);
    {
        // Taking and dropping a copy must leave the shared object intact, as the check after this
        // block confirms.
        const ConstSocketRef copy = null;
        EXPECT_EQ(copy.GetItemPointer(), null.GetItemPointer());
    }
    EXPECT_EQ(GetNullSocket()->GetFileDescriptor(), -1);
    // The reference itself is not null, so testing it alone does not show whether there is a
    // usable handle.
    EXPECT_FALSE(HasSocketHandle(null));
}

TEST(SocketHandles, TablesKnowASocketByItsHandle)
{
    const int32_t handle = platform::OpenSocket(platform::SocketType::kDatagram);
    ASSERT_TRUE(IsOpen(handle));
    // Two Socket objects for one handle, of which only the first closes it. The table must treat
    // them as the same key, so hash and equality go by handle and not by object.
    const ConstSocketRef owner = GetConstSocketRefFromPool(handle, true);
    const ConstSocketRef lent = GetConstSocketRefFromPool(handle, false);
    ASSERT_NE(owner.GetItemPointer(), lent.GetItemPointer());

    Hashtable<ConstSocketRef, int32_t> table;
    ASSERT_NE(table.Put(owner, 1), nullptr);
    // A null reference is a valid key, and it equals the null socket because neither has a handle;
    // the lookup below relies on that.
    ASSERT_NE(table.Put(ConstSocketRef(), 2), nullptr);
    ASSERT_NE(table.GetValue(lent), nullptr);
    EXPECT_EQ(*table.GetValue(lent), 1);
    ASSERT_NE(table.GetValue(GetNullSocket()), nullptr);
    EXPECT_EQ(*table.GetValue(GetNullSocket()), 2);

    bool replaced = false;
    // Putting an equal key replaces the value but keeps the key object already stored. The table
    // therefore goes on holding the owning reference, not the lent one.
    const auto* entry = table.Put(lent, 3, nullptr, &replaced);
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(replaced);
    EXPECT_EQ(entry->GetKey().GetItemPointer(), owner.GetItemPointer());
    // Removes the entry that was put under the null reference, leaving just the one for the
    // handle.
    EXPECT_OK(table.Remove(GetNullSocket()));
    EXPECT_EQ(table.GetCount(), 1u);
}

/// A UDP socket bound to a loopback address, with the port it got.
struct BoundUdp
{
    ConstSocketRef socket = CreateUDPSocket();
    uint16_t port = 0;

    // A failed bind drops the socket, so a caller needs to check only the socket to know that the
    // port is valid.
    explicit BoundUdp(const IPAddress& address)
    {
        if (socket && BindUDPSocket(socket, 0, &port, address).IsError())
            socket.Reset();
    }
};

TEST_P(LoopbackTcp, UdpDatagramsArriveWithTheirSender)
{
    BoundUdp sender(GetParam());
    BoundUdp receiver(GetParam());
    ASSERT_TRUE(sender.socket && receiver.socket);

    EXPECT_EQ(SendDataUDP(sender.socket, "ping", 4, true, GetParam(), receiver.port), 4);
    // UDP may carry an empty datagram; sending one returns 0, which is no error.
    EXPECT_EQ(SendDataUDP(sender.socket, "", 0, true, GetParam(), receiver.port), 0);
    char buffer[16] = {};
    IPAddress from;
    uint16_t fromPort = 0;
    EXPECT_EQ(ReceiveDataUDP(receiver.socket, buffer, sizeof buffer, true, &from, &fromPort), 4);
    EXPECT_STREQ(buffer, "ping");
    EXPECT_EQ(from, GetParam()); // IPv4 senders in the internal form
    EXPECT_EQ(fromPort, sender.port);

    // Cleared so that the values left by the first datagram cannot satisfy the checks below.
    from = InvalidIPAddress;
    fromPort = 0;
    EXPECT_EQ(ReceiveDataUDP(receiver.socket, buffer, sizeof buffer, true, &from, &fromPort), 0);
    // A filled-in sender is what sets an empty datagram apart from "nothing there", as both return
    // 0.
    EXPECT_EQ(from, GetParam());
    EXPECT_EQ(fromPort, sender.port);

    // A datagram larger than the buffer is one truncated datagram, not the end of the socket.
    const std::string large(100, 'L');
    EXPECT_EQ(SendDataUDP(sender.socket, large.data(), 100, true, GetParam(), receiver.port), 100);
    // Returns 16, the size of the buffer; the other 84 bytes of the datagram are lost.
    EXPECT_EQ(ReceiveDataUDP(receiver.socket, buffer, sizeof buffer, true), static_cast<int32_t>(sizeof buffer));
    EXPECT_EQ(buffer[0], 'L');

    ASSERT_OK(SetSocketBlockingEnabled(receiver.socket, false));
    // A result of 0 here also shows that the cut-off rest was not kept for a later receive.
    EXPECT_EQ(ReceiveDataUDP(receiver.socket, buffer, sizeof buffer, false), 0); // nothing more
}

TEST(UdpSockets, SendToTheConnectedPeerOnlyWhenThereIsOne)
{
    BoundUdp lone(LocalhostIPv6Address);
    ASSERT_TRUE(lone.socket);
    // The socket was never connected and no destination is given, so there is nowhere to send to.
    EXPECT_EQ(SendDataUDP(lone.socket, "x", 1, true), -1);
    // Port 0 is no destination either, even with a valid address.
    EXPECT_EQ(SendDataUDP(lone.socket, "x", 1, true, LocalhostIPv6Address, 0), -1);
}

TEST(UdpSockets, ShareAPortOnlyWhenAllowed)
{
    const ConstSocketRef first = CreateUDPSocket();
    const ConstSocketRef second = CreateUDPSocket();
    const ConstSocketRef third = CreateUDPSocket();
    ASSERT_TRUE(first && second && third);
    uint16_t port = 0;
    // Both binds must allow sharing: the first takes any free port, and the second then asks for
    // that same one.
    ASSERT_OK(BindUDPSocket(first, 0, &port, InvalidIPAddress, true));
    EXPECT_OK(BindUDPSocket(second, port, nullptr, InvalidIPAddress, true));
    // Sharing is off by default, so this bind fails although the two holders of the port allow it.
    const status_t refused = BindUDPSocket(third, port);
    EXPECT_TRUE(refused.IsError());
    // The error must come from the platform and not from the argument check.
    EXPECT_NE(refused, kBadArgument);
}

TEST(UdpSockets, SetTheirOptions)
{
    const ConstSocketRef socket = CreateUDPSocket();
    ASSERT_TRUE(socket);
    int32_t value = -1;
    // A missing index is stored as 0, which leaves the choice of interface to the system.
    EXPECT_OK(SetSocketMulticastSendInterfaceIndex(socket, IPAddress::kNoInterfaceIndex));
    EXPECT_TRUE(platform::GetSocketOption(GetSocketHandle(socket), platform::SocketOption::kMulticastInterface, value));
    EXPECT_EQ(value, 0);
    EXPECT_OK(SetSocketMulticastTimeToLive(socket, 7));
    EXPECT_TRUE(platform::GetSocketOption(GetSocketHandle(socket), platform::SocketOption::kMulticastHops, value));
    EXPECT_EQ(value, 7);
    EXPECT_OK(SetSocketReceiveBufferSize(socket, 65536));
}

/// An IPv6 address of a multicast-capable interface other than loopback, or the invalid address.
IPAddress FindMulticastInterfaceAddress()
{
    Queue<NetworkInterfaceInfo> interfaces;
    if (ListNetworkInterfaces(interfaces, {GNII_IPV6, GNII_NON_LOOPBACK, GNII_ENABLED}).IsError())
        return InvalidIPAddress;
    // Takes the first interface that has a link and an index that is both valid and non-zero,
    // since the multicast tests need to name an interface. Callers skip their test when the
    // invalid address comes back.
    for (const NetworkInterfaceInfo& info : interfaces)
        if (info.IsCopperDetected() && info.GetLocalAddress().IsInterfaceIndexValid() &&
            info.GetLocalAddress().GetInterfaceIndex() != 0)
            return info.GetLocalAddress();
    return InvalidIPAddress;
}

TEST(Multicast, ADatagramSentThroughAnInterfaceArrivesWithItsSender)
{
    const IPAddress local = FindMulticastInterfaceAddress();
    if (!local.IsValid())
        GTEST_SKIP() << "no interface besides loopback is up with an IPv6 interface index";
    const uint32_t index = local.GetInterfaceIndex();

    // The ff12 prefix marks a temporary group with link-local scope, so its datagrams stay on the
    // link. The index in the address selects the interface for joining and for sending.
    const IPAddress group(0x0000000000bead01, 0xFF12000000000000, index);
    // Both ends bind to the wildcard address, because a socket bound to ::1 could not take part on
    // a real interface.
    BoundUdp receiver(InvalidIPAddress);
    BoundUdp sender(InvalidIPAddress);
    ASSERT_TRUE(receiver.socket && sender.socket);
    // Joining has to come before sending, as a datagram sent earlier would not be kept for the
    // receiver.
    ASSERT_OK(AddSocketToMulticastGroup(receiver.socket, group));

    // The socket's own sending interface is another; the datagram still leaves through the group's.
    ASSERT_OK(SetSocketMulticastSendInterfaceIndex(sender.socket, 0));
    EXPECT_EQ(SendDataUDP(sender.socket, "hello", 5, true, group, receiver.port), 5);
    int32_t interfaceAfter = -1;
    EXPECT_TRUE(platform::GetSocketOption(GetSocketHandle(sender.socket), platform::SocketOption::kMulticastInterface,
                                          interfaceAfter));
    // Sending through the group's interface must not leave the socket's own setting changed.
    EXPECT_EQ(interfaceAfter, 0);

    ASSERT_TRUE(WaitUntil(receiver.socket, SocketMultiplexer::kReadReady));
    char buffer[16] = {};
    IPAddress from;
    uint16_t fromPort = 0;
    EXPECT_EQ(ReceiveDataUDP(receiver.socket, buffer, sizeof buffer, false, &from, &fromPort), 5);
    EXPECT_STREQ(buffer, "hello");
    EXPECT_EQ(fromPort, sender.port);
    // The receiver learns which interface the datagram came in on, so a reply to this address
    // leaves through the same one.
    EXPECT_EQ(from.GetInterfaceIndex(), index);
    // The top 16 bits of the sender's address.
    EXPECT_EQ(from.GetHighBits() >> 48, 0xFE80u); // the sending interface's link-local address

    EXPECT_OK(RemoveSocketFromMulticastGroup(receiver.socket, group));
}

TEST(Multicast, AWildcardSocketHearsOnlyGroupsItJoined)
{
    const IPAddress local = FindMulticastInterfaceAddress();
    if (!local.IsValid())
        GTEST_SKIP() << "no interface besides loopback is up with an IPv6 interface index";
    // Differs from the group of the test above, so datagrams of one test cannot reach the other.
    const IPAddress group(0x0000000000bead02, 0xFF12000000000000, local.GetInterfaceIndex());

    const ConstSocketRef member = CreateUDPSocket();
    const ConstSocketRef outsider = CreateUDPSocket();
    ASSERT_TRUE(member && outsider);
    uint16_t port = 0;
    ASSERT_OK(BindUDPSocket(member, 0, &port, InvalidIPAddress, true));
    // Shares the member's port and the wildcard address; the missing join is the only thing that
    // sets this socket apart.
    ASSERT_OK(BindUDPSocket(outsider, port, nullptr, InvalidIPAddress, true));
    // The final receive is expected to find nothing, so it must not block.
    ASSERT_OK(SetSocketBlockingEnabled(outsider, false));
    ASSERT_OK(AddSocketToMulticastGroup(member, group));

    BoundUdp sender(InvalidIPAddress);
    ASSERT_TRUE(sender.socket);
    EXPECT_EQ(SendDataUDP(sender.socket, "g", 1, true, group, port), 1);
    // Waits for the member first. Once it has the datagram, an empty outsider means that the
    // datagram was withheld and not merely late.
    ASSERT_TRUE(WaitUntil(member, SocketMultiplexer::kReadReady));
    char byte = 0;
    // On Linux, a wildcard socket by default also hears groups that other sockets on the host have
    // joined, so this result depends on that being switched off.
    EXPECT_EQ(ReceiveDataUDP(outsider, &byte, 1, false), 0);
}

} // namespace
