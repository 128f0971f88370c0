/*
 * Checks how a session reconnects, times out and moves messages, with fakes in place of the
 * network, the server and the clock. The fixture attaches a session and reconnects it once, so its
 * tests start with one data I/O in place. They then cause a loss through DisconnectSession,
 * advance the clock and let PulseIfDue act as the pulse loop. The number of data I/Os made shows
 * how many connects went through, the host's lame ducks show which sessions ended, and the
 * recorded log lines show what was reported. Calls that stop the process run in a child process.
 */
#include "FakeServerHost.h"

#include "ostrum/base/Clock.h"
#include "ostrum/log/LogCallback.h"
#include "ostrum/message/Message.h"
#include "ostrum/server/AbstractReflectSession.h"
#include "support/FakeClock.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace ostrum
{

/// A session shaped like a connection by name: it has no socket of its own (the shared null socket), makes its own
/// data I/O and is told when a connection comes up.
class NamedSession : public AbstractReflectSession
{
public:
    // The null socket is still a usable reference, so Reconnect carries on with it. An empty
    // reference makes Reconnect fail with an I/O error, which is how the tests simulate a failed
    // retry.
    ConstSocketRef CreateDefaultSocket() override { return socketAvailable ? GetNullSocket() : ConstSocketRef(); }

    DataIORef CreateDataIO(const ConstSocketRef&) override
    {
        auto* dataIO = new testing_support::FakeDataIO;
        // The returned reference owns the object and the list keeps a bare pointer. After a later
        // Reconnect an older entry may be gone, so it may be compared but not followed unless a
        // test holds its own reference.
        dataIOs.push_back(dataIO);
        return DataIORef(dataIO);
    }

    void AsyncConnectCompleted() override
    {
        AbstractReflectSession::AsyncConnectCompleted();
        ++connectsCompleted;
    }

    bool ClientConnectionClosed() override
    {
        // The base decides first whether the session ends, and that answer is returned unchanged
        // even if the hook then reconnects.
        const bool ending = AbstractReflectSession::ClientConnectionClosed();
        if (reconnectWhenClosed)
        {
            // Runs inside DisconnectSession, so the new data I/O is already in place when that
            // call returns.
            EXPECT_TRUE(Reconnect().IsSuccess());
        }
        return ending;
    }

    void MessageReceivedFromGateway(const MessageRef& message, void*) override { received.push_back(message); }
    void BeginMessageReceivedFromGatewayBatch() override { ++batchesBegun; }
    void EndMessageReceivedFromGatewayBatch() override { ++batchesEnded; }

    // Needs at least one data I/O to have been made, since back() on an empty vector is undefined.
    testing_support::FakeDataIO& CurrentDataIO() const { return *dataIOs.back(); }

    bool socketAvailable = true;
    bool reconnectWhenClosed = false;
    std::vector<testing_support::FakeDataIO*> dataIOs; // owned by the session's gateway while current
    int connectsCompleted = 0;
    std::vector<MessageRef> received;
    int batchesBegun = 0;
    int batchesEnded = 0;
};

namespace
{

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testing_support::FakeDataIO;
using testing_support::FakeServerHost;

// In microseconds; the log prints this delay as 500mS.
constexpr uint64_t kHalfSecond = 500000;

/// Keeps the text of every line while it is recording. Log callbacks cannot be removed, so one serves all tests.
class LogRecorder : public LogLineCallback
{
public:
    static LogRecorder& Get()
    {
        // A function-local static is initialised once, so the callback is registered a single time
        // however many tests ask for it.
        static LogRecorder* const sRecorder = []
        {
            auto* recorder = new LogRecorder;
            (void)AddLogCallback(Ref<LogCallback>(recorder));
            return recorder;
        }();
        return *sRecorder;
    }

    bool recording = false;
    std::vector<std::string> lines;

protected:
    void LogLine(const LogRecord& record) override
    {
        // Copies the text, so a test can read it after the record is gone.
        if (recording)
            lines.emplace_back(record.text);
    }
};

/// An attached session over its first data I/O, on a clock that moves only when told.
class ReflectSessionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Attaching comes first because Reconnect stops the process when the session is detached.
        ASSERT_TRUE(host.Attach(*session).IsSuccess());
        ASSERT_TRUE(session->Reconnect().IsSuccess());
        // Cleared and switched on only after the first connect, so the line counts in the tests
        // cover just what the test itself caused.
        LogRecorder::Get().lines.clear();
        LogRecorder::Get().recording = true;
    }

    void TearDown() override
    {
        LogRecorder::Get().recording = false;
        host.Detach(*session);
    }

    /// The session's pulse, when it is due, at the time it asked for.
    void PulseIfDue()
    {
        const uint64_t now = GetRunTimeMicros();
        // Asked afresh on each call, so a changed schedule counts at once. With nothing scheduled
        // the answer is kTimeNever, which lies beyond the clock, and no pulse is given.
        const uint64_t wanted = session->GetPulseTime({now, kTimeNever});
        if (wanted <= now)
            session->Pulse({now, wanted});
    }

    // Declared first so that the fake time is in place before the host and session are built and
    // outlasts them both.
    support::FakeClock clock{1000};
    FakeServerHost host;
    Ref<NamedSession> session{new NamedSession};
};

