#pragma once

#include "ostrum/base/Status.h"
#include "ostrum/containers/Hashtable.h"
#include "ostrum/containers/RefCountable.h"
#include "ostrum/message/Message.h"
#include "ostrum/net/IPAddress.h"
#include "ostrum/text/String.h"
#include "zentcommon/UsingOstrum.h"
#include "zentcommon/controlpoints/AddressTable.h"
#include "zentcommon/controlpoints/sets/BlockAddressSet.h"

#include <cstdint>

/// Where a processor system publishes its meter readings: the multicast target from which every meter stream's group
/// and port are derived, the system key that its meter packets carry, and for blocks of control-point addresses which
/// bytes of which packet of which stream hold their readings (the n-th address of a block, in the block's walking
/// order, takes the n-th reading). The processor sends it archived as the value of its meter-geometry point.
///
/// A geometry is filled once from an archive and then only read; holders keep copies. A target with the invalid
/// address or port 0 describes no meter streams. No synchronisation of its own.
///
/// Archive: "mg_mt" (one flattened IPAddressAndPort, 'IPaP'), "mg_sk" (int32 system key), and per block one item of
/// "mg_cps" (a flattened block, 'csi2') with one of "mg_mdl" (8 bytes of type 'mtdl': group, page, then the byte
/// offset, the reading count and the bytes per reading as little-endian uint16). The what code is not examined.
namespace zentcommon
{

/// Which readings of which packet belong to a block.
struct MeterDataLocation
{
    static constexpr uint32_t kTypeCode = 0x6D74646C; // 'mtdl'
    static constexpr uint32_t kFlattenedSize = 8;

    uint8_t group = 0;          ///< the meter stream whose packets carry the readings
    uint8_t page = 0;           ///< the packet role within that stream
    uint16_t byteOffset = 0;    ///< of the first reading, from byte 0 of the packet (header included)
    uint16_t numValues = 0;     ///< number of readings
    uint16_t bytesPerValue = 0; ///< size of one reading; reading i starts at byteOffset + i x bytesPerValue

    friend constexpr bool operator==(const MeterDataLocation&, const MeterDataLocation&) = default;

    String ToString() const;
};

/// Blocks as table keys: by their corners in order. Each corner is hashed as an address key, the second weighted by 3,
/// so a block and the one with its corners swapped are different keys that also hash apart.
struct BlockCornersKeyTraits
{
    static uint32_t Hash(const BlockAddressSet& block)
    {
        return AddressKeyTraits::Hash(block.corner[0]) + 3 * AddressKeyTraits::Hash(block.corner[1]);
    }
    static bool Equal(const BlockAddressSet& stored, const BlockAddressSet& key) { return stored.corner == key.corner; }
};

using MeterLocationTable = Hashtable<BlockAddressSet, MeterDataLocation, BlockCornersKeyTraits>;

class MeterGeometry : public RefCountable
{
public:
    MeterGeometry() = default;
    MeterGeometry(const MeterGeometry& other);
    MeterGeometry& operator=(const MeterGeometry& other);
    ~MeterGeometry() override = default;

    /// Replaces the content. A missing or malformed target or key reads as its default; the blocks end before the
    /// first pair that is missing, mistyped or short. "Out of Memory" keeps the pairs that could be stored.
    [[nodiscard]] status_t SetFromArchive(const Message& archive);

    /// Adds the fields of the archive, the blocks in table order; the first failing add ends it with its status.
    [[nodiscard]] status_t SaveToArchive(Message& archive) const;

    /// The group address and port of one meter stream: the target's address with the stream added to its low half
    /// (the target's address itself while the bug-fix toggle of ticket 10390 is on), and the port (target port +
    /// stream) mod 45536 + 20000. The invalid address with port 0 for a geometry without streams.
    IPAddressAndPort GetMulticastStreamLocation(uint8_t meterStream) const;

    /// The target, the key, one line per block and one per meter stream that a block uses.
    String ToString() const;

    /// Same target (address halves, interface index, port), same key and the same blocks with equal locations, in
    /// any order.
    bool operator==(const MeterGeometry& other) const;

    IPAddressAndPort MulticastTarget;
    uint32_t SystemKey = 0;
    MeterLocationTable locations;
};

} // namespace zentcommon
