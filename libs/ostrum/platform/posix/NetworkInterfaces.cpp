/*
 * Lists the host's IPv4 and IPv6 addresses by walking the linked list from getifaddrs and handing
 * the visitor one record per address. The outer walk finds the first entry of each adapter name;
 * from there VisitAdapter gathers the adapter's addresses, so records of one adapter arrive
 * together. The hardware address and the type belong to the link, so they are read once per
 * adapter and copied into each of its records. The first failing visit ends the listing, and its
 * status is returned once the list is freed.
 */
#include "ostrum/platform/NetworkInterfaces.h"

#include "ostrum/platform/NativeSocketAddress.h"

#include <cstdio>
#include <cstring>

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#if defined(__linux__)
#include <linux/if_arp.h>
#include <linux/if_packet.h>
#endif

namespace ostrum::platform
{
namespace
{

/// Interface entries may come without an address.
SocketAddress FromOptionalSockAddr(const sockaddr* from)
{
    return from == nullptr ? SocketAddress() : FromSockAddr(from);
}

// Packet entries and entries without an address are passed over, so an adapter with neither an
// IPv4 nor an IPv6 address yields no record.
bool IsUnicastEntry(const ifaddrs* entry)
{
    return entry->ifa_addr != nullptr &&
           (entry->ifa_addr->sa_family == AF_INET || entry->ifa_addr->sa_family == AF_INET6);
}

bool SameName(const ifaddrs* a, const ifaddrs* b)
{
    return std::strcmp(a->ifa_name, b->ifa_name) == 0;
}

bool SysfsEntryExists(const char* name, const char* child)
{
    char path[128];
    const int length = std::snprintf(path, sizeof path, "/sys/class/net/%s/%s", name, child);
    struct stat info
    {
    };
    // snprintf returns the length that the whole path would have needed, so a path cut off by the
    // buffer counts as missing and is not looked up in its shortened form.
    return length > 0 && static_cast<size_t>(length) < sizeof path && stat(path, &info) == 0;
}

/// The hardware address and the type, which Linux reports in the adapter's packet entry.
struct LinkFacts
{
    uint64_t mac = 0;
    InterfaceType type = InterfaceType::kUnknown;
};

// Starts from the loopback flag and, on Linux, lets the adapter's first packet entry refine it.
// Without such an entry the address stays 0 and the type keeps what the flag gave.
LinkFacts ReadLinkFacts(const ifaddrs* list, const ifaddrs* adapter)
{
    LinkFacts facts;
    if (adapter->ifa_flags & IFF_LOOPBACK)
        facts.type = InterfaceType::kLoopback;
#if defined(__linux__)
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next)
    {
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_PACKET || !SameName(entry, adapter))
            continue;
        sockaddr_ll link{};
        std::memcpy(&link, entry->ifa_addr, sizeof link);
        // The first byte ends up highest: 02:00:00:00:00:01 becomes 0x020000000001. A hardware
        // address of another length leaves 0.
        if (link.sll_halen == 6)
            for (int i = 0; i < 6; ++i)
                facts.mac = (facts.mac << 8) | link.sll_addr[i];
        switch (link.sll_hatype)
        {
            case ARPHRD_LOOPBACK: facts.type = InterfaceType::kLoopback; break;
            case ARPHRD_ETHER:
                // Wi-Fi adapters commonly report the Ethernet type too; either of these sysfs
                // entries tells them apart.
                facts.type =
                    SysfsEntryExists(adapter->ifa_name, "wireless") || SysfsEntryExists(adapter->ifa_name, "phy80211")
                        ? InterfaceType::kWiFi
                        : InterfaceType::kEthernet;
                break;
            case ARPHRD_IEEE80211:
            case ARPHRD_IEEE80211_PRISM:
            case ARPHRD_IEEE80211_RADIOTAP: facts.type = InterfaceType::kWiFi; break;
            case ARPHRD_IEEE802_TR: facts.type = InterfaceType::kTokenRing; break;
            case ARPHRD_PPP: facts.type = InterfaceType::kPPP; break;
            case ARPHRD_ATM: facts.type = InterfaceType::kATM; break;
            case ARPHRD_IEEE1394: facts.type = InterfaceType::kFireWire; break;
            case ARPHRD_TUNNEL:
            case ARPHRD_TUNNEL6:
            case ARPHRD_SIT:
            case ARPHRD_IPGRE:
            case ARPHRD_IP6GRE:
            case ARPHRD_NONE: // tun devices
                facts.type = InterfaceType::kTunnel;
                break;
            default: break;
        }
        // Stopping at the first match keeps a second packet entry from being shifted into the same
        // address.
        break;
    }
#else
    (void)list;
#endif
    return facts;
}