TEST(ReflectSession, IDsCountUpAndNameTheSessionInItsDescription)
{
    const Ref<NamedSession> first(new NamedSession);
    const Ref<NamedSession> second(new NamedSession);
    // Holds only because no other session is created between the two.
    EXPECT_EQ(second->GetSessionID(), first->GetSessionID() + 1);
    EXPECT_STREQ(second->GetSessionIDText().GetCharacters(), std::to_string(second->GetSessionID()).c_str());

    first->SetHostName("H");
    first->SetConnectDestination(IPAddressAndPort(LocalhostIPv4Address, 38002));
    const std::string id = first->GetSessionIDText().GetCharacters();
    // The host name replaces the address, so port 38002 with name H reads "to [H:38002]". Once an
    // accepting address is also set, it takes precedence and the wording changes to "at".
    EXPECT_EQ(first->GetSessionDescription().GetCharacters(), "NamedSession " + id + " to [H:38002]");
    first->SetAcceptedAt(IPAddressAndPort(LocalhostIPv4Address, 4100));
    EXPECT_EQ(first->GetSessionDescription().GetCharacters(), "NamedSession " + id + " at [H:4100]");
}

TEST(ReflectSession, WithoutAGatewayItHasNothingToDoAndQueuesNothing)
{
    FakeServerHost host;
    const Ref<NamedSession> session(new NamedSession);
    ASSERT_TRUE(host.Attach(*session).IsSuccess());
    EXPECT_FALSE(session->HasBytesToOutput());
    EXPECT_FALSE(session->IsReadyForInput());
    // Passes without a gateway give 0 rather than a negative value, which would read as a lost
    // connection.
    EXPECT_EQ(session->DoInput(*session, UINT32_MAX), 0);
    EXPECT_EQ(session->DoOutput(UINT32_MAX), 0);
    EXPECT_TRUE(session->GetDataIO().IsNull());
    // Attached but without a gateway, the call returns an error; detached, the same call stops the
    // process.
    EXPECT_EQ(session->AddOutgoingMessage(ObtainMessage(1)), kBadObject);
    host.Detach(*session);
}

