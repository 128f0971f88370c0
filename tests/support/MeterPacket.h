#pragma once

#include "ostrum/base/ByteWriter.h"
#include "support/Bytes.h"

#include <cstdint>

namespace support
{

/// The 22 header bytes of a meter packet, as the processor sends them: kind and 'M', system key, configuration,
/// stream, role, packet-set size, sequence number, period and system clock, little-endian.
struct MeterHeader
{
    char kind = 'G';
    uint32_t system = 0;
    uint8_t configuration = 1;
    uint8_t stream = 0;
    uint8_t role = 0;
    uint8_t setSize = 1;
    uint16_t seq = 1;
    uint16_t period = 10;
    uint64_t clock = 0;
};

/// A meter packet written field by field: the header, then the body.
inline Bytes MeterPacket(const MeterHeader& header, const Bytes& body = {})
{
    Bytes bytes(22);
    ostrum::ByteWriter out(bytes.data(), bytes.size());
    out.Write(static_cast<uint8_t>(header.kind), uint8_t{'M'}, header.system, header.configuration, header.stream,
              header.role, header.setSize, header.seq, header.period, header.clock);
    return Join({bytes, body});
}

} // namespace support
