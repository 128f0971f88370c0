#pragma once

#include <map>
#include <set>
#include <string>

namespace support
{

/// The interfaces that a program in the test sandbox sees, and no others: loopback and the two
/// ends of a veth pair, as tests/support/run-isolated makes them.
inline const std::set<std::string> kSandboxInterfaces = {"ambit0", "ambit1", "lo"};

/// The interfaces that this program can see, by name, with the index that the socket interface
/// knows each by; the loopback interface is "lo".
std::map<std::string, unsigned> InterfaceIndexes();

/// The names of the interfaces that this program can see.
std::set<std::string> VisibleInterfaces();

/// Makes sure that the calling program runs in the test sandbox, however it was started, before it
/// opens a socket. Call first thing in main(). Inside the sandbox it returns. Elsewhere a POSIX
/// program starts itself again through run-isolated and exits with that run's status; where that
/// cannot be done, it exits with a message instead. It never returns outside the sandbox. On
/// Windows it also starts Winsock for the rest of the run, as a program's process set-up does.
void EnterSandbox(int argc, char** argv);

} // namespace support
