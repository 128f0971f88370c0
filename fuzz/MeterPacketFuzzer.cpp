// Reads every input as a run of meter packets that the metering sockets hand to the multicast meter gateway, each
// behind a control byte and a uint16 size: bits 0 and 1 of the control byte pick one of four senders, bits 2 to 4 how
// many tenths of a second pass before it arrives, bit 5 ends the batch after it, bit 6 lets the series expire and bit
// 7 reports the stream stopped (or delivering again). The gateway serves a simulated system's meters and a few points
// of other kinds, all subscribed, and the clock. No packet may make it read outside the packet, crash, or allocate
// without bound.

#include "FuzzSeeds.h"
#include "PlainMeterStreams.h"
#include "ostrum/base/ByteReader.h"
#include "ostrum/base/ByteWriter.h"
#include "ostrum/base/Clock.h"
#include "ostrum/base/Log.h"
#include "ostrum/message/ByteBuffer.h"
#include "simulator/MeterStreams.h"
#include "support/FakeClock.h"
#include "zentcommon/controlpoints/ControlPointKeywords.h"
#include "zentcommon/controlpoints/sets/BlockAddressSet.h"
#include "zentcommon/controlpoints/sets/ListAddressSet.h"
#include "zentcommon/metering/MeterPackets.h"
#include "zentcommon/metering/UDPMulticastUpdateGateway.h"

#include <cstdint>
#include <vector>

namespace
{

using namespace zentcommon;

constexpr uint8_t kEndBatchBit = 0x20;
constexpr uint8_t kExpireBit = 0x40;
constexpr uint8_t kPanicBit = 0x80;
constexpr uint16_t kTargetPort = 30000;

simulator::MeterSettings SimulatedMeters()
{
    simulator::MeterSettings settings;
    settings.targetPort = kTargetPort;
    return settings;
}

ControlPointAddress Point(std::initializer_list<const char*> names, std::initializer_list<int16_t> indices)
{
    ControlPointAddress address;
    size_t i = 0;
    for (const char* name : names)
        address[i++] = FindKeywordToken(name).value_or(0);
    for (const int16_t index : indices)
        address[i++] = index;
    return address;
}

/// The simulated system's geometry, with blocks of other kinds of readings on stream 2 (wider ones, one written
/// last to first) and one that runs past the end of any packet.
MeterGeometry Geometry()
{
    MeterGeometry geometry;
    if (const ostrum::ConstRef<ostrum::Message> archive =
            simulator::MeterStreams(SimulatedMeters()).GetGeometryValue().GetMessage())
        (void)geometry.SetFromArchive(*archive);
    const auto add = [&](const ControlPointAddress& first, const ControlPointAddress& last, MeterDataLocation where)
    { (void)geometry.locations.Put(BlockAddressSet(first, last), where); };
    add(Point({"Input", "Dynamics", "Meter"}, {2}), Point({"Input", "Dynamics", "Meter"}, {1}), {2, 1, 22, 2, 1});
    add(Point({"GPIO", "Analog", "Input", "Voltage"}, {1, 1}), Point({"GPIO", "Analog", "Input", "Voltage"}, {1, 1}),
        {2, 1, 24, 1, 2});
    add(Point({"GPIO", "Digital", "Input", "Active"}, {1, 1}), Point({"GPIO", "Digital", "Input", "Active"}, {1, 2}),
        {2, 1, 26, 2, 1});
    add(Point({"System", "TimeCode"}, {0}), Point({"System", "TimeCode"}, {0}), {2, 1, 28, 1, 4});
    add(Point({"AES", "Receive", "Rate"}, {1, 1}), Point({"AES", "Receive", "Rate"}, {1, 1}), {2, 1, 32, 1, 2});
    add(Point({"Aux", "Meter"}, {1}), Point({"Aux", "Meter"}, {4}), {2, 2, 60000, 4, 4});
    return geometry;
}

class Subscriber : public IControlPointValueSubscriber
{
public:
    void ControlPointValueUpdated(const ControlPointAddress&, const ControlPointValue& value) override
    {
        (void)value.ToString(true);
    }
};

const IPAddressAndPort kSenders[] = {
    IPAddressAndPort(IPAddress(0x0A000001, 0), 4000), IPAddressAndPort(IPAddress(0x0A000002, 0), 4000),
    IPAddressAndPort(IPAddress(1, 0xFE80000000000000ull, 1), 4000), IPAddressAndPort(IPAddress(0x0A000001, 0), 4001)};

fuzz::Seed Packet(uint8_t control, uint8_t kind, uint8_t stream, uint8_t role, uint16_t sequence,
                  const std::vector<uint8_t>& body)
{
    fuzz::Seed record(3 + kMeterPacketHeaderSize);
    ostrum::ByteWriter out(record.data(), record.size());
    out.Write(control, static_cast<uint16_t>(kMeterPacketHeaderSize + body.size()), kind, kMeterPacketMagic,
              SimulatedMeters().systemKey, uint8_t{0}, stream, role, uint8_t{2}, sequence, uint16_t{50},
              uint64_t{123456789});
    record.insert(record.end(), body.begin(), body.end());
    return record;
}

} // namespace

