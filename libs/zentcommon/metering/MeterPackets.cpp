/*
 * Decodes and checks the header of a meter packet, decides by sequence number whether a packet is
 * newer than the last one, and formats both header and received data as text.
 */
#include "zentcommon/metering/MeterPackets.h"

#include "ostrum/base/ByteReader.h"

namespace zentcommon
{

status_t UDPPacketHeaderInfo::SetFromPacket(std::span<const uint8_t> packet)
{
    ByteReader in(packet);
    uint8_t kind = 0;
    uint8_t magic = 0;
    // Filled locally and assigned only after the kind and magic checks, so a rejected packet
    // leaves this object unchanged.
    UDPPacketHeaderInfo header;
    OSTRUM_RETURN_ON_ERROR(in.Read(kind, magic, header.systemID, header.configID, header.meterStreamID,
                                   header.packetRoleID, header.packetSetSize, header.packetSeqNum, header.period,
                                   header.sysClock));
    if ((kind != kPlainMeterPacketKind && kind != kCompressedMeterPacketKind) || magic != kMeterPacketMagic)
        return kBadData;
    *this = header;
    return kSuccess;
}

String UDPPacketHeaderInfo::ToString() const
{
    return String("UDPPacketHeaderInfo:  systemID=%1 configID=%2 meterStreamID=%3 packetRoleID=%4 packetSetSize=%5 "
                  "packetSeqNum=%6 period=%7 sysClock=%8")
        .Arg(systemID, "%u")
        .Arg(configID, "%u")
        .Arg(meterStreamID, "%u")
        .Arg(packetRoleID, "%u")
        .Arg(packetSetSize, "%u")
        .Arg(packetSeqNum, "%u")
        .Arg(period, "%u")
        .Arg(sysClock, "%llu");
}

bool AcceptSequenceNumber(uint16_t& lastSeqNum, uint16_t seqNum)
{
    // The signed 16-bit difference survives wrap-around: from 65535 to 2 it is 3, which is newer.
    // A duplicate (0) or slightly late packet is refused and lastSeqNum stays. A jump further back
    // than the window is refused too, but moves lastSeqNum there, so the packets following it are
    // accepted.
    const auto distance = static_cast<int16_t>(static_cast<uint16_t>(seqNum - lastSeqNum));
    if (distance >= -kSequenceWindow && distance <= 0)
        return false;
    lastSeqNum = seqNum;
    return distance > 0;
}

String ReceivedMeterData::ToString() const
{
    return String("ReceivedMeterData:  fromIP=[%1] numBytes=%2 header=%3 expTime=%4")
        .Arg(fromIP.ToString())
        .Arg(data ? data->GetNumBytes() : 666u, "%u")
        .Arg(header.ToString())
        .Arg(expTime, "%llu");
}

} // namespace zentcommon
