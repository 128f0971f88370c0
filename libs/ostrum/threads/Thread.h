#pragma once

#include "ostrum/base/Clock.h"
#include "ostrum/base/Mutex.h"
#include "ostrum/base/Status.h"
#include "ostrum/containers/Hashtable.h"
#include "ostrum/containers/Queue.h"
#include "ostrum/message/Message.h"
#include "ostrum/net/Socket.h"
#include "ostrum/net/SocketMultiplexer.h"
#include "ostrum/platform/Threads.h"
#include "ostrum/threads/CallbackMechanism.h"

#include <cstdint>

/// The base of every worker thread. A Thread joins two parties: its owner (the thread that creates and controls the
/// object) and its internal thread (the OS thread that the object starts). Messages travel between them by reference
/// in two directions, each with its own queue under its own recursive lock. Each direction also holds one end of a
/// connected local socket pair, so a party that waits on sockets of its own wakes up as soon as a message has been
/// queued for it: a queue that goes from empty to one message writes one byte, and a burst of messages costs one
/// byte and one wake-up. A null message asks the default body to end.
///
/// Threads: the constructor, start, shutdown, the owner's send, wait and watched sockets and the destructor belong to
/// the owner; the body and everything it calls (the internal side's wait, watched sockets and SignalOwner) belong to
/// the internal thread. Each direction's watched sockets belong to the thread that reads that direction.
///
/// Wake-up times are absolute on the run-time clock: kTimeNever waits without limit, 0 does not wait.
namespace ostrum
{

class Thread : public ICallbackSubscriber
{
public:
    /// The watched-socket sets of each direction, by what their sockets are watched for.
    enum SocketSet : uint32_t
    {
        kSocketSetRead,
        kSocketSetWrite,
        kSocketSetException,
        kNumSocketSets,
    };

    /// Creates neither sockets nor a thread. With a mechanism, every wake-up of the owner also asks it for a
    /// callback, and the callback drains the replies. Without messaging sockets the queues work, but waiting on an
    /// empty queue returns at once.
    explicit Thread(ICallbackMechanism* mechanism = nullptr, bool useMessagingSockets = true);

    /// Deleting a Thread whose internal thread has not been joined stops the process.
    ~Thread() override;

    /// Hands every queued reply to ReplyReceivedFromInternalThread; the bits are not looked at.
    void DispatchCallbacks(uint32_t eventFlags) override;

    /// Starts the internal thread, first making the socket pair when there is none. "Bad Object" when it runs
    /// already or the pair cannot be made; the OS's reason when it refuses a thread. A failed start leaves the Thread
    /// stopped, and it may be started again. Messages queued before the start are delivered after it.
    virtual status_t StartInternalThread();

    /// Asks the internal thread to end by sending it a null message and, with `waitForThread`, joins it. After the
    /// join the Thread is stopped and may be started again with a fresh pair; the other queued messages stay for
    /// the next start, and end requests that the thread never read are dropped. Nothing happens when not running.
    virtual status_t ShutdownInternalThread(bool waitForThread = true);

    /// Joins the internal thread without asking it to end, as ShutdownInternalThread does after its request.
    status_t WaitForThreadToExit();

    bool IsInternalThreadRunning() const { return mRunning; }

    /// Queues a message (a null one too) for the internal thread. "Out of Memory" queues nothing and wakes nobody.
    virtual status_t SendMessageToInternalThread(const MessageRef& message);

    /// Takes the oldest reply, waiting until `wakeupTime` for one. Returns the number of replies left, or -1 when
    /// there was none: the time ran out, an owner-watched socket became ready, or the internal thread has ended.
    virtual int32_t GetNextReplyFromInternalThread(MessageRef& reply, uint64_t wakeupTime = kTimeNever);

    /// Sockets that the owner's waits watch as well. "Bad Argument" for a null socket or a set beyond the three,
    /// "Out of Memory" when the set cannot grow, "Data not Found" when removing one that is not there.
    virtual status_t AddOwnerWatchedSocket(const ConstSocketRef& socket, uint32_t socketSet);
    virtual status_t RemoveOwnerWatchedSocket(const ConstSocketRef& socket, uint32_t socketSet);
    virtual void ClearOwnerWatchedSockets(uint32_t socketSet);

