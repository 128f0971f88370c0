#pragma once

#include "ostrum/base/NotCopyable.h"
#include "ostrum/base/Status.h"

#include <atomic>
#include <cstdint>

/// The operating system's notices of network changes and of sleep and wake, under names of our own. On Windows they
/// come from the address-change request, the unicast-address and interface notifications and a hidden window's power
/// broadcasts; on Linux from the kernel's route-change messages about links and addresses, which carry no sleep or
/// wake. One watch serves one watching thread at a time.
namespace ostrum::platform
{

/// Why a watch could not watch everything.
enum class NetworkWatchFailure
{
    kNoWindow,       ///< no power notices; the watch goes on
    kNoEvent,        ///< the address-change event could not be made; the watch ends
    kRequestRefused, ///< the address-change request was refused; the watch ends
    kNoChangeSocket, ///< the route-change socket could not be opened; the watch ends
    kReadFailed,     ///< the route-change socket failed; the watch ends
};

/// What a watch reports. AddressesChanged and SleepStateChanged run in the watching thread; InterfaceChanged runs in
/// the watching thread or, on Windows, in the OS's notification threads, several at once, until the watch returns.
class NetworkChangeObserver
{
public:
    /// Some address changed, no telling where.
    virtual void AddressesChanged() = 0;
    virtual void InterfaceChanged(uint32_t interfaceIndex) = 0;
    /// Every power notice of the OS; repeats are not merged.
    virtual void SleepStateChanged(bool sleeping) = 0;
    /// `result` and `code` are the failed call's result and error code where it has them, else 0.
    virtual void WatchFailed(NetworkWatchFailure failure, status_t reason, int result, int code) = 0;

protected:
    ~NetworkChangeObserver() = default;
};

class NetworkChangeWatch : NotCopyable
{
public:
    NetworkChangeWatch() = default;
    ~NetworkChangeWatch() { CloseStopSignal(); }

    /// Makes the signal that ends Watch. False when the OS refuses. Where the OS's notices come through a socket,
    /// that is opened here as well, so that no change made after this call is missed.
    [[nodiscard]] bool OpenStopSignal();

    /// Ends the present or the next Watch. Any thread, while the signal is open.
    void RaiseStopSignal();

    /// Only once no thread watches any more.
    void CloseStopSignal();

    bool HasStopSignal() const { return mStopSignal[0] != kNone; }

    /// Reports to the observer until the stop signal is raised, `keepGoing` is found cleared when a wait ends, or a
    /// failure ends the watch. Everything that it asked the OS for is given back before it returns, so that no
    /// notification reaches the observer afterwards.
    void Watch(NetworkChangeObserver& observer, const std::atomic<bool>& keepGoing);

private:
    static constexpr intptr_t kNone = -1;

    intptr_t mStopSignal[2] = {kNone, kNone}; ///< an event on Windows; a pipe's read and write ends elsewhere
    intptr_t mChangeSocket = kNone;           ///< the route-change socket on Linux
    int mChangeSocketError = 0;
};

} // namespace ostrum::platform
