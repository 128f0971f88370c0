#include "ostrum/platform/NetworkChangeWatch.h"

#include <mutex>
#include <system_error>

// Winsock 2 must come before windows.h, and each header after those it needs.
#include <winsock2.h>

#include <ws2ipdef.h>

#include <iphlpapi.h>

#include <netioapi.h>

#include <windows.h>

namespace ostrum::platform
{
namespace
{

constexpr char kWindowClassName[] = "DetectNetworkConfigChangesThread_HiddenWndClass";
constexpr char kMenuName[] = "DetectNetworkConfigChangesThread_MainMenu";

// The power-broadcast event codes, some of which newer headers no longer name.
constexpr WPARAM kQuerySuspend = 0;
constexpr WPARAM kQuerySuspendFailed = 2;
constexpr WPARAM kSuspend = 4;
constexpr WPARAM kResumeCritical = 6;
constexpr WPARAM kResumeSuspend = 7;
constexpr WPARAM kResumeAutomatic = 18;

// How long a cancelled address-change request may take to let go of its overlapped structure.
constexpr DWORD kCancelCompletionMillis = 1000;

status_t SystemStatus(DWORD code)
{
    return StatusFromErrorCode(std::error_code(static_cast<int>(code), std::system_category()));
}

HANDLE EventOf(intptr_t handle)
{
    return reinterpret_cast<HANDLE>(handle);
}

// The module that holds this code, so that another copy of the library, or a reloaded one, never runs a window
// procedure that is not its own.
HINSTANCE ThisModule()
{
    HMODULE module = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&ThisModule), &module);
    return module;
}

LRESULT CALLBACK PowerBroadcastProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_POWERBROADCAST)
    {
        if (auto* observer = reinterpret_cast<NetworkChangeObserver*>(GetWindowLongPtrA(window, GWLP_USERDATA)))
        {
            switch (wParam)
            {
                case kQuerySuspend:
                case kSuspend: observer->SleepStateChanged(true); break;
                case kQuerySuspendFailed:
                case kResumeCritical:
                case kResumeSuspend:
                case kResumeAutomatic: observer->SleepStateChanged(false); break;
                default: break;
            }
        }
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// The hidden window's class, registered on first use and unregistered when the module unloads. Not when a watch
// ends: the next detector may be starting while the last one stops.
class HiddenWindowClass
{
public:
    HiddenWindowClass() = default;
    HiddenWindowClass(const HiddenWindowClass&) = delete;
    HiddenWindowClass& operator=(const HiddenWindowClass&) = delete;

    ~HiddenWindowClass()
    {
        if (mRegistered)
            UnregisterClassA(kWindowClassName, ThisModule());
    }

    bool Register()
    {
        std::lock_guard<std::mutex> guard(mLock);
        if (!mRegistered)
        {
            WNDCLASSA windowClass{};
            windowClass.lpfnWndProc = PowerBroadcastProcedure;
            windowClass.hInstance = ThisModule();
            windowClass.hIcon = LoadIcon(nullptr, IDI_APPLICATION);
            windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
            windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
            windowClass.lpszMenuName = kMenuName;
            windowClass.lpszClassName = kWindowClassName;
            mRegistered = RegisterClassA(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
        }
        return mRegistered;
    }

private:
    std::mutex mLock;
    bool mRegistered = false;
};

HiddenWindowClass sHiddenWindowClass;

// A top-level window that is never shown: a message-only window would not hear the power broadcasts.
HWND CreateHiddenWindow(NetworkChangeObserver& observer)
{
    if (!sHiddenWindowClass.Register())
        return nullptr;
    HWND window = CreateWindowExA(0, kWindowClassName, "", WS_OVERLAPPEDWINDOW, -1, -1, 0, 0, nullptr, nullptr,
                                  ThisModule(), nullptr);
    if (window)
        SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&observer));
    return window;
}

void WINAPI UnicastAddressChanged(PVOID context, PMIB_UNICASTIPADDRESS_ROW row, MIB_NOTIFICATION_TYPE)
{
    if (row)
        static_cast<NetworkChangeObserver*>(context)->InterfaceChanged(row->InterfaceIndex);
}

void WINAPI IpInterfaceChanged(PVOID context, PMIB_IPINTERFACE_ROW row, MIB_NOTIFICATION_TYPE)
{
    if (row)
        static_cast<NetworkChangeObserver*>(context)->InterfaceChanged(row->InterfaceIndex);
}