    /// Whether the owner's last wait found the watched socket ready; false for one not in the set.
    bool IsOwnerWatchedSocketReady(const ConstSocketRef& socket, uint32_t socketSet) const;

    /// The end of the pair that the internal thread waits on, made first when wanted and missing; null when there
    /// is none. A body that runs a server of its own watches it to learn of owner messages.
    const ConstSocketRef& GetInternalThreadWakeupSocket();

    /// The end of the pair that the owner waits on, likewise.
    const ConstSocketRef& GetOwnerWakeupSocket();

    /// -1 (the default) leaves the OS's priority alone; 0 to 8 run from idle to time-critical. Takes effect with the
    /// next start; a refusal is logged and the thread runs on.
    void SetThreadPriorityLevel(int32_t level) { mPriorityLevel = level; }

protected:
    /// Called by the default body for each message from the owner, with the number still queued. An error status
    /// ends the body; the default gives "Error" for the null message and success for any other.
    virtual status_t MessageReceivedFromOwner(const MessageRef& message, uint32_t numLeft);

    /// Called by DispatchCallbacks in the owner's thread for each reply. Does nothing by default.
    virtual void ReplyReceivedFromInternalThread(const MessageRef& reply, uint32_t numLeft);

    /// The body: by default hands each owner message to MessageReceivedFromOwner until that reports an error.
    virtual void InternalThreadEntry();

    /// The internal side's wait, as GetNextReplyFromInternalThread is the owner's.
    virtual int32_t WaitForNextMessageFromOwner(MessageRef& message, uint64_t wakeupTime = kTimeNever);

    /// Takes the oldest message from the owner if one is queued, without waiting and without reading the wake-up
    /// socket: for a loop that reads that socket itself and empties the queue each time it wakes. Returns the number
    /// of messages left, or -1 when there was none.
    int32_t TakeNextMessageFromOwner(MessageRef& message);

    /// Queues a reply for the owner. Internal thread.
    status_t SendMessageToOwner(const MessageRef& reply);

    /// Wake the other party: one byte into the pair, ignoring a failed send (a full buffer is a pending wake-up).
    virtual void SignalInternalThread();
    virtual void SignalOwner();

    virtual status_t AddInternalThreadWatchedSocket(const ConstSocketRef& socket, uint32_t socketSet);
    virtual status_t RemoveInternalThreadWatchedSocket(const ConstSocketRef& socket, uint32_t socketSet);
    virtual void ClearInternalThreadWatchedSockets(uint32_t socketSet);
    bool IsInternalThreadWatchedSocketReady(const ConstSocketRef& socket, uint32_t socketSet) const;

private:
    struct Direction
    {
        Mutex lock;
        ConstSocketRef wakeupSocket;
        Queue<MessageRef> messages;                              ///< under `lock`; null entries are end requests
        Hashtable<ConstSocketRef, bool> watched[kNumSocketSets]; ///< the reader's sockets and their ready flags
        SocketMultiplexer multiplexer;
    };

    static void RunInternalThread(void* thread);
    void InternalThreadEntryAux();

    status_t MakeSocketPair();
    void ReleaseSocketPair();
    int32_t WaitForNextMessageAux(Direction& direction, MessageRef& message, uint64_t wakeupTime);
    static int32_t TakeQueued(Direction& direction, MessageRef& message);
    status_t SendMessageAux(Direction& direction, const MessageRef& message, bool& wakeReader);
    void SignalAux(const ConstSocketRef& socket);
    bool WaitForWakeup(Direction& direction, uint64_t wakeupTime);

    const bool mUseMessagingSockets;
    bool mPairReady;
    Direction mInternal; ///< owner to internal thread
    Direction mOwner;    ///< internal thread to owner
    bool mRunning = false;
    platform::ThreadHandle mThread;
    int32_t mPriorityLevel = -1;
};

} // namespace ostrum
