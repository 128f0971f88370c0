/*
 * Pins down how IP addresses and address-port pairs are parsed, printed, compared, ordered, hashed
 * and converted to other forms. An address is two 64-bit halves, low half first in the
 * constructor, plus an interface index. IPv4 appears in two unequal forms, the bare internal one
 * and the mapped ::ffff: one, and much of the code checks which form each path yields. Text goes
 * through the parser and back through ToString, socket addresses and flattened bytes make a
 * similar round trip, and refused input must leave the target as it was. Host name lookup comes
 * last and builds on the same parser.
 */
#include "ostrum/net/IPAddress.h"

#include "PrintAddresses.h"
#include "ostrum/base/ByteOrder.h"
#include "ostrum/base/Hashing.h"
#include "ostrum/net/HostNameResolution.h"
#include "support/StatusMatchers.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace
{

using ostrum::InvalidIPAddress;
using ostrum::IPAddress;
using ostrum::IPAddressAndPort;

constexpr uint32_t kNone = IPAddress::kNoInterfaceIndex;
// High half of fe80::, so IPAddress(1, kLinkLocal) is fe80::1.
constexpr uint64_t kLinkLocal = 0xFE80000000000000;

std::string Text(const ostrum::String& text)
{
    return std::string(text.View());
}

struct TextCase
{
    const char* text;
    IPAddress parsed;
    const char* ipv4Style; ///< null: the same as the IPv6 style
    const char* ipv6Style;
};

// The IPv6 texts are the standard compressed form; the interface index is printed after "@" only in IPv6 style.
const TextCase kTextCases[] = {
    {"1.2.3.4", IPAddress(0x01020304, 0), "1.2.3.4", "::1.2.3.4"},
    {"1.2.3.4@4", IPAddress(0x01020304, 0), "1.2.3.4", "::1.2.3.4"},
    {"::ffff:10.0.0.1", IPAddress(0x0000FFFF0A000001, 0), "10.0.0.1", "::ffff:10.0.0.1"},
    {"::1", IPAddress(1, 0), nullptr, "::1"},
    {"fe80::1@4", IPAddress(1, kLinkLocal, 4), nullptr, "fe80::1@4"},
    {"fe80::1@eth0", IPAddress(1, kLinkLocal), nullptr, "fe80::1"},
    {"2001:db8::e000:1", IPAddress(0xE0000001, 0x20010DB800000000), nullptr, "2001:db8::e000:1"},
    {"ff02::1@4294967295", IPAddress(1, 0xFF02000000000000), nullptr, "ff02::1"},
};

TEST(IPAddressText, SurvivesParsingAndPrintingInBothStyles)
{
    for (const TextCase& c : kTextCases)
    {
        SCOPED_TRACE(c.text);
        const IPAddress parsed = ostrum::ParseIPAddress(c.text);
        EXPECT_EQ(parsed, c.parsed);
        // A null ipv4Style falls back to the IPv6 text, because addresses that are not IPv4 print
        // the same way in both styles.
        EXPECT_EQ(Text(parsed.ToString(true)), c.ipv4Style ? c.ipv4Style : c.ipv6Style);
        EXPECT_EQ(Text(parsed.ToString(false)), c.ipv6Style);
        EXPECT_EQ(ostrum::ParseIPAddress(Text(parsed.ToString(false)).c_str()).GetHighBits(), c.parsed.GetHighBits());
        EXPECT_EQ(ostrum::ParseIPAddress(Text(parsed.ToString(false)).c_str()).GetLowBits(), c.parsed.GetLowBits());
    }
}

TEST(IPAddressText, RefusesWhatIsNotANumericAddress)
{
    for (const char* text :
         {"256.1.1.1", "1.2.3", "1.2.3.", "a.b.c.d", "", "1.2.3.4.5", ".1.2.3", "1.2.3.0004", "::g", "localhost"})
    {
        SCOPED_TRACE(text);
        // Starts from a recognisable value, so a parser that wrote some fields before it refused
        // the text would be caught below.
        IPAddress address(7, 8, 9);
        EXPECT_EQ(address.SetIPAddressFromString(text), ostrum::kBadArgument);
        EXPECT_EQ(address, IPAddress(7, 8, 9));
        // ParseIPAddress has no status to return, so a refusal shows as the invalid address.
        EXPECT_EQ(ostrum::ParseIPAddress(text), InvalidIPAddress);
    }
    EXPECT_EQ(ostrum::ParseIPAddress(nullptr), InvalidIPAddress);
}

TEST(IPAddressText, AnIndexOfZeroLeavesTheIndexAsItWas)
{
    // The old index 9 tells two cases apart: "@0" replaces both halves but keeps the 9, while text
    // without "@" resets the index to kNone.
    IPAddress address(5, 6, 9);
    EXPECT_OK(address.SetIPAddressFromString("fe80::2@0"));
    EXPECT_EQ(address, IPAddress(2, kLinkLocal, 9));
    EXPECT_OK(address.SetIPAddressFromString("fe80::2"));
    EXPECT_EQ(address, IPAddress(2, kLinkLocal, kNone));
}

TEST(IPAddressText, DottedQuadTextIsCheckedFieldByField)
{
    EXPECT_TRUE(ostrum::IsDottedQuadText("255.255.255.255"));
    EXPECT_TRUE(ostrum::IsDottedQuadText("1.2.3.")); // passes, and the parser then refuses it
    for (const char* text : {"256.0.0.0", "1.2.3", "1..2.3", "1.2.3.4.", "1.2.3.x", "0001.2.3.4", ""})
        EXPECT_FALSE(ostrum::IsDottedQuadText(text)) << text;
}

TEST(IPAddress, KeepsTheOddRulesThatPeersRelyOn)
{
    const IPAddress internal = ostrum::ParseIPAddress("10.0.0.1");
    const IPAddress mapped = ostrum::ParseIPAddress("::ffff:10.0.0.1");
    // The low halves differ: 0x0A000001 for the internal form and 0x0000FFFF0A000001 for the
    // mapped one. Equality compares the bits, so code that mixes the two forms sees two different
    // hosts.
    EXPECT_NE(internal, mapped);
    EXPECT_TRUE(ostrum::IsIPv4Address(internal));
    EXPECT_TRUE(ostrum::IsIPv4Address(mapped));
    // Like an internal IPv4 address, ::1 has 96 leading zero bits and could pass for 0.0.0.1. It
    // must still count as IPv6, and so must the all-zero address.
    EXPECT_FALSE(ostrum::IsIPv4Address(ostrum::LocalhostIPv6Address));
    EXPECT_FALSE(ostrum::IsIPv4Address(InvalidIPAddress));

    EXPECT_TRUE(ostrum::LinkLocalLoopbackIPv6Address.IsLoopbackAddress());
    // Any index is accepted on fe80::1, unlike in operator==, which compares the index too.
    EXPECT_TRUE(IPAddress(1, kLinkLocal, 3).IsLoopbackAddress());
    EXPECT_TRUE(ostrum::LocalhostIPv4Address.IsLoopbackAddress());
    EXPECT_TRUE(ostrum::LocalhostIPv6Address.IsLoopbackAddress());
    EXPECT_FALSE(ostrum::ParseIPAddress("127.0.0.2").IsLoopbackAddress());
    EXPECT_FALSE(ostrum::ParseIPAddress("::ffff:127.0.0.1").IsLoopbackAddress());

    // Validity looks at the address bits alone, but equality includes the index. Comparing with
    // InvalidIPAddress is therefore no substitute for IsValid() when an index may be set.
    const IPAddress invalidWithIndex(0, 0, 3);
    EXPECT_FALSE(invalidWithIndex.IsValid());
    EXPECT_NE(invalidWithIndex, InvalidIPAddress);
}

TEST(IPAddress, KnowsMulticastAddresses)
{
    for (const char* text :
         {"ff02::1", "ff15::bead:cede:deed:feed", "239.255.255.250", "::ffff:239.255.255.250", "224.0.0.0"})
        EXPECT_TRUE(ostrum::ParseIPAddress(text).IsMulticast()) << text;
    // The low 32 bits of 2001:db8::e000:1 are 0xE0000001, the same as 224.0.0.1. The non-zero high
    // half must keep it from being taken for IPv4 multicast.
    for (const char* text : {"2001:db8::e000:1", "fe80::1", "240.0.0.0", "223.255.255.255", "::1"})
        EXPECT_FALSE(ostrum::ParseIPAddress(text).IsMulticast()) << text;
}

TEST(IPAddress, OrdersByHighHalfThenLowHalfThenIndex)
{
    // A low half of 9 loses to a high half of 1, since the high half is compared first.
    EXPECT_LT(IPAddress(9, 0), IPAddress(0, 1));
    EXPECT_LT(IPAddress(1, 1), IPAddress(2, 1));
    // The missing index sorts after a real one.
    EXPECT_LT(IPAddress(1, 1, 1), IPAddress(1, 1, kNone));
    EXPECT_LT(IPAddressAndPort(IPAddress(1, 1), 9), IPAddressAndPort(IPAddress(1, 1), 10));
    // The port decides only between equal addresses, so even 65535 on the smaller address sorts
    // first.
    EXPECT_LT(IPAddressAndPort(IPAddress(1, 1), 65535), IPAddressAndPort(IPAddress(2, 1), 1));
}

TEST(IPAddressSockAddr, MapsIPv4OnTheWayOutAndBackOnTheWayIn)
{
    ostrum::platform::SocketAddress socketAddress;
    socketAddress.family = ostrum::platform::AddressFamily::kIPv6;
    ostrum::IPAddressToSockAddr(ostrum::ParseIPAddress("10.0.0.1"), socketAddress);
    // Bytes are in network order: ten zeros, the two 0xFF bytes of the mapped prefix, then
    // 10.0.0.1.
    const std::array<uint8_t, 16> mapped = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 10, 0, 0, 1};
    EXPECT_EQ(socketAddress.bytes, mapped);
    // An address without an index goes out with scope 0.
    EXPECT_EQ(socketAddress.scopeId, 0u);

    IPAddress back;
    ostrum::SockAddrToIPAddress(socketAddress, back);
    EXPECT_EQ(back, IPAddress(0x0A000001, 0));

    ostrum::IPAddressToSockAddr(IPAddress(1, kLinkLocal, 4), socketAddress);
    EXPECT_EQ(socketAddress.scopeId, 4u);
    ostrum::SockAddrToIPAddress(socketAddress, back);
    EXPECT_EQ(back, IPAddress(1, kLinkLocal, 4));

    // The structure still holds scope 4 from the call before. It has to be overwritten, or ::1
    // would come back with an index.
    ostrum::IPAddressToSockAddr(ostrum::LocalhostIPv6Address, socketAddress);
    ostrum::SockAddrToIPAddress(socketAddress, back);
    EXPECT_EQ(back, ostrum::LocalhostIPv6Address);

    ostrum::platform::SocketAddress v4;
    v4.family = ostrum::platform::AddressFamily::kIPv4;
    // For the IPv4 family only the first four bytes carry the address.
    v4.bytes = {127, 0, 0, 1};
    ostrum::SockAddrToIPAddress(v4, back);
    EXPECT_EQ(back, ostrum::LocalhostIPv4Address);

    ostrum::platform::SocketAddress other; // another family leaves the address alone
    ostrum::SockAddrToIPAddress(other, back);
    EXPECT_EQ(back, ostrum::LocalhostIPv4Address);
}

