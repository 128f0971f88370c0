/*
 * Moves messages between a thread object's owner and the OS thread it runs, and manages that
 * thread's start, end and join. Both directions share the same helpers: SendMessageAux queues,
 * SignalAux writes the wake-up byte, and WaitForNextMessageAux alternates between TakeQueued and
 * WaitForWakeup until it has a message or a reason to give up. The socket pair lasts for one run:
 * it is made at the start or on first request, and released after the join, while the queues
 * outlive it.
 */
#include "ostrum/threads/Thread.h"

#include "ostrum/base/Assert.h"
#include "ostrum/base/Log.h"
#include "ostrum/net/SocketFunctions.h"
#include "ostrum/net/SocketTransfer.h"

#include <array>

namespace ostrum
{
namespace
{

constexpr char kWakeupByte = 'S';
constexpr uint32_t kMaxWakeupBytesPerRead = 256;

// Indexed by SocketSet, so the order must match that enum.
constexpr SocketMultiplexer::EventKind kEventKindOfSet[Thread::kNumSocketSets] = {
    SocketMultiplexer::kReadReady,
    SocketMultiplexer::kWriteReady,
    SocketMultiplexer::kExceptionRaised,
};

// Priority levels 0 to 8; any other level but -1 means normal.
constexpr std::array<platform::ThreadPriority, 9> kPriorityOfLevel = {
    platform::ThreadPriority::kIdle,        platform::ThreadPriority::kLowest,  platform::ThreadPriority::kBelowNormal,
    platform::ThreadPriority::kBelowNormal, platform::ThreadPriority::kNormal,  platform::ThreadPriority::kAboveNormal,
    platform::ThreadPriority::kAboveNormal, platform::ThreadPriority::kHighest, platform::ThreadPriority::kTimeCritical,
};

// Level 4 gives normal and 8 time-critical; 9 or -3 lies outside the table and gives normal as
// well. The caller filters out -1 beforehand.
platform::ThreadPriority PriorityOfLevel(int32_t level)
{
    return level >= 0 && static_cast<size_t>(level) < kPriorityOfLevel.size() ? kPriorityOfLevel[level]
                                                                              : platform::ThreadPriority::kNormal;
}

status_t AddWatchedSocket(Hashtable<ConstSocketRef, bool>* sets, const ConstSocketRef& socket, uint32_t socketSet)
{
    if (!socket || socketSet >= Thread::kNumSocketSets)
        return kBadArgument;
    // The ready flag starts as false, so a new socket does not count as ready until a wait has
    // looked at it.
    return sets[socketSet].Put(socket, false) ? kSuccess : kOutOfMemory;
}

status_t RemoveWatchedSocket(Hashtable<ConstSocketRef, bool>* sets, const ConstSocketRef& socket, uint32_t socketSet)
{
    if (!socket || socketSet >= Thread::kNumSocketSets)
        return kBadArgument;
    return sets[socketSet].Remove(socket);
}

void ClearWatchedSockets(Hashtable<ConstSocketRef, bool>* sets, uint32_t socketSet)
{
    if (socketSet < Thread::kNumSocketSets)
        sets[socketSet].Clear();
}

bool IsWatchedSocketReady(const Hashtable<ConstSocketRef, bool>* sets, const ConstSocketRef& socket, uint32_t socketSet)
{
    if (socketSet >= Thread::kNumSocketSets)
        return false;
    const bool* ready = sets[socketSet].GetValue(socket);
    return ready && *ready;
}

} // namespace

// Without messaging sockets mPairReady starts out true, which keeps every later check from making
// a pair. The wake-up sockets then stay null, so signals write nothing and waits give up at once.
Thread::Thread(ICallbackMechanism* mechanism, bool useMessagingSockets)
    : ICallbackSubscriber(mechanism), mUseMessagingSockets(useMessagingSockets), mPairReady(!useMessagingSockets)
{
}

Thread::~Thread()
{
    // mRunning stays true until the join, even when the body has already returned, so a thread
    // that ended by itself must still be joined before deletion.
    OSTRUM_ASSERT(!mRunning, "You must not delete a Thread object while its internal thread is still running! (i.e. "
                             "You must call thread.ShutdownInternalThread() or thread.WaitForThreadToExit() before "
                             "deleting the Thread object)");
    if (mUseMessagingSockets)
        ReleaseSocketPair();
}

void Thread::DispatchCallbacks(uint32_t /*eventFlags*/)
{
    MessageRef reply;
    // A wake-up time of 0 keeps this from blocking the dispatching thread. The call that finds the
    // queue empty also drains a pending wake-up byte, and resetting the reply each round releases
    // it before the next is fetched.
    for (int32_t numLeft; (numLeft = GetNextReplyFromInternalThread(reply, 0)) >= 0; reply.Reset())
        ReplyReceivedFromInternalThread(reply, static_cast<uint32_t>(numLeft));
}

status_t Thread::StartInternalThread()
{
    if (mRunning)
        return kBadObject;
    // These messages need a wake-up of their own: with two queued, a third sent after the start
    // makes the count 3, not 1, and so writes no byte. A body that watches the wake-up socket
    // itself would otherwise not learn of them.
    uint32_t numQueued = 0;
    {
        MutexGuard guard(mInternal.lock);
        numQueued = mInternal.messages.GetNumItems();
    }
    if (!mPairReady && MakeSocketPair().IsError())
        return kBadObject;

    // Set before the thread exists, so a body that asks does not find itself stopped; undone if
    // the start fails.
    mRunning = true;
    if (const status_t started = platform::StartThread(RunInternalThread, this, mThread); started.IsError())
    {
        mRunning = false;
        return started;
    }
    // Messages sent before the start wrote no byte, for want of a pair.
    if (numQueued > 0)
        SignalInternalThread();
    return kSuccess;
}

status_t Thread::ShutdownInternalThread(bool waitForThread)
{
    if (!mRunning)
        return kSuccess;
    (void)SendMessageToInternalThread(MessageRef());
    // The null message lies behind those already queued, so the default body handles them first.
    // Without the join mRunning stays true, and WaitForThreadToExit must still be called before a
    // restart or deletion.
    return waitForThread ? WaitForThreadToExit() : kSuccess;
}

status_t Thread::WaitForThreadToExit()
{
    if (!mRunning)
        return kSuccess;
    OSTRUM_RETURN_ON_ERROR(platform::JoinThread(mThread));
    mRunning = false;
    // This must follow the join, as the thread uses the pair until it ends. It dropped its own end
    // on the way out, so the rest is of no use to another run.
    if (mUseMessagingSockets)
        ReleaseSocketPair();

    // A thread that had ended by itself never read the end request of its shutdown; left queued, it would end the
    // next start at once.
    MutexGuard guard(mInternal.lock);
    mInternal.messages.RemoveAllEqual(MessageRef());
    return kSuccess;
}

status_t Thread::SendMessageToInternalThread(const MessageRef& message)
{
    bool wake = false;
    // The byte is written after the lock has been released; the message is queued by then, so the
    // woken reader can find it.
    OSTRUM_RETURN_ON_ERROR(SendMessageAux(mInternal, message, wake));
    if (wake)
        SignalInternalThread();
    return kSuccess;
}

status_t Thread::SendMessageToOwner(const MessageRef& reply)
{
    bool wake = false;
    OSTRUM_RETURN_ON_ERROR(SendMessageAux(mOwner, reply, wake));
    if (wake)
        SignalOwner();
    return kSuccess;
}

int32_t Thread::GetNextReplyFromInternalThread(MessageRef& reply, uint64_t wakeupTime)
{
    return WaitForNextMessageAux(mOwner, reply, wakeupTime);
}

int32_t Thread::WaitForNextMessageFromOwner(MessageRef& message, uint64_t wakeupTime)
{
    return WaitForNextMessageAux(mInternal, message, wakeupTime);
}

status_t Thread::AddOwnerWatchedSocket(const ConstSocketRef& socket, uint32_t socketSet)
{
    return AddWatchedSocket(mOwner.watched, socket, socketSet);
}

status_t Thread::RemoveOwnerWatchedSocket(const ConstSocketRef& socket, uint32_t socketSet)
{
    return RemoveWatchedSocket(mOwner.watched, socket, socketSet);
}

void Thread::ClearOwnerWatchedSockets(uint32_t socketSet)
{
    ClearWatchedSockets(mOwner.watched, socketSet);
}

bool Thread::IsOwnerWatchedSocketReady(const ConstSocketRef& socket, uint32_t socketSet) const
{
    return IsWatchedSocketReady(mOwner.watched, socket, socketSet);
}

status_t Thread::AddInternalThreadWatchedSocket(const ConstSocketRef& socket, uint32_t socketSet)
{
    return AddWatchedSocket(mInternal.watched, socket, socketSet);
}

status_t Thread::RemoveInternalThreadWatchedSocket(const ConstSocketRef& socket, uint32_t socketSet)
{
    return RemoveWatchedSocket(mInternal.watched, socket, socketSet);
}

void Thread::ClearInternalThreadWatchedSockets(uint32_t socketSet)
{
    ClearWatchedSockets(mInternal.watched, socketSet);
}

bool Thread::IsInternalThreadWatchedSocketReady(const ConstSocketRef& socket, uint32_t socketSet) const
{
    return IsWatchedSocketReady(mInternal.watched, socket, socketSet);
}

const ConstSocketRef& Thread::GetInternalThreadWakeupSocket()
{
    // A pair made here before the start is kept and used by StartInternalThread, so the socket may
    // be watched early.
    if (!mPairReady)
        (void)MakeSocketPair();
    return mInternal.wakeupSocket;
}

const ConstSocketRef& Thread::GetOwnerWakeupSocket()
{
    if (!mPairReady)
        (void)MakeSocketPair();
    return mOwner.wakeupSocket;
}

status_t Thread::MessageReceivedFromOwner(const MessageRef& message, uint32_t /*numLeft*/)
{
    return message ? kSuccess : kError;
}

void Thread::ReplyReceivedFromInternalThread(const MessageRef& /*reply*/, uint32_t /*numLeft*/) {}

void Thread::InternalThreadEntry()
{
    while (true)
    {
        MessageRef message;
        const int32_t numLeft = WaitForNextMessageFromOwner(message);
        // A negative count does not end the body: a ready watched socket or a failed wait just
        // leads to another round. Only an error from MessageReceivedFromOwner ends it.
        if (numLeft >= 0 && MessageReceivedFromOwner(message, static_cast<uint32_t>(numLeft)).IsError())
            return;
    }
}

// A byte into one end arrives at the other: the internal thread waits on its own end, so it is woken through the
// owner's end, and the other way round.
void Thread::SignalInternalThread()
{
    SignalAux(mOwner.wakeupSocket);
}

void Thread::SignalOwner()
{
    SignalAux(mInternal.wakeupSocket);
    // DispatchCallbacks, which this leads to when there is a mechanism, ignores the bits, so all
    // of them are set.
    RequestCallbackInDispatchThread(~uint32_t(0), 0);
}

void Thread::RunInternalThread(void* thread)
{
    static_cast<Thread*>(thread)->InternalThreadEntryAux();
}

void Thread::InternalThreadEntryAux()
{
    if (mPriorityLevel != -1 && !platform::SetCallingThreadPriority(PriorityOfLevel(mPriorityLevel)))
    {
        OSTRUM_LOG(LogLevel::Error, "Thread %p:  Unable to set thread priority to %i [%s]\n", static_cast<void*>(this),
                   static_cast<int>(mPriorityLevel), StatusFromLastSystemError().Describe());
    }
    // Replies left over from an earlier run lost their wake-up byte with the old pair, and a
    // further reply would not write one while they are queued. The owner is therefore woken once
    // for them here.
    bool repliesWaiting = false;
    {
        MutexGuard guard(mOwner.lock);
        repliesWaiting = mOwner.messages.HasItems();
    }
    if (repliesWaiting)
        SignalOwner();

    InternalThreadEntry();

    // The owner's end now reports the end of the stream, so its waits return at once until the pair is replaced.
    mInternal.wakeupSocket.Reset();
}

status_t Thread::MakeSocketPair()
{
    // Local ends are used so that a failure leaves the members and mPairReady as they were.
    ConstSocketRef internalEnd;
    ConstSocketRef ownerEnd;
    OSTRUM_RETURN_ON_ERROR(CreateWakeupSocketPair(internalEnd, ownerEnd));
    mInternal.wakeupSocket = std::move(internalEnd);
    mOwner.wakeupSocket = std::move(ownerEnd);
    mPairReady = true;
    return kSuccess;
}

void Thread::ReleaseSocketPair()
{
    mInternal.wakeupSocket.Reset();
    mOwner.wakeupSocket.Reset();
    mPairReady = false;
}

status_t Thread::SendMessageAux(Direction& direction, const MessageRef& message, bool& wakeReader)
{
    MutexGuard guard(direction.lock);
    if (direction.messages.Append(message) == nullptr)
        return kOutOfMemory;
    // A count of 1 after the append means that the queue was empty. Tested under the lock, this
    // lets just one sender of a burst see it; with more queued, the byte written for the first
    // still stands for the rest.
    wakeReader = direction.messages.GetNumItems() == 1;
    return kSuccess;
}

void Thread::SignalAux(const ConstSocketRef& socket)
{
    // The handle is tested as well because mPairReady is also true when there are no messaging
    // sockets, and because the internal end is dropped when the body returns.
    if (mPairReady && HasSocketHandle(socket))
        (void)SendData(socket, &kWakeupByte, 1, false);
}

int32_t Thread::TakeNextMessageFromOwner(MessageRef& message)
{
    return TakeQueued(mInternal, message);
}

int32_t Thread::TakeQueued(Direction& direction, MessageRef& message)
{
    MutexGuard guard(direction.lock);
    if (!direction.messages.HasItems())
        return -1;
    (void)direction.messages.RemoveFirst(message);
    // 0 means that the last message was taken, not that there was none: with three queued,
    // successive calls return 2, 1, 0 and then -1.
    return static_cast<int32_t>(direction.messages.GetNumItems());
}

int32_t Thread::WaitForNextMessageAux(Direction& direction, MessageRef& message, uint64_t wakeupTime)
{
    while (true)
    {
        // The queue is looked at before each wait. A message that arrives after this look finds
        // the queue empty and writes a byte, so the wait below cannot miss it. A byte left from a
        // message already taken costs only one more round.
        if (const int32_t numLeft = TakeQueued(direction, message); numLeft >= 0)
            return numLeft;
        if (!WaitForWakeup(direction, wakeupTime))
            return -1;
    }
}

// Waits for the wake-up byte or a watched socket, and drains the wake-up bytes. False when no byte came: the time
// ran out, a watched socket is ready (its flag says so), the wait failed or the other end has closed.
bool Thread::WaitForWakeup(Direction& direction, uint64_t wakeupTime)
{
    const int32_t wakeupHandle = GetSocketHandle(direction.wakeupSocket);
    if (wakeupHandle < 0)
        return false;

    // The watched tables are read here without a lock, which is why only the thread that reads
    // this direction may change them.
    SocketMultiplexer& multiplexer = direction.multiplexer;
    for (uint32_t set = 0; set < kNumSocketSets; ++set)
        for (auto* entry = direction.watched[set].GetFirstEntry(); entry;
             entry = direction.watched[set].GetNextEntry(entry))
            if (const int32_t handle = GetSocketHandle(entry->GetKey()); handle >= 0)
                (void)multiplexer.RegisterSocket(handle, kEventKindOfSet[set]);
    (void)multiplexer.RegisterSocket(wakeupHandle, SocketMultiplexer::kReadReady);

    // A failed wait leaves the ready flags as the previous wait set them.
    if (multiplexer.WaitForEvents(wakeupTime) < 0)
        return false;

    // Every flag is rewritten, so those from an earlier wait do not linger. This comes before the
    // wake-up test so that the flags hold whichever way the method returns from there.
    for (uint32_t set = 0; set < kNumSocketSets; ++set)
        for (auto* entry = direction.watched[set].GetFirstEntry(); entry;
             entry = direction.watched[set].GetNextEntry(entry))
            entry->GetValue() = multiplexer.IsSocketSignalled(GetSocketHandle(entry->GetKey()), kEventKindOfSet[set]);

    // When a watched socket and the wake-up socket are ready together, the wake-up wins and the
    // caller looks at the queue again.
    if (!multiplexer.IsSocketSignalled(wakeupHandle, SocketMultiplexer::kReadReady))
        return false;
    char bytes[kMaxWakeupBytesPerRead];
    // One read takes up to 256 bytes, since the queue and not the number of bytes tells how many
    // messages there are. Nothing received, as when the other end has closed, ends the wait
    // instead of looping on a socket that stays readable.
    return ReceiveData(direction.wakeupSocket, bytes, sizeof bytes, false) > 0;
}

} // namespace ostrum
