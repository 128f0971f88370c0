/*
 * Checks how console events travel from the installed routine through ConsoleSignalMultiplexer to
 * the registered handlers, and from a SignalHandlerSession to the end of a server's loop. The
 * multiplexer is one object shared by the process, so each test must leave it without handlers;
 * the routine stays installed just as long as one is registered.
 */
#include "ServerThread.h"

#include "ostrum/server/ReflectServer.h"
#include "ostrum/server/SignalHandlerSession.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace ostrum
{
namespace
{

using testing_support::ServerThread;
using testing_support::WaitUntil;

class CountingHandler : public ISignalHandler
{
public:
    void HandleSignal(int32_t signal) override { signals.push_back(signal); }
    std::vector<int32_t> signals;
};

TEST(ConsoleSignals, HandlersListTheFiveConsoleEvents)
{
    CountingHandler handler;
    std::vector<int32_t> listed;
    int32_t signal = -1;
    // The loop stops at the first index that is refused, here 5, after the five valid indexes 0 to
    // 4.
    for (uint32_t index = 0; handler.GetHandledSignal(index, signal).IsSuccess(); ++index)
        listed.push_back(signal);
    EXPECT_EQ(listed, (std::vector<int32_t>{0, 1, 2, 5, 6}));
    EXPECT_EQ(handler.GetHandledSignal(5, signal), kBadArgument);
}

TEST(ConsoleSignals, TheRoutineIsInstalledWhileAnyHandlerIsRegistered)
{
    ConsoleSignalMultiplexer& multiplexer = ConsoleSignalMultiplexer::Get();
    CountingHandler first;
    CountingHandler second;
    CountingHandler never;
    ASSERT_FALSE(multiplexer.IsRoutineInstalled());

    ASSERT_TRUE(multiplexer.AddSignalHandler(&first).IsSuccess());
    ASSERT_TRUE(multiplexer.AddSignalHandler(&second).IsSuccess());
    EXPECT_TRUE(multiplexer.IsRoutineInstalled());
    EXPECT_TRUE(multiplexer.ConsoleControlRoutine(1));
    EXPECT_EQ(first.signals, std::vector<int32_t>{1});
    EXPECT_EQ(second.signals, std::vector<int32_t>{1});

    // Removing a handler that was never added must not disturb the two that were.
    multiplexer.RemoveSignalHandler(&never);
    multiplexer.RemoveSignalHandler(&first);
    EXPECT_TRUE(multiplexer.IsRoutineInstalled());
    EXPECT_TRUE(multiplexer.ConsoleControlRoutine(0));
    EXPECT_EQ(first.signals, std::vector<int32_t>{1});
    EXPECT_EQ(second.signals, (std::vector<int32_t>{1, 0}));

    multiplexer.RemoveSignalHandler(&second);
    EXPECT_FALSE(multiplexer.IsRoutineInstalled());
    // With no handler left the call still returns true, but nothing is recorded: the second
    // handler keeps its two signals.
    EXPECT_TRUE(multiplexer.ConsoleControlRoutine(0));
    EXPECT_EQ(second.signals.size(), 2u);
}

TEST(ConsoleSignals, AnEventEndsTheLoopOfTheServerThatHoldsTheSession)
{
    // The session is added on the server's thread before its loop starts, so the routine is
    // already installed when Start returns.
    ServerThread thread(
        [](ReflectServer& server)
        { return server.AddNewSession(AbstractReflectSessionRef(new SignalHandlerSession), ConstSocketRef()); });
    ASSERT_TRUE(thread.Start());
    EXPECT_TRUE(ConsoleSignalMultiplexer::Get().IsRoutineInstalled());

    // The system's thread delivers Ctrl-C; the server's loop ends by itself and the routine goes with the session.
    EXPECT_TRUE(ConsoleSignalMultiplexer::Get().ConsoleControlRoutine(0));
    // Wait before Stop, which would end the loop itself and hide an event that had no effect.
    ASSERT_TRUE(WaitUntil([&] { return thread.HasLoopEnded(); }));
    EXPECT_TRUE(thread.Stop().IsSuccess());
    EXPECT_FALSE(ConsoleSignalMultiplexer::Get().IsRoutineInstalled());
}

} // namespace
} // namespace ostrum

#include "support/SystemSetup.h"
