/*
 * Exercises the wait cycle of SocketMultiplexer with real datagram sockets on ::1. Each cycle
 * registers sockets for an event kind, waits until an absolute deadline, and then asks which
 * sockets were signalled; registrations serve one wait, and results last until the next. A socket
 * that sends a byte to itself becomes readable on demand, so no second thread is needed. The
 * limits are covered as well: the cap per event kind, high descriptor numbers, and deadlines with
 * nothing ready.
 */
#include "ostrum/net/SocketMultiplexer.h"

#include "ostrum/base/Clock.h"
#include "ostrum/platform/Sockets.h"
#include "support/StatusMatchers.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{

using ostrum::SocketMultiplexer;
namespace platform = ostrum::platform;

// An upper bound for a wait that should succeed; it returns as soon as a socket is ready, so the
// full time passes only on failure.
constexpr uint64_t kPatienceMicros = 2 * ostrum::kMicrosPerSecond;

/// A datagram socket on ::1 that can be made readable on demand.
class LoopbackDatagramSocket
{
public:
    LoopbackDatagramSocket() : mHandle(platform::OpenSocket(platform::SocketType::kDatagram))
    {
        // Binds to ::1 with port 0, so the system picks a free port. GetLocalAddress then writes
        // that port back into mAddress, which MakeReadable uses as its destination.
        mAddress.family = platform::AddressFamily::kIPv6;
        mAddress.bytes[15] = 1;
        if (mHandle >= 0 && platform::BindSocket(mHandle, mAddress))
            (void)platform::GetLocalAddress(mHandle, mAddress);
    }
    ~LoopbackDatagramSocket() { platform::CloseSocket(mHandle); }
    // A copy would close the same handle a second time.
    LoopbackDatagramSocket(const LoopbackDatagramSocket&) = delete;

    // The port stays zero unless both the bind and the address query worked, so this covers the
    // whole set-up.
    bool IsOpen() const { return mHandle >= 0 && mAddress.port != 0; }
    int32_t GetHandle() const { return mHandle; }

    /// Sends one byte to itself.
    bool MakeReadable() const
    {
        const char byte = 'x';
        return platform::SendBytesTo(mHandle, &byte, 1, mAddress) == 1;
    }

private:
    platform::SocketHandle mHandle;
    platform::SocketAddress mAddress;
};

// WaitForEvents takes a point on the run-time clock, not a duration.
uint64_t Soon()
{
    return ostrum::GetRunTimeMicros() + kPatienceMicros;
}

TEST(SocketMultiplexer, ReportsTheReadySocketsOfTheLastWaitOnly)
{
    LoopbackDatagramSocket ready;
    LoopbackDatagramSocket idle;
    ASSERT_TRUE(ready.IsOpen() && idle.IsOpen());
    ASSERT_TRUE(ready.MakeReadable());

    SocketMultiplexer multiplexer;
    // Before the first wait there are no results, even though the socket already has a byte to
    // read.
    EXPECT_FALSE(multiplexer.IsSocketSignalled(ready.GetHandle(), SocketMultiplexer::kReadReady));
    EXPECT_OK(multiplexer.RegisterSocket(ready.GetHandle(), SocketMultiplexer::kReadReady));
    // Registering the same socket twice is accepted and still counts once in the result below.
    EXPECT_OK(multiplexer.RegisterSocket(ready.GetHandle(), SocketMultiplexer::kReadReady));
    EXPECT_OK(multiplexer.RegisterSocket(idle.GetHandle(), SocketMultiplexer::kReadReady));
    EXPECT_EQ(multiplexer.WaitForEvents(Soon()), 1);
    EXPECT_TRUE(multiplexer.IsSocketSignalled(ready.GetHandle(), SocketMultiplexer::kReadReady));
    // Only kinds that were asked for are reported, although an idle datagram socket can normally
    // be written to.
    EXPECT_FALSE(multiplexer.IsSocketSignalled(ready.GetHandle(), SocketMultiplexer::kWriteReady));
    EXPECT_FALSE(multiplexer.IsSocketSignalled(idle.GetHandle(), SocketMultiplexer::kReadReady));

    // Registered after the wait, so for the next one; this cycle's results stay readable meanwhile.
    EXPECT_OK(multiplexer.RegisterSocket(idle.GetHandle(), SocketMultiplexer::kWriteReady));
    EXPECT_TRUE(multiplexer.IsSocketSignalled(ready.GetHandle(), SocketMultiplexer::kReadReady));
    // The first socket still holds its unread byte, but it was not registered again. Only the
    // writable one is counted, and the old result is gone.
    EXPECT_EQ(multiplexer.WaitForEvents(Soon()), 1);
    EXPECT_TRUE(multiplexer.IsSocketSignalled(idle.GetHandle(), SocketMultiplexer::kWriteReady));
    EXPECT_FALSE(multiplexer.IsSocketSignalled(ready.GetHandle(), SocketMultiplexer::kReadReady));
}

