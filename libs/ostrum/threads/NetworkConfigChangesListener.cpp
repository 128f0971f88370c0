/*
 * Carries notices from the detector's threads to one user's own thread and merges a run of network
 * changes into a single later report. DeliverNotice queues a notice and its wake-up byte on the
 * detector's side; ReadNotices takes them out on the user's side, passes sleep and wake on at once
 * and lets changes gather. ReportDueChanges then hands over what has gathered and starts afresh.
 */
#include "ostrum/threads/NetworkConfigChangesListener.h"

#include "ostrum/base/Arithmetic.h"
#include "ostrum/message/TypeCodes.h"
#include "ostrum/net/SocketFunctions.h"
#include "ostrum/net/SocketTransfer.h"
#include "ostrum/threads/DetectNetworkConfigChangesThread.h"

namespace ostrum
{
namespace
{

constexpr char kWakeupByte = 'S';
constexpr uint32_t kMaxWakeupBytesPerRead = 128;

} // namespace

NetworkConfigChangesListener::~NetworkConfigChangesListener()
{
    StopListening();
}

ConstSocketRef NetworkConfigChangesListener::CreateNoticeSocket()
{
    ConstSocketRef notifyEnd;
    ConstSocketRef sessionEnd;
    if (CreateConnectedSocketPair(notifyEnd, sessionEnd).IsError())
        return ConstSocketRef();
    // DeliverNotice reads mNotifySocket under this lock from the detector's threads, so the new
    // ends go in under it too.
    MutexGuard guard(mLock);
    mNotifySocket = std::move(notifyEnd);
    mSessionSocket = std::move(sessionEnd);
    return mSessionSocket;
}

status_t NetworkConfigChangesListener::StartListening()
{
    return DetectNetworkConfigChangesThread::Register(this);
}

void NetworkConfigChangesListener::StopListening()
{
    DetectNetworkConfigChangesThread::Deregister(this);
}

void NetworkConfigChangesListener::DeliverNotice(const MessageRef& notice)
{
    MutexGuard guard(mLock);
    if (mNotices.Append(notice) != nullptr && HasSocketHandle(mNotifySocket))
        (void)SendData(mNotifySocket, &kWakeupByte, 1, false);
}

int32_t NetworkConfigChangesListener::ReadNotices()
{
    if (!HasSocketHandle(mSessionSocket))
        return -1;
    char bytes[kMaxWakeupBytesPerRead];
    // The bytes are drained before the queue is emptied. A notice that arrives in between is
    // handled below and its byte only causes an idle read later; in the reverse order its byte
    // could be swallowed while it stayed queued.
    const int32_t bytesRead = ReceiveData(mSessionSocket, bytes, sizeof bytes, false);

    Queue<MessageRef> notices;
    {
        MutexGuard guard(mLock);
        // The swap keeps the locked step short, so the report methods below run without mLock and
        // do not hold up the detector.
        notices.SwapContents(mNotices);
    }
    bool changed = false;
    for (const MessageRef& notice : notices)
    {
        if (!notice)
            continue;
        switch (notice->what)
        {
            case kNetworkConfigChangedCode:
                changed = true;
                CollectChangedNames(*notice);
                break;
            case kComputerWillSleepCode:
                if (mReportsEnabled)
                    ReportComputerIsAboutToSleep();
                break;
            case kComputerJustWokeCode:
                if (mReportsEnabled)
                    ReportComputerJustWokeUp();
                break;
            default: break;
        }
    }
    if (changed)
    {
        // Every further change moves the report later, so that it comes once the configuration has been quiet.
        const uint64_t delay = mSettleDelay == kTimeNever ? kDefaultSettleDelayMicros : mSettleDelay;
        // With a delay of 5 s, changes read at 10 s and 12 s give one report at 17 s. The sum
        // saturates, so a huge delay cannot wrap round to a time already past.
        mNextReportTime = SaturatingAdd(GetRunTimeMicros(), delay);
        NextReportTimeChanged();
    }
    return bytesRead;
}

void NetworkConfigChangesListener::CollectChangedNames(const Message& notice)
{
    if (mAllInterfacesChanged)
        return;
    const uint32_t numNames = notice.GetNumValuesInName(kChangedInterfaceNamesField, kStringTypeCode);
    if (numNames == 0)
    {
        // A notice without names may concern any interface, so it outweighs the names gathered
        // before and after it until the next report.
        mAllInterfacesChanged = true;
        return;
    }
    for (uint32_t i = 0; i < numNames; ++i)
    {
        String name;
        if (notice.FindString(kChangedInterfaceNamesField, i, name).IsSuccess())
            (void)mChangedNames.AddKey(name);
    }
}

void NetworkConfigChangesListener::ReportDueChanges(uint64_t now)
{
    if (now < mNextReportTime)
        return;
    mNextReportTime = kTimeNever;
    if (mReportsEnabled)
    {
        if (mAllInterfacesChanged)
            ReportNetworkInterfacesChanged(InterfaceNameSet());
        else
            ReportNetworkInterfacesChanged(mChangedNames);
    }
    // Cleared even while reports are disabled, so enabling them again does not bring out old
    // changes.
    mChangedNames.Clear();
    mAllInterfacesChanged = false;
}

} // namespace ostrum
