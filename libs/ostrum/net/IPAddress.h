#pragma once

#include "ostrum/base/FourCC.h"
#include "ostrum/base/Status.h"
#include "ostrum/platform/Sockets.h"
#include "ostrum/text/String.h"

#include <array>
#include <cstdint>
#include <span>

/// The one address type of the library: 128 bits of IPv6 address and an interface (scope) index. IPv4 addresses live
/// in it too, in two forms that print alike but compare unequal: the internal form ::a.b.c.d, which dotted text and
/// socket addresses give, and the mapped form ::ffff:a.b.c.d, which name lookups give. Plain values; any thread.
namespace ostrum
{

class IPAddress
{
public:
    static constexpr uint32_t kNoInterfaceIndex = UINT32_MAX;

    /// The invalid address.
    constexpr IPAddress() = default;

    /// `lowBits` are the last 8 address bytes read big-endian, `highBits` the first 8.
    constexpr IPAddress(uint64_t lowBits, uint64_t highBits, uint32_t interfaceIndex = kNoInterfaceIndex)
        : mLowBits(lowBits), mHighBits(highBits), mInterfaceIndex(interfaceIndex)
    {
    }

    /// The 16 address bytes in network order.
    static IPAddress FromBytes(const std::array<uint8_t, 16>& bytes, uint32_t interfaceIndex = kNoInterfaceIndex);
    std::array<uint8_t, 16> GetBytes() const;

    constexpr uint64_t GetLowBits() const { return mLowBits; }
    constexpr uint64_t GetHighBits() const { return mHighBits; }
    constexpr uint32_t GetInterfaceIndex() const { return mInterfaceIndex; }
    constexpr bool IsInterfaceIndexValid() const { return mInterfaceIndex != kNoInterfaceIndex; }
    void SetLowBits(uint64_t bits) { mLowBits = bits; }
    void SetHighBits(uint64_t bits) { mHighBits = bits; }
    void SetInterfaceIndex(uint32_t index) { mInterfaceIndex = index; }

    /// Whether the 128 bits are the same, whatever the interface indices.
    constexpr bool EqualsIgnoreInterfaceIndex(const IPAddress& other) const
    {
        return mLowBits == other.mLowBits && mHighBits == other.mHighBits;
    }

    /// Not all-zero bits; the interface index is not looked at.
    constexpr bool IsValid() const { return mLowBits != 0 || mHighBits != 0; }

    /// ::1, the internal 127.0.0.1 and fe80::1 only; not 127.0.0.2 nor ::ffff:127.0.0.1.
    bool IsLoopbackAddress() const;

    /// ff00::/8, and 224.0.0.0 to 239.255.255.255 in either IPv4 form.
    bool IsMulticast() const;

    /// In place of a loopback address, the local address that interface listings have taught the process, interface
    /// index included; unchanged when none is known. May list the interfaces.
    void ReplaceLoopbackWithLocalAddress();

    /// As FormatIPAddress.
    String ToString(bool preferIPv4Style = true) const;

    /// Numeric IPv4 or IPv6 text, optionally with "@" and a decimal interface index. "Bad Argument" leaves the address
    /// as it was.
    status_t SetIPAddressFromString(const char* text);

    friend constexpr bool operator==(const IPAddress&, const IPAddress&) = default;

