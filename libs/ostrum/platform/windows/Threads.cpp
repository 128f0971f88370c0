#include "ostrum/platform/Threads.h"

#include <atomic>
#include <cerrno>
#include <system_error>

#include <windows.h>

#include <process.h>

namespace ostrum::platform
{
namespace
{

std::atomic<bool> sNewThreadsRefused = false;

// The handle of the thread that runs here, so that a thread can tell its own handle without reading the OS's id,
// which its starter stores only after the start.
thread_local const ThreadHandle* tRunningHandle = nullptr;

status_t SystemStatus(DWORD code)
{
    return StatusFromErrorCode(std::error_code(static_cast<int>(code), std::system_category()));
}

HANDLE NativeOf(const ThreadHandle& thread)
{
    return reinterpret_cast<HANDLE>(thread.native);
}

unsigned __stdcall RunBody(void* handle)
{
    const auto& thread = *static_cast<const ThreadHandle*>(handle);
    tRunningHandle = &thread;
    thread.body(thread.argument);
    return 0;
}

} // namespace

status_t StartThread(ThreadBody body, void* argument, ThreadHandle& thread)
{
    thread = ThreadHandle{};
    if (sNewThreadsRefused)
        return SystemStatus(ERROR_NOT_ENOUGH_MEMORY);
    thread.body = body;
    thread.argument = argument;
    // The C run-time's own start, so that the new thread may use all of the run-time library.
    const uintptr_t native = _beginthreadex(nullptr, 0, RunBody, &thread, 0, nullptr);
    if (native == 0)
    {
        const int code = errno;
        thread = ThreadHandle{};
        return StatusFromErrorCode(std::error_code(code, std::generic_category()));
    }
    thread.native = native;
    thread.started = true;
    return kSuccess;
}

status_t JoinThread(ThreadHandle& thread)
{
    // The thread itself is told first: it must not read what its starter may still be storing.
    if (tRunningHandle == &thread)
        return SystemStatus(ERROR_POSSIBLE_DEADLOCK);
    if (!thread.started)
        return SystemStatus(ERROR_INVALID_HANDLE);
    if (WaitForSingleObject(NativeOf(thread), INFINITE) != WAIT_OBJECT_0)
        return SystemStatus(GetLastError());
    CloseHandle(NativeOf(thread));
    thread = ThreadHandle{};
    return kSuccess;
}

bool SetCallingThreadPriority(ThreadPriority priority)
{
    constexpr int kPriorities[] = {
        THREAD_PRIORITY_IDLE,         THREAD_PRIORITY_LOWEST,  THREAD_PRIORITY_BELOW_NORMAL,  THREAD_PRIORITY_NORMAL,
        THREAD_PRIORITY_ABOVE_NORMAL, THREAD_PRIORITY_HIGHEST, THREAD_PRIORITY_TIME_CRITICAL,
    };
    return SetThreadPriority(GetCurrentThread(), kPriorities[static_cast<int>(priority)]) != 0;
}

void SetNewThreadsRefused(bool refused)
{
    sNewThreadsRefused = refused;
}

} // namespace ostrum::platform
