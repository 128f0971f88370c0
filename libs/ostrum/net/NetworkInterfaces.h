#pragma once

#include "ostrum/base/Status.h"
#include "ostrum/containers/BitChord.h"
#include "ostrum/containers/Queue.h"
#include "ostrum/net/IPAddress.h"
#include "ostrum/platform/NetworkInterfaces.h"
#include "ostrum/text/String.h"

#include <cstdint>

/// The computer's network interfaces, one record per interface address. Listings run on any thread; the only state
/// they keep is the process's remembered local address (the first address that any listing reported), which stands
/// in for loopback addresses where a peer needs a routable one.
namespace ostrum
{

using NetworkInterfaceType = platform::InterfaceType;

/// "Unknown", "Loopback", "Ethernet", ...; "Unknown" for codes beyond the table.
const char* GetNetworkInterfaceTypeName(uint32_t type);

/// One interface address. Plain value.
class NetworkInterfaceInfo
{
public:
    NetworkInterfaceInfo() = default;
    NetworkInterfaceInfo(const String& name, const String& description, const IPAddress& localAddress,
                         const IPAddress& netmask, const IPAddress& broadcastAddress, bool enabled, bool copper,
                         uint64_t macAddress, uint32_t type)
        : mName(name),
          mDescription(description),
          mLocalAddress(localAddress),
          mNetmask(netmask),
          mBroadcastAddress(broadcastAddress),
          mEnabled(enabled),
          mCopper(copper),
          mMacAddress(macAddress),
          mType(type)
    {
    }

    const String& GetName() const { return mName; }
    const String& GetDescription() const { return mDescription; }

    /// Its interface index is the adapter's IPv6 interface index, also for an IPv4 address.
    const IPAddress& GetLocalAddress() const { return mLocalAddress; }

    /// IPv4 only; the invalid address otherwise.
    const IPAddress& GetNetmask() const { return mNetmask; }
    const IPAddress& GetBroadcastAddress() const { return mBroadcastAddress; }

    bool IsEnabled() const { return mEnabled; }

    /// Whether the link is up.
    bool IsCopperDetected() const { return mCopper; }

    /// The 6-byte hardware address, first byte most significant; 0 for none.
    uint64_t GetMACAddress() const { return mMacAddress; }
    uint32_t GetNetworkInterfaceType() const { return mType; }

    /// "Name=[...] Description=[...] Type=[...] IP=[...] Netmask=[...] Broadcast=[...] MAC=[...] Enabled=...
    /// Copper=..."
    String ToString() const;

    bool operator==(const NetworkInterfaceInfo&) const = default;

private:
    String mName;
    String mDescription;
    IPAddress mLocalAddress;
    IPAddress mNetmask;
    IPAddress mBroadcastAddress;
    bool mEnabled = false;
    bool mCopper = false;
    uint64_t mMacAddress = 0;
    uint32_t mType = 0;
};

enum GNIIFlag : uint32_t
{
    GNII_IPV4,
    GNII_IPV6,
    GNII_LOOPBACK,
    GNII_NON_LOOPBACK,
    GNII_ENABLED,
    GNII_RESERVED_5,
    GNII_LOOPBACK_AS_LAST_RESORT,
    GNII_UNADDRESSED,
    NUM_GNII_FLAGS,
};

/// Which addresses a listing admits.
using GNIIFlags = BitChord<NUM_GNII_FLAGS, GNIIFlag>;

/// Bits 0 to 6, as most listings want.
inline constexpr GNIIFlags kDefaultGNIIFlags{GNII_IPV4,
                                             GNII_IPV6,
                                             GNII_LOOPBACK,
                                             GNII_NON_LOOPBACK,
                                             GNII_ENABLED,
                                             GNII_RESERVED_5,
                                             GNII_LOOPBACK_AS_LAST_RESORT};

/// Appends a record for each interface address that the flags admit; items already in `results` stay, and so do
/// those appended before a failure. A listing that adds nothing with GNII_LOOPBACK_AS_LAST_RESORT set lists again
/// with loopback admitted.
status_t ListNetworkInterfaces(Queue<NetworkInterfaceInfo>& results, GNIIFlags flags = kDefaultGNIIFlags);

/// The remembered local address, or the invalid address while no listing has reported one.
IPAddress GetRememberedLocalAddress();

} // namespace ostrum