// A text with the host and port it must give. Without brackets the last group of fe80::1:80
// belongs to the address, giving the low half 0x10080. Port 70000 wraps to 70000 - 65536 = 4464.
// Text after "]" is ignored, a trailing colon makes the address invalid, and a bad host still
// keeps its port.
struct HostAndPortCase
{
    const char* text;
    IPAddress address;
    uint16_t port;
};

TEST(IPAddressAndPortText, ReadsHostsPortsAndBrackets)
{
    // Differs from the ports in the table, so a result of 77 can only be the default.
    constexpr uint16_t kDefault = 77;
    const HostAndPortCase cases[] = {
        {"[fe80::1@4]:9000", IPAddress(1, kLinkLocal, 4), 9000},
        {"[::1]", ostrum::LocalhostIPv6Address, kDefault},
        {"[::1]junk", ostrum::LocalhostIPv6Address, kDefault},
        {"fe80::1:80", IPAddress(0x10080, kLinkLocal), kDefault},
        {"10.0.0.1:", InvalidIPAddress, kDefault},
        {"10.0.0.1:9000", IPAddress(0x0A000001, 0), 9000},
        {"10.0.0.1:70000", IPAddress(0x0A000001, 0), 4464},
        {"10.0.0.1", IPAddress(0x0A000001, 0), kDefault},
        {"not-an-address:5", InvalidIPAddress, 5},
    };
    for (const HostAndPortCase& c : cases)
    {
        SCOPED_TRACE(c.text);
        const IPAddressAndPort parsed(c.text, kDefault, false);
        EXPECT_EQ(parsed.GetIPAddress(), c.address);
        EXPECT_EQ(parsed.GetPort(), c.port);
    }
}

