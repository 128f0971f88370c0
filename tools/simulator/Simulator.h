#pragma once

#include "ostrum/base/Status.h"
#include "ostrum/message/Message.h"
#include "ostrum/net/IPAddress.h"
#include "simulator/Database.h"
#include "simulator/MeterStreams.h"
#include "zentcommon/controlpoints/ControlPointAddress.h"
#include "zentcommon/controlpoints/ControlPointValue.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

/// A stand-in for a processor system, for tests and demonstrations: it answers discovery and name lookups on the
/// discovery groups, accepts any number of clients on its control-point and automation links, echoes pings, keeps
/// each client's subscriptions, stores what clients write and tells every subscriber, and serves its channels' names
/// and a database of two maps and one trajectory (Database.h), whose later changes reach every client whose entry
/// subscriptions match them. With meters set up it publishes a meter geometry and sends meter readings and its
/// clock as UDP multicast meter streams (MeterStreams.h). It is reached only from the outside, over real sockets.
///
/// All traffic runs on one thread of its own, started by Start and ended by Stop. The other operations may be called
/// from any thread: they are queued for that thread, which carries them out in order; Start, Stop and Restart
/// belong to the owner's thread. `onChange` is called on the simulator's thread; set it before Start.
namespace simulator
{

/// The touch ids of the five subjects start at these numbers; the channel is added, except for the mix level.
enum class TouchSubject : int16_t
{
    kPosition = 32,
    kCrossfade = 64,
    kSpread = 96,
    kRate = 128,
    kMixLevel = 160,
};

struct SimulatorSettings
{
    std::string systemName = "Simulated System";
    std::string moduleName = "Simulated Module"; ///< announced as "mlname"
    int32_t serialNumber = 1;
    /// Answered as "portkey" to a lookup by name. Bits 16 to 23 are the TCP index and bits 24 to 31 the UDP index
    /// that move the links and the ping port by 100 each; a non-zero low byte makes both 255.
    uint32_t portKey = 0;
    /// Answers a lookup by any name, naming itself in the answer's "systemname", as a system that answers for
    /// another's name would. Otherwise only a lookup by its own name is answered, and without "systemname".
    bool answersEveryName = false;
    /// The interfaces on which the discovery group is joined; empty means every interface that has an IPv6 address.
    std::vector<uint32_t> multicastInterfaces;
    /// How often System LowLevel TimeBase is pushed to its subscribers.
    uint64_t clockPushMicros = 100000;
    /// The meter streams, sent on the interfaces of the discovery group; none by default.
    MeterSettings meters;
};

/// What reached the system, as a test times it at the peer.
struct HeardMessage
{
    enum class Channel
    {
        kControlPointLink,
        kAutomationLink,
        kPing,   ///< a datagram on the ping port
        kLookup, ///< a lookup by system name on the discovery port
        kClosed, ///< a client closed its link (`client` names it); nothing was read
    };

    Channel channel = Channel::kControlPointLink;
    uint32_t what = 0;      ///< 0 for a datagram that does not parse
    uint32_t bytes = 0;     ///< the datagram's size; 0 for a link message
    uint64_t micros = 0;    ///< the run-time clock at arrival
    uint32_t client = 0;    ///< which connection, counted from 1 since the system was built; 0 for datagrams
    uint16_t fromPort = 0;  ///< the sender's port of a datagram
    bool keepAlive = false; ///< a '!Pc9' with a true "ccs_kip"
    std::vector<zentcommon::ControlPointAddress> subscribed; ///< what a 'qnt1' asks for
    std::vector<std::string> subscribedPaths;                ///< the "SUBSCRIBE:" fields of a '!Pc1'
};

class Simulator
{
public:
    static constexpr uint16_t kDiscoveryPort = 36000;
    static constexpr uint16_t kControlPointPort = 38002;
    static constexpr uint16_t kAutomationPort = 38001;
    static constexpr uint16_t kPingPort = 37000;
    static constexpr int32_t kNumChannels = 32;
    /// The discovery group, before the interface is chosen.
    static constexpr ostrum::IPAddress kDiscoveryGroup{0xBEADCEDEDEEDFEEDull, 0xFF12000000000000ull};

    explicit Simulator(SimulatorSettings settings = {});
    ~Simulator();
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    /// One line for each value a client writes: the address as text (indices from 0), " = ", the value as text.
    std::function<void(const std::string& line)> onChange;

