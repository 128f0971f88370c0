#pragma once

#include "ostrum/net/IPAddress.h"

#include <ostream>

namespace ostrum
{

/// Failure messages show addresses as text, with the interface index, and the IPv4 form that they are in.
inline void PrintTo(const IPAddress& address, std::ostream* out)
{
    *out << FormatIPAddress(address, false).GetCharacters();
}

inline void PrintTo(const IPAddressAndPort& value, std::ostream* out)
{
    *out << value.ToString(true, false).GetCharacters();
}

} // namespace ostrum