TEST_F(ReflectSessionTest, ReconnectOverTheDefaultSocketKeepsTheGatewayAndMakesANewDataIO)
{
    const AbstractMessageIOGatewayRef gateway = session->GetGateway();
    ASSERT_TRUE(gateway);
    EXPECT_EQ(session->GetDataIO().GetItemPointer(), session->dataIOs[0]);
    EXPECT_FALSE(session->IsConnectingAsync());
    // A default socket reports no completed connect, so the session has a data I/O and yet does
    // not count as connected.
    EXPECT_FALSE(session->IsConnected());

    ASSERT_TRUE(session->Reconnect().IsSuccess());
    EXPECT_EQ(session->GetGateway(), gateway);
    ASSERT_EQ(session->dataIOs.size(), 2u);
    EXPECT_EQ(session->GetDataIO().GetItemPointer(), session->dataIOs[1]);
    EXPECT_EQ(session->connectsCompleted, 0);
}

TEST_F(ReflectSessionTest, ReconnectDiscardsTheQueuedOutgoingMessages)
{
    ASSERT_TRUE(session->AddOutgoingMessage(ObtainMessage(7)).IsSuccess());
    EXPECT_TRUE(session->HasBytesToOutput());
    ASSERT_TRUE(session->Reconnect().IsSuccess());
    EXPECT_FALSE(session->HasBytesToOutput());
    // The old message must be dropped, not carried over: the pass writes nothing and the new data
    // I/O stays empty.
    EXPECT_EQ(session->DoOutput(UINT32_MAX), 0);
    EXPECT_THAT(session->CurrentDataIO().output, IsEmpty());
}

TEST_F(ReflectSessionTest, MessagesGoOutAndComeInThroughTheGatewayInOneBatchPerPass)
{
    ASSERT_TRUE(session->AddOutgoingMessage(ObtainMessage(7)).IsSuccess());
    ASSERT_TRUE(session->AddOutgoingMessage(ObtainMessage(8)).IsSuccess());
    // Demanding more than zero bytes per pass keeps the loop from spinning forever if output
    // stalls.
    while (session->HasBytesToOutput())
        ASSERT_GT(session->DoOutput(UINT32_MAX), 0);

    FakeDataIO& dataIO = session->CurrentDataIO();
    // What the gateway wrote is fed back as its input, so the test needs no knowledge of the wire
    // format.
    dataIO.input = dataIO.output;
    EXPECT_GT(session->DoInput(*session, UINT32_MAX), 0);
    ASSERT_EQ(session->received.size(), 2u);
    EXPECT_EQ(session->received[0]->what, 7u);
    EXPECT_EQ(session->received[1]->what, 8u);
    // Both messages arrived in a single DoInput call, so they share one begin and one end.
    EXPECT_EQ(session->batchesBegun, 1);
    EXPECT_EQ(session->batchesEnded, 1);
    EXPECT_FALSE(session->IsInBatch());
}

TEST_F(ReflectSessionTest, WithoutAReconnectDelayALostConnectionEndsTheSession)
{
    FakeDataIO& dataIO = session->CurrentDataIO();
    // With no delay set the session ends: the result is true, the host receives it as a lame duck
    // and it asks for no further pulse.
    EXPECT_TRUE(session->DisconnectSession());
    EXPECT_TRUE(dataIO.shutDown);
    EXPECT_THAT(host.lameDucks, ElementsAre(session.GetItemPointer()));
    EXPECT_EQ(session->GetPulseTime({GetRunTimeMicros(), kTimeNever}), kTimeNever);
}

