#pragma once

// Plug-in instances as a host runs them, connected to simulated processor systems in the same process: the rig of
// the benchmarks that measure the plug-in's own work. The calling thread is JUCE's message thread, as a host's main
// thread is; an instance is created there, prepared for 48 kHz blocks of 256 samples, connected and set to follow
// one channel, with its editor closed.
//
// The first system listens on the standard ports and is reached by address over loopback TCP. A simulated system
// watches at most 64 sockets (those of about thirty instances), so a rig for more instances has further systems,
// each on ports moved by a port key and reached by its name, as a restored instance finds its system.
//
// Construct it first thing after the program has entered the sandbox (support::EnterSandbox): creating a plug-in
// multicasts on every interface. One per program; message thread only, except where a function says otherwise.

#include "plugin/PluginProcessor.h"
#include "simulator/Simulator.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace bench
{

class PluginInstances
{
public:
    static constexpr double kSampleRate = 48000.0;
    static constexpr int kBlockSize = 256;
    /// How long an instance may take to connect and learn its channel.
    static constexpr double kConnectSeconds = 10.0;

    /// Sets the libraries and JUCE up and starts `numSystems` simulated systems; `prepareFirst` is given the first
    /// before it starts, to set its callbacks. Exits the program when a system cannot start.
    explicit PluginInstances(int numSystems = 1, std::function<void(simulator::Simulator&)> prepareFirst = {});
    /// Destroys the instances, newest first, then stops the systems.
    ~PluginInstances();

    PluginInstances(const PluginInstances&) = delete;
    PluginInstances& operator=(const PluginInstances&) = delete;

    /// Adds an instance that follows `channel` of system number `system` and returns once both its links are up and
    /// it knows the channel's maps and trajectory state, so that a host move reaches the system. Null when that
    /// takes longer than kConnectSeconds; the instance then stays, to be destroyed with the others.
    PluginProcessor* add(int channel, int system = 0);
    /// Destroys the newest instance.
    void removeLast();

    size_t size() const { return mInstances.size(); }
    PluginProcessor& operator[](size_t index) const { return *mInstances[index]; }

    simulator::Simulator& system(int index = 0) { return *mSystems[size_t(index)].simulator; }

    /// Where the system keeps a channel's position: the resting point of the channel's trajectory time base.
    static zentcommon::ControlPointAddress positionAddress(int channel);
    /// The position of a channel as the system holds it; none when it holds no point there.
    std::optional<juce::Point<float>> systemPosition(int channel, int system = 0) const;

    /// Drops the records of what the systems heard, which they keep until asked, so that over a long run they do not
    /// count as the plug-ins' memory. Any thread.
    void forgetHeard();

    /// CPU seconds used by the process apart from the simulated systems' threads: the plug-ins' cost, which a real
    /// system would not add to the host's. Any thread.
    double pluginCpuSeconds() const;

    /// Handles messages as a host's event loop does, sleeping until one comes, until `done` holds. Whoever sets
    /// `done` from another thread calls wakeMessageThread afterwards.
    static void runMessageLoopUntil(const std::atomic<bool>& done);
    /// Any thread.
    static void wakeMessageThread();
    /// The same for a time: the message thread costs what the instances make it do, and no more.
    static void runMessageLoopFor(double seconds);

    /// Handles messages until `done()` holds or `seconds` have passed; false on time-out. Polls, so it is for
    /// setting up and waiting for a result, not for the timed part of a measurement.
    static bool dispatchUntil(const std::function<bool()>& done, double seconds);
    static void dispatchFor(double seconds);

private:
    struct System
    {
        std::unique_ptr<simulator::Simulator> simulator;
        int thread = 0; ///< its thread's id; 0 where it is not known
    };

    void start(int index, const std::function<void(simulator::Simulator&)>& prepare);

    ostrum::CompleteSetupSystem mSetup;
    juce::ScopedJuceInitialiser_GUI mJuce;
    std::vector<System> mSystems;
    std::vector<std::unique_ptr<PluginProcessor>> mInstances;
};

/// Moves a host parameter, given in its own units, as a host does when it plays automation: on the calling thread,
/// normalised, notifying the host. Returns the value in its own units that the normalised form stands for, which
/// the plug-in then sends. Any thread.
float HostSets(PluginProcessor& instance, const char* parameterId, float value);

/// The value in its own units that a host parameter has; as read through the host's side.
float HostValue(PluginProcessor& instance, const char* parameterId);

/// The host's audio thread: calls `onBlock` with the block's number, then processes one block of every instance,
/// once per block period in real time, for `numBlocks` blocks. When it is done it sets `done` and wakes the message
/// thread. The instances must not be added or removed while it runs.
class HostAudioThread
{
public:
    HostAudioThread(PluginInstances& instances, int64_t numBlocks, std::function<void(int64_t block)> onBlock);
    /// Waits for the last block.
    ~HostAudioThread();

    HostAudioThread(const HostAudioThread&) = delete;
    HostAudioThread& operator=(const HostAudioThread&) = delete;

    const std::atomic<bool>& done() const { return mDone; }
    /// Blocks that started later than their period allowed.
    int64_t lateBlocks() const { return mLateBlocks; }

private:
    void run(PluginInstances& instances, int64_t numBlocks, const std::function<void(int64_t)>& onBlock);

    std::atomic<bool> mDone{false};
    std::atomic<int64_t> mLateBlocks{0};
    std::thread mThread;
};

} // namespace bench
