#pragma once

#include "ostrum/base/Status.h"

#include <cstdint>

/// The console's control events (Ctrl-C, Ctrl-Break, console close, log-off, shut-down) delivered to one routine of
/// the process. On Windows they are the console control events; elsewhere SIGINT, SIGQUIT, SIGHUP and SIGTERM stand
/// for Ctrl-C, Ctrl-Break, console close and shut-down. Either way the routine runs on an ordinary thread, never
/// inside a signal handler, so it may take locks.
namespace ostrum::platform
{

/// The event numbers the routine receives.
inline constexpr int32_t kConsoleCtrlC = 0;
inline constexpr int32_t kConsoleCtrlBreak = 1;
inline constexpr int32_t kConsoleClose = 2;
inline constexpr int32_t kConsoleLogOff = 5;
inline constexpr int32_t kConsoleShutdown = 6;

using ConsoleControlRoutine = void (*)(int32_t event);

/// Routes the events to `routine`, replacing the process's own handling of them until RemoveConsoleControlRoutine.
/// The OS's error text when that fails. At most one routine is installed at a time; the caller serialises the calls.
[[nodiscard]] status_t InstallConsoleControlRoutine(ConsoleControlRoutine routine);

/// Gives the events back to the handling they had before; once it returns, the routine is no longer called. Must
/// not be called from the routine itself.
void RemoveConsoleControlRoutine();

} // namespace ostrum::platform
