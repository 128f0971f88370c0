/*
 * Checks the interface listing against the machine the tests run on, so expectations are relations
 * between records rather than fixed addresses. ListNetworkInterfaces appends records to a queue
 * according to its flags, and FindRecord picks out the ones of interest. Listing also feeds a
 * process-wide remembered local address, which replaces loopback addresses and which several
 * threads may read and refresh at once. Printing is tested on hand-made records.
 */
#include "ostrum/net/NetworkInterfaces.h"

#include "PrintAddresses.h"
#include "support/StatusMatchers.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace
{

using namespace ostrum;

std::string Text(const String& text)
{
    return std::string(text.View());
}

// Compares without the interface index, because listed addresses carry one and the loopback
// constants do not. The result points into the queue, so it holds only while the queue is
// unchanged; null means no match.
const NetworkInterfaceInfo* FindRecord(const Queue<NetworkInterfaceInfo>& records, const IPAddress& bits)
{
    for (const NetworkInterfaceInfo& record : records)
        if (record.GetLocalAddress().EqualsIgnoreInterfaceIndex(bits))
            return &record;
    return nullptr;
}

TEST(NetworkInterfaces, ListLoopbackRecordsWithTheUsualFlags)
{
    Queue<NetworkInterfaceInfo> records;
    ASSERT_OK(ListNetworkInterfaces(records));
    for (const IPAddress& loopback : {LocalhostIPv4Address, LocalhostIPv6Address})
    {
        const NetworkInterfaceInfo* record = FindRecord(records, loopback);
        ASSERT_NE(record, nullptr) << Text(loopback.ToString());
        EXPECT_EQ(record->GetNetworkInterfaceType(), static_cast<uint32_t>(NetworkInterfaceType::kLoopback));
        EXPECT_TRUE(record->IsEnabled());
        EXPECT_EQ(record->GetMACAddress(), 0u);
        // IPv4 records carry an index too, although an IPv4 address parsed from text has none.
        EXPECT_NE(record->GetLocalAddress().GetInterfaceIndex(), IPAddress::kNoInterfaceIndex);
    }
    // IPv6 records leave the netmask at the invalid address.
    EXPECT_EQ(FindRecord(records, LocalhostIPv6Address)->GetNetmask(), InvalidIPAddress);
}

TEST(NetworkInterfaces, GiveIPv4RecordsTheirSubnetAndTheAdaptersIPv6Index)
{
    Queue<NetworkInterfaceInfo> records;
    ASSERT_OK(ListNetworkInterfaces(records, {GNII_IPV4, GNII_IPV6, GNII_NON_LOOPBACK, GNII_ENABLED}));
    const NetworkInterfaceInfo* v4 = nullptr;
    // The last IPv4 record wins; which one is used does not matter to the checks.
    for (const NetworkInterfaceInfo& record : records)
        if (IsIPv4Address(record.GetLocalAddress()))
            v4 = &record;
    if (v4 == nullptr)
        GTEST_SKIP() << "no IPv4 interface besides loopback";

    const uint64_t address = v4->GetLocalAddress().GetLowBits();
    const uint64_t mask = v4->GetNetmask().GetLowBits();
    ASSERT_NE(mask, 0u);
    EXPECT_EQ(v4->GetBroadcastAddress(), IPAddress((address & mask) | (~mask & 0xFFFFFFFF), 0));
    EXPECT_NE(v4->GetNetworkInterfaceType(), static_cast<uint32_t>(NetworkInterfaceType::kLoopback));

    // Records of one adapter are matched by name; its IPv6 records must share the index and the
    // MAC address. Without such records the loop checks nothing.
    for (const NetworkInterfaceInfo& record : records)
        if (record.GetName() == v4->GetName() && !IsIPv4Address(record.GetLocalAddress()))
        {
            EXPECT_EQ(record.GetLocalAddress().GetInterfaceIndex(), v4->GetLocalAddress().GetInterfaceIndex());
            EXPECT_EQ(record.GetNetmask(), InvalidIPAddress);
            EXPECT_EQ(record.GetMACAddress(), v4->GetMACAddress());
        }
}

TEST(NetworkInterfaces, FollowTheirFlags)
{
    Queue<NetworkInterfaceInfo> records;
    ASSERT_OK(ListNetworkInterfaces(records, {GNII_IPV4, GNII_IPV6, GNII_LOOPBACK, GNII_NON_LOOPBACK}));
    EXPECT_EQ(records.GetNumItems(), 0u) << "nothing is listed without GNII_ENABLED";

    // The queue is still empty after the call above, so the records seen here come from this call.
    ASSERT_OK(ListNetworkInterfaces(records, {GNII_IPV6, GNII_LOOPBACK, GNII_ENABLED}));
    ASSERT_GT(records.GetNumItems(), 0u);
    for (const NetworkInterfaceInfo& record : records)
    {
        EXPECT_TRUE(record.GetLocalAddress().IsLoopbackAddress());
        EXPECT_FALSE(IsIPv4Address(record.GetLocalAddress()));
    }

    // Neither loopback nor other addresses are admitted, so the last resort lists the loopback ones; existing
    // records stay.
    const uint32_t before = records.GetNumItems();
    ASSERT_OK(ListNetworkInterfaces(records, {GNII_IPV4, GNII_ENABLED, GNII_LOOPBACK_AS_LAST_RESORT}));
    ASSERT_GT(records.GetNumItems(), before);
    // New records are appended, so the first one of the last call sits at the old count. Comparing
    // the low half leaves out the index that listing adds.
    EXPECT_EQ(records[before].GetLocalAddress().GetLowBits(), LocalhostIPv4Address.GetLowBits());
}

TEST(NetworkInterfaceInfo, PrintsOneLine)
{
    // 0xC0A8010A is 192.168.1.10. Addresses print in IPv6 style, with "@3" for the index, and the
    // MAC prints as six bytes from the highest down.
    const NetworkInterfaceInfo ethernet("eth0", "Wired", IPAddress(0xC0A8010A, 0, 3), IPAddress(0xFFFFFF00, 0),
                                        IPAddress(0xC0A801FF, 0), true, false, 0x001B210A0B0C, 2);
    EXPECT_EQ(Text(ethernet.ToString()),
              "Name=[eth0] Description=[Wired] Type=[Ethernet] IP=[::192.168.1.10@3] Netmask=[::255.255.255.0] "
              "Broadcast=[::192.168.1.255] MAC=[00:1b:21:0a:0b:0c] Enabled=true Copper=false");

    // Type 17 has no name and prints as Unknown, and a MAC of zero prints as None.
    const NetworkInterfaceInfo odd("x", "", InvalidIPAddress, InvalidIPAddress, InvalidIPAddress, false, true, 0, 17);
    EXPECT_EQ(Text(odd.ToString()),
              "Name=[x] Description=[] Type=[Unknown] IP=[::] Netmask=[::] Broadcast=[::] MAC=[None] Enabled=false "
              "Copper=true");
    EXPECT_EQ(odd, odd);
    EXPECT_NE(odd, ethernet);
}

TEST(RememberedLocalAddress, StandsInForLoopbackPeers)
{
    IPAddress address = LocalhostIPv4Address;
    // Runs before the remembered address is read, so the test needs no listing of its own
    // beforehand.
    address.ReplaceLoopbackWithLocalAddress();
    const IPAddress remembered = GetRememberedLocalAddress();
    ASSERT_NE(remembered, InvalidIPAddress) << "listing found no address at all";
    EXPECT_EQ(address, remembered);

    // An address that is not loopback must pass through unchanged.
    IPAddress other = ParseIPAddress("10.0.0.1");
    other.ReplaceLoopbackWithLocalAddress();
    EXPECT_EQ(other, ParseIPAddress("10.0.0.1"));
}

TEST(RememberedLocalAddress, IsSafeToReadWhileOtherThreadsList)
{
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back(
            []
            {
                // Four threads with 20 rounds each make 80 listings that overlap with reads of the
                // shared address.
                for (int round = 0; round < 20; ++round)
                {
                    Queue<NetworkInterfaceInfo> records;
                    EXPECT_OK(ListNetworkInterfaces(records));
                    IPAddress address = LocalhostIPv6Address;
                    address.ReplaceLoopbackWithLocalAddress();
                    // Holds only if concurrent listings keep remembering the same address, so the
                    // interfaces must not change during the test.
                    EXPECT_EQ(address, GetRememberedLocalAddress());
                }
            });
    for (std::thread& thread : threads)
        thread.join();
}

} // namespace
