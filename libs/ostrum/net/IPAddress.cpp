/*
 * Converts addresses among text, 16 network-order bytes, socket addresses and the two 64-bit
 * halves that an IPAddress holds. Text is split at "@" first, then offered to the OS as IPv6, and
 * only when that fails read here as four dotted fields. IPv4 gains the mapped marker on its way
 * into a socket address and loses it on the way back, so that received addresses take the same
 * form as dotted text. The address-and-port methods build on these conversions and add the port, a
 * hash and a 22-byte flat form.
 */
#include "ostrum/net/IPAddress.h"

#include "ostrum/base/ByteReader.h"
#include "ostrum/base/ByteWriter.h"
#include "ostrum/containers/HashKeyTraits.h"
#include "ostrum/net/HostNameResolution.h"
#include "ostrum/text/FormatText.h"
#include "ostrum/text/Numbers.h"

#include <cstring>
#include <string_view>

namespace ostrum
{
namespace
{

/// No numeric address text comes near this; longer texts are refused rather than cut.
constexpr size_t kMaxAddressTextSize = 256;

// Selects the upper 32 bits of a low half, where the mapped marker sits; the IPv4 address is in
// the bits it leaves out.
constexpr uint64_t kLowWordMask = 0xFFFFFFFF00000000;

/// Addresses are written most significant byte first.
uint64_t LoadBigEndian(const uint8_t* bytes, size_t count)
{
    // At most 8 bytes fit; with more, the first ones would be shifted out. The four bytes 7F 00 00
    // 01 give 0x7F000001.
    uint64_t value = 0;
    for (size_t i = 0; i < count; ++i)
        value = (value << 8) | bytes[i];
    return value;
}

void StoreBigEndian(uint8_t* bytes, uint64_t value)
{
    for (int i = 7; i >= 0; --i, value >>= 8)
        bytes[i] = static_cast<uint8_t>(value);
}

/// Copies `text` so that the OS gets a zero-terminated text; false when it does not fit.
bool CopyText(std::string_view text, std::span<char, kMaxAddressTextSize> out)
{
    // Equal sizes are refused too, because the zero byte needs a place: 255 characters fit, 256 do
    // not.
    if (text.size() >= out.size())
        return false;
    text.copy(out.data(), text.size());
    out[text.size()] = '\0';
    return true;
}

std::string_view ViewOf(const char* text)
{
    return text ? std::string_view(text) : std::string_view();
}

uint32_t ReadDottedQuad(std::string_view text, bool& complete)
{
    uint32_t bits = 0;
    int field = 0;
    for (; field < 4 && !text.empty(); ++field)
    {
        bits |= static_cast<uint32_t>(static_cast<uint8_t>(ParseInt32(text))) << (24 - 8 * field);
        const size_t dot = text.find('.');
        text = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
    }
    // "1.2.3." leaves no text after its third dot, so the loop stops at 3 fields and the text
    // counts as incomplete.
    complete = field == 4;
    return bits;
}

} // namespace

IPAddress IPAddress::FromBytes(const std::array<uint8_t, 16>& bytes, uint32_t interfaceIndex)
{
    // The constructor takes the low half first, hence the second 8 bytes come before the first 8.
    return {LoadBigEndian(bytes.data() + 8, 8), LoadBigEndian(bytes.data(), 8), interfaceIndex};
}

std::array<uint8_t, 16> IPAddress::GetBytes() const
{
    std::array<uint8_t, 16> bytes{};
    StoreBigEndian(bytes.data(), mHighBits);
    StoreBigEndian(bytes.data() + 8, mLowBits);
    return bytes;
}

bool IsIPv4Address(const IPAddress& address)
{
    if (!address.IsValid() || address.EqualsIgnoreInterfaceIndex(LocalhostIPv6Address))
        return false;
    const uint64_t top = address.GetLowBits() & kLowWordMask;
    return address.GetHighBits() == 0 && (top == 0 || top == kIPv4MappedBits);
}

bool IPAddress::IsLoopbackAddress() const
{
    return EqualsIgnoreInterfaceIndex(LocalhostIPv6Address) || EqualsIgnoreInterfaceIndex(LocalhostIPv4Address) ||
           EqualsIgnoreInterfaceIndex(LinkLocalLoopbackIPv6Address);
}

bool IPAddress::IsMulticast() const
{
    if ((mHighBits >> 56) == 0xFF)
        return true;
    if (mHighBits != 0)
        return false;
    uint64_t low = mLowBits;
    // Drops the mapped marker so that one range check serves both IPv4 forms: 0x0000FFFFE0000001
    // becomes 0xE0000001. Any bits above the marker survive and push the value out of the range.
    if ((low & 0x0000FFFF00000000) == 0x0000FFFF00000000)
        low &= ~uint64_t{0x0000FFFF00000000};
    return low >= 0xE0000000 && low <= 0xEFFFFFFF;
}

String IPAddress::ToString(bool preferIPv4Style) const
{
    return FormatIPAddress(*this, preferIPv4Style);
}

status_t IPAddress::SetIPAddressFromString(const char* text)
{
    const std::string_view whole = ViewOf(text);
    const size_t at = whole.find('@');
    // Without "@" this nonzero value goes on to ParseIPAddressText and overwrites an index the
    // address held before. "@0" passes 0 instead, which keeps the old index for an IPv6 result.
    uint32_t index = kNoInterfaceIndex;
    if (at != std::string_view::npos)
        index = static_cast<uint32_t>(StringToInt64(whole.substr(at + 1)));

    std::array<char, kMaxAddressTextSize> addressText;
    if (!CopyText(whole.substr(0, at), addressText))
        return kBadArgument;
    return ParseIPAddressText(addressText.data(), index, *this);
}

void FormatIPAddress(const IPAddress& address, bool preferIPv4Style, std::span<char, kIPAddressTextSize> out)
{
    if (preferIPv4Style && IsIPv4Address(address))
    {
        // The cast drops the mapped marker, which is why both IPv4 forms print alike. The longest
        // dotted text has 15 characters, so 16 bytes hold it with its zero byte.
        const auto bits = static_cast<uint32_t>(address.GetLowBits());
        FormatText(out.first(16), "%i.%i.%i.%i", static_cast<int>(bits >> 24), static_cast<int>((bits >> 16) & 0xFF),
                   static_cast<int>((bits >> 8) & 0xFF), static_cast<int>(bits & 0xFF));
        return;
    }
    platform::FormatNumericIPv6(address.GetBytes(), out);
    if (address.IsInterfaceIndexValid())
    {
        // The index is written over the zero byte of the address text. Numeric IPv6 text takes at
        // most 45 characters and "@4294967294" another 11, which stays within the 64 bytes.
        const size_t length = std::strlen(out.data());
        FormatText(out.subspan(length), "@%u", address.GetInterfaceIndex());
    }
}

String FormatIPAddress(const IPAddress& address, bool preferIPv4Style)
{
    std::array<char, kIPAddressTextSize> text;
    FormatIPAddress(address, preferIPv4Style, text);
    return String(text.data());
}

int ParseNumericAddressText(platform::AddressFamily family, const char* text, std::array<uint8_t, 16>& bytes)
{
    platform::SocketAddress parsed;
    if (text == nullptr || !platform::ParseNumericAddress(text, family, parsed))
        return -1;
    if (parsed.family == platform::AddressFamily::kIPv6)
    {
        bytes = parsed.bytes;
        return 1;
    }
    // An IPv4 result has its four bytes at the front of the parsed ones; they move to the end,
    // behind the FF FF marker.
    bytes = {};
    bytes[10] = 0xFF;
    bytes[11] = 0xFF;
    std::memcpy(bytes.data() + 12, parsed.bytes.data(), 4);
    return 1;
}

status_t ParseIPAddressText(const char* text, uint32_t interfaceIndex, IPAddress& address)
{
    std::array<uint8_t, 16> bytes;
    if (ParseNumericAddressText(platform::AddressFamily::kIPv6, text, bytes) == 1)
    {
        // Only the halves are copied, not the whole parsed address, so that an index of 0 leaves
        // the caller's index alone.
        const IPAddress parsed = IPAddress::FromBytes(bytes);
        address.SetHighBits(parsed.GetHighBits());
        address.SetLowBits(parsed.GetLowBits());
        if (interfaceIndex != 0)
            address.SetInterfaceIndex(interfaceIndex);
        return kSuccess;
    }
    // ReadDottedQuad does not validate its fields, so the check must come first. It lets "1.2.3."
    // through, which the completeness test below then refuses.
    if (!IsDottedQuadText(text))
        return kBadArgument;
    bool complete = false;
    const uint32_t bits = ReadDottedQuad(ViewOf(text), complete);
    if (!complete)
        return kBadArgument;
    address = IPAddress(bits, 0);
    return kSuccess;
}

IPAddress ParseIPAddress(const char* text)
{
    IPAddress address;
    return address.SetIPAddressFromString(text).IsSuccess() ? address : InvalidIPAddress;
}

bool IsDottedQuadText(const char* text)
{
    int dots = 0;
    int digits = 0;
    int value = 0;
    for (const char c : ViewOf(text))
    {
        if (c == '.')
        {
            // An empty field before a dot fails here, as in "1..2.3"; a field after the last dot
            // is not checked for digits.
            if (digits == 0 || ++dots > 3)
                return false;
            digits = 0;
            value = 0;
        }
        else if (c >= '0' && c <= '9')
        {
            value = value * 10 + (c - '0');
            // Checked at every digit, so the value never exceeds 2559 and cannot overflow. "256"
            // fails by value, "0001" by length.
            if (++digits > 3 || value > 255)
                return false;
        }
        else
            return false;
    }
    return dots == 3;
}

void IPAddressToSockAddr(const IPAddress& address, platform::SocketAddress& socketAddress)
{
    IPAddress bits = address;
    // Turns 0x0A000001 into 0x0000FFFF0A000001; an address already in mapped form stays the same.
    // Sockets know IPv4 only in this form among IPv6 addresses.
    if (IsIPv4Address(address))
        bits.SetLowBits(address.GetLowBits() | kIPv4MappedBits);
    socketAddress.bytes = bits.GetBytes();
    // Scope 0 means none to the socket API, while here kNoInterfaceIndex does; SockAddrToIPAddress
    // makes the opposite exchange.
    socketAddress.scopeId = address.IsInterfaceIndexValid() ? address.GetInterfaceIndex() : 0;
}

void SockAddrToIPAddress(const platform::SocketAddress& socketAddress, IPAddress& address)
{
    switch (socketAddress.family)
    {
        case platform::AddressFamily::kIPv4:
            address = IPAddress(LoadBigEndian(socketAddress.bytes.data(), 4), 0);
            break;
        case platform::AddressFamily::kIPv6:
        {
            address = IPAddress::FromBytes(
                socketAddress.bytes, socketAddress.scopeId == 0 ? IPAddress::kNoInterfaceIndex : socketAddress.scopeId);
            if (address.GetHighBits() == 0 && (address.GetLowBits() & kLowWordMask) == kIPv4MappedBits)
                address.SetLowBits(address.GetLowBits() & ~kLowWordMask);
            break;
        }
        case platform::AddressFamily::kOther: break;
    }
}

String IPAddressAndPort::ToString(bool includePort, bool preferIPv4Style) const
{
    std::array<char, kIPAddressTextSize> address;
    FormatIPAddress(mAddress, preferIPv4Style, address);
    if (!includePort || mPort == 0)
        return String(address.data());
    // The 8 extra characters are two brackets, a colon and up to five port digits; the zero byte
    // is already counted in kIPAddressTextSize.
    std::array<char, kIPAddressTextSize + 8> text;
    // The condition must match the one in FormatIPAddress: text with colons of its own needs
    // brackets to set the port apart.
    FormatText(text, preferIPv4Style && IsIPv4Address(mAddress) ? "%s:%u" : "[%s]:%u", address.data(),
               static_cast<unsigned>(mPort));
    return String(text.data());
}

void IPAddressAndPort::SetFromString(const char* text, uint16_t defaultPort, bool allowNameLookups)
{
    const std::string_view whole = ViewOf(text);
    std::string_view host = whole;
    uint16_t port = defaultPort;
    const auto startsPort = [](std::string_view rest) { return !rest.empty() && rest[0] >= '0' && rest[0] <= '9'; };

    const size_t close = whole.find(']');
    if (!whole.empty() && whole[0] == '[' && close != std::string_view::npos)
    {
        // For "[fe80::1]:80" the host is "fe80::1" and the port 80. Without a digit after the
        // colon, the default port stays.
        host = whole.substr(1, close - 1);
        const size_t colon = whole.find(':', close + 1);
        if (colon != std::string_view::npos && startsPort(whole.substr(colon + 1)))
            port = static_cast<uint16_t>(ParseInt64(whole.substr(colon + 1)));
    }
    else if (const size_t colon = whole.find(':'); colon != std::string_view::npos &&
                                                   whole.find(':', colon + 1) == std::string_view::npos &&
                                                   startsPort(whole.substr(colon + 1)))
    {
        // Reached only with exactly one colon, so a bare "fe80::1" is kept whole as the host and
        // not cut at a colon.
        host = whole.substr(0, colon);
        port = static_cast<uint16_t>(ParseInt64(whole.substr(colon + 1)));
    }

    std::array<char, kMaxAddressTextSize> hostText;
    if (!CopyText(host, hostText))
        mAddress = InvalidIPAddress;
    else if (allowNameLookups)
        mAddress = ResolveHostName(hostText.data(), false, true);
    else
        mAddress = ParseIPAddress(hostText.data());
    mPort = port;
}

uint32_t IPAddressAndPort::HashCode() const
{
    return ToTableHash(RawHashCode());
}

uint32_t IPAddressAndPort::RawHashCode() const
{
    // A plain sum gives addresses with swapped halves the same hash; the equality operator still
    // tells them apart.
    return HashInteger(mAddress.GetInterfaceIndex()) + HashInteger(mAddress.GetLowBits()) +
           HashInteger(mAddress.GetHighBits()) + mPort;
}

void IPAddressAndPort::Flatten(std::span<uint8_t, kFlattenedSize> out) const
{
    ByteWriter writer(out);
    // 8 + 8 + 4 + 2 bytes make up kFlattenedSize; Unflatten must read the fields in this same
    // order.
    writer.Write(mAddress.GetLowBits(), mAddress.GetHighBits(), mAddress.GetInterfaceIndex(), mPort);
}

status_t IPAddressAndPort::Unflatten(std::span<const uint8_t> bytes)
{
    ByteReader reader(bytes);
    // Read into locals first, so that input that is too short leaves the members untouched.
    uint64_t low = 0;
    uint64_t high = 0;
    uint32_t index = 0;
    uint16_t port = 0;
    OSTRUM_RETURN_ON_ERROR(reader.Read(low, high, index, port));
    mAddress = IPAddress(low, high, index);
    mPort = port;
    return kSuccess;
}

} // namespace ostrum
