#pragma once

#include "ostrum/base/Status.h"
#include "ostrum/message/ByteBuffer.h"
#include "ostrum/net/IPAddress.h"
#include "ostrum/text/String.h"
#include "zentcommon/UsingOstrum.h"

#include <cstdint>
#include <span>

/// The processor's meter packets and the interface through which a metering socket hands them to the message thread.
///
/// A meter packet is one UDP datagram: a 22-byte header, little-endian and unaligned, then the readings. Byte 0 is
/// 'G' for a plain body or 'Z' for a body that is one zlib stream, byte 1 is 'M'; then the system key (uint32), the
/// configuration, meter stream, packet role and packet-set size (one byte each), the sequence number and the sending
/// period (uint16 each) and the sender's system clock in nanoseconds (uint64). Offsets into a packet count from its
/// first header byte. Packets with the same packet key form a series, within which the sequence numbers count up and
/// wrap.
///
/// Plain values and a pure interface; nothing here locks.
namespace zentcommon
{

inline constexpr uint32_t kMeterPacketHeaderSize = 22;
inline constexpr uint8_t kPlainMeterPacketKind = 'G';
inline constexpr uint8_t kCompressedMeterPacketKind = 'Z';
inline constexpr uint8_t kMeterPacketMagic = 'M';

/// The stream that carries the system clock, and its role.
inline constexpr uint8_t kClockMeterStream = 255;
inline constexpr uint8_t kClockPacketRole = 0;

/// A packet whose sequence number is at most this far behind the last one of its series is late or repeated.
inline constexpr int32_t kSequenceWindow = 25;

/// The header of one meter packet.
struct UDPPacketHeaderInfo
{
    uint32_t systemID = 0;
    uint8_t configID = 0;
    uint8_t meterStreamID = 0;
    uint8_t packetRoleID = 0;
    uint8_t packetSetSize = 0;
    uint16_t packetSeqNum = 0;
    uint16_t period = 0;
    uint64_t sysClock = 0;

    /// Reads the first 22 bytes. "Bad Data", with the header unchanged, for fewer bytes or a wrong kind or magic.
    [[nodiscard]] status_t SetFromPacket(std::span<const uint8_t> packet);

    /// The key of the packet's series: set size, role, configuration and stream, from the top byte down.
    uint32_t GetPacketKey() const
    {
        return uint32_t{packetSetSize} << 24 | uint32_t{packetRoleID} << 16 | uint32_t{configID} << 8 | meterStreamID;
    }

    String ToString() const;

    friend bool operator==(const UDPPacketHeaderInfo&, const UDPPacketHeaderInfo&) = default;
};

/// Whether a packet of a known series is new. `lastSeqNum` is the series' reference: a packet 1 to 25 behind it
/// (or equal to it) is late or repeated and changes nothing; any other packet becomes the reference, and it is new
/// when it is ahead, counting modulo 65536. So a series that restarts far behind costs one packet.
[[nodiscard]] bool AcceptSequenceNumber(uint16_t& lastSeqNum, uint16_t seqNum);

/// One received packet: its sender, its header, the whole datagram (shared by reference, never copied) and the
/// run-time after which it counts as expired.
struct ReceivedMeterData
{
    IPAddressAndPort fromIP;
    UDPPacketHeaderInfo header;
    ByteBufferRef data;
    uint64_t expTime = 0;

    /// The datagram's bytes; empty without data.
    std::span<const uint8_t> GetBytes() const
    {
        return data ? std::span<const uint8_t>(data->GetBytes()) : std::span<const uint8_t>();
    }

    String ToString() const;
};

/// Where a metering socket delivers, on the dispatch thread. For each batch that its thread handed over:
/// BeginMeterDataBatch, MeterDataReceived for each packet in arrival order, EndMeterDataBatch. MeterDataExpired
/// when a series it saw has been silent for a second, SetStreamIsPanicked when the stream stops or starts delivering.
class IUDPPacketReceiver
{
public:
    virtual ~IUDPPacketReceiver() = default;

    virtual void BeginMeterDataBatch() = 0;
    virtual void MeterDataReceived(const ReceivedMeterData& packet) = 0;
    virtual void EndMeterDataBatch() = 0;
    virtual void MeterDataExpired() = 0;
    virtual void SetStreamIsPanicked(uint8_t meterStream, bool isPanicked) = 0;

protected:
    IUDPPacketReceiver() = default;
    IUDPPacketReceiver(const IUDPPacketReceiver&) = default;
    IUDPPacketReceiver& operator=(const IUDPPacketReceiver&) = default;
};

} // namespace zentcommon