status_t VisitAdapter(const ifaddrs* list, const ifaddrs* adapter, InterfaceAddressVisitor visit, void* context)
{
    const LinkFacts facts = ReadLinkFacts(list, adapter);
    // The walk may start at the adapter's own entry, since the caller passes the first one that
    // bears the name.
    for (const ifaddrs* entry = adapter; entry != nullptr; entry = entry->ifa_next)
    {
        if (!IsUnicastEntry(entry) || !SameName(entry, adapter))
            continue;
        InterfaceAddress record;
        record.name = entry->ifa_name;
        record.description = entry->ifa_name; // Linux keeps no description of its own
        record.address = FromOptionalSockAddr(entry->ifa_addr);
        if (record.address.family == AddressFamily::kIPv4)
        {
            record.netmask = FromOptionalSockAddr(entry->ifa_netmask);
            // The broadcast field shares its storage with the peer address of point-to-point
            // links, so the flag decides whether it may be read as a broadcast address.
            if (entry->ifa_flags & IFF_BROADCAST)
                record.broadcast = FromOptionalSockAddr(entry->ifa_broadaddr);
            // glibc puts the peer or own address where no broadcast address was configured. Report the limited
            // broadcast address then, as Windows does for every adapter; the listing turns it into the subnet's.
            if (record.broadcast.family != AddressFamily::kIPv4 || record.broadcast.bytes == record.address.bytes ||
                record.broadcast.bytes == SocketAddress().bytes)
            {
                record.broadcast.family = AddressFamily::kIPv4;
                record.broadcast.bytes = {0xFF, 0xFF, 0xFF, 0xFF};
            }
        }
        record.ipv6InterfaceIndex = if_nametoindex(entry->ifa_name);
        // IFF_UP says that the adapter is enabled, IFF_RUNNING that it is operational; an enabled
        // adapter without a carrier is reported as down.
        record.linkUp = (entry->ifa_flags & IFF_UP) && (entry->ifa_flags & IFF_RUNNING);
        record.macAddress = facts.mac;
        record.type = facts.type;
        OSTRUM_RETURN_ON_ERROR(visit(context, record));
    }
    return kSuccess;
}

} // namespace

status_t VisitInterfaceAddresses(InterfaceAddressVisitor visit, void* context)
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return StatusFromErrno();

    // getifaddrs gives all hardware entries, then all IPv4 and then all IPv6 addresses; adapters are visited in the
    // order in which they first appear, each with all of its addresses.
    status_t result;
    for (const ifaddrs* entry = list; entry != nullptr && result.IsSuccess(); entry = entry->ifa_next)
    {
        bool seen = false;
        // With entries eth0, wlan0, eth0 the third is skipped, because the visit started at the
        // first has covered it.
        for (const ifaddrs* earlier = list; earlier != entry && !seen; earlier = earlier->ifa_next)
            seen = SameName(earlier, entry);
        if (!seen)
            result = VisitAdapter(list, entry, visit, context);
    }
    freeifaddrs(list);
    return result;
}

} // namespace ostrum::platform
