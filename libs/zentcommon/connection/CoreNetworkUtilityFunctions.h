#pragma once

#include "ostrum/base/Status.h"
#include "ostrum/containers/Queue.h"
#include "ostrum/matching/StringMatcher.h"
#include "ostrum/net/IPAddress.h"
#include "ostrum/text/String.h"
#include "zentcommon/UsingOstrum.h"

#include <cstdint>

/// Which network interfaces zentcommon talks to processor systems on, and the IPv6 multicast groups it uses there:
/// the discovery groups, where every system answers, and the per-system groups derived from a system's name. A group
/// is formed per interface from a 128-bit group address under the link-local scope prefix ff12::/16 (ff11::/16 when
/// the interface-local multicast flag is set), carrying that interface's index.
///
/// The system-key word travels beside a system's address: bits 16 to 23 hold its TCP index, bits 24 to 31 its UDP
/// index, and a non-zero low byte means index 255 for both. Each index moves the derived ports on by 100 per step.
///
/// Free functions without state of their own beyond values read once per process; any thread. Each call lists the
/// interfaces afresh and opens one test socket.
namespace zentcommon
{

/// Discovery pings and answers go to this UDP port plus the port base.
inline constexpr uint16_t kDiscoveryPort = 36000;

/// The low and high halves of the discovery group, ::bead:cede:deed:feed.
inline constexpr IPAddress kDiscoveryGroupSuffix{0xBEADCEDEDEEDFEEDull, 0};

/// The base of the per-system groups, 0000:0000:0001::.
inline constexpr IPAddress kPerSystemGroupBase{0, 0x0000000000010000ull};

/// The scope prefixes that go into the top 16 bits of a group's high half.
inline constexpr uint16_t kLinkLocalScopePrefix = 0xFF12;
inline constexpr uint16_t kInterfaceLocalScopePrefix = 0xFF11;

/// The TCP index of a system-key word: 255 when its low byte is not 0, else bits 16 to 23.
[[nodiscard]] constexpr uint8_t GetTCPSystemIndex(uint32_t systemKey)
{
    return (systemKey & 0xFF) != 0 ? 255 : uint8_t(systemKey >> 16);
}

/// The UDP index of a system-key word: 255 when its low byte is not 0, else bits 24 to 31.
[[nodiscard]] constexpr uint8_t GetUDPSystemIndex(uint32_t systemKey)
{
    return (systemKey & 0xFF) != 0 ? 255 : uint8_t(systemKey >> 24);
}

/// `group` with the scope prefix in the top 16 bits of its high half and the interface index.
[[nodiscard]] IPAddress MakeScopedGroup(const IPAddress& group, uint16_t scopePrefix, uint32_t interfaceIndex);

/// Interface names to leave out, and, when not empty, the only ones to use. Empty at load and filled by nobody in
/// the plug-in; whoever fills them does so before the first listing, as they are read without a lock.
[[nodiscard]] Queue<StringMatcher>& GetExcludedInterfaceNamePatterns();
[[nodiscard]] Queue<StringMatcher>& GetIncludedInterfaceNamePatterns();

/// Fills `indices` with the indices of the usable interfaces, in listing order and without repeats: interfaces with
/// an IPv6 address whose link is up, that are no tunnel, no Wi-Fi unless allowed, pass the name patterns and can
/// join the discovery group. With `loopbackOnly` only loopback interfaces are looked at. A failed listing leaves the
/// queue empty; when the test socket cannot be opened every listed interface counts as usable.
void GetAppropriateInterfaceIndicesAux(Queue<uint32_t>& indices, bool loopbackOnly, bool wifiAllowed);

/// The usable interfaces, or the usable loopback interfaces when there are none, in ascending order.
[[nodiscard]] Queue<uint32_t> GetAppropriateInterfaceIndices(bool wifiAllowed);

/// Appends `group` formed on each interface, skipping addresses already present. Without interfaces it appends the
/// one interface-local group without an interface index.
[[nodiscard]] status_t AddMulticastAddressesForInterfaces(const IPAddress& group, const Queue<uint32_t>& indices,
                                                          Queue<IPAddress>& output);

/// Appends the discovery groups of the usable interfaces (Wi-Fi included), each with the discovery port.
[[nodiscard]] status_t GetDiscoveryMulticastAddresses(Queue<IPAddressAndPort>& output);

/// Appends the groups of the named system on the usable wired interfaces, each with the per-system port plus the
/// port base plus 100 times the key's UDP index.
[[nodiscard]] status_t GetRepDBMulticastAddressesForSystem(uint16_t perSystemPort, const String& systemName,
                                                           uint32_t systemKey, Queue<IPAddressAndPort>& output);

} // namespace zentcommon
