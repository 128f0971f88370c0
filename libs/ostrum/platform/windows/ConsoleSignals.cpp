#include "ostrum/platform/ConsoleSignals.h"

#include <atomic>

#include <windows.h>

namespace ostrum::platform
{
namespace
{

std::atomic<ConsoleControlRoutine> gRoutine = nullptr;

// The system calls this on a thread of its own for each event; the event counts as handled.
BOOL WINAPI OnConsoleControlEvent(DWORD eventType)
{
    if (const ConsoleControlRoutine routine = gRoutine.load())
        routine(static_cast<int32_t>(eventType));
    return TRUE;
}

} // namespace

status_t InstallConsoleControlRoutine(ConsoleControlRoutine routine)
{
    if (routine == nullptr || gRoutine.load() != nullptr)
        return kBadArgument;
    gRoutine = routine;
    if (!SetConsoleCtrlHandler(OnConsoleControlEvent, TRUE))
    {
        gRoutine = nullptr;
        return StatusFromLastSystemError();
    }
    return kSuccess;
}

void RemoveConsoleControlRoutine()
{
    if (gRoutine.load() == nullptr)
        return;
    (void)SetConsoleCtrlHandler(OnConsoleControlEvent, FALSE);
    gRoutine = nullptr;
}

} // namespace ostrum::platform
