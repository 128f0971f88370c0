/*
 * Starts Winsock with a request for version 1.1; each successful start needs one matching stop.
 */
#include "ostrum/platform/SocketLibrary.h"

#include <winsock2.h>

namespace ostrum::platform
{

bool StartSocketLibrary()
{
    constexpr WORD kVersion = 0x0101;
    WSADATA details;
    return WSAStartup(kVersion, &details) == 0;
}

void StopSocketLibrary()
{
    WSACleanup();
}

} // namespace ostrum::platform
