/*
 * Lists network interfaces by name and keeps a test program inside its sandbox. EnterSandbox
 * returns only when the environment marker and the interface list both agree; otherwise it
 * replaces the process through execv or exits with 125.
 */
#include "support/Isolation.h"

#include <net/if.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace support
{

std::map<std::string, unsigned> InterfaceIndexes()
{
    std::map<std::string, unsigned> indexes;
    struct if_nameindex* list = if_nameindex();
    // The array ends with an entry of index 0. A failed call gives null and so an empty map.
    for (struct if_nameindex* entry = list; entry && entry->if_index != 0; ++entry)
        indexes[entry->if_name] = entry->if_index;
    if (list)
        if_freenameindex(list);
    return indexes;
}

void EnterSandbox(int argc, char** argv)
{
    const char* marker = std::getenv("AMBIT_SANDBOX");
    const bool inside = marker && std::strcmp(marker, "1") == 0;
    if (inside && VisibleInterfaces() == kSandboxInterfaces)
        return;
    // Marked as inside but with other interfaces: starting run-isolated again could repeat without
    // end, so the program stops.
    if (inside)
    {
        std::fprintf(stderr, "The test sandbox shows interfaces other than loopback and the veth pair; not running.\n");
        std::exit(125);
    }

    // Not in the sandbox: run again through run-isolated, which refuses when it cannot make one.
    std::vector<char*> arguments;
    arguments.push_back(const_cast<char*>(AMBIT_RUN_ISOLATED));
    for (int i = 0; i < argc; ++i)
        arguments.push_back(argv[i]);
    arguments.push_back(nullptr);
    execv(AMBIT_RUN_ISOLATED, arguments.data());
    std::fprintf(stderr, "This test opens sockets and must run in the test sandbox, but %s could not be started: %s\n",
                 AMBIT_RUN_ISOLATED, std::strerror(errno));
    std::exit(125);
}

} // namespace support