TEST(IPAddressAndPortText, PrintsPortsAfterTheAddress)
{
    const IPAddressAndPort v4(ostrum::ParseIPAddress("10.0.0.1"), 9000);
    EXPECT_EQ(Text(v4.ToString(true, true)), "10.0.0.1:9000");
    // The IPv6 style puts brackets around the address when a port follows, as the port's colon
    // could otherwise be read as part of the address.
    EXPECT_EQ(Text(v4.ToString(true, false)), "[::10.0.0.1]:9000");
    // The port is left out when the first argument is false, and also when it is zero, as the next
    // check shows.
    EXPECT_EQ(Text(v4.ToString(false, true)), "10.0.0.1");
    EXPECT_EQ(Text(IPAddressAndPort(v4.GetIPAddress(), 0).ToString()), "10.0.0.1");
    EXPECT_EQ(Text(IPAddressAndPort(IPAddress(1, kLinkLocal, 4), 9000).ToString()), "[fe80::1@4]:9000");
}

TEST(IPAddressAndPortFlattened, HasTheTwentyTwoByteLittleEndianForm)
{
    // Nearly all bytes of the low half differ and the high half ends in 0x11, so swapped halves or
    // a wrong byte order would show. Port 9000 is 0x2328 and is stored as 0x28, 0x23.
    const IPAddressAndPort value(IPAddress(0x0102030405060708, kLinkLocal | 0x11, 4), 9000);
    const std::array<uint8_t, 22> expected = {
        0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01, // low half
        0x11, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0xFE, // high half
        0x04, 0x00, 0x00, 0x00,                         // interface index
        0x28, 0x23,                                     // port
    };
    std::array<uint8_t, 22> flat{};
    value.Flatten(flat);
    EXPECT_EQ(flat, expected);

    IPAddressAndPort back;
    EXPECT_OK(back.Unflatten(flat));
    EXPECT_EQ(back, value);

    // One byte more than the form needs; the surplus is ignored. The four 0xFF bytes are the
    // missing index, and bytes 20 and 21 hold port 5.
    const std::array<uint8_t, 23> longer = {0x01, 0, 0, 0, 0, 0,    0,    0,    0,    0, 0,
                                            0,    0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 5};
    EXPECT_OK(back.Unflatten(longer));
    EXPECT_EQ(back, IPAddressAndPort(ostrum::LocalhostIPv6Address, 5));

    // One byte too few is refused, and the earlier value stays in place.
    EXPECT_EQ(back.Unflatten(std::span(flat).first(21)), ostrum::kBadData);
    EXPECT_EQ(back, IPAddressAndPort(ostrum::LocalhostIPv6Address, 5));
}