TEST_F(ReflectSessionTest, ALostConnectionIsRetriedOneDelayLaterAndAgainWhileRetriesFail)
{
    session->SetAutoReconnectDelay(kHalfSecond);
    // Called by hand because the default socket never reports a connect. Without it the loss would
    // be logged nowhere, as the silent reconnect test shows.
    session->AsyncConnectCompleted(); // the link came up
    FakeDataIO& first = session->CurrentDataIO();

    EXPECT_FALSE(session->DisconnectSession());
    EXPECT_TRUE(first.shutDown);
    EXPECT_THAT(host.lameDucks, IsEmpty());
    // The clock stands still between advances, so the due time can be compared exactly.
    const uint64_t due = GetRunTimeMicros() + kHalfSecond;
    EXPECT_EQ(session->GetReconnectTime(), due);
    EXPECT_EQ(session->GetPulseTime({GetRunTimeMicros(), kTimeNever}), due);
    ASSERT_EQ(LogRecorder::Get().lines.size(), 1u);
    EXPECT_THAT(LogRecorder::Get().lines[0], HasSubstr(":  Connection severed, will auto-reconnect in 500mS"));

    // After 499000 microseconds the retry is still 1000 away and nothing happens. The next advance
    // of 1000 lands exactly on the due time, which already counts as due.
    clock.Advance(kHalfSecond - 1000);
    PulseIfDue();
    EXPECT_EQ(session->dataIOs.size(), 1u);

    session->socketAvailable = false; // the retry fails and is scheduled one delay after it
    clock.Advance(1000);
    PulseIfDue();
    EXPECT_EQ(session->GetReconnectTime(), GetRunTimeMicros() + kHalfSecond);
    ASSERT_EQ(LogRecorder::Get().lines.size(), 3u);
    EXPECT_THAT(LogRecorder::Get().lines[1], HasSubstr(" is attempting to auto-reconnect..."));
    EXPECT_THAT(LogRecorder::Get().lines[2], HasSubstr(": Could not auto-reconnect [I/O Error], will try again later"));

    session->socketAvailable = true;
    clock.Advance(kHalfSecond);
    PulseIfDue();
    // The failed attempt got no socket and so made no data I/O; this success makes the second and
    // clears the reconnect time.
    EXPECT_EQ(session->dataIOs.size(), 2u);
    EXPECT_EQ(session->GetReconnectTime(), kTimeNever);
    EXPECT_EQ(session->GetPulseTime({GetRunTimeMicros(), kTimeNever}), kTimeNever);
    EXPECT_EQ(LogRecorder::Get().lines.size(), 3u); // the failed attempt had not connected: no second "attempting"
}

TEST_F(ReflectSessionTest, AConnectionThatNeverCameUpReconnectsSilently)
{
    session->SetAutoReconnectDelay(kHalfSecond);
    // The retry is scheduled as usual, but no connect was ever reported, so there is no severed
    // connection to log.
    EXPECT_FALSE(session->DisconnectSession());
    clock.Advance(kHalfSecond);
    PulseIfDue();
    EXPECT_EQ(session->dataIOs.size(), 2u);
    EXPECT_THAT(LogRecorder::Get().lines, IsEmpty());
}

TEST_F(ReflectSessionTest, AReconnectFromTheClosedHookKeepsItsNewDataIO)
{
    session->SetAutoReconnectDelay(kHalfSecond);
    session->reconnectWhenClosed = true;
    // Holding the old data I/O keeps its address in use. Otherwise the new one might be allocated
    // at the same address and the comparison below would fail for no reason.
    const DataIORef old = session->GetDataIO();
    EXPECT_FALSE(session->DisconnectSession());
    ASSERT_EQ(session->dataIOs.size(), 2u);
    EXPECT_NE(session->GetDataIO(), old);
    // The shutdown belongs to the old data I/O. Applied to whatever is current after the hook, it
    // would close the connection just made.
    EXPECT_FALSE(session->CurrentDataIO().shutDown);
}

