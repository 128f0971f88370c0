#pragma once

#include "ostrum/base/Hashing.h"
#include "ostrum/containers/Hashtable.h"
#include "zentcommon/UsingOstrum.h"
#include "zentcommon/controlpoints/ControlPointAddress.h"

#include <cstdint>

/// Tables keyed by control-point address. Every such table hashes an address by its 16 bytes, so that addresses
/// whose components merely sum alike (the address's own HashCode) fall into different buckets.
namespace zentcommon
{

struct AddressKeyTraits
{
    static uint32_t Hash(const ControlPointAddress& address)
    {
        return HashBytes(address.components.data(), sizeof address.components);
    }
    static bool Equal(const ControlPointAddress& stored, const ControlPointAddress& key) { return stored == key; }
};

template <typename V>
using AddressTable = Hashtable<ControlPointAddress, V, AddressKeyTraits>;

/// Tables keyed by pointers to addresses know a key by the address it points to, hashed as above, so pointers to
/// equal addresses are one key. The addresses must not change while they are keys.
template <typename V>
using AddressPointerTable =
    Hashtable<const ControlPointAddress*, V, PointeeKeyTraits<const ControlPointAddress, AddressKeyTraits>>;

} // namespace zentcommon