void fuzz::WriteFuzzSeeds(std::vector<Seed>& seeds)
{
    const std::vector<uint8_t> levels = {90, 84, 0, 127, 60, 30, 10, 1};
    const std::vector<uint8_t> others = {0x7F, 0x8A, 0xFF, 0x03, 0x02, 0x00, 0xFB, 0xFF, 0xFF, 0xFF, 0x34, 0x12};
    Seed run;
    for (const Seed& packet :
         {Packet(0, 'G', 0, 0, 1, levels), Packet(0, 'G', 0, 1, 1, levels), Packet(kEndBatchBit, 'G', 255, 0, 1, {}),
          Packet(1 << 2, 'Z', 0, 0, 2, simulator::MeterStreams::DeflateReadings(levels)),
          Packet(kEndBatchBit, 'G', 2, 1, 7, others), Packet(kExpireBit | (7 << 2), 'G', 0, 0, 1, levels),
          Packet(kPanicBit | kEndBatchBit, 'G', 0, 1, 3, levels)})
        run.insert(run.end(), packet.begin(), packet.end());
    seeds.push_back(run);
    seeds.push_back(Packet(kEndBatchBit, 'Z', 2, 1, 9, simulator::MeterStreams::DeflateReadings(others)));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const MeterGeometry geometry = Geometry();
    // Each stop or restart of a stream that the input reports is logged at Info: print only warnings and errors.
    static const bool quiet = (ostrum::SetConsoleLogLevel(ostrum::LogLevel::Warning), true);
    (void)quiet;
    support::FakeClock clock(1000);
    fuzz::PlainMeterStreams provider;
    const ostrum::Ref<UDPMulticastUpdateGateway> gateway(new UDPMulticastUpdateGateway(geometry, &provider));
    Subscriber subscriber;
    subscriber.SetControlPointGateway(gateway.GetItemPointer());
    gateway->RegisterSubscriber(&subscriber, true);
    gateway->UpstreamGatewayConnected();
    ListAddressSet everything;
    for (const auto* entry = geometry.locations.GetFirstEntry(); entry != nullptr;
         entry = geometry.locations.GetNextEntry(entry))
    {
        BlockAddressSet block = entry->GetKey();
        AddressSetIterator addresses;
        if (block.GetIterator(addresses).IsSuccess())
            while (const ControlPointAddress* address = addresses->GetNextAddress())
                (void)everything.GetAddresses().Append(*address);
    }
    (void)gateway->AddMixerSubscription(everything, &subscriber);
    gateway->SetClockSubscriber(&subscriber, true);

    // As the metering sockets' dispatch calls it.
    IUDPPacketReceiver& receiver = *gateway;
    bool panicked = false;
    ostrum::ByteReader in(data, size);
    receiver.BeginMeterDataBatch();
    while (!in.IsAtEnd())
    {
        uint8_t control = 0;
        uint16_t length = 0;
        if (in.Read(control, length).IsError())
            break;
        const std::span<const uint8_t> bytes = in.ReadAtMost(length);
        clock.Advance(((control >> 2) & 7) * 100000u);

        // What a metering socket passes on: a packet whose header reads, in the buffer it was received into.
        ReceivedMeterData packet;
        packet.fromIP = kSenders[control & 3];
        if (packet.header.SetFromPacket(bytes).IsSuccess())
        {
            packet.data = ostrum::ObtainByteBuffer(static_cast<uint32_t>(bytes.size()), bytes.data());
            packet.expTime = ostrum::GetRunTimeMicros() + 1000000;
            if (packet.data)
                receiver.MeterDataReceived(packet);
        }
        if ((control & kEndBatchBit) != 0)
        {
            receiver.EndMeterDataBatch();
            receiver.BeginMeterDataBatch();
        }
        if ((control & kExpireBit) != 0)
            receiver.MeterDataExpired();
        if ((control & kPanicBit) != 0)
        {
            panicked = !panicked;
            receiver.SetStreamIsPanicked(packet.header.meterStreamID, panicked);
        }
    }
    receiver.EndMeterDataBatch();
    gateway->DetachAllSubscribers();
    return 0;
}
