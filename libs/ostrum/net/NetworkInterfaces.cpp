/*
 * Lists the interface addresses that the platform reports, filters them by flags and appends a
 * record for each one admitted. The platform calls Listing::Visit per address, which converts,
 * filters, appends and then offers the address to a process-wide, mutex-guarded memory that keeps
 * the first one. ReplaceLoopbackWithLocalAddress reads that memory and runs a listing of its own
 * only when it is still empty.
 */
#include "ostrum/net/NetworkInterfaces.h"

#include "ostrum/base/Immortal.h"
#include "ostrum/base/Mutex.h"
#include "ostrum/text/FormatText.h"

#include <array>
#include <iterator>

namespace ostrum
{
namespace
{

// Indexed by the numeric interface type, so the order must follow the enumeration; the assertion
// below checks the count, not the order.
constexpr const char* kTypeNames[] = {
    "Unknown",  "Loopback",  "Ethernet", "WiFi", "TokenRing", "PPP",    "ATM",  "Tunnel",   "Bridge",
    "FireWire", "Bluetooth", "Bonded",   "IrDA", "Dialup",    "Serial", "VLAN", "Cellular",
};
static_assert(std::size(kTypeNames) == static_cast<size_t>(NetworkInterfaceType::kCellular) + 1);

/// Listings on several threads may report at once; the first report wins.
class RememberedLocalAddress
{
public:
    IPAddress Get() const
    {
        const MutexGuard guard(mMutex);
        return mAddress;
    }

    void Offer(const IPAddress& address)
    {
        const MutexGuard guard(mMutex);
        if (mAddress == InvalidIPAddress)
            mAddress = address;
    }

private:
    Mutex mMutex{true};
    IPAddress mAddress;
};

RememberedLocalAddress& GetRemembered()
{
    static Immortal<RememberedLocalAddress> remembered;
    return *remembered;
}

IPAddress ToIPAddress(const platform::SocketAddress& socketAddress)
{
    // Any family other than IPv4 and IPv6 leaves this default in place, so the result is then the
    // invalid address.
    IPAddress address;
    SockAddrToIPAddress(socketAddress, address);
    return address;
}

bool IsAdmitted(const IPAddress& address, GNIIFlags flags)
{
    if (!flags.IsBitSet(GNII_ENABLED))
        return false;
    // Decided before the tests below, which would take an address without bits for a non-loopback
    // IPv6 one.
    if (address == InvalidIPAddress)
        return flags.IsBitSet(GNII_UNADDRESSED);
    const bool loopback = address.IsLoopbackAddress();
    if (!flags.IsBitSet(loopback ? GNII_LOOPBACK : GNII_NON_LOOPBACK))
        return false;
    return flags.IsBitSet(IsIPv4Address(address) ? GNII_IPV4 : GNII_IPV6);
}

/// Some platforms report the limited broadcast address; the subnet's own is the useful one.
IPAddress DirectedBroadcast(const IPAddress& address, const IPAddress& netmask, const IPAddress& broadcast)
{
    if (!IsIPv4Address(address) || !broadcast.EqualsIgnoreInterfaceIndex(IPAddress(0xFFFFFFFF, 0)))
        return broadcast;
    const auto mask = static_cast<uint32_t>(netmask.GetLowBits());
    const auto bits = static_cast<uint32_t>(address.GetLowBits());
    IPAddress directed = broadcast;
    directed.SetLowBits(static_cast<uint32_t>(~mask | (bits & mask)));
    return directed;
}

struct Listing
{
    Queue<NetworkInterfaceInfo>& results;
    GNIIFlags flags;

