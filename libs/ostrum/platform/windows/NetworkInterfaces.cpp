/*
 * Lists the unicast addresses of the machine's network adapters and hands them one at a time to a
 * visitor. Two system queries are joined: the adapter list supplies names, hardware address, type
 * and link state, while the IPv4 interface list supplies netmask and broadcast address, matched by
 * address. Both lists are read in full before the first visit, so a failed query means that the
 * visitor is not called at all.
 */
#include "ostrum/platform/NetworkInterfaces.h"

#include "ostrum/platform/NativeSocketAddress.h"

#include "ostrum/base/Assert.h"

#include <cstdlib>
#include <cstring>

// Winsock 2 must come before windows.h, and each header after those it needs.
#include <winsock2.h>

#include <ws2tcpip.h>

#include <iphlpapi.h>

#include <windows.h>

namespace ostrum::platform
{
namespace
{

constexpr size_t kMaxListedInterfaces = 64;
constexpr int kMaxDescriptionBytes = 512;

struct TypeRow
{
    IFTYPE native;
    InterfaceType type;
};

constexpr TypeRow kTypeRows[] = {
    {IF_TYPE_SOFTWARE_LOOPBACK, InterfaceType::kLoopback},
    {IF_TYPE_ETHERNET_CSMACD, InterfaceType::kEthernet},
    {IF_TYPE_IEEE80211, InterfaceType::kWiFi},
    {IF_TYPE_ISO88025_TOKENRING, InterfaceType::kTokenRing},
    {IF_TYPE_PPP, InterfaceType::kPPP},
    {IF_TYPE_ATM, InterfaceType::kATM},
    {IF_TYPE_TUNNEL, InterfaceType::kTunnel},
    {IF_TYPE_IEEE1394, InterfaceType::kFireWire},
};

InterfaceType TypeFor(IFTYPE native)
{
    for (const TypeRow& row : kTypeRows)
        if (row.native == native)
            return row.type;
    return InterfaceType::kUnknown;
}

/// Interface entries may come without an address.
SocketAddress FromOptionalSockAddr(const sockaddr* from)
{
    return from == nullptr ? SocketAddress() : FromSockAddr(from);
}

// Equality here covers family, address bytes and scope, and leaves out other fields such as a
// port.
bool SameAddress(const SocketAddress& a, const SocketAddress& b)
{
    return a.family == b.family && a.bytes == b.bytes && a.scopeId == b.scopeId;
}

/// The IPv4 interface list, which alone reports netmasks and broadcast addresses.
struct InterfaceList
{
    INTERFACE_INFO entries[kMaxListedInterfaces];
    size_t count = 0;

    status_t Read()
    {
        // The socket serves only to carry the query; being AF_INET, it yields IPv4 interfaces.
        const SOCKET probe = WSASocketW(AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0, 0);
        if (probe == INVALID_SOCKET)
            return status_t("WSASocket() Failed");
        DWORD returned = 0;
        const int result =
            WSAIoctl(probe, SIO_GET_INTERFACE_LIST, nullptr, 0, entries, sizeof entries, &returned, nullptr, nullptr);
        // The error is saved before closesocket, which could replace it.
        const int error = WSAGetLastError();
        closesocket(probe);
        if (result != 0)
            return SocketErrorStatus(error);
        // The service reports bytes written, so three interfaces come back as three times the
        // entry size and give a count of 3.
        count = returned / sizeof(INTERFACE_INFO);
        return kSuccess;
    }

    // A record without a match, such as an IPv6 address, keeps the netmask and broadcast it came
    // with.
    void FindMaskAndBroadcast(InterfaceAddress& record) const
    {
        for (size_t i = 0; i < count; ++i)
        {
            if (SameAddress(FromSockAddr(&entries[i].iiAddress.Address), record.address))
            {
                record.netmask = FromSockAddr(&entries[i].iiNetmask.Address);
                record.broadcast = FromSockAddr(&entries[i].iiBroadcastAddress.Address);
                return;
            }
        }
    }
};

/// The adapter list, in a buffer that grows as the service asks.
class AdapterList
{
public:
    ~AdapterList() { std::free(mBuffer); }

    status_t Read()
    {
        constexpr ULONG kFlags =
            GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER | GAA_FLAG_SKIP_FRIENDLY_NAME;
        ULONG size = 0;
        // The first call passes no buffer and a size of 0, so it overflows and stores the needed
        // size. The list can grow between two calls, hence a loop rather than a single retry.
        for (;;)
        {
            const ULONG result = GetAdaptersAddresses(AF_UNSPEC, kFlags, nullptr, mBuffer, &size);
            if (result == NO_ERROR)
                return kSuccess;
            if (result != ERROR_BUFFER_OVERFLOW)
                return SocketErrorStatus(static_cast<int>(result));
            std::free(mBuffer);
            // Doubling leaves room for adapters that appear meanwhile: a request for 6000 bytes
            // allocates 12000.
            size *= 2;
            mBuffer = static_cast<IP_ADAPTER_ADDRESSES*>(std::malloc(size));
            if (mBuffer == nullptr)
            {
                OSTRUM_WARN_OUT_OF_MEMORY();
                return kOutOfMemory;
            }
        }
    }

    const IP_ADAPTER_ADDRESSES* First() const { return mBuffer; }

private:
    IP_ADAPTER_ADDRESSES* mBuffer = nullptr;
};

} // namespace

status_t VisitInterfaceAddresses(InterfaceAddressVisitor visit, void* context)
{
    InterfaceList interfaces;
    OSTRUM_RETURN_ON_ERROR(interfaces.Read());
    AdapterList adapters;
    OSTRUM_RETURN_ON_ERROR(adapters.Read());

    for (const IP_ADAPTER_ADDRESSES* adapter = adapters.First(); adapter != nullptr; adapter = adapter->Next)
    {
        char description[kMaxDescriptionBytes];
        // A description that does not convert, for example because it exceeds the buffer, becomes
        // empty rather than partial text.
        if (WideCharToMultiByte(CP_UTF8, 0, adapter->Description, -1, description, sizeof description, nullptr,
                                nullptr) == 0)
            description[0] = '\0';
        uint64_t mac = 0;
        // Packs the first byte highest, so 00:1A:2B:3C:4D:5E becomes 0x001A2B3C4D5E. Hardware
        // addresses of another length are reported as 0.
        if (adapter->PhysicalAddressLength == 6)
            for (int i = 0; i < 6; ++i)
                mac = (mac << 8) | adapter->PhysicalAddress[i];

        for (const IP_ADAPTER_UNICAST_ADDRESS* unicast = adapter->FirstUnicastAddress; unicast != nullptr;
             unicast = unicast->Next)
        {
            InterfaceAddress record;
            record.name = adapter->AdapterName;
            record.description = description;
            record.address = FromOptionalSockAddr(unicast->Address.lpSockaddr);
            interfaces.FindMaskAndBroadcast(record);
            record.ipv6InterfaceIndex = adapter->Ipv6IfIndex;
            record.linkUp = adapter->OperStatus == IfOperStatusUp;
            record.macAddress = mac;
            record.type = TypeFor(adapter->IfType);
            OSTRUM_RETURN_ON_ERROR(visit(context, record));
        }
    }
    return kSuccess;
}

} // namespace ostrum::platform
