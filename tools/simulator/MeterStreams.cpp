/*
 * Publishes a meter geometry and sends the packets that go with it. The constructor archives the
 * geometry once and lays out one zeroed reading per meter; Open then makes the socket, and the
 * owner's loop asks GetNextSendTime when to call SendIfDue. A round builds one packet for each
 * block of readings and a bare clock header, and sends them to their stream's own group and port
 * on each interface. SetReading only changes the stored bytes, which go out with the next round.
 */
#include "simulator/MeterStreams.h"

#include "ostrum/base/ByteWriter.h"
#include "ostrum/base/Clock.h"
#include "ostrum/base/FourCC.h"
#include "ostrum/message/Message.h"
#include "ostrum/net/SocketTransfer.h"
#include "zentcommon/controlpoints/ControlPointKeywords.h"
#include "zentcommon/metering/MeterGeometry.h"

#include <algorithm>
#include <cmath>
#include <zlib.h>

namespace simulator
{

using namespace ostrum;
using namespace zentcommon;

namespace
{

constexpr uint8_t kConfiguration = 1;
constexpr uint32_t kHeaderSize = 22;
constexpr uint64_t kShortestPeriodMicros = 1000;
constexpr int16_t kBlockKinds[2] = {KeywordToken("Input"), KeywordToken("Output")};

// The addresses of one block's meters, both ends included: 8 meters give indices 0 to 7. numMeters
// must be at least 1, which ArchiveGeometry checks first.
BlockAddressSet MeterBlock(int16_t kind, int32_t numMeters)
{
    return BlockAddressSet({kind, KeywordToken("Meter"), 0},
                           {kind, KeywordToken("Meter"), static_cast<int16_t>(numMeters - 1)});
}

// An unset value means that there is no geometry: metering is off, a block could not be placed, or
// archiving failed.
ControlPointValue ArchiveGeometry(const MeterSettings& settings)
{
    ControlPointValue value;
    if (settings.targetPort == 0 || settings.numMeters <= 0)
        return value;
    MeterGeometry geometry;
    geometry.MulticastTarget = IPAddressAndPort(settings.targetGroup, settings.targetPort);
    geometry.SystemKey = settings.systemKey;
    for (uint8_t role = 0; role < 2; ++role)
        if (!geometry.locations.Put(MeterBlock(kBlockKinds[role], settings.numMeters),
                                    MeterDataLocation{MeterStreams::kReadingsStream, role,
                                                      static_cast<uint16_t>(kHeaderSize),
                                                      static_cast<uint16_t>(settings.numMeters), 1}))
            return value;
    MessageRef archive = ObtainMessage(FourCC("mgeo"));
    if (archive && geometry.SaveToArchive(*archive).IsSuccess())
        value.SetMessage(archive);
    return value;
}

} // namespace

MeterStreams::MeterStreams(const MeterSettings& settings) : mSettings(settings), mGeometry(ArchiveGeometry(settings))
{
    for (std::vector<uint8_t>& readings : mReadings)
        readings.assign(static_cast<size_t>(std::max(settings.numMeters, 0)), 0);
}

IPAddressAndPort MeterStreams::GetStreamLocation(const MeterSettings& settings, uint8_t stream)
{
    IPAddress group = settings.targetGroup;
    group.SetLowBits(group.GetLowBits() + stream);
    // Keeps the port between 20000 and 65535: target port 50000 puts stream 0 on 50000 % 45536 +
    // 20000 = 24464 and stream 255 on 24719.
    const uint32_t port = (uint32_t{settings.targetPort} + stream) % 45536 + 20000;
    return IPAddressAndPort(group, static_cast<uint16_t>(port));
}

// Succeeds without a socket when metering is off; GetNextSendTime then stays at kTimeNever.
// Otherwise the first round is due at once.
status_t MeterStreams::Open(const std::vector<uint32_t>& interfaces, std::string& error)
{
    if (!IsEnabled())
        return kSuccess;
    mSocket = CreateUDPSocket();
    if (BindUDPSocket(mSocket, 0).IsError() || SetSocketBlockingEnabled(mSocket, false).IsError())
    {
        mSocket.Reset();
        error = "the meter socket cannot be opened";
        return kIOError;
    }
    mInterfaces = interfaces;
    mNextSend = GetRunTimeMicros();
    return kSuccess;
}

void MeterStreams::Close()
{
    mSocket.Reset();
    mInterfaces.clear();
}

uint64_t MeterStreams::GetNextSendTime() const
{
    return mSocket ? mNextSend : kTimeNever;
}

void MeterStreams::SendIfDue(uint64_t now, int64_t systemClock, bool muted)
{
    if (!mSocket || now < mNextSend)
        return;
    // Counted from now and not from the missed time, so a late loop sends one round and does not
    // catch up with a burst. The lower limit keeps a zero period from spinning the loop.
    mNextSend = now + std::max(mSettings.periodMicros, kShortestPeriodMicros);
    if (muted)
        return;
    for (uint8_t role = 0; role < 2; ++role)
        SendToEveryInterface(kReadingsStream, BuildPacket(kReadingsStream, role, 2, systemClock, mReadings[role]));
    SendToEveryInterface(kClockStream, BuildPacket(kClockStream, 0, 1, systemClock, {}));
    ++mRoundsSent;
}

std::vector<uint8_t> MeterStreams::DeflateReadings(const std::vector<uint8_t>& readings)
{
    uLongf size = compressBound(static_cast<uLong>(readings.size()));
    std::vector<uint8_t> bytes(size);
    if (compress(bytes.data(), &size, readings.data(), static_cast<uLong>(readings.size())) != Z_OK)
        return {};
    bytes.resize(size);
    return bytes;
}

std::vector<uint8_t> MeterStreams::BuildPacket(uint8_t stream, uint8_t role, uint8_t setSize, int64_t systemClock,
                                               const std::vector<uint8_t>& readings)
{
    const bool compressed = mSettings.compressed && !readings.empty();
    const std::vector<uint8_t> body = compressed ? DeflateReadings(readings) : readings;
    std::vector<uint8_t> packet(kHeaderSize + body.size());
    ByteWriter out(packet.data(), packet.size());
    // Each reading role and the clock count on their own, from 0 and wrapping after 65535; muted
    // rounds build no packet and so leave no gap.
    uint16_t& sequence = mSequence[stream == kClockStream ? 2 : role];
    // The fields add up to kHeaderSize: 2 + 4 + 4 + 2 + 2 + 8 = 22 bytes. The period goes in
    // milliseconds, 50 for the default of 50000, and stops at 65535.
    out.Write(static_cast<uint8_t>(compressed ? 'Z' : 'G'), static_cast<uint8_t>('M'), mSettings.systemKey,
              kConfiguration, stream, role, setSize, sequence++,
              static_cast<uint16_t>(std::min<uint64_t>(mSettings.periodMicros / 1000, UINT16_MAX)),
              static_cast<uint64_t>(systemClock));
    out.WriteBytes(body);
    return out.GetStatus().IsSuccess() ? packet : std::vector<uint8_t>();
}

void MeterStreams::SendToEveryInterface(uint8_t stream, const std::vector<uint8_t>& packet)
{
    if (packet.empty())
        return;
    const IPAddressAndPort location = GetStreamLocation(mSettings, stream);
    for (const uint32_t index : mInterfaces)
    {
        IPAddress group = location.GetIPAddress();
        group.SetInterfaceIndex(index);
        (void)SendDataUDP(mSocket, packet.data(), static_cast<uint32_t>(packet.size()), false, group,
                          location.GetPort());
    }
}

bool MeterStreams::SetReading(const ControlPointAddress& address, float decibels)
{
    for (uint8_t role = 0; role < 2; ++role)
    {
        // The address is compared with one built from its own index, so only its first two parts
        // decide there; the index is then checked against the block's size.
        const int16_t meter = address[2];
        if (address != ControlPointAddress{kBlockKinds[role], KeywordToken("Meter"), meter} || meter < 0 ||
            meter >= static_cast<int16_t>(mReadings[role].size()))
            continue;
        // -20.4 dB becomes 69.6 and is stored as 70; -100 dB ends at 0 and +40 dB at 127.
        const float level = std::clamp(std::round(decibels + 90.0f), 0.0f, 127.0f);
        mReadings[role][static_cast<size_t>(meter)] = static_cast<uint8_t>(level);
        return true;
    }
    return false;
}

} // namespace simulator
