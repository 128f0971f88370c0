#include "support/Isolation.h"

// winsock2.h must come before the IP helper's header.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <iphlpapi.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace support
{

namespace
{

std::string Narrow(const wchar_t* text)
{
    std::string narrow;
    for (; text && *text; ++text)
        narrow += *text < 0x80 ? static_cast<char>(*text) : '?';
    return narrow;
}

} // namespace

// Wine reports 0 as every adapter's IPv6 index, so the IPv4 one (the same number) is taken.
std::map<std::string, unsigned> InterfaceIndexes()
{
    ULONG size = 16 * 1024;
    std::vector<unsigned char> buffer;
    ULONG result = ERROR_BUFFER_OVERFLOW;
    for (int attempt = 0; attempt < 4 && result == ERROR_BUFFER_OVERFLOW; ++attempt)
    {
        buffer.resize(size);
        result = GetAdaptersAddresses(AF_UNSPEC, GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST, nullptr,
                                      reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
    }

    std::map<std::string, unsigned> indexes;
    if (result != NO_ERROR)
    {
        indexes["(adapter list unavailable)"] = 0;
        return indexes;
    }
    for (auto* adapter = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()); adapter; adapter = adapter->Next)
    {
        const std::string name =
            adapter->IfType == IF_TYPE_SOFTWARE_LOOPBACK ? std::string("lo") : Narrow(adapter->FriendlyName);
        indexes[name] = adapter->Ipv6IfIndex != 0 ? adapter->Ipv6IfIndex : adapter->IfIndex;
    }
    return indexes;
}

// A Windows program cannot make a namespace of its own; under Wine, run-isolated starts Wine in one.
// Winsock is started for the whole run, as the program's own process set-up would.
void EnterSandbox(int, char**)
{
    WSADATA data{};
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0)
    {
        std::fprintf(stderr, "Winsock could not be started.\n");
        std::exit(125);
    }
    if (VisibleInterfaces() == kSandboxInterfaces)
        return;
    std::fprintf(stderr, "This test opens sockets and runs only in the test sandbox: start it through "
                         "tests/support/run-isolated (ctest does), under Wine.\n");
    std::exit(125);
}

} // namespace support
