#pragma once

#include "ostrum/base/Status.h"
#include "ostrum/platform/Sockets.h"

#include <cstdint>
#include <string_view>

/// The addresses of the computer's network adapters, as the OS reports them. Any thread; nothing is kept.
namespace ostrum::platform
{

/// The library's own interface type codes; their numbers are kept in records that others read.
enum class InterfaceType : uint32_t
{
    kUnknown,
    kLoopback,
    kEthernet,
    kWiFi,
    kTokenRing,
    kPPP,
    kATM,
    kTunnel,
    kBridge,
    kFireWire,
    kBluetooth,
    kBonded,
    kIrDA,
    kDialup,
    kSerial,
    kVLAN,
    kCellular,
};

/// One unicast address of one adapter. The texts stay valid only during the visit.
struct InterfaceAddress
{
    std::string_view name;
    std::string_view description; ///< UTF-8
    SocketAddress address;        ///< family kOther when the adapter reports none
    SocketAddress netmask;        ///< IPv4 only; family kOther when unknown
    SocketAddress broadcast;      ///< IPv4 only; family kOther when unknown
    uint32_t ipv6InterfaceIndex = 0;
    bool linkUp = false;
    uint64_t macAddress = 0; ///< the 6-byte hardware address, first byte most significant; 0 when there is none
    InterfaceType type = InterfaceType::kUnknown;
};

/// Called for each address, adapter by adapter in the OS's order. A failure stops the walk and is returned.
using InterfaceAddressVisitor = status_t (*)(void* context, const InterfaceAddress& address);

status_t VisitInterfaceAddresses(InterfaceAddressVisitor visit, void* context);

} // namespace ostrum::platform
