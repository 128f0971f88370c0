#include "zentcommon/connection/CoreNetworkUtilityFunctions.h"

#include <gtest/gtest.h>

namespace zentcommon
{
namespace
{

TEST(CoreNetworkUtilityFunctions, FormsOneGroupPerInterfaceOrTheInterfaceLocalGroupWithoutAny)
{
    Queue<IPAddress> groups;
    ASSERT_TRUE(AddMulticastAddressesForInterfaces(kDiscoveryGroupSuffix, Queue<uint32_t>(), groups).IsSuccess());
    ASSERT_EQ(groups.GetNumItems(), 1u);
    EXPECT_EQ(groups[0], IPAddress(0xBEADCEDEDEEDFEEDull, 0xFF11000000000000ull));

    Queue<uint32_t> indices;
    for (const uint32_t index : {3u, 3u, 5u})
        ASSERT_TRUE(indices.Append(index));
    groups.Clear();
    ASSERT_TRUE(AddMulticastAddressesForInterfaces(kDiscoveryGroupSuffix, indices, groups).IsSuccess());
    ASSERT_EQ(groups.GetNumItems(), 2u);
    EXPECT_EQ(groups[0], IPAddress(0xBEADCEDEDEEDFEEDull, 0xFF12000000000000ull, 3));
    EXPECT_EQ(groups[1].GetInterfaceIndex(), 5u);
    EXPECT_EQ(groups[1].ToString(false), "ff12::bead:cede:deed:feed@5");
}

TEST(CoreNetworkUtilityFunctions, PerSystemGroupsFollowTheNameAndThePortFollowsTheKey)
{
    const auto groupsFor = [](uint16_t port, const char* name, uint32_t key)
    {
        Queue<IPAddressAndPort> groups;
        EXPECT_TRUE(GetRepDBMulticastAddressesForSystem(port, String(name), key, groups).IsSuccess());
        EXPECT_TRUE(groups.HasItems());
        return groups;
    };
    const Queue<IPAddressAndPort> first = groupsFor(37000, "Alpha", 0);
    const Queue<IPAddressAndPort> otherPort = groupsFor(37001, "Alpha", 0);
    const Queue<IPAddressAndPort> keyed = groupsFor(37000, "Alpha", 0x00000001);
    const Queue<IPAddressAndPort> indexed = groupsFor(37000, "Alpha", 0x02000000);
    const Queue<IPAddressAndPort> otherName = groupsFor(37000, "Beta", 0);

    EXPECT_EQ(first[0].GetPort(), 37000);
    EXPECT_EQ(otherPort[0].GetPort(), 37001);
    EXPECT_EQ(keyed[0].GetPort(), 37000 + 25500);
    EXPECT_EQ(indexed[0].GetPort(), 37000 + 200);
    EXPECT_EQ(first[0].GetIPAddress(), otherPort[0].GetIPAddress());
    EXPECT_EQ(first[0].GetIPAddress(), keyed[0].GetIPAddress());
    EXPECT_NE(first[0].GetIPAddress(), otherName[0].GetIPAddress());
    EXPECT_EQ(first[0].GetIPAddress().GetHighBits() >> 48, kLinkLocalScopePrefix);
}

} // namespace
} // namespace zentcommon

#include "support/SystemSetup.h"
