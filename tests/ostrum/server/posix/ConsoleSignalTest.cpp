/*
 * Sends the process a real SIGTERM and checks that the server's loop ends and the default handling
 * returns.
 */
#include "../ServerThread.h"

#include "ostrum/server/ReflectServer.h"
#include "ostrum/server/SignalHandlerSession.h"

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

namespace ostrum
{
namespace
{

using testing_support::ServerThread;
using testing_support::WaitUntil;

TEST(ConsoleSignalsOnPosix, ATerminationSignalEndsTheLoopAndTheOldHandlingReturnsAfterwards)
{
    ServerThread thread(
        [](ReflectServer& server)
        { return server.AddNewSession(AbstractReflectSessionRef(new SignalHandlerSession), ConstSocketRef()); });
    ASSERT_TRUE(thread.Start());
    // Start must have succeeded first: under the default handling this signal would kill the test
    // process.
    ASSERT_EQ(kill(getpid(), SIGTERM), 0);
    ASSERT_TRUE(WaitUntil([&] { return thread.HasLoopEnded(); }));
    EXPECT_TRUE(thread.Stop().IsSuccess());

    struct sigaction current
    {
    };
    // A null new action only reads the current one.
    ASSERT_EQ(sigaction(SIGTERM, nullptr, &current), 0);
    EXPECT_EQ(current.sa_handler, SIG_DFL);
}

} // namespace
} // namespace ostrum
