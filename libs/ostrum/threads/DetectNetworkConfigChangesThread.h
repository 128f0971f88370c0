#pragma once

#include "ostrum/base/Status.h"
#include "ostrum/containers/Hashtable.h"
#include "ostrum/containers/Void.h"
#include "ostrum/platform/NetworkChangeWatch.h"
#include "ostrum/threads/NetworkConfigChanges.h"
#include "ostrum/threads/Thread.h"

#include <atomic>
#include <cstdint>

/// The one place where the process listens to the operating system for changes of its network configuration and for
/// the computer's sleep and wake. There is at most one per process: the first NetworkConfigChangesListener to start
/// listening creates and starts it, the last one to stop stops, joins and deletes it. It delivers every notice to
/// each registered listener, in the order of registration; each delivery holds the process-wide detector lock for
/// the whole walk and takes each listener's lock inside it.
///
/// Sleep and wake are delivered only when the state changes, so listeners see them alternate; a new detector starts
/// awake. The internal thread waits on the OS's notices rather than on its queue and ends through a stop signal of
/// its own.
namespace ostrum
{

class NetworkConfigChangesListener;

class DetectNetworkConfigChangesThread : public Thread, private platform::NetworkChangeObserver
{
public:
    /// Only the registration of listeners makes one.
    DetectNetworkConfigChangesThread();

    /// Destroying it while listeners are registered stops the process.
    ~DetectNetworkConfigChangesThread() override;

    /// "CreateEvent() failed" when the stop signal cannot be made; else the base start's status.
    status_t StartInternalThread() override;

    /// Raises the stop signal, then shuts down as the base does; the stop signal is closed once the thread has
    /// been joined.
    status_t ShutdownInternalThread(bool waitForThread = true) override;

    /// Delivers to every registered listener. Any thread.
    void SendNoticeToSessions(const MessageRef& notice);

    /// Delivers a sleep or wake notice when the state differs from the last one delivered. Any thread.
    void ReportSleepState(bool sleeping);

    /// Delivers a change notice naming the interfaces whose addresses carry this index, without names when none
    /// is listed (the interface has gone) or the listing fails. Any thread.
    void InterfaceIndexChanged(uint32_t interfaceIndex);

    /// Delivers a change notice with these names; without names when the set is empty. Any thread.
    void SendChangeNotice(const InterfaceNameSet& interfaceNames);

    /// For tests, which have no OS to change: stand in for the OS's notices to the detector that runs now. Nothing
    /// happens while none runs. Any thread.
    static void SimulateAddressChange();
    static void SimulateInterfaceChange(uint32_t interfaceIndex);
    static void SimulateSleepState(bool sleeping);

    /// Whether the process has a detector now.
    static bool IsDetectorRunning();

protected:
    void InternalThreadEntry() override;

private:
    friend class NetworkConfigChangesListener;

    static status_t Register(NetworkConfigChangesListener* listener);
    static void Deregister(NetworkConfigChangesListener* listener);

    void AddressesChanged() override;
    void InterfaceChanged(uint32_t interfaceIndex) override;
    void SleepStateChanged(bool sleeping) override;
    void WatchFailed(platform::NetworkWatchFailure failure, status_t reason, int result, int code) override;

    Hashtable<NetworkConfigChangesListener*, Void> mListeners; ///< under the process-wide detector lock
    std::atomic<bool> mKeepGoing = false;
    bool mComputerSleeping = false; ///< under the process-wide detector lock
    platform::NetworkChangeWatch mWatch;
};

} // namespace ostrum