TEST_F(ReflectSessionTest, APendingConnectTimesOutAtItsDeadlineOnly)
{
    // No timeout has been set yet, so a pending connect asks for no pulse and may wait without
    // limit.
    session->SetAsyncConnectPending(true);
    EXPECT_EQ(session->GetPulseTime({GetRunTimeMicros(), kTimeNever}), kTimeNever);

    session->SetAsyncConnectTimeout(kTimeNever - 1); // too long to reach: it must not wrap into the past
    session->SetAsyncConnectPending(true);
    EXPECT_EQ(session->GetPulseTime({GetRunTimeMicros(), kTimeNever}), kTimeNever);

    session->SetAsyncConnectTimeout(5000000);
    // The deadline counts from this call with the new timeout: now + 5000000. The advances below
    // add up to exactly that, 4999000 + 1000, so the first must not disconnect and the second
    // must.
    session->SetAsyncConnectPending(true);
    const uint64_t deadline = GetRunTimeMicros() + 5000000;
    EXPECT_EQ(session->GetPulseTime({GetRunTimeMicros(), kTimeNever}), deadline);

    clock.Advance(4999000);
    PulseIfDue();
    EXPECT_EQ(host.disconnectCalls, 0);
    clock.Advance(1000);
    PulseIfDue();
    EXPECT_EQ(host.disconnectCalls, 1);
    EXPECT_FALSE(session->IsConnectingAsync());
    // The timeout goes through the host's disconnect, and as no reconnect delay is set the session
    // ends there.
    EXPECT_THAT(host.lameDucks, ElementsAre(session.GetItemPointer()));
}

TEST_F(ReflectSessionTest, AReconnectHeldForWakeUpWaits)
{
    session->SetAutoReconnectDelay(kHalfSecond);
    EXPECT_FALSE(session->DisconnectSession());
    host.heldForWakeUp = true;
    host.heldIDText = session->GetSessionIDText();
    // The host's hold changes without the session being told, so its pulse time is invalidated by
    // hand.
    session->InvalidatePulseTime();
    EXPECT_EQ(session->GetPulseTime({GetRunTimeMicros(), kTimeNever}), kTimeNever);

    clock.Advance(kHalfSecond);
    // PulseIfDue would skip the call, because the session asks for no pulse while held. Pulsing
    // directly shows that Pulse itself also respects the hold, even past the due time.
    session->Pulse({GetRunTimeMicros(), GetRunTimeMicros()});
    EXPECT_EQ(session->dataIOs.size(), 1u);
}

TEST(ReflectSessionDeathTest, CallsThatNeedTheServerStopTheProcessWhileDetached)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case
    {
        const char* expectedText;
        std::function<void(AbstractReflectSession&)> call;
    };
    // The texts are matched as regular expressions, hence the escaped parentheses.
    const Case cases[] = {
        {"Can not call AddOutgoingMessage\\(\\) while not attached to the server",
         [](AbstractReflectSession& s) { (void)s.AddOutgoingMessage(ObtainMessage(1)); }},
        {"Can not call Reconnect\\(\\) while not attached to the server",
         [](AbstractReflectSession& s) { (void)s.Reconnect(); }},
        {"Can not call DisconnectSession\\(\\) while not attached to the server",
         [](AbstractReflectSession& s) { (void)s.DisconnectSession(); }},
    };
    for (const Case& testCase : cases)
    {
        const Ref<NamedSession> session(new NamedSession);
        // Only the child's standard error is matched, so the child first sends its log there. The
        // session is never attached, which is what makes each call fatal.
        EXPECT_DEATH(
            {
                testing_support::EchoLogToStandardError();
                testCase.call(*session);
            },
            testCase.expectedText);
    }
}

TEST(ReflectSessionDeathTest, TheFirstSessionOfAProcessHasIDZero)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe"); // a fresh process, in which no session existed yet
    // The exit code carries the result out of the child: 0 if both the number and its text are
    // zero, otherwise 1.
    EXPECT_EXIT(
        {
            const Ref<NamedSession> session(new NamedSession);
            std::exit(session->GetSessionID() == 0 && session->GetSessionIDText() == "0" ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(ReflectSession, EndingADetachedSessionDoesNothing)
{
    const Ref<NamedSession> session(new NamedSession);
    // Unlike DisconnectSession, this may be called while detached: it returns and leaves the
    // session as it was.
    session->EndSession();
    EXPECT_FALSE(session->IsAttached());
}

} // namespace
} // namespace ostrum
