/*
 * Turns the host's interfaces into scoped multicast destinations. Interfaces are listed, filtered
 * by rules and by a trial group join, and reduced to sorted indices;
 * AddMulticastAddressesForInterfaces then forms one address per index, to which the two address
 * getters add a port. The discovery getter starts from a fixed group, the per-system one from a
 * group hashed from the system's name. The trial join and the final addresses take their scope
 * from the same flag, so the test covers the kind of group used later. The name patterns are
 * shared state read by each listing and must be filled beforehand.
 */
#include "zentcommon/connection/CoreNetworkUtilityFunctions.h"

#include "ostrum/base/Assert.h"
#include "ostrum/base/Hashing.h"
#include "ostrum/base/Immortal.h"
#include "ostrum/base/Log.h"
#include "ostrum/net/NetworkInterfaces.h"
#include "ostrum/net/SocketTransfer.h"
#include "ostrum/platform/Sockets.h"
#include "zentcommon/gateways/NetworkControlPointValueUpdateGateway.h"
#include "zentcommon/settings/BugFixToggle.h"
#include "zentcommon/settings/CoreSettings.h"

#include <cstdio>

namespace zentcommon
{
namespace
{

/// Added to the hashed name of a per-system group.
constexpr uint64_t kPerSystemGroupOffset = 9193272;

uint16_t CurrentScopePrefix()
{
    return GetInterfaceLocalMulticastFlag() ? kInterfaceLocalScopePrefix : kLinkLocalScopePrefix;
}

bool MatchesAny(const Queue<StringMatcher>& patterns, const char* name)
{
    // An empty list matches nothing, so a caller that takes an empty list to mean no restriction
    // has to test for that itself.
    for (const StringMatcher& pattern : patterns)
        if (pattern.Match(name))
            return true;
    return false;
}

/// Whether a rule leaves the interface out before its group is tried.
bool IsExcludedByRule(const NetworkInterfaceInfo& info, bool wifiAllowed)
{
    const auto type = NetworkInterfaceType(info.GetNetworkInterfaceType());
    if (type == NetworkInterfaceType::kTunnel || !info.IsCopperDetected())
        return true;
    if (!wifiAllowed && type == NetworkInterfaceType::kWiFi)
        return true;
    // Interface-local groups do not leave the host, so with the flag set only loopback interfaces
    // are of use.
    if (GetInterfaceLocalMulticastFlag() && type != NetworkInterfaceType::kLoopback)
        return true;
    const char* name = info.GetName().GetCharacters();
    if (MatchesAny(GetExcludedInterfaceNamePatterns(), name))
        return true;
    // Exclusion has been tested first, so a name matching both lists is left out.
    const Queue<StringMatcher>& included = GetIncludedInterfaceNamePatterns();
    return included.HasItems() && !MatchesAny(included, name);
}

/// Whether a socket can join the interface's discovery group; it leaves the group again at once.
bool CanJoinDiscoveryGroup(const ConstSocketRef& socket, const NetworkInterfaceInfo& info)
{
    // The interface index in the address directs the join to this interface rather than to one the
    // system picks.
    const IPAddress group =
        MakeScopedGroup(kDiscoveryGroupSuffix, CurrentScopePrefix(), info.GetLocalAddress().GetInterfaceIndex());
    if (AddSocketToMulticastGroup(socket, group).IsError())
    {
        // Read before the logging below, whose own system calls could overwrite the socket error.
        const int error = platform::GetLastSocketError();
        OSTRUM_LOG(LogLevel::Debug, "AddSocketToMulticastGroup(%s) failed on Network interface [%s] (errno=%i/%s).\n",
                   group.ToString().GetCharacters(), info.ToString().GetCharacters(), error,
                   platform::SocketErrorStatus(error).Describe());
        return false;
    }
    // The same socket tests the next interface, so memberships must not pile up on it. A failure
    // to leave is only logged, since the join has already shown that the interface works.
    if (RemoveSocketFromMulticastGroup(socket, group).IsError())
    {
        const int error = platform::GetLastSocketError();
        OSTRUM_LOG(LogLevel::Debug, "RemoveSocketFromMulticastGroup() failed on Network interface [%s] (errno=%i/%s)\n",
                   info.ToString().GetCharacters(), error, platform::SocketErrorStatus(error).Describe());
    }
    return true;
}

void FilterInterfaces(Queue<NetworkInterfaceInfo>& interfaces, bool wifiAllowed)
{
    // One socket on a system-chosen port serves all the trial joins. Without it the list stays as
    // it is, so not even the rules are applied.
    const ConstSocketRef socket = CreateUDPSocket();
    if (!socket || BindUDPSocket(socket, 0, nullptr, InvalidIPAddress, true).IsError())
        return;
    // Runs from the back because a removal shifts only the items behind it, which have been
    // checked already.
    for (uint32_t i = interfaces.GetNumItems(); i-- > 0;)
    {
        const NetworkInterfaceInfo& info = interfaces[i];
        bool keep = true;
        if (IsExcludedByRule(info, wifiAllowed))
        {
            OSTRUM_LOG(LogLevel::Debug, "GetAppropriateInterfaceIndices:  Excluding interface [%s]\n",
                       info.GetName().GetCharacters());
            keep = false;
        }
        else
            keep = CanJoinDiscoveryGroup(socket, info);
        if (!keep)
            (void)interfaces.RemoveItemAt(i);
    }
}

bool IsPerSystemToggleOn()
{
    return GetBugFixToggleOnce<kPerSystemMulticastAddressToggle>();
}

bool IsPrintPerSystemGroupsSet()
{
    // Read at the first call and kept, so a later change of the setting has no effect in this
    // process.
    static const bool value = IsSettingFlagSet(String("print_repdb_multicast_addresses"));
    return value;
}

} // namespace

IPAddress MakeScopedGroup(const IPAddress& group, uint16_t scopePrefix, uint32_t interfaceIndex)
{
    // The mask clears the old scope bits first. The prefix is widened before the shift, as 48
    // exceeds the width of int. With prefix FF12, a high half of 0000000000010000 becomes
    // FF12000000010000.
    const uint64_t high = (group.GetHighBits() & 0x0000FFFFFFFFFFFFull) | (uint64_t(scopePrefix) << 48);
    return IPAddress(group.GetLowBits(), high, interfaceIndex);
}

Queue<StringMatcher>& GetExcludedInterfaceNamePatterns()
{
    static Immortal<Queue<StringMatcher>> patterns;
    return *patterns;
}

Queue<StringMatcher>& GetIncludedInterfaceNamePatterns()
{
    static Immortal<Queue<StringMatcher>> patterns;
    return *patterns;
}

void GetAppropriateInterfaceIndicesAux(Queue<uint32_t>& indices, bool loopbackOnly, bool wifiAllowed)
{
    // Cleared before anything can fail, so a failed listing cannot leave old indices behind.
    indices.Clear();
    GNIIFlags flags{GNII_IPV6, GNII_LOOPBACK, GNII_ENABLED};
    if (!loopbackOnly)
        flags.SetBit(GNII_NON_LOOPBACK);
    Queue<NetworkInterfaceInfo> interfaces;
    if (ListNetworkInterfaces(interfaces, flags).IsError())
        return;
    FilterInterfaces(interfaces, wifiAllowed);
    for (const NetworkInterfaceInfo& info : interfaces)
    {
        // Several listed entries can share an interface index; it is kept once, and entries
        // without one are skipped.
        const uint32_t index = info.GetLocalAddress().GetInterfaceIndex();
        if (index != IPAddress::kNoInterfaceIndex && indices.AppendIfAbsent(index).IsError())
            OSTRUM_WARN_OUT_OF_MEMORY();
    }
}

Queue<uint32_t> GetAppropriateInterfaceIndices(bool wifiAllowed)
{
    Queue<uint32_t> indices;
    GetAppropriateInterfaceIndicesAux(indices, false, wifiAllowed);
    if (indices.IsEmpty())
        GetAppropriateInterfaceIndicesAux(indices, true, wifiAllowed);
    // Makes the order of the derived groups independent of the order in which the host lists its
    // interfaces.
    indices.Sort();
    return indices;
}

status_t AddMulticastAddressesForInterfaces(const IPAddress& group, const Queue<uint32_t>& indices,
                                            Queue<IPAddress>& output)
{
    // Here the scope is interface-local whatever the flag says, so callers still get one address
    // to use.
    if (indices.IsEmpty())
    {
        if (!output.Append(MakeScopedGroup(group, kInterfaceLocalScopePrefix, IPAddress::kNoInterfaceIndex)))
            return kOutOfMemory;
        return kSuccess;
    }
    OSTRUM_RETURN_ON_ERROR(output.EnsureCapacity(output.GetNumItems() + indices.GetNumItems()));
    const uint16_t scope = CurrentScopePrefix();
    for (const uint32_t index : indices)
        if (output.AppendIfAbsent(MakeScopedGroup(group, scope, index)).IsError())
            OSTRUM_WARN_OUT_OF_MEMORY();
    return kSuccess;
}

status_t GetDiscoveryMulticastAddresses(Queue<IPAddressAndPort>& output)
{
    const uint16_t port = uint16_t(kDiscoveryPort + GetPortBase());
    Queue<IPAddress> groups;
    OSTRUM_RETURN_ON_ERROR(
        AddMulticastAddressesForInterfaces(kDiscoveryGroupSuffix, GetAppropriateInterfaceIndices(true), groups));
    OSTRUM_RETURN_ON_ERROR(output.EnsureCapacity(output.GetNumItems() + groups.GetNumItems()));
    for (const IPAddress& group : groups)
        if (!output.Append(IPAddressAndPort(group, port)))
            OSTRUM_WARN_OUT_OF_MEMORY();
    return kSuccess;
}

status_t GetRepDBMulticastAddressesForSystem(uint16_t perSystemPort, const String& systemName, uint32_t systemKey,
                                             Queue<IPAddressAndPort>& output)
{
    const bool toggle = IsPerSystemToggleOn();
    const bool print = IsPrintPerSystemGroupsSet();

    // The sums on the low half wrap modulo 2^64 and never carry into the high half, so the group
    // prefix stays intact.
    uint64_t low = kPerSystemGroupBase.GetLowBits();
    low += HashBytes64(systemName.GetCharacters(), systemName.Length());
    // With the toggle off the port also shifts the address: port 37010 adds 10 * 32767 = 327670,
    // and port 36999 subtracts 32767. With it on, the address depends on the name alone. Both ends
    // must agree on the toggle to meet in the same group.
    if (!toggle)
    {
        // Signed 32-bit arithmetic, as the groups of older systems were computed; widened with its sign.
        const int64_t spread = int64_t(int32_t(uint32_t(int32_t(perSystemPort) - 37000) * 32767u));
        low += uint64_t(spread);
    }
    low += kPerSystemGroupOffset;
    const IPAddress base(low, kPerSystemGroupBase.GetHighBits());

    Queue<IPAddress> groups;
    OSTRUM_RETURN_ON_ERROR(AddMulticastAddressesForInterfaces(base, GetAppropriateInterfaceIndices(false), groups));
    OSTRUM_RETURN_ON_ERROR(output.EnsureCapacity(output.GetNumItems() + groups.GetNumItems()));

    // With a port base of 0, port 37010 and key 0x02000000 (UDP index 2) give 37210. A key with a
    // non-zero low byte gives index 255 and so adds 25500. The cast keeps the low 16 bits of the
    // sum.
    const uint16_t port = uint16_t(perSystemPort + GetPortBase() + 100u * GetUDPSystemIndex(systemKey));
    for (uint32_t i = 0; i < groups.GetNumItems(); ++i)
    {
        const IPAddressAndPort entry(groups[i], port);
        // A failed append costs only this entry; the rest are still tried and the call reports
        // success.
        if (!output.Append(entry))
        {
            OSTRUM_WARN_OUT_OF_MEMORY();
            continue;
        }
        if (print)
            std::printf("GetRepDBMulticastAddressesForSystem(perSystemPort=%u systemName=[%s] portKey=%s fb10389=%i):  "
                        "i=%u/%u, multicast IP is [%s]\n",
                        unsigned(perSystemPort), systemName.GetCharacters(),
                        SystemKeyToString(systemKey).GetCharacters(), toggle ? 1 : 0, unsigned(i),
                        unsigned(groups.GetNumItems()), entry.ToString().GetCharacters());
    }
    return kSuccess;
}

} // namespace zentcommon