    /// When values cross the system's sockets, by the steady clock, for timing a value's way without the system's
    /// own work: `onValueRead` is told of each value a client writes, with the time at which its link read the last
    /// bytes of the request; `onValueSent` of each value that a SetValue sends a client, with the time at which the
    /// link wrote the last bytes of the update that carries it. Called on the simulator's thread; set before Start.
    using SteadyTime = std::chrono::steady_clock::time_point;
    std::function<void(const zentcommon::ControlPointAddress& address, SteadyTime readAt)> onValueRead;
    std::function<void(const zentcommon::ControlPointAddress& address, SteadyTime writtenAt)> onValueSent;

    /// Opens every socket, then starts the thread. A port that cannot be had fails the start and closes what was
    /// opened; GetStartError then names it.
    [[nodiscard]] ostrum::status_t Start();
    const std::string& GetStartError() const { return mStartError; }

    /// Closes every socket and ends the thread; values written so far stay for the next Start.
    void Stop();
    bool IsRunning() const;

    /// Stop and Start, as a system that reboots: clients lose their links and must connect again.
    [[nodiscard]] ostrum::status_t Restart();

    /// Stores the value and tells every subscriber of the address, as a change made at the system.
    void SetValue(const zentcommon::ControlPointAddress& address, const zentcommon::ControlPointValue& value);

    /// Applies the changes to the database at once, so that a stopped system keeps them for the next Start, and sends
    /// each client one update of what its entry subscriptions match: the entries that their filters let through, as
    /// removed those that went or that a filter now refuses, and a trajectory's changed node order to the subscribers
    /// of the trajectory's own path.
    void ChangeDatabase(const DatabaseChanges& changes);

    /// The entry under a path below the project ("default/maps/1/nodes/3"); null when there is none.
    ostrum::MessageRef GetEntry(std::string_view path) const;

    /// Sets the touch of the subject on the channel (ignored for the mix level), which subscribers hear as a bool.
    void Touch(TouchSubject subject, int32_t channel, bool touched);

    /// A mute system reads everything and answers nothing: no discovery or lookup answer, no echo, no ping.
    void SetMuted(bool muted);

    /// Links that are mute read everything and answer nothing, while discovery and pings are still answered.
    void SetLinksMuted(bool muted);

    /// Sets the reading of Input Meter n or Output Meter n (indices from 0) that the next meter packets carry.
    void SetMeter(const zentcommon::ControlPointAddress& address, float decibels);

    /// Meter streams that are mute send nothing, while the links go on; a mute system sends no meters either.
    void SetMetersMuted(bool muted);

    /// Rounds of meter packets sent since the system was built.
    uint32_t GetNumMeterRoundsSent() const;

    /// Everything heard since the last call (or since the system was built), in arrival order; batches are opened
    /// up, each message after the batch that carried it.
    std::vector<HeardMessage> TakeHeard();

    /// Sends the message as it stands on every link of every client, as a faulty system might.
    void SendToClients(const ostrum::MessageRef& message);

    /// Closes the link of every client; the listeners stay open.
    void DropLinks();

    /// The stored value of the address; unset when there is none.
    zentcommon::ControlPointValue GetValue(const zentcommon::ControlPointAddress& address) const;

    /// Clients now connected, both links counted.
    uint32_t GetNumClients() const;

    /// The interfaces on which the discovery group was joined at the last Start; without any the system can be
    /// reached by address only.
    uint32_t GetNumDiscoveryInterfaces() const;

    /// The ports after the port key.
    uint16_t GetControlPointPort() const;
    uint16_t GetAutomationPort() const;
    uint16_t GetPingPort() const;

    const SimulatorSettings& GetSettings() const { return mSettings; }

private:
    class Engine;

    SimulatorSettings mSettings;
    std::string mStartError;
    std::unique_ptr<Engine> mEngine;
};

/// Reads the address text form with indices from 0; "Bad Argument" for a word that is no keyword or number.
[[nodiscard]] ostrum::status_t ParseAddress(std::string_view text, zentcommon::ControlPointAddress& address);

/// Reads a value: true or false (bool), an integer (int32), an integer followed by L (int64), a number with a point
/// or exponent (float), two numbers joined by a comma (point), or a text in double quotes (string).
[[nodiscard]] ostrum::status_t ParseValue(std::string_view text, zentcommon::ControlPointValue& value);

/// The object stored under the path, or one with its defaults when there is none.
template <class Object>
Object ReadEntry(const Simulator& simulator, std::string_view path)
{
    Object object;
    if (const ostrum::MessageRef entry = simulator.GetEntry(path))
        (void)object.SetFromArchive(*entry);
    return object;
}

/// The line that `onChange` is given for a change.
std::string DescribeChange(const zentcommon::ControlPointAddress& address, const zentcommon::ControlPointValue& value);

} // namespace simulator
