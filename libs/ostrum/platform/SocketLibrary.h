#pragma once

/// Starting and stopping the OS's socket library, for the process set-up only. Calls pair up; the library stays
/// started until the last start has its stop.
namespace ostrum::platform
{

/// False when the library cannot be started; nothing to start on systems where sockets need no start.
bool StartSocketLibrary();
void StopSocketLibrary();

} // namespace ostrum::platform
