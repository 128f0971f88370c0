#include "ostrum/platform/Threads.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <system_error>

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#if defined(__linux__)
#include <sys/syscall.h>
#endif

namespace ostrum::platform
{
namespace
{

static_assert(sizeof(pthread_t) <= sizeof(uintptr_t), "a thread handle must fit its plain-data form");

std::atomic<bool> sNewThreadsRefused = false;

// The handle of the thread that runs here, so that a thread can tell its own handle without reading the OS's id,
// which its starter stores only after the start.
thread_local const ThreadHandle* tRunningHandle = nullptr;

status_t ErrorStatus(int code)
{
    return StatusFromErrorCode(std::error_code(code, std::generic_category()));
}

// pthread_t is an integer on some systems and a pointer on others.
pthread_t NativeOf(const ThreadHandle& thread)
{
    pthread_t native{};
    std::memcpy(&native, &thread.native, sizeof native);
    return native;
}

uintptr_t PlainOf(pthread_t native)
{
    uintptr_t plain = 0;
    std::memcpy(&plain, &native, sizeof native);
    return plain;
}

void* RunBody(void* handle)
{
    const auto& thread = *static_cast<const ThreadHandle*>(handle);
    tRunningHandle = &thread;
    thread.body(thread.argument);
    return nullptr;
}

} // namespace

status_t StartThread(ThreadBody body, void* argument, ThreadHandle& thread)
{
    thread = ThreadHandle{};
    if (sNewThreadsRefused)
        return ErrorStatus(EAGAIN);
    thread.body = body;
    thread.argument = argument;
    pthread_t native{};
    if (const int result = pthread_create(&native, nullptr, RunBody, &thread); result != 0)
    {
        thread = ThreadHandle{};
        return ErrorStatus(result);
    }
    thread.native = PlainOf(native);
    thread.started = true;
    return kSuccess;
}

status_t JoinThread(ThreadHandle& thread)
{
    // The thread itself is told first: it must not read what its starter may still be storing.
    if (tRunningHandle == &thread)
        return ErrorStatus(EDEADLK);
    if (!thread.started)
        return ErrorStatus(ESRCH);
    if (const int result = pthread_join(NativeOf(thread), nullptr); result != 0)
        return ErrorStatus(result);
    thread = ThreadHandle{};
    return kSuccess;
}

bool SetCallingThreadPriority(ThreadPriority priority)
{
#if defined(__linux__)
    // Linux weighs each thread by its own nice value.
    constexpr int kNiceValues[] = {19, 10, 5, 0, -5, -10, -20};
    const auto self = static_cast<id_t>(syscall(SYS_gettid));
    return setpriority(PRIO_PROCESS, self, kNiceValues[static_cast<int>(priority)]) == 0;
#else
    (void)priority;
    errno = ENOTSUP;
    return false;
#endif
}

void SetNewThreadsRefused(bool refused)
{
    sNewThreadsRefused = refused;
}

} // namespace ostrum::platform
