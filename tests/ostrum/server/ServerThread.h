#pragma once

#include "ostrum/base/Clock.h"
#include "ostrum/message/Message.h"
#include "ostrum/server/AbstractReflectSession.h"
#include "ostrum/server/ReflectServer.h"
#include "ostrum/threads/Thread.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace ostrum::testing_support
{

/// Waits until `condition` holds, at most `timeoutMicros`.
template <typename Condition>
bool WaitUntil(Condition condition, uint64_t timeoutMicros = 5 * kMicrosPerSecond)
{
    const uint64_t giveUp = GetRunTimeMicros() + timeoutMicros;
    while (!condition())
    {
        if (GetRunTimeMicros() > giveUp)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

/// Names of events in the order they happened, from any thread.
class EventLog
{
public:
    void Note(std::string event)
    {
        const std::lock_guard<std::mutex> guard(mLock);
        mEvents.push_back(std::move(event));
    }

    std::vector<std::string> Get() const
    {
        const std::lock_guard<std::mutex> guard(mLock);
        return mEvents;
    }

    size_t Count(const std::string& event) const
    {
        const std::lock_guard<std::mutex> guard(mLock);
        size_t count = 0;
        for (const std::string& each : mEvents)
            count += each == event ? 1 : 0;
        return count;
    }

private:
    mutable std::mutex mLock;
    std::vector<std::string> mEvents;
};

/// A reflect server that notes its own sleep and wake, and calls `onCycleEnd`, when set, at the end of each cycle.
class RecordingServer : public ReflectServer
{
public:
    explicit RecordingServer(EventLog* events) : mEvents(events) {}

    std::function<void()> onCycleEnd;

    void OnCycleEnd() override
    {
        if (onCycleEnd)
            onCycleEnd();
    }

    void ComputerIsAboutToSleep() override
    {
        if (mEvents)
            mEvents->Note("server sleep");
        ReflectServer::ComputerIsAboutToSleep();
    }

    void ComputerJustWokeUp() override
    {
        if (mEvents)
            mEvents->Note("server wake");
        ReflectServer::ComputerJustWokeUp();
    }

private:
    EventLog* mEvents;
};

/// A reflect server on its own Thread, as the network threads run theirs: the first session watches the thread's
/// wake-up socket and hands each message from the owner to `handler`; the null message of ShutdownInternalThread ends
/// the loop. `setUp` adds the further sessions before the loop starts.
class ServerThread : public Thread
{
public:
    using SetUp = std::function<status_t(ReflectServer&)>;
    using Handler = std::function<void(ReflectServer&, const MessageRef&)>;

    explicit ServerThread(SetUp setUp, Handler handler = {}, EventLog* events = nullptr)
        : mSetUp(std::move(setUp)), mHandler(std::move(handler)), mEvents(events)
    {
    }

    ~ServerThread() override { (void)ShutdownInternalThread(); }

    /// Called on the server's thread at the end of each cycle; set before Start.
    std::function<void()> onCycleEnd;

    /// Starts the thread and waits until its loop runs.
    bool Start()
    {
        return StartInternalThread().IsSuccess() && WaitUntil([this] { return mRunning.load(); });
    }

    /// Whether the loop has ended, by itself or by Stop.
    bool HasLoopEnded() const { return mLoopEnded.load(); }

    /// Ends the loop and joins the thread; the loop's result.
    status_t Stop()
    {
        (void)ShutdownInternalThread();
        return mLoopStatus;
    }

protected:
    void InternalThreadEntry() override
    {
        RecordingServer server(mEvents);
        server.onCycleEnd = onCycleEnd;
        const Ref<AbstractReflectSession> owner(new OwnerSession(*this));
        status_t status = server.AddNewSession(owner, GetInternalThreadWakeupSocket());
        if (status.IsSuccess() && mSetUp)
            status = mSetUp(server);
        if (status.IsSuccess())
        {
            mRunning = true;
            status = server.ServerProcessLoop();
        }
        mLoopStatus = status;
        server.Cleanup();
        mLoopEnded = true;
    }

private:
    class OwnerSession : public AbstractReflectSession
    {
    public:
        explicit OwnerSession(ServerThread& thread) : mThread(thread) {}

        int32_t DoInput(AbstractGatewayMessageReceiver&, uint32_t) override
        {
            auto* const server = dynamic_cast<ReflectServer*>(GetOwner());
            MessageRef message;
            while (server != nullptr && mThread.WaitForNextMessageFromOwner(message, 0) >= 0)
            {
                if (!message)
                    EndServer();
                else if (mThread.mHandler)
                    mThread.mHandler(*server, message);
            }
            return 0;
        }

        void MessageReceivedFromGateway(const MessageRef&, void*) override {}

    private:
        ServerThread& mThread;
    };

    SetUp mSetUp;
    Handler mHandler;
    EventLog* mEvents;
    std::atomic<bool> mRunning = false;
    std::atomic<bool> mLoopEnded = false;
    status_t mLoopStatus = kError;
};

} // namespace ostrum::testing_support
