#pragma once

#include "ostrum/base/Clock.h"
#include "ostrum/base/Mutex.h"
#include "ostrum/base/NotCopyable.h"
#include "ostrum/base/Status.h"
#include "ostrum/containers/Queue.h"
#include "ostrum/message/Message.h"
#include "ostrum/net/Socket.h"
#include "ostrum/threads/NetworkConfigChanges.h"

#include <cstdint>

/// One user of the process's network-change detector, as a server's network-change session is: it registers with the
/// detector, receives its notices through a queue and a socket pair, waits until the changes have settled and then
/// reports them once. Sleep and wake are reported as soon as they are read.
///
/// Threads: everything belongs to the user's own thread, which watches the notice socket, calls ReadNotices when it
/// is readable and ReportDueChanges when the next report time has come. The detector's threads only queue notices.
namespace ostrum
{

class DetectNetworkConfigChangesThread;

class NetworkConfigChangesListener : NotCopyable
{
public:
    /// How long the configuration must stay quiet before a change is reported.
    static constexpr uint64_t kDefaultSettleDelayMicros = 5 * kMicrosPerSecond;

    NetworkConfigChangesListener() = default;

    /// Stops listening first.
    virtual ~NetworkConfigChangesListener();

    /// Makes the socket pair and returns the end to watch; null when the pair cannot be made, and then notices queue
    /// up unread.
    ConstSocketRef CreateNoticeSocket();
    const ConstSocketRef& GetNoticeSocket() const { return mSessionSocket; }

    /// Registers with the detector, which the first user of the process starts. "Out of Memory" when there is no
    /// room, the start's failure when the detector cannot start; either way the listener is not registered.
    status_t StartListening();

    /// Leaves the detector; the last user stops and deletes it. Harmless when not registered.
    void StopListening();

    /// Reads the wake-up bytes and handles every queued notice: sleep and wake are reported now, a change postpones
    /// the next report time by the settle delay. Returns the number of bytes read, 0 when none were waiting, or -1
    /// when there is no socket or the pair has failed.
    int32_t ReadNotices();

    /// When the collected changes are due to be reported; kTimeNever when none are.
    uint64_t GetNextReportTime() const { return mNextReportTime; }

    /// Reports the collected changes once `now` has reached the next report time.
    void ReportDueChanges(uint64_t now);

    /// kTimeNever means kDefaultSettleDelayMicros.
    void SetSettleDelay(uint64_t micros) { mSettleDelay = micros; }

    /// While disabled, notices are read and dropped.
    void SetReportsEnabled(bool enabled) { mReportsEnabled = enabled; }

protected:
    virtual void ReportComputerIsAboutToSleep() = 0;
    virtual void ReportComputerJustWokeUp() = 0;
    virtual void ReportNetworkInterfacesChanged(const InterfaceNameSet& changedInterfaceNames) = 0;

    /// The next report time moved, so that a user with timed calls can ask for them anew.
    virtual void NextReportTimeChanged() {}

private:
    friend class DetectNetworkConfigChangesThread;

    /// Queues a notice and writes its wake-up byte. Called by the detector under its process-wide lock, from any
    /// thread.
    void DeliverNotice(const MessageRef& notice);

    void CollectChangedNames(const Message& notice);

    Mutex mLock;
    Queue<MessageRef> mNotices; ///< under mLock
    ConstSocketRef mNotifySocket;
    ConstSocketRef mSessionSocket;
    uint64_t mSettleDelay = kTimeNever;
    uint64_t mNextReportTime = kTimeNever;
    bool mReportsEnabled = true;
    InterfaceNameSet mChangedNames;
    bool mAllInterfacesChanged = false;
};

} // namespace ostrum