    static status_t Visit(void* context, const platform::InterfaceAddress& reported)
    {
        // The context is the Listing on the stack of ListNetworkInterfaces, valid only during that
        // call.
        const Listing& listing = *static_cast<const Listing*>(context);
        const IPAddress address = ToIPAddress(reported.address);
        if (!IsAdmitted(address, listing.flags))
            return kSuccess;

        const IPAddress netmask = ToIPAddress(reported.netmask);
        // The index goes on a copy after the admission test, because comparing with
        // InvalidIPAddress looks at the index too.
        IPAddress local = address;
        local.SetInterfaceIndex(reported.ipv6InterfaceIndex);
        const NetworkInterfaceInfo record(
            String(reported.name.data(), static_cast<uint32_t>(reported.name.size())),
            String(reported.description.data(), static_cast<uint32_t>(reported.description.size())), local, netmask,
            DirectedBroadcast(address, netmask, ToIPAddress(reported.broadcast)), true, reported.linkUp,
            reported.macAddress, static_cast<uint32_t>(reported.type));
        if (listing.results.Append(record) == nullptr)
            return kOutOfMemory;
        // Offered only once the record is in the queue, so filtered addresses are never
        // remembered.
        GetRemembered().Offer(local);
        return kSuccess;
    }
};

void AppendAddress(String& text, const IPAddress& address)
{
    // IPv6 style even for IPv4, because the dotted style would leave out the interface index.
    text += FormatIPAddress(address, false);
}

} // namespace

const char* GetNetworkInterfaceTypeName(uint32_t type)
{
    return type < std::size(kTypeNames) ? kTypeNames[type] : kTypeNames[0];
}

String NetworkInterfaceInfo::ToString() const
{
    String text("Name=[");
    text += mName;
    text += "] Description=[";
    text += mDescription;
    text += "] Type=[";
    text += GetNetworkInterfaceTypeName(mType);
    text += "] IP=[";
    AppendAddress(text, mLocalAddress);
    text += "] Netmask=[";
    AppendAddress(text, mNetmask);
    text += "] Broadcast=[";
    AppendAddress(text, mBroadcastAddress);
    text += "] MAC=[";
    if (mMacAddress == 0)
        text += "None";
    else
    {
        // Six pairs of digits, five colons and the zero byte make 18. The value 0x001A2B3C4D5E
        // prints as "00:1a:2b:3c:4d:5e".
        std::array<char, 18> mac;
        FormatText(mac, "%02x:%02x:%02x:%02x:%02x:%02x", static_cast<unsigned>(mMacAddress >> 40 & 0xFF),
                   static_cast<unsigned>(mMacAddress >> 32 & 0xFF), static_cast<unsigned>(mMacAddress >> 24 & 0xFF),
                   static_cast<unsigned>(mMacAddress >> 16 & 0xFF), static_cast<unsigned>(mMacAddress >> 8 & 0xFF),
                   static_cast<unsigned>(mMacAddress & 0xFF));
        text += mac.data();
    }
    text += "] Enabled=";
    text += mEnabled ? "true" : "false";
    text += " Copper=";
    text += mCopper ? "true" : "false";
    return text;
}

status_t ListNetworkInterfaces(Queue<NetworkInterfaceInfo>& results, GNIIFlags flags)
{
    // The queue may already hold items, so "nothing found" means no growth rather than an empty
    // queue.
    const uint32_t before = results.GetNumItems();
    Listing listing{results, flags};
    OSTRUM_RETURN_ON_ERROR(platform::VisitInterfaceAddresses(&Listing::Visit, &listing));
    if (results.GetNumItems() == before && flags.IsBitSet(GNII_LOOPBACK_AS_LAST_RESORT))
    {
        // Clearing the bit first limits the recursion to one further listing. The flags are a
        // copy, so the caller's stay as they were.
        flags.ClearBit(GNII_LOOPBACK_AS_LAST_RESORT);
        flags.SetBit(GNII_LOOPBACK);
        return ListNetworkInterfaces(results, flags);
    }
    return kSuccess;
}

IPAddress GetRememberedLocalAddress()
{
    return GetRemembered().Get();
}

void IPAddress::ReplaceLoopbackWithLocalAddress()
{
    if (!IsLoopbackAddress())
        return;
    if (GetRememberedLocalAddress() == InvalidIPAddress)
    {
        // The records are thrown away; the listing runs for the address that Visit offers on the
        // way. Its status can be ignored because the memory is read again below, and a loopback
        // address simply stays when nothing was learned.
        Queue<NetworkInterfaceInfo> ignored;
        (void)ListNetworkInterfaces(ignored, {GNII_IPV6, GNII_NON_LOOPBACK, GNII_ENABLED});
    }
    const IPAddress remembered = GetRememberedLocalAddress();
    if (remembered != InvalidIPAddress)
        *this = remembered;
}

} // namespace ostrum
