/*
 * Checks against the real interfaces of the test's sandbox that the chosen interface indices
 * include both ends of the veth pair, and that discovery gets one multicast group for each chosen
 * interface.
 */
#include "support/Isolation.h"
#include "zentcommon/connection/CoreNetworkUtilityFunctions.h"

#include <gtest/gtest.h>

namespace zentcommon
{
namespace
{

// Wine reports 0 as every adapter's IPv6 interface index, so this holds only where the OS itself answers.
TEST(CoreNetworkUtilityFunctions, UsesTheSandboxsLinkedInterfacesInAscendingOrder)
{
    const std::map<std::string, unsigned> known = support::InterfaceIndexes();
    const Queue<uint32_t> indices = GetAppropriateInterfaceIndices(true);
    for (const char* name : {"ambit0", "ambit1"})
        EXPECT_TRUE(indices.Contains(known.at(name))) << name;
    // Strictly ascending, so a duplicate index fails too.
    for (uint32_t i = 1; i < indices.GetNumItems(); ++i)
        EXPECT_LT(indices[i - 1], indices[i]);

    Queue<IPAddressAndPort> groups;
    ASSERT_TRUE(GetDiscoveryMulticastAddresses(groups).IsSuccess());
    ASSERT_EQ(groups.GetNumItems(), indices.GetNumItems());
    for (const IPAddressAndPort& group : groups)
    {
        EXPECT_EQ(group.GetPort(), kDiscoveryPort);
        // The groups belong to different interfaces, so the interface index is left out of the
        // comparison.
        EXPECT_TRUE(group.GetIPAddress().EqualsIgnoreInterfaceIndex(
            MakeScopedGroup(kDiscoveryGroupSuffix, kLinkLocalScopePrefix, 0)));
    }
}

} // namespace
} // namespace zentcommon
