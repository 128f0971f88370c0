#pragma once

#include "ostrum/net/IPAddress.h"

/// Keys for tests of table hashes.
namespace support
{

/// An address and port whose raw hash is 0xFFFFFFFF, which tables replace by 0: a key that holds one among other parts
/// shows whether the replacement is made once, on the key's total, or inside the part.
inline ostrum::IPAddressAndPort AddressAndPortHashingToAllOnes()
{
    return ostrum::IPAddressAndPort(ostrum::IPAddress(0x5976, 0), 20895);
}

} // namespace support
