/*
 * Runs plug-in instances against simulated systems in one process and drives them as a host would.
 * The constructor starts the systems and notes each one's thread; add connects an instance and
 * pumps JUCE's message queue until the instance has learned its channel. HostAudioThread then
 * processes the instances block by block while the message thread can sit in a message loop. A
 * sleeping loop looks at its flag only after a message, so the flag is set first and
 * wakeMessageThread called second. The noted thread ids let the systems' CPU time be taken off the
 * process's.
 */
#include "support/PluginInstances.h"

#include "support/Measures.h"
#include "tessaron/ChannelAddresses.h"
#include "zentcommon/connection/CoreConnectionModule.h"
#include "zentcommon/controlpoints/TrajectoryPlaybackTimeBase.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace juce
{
// JUCE's own, which its plug-in wrappers declare the same way: handles one message of the message thread's queue,
// sleeping until one comes unless `returnIfNoPendingMessages`, and tells whether it handled one.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace bench
{
namespace
{

/// The address by which the instances reach the system: loopback, as the system runs in this process.
constexpr const char* kSystemAddress = "127.0.0.1";

/// The thread that appeared between `before` and now; 0 unless exactly one did.
int NewThread(const std::vector<int>& before)
{
    std::vector<int> added;
    const std::vector<int> after = ThreadIds();
    // Both lists must be sorted, which ThreadIds sees to. With 10 and 11 before and 10, 11 and 15
    // now, this leaves 15.
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(added));
    return added.size() == 1 ? added.front() : 0;
}

bool KnowsItsChannel(PluginProcessor& instance, int channel)
{
    const AutomatedPluginParameters& parameters = instance.getParameters();
    return instance.getClient().isConnected() && parameters.getChannel() == channel &&
           parameters.hasTessaronIndex(false) && parameters.hasTessaronIndex(true) &&
           parameters.getTrajectoryState() != TrajectoryState::Unknown;
}

juce::RangedAudioParameter& Parameter(PluginProcessor& instance, const char* parameterId)
{
    // The proxy is dereferenced unchecked, so parameterId must name one of the plug-in's
    // parameters.
    return instance.getParameters().getProxy(parameterId)->getParameter();
}

} // namespace

PluginInstances::PluginInstances(int numSystems, std::function<void(simulator::Simulator&)> prepareFirst)
{
    if (numSystems > 0)
        start(0, prepareFirst);
    for (int index = 1; index < numSystems; ++index)
        start(index, nullptr);
}

void PluginInstances::start(int index, const std::function<void(simulator::Simulator&)>& prepare)
{
    simulator::SimulatorSettings settings;
    if (index > 0)
    {
        // Both port indices move, so that the system's ping port moves with its links.
        settings.systemName = "Simulated System " + std::to_string(index + 1);
        // Index 1 gives the key 0x01010000 and index 2 gives 0x02020000; the first system keeps
        // the default settings.
        settings.portKey = uint32_t(index) << 24 | uint32_t(index) << 16;
    }
    System& system = mSystems.emplace_back(System{std::make_unique<simulator::Simulator>(settings)});
    if (prepare)
        prepare(*system.simulator);
    // Taken after prepare and right before Start, so that a thread which prepare creates is not
    // mistaken for the system's.
    const std::vector<int> before = ThreadIds();
    if (const ostrum::status_t started = system.simulator->Start(); started.IsError())
    {
        std::fprintf(stderr, "A simulated system did not start: %s\n", system.simulator->GetStartError().c_str());
        std::exit(2);
    }
    system.thread = NewThread(before);
    if (system.thread == 0)
        std::fprintf(stderr, "A simulated system's thread is not known; its CPU time counts as the plug-ins'\n");
}

PluginInstances::~PluginInstances()
{
    // The systems must outlive the instances connected to them. Going through removeLast also
    // makes each instance release its resources before it is deleted.
    while (!mInstances.empty())
        removeLast();
    for (System& system : mSystems)
        system.simulator->Stop();
}

PluginProcessor* PluginInstances::add(int channel, int system)
{
    const simulator::SimulatorSettings& settings = mSystems[size_t(system)].simulator->GetSettings();
    auto instance = std::make_unique<PluginProcessor>();
    instance->setPlayConfigDetails(2, 2, kSampleRate, kBlockSize);
    instance->prepareToPlay(kSampleRate, kBlockSize);
    instance->getParameters().setSelectedChannelIndex(channel, nullptr);
    if (settings.portKey == 0)
        (void)instance->getClient().connectWithIpAddress(kSystemAddress);
    else
        instance->getClient().connectWithSystemName(settings.systemName);
    // Moving the unique_ptr does not move the processor, so this reference stays good for the
    // predicate and the return value.
    PluginProcessor& added = *instance;
    mInstances.push_back(std::move(instance));
    return dispatchUntil([&] { return KnowsItsChannel(added, channel); }, kConnectSeconds) ? &added : nullptr;
}

void PluginInstances::removeLast()
{
    if (mInstances.empty())
        return;
    mInstances.back()->releaseResources();
    mInstances.pop_back();
}

zentcommon::ControlPointAddress PluginInstances::positionAddress(int channel)
{
    zentcommon::ControlPointAddress address;
    (void)simulator::ParseAddress("MatrixRow Trajectory TimeBase " + std::to_string(channel), address);
    return address;
}

std::optional<juce::Point<float>> PluginInstances::systemPosition(int channel, int system) const
{
    const zentcommon::ControlPointValue value = mSystems[size_t(system)].simulator->GetValue(positionAddress(channel));
    // The system may hold either a bare point or a time base here; a time base counts only when it
    // is present and has a point.
    if (value.GetType() == zentcommon::CPV_TYPE_POINT)
        return juce::Point<float>(value.GetPoint().x, value.GetPoint().y);
    if (value.GetType() == zentcommon::CPV_TYPE_TIMEBASE && value.GetTimeBase() && value.GetTimeBase()->HasPoint())
        return juce::Point<float>(value.GetTimeBase()->pt.x, value.GetTimeBase()->pt.y);
    return std::nullopt;
}

void PluginInstances::forgetHeard()
{
    for (System& system : mSystems)
        (void)system.simulator->TakeHeard();
}

double PluginInstances::pluginCpuSeconds() const
{
    // With 3 s for the process and 0.5 s and 0.25 s for two systems, 2.25 s remain. The process
    // clock keeps the time of ended threads but ThreadCpuSeconds gives 0 for them, so two readings
    // compare only while the systems' threads run.
    double seconds = ProcessCpuSeconds();
    for (const System& system : mSystems)
        seconds -= system.thread != 0 ? ThreadCpuSeconds(system.thread) : 0.0;
    return seconds;
}

void PluginInstances::runMessageLoopUntil(const std::atomic<bool>& done)
{
    while (!done.load())
        (void)juce::dispatchNextMessageOnSystemQueue(false);
}

void PluginInstances::wakeMessageThread()
{
    // The callback has nothing to do: its message in the queue is what ends the sleep, even when
    // it is posted just before the loop goes to sleep.
    juce::MessageManager::callAsync([] {});
}

void PluginInstances::runMessageLoopFor(double seconds)
{
    std::atomic<bool> done{false};
    std::thread timer(
        [&]
        {
            std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
            // Set before the wake-up is posted: the other way round, the loop could handle the
            // message, still find done false and go back to sleep.
            done = true;
            wakeMessageThread();
        });
    runMessageLoopUntil(done);
    // The timer thread refers to the local done, so it must end before this function returns.
    timer.join();
}

bool PluginInstances::dispatchUntil(const std::function<bool()>& done, double seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;)
    {
        while (juce::dispatchNextMessageOnSystemQueue(true))
        {
        }
        // Asked after the queue is drained and before the deadline is checked, so a result that
        // the last messages brought still counts, and the condition is tested at least once even
        // for 0 seconds.
        if (done())
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// The condition never holds, so this handles messages for the whole time and the time-out is the
// normal end.
void PluginInstances::dispatchFor(double seconds)
{
    (void)dispatchUntil([] { return false; }, seconds);
}

float HostSets(PluginProcessor& instance, const char* parameterId, float value)
{
    juce::RangedAudioParameter& parameter = Parameter(instance, parameterId);
    const float normalised = parameter.convertTo0to1(value);
    parameter.setValueNotifyingHost(normalised);
    // convertTo0to1 first snaps the value to a legal one of the parameter's range, so the value
    // returned can differ from the one passed in.
    return parameter.convertFrom0to1(normalised);
}

float HostValue(PluginProcessor& instance, const char* parameterId)
{
    juce::RangedAudioParameter& parameter = Parameter(instance, parameterId);
    return parameter.convertFrom0to1(parameter.getValue());
}

// mThread is the last member, so the flag and the counter are initialised before run can touch
// them. The thread owns its copy of onBlock but only refers to instances, which must outlive it.
HostAudioThread::HostAudioThread(PluginInstances& instances, int64_t numBlocks,
                                 std::function<void(int64_t block)> onBlock)
    : mThread([this, &instances, numBlocks, onBlock = std::move(onBlock)] { run(instances, numBlocks, onBlock); })
{
}

HostAudioThread::~HostAudioThread()
{
    mThread.join();
}

void HostAudioThread::run(PluginInstances& instances, int64_t numBlocks, const std::function<void(int64_t)>& onBlock)
{
    using Clock = std::chrono::steady_clock;
    // 256 samples at 48 kHz last about 5.333 ms. The sample rate is a double, so this is not an
    // integer division.
    const auto period = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(PluginInstances::kBlockSize / PluginInstances::kSampleRate));
    juce::AudioBuffer<float> buffer(2, PluginInstances::kBlockSize);
    juce::MidiBuffer midi;
    const auto start = Clock::now();
    for (int64_t block = 0; block < numBlocks; ++block)
    {
        // Reckoned from the start, not from the previous block, so one late block does not shift
        // the rest: sleep_until returns at once until the thread has caught up.
        const auto due = start + block * period;
        // Block 3 is due at 16 ms and counts as late once 21.33 ms have passed, when block 4 is
        // due.
        if (Clock::now() > due + period)
            ++mLateBlocks;
        std::this_thread::sleep_until(due);
        // Called before the instances process the block, so that a parameter it sets is already in
        // place for them.
        onBlock(block);
        // Cleared once per block, not per instance: the instances work on the one buffer in turn.
        buffer.clear();
        for (size_t i = 0; i < instances.size(); ++i)
            instances[i].processBlock(buffer, midi);
    }
    mDone = true;
    PluginInstances::wakeMessageThread();
}

} // namespace bench