// One outstanding address-change request at a time, asked for again only once the last one has completed.
class AddressChangeRequest
{
public:
    explicit AddressChangeRequest(HANDLE event) { mOverlapped.hEvent = event; }
    AddressChangeRequest(const AddressChangeRequest&) = delete;
    AddressChangeRequest& operator=(const AddressChangeRequest&) = delete;

    // The system may write to the overlapped structure until a pending request is cancelled and has completed.
    ~AddressChangeRequest()
    {
        if (mPending && CancelIPChangeNotify(&mOverlapped))
            WaitForSingleObject(mOverlapped.hEvent, kCancelCompletionMillis);
    }

    bool EnsurePending(NetworkChangeObserver& observer)
    {
        if (mPending)
            return true;
        HANDLE handle = nullptr;
        const DWORD result = NotifyAddrChange(&handle, &mOverlapped);
        const DWORD code = GetLastError();
        if (result != NO_ERROR && result != ERROR_IO_PENDING && code != ERROR_IO_PENDING)
        {
            observer.WatchFailed(NetworkWatchFailure::kRequestRefused, SystemStatus(code), static_cast<int>(result),
                                 static_cast<int>(code));
            return false;
        }
        mPending = true;
        return true;
    }

    void Completed() { mPending = false; }

private:
    OVERLAPPED mOverlapped{};
    bool mPending = false;
};

void DispatchWindowMessages()
{
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageA(&message);
}

void WatchAddressChanges(NetworkChangeObserver& observer, const std::atomic<bool>& keepGoing, HANDLE stopEvent,
                         HWND window)
{
    HANDLE addressEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (!addressEvent)
    {
        const DWORD code = GetLastError();
        observer.WatchFailed(NetworkWatchFailure::kNoEvent, SystemStatus(code), 0, static_cast<int>(code));
        return;
    }
    {
        AddressChangeRequest request(addressEvent);
        const HANDLE events[2] = {addressEvent, stopEvent};
        while (keepGoing && request.EnsurePending(observer))
        {
            DWORD result;
            if (window)
            {
                DispatchWindowMessages();
                result = MsgWaitForMultipleObjects(2, events, FALSE, INFINITE, QS_ALLINPUT);
            }
            else
                result = WaitForMultipleObjects(2, events, FALSE, INFINITE);

            if (result == WAIT_OBJECT_0)
            {
                request.Completed();
                observer.AddressesChanged();
            }
            else if (!(window && result == WAIT_OBJECT_0 + 2))
                break;
        }
    }
    CloseHandle(addressEvent);
}

} // namespace

bool NetworkChangeWatch::OpenStopSignal()
{
    CloseStopSignal();
    HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (!event)
        return false;
    mStopSignal[0] = reinterpret_cast<intptr_t>(event);
    return true;
}

void NetworkChangeWatch::RaiseStopSignal()
{
    if (mStopSignal[0] != kNone)
        SetEvent(EventOf(mStopSignal[0]));
}

void NetworkChangeWatch::CloseStopSignal()
{
    if (mStopSignal[0] != kNone)
        CloseHandle(EventOf(mStopSignal[0]));
    mStopSignal[0] = kNone;
}

void NetworkChangeWatch::Watch(NetworkChangeObserver& observer, const std::atomic<bool>& keepGoing)
{
    if (mStopSignal[0] == kNone)
        return;
    HWND window = CreateHiddenWindow(observer);
    if (!window)
    {
        const DWORD code = GetLastError();
        observer.WatchFailed(NetworkWatchFailure::kNoWindow, SystemStatus(code), 0, static_cast<int>(code));
    }

    HANDLE unicastNotification = nullptr;
    HANDLE interfaceNotification = nullptr;
    if (NotifyUnicastIpAddressChange(AF_UNSPEC, UnicastAddressChanged, &observer, FALSE, &unicastNotification) !=
        NO_ERROR)
        unicastNotification = nullptr;
    if (NotifyIpInterfaceChange(AF_UNSPEC, IpInterfaceChanged, &observer, FALSE, &interfaceNotification) != NO_ERROR)
        interfaceNotification = nullptr;

    WatchAddressChanges(observer, keepGoing, EventOf(mStopSignal[0]), window);

    // Cancelling waits for callbacks under way, so none reaches the observer after this.
    if (unicastNotification)
        CancelMibChangeNotify2(unicastNotification);
    if (interfaceNotification)
        CancelMibChangeNotify2(interfaceNotification);
    if (window)
        DestroyWindow(window);
}

} // namespace ostrum::platform