    /// High half, then low half, then interface index, all unsigned.
    friend constexpr bool operator<(const IPAddress& a, const IPAddress& b)
    {
        if (a.mHighBits != b.mHighBits)
            return a.mHighBits < b.mHighBits;
        if (a.mLowBits != b.mLowBits)
            return a.mLowBits < b.mLowBits;
        return a.mInterfaceIndex < b.mInterfaceIndex;
    }

private:
    uint64_t mLowBits = 0;
    uint64_t mHighBits = 0;
    uint32_t mInterfaceIndex = kNoInterfaceIndex;
};

inline constexpr IPAddress InvalidIPAddress{};
inline constexpr IPAddress LocalhostIPv4Address{0x7F000001, 0};
inline constexpr IPAddress LocalhostIPv6Address{1, 0};
inline constexpr IPAddress LinkLocalLoopbackIPv6Address{1, 0xFE80000000000000};

/// The low half of the mapped form ::ffff:0.0.0.0.
inline constexpr uint64_t kIPv4MappedBits = 0x0000FFFF00000000;

/// Either IPv4 form; never ::1 nor the all-zero address.
bool IsIPv4Address(const IPAddress& address);

/// Room for any text that FormatIPAddress writes, with its zero byte.
inline constexpr size_t kIPAddressTextSize = 64;

/// Dotted text for an IPv4 address when `preferIPv4Style` is set (no interface index then); otherwise the OS's
/// numeric IPv6 text of the 128 bits as they are, followed by "@" and the index when there is one. Empty on failure.
void FormatIPAddress(const IPAddress& address, bool preferIPv4Style, std::span<char, kIPAddressTextSize> out);
String FormatIPAddress(const IPAddress& address, bool preferIPv4Style = true);

/// Reads numeric text without the "@" part. An IPv6 result sets both halves and, unless `interfaceIndex` is 0, the
/// index; dotted text gives the internal IPv4 form without an index. "Bad Argument" leaves `address` unchanged.
status_t ParseIPAddressText(const char* text, uint32_t interfaceIndex, IPAddress& address);

/// The address that SetIPAddressFromString reads, or the invalid address.
IPAddress ParseIPAddress(const char* text);

/// Four decimal fields of at most three digits and at most 255, split by three dots. A text that ends in its third
/// dot passes too.
bool IsDottedQuadText(const char* text);

/// The OS's numeric reading of `text` for `family` as 16 address bytes (IPv4 results mapped). 1 on success, else -1.
int ParseNumericAddressText(platform::AddressFamily family, const char* text, std::array<uint8_t, 16>& bytes);

/// Fills the address bytes and the scope of an IPv6 socket address (IPv4 addresses in the mapped form); the family
/// and the port are the caller's.
void IPAddressToSockAddr(const IPAddress& address, platform::SocketAddress& socketAddress);

/// IPv4 and IPv6 socket addresses only; `address` stays as it was for any other family. Mapped addresses come back
/// in the internal IPv4 form.
void SockAddrToIPAddress(const platform::SocketAddress& socketAddress, IPAddress& address);

/// An address and a port (0 for none).
class IPAddressAndPort
{
public:
    static constexpr uint32_t kTypeCode = FourCC("IPaP");
    static constexpr size_t kFlattenedSize = 22;

    constexpr IPAddressAndPort() = default;
    constexpr IPAddressAndPort(const IPAddress& address, uint16_t port) : mAddress(address), mPort(port) {}

    /// As SetFromString.
    IPAddressAndPort(const char* text, uint16_t defaultPort, bool allowNameLookups)
    {
        SetFromString(text, defaultPort, allowNameLookups);
    }

    constexpr const IPAddress& GetIPAddress() const { return mAddress; }
    constexpr uint16_t GetPort() const { return mPort; }
    void SetIPAddress(const IPAddress& address) { mAddress = address; }
    void SetPort(uint16_t port) { mPort = port; }

    /// "[address]:port", or "a.b.c.d:port" for IPv4 in IPv4 style; the address alone without a port.
    String ToString(bool includePort = true, bool preferIPv4Style = true) const;

    /// Reads "host", "host:port" or "[host]:port"; a host name is looked up only when allowed. A port above 65535 is
    /// taken modulo 65536; an unreadable host gives the invalid address.
    void SetFromString(const char* text, uint16_t defaultPort, bool allowNameLookups);

    /// The hash under which hash tables keep these keys; never 0xFFFFFFFF.
    uint32_t HashCode() const;

    /// The hash before tables replace 0xFFFFFFFF by 0. Keys that hold an address and port among other parts add this
    /// one, so that the replacement is made once, on their total.
    uint32_t RawHashCode() const;

    /// Low half, high half, interface index and port, little-endian.
    void Flatten(std::span<uint8_t, kFlattenedSize> out) const;

    /// "Bad Data" for fewer than 22 bytes, leaving the value unchanged; further bytes are ignored.
    status_t Unflatten(std::span<const uint8_t> bytes);

    friend constexpr bool operator==(const IPAddressAndPort&, const IPAddressAndPort&) = default;
    friend constexpr bool operator<(const IPAddressAndPort& a, const IPAddressAndPort& b)
    {
        if (a.mAddress == b.mAddress)
            return a.mPort < b.mPort;
        return a.mAddress < b.mAddress;
    }

private:
    IPAddress mAddress;
    uint16_t mPort = 0;
};

} // namespace ostrum