// Recomputes the address part of the hash independently: each field is hashed in little-endian
// form and the sums wrap at 32 bits. It must change together with the address hash.
uint32_t HashOfParts(const IPAddress& address)
{
    uint8_t index[4];
    uint8_t low[8];
    uint8_t high[8];
    ostrum::StoreLittleEndian(index, address.GetInterfaceIndex());
    ostrum::StoreLittleEndian(low, address.GetLowBits());
    ostrum::StoreLittleEndian(high, address.GetHighBits());
    return ostrum::HashBytes(index, 4) + ostrum::HashBytes(low, 8) + ostrum::HashBytes(high, 8);
}

TEST(IPAddressAndPortHash, SumsThePartHashesAndThePortAndNeverGivesAllOnes)
{
    const IPAddressAndPort some(IPAddress(0x0A000001, 0), 9000);
    EXPECT_EQ(some.HashCode(), HashOfParts(some.GetIPAddress()) + 9000);

    // Find an address whose part hashes leave a port-sized gap to 0xFFFFFFFF.
    for (uint64_t low = 1; low < 1000000; ++low)
    {
        const IPAddress address(low, 0);
        // The port that would lift the sum to exactly 0xFFFFFFFF. With part hashes of 0xFFFFFF00
        // the gap is 255, and port 255 would give all ones, which HashCode turns into 0.
        const uint32_t gap = UINT32_MAX - HashOfParts(address);
        // Only a gap that fits in 16 bits can be a port. About one address in 65536 should
        // qualify, so a million tries are ample.
        if (gap <= UINT16_MAX)
        {
            EXPECT_EQ(IPAddressAndPort(address, static_cast<uint16_t>(gap)).HashCode(), 0u);
            return;
        }
    }
    FAIL() << "no address found";
}

