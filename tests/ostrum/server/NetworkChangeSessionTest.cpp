/*
 * Checks how network changes and sleep notices travel from one process-wide detector to the
 * sessions of several servers. Each WatchingServer runs a server on its own thread with a watcher
 * session and a target session, and collects what they hear in one event log. The tests raise
 * notices through the detector's static Simulate functions and then compare the logs. They also
 * check that the detector's life follows the servers: it runs while one of them listens and is
 * gone after the last has stopped.
 */
#include "ServerThread.h"

#include "ostrum/base/Clock.h"
#include "ostrum/server/AbstractReflectSession.h"
#include "ostrum/server/DetectNetworkConfigChangesSession.h"
#include "ostrum/server/ReflectServer.h"
#include "ostrum/threads/DetectNetworkConfigChangesThread.h"
#include "ostrum/threads/NetworkConfigChanges.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace ostrum
{
namespace
{

using testing_support::EventLog;
using testing_support::ServerThread;
using testing_support::WaitUntil;

// Longer than the 100 ms between the simulated changes below, so each new change arrives before
// the previous one has settled.
constexpr uint64_t kSettleDelay = 300 * kMicrosPerMilli;
constexpr uint32_t kLoopbackInterfaceIndex = 1;

class TargetSession : public AbstractReflectSession, public INetworkConfigChangesTarget
{
public:
    TargetSession(EventLog& events, std::atomic<uint64_t>& changedAt) : mEvents(events), mChangedAt(changedAt) {}

    void NetworkInterfacesChanged(const InterfaceNameSet&) override
    {
        // Written on the server's thread and polled by the test, hence atomic. Zero means that no
        // change has been reported yet.
        mChangedAt = GetRunTimeMicros();
        mEvents.Note("target change");
    }
    void ComputerIsAboutToSleep() override { mEvents.Note("target sleep"); }
    void ComputerJustWokeUp() override { mEvents.Note("target wake"); }
    void MessageReceivedFromGateway(const MessageRef&, void*) override {}

private:
    EventLog& mEvents;
    std::atomic<uint64_t>& mChangedAt;
};

/// A server with a network-change session that forwards sleep and wake, and one target.
struct WatchingServer
{
    EventLog events;
    std::atomic<uint64_t> changedAt = 0;
    // Declared last and so destroyed first: the target session on this thread holds references to
    // the log and the time above.
    std::unique_ptr<ServerThread> thread;

    WatchingServer()
    {
        thread = std::make_unique<ServerThread>(
            [this](ReflectServer& server)
            {
                const Ref<DetectNetworkConfigChangesSession> watcher(new DetectNetworkConfigChangesSession(true));
                // Set before the session is added, so the delay is in place when the watcher
                // attaches.
                watcher->SetSettleDelay(kSettleDelay);
                const status_t status = server.AddNewSession(watcher, ConstSocketRef());
                if (status.IsError())
                    return status;
                return server.AddNewSession(AbstractReflectSessionRef(new TargetSession(events, changedAt)),
                                            ConstSocketRef());
            },
            ServerThread::Handler(), &events);
    }
};

TEST(NetworkChangeSessions, TwoServersShareOneDetectorAndHearEachNoticeInOrder)
{
    WatchingServer first;
    WatchingServer second;
    ASSERT_TRUE(first.thread->Start());
    ASSERT_TRUE(second.thread->Start());
    ASSERT_TRUE(DetectNetworkConfigChangesThread::IsDetectorRunning());

    // Three changes in a row: one report, once the settle delay has passed after the last.
    uint64_t lastNotice = 0;
    for (int i = 0; i < 3; ++i)
    {
        if (i > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        lastNotice = GetRunTimeMicros();
        // The notices go out at about 0, 100 and 200 ms, and the report is due 300 ms after the
        // last, at about 500 ms.
        DetectNetworkConfigChangesThread::SimulateInterfaceChange(kLoopbackInterfaceIndex);
    }
    for (WatchingServer* server : {&first, &second})
    {
        ASSERT_TRUE(WaitUntil([server] { return server->changedAt.load() != 0; }));
        // A delay counted from the first notice would report about 100 ms after the last one and
        // fail here.
        EXPECT_GE(server->changedAt.load() - lastNotice, kSettleDelay);
    }
    // Leaves 600 ms for a surplus report, which would show up as a second "target change" in the
    // log.
    std::this_thread::sleep_for(std::chrono::microseconds(2 * kSettleDelay));

    DetectNetworkConfigChangesThread::SimulateSleepState(true);
    // Repeats the state already set; the expected list has one sleep entry per listener, so the
    // repeat must be swallowed.
    DetectNetworkConfigChangesThread::SimulateSleepState(true);
    DetectNetworkConfigChangesThread::SimulateSleepState(false);
    // The order is nested: the server hears of sleep before its target, and of waking after it.
    const std::vector<std::string> expected = {"target change", "server sleep", "target sleep", "target wake",
                                               "server wake"};
    for (WatchingServer* server : {&first, &second})
    {
        ASSERT_TRUE(WaitUntil([server] { return server->events.Count("server wake") == 1; }));
        EXPECT_EQ(server->events.Get(), expected);
    }

    // The detector runs while any server listens.
    EXPECT_TRUE(second.thread->Stop().IsSuccess());
    EXPECT_TRUE(DetectNetworkConfigChangesThread::IsDetectorRunning());
    EXPECT_TRUE(first.thread->Stop().IsSuccess());
    EXPECT_FALSE(DetectNetworkConfigChangesThread::IsDetectorRunning());
}

TEST(NetworkChangeSessions, ServersComeAndGoDuringAFloodOfNoticesWithoutDeadlock)
{
    WatchingServer steady;
    ASSERT_TRUE(steady.thread->Start());

    std::atomic<bool> flooding = true;
    std::thread flood(
        [&flooding]
        {
            bool sleeping = false;
            while (flooding)
            {
                DetectNetworkConfigChangesThread::SimulateInterfaceChange(kLoopbackInterfaceIndex);
                // The assignment flips the state on each pass, so each call is a real change and
                // not a repeat.
                DetectNetworkConfigChangesThread::SimulateSleepState(sleeping = !sleeping);
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });

    // The steady server keeps the detector alive here, so these rounds add and remove a listener
    // while notices are being delivered.
    for (int round = 0; round < 20; ++round)
    {
        WatchingServer passing;
        EXPECT_TRUE(passing.thread->Start());
        EXPECT_TRUE(passing.thread->Stop().IsSuccess());
    }
    // The last listener leaves while notices still arrive.
    EXPECT_TRUE(steady.thread->Stop().IsSuccess());
    // Now each passing server is the sole listener, so every round starts the detector and ends it
    // again under the flood.
    for (int round = 0; round < 5; ++round)
    {
        WatchingServer passing;
        EXPECT_TRUE(passing.thread->Start());
        EXPECT_TRUE(passing.thread->Stop().IsSuccess());
    }
    // Must come before the join, as the flood loops until it sees the flag cleared.
    flooding = false;
    flood.join();
    EXPECT_FALSE(DetectNetworkConfigChangesThread::IsDetectorRunning());
}

} // namespace
} // namespace ostrum

#include "support/SystemSetup.h"
