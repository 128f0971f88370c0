/*
 * Exercises the message queues between an owner and its internal thread, and the wake-ups that
 * announce what is queued. The owner sends numbered messages, the body records and echoes them,
 * and the owner collects the replies either by waiting for them or through a callback mechanism's
 * dispatch pass. The Thread subclasses here vary the body: one can be held at a gate, one asks for
 * its own shutdown, one takes messages without waiting. Each shuts its internal thread down in its
 * own destructor, so that the body has ended before the members it uses are destroyed.
 */
#include "ostrum/threads/Thread.h"

#include "ostrum/net/SocketFunctions.h"
#include "ostrum/net/SocketMultiplexer.h"
#include "ostrum/net/SocketTransfer.h"
#include "ostrum/platform/Threads.h"
#include "support/StatusMatchers.h"

#include <gmock/gmock.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace
{

using namespace ostrum;
using testing::ElementsAre;

constexpr uint64_t kPatienceMicros = 20 * kMicrosPerSecond;

// Deadlines are absolute run times, so this is computed afresh for each wait. A lost wake-up then
// shows up as a failed wait after twenty seconds instead of a hang.
uint64_t Deadline()
{
    return GetRunTimeMicros() + kPatienceMicros;
}

MessageRef Numbered(uint32_t what)
{
    return ObtainMessage(what);
}

/// Records what its body receives, echoes every message back to the owner, and ends by itself on 'quit'. While the
/// gate is closed the body waits before handling a message, so that the owner can queue a burst behind it.
class RecordingThread : public Thread
{
public:
    static constexpr uint32_t kQuit = FourCC("quit");

    using Thread::Thread;

    ~RecordingThread() override { (void)ShutdownInternalThread(); }

    std::vector<uint32_t> received; ///< internal thread only while it runs
    // Messages still queued behind each received one, at the same index as in received. Like that
    // vector it has no lock, so the owner reads it only after the shutdown has joined the thread.
    std::vector<uint32_t> numsLeft;
    std::atomic<int> wakeupsOfInternalThread = 0;
    std::vector<uint32_t> replies; ///< owner only

    // Nobody waits for the gate to close, so no notification is needed. A message that has already
    // passed the gate is not held back.
    void CloseGate()
    {
        std::lock_guard<std::mutex> guard(mGateLock);
        mGateOpen = false;
    }

    void OpenGate()
    {
        {
            std::lock_guard<std::mutex> guard(mGateLock);
            mGateOpen = true;
        }
        mGateChanged.notify_all();
    }

    /// Waits until the body holds a message at the closed gate.
    bool WaitUntilHeldAtGate()
    {
        std::unique_lock<std::mutex> guard(mGateLock);
        return mGateChanged.wait_for(guard, std::chrono::seconds(20), [this] { return mHeld; });
    }

    /// Waits until the body has answered this many messages.
    bool WaitUntilAnswered(uint32_t count)
    {
        std::unique_lock<std::mutex> guard(mGateLock);
        return mGateChanged.wait_for(guard, std::chrono::seconds(20), [&] { return mAnswered >= count; });
    }

protected:
    status_t MessageReceivedFromOwner(const MessageRef& message, uint32_t numLeft) override
    {
        // The error return ends the body. This comes before the gate, so an end request, which
        // carries no message, gets through even while the gate is closed, and neither it nor kQuit
        // is recorded or answered.
        if (!message || message->what == kQuit)
            return kError;
        {
            std::unique_lock<std::mutex> guard(mGateLock);
            mHeld = true;
            mGateChanged.notify_all();
            // With the gate open, this returns without releasing the lock, so other threads see
            // mHeld as true only while the body really is held.
            mGateChanged.wait(guard, [this] { return mGateOpen; });
            mHeld = false;
        }
        received.push_back(message->what);
        numsLeft.push_back(numLeft);
        // The reply goes out before mAnswered is raised. Whoever has waited for a count of 3 can
        // therefore rely on three replies having been sent.
        const status_t sent = SendMessageToOwner(message);
        {
            std::lock_guard<std::mutex> guard(mGateLock);
            ++mAnswered;
        }
        mGateChanged.notify_all();
        return sent;
    }

    // Called for replies delivered through a dispatch pass. Tests that wait for replies themselves
    // fill the vector on their own.
    void ReplyReceivedFromInternalThread(const MessageRef& reply, uint32_t) override { replies.push_back(reply->what); }

    void SignalInternalThread() override
    {
        // Counts the signal and then passes it on; without the base call the internal thread would
        // not be woken.
        ++wakeupsOfInternalThread;
        Thread::SignalInternalThread();
    }

private:
    std::mutex mGateLock;
    // Shared by waits for the open gate, the held body and the answer count. That is why each
    // change notifies all: waking a single waiter could pick one whose condition is still false.
    std::condition_variable mGateChanged;
    bool mGateOpen = true;
    bool mHeld = false;
    uint32_t mAnswered = 0;
};

TEST(Thread, ManyMessagesAcrossRepeatedStartsAndShutdownsArriveOnceInOrderAndAreAnswered)
{
    constexpr uint32_t kRounds = 12;
    constexpr uint32_t kMessagesPerRound = 400;
    RecordingThread thread;
    // Runs on across the rounds, up to 12 * 400 = 4800, so a message lost, repeated or left over
    // from an earlier round shows up in the final comparison.
    uint32_t next = 1;
    std::vector<uint32_t> expected;
    for (uint32_t round = 0; round < kRounds; ++round)
    {
        // Half of each round is queued before the start, which must wake the thread for them.
        for (uint32_t i = 0; i < kMessagesPerRound / 2; ++i, ++next)
        {
            ASSERT_OK(thread.SendMessageToInternalThread(Numbered(next)));
            expected.push_back(next);
        }
        ASSERT_OK(thread.StartInternalThread());
        for (uint32_t i = 0; i < kMessagesPerRound / 2; ++i, ++next)
        {
            ASSERT_OK(thread.SendMessageToInternalThread(Numbered(next)));
            expected.push_back(next);
        }
        // Every reply must wake the owner: a lost wake-up leaves this wait to run out.
        while (thread.replies.size() < expected.size())
        {
            MessageRef reply;
            const int32_t numLeft = thread.GetNextReplyFromInternalThread(reply, Deadline());
            ASSERT_GE(numLeft, 0) << "round " << round << " after " << thread.replies.size() << " replies";
            thread.replies.push_back(reply->what);
        }
        // All replies of the round are in by now, so the next round starts with both queues empty.
        ASSERT_OK(thread.ShutdownInternalThread());
        ASSERT_FALSE(thread.IsInternalThreadRunning());
    }
    EXPECT_EQ(thread.received, expected);
    EXPECT_EQ(thread.replies, expected);
}

TEST(Thread, ABurstQueuedBehindABusyThreadCostsOneWakeupAndArrivesWithItsRemainingCounts)
{
    RecordingThread thread;
    ASSERT_OK(thread.StartInternalThread());
    thread.CloseGate();
    ASSERT_OK(thread.SendMessageToInternalThread(Numbered(1)));
    ASSERT_TRUE(thread.WaitUntilHeldAtGate());
    // Taken once the body holds message 1, so that its wake-up is not counted with those of the
    // burst.
    const int wakeupsBefore = thread.wakeupsOfInternalThread;
    // The thread may have found the first message without waiting for its byte.
    uint8_t bytes[8];
    // Reads without blocking and accepts zero bytes. A byte left over from message 1 would
    // otherwise be counted with the burst's below.
    ASSERT_GE(ReceiveData(thread.GetInternalThreadWakeupSocket(), bytes, sizeof bytes, false), 0);

    for (uint32_t what : {2, 3, 4})
        ASSERT_OK(thread.SendMessageToInternalThread(Numbered(what)));
    // Only message 2 finds the queue empty and signals; 3 and 4 join a queue that has already been
    // announced.
    EXPECT_EQ(thread.wakeupsOfInternalThread - wakeupsBefore, 1);

    // Exactly one byte is waiting for the busy thread.
    EXPECT_EQ(ReceiveData(thread.GetInternalThreadWakeupSocket(), bytes, sizeof bytes, false), 1);

    // The burst's byte has just been read away by the test, so the body must look into its queue
    // before it waits on the socket.
    thread.OpenGate();
    ASSERT_TRUE(thread.WaitUntilAnswered(4));
    ASSERT_OK(thread.ShutdownInternalThread());
    EXPECT_THAT(thread.received, ElementsAre(1, 2, 3, 4));
    // Message 1 was taken alone, hence 0; the three queued behind it leave 2, 1 and 0.
    EXPECT_THAT(thread.numsLeft, ElementsAre(0, 2, 1, 0));
}

TEST(Thread, AThreadThatEndedByItselfRestartsAndKeepsWhatWasQueuedForIt)
{
    RecordingThread thread;
    ASSERT_OK(thread.StartInternalThread());
    ASSERT_OK(thread.SendMessageToInternalThread(Numbered(RecordingThread::kQuit)));

    // Once the body has ended, the owner's waits return at once instead of blocking.
    MessageRef reply;
    EXPECT_EQ(thread.GetNextReplyFromInternalThread(reply, kTimeNever), -1);

    // Queued after the body has ended. The shutdown collects the finished thread but must keep
    // this message, which the restarted body then answers ahead of 8.
    ASSERT_OK(thread.SendMessageToInternalThread(Numbered(7)));
    ASSERT_OK(thread.ShutdownInternalThread());
    ASSERT_OK(thread.StartInternalThread());
    ASSERT_OK(thread.SendMessageToInternalThread(Numbered(8)));
    for (uint32_t expected : {7, 8})
    {
        ASSERT_GE(thread.GetNextReplyFromInternalThread(reply, Deadline()), 0);
        EXPECT_EQ(reply->what, expected);
    }
    EXPECT_TRUE(thread.IsInternalThreadRunning());
}

TEST(Thread, ARefusedThreadLeavesTheThreadStoppedAndStartable)
{
    {
        RecordingThread thread;
        ASSERT_OK(thread.SendMessageToInternalThread(Numbered(5)));
        platform::SetNewThreadsRefused(true);
        const status_t refused = thread.StartInternalThread();
        // Switched back before the result is checked, so that a failing assertion cannot leave
        // thread creation refused for later tests.
        platform::SetNewThreadsRefused(false);
        EXPECT_TRUE(refused.IsError());
        EXPECT_FALSE(thread.IsInternalThreadRunning());
        EXPECT_OK(thread.ShutdownInternalThread());

        ASSERT_OK(thread.StartInternalThread());
        MessageRef reply;
        // Message 5 was queued before the refused start, so its reply shows that the failure did
        // not cost the queue its contents.
        ASSERT_GE(thread.GetNextReplyFromInternalThread(reply, Deadline()), 0);
        EXPECT_EQ(reply->what, 5u);
        EXPECT_EQ(thread.StartInternalThread(), kBadObject);
    }
    RecordingThread neverStarted;
    platform::SetNewThreadsRefused(true);
    EXPECT_TRUE(neverStarted.StartInternalThread().IsError());
    platform::SetNewThreadsRefused(false);
    // Leaving the scope deletes a Thread whose start was refused.
}

/// Asks for its own shutdown from its body, which must be refused rather than wait for itself.
class SelfStoppingThread : public Thread
{
public:
    ~SelfStoppingThread() override { (void)ShutdownInternalThread(); }

    std::atomic<bool> refused = false;

protected:
    void InternalThreadEntry() override
    {
        refused = ShutdownInternalThread().IsError();
        Thread::InternalThreadEntry(); // ends on the end request that the refused shutdown queued
    }
};

TEST(Thread, AShutdownFromTheInternalThreadItselfIsRefusedAndTheOwnersShutdownStillJoins)
{
    // The body's own request and the owner's shutdown overlap with varying timing, so the case is
    // repeated.
    for (int round = 0; round < 20; ++round)
    {
        SelfStoppingThread thread;
        ASSERT_OK(thread.StartInternalThread());
        ASSERT_OK(thread.ShutdownInternalThread());
        EXPECT_TRUE(thread.refused) << "round " << round;
        EXPECT_FALSE(thread.IsInternalThreadRunning());
    }
}

/// Waits for its wake-up socket as a server loop would, then takes what is queued without waiting.
class TakingThread : public Thread
{
public:
    ~TakingThread() override { (void)ShutdownInternalThread(); }

    std::vector<uint32_t> taken;
    std::vector<int32_t> numsLeft;
    std::atomic<bool> byteLeftForTheLoop = false;
    // Set after the vectors and the byte check. The owner reads those only once it sees this flag,
    // while the thread is still running.
    std::atomic<bool> done = false;

protected:
    void InternalThreadEntry() override
    {
        SocketMultiplexer multiplexer;
        const int32_t wakeup = GetSocketHandle(GetInternalThreadWakeupSocket());
        (void)multiplexer.RegisterSocket(wakeup, SocketMultiplexer::kReadReady);
        (void)multiplexer.WaitForEvents(Deadline());
        MessageRef message;
        // The result is the number of messages left, negative once the queue is empty: three
        // messages give 2, 1, 0 and then the loop ends.
        for (int32_t left; (left = TakeNextMessageFromOwner(message)) >= 0;)
        {
            taken.push_back(message->what);
            numsLeft.push_back(left);
        }
        (void)multiplexer.RegisterSocket(wakeup, SocketMultiplexer::kReadReady);
        // A deadline of 0 has already passed, so this only polls. A positive result means that
        // taking the messages did not consume the byte.
        byteLeftForTheLoop = multiplexer.WaitForEvents(0) > 0;
        done = true;
        // Stays in service until the owner's shutdown sends a null message; anything else received
        // here is dropped.
        while (WaitForNextMessageFromOwner(message) >= 0 && message)
        {
        }
    }
};

TEST(Thread, TakingWithoutWaitingEmptiesTheQueueAndLeavesTheWakeUpByteToTheLoopThatReadsIt)
{
    TakingThread thread;
    // Queued before the start, which writes one byte for the whole burst.
    for (uint32_t what = 1; what <= 3; ++what)
        ASSERT_OK(thread.SendMessageToInternalThread(Numbered(what)));
    ASSERT_OK(thread.StartInternalThread());
    while (!thread.done)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_THAT(thread.taken, ElementsAre(1u, 2u, 3u));
    EXPECT_THAT(thread.numsLeft, ElementsAre(2, 1, 0));
    EXPECT_TRUE(thread.byteLeftForTheLoop);
    ASSERT_OK(thread.ShutdownInternalThread());
}

TEST(Thread, EveryPriorityLevelStartsAThreadThatRunsItsBodyWhetherOrNotTheSystemGrantsIt)
{
    for (int32_t level : {-1, 0, 2, 4, 6, 8, 9, -2, 1000})
    {
        RecordingThread thread;
        thread.SetThreadPriorityLevel(level);
        ASSERT_OK(thread.StartInternalThread());
        ASSERT_OK(thread.SendMessageToInternalThread(Numbered(1)));
        MessageRef reply;
        // The reply proves that the body ran. The priority actually granted is not checked, since
        // the system may decline it.
        EXPECT_GE(thread.GetNextReplyFromInternalThread(reply, Deadline()), 0) << "level " << level;
    }
}

TEST(Thread, OwnerWaitsReportWatchedSocketsAndTimeOuts)
{
    RecordingThread thread;
    MessageRef reply;
    EXPECT_EQ(thread.GetNextReplyFromInternalThread(reply, 0), -1);
    ASSERT_TRUE(thread.GetOwnerWakeupSocket()); // the owner waits on its end of the pair

    ConstSocketRef quietEnd, quietPeer, busyEnd, busyPeer;
    ASSERT_OK(CreateConnectedSocketPair(quietEnd, quietPeer));
    ASSERT_OK(CreateConnectedSocketPair(busyEnd, busyPeer));
    ASSERT_OK(thread.AddOwnerWatchedSocket(quietEnd, Thread::kSocketSetRead));
    ASSERT_OK(thread.AddOwnerWatchedSocket(busyEnd, Thread::kSocketSetRead));
    // Bad arguments are refused up front: an empty reference, and a set number equal to the number
    // of sets, one past the last valid one.
    EXPECT_EQ(thread.AddOwnerWatchedSocket(ConstSocketRef(), Thread::kSocketSetRead), kBadArgument);
    EXPECT_EQ(thread.AddOwnerWatchedSocket(busyEnd, Thread::kNumSocketSets), kBadArgument);

    const char byte = 'x';
    ASSERT_EQ(SendData(busyPeer, &byte, 1, false), 1);
    // No reply is queued, so a watched socket becoming ready ends the wait with the same -1 as a
    // time-out. The owner tells the two apart by asking which socket is ready.
    EXPECT_EQ(thread.GetNextReplyFromInternalThread(reply, Deadline()), -1);
    EXPECT_TRUE(thread.IsOwnerWatchedSocketReady(busyEnd, Thread::kSocketSetRead));
    EXPECT_FALSE(thread.IsOwnerWatchedSocketReady(quietEnd, Thread::kSocketSetRead));
    // Another reference to the same handle is the same watched socket.
    EXPECT_TRUE(thread.IsOwnerWatchedSocketReady(GetConstSocketRefFromPool(GetSocketHandle(busyEnd), false),
                                                 Thread::kSocketSetRead));

    EXPECT_OK(thread.RemoveOwnerWatchedSocket(busyEnd, Thread::kSocketSetRead));
    EXPECT_EQ(thread.RemoveOwnerWatchedSocket(busyEnd, Thread::kSocketSetRead), kDataNotFound);
}

TEST(Thread, WithoutMessagingSocketsNothingIsOpenedAndWaitsOnAnEmptyQueueReturnAtOnce)
{
    RecordingThread thread(nullptr, false);
    EXPECT_FALSE(thread.GetInternalThreadWakeupSocket());
    EXPECT_FALSE(thread.GetOwnerWakeupSocket());
    MessageRef reply;
    // With kTimeNever there is no limit, so a wait that blocked here would hang the test.
    EXPECT_EQ(thread.GetNextReplyFromInternalThread(reply, kTimeNever), -1);
}

/// A mechanism whose dispatch thread is the test's own.
class ManualMechanism : public ICallbackMechanism
{
public:
    std::atomic<int> wakeups = 0;

protected:
    void WakeDispatchThread() override { ++wakeups; }
};

TEST(Thread, RepliesWakeTheDispatchThreadOncePerBatchAndAreDrainedByItsCallback)
{
    // Declared before the thread so that it is destroyed after it, since replies wake this
    // mechanism.
    ManualMechanism mechanism;
    RecordingThread thread(&mechanism);
    ASSERT_OK(thread.StartInternalThread());
    for (uint32_t what : {1, 2, 3})
        ASSERT_OK(thread.SendMessageToInternalThread(Numbered(what)));
    ASSERT_TRUE(thread.WaitUntilAnswered(3));
    // No pass has run between the three replies, so they share the wake-up of the first. The
    // dispatch below then drains all of them in one callback.
    EXPECT_EQ(mechanism.wakeups, 1);

    mechanism.DispatchCallbacks();
    EXPECT_THAT(thread.replies, ElementsAre(1, 2, 3));

    ASSERT_OK(thread.SendMessageToInternalThread(Numbered(4)));
    ASSERT_TRUE(thread.WaitUntilAnswered(4));
    // The pass closed the earlier batch, so the fourth reply starts a new one and raises the count
    // from 1 to 2.
    EXPECT_EQ(mechanism.wakeups, 2);
    mechanism.DispatchCallbacks();
    EXPECT_THAT(thread.replies, ElementsAre(1, 2, 3, 4));
    ASSERT_OK(thread.ShutdownInternalThread());
}

} // namespace