TEST(SocketMultiplexer, RefusesANegativeSocket)
{
    SocketMultiplexer multiplexer;
    EXPECT_EQ(multiplexer.RegisterSocket(-1, SocketMultiplexer::kReadReady), ostrum::kBadArgument);
}

TEST(SocketMultiplexer, IgnoresThe65thSocketOfAKind)
{
    std::vector<std::unique_ptr<LoopbackDatagramSocket>> sockets;
    SocketMultiplexer multiplexer;
    // The <= makes one socket more than the limit: 65 for a limit of 64.
    for (uint32_t i = 0; i <= SocketMultiplexer::kMaxSocketsPerKind; ++i)
    {
        sockets.push_back(std::make_unique<LoopbackDatagramSocket>());
        ASSERT_TRUE(sockets.back()->IsOpen() && sockets.back()->MakeReadable());
        // The surplus socket is accepted with OK as well; that it was left out shows only in the
        // wait result.
        EXPECT_OK(multiplexer.RegisterSocket(sockets.back()->GetHandle(), SocketMultiplexer::kReadReady));
    }
    EXPECT_EQ(multiplexer.WaitForEvents(Soon()), static_cast<int32_t>(SocketMultiplexer::kMaxSocketsPerKind));
    for (uint32_t i = 0; i < SocketMultiplexer::kMaxSocketsPerKind; ++i)
        EXPECT_TRUE(multiplexer.IsSocketSignalled(sockets[i]->GetHandle(), SocketMultiplexer::kReadReady)) << i;
    EXPECT_FALSE(multiplexer.IsSocketSignalled(sockets.back()->GetHandle(), SocketMultiplexer::kReadReady));
}

TEST(SocketMultiplexer, WatchesSocketsBeyondTheClassicSelectLimit)
{
    // Push descriptor numbers past 1024, where select() would write out of bounds.
    std::vector<std::unique_ptr<LoopbackDatagramSocket>> filler;
    while (filler.size() < 1100)
    {
        filler.push_back(std::make_unique<LoopbackDatagramSocket>());
        // The test needs a high descriptor limit, so a lower one skips it instead of failing it.
        if (!filler.back()->IsOpen())
            GTEST_SKIP() << "cannot open 1100 sockets here (descriptor limit?)";
    }
    const LoopbackDatagramSocket& last = *filler.back();
    // POSIX systems hand out the lowest free descriptor, so with 1100 open the last one must lie
    // above the limit.
    ASSERT_GE(last.GetHandle(), 1024);
    ASSERT_TRUE(last.MakeReadable());

    SocketMultiplexer multiplexer;
    // The first socket stays idle, which shows that a high number is not confused with a low one.
    EXPECT_OK(multiplexer.RegisterSocket(filler.front()->GetHandle(), SocketMultiplexer::kReadReady));
    EXPECT_OK(multiplexer.RegisterSocket(last.GetHandle(), SocketMultiplexer::kReadReady));
    EXPECT_EQ(multiplexer.WaitForEvents(Soon()), 1);
    EXPECT_TRUE(multiplexer.IsSocketSignalled(last.GetHandle(), SocketMultiplexer::kReadReady));
    EXPECT_FALSE(multiplexer.IsSocketSignalled(filler.front()->GetHandle(), SocketMultiplexer::kReadReady));
}

TEST(SocketMultiplexer, SleepsUntilTheDeadlineWhenNothingIsRegistered)
{
    SocketMultiplexer multiplexer;
    const uint64_t start = ostrum::GetRunTimeMicros();
    EXPECT_EQ(multiplexer.WaitForEvents(start + 50 * ostrum::kMicrosPerMilli), 0);
    // Guards against an early return: with nothing registered, the wait doubles as a sleep of at
    // least 50 ms.
    EXPECT_GE(ostrum::GetRunTimeMicros() - start, 50 * ostrum::kMicrosPerMilli);
}

TEST(SocketMultiplexer, PollsWhenTheDeadlineHasPassed)
{
    LoopbackDatagramSocket idle;
    ASSERT_TRUE(idle.IsOpen());
    SocketMultiplexer multiplexer;
    EXPECT_OK(multiplexer.RegisterSocket(idle.GetHandle(), SocketMultiplexer::kReadReady));
    const uint64_t start = ostrum::GetRunTimeMicros();
    // A deadline one microsecond in the past must not wrap into a huge timeout; the call looks
    // once and returns 0.
    EXPECT_EQ(multiplexer.WaitForEvents(start - 1), 0);
    EXPECT_LT(ostrum::GetRunTimeMicros() - start, kPatienceMicros);
    EXPECT_FALSE(multiplexer.IsSocketSignalled(idle.GetHandle(), SocketMultiplexer::kReadReady));
}

} // namespace