TEST(HostNameResolution, ReadsNumericTextWithoutALookup)
{
    EXPECT_EQ(ostrum::ResolveHostName("10.1.2.3", false, true), IPAddress(0x0A010203, 0));
    EXPECT_EQ(ostrum::ResolveHostName("fe80::1@4", false, true), IPAddress(1, kLinkLocal, 4));
    // This text passes IsDottedQuadText but the parser refuses it, and the answer is the invalid
    // address.
    EXPECT_EQ(ostrum::ResolveHostName("1.2.3.", false, true), InvalidIPAddress);
}

TEST(HostNameResolution, GivesLookedUpIPv4AnswersInTheMappedForm)
{
    // Every host file names localhost as 127.0.0.1; a lookup gives it mapped, unlike the text "127.0.0.1".
    const IPAddress looked = ostrum::ResolveHostName("localhost", false, false);
    EXPECT_EQ(looked, IPAddress(ostrum::kIPv4MappedBits | 0x7F000001, 0));
    // Numeric text is parsed into the internal form instead, so the same host compares unequal
    // depending on how it was named.
    EXPECT_NE(looked, ostrum::ResolveHostName("127.0.0.1", false, false));
    EXPECT_EQ(Text(looked.ToString()), "127.0.0.1");
    // The .invalid domain is reserved and never resolves.
    EXPECT_EQ(ostrum::ResolveHostName("no-such-host.invalid", false, true), InvalidIPAddress);
    EXPECT_EQ(IPAddressAndPort("localhost:80", 1, true).GetPort(), 80);
}

} // namespace
