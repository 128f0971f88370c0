/*
 * Watches the network configuration and the computer's sleep state in a thread shared by the whole
 * process and passes changes to the registered listeners. Register creates and starts the detector
 * with the first listener, and Deregister stops and deletes it with the last. In between, Watch
 * runs in the thread, and handlers such as AddressesChanged turn reports into messages for
 * SendNoticeToSessions. One process-wide lock covers the detector pointer, the listener table and
 * the deliveries, and the Simulate functions enter through the same handlers.
 */
#include "ostrum/threads/DetectNetworkConfigChangesThread.h"

#include "ostrum/base/Assert.h"
#include "ostrum/base/Immortal.h"
#include "ostrum/base/Log.h"
#include "ostrum/base/Mutex.h"
#include "ostrum/net/NetworkInterfaces.h"
#include "ostrum/threads/NetworkConfigChangesListener.h"

#include <new>

namespace ostrum
{
namespace
{

// The process's detector and the lock that guards it, its listeners and every delivery.
struct ProcessDetector
{
    // Has to be recursive: ReportSleepState holds it while SendNoticeToSessions takes it again,
    // and so do the Simulate functions.
    Mutex lock;
    DetectNetworkConfigChangesThread* detector = nullptr;
};

ProcessDetector& GetProcessDetector()
{
    static Immortal<ProcessDetector> processDetector;
    return *processDetector;
}

// The notices without fields are shared, made once and never changed.
MessageRef SharedNotice(uint32_t what)
{
    static Immortal<Message> changed(kNetworkConfigChangedCode);
    static Immortal<Message> sleeping(kComputerWillSleepCode);
    static Immortal<Message> awake(kComputerJustWokeCode);
    Message* notice = what == kComputerWillSleepCode ? &*sleeping : what == kComputerJustWokeCode ? &*awake : &*changed;
    return MessageRef(notice, false);
}

// Does nothing without a detector. The lock is held during the action, so Deregister cannot take
// the detector away and delete it meanwhile.
template <typename Action>
void WithProcessDetector(Action action)
{
    ProcessDetector& process = GetProcessDetector();
    MutexGuard guard(process.lock);
    if (process.detector)
        action(*process.detector);
}

} // namespace

DetectNetworkConfigChangesThread::DetectNetworkConfigChangesThread() : Thread(nullptr, false) {}

DetectNetworkConfigChangesThread::~DetectNetworkConfigChangesThread()
{
    OSTRUM_ASSERT(mListeners.IsEmpty(),
                  "DetectNetworkConfigChangesThread destroyed while sessions were still registered");
}

status_t DetectNetworkConfigChangesThread::StartInternalThread()
{
    if (IsInternalThreadRunning())
        return kBadObject;
    // The signal and mKeepGoing must be ready before the thread starts, because its body relies on
    // both. A failed start undoes both, so a later attempt begins from the same state.
    if (!mWatch.OpenStopSignal())
        return status_t("CreateEvent() failed");
    mKeepGoing = true;
    if (const status_t started = Thread::StartInternalThread(); started.IsError())
    {
        mKeepGoing = false;
        mWatch.CloseStopSignal();
        return started;
    }
    return kSuccess;
}

status_t DetectNetworkConfigChangesThread::ShutdownInternalThread(bool waitForThread)
{
    // Lowered before the signal is raised, so that a body woken by the signal finds the flag
    // already false.
    mKeepGoing = false;
    mWatch.RaiseStopSignal();
    const status_t result = Thread::ShutdownInternalThread(waitForThread);
    // The body may still be waiting on the signal until it has been joined.
    if (!IsInternalThreadRunning())
        mWatch.CloseStopSignal();
    return result;
}

void DetectNetworkConfigChangesThread::InternalThreadEntry()
{
    mWatch.Watch(*this, mKeepGoing);
    mKeepGoing = false;
}

void DetectNetworkConfigChangesThread::SendNoticeToSessions(const MessageRef& notice)
{
    // Listeners are called with the lock held, so once Deregister returns in another thread no
    // delivery to that listener is still under way. A listener must not deregister itself from
    // DeliverNotice: the recursive lock would let it change the table in the middle of this walk.
    MutexGuard guard(GetProcessDetector().lock);
    for (const auto* entry = mListeners.GetFirstEntry(); entry; entry = mListeners.GetNextEntry(entry))
        entry->GetKey()->DeliverNotice(notice);
}

void DetectNetworkConfigChangesThread::ReportSleepState(bool sleeping)
{
    // The lock spans the comparison and the delivery, so sleep and wake notices go out in the
    // order of the changes, and a repeated report of the same state sends nothing.
    MutexGuard guard(GetProcessDetector().lock);
    if (sleeping == mComputerSleeping)
        return;
    mComputerSleeping = sleeping;
    SendNoticeToSessions(SharedNotice(sleeping ? kComputerWillSleepCode : kComputerJustWokeCode));
}

void DetectNetworkConfigChangesThread::InterfaceIndexChanged(uint32_t interfaceIndex)
{
    // An interface may be listed once per address; the set keeps its name once. If listing fails
    // or the interface is already gone, the set stays empty and SendChangeNotice sends the notice
    // without names.
    InterfaceNameSet names;
    Queue<NetworkInterfaceInfo> interfaces;
    if (ListNetworkInterfaces(interfaces, kDefaultGNIIFlags).IsSuccess())
    {
        for (const NetworkInterfaceInfo& info : interfaces)
        {
            const uint32_t index = info.GetLocalAddress().GetInterfaceIndex();
            if (index != IPAddress::kNoInterfaceIndex && index == interfaceIndex)
                (void)names.AddKey(info.GetName());
        }
    }
    SendChangeNotice(names);
}

void DetectNetworkConfigChangesThread::SendChangeNotice(const InterfaceNameSet& interfaceNames)
{
    if (interfaceNames.IsEmpty())
    {
        SendNoticeToSessions(SharedNotice(kNetworkConfigChangedCode));
        return;
    }
    // Names need a message of their own, because the shared notice must stay unchanged. If none
    // can be had, listeners still learn of the change, just not where.
    MessageRef notice = ObtainMessage(kNetworkConfigChangedCode);
    if (!notice)
    {
        SendNoticeToSessions(SharedNotice(kNetworkConfigChangedCode));
        return;
    }
    for (const auto* entry = interfaceNames.GetFirstEntry(); entry; entry = interfaceNames.GetNextEntry(entry))
        (void)notice->AddString(kChangedInterfaceNamesField, entry->GetKey());
    SendNoticeToSessions(notice);
}

void DetectNetworkConfigChangesThread::SimulateAddressChange()
{
    // Runs the handler in the calling thread, not in the detector's.
    WithProcessDetector([](DetectNetworkConfigChangesThread& detector) { detector.AddressesChanged(); });
}

void DetectNetworkConfigChangesThread::SimulateInterfaceChange(uint32_t interfaceIndex)
{
    WithProcessDetector([interfaceIndex](DetectNetworkConfigChangesThread& detector)
                        { detector.InterfaceChanged(interfaceIndex); });
}

void DetectNetworkConfigChangesThread::SimulateSleepState(bool sleeping)
{
    WithProcessDetector([sleeping](DetectNetworkConfigChangesThread& detector)
                        { detector.SleepStateChanged(sleeping); });
}

bool DetectNetworkConfigChangesThread::IsDetectorRunning()
{
    ProcessDetector& process = GetProcessDetector();
    MutexGuard guard(process.lock);
    // Tells whether a detector exists, which is from the first successful Register to the
    // Deregister of the last listener.
    return process.detector != nullptr;
}

void DetectNetworkConfigChangesThread::AddressesChanged()
{
    SendNoticeToSessions(SharedNotice(kNetworkConfigChangedCode));
}

void DetectNetworkConfigChangesThread::InterfaceChanged(uint32_t interfaceIndex)
{
    InterfaceIndexChanged(interfaceIndex);
}

void DetectNetworkConfigChangesThread::SleepStateChanged(bool sleeping)
{
    ReportSleepState(sleeping);
}

// Only writes to the log: listeners get no notice and stay registered. `result` and `code` appear
// in the message for kRequestRefused alone.
void DetectNetworkConfigChangesThread::WatchFailed(platform::NetworkWatchFailure failure, status_t reason, int result,
                                                   int code)
{
    using platform::NetworkWatchFailure;
    switch (failure)
    {
        case NetworkWatchFailure::kNoWindow:
            OSTRUM_LOG(LogLevel::Error,
                       "DetectNetworkConfigChangesThread::InternalThreadEntry():  CreateWindow() failed! [%s]\n",
                       reason.Describe());
            break;
        case NetworkWatchFailure::kNoEvent:
            OSTRUM_LOG(LogLevel::Error, "DetectNetworkConfigChangesThread:  CreateEvent() failed [%s]\n",
                       reason.Describe());
            break;
        case NetworkWatchFailure::kRequestRefused:
            OSTRUM_LOG(LogLevel::Error,
                       "DetectNetworkConfigChangesThread:  NotifyAddrChange() failed, code %i (%i) [%s]\n", result,
                       code, reason.Describe());
            break;
        case NetworkWatchFailure::kNoChangeSocket:
            OSTRUM_LOG(LogLevel::Error,
                       "DetectNetworkConfigChangesThread:  Unable to open the route-change socket [%s]\n",
                       reason.Describe());
            break;
        case NetworkWatchFailure::kReadFailed:
            OSTRUM_LOG(LogLevel::Error, "DetectNetworkConfigChangesThread:  Reading route changes failed [%s]\n",
                       reason.Describe());
            break;
    }
}

status_t DetectNetworkConfigChangesThread::Register(NetworkConfigChangesListener* listener)
{
    ProcessDetector& process = GetProcessDetector();
    MutexGuard guard(process.lock);
    if (process.detector == nullptr)
    {
        process.detector = new (std::nothrow) DetectNetworkConfigChangesThread;
        if (process.detector == nullptr)
        {
            OSTRUM_WARN_OUT_OF_MEMORY();
            return kOutOfMemory;
        }
    }
    DetectNetworkConfigChangesThread& detector = *process.detector;
    if (detector.mListeners.ContainsKey(listener))
        return kSuccess;
    const bool first = detector.mListeners.IsEmpty();
    // Added before the thread starts, so the first notice already finds it.
    status_t result = detector.mListeners.AddKey(listener);
    if (result.IsSuccess() && first)
    {
        result = detector.StartInternalThread();
        // A detector that does not run must never deliver to a listener that believes itself unregistered.
        if (result.IsError())
            (void)detector.mListeners.Remove(listener);
    }
    // Reached with an empty table when the first listener could not be added or the thread did not
    // start; deleting the detector lets the next Register begin afresh.
    if (result.IsError() && detector.mListeners.IsEmpty())
    {
        delete process.detector;
        process.detector = nullptr;
    }
    return result;
}

void DetectNetworkConfigChangesThread::Deregister(NetworkConfigChangesListener* listener)
{
    // A Register that comes in after the lock is released creates a new detector, even while the
    // retired one, whose table is empty, is still stopping. An unknown listener changes nothing.
    DetectNetworkConfigChangesThread* retired = nullptr;
    {
        ProcessDetector& process = GetProcessDetector();
        MutexGuard guard(process.lock);
        if (process.detector == nullptr || process.detector->mListeners.Remove(listener).IsError())
            return;
        if (process.detector->mListeners.IsEmpty())
        {
            retired = process.detector;
            process.detector = nullptr;
        }
    }
    // Stopped without the lock: its thread and the OS's notification threads take it to deliver.
    if (retired)
    {
        (void)retired->ShutdownInternalThread(true);
        delete retired;
    }
}

} // namespace ostrum
