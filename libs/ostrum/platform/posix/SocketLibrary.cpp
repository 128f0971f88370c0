/*
 * Starting succeeds and stopping does nothing, as POSIX sockets need no process-wide setup.
 */
#include "ostrum/platform/SocketLibrary.h"

namespace ostrum::platform
{

bool StartSocketLibrary()
{
    return true;
}

void StopSocketLibrary() {}

} // namespace ostrum::platform
