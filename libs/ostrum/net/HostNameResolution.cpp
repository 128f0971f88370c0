/*
 * Turns host text into an address, trying the numeric readings before the blocking resolver. The
 * resolver reports answers one by one to a callback, which keeps one per family, and the choice
 * between families is made only once the lookup has ended.
 */
#include "ostrum/net/HostNameResolution.h"

namespace ostrum
{
namespace
{

/// The first answer of each family whose bits are not all zero.
struct Answers
{
    IPAddress ipv4;
    IPAddress ipv6;

    static void Keep(void* context, const platform::SocketAddress& answer)
    {
        Answers& answers = *static_cast<Answers*>(context);
        // An all-zero answer leaves the slot invalid, so a later answer of that family can still
        // fill it.
        if (answer.family == platform::AddressFamily::kIPv4 && !answers.ipv4.IsValid())
        {
            IPAddress address;
            SockAddrToIPAddress(answer, address);
            answers.ipv4 = IPAddress(address.GetLowBits() | kIPv4MappedBits, 0);
        }
        else if (answer.family == platform::AddressFamily::kIPv6 && !answers.ipv6.IsValid())
        {
            answers.ipv6 =
                IPAddress::FromBytes(answer.bytes, answer.scopeId == 0 ? IPAddress::kNoInterfaceIndex : answer.scopeId);
        }
    }
};

IPAddress ReadOrLookUp(const char* name, bool preferIPv6)
{
    std::array<uint8_t, 16> bytes;
    // Text that reads as IPv6 returns here whatever its value; a result equal to InvalidIPAddress
    // would otherwise pass the test below and be looked up.
    if (ParseNumericAddressText(platform::AddressFamily::kIPv6, name, bytes) == 1)
        return ParseIPAddress(name);

    const IPAddress parsed = ParseIPAddress(name);
    if (parsed != InvalidIPAddress || IsDottedQuadText(name))
        return parsed;

    Answers answers;
    if (name == nullptr || !platform::ResolveHostName(name, &Answers::Keep, &answers))
        return InvalidIPAddress;
    // Without an IPv4 answer this returns the IPv6 slot even if nothing filled it, which yields
    // the invalid address. With only IPv4, `preferIPv6` has no effect.
    if (!answers.ipv4.IsValid() || (preferIPv6 && answers.ipv6.IsValid()))
        return answers.ipv6;
    return answers.ipv4;
}

} // namespace

IPAddress ResolveHostName(const char* name, bool expandLoopback, bool preferIPv6)
{
    IPAddress result = ReadOrLookUp(name, preferIPv6);
    if (expandLoopback)
        result.ReplaceLoopbackWithLocalAddress();
    return result;
}

} // namespace ostrum
