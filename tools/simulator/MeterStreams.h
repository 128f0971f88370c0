#pragma once

#include "ostrum/base/Status.h"
#include "ostrum/net/IPAddress.h"
#include "ostrum/net/Socket.h"
#include "zentcommon/controlpoints/ControlPointAddress.h"
#include "zentcommon/controlpoints/ControlPointValue.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

/// The meter streams of a simulated system: the meter geometry that it publishes as the value of System Meter
/// Geometry, and the UDP multicast packets that carry the readings and the clock. Input Meter 0 to n - 1 are role 0
/// and Output Meter 0 to n - 1 role 1 of stream 0, one byte each (the level in decibels plus 90, 0 to 127); the
/// clock goes as a bare header on stream 255. Every stream sends one packet per role and period, to each interface
/// it was opened on, while the system runs.
///
/// The geometry and the stream locations are worked out here from the settings alone, not with the client's code,
/// so that tests check the client against the wire forms. Built on the owner's thread; everything else runs on the
/// simulator's thread, except GetNumRoundsSent.
namespace simulator
{

struct MeterSettings
{
    /// The port of the multicast target; 0 publishes no geometry and sends no meters.
    uint16_t targetPort = 0;
    /// The group of stream 0; stream s uses this address with s added to its low half.
    ostrum::IPAddress targetGroup{0x0000000000C10000ull, 0xFF12000000000000ull};
    /// What every packet carries as its system key.
    uint32_t systemKey = 0x51A70001;
    /// Meters per block.
    int32_t numMeters = 8;
    /// Between two rounds of packets; at least a millisecond.
    uint64_t periodMicros = 50000;
    /// The readings go as 'Z' packets, their bodies deflated with zlib.
    bool compressed = false;
};

class MeterStreams
{
public:
    static constexpr uint8_t kReadingsStream = 0;
    static constexpr uint8_t kClockStream = 255;

    explicit MeterStreams(const MeterSettings& settings);

    bool IsEnabled() const { return mSettings.targetPort != 0; }

    /// The archived geometry; unset while disabled.
    const zentcommon::ControlPointValue& GetGeometryValue() const { return mGeometry; }

    /// The group (without interface) and port of a stream, as a client derives them from the geometry.
    static ostrum::IPAddressAndPort GetStreamLocation(const MeterSettings& settings, uint8_t stream);

    /// Opens the sending socket; the packets go out through each of the interfaces.
    [[nodiscard]] ostrum::status_t Open(const std::vector<uint32_t>& interfaces, std::string& error);
    void Close();

    /// kTimeNever while closed or disabled.
    uint64_t GetNextSendTime() const;

    /// Sends a round when one is due, unless muted; the time of the next round moves on either way.
    void SendIfDue(uint64_t now, int64_t systemClock, bool muted);

    /// Sets the reading of a meter of the geometry; false for any other address.
    bool SetReading(const zentcommon::ControlPointAddress& address, float decibels);

    uint32_t GetNumRoundsSent() const { return mRoundsSent.load(); }

    /// The body of a 'Z' packet: the readings deflated into one zlib stream; empty when zlib fails.
    static std::vector<uint8_t> DeflateReadings(const std::vector<uint8_t>& readings);

private:
    std::vector<uint8_t> BuildPacket(uint8_t stream, uint8_t role, uint8_t setSize, int64_t systemClock,
                                     const std::vector<uint8_t>& readings);
    void SendToEveryInterface(uint8_t stream, const std::vector<uint8_t>& packet);

    const MeterSettings mSettings;
    zentcommon::ControlPointValue mGeometry;
    std::vector<uint8_t> mReadings[2]; ///< the input and the output block
    uint16_t mSequence[3] = {};        ///< of the two reading roles and the clock
    std::vector<uint32_t> mInterfaces;
    ostrum::ConstSocketRef mSocket;
    uint64_t mNextSend = 0;
    std::atomic<uint32_t> mRoundsSent{0};
};

} // namespace simulator
