#pragma once

#include "ostrum/base/Status.h"

#include <cstdint>

/// The operating system's threads under names of our own, so that no OS header reaches the rest of the library.
namespace ostrum::platform
{

using ThreadBody = void (*)(void* argument);

/// One started OS thread. It must stay in place from StartThread until its join, since the new thread reads its body
/// and argument from it. Plain data; `started` is false when it names no thread.
struct ThreadHandle
{
    uintptr_t native = 0;
    ThreadBody body = nullptr;
    void* argument = nullptr;
    bool started = false;
};

/// Runs `body(argument)` in a new thread. The OS's refusal is returned and leaves `thread` naming none. Any thread.
status_t StartThread(ThreadBody body, void* argument, ThreadHandle& thread);

/// Waits without a limit for the thread to end and then lets the handle go. Refused with the OS's reason when the
/// handle names no thread or when the thread would wait for itself.
status_t JoinThread(ThreadHandle& thread);

/// The OS's thread priorities, from lowest to highest.
enum class ThreadPriority
{
    kIdle,
    kLowest,
    kBelowNormal,
    kNormal,
    kAboveNormal,
    kHighest,
    kTimeCritical,
};

/// Sets the calling thread's priority; where the OS has no such levels, the nearest scheduling weight. False, with
/// the OS's last error set, when that is not allowed.
bool SetCallingThreadPriority(ThreadPriority priority);

/// For tests: while set, StartThread refuses as the OS does when a process may have no more threads. Any thread.
void SetNewThreadsRefused(bool refused);

} // namespace ostrum::platform
