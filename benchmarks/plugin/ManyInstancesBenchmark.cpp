// A large show: 64 instances on 32 channels, two to a channel, of which one moves X and Y at every block of 256
// samples at 48 kHz for 30 s, in real time, as a host plays automation; the other follows. Every channel must end
// on its last value at the system and at its follower, the message thread must stay under half a core, and the
// memory must not grow once the run has warmed up.
//
// The heap is what the allocator counts as handed out. glibc also counts the freed blocks that it keeps for each
// thread, up to seven of a size; with the threads of 64 instances and their systems passing blocks between them,
// those caches fill for minutes and look like a heap that grows by some 25 KB a second. The program therefore runs
// with them off, so that the heap figure shows what is live.

#include "support/Figures.h"
#include "support/Isolation.h"
#include "support/Measures.h"
#include "support/PluginInstances.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include <unistd.h>

namespace
{

constexpr int kNumChannels = 32;
/// The systems that share the channels; one serves about thirty instances.
constexpr int kNumSystems = 4;
constexpr double kRunSeconds = 30.0;
constexpr double kWarmUpSeconds = 5.0;
/// How long the last values may take to settle once the host stops.
constexpr double kSettleSeconds = 5.0;
/// A coordinate is where it should be within this much (the range is -1000 to 1000).
constexpr float kTolerance = 0.01f;

int64_t BlocksIn(double seconds)
{
    return static_cast<int64_t>(seconds * bench::PluginInstances::kSampleRate / bench::PluginInstances::kBlockSize);
}

/// Where the mover of `channel` goes at `block`: once round a circle every four seconds, each channel a little
/// ahead of the one before.
juce::Point<float> PathAt(int channel, int64_t block)
{
    const double turns = double(block) / double(BlocksIn(4.0)) + double(channel) / kNumChannels;
    const double angle = 2.0 * juce::MathConstants<double>::pi * turns;
    return {static_cast<float>(900.0 * std::cos(angle)), static_cast<float>(900.0 * std::sin(angle))};
}

bool Near(juce::Point<float> a, juce::Point<float> b)
{
    return std::abs(a.x - b.x) <= kTolerance && std::abs(a.y - b.y) <= kTolerance;
}

/// What the audio thread samples once warmed up and at the end.
struct Sample
{
    double messageThreadCpu = 0;
    double seconds = 0;
    double residentBytes = 0;
    double heapBytes = 0;

    static Sample Take(int messageThread)
    {
        return {bench::ThreadCpuSeconds(messageThread), bench::NowMicros() * 1e-6, bench::ResidentBytes(),
                bench::HeapInUseBytes()};
    }
};

/// Starts the program again without glibc's thread caches, unless they are off already. Where that cannot be done,
/// the program goes on with them, and the heap figure counts them too.
void RunWithoutThreadCaches(char** argv)
{
    constexpr const char* kNoCaches = "glibc.malloc.tcache_count=0";
    const char* tunables = std::getenv("GLIBC_TUNABLES");
    if (tunables != nullptr && std::strstr(tunables, kNoCaches) != nullptr)
        return;
    const std::string value =
        tunables != nullptr && *tunables != '\0' ? std::string(tunables) + ":" + kNoCaches : std::string(kNoCaches);
    if (setenv("GLIBC_TUNABLES", value.c_str(), 1) == 0)
        execv("/proc/self/exe", argv);
    std::fprintf(stderr, "Running with glibc's thread caches, which the heap figure counts too\n");
}

} // namespace

int main(int argc, char** argv)
{
    RunWithoutThreadCaches(argv);
    support::EnterSandbox(argc, argv);
    bench::FigureReport report;
    {
        bench::PluginInstances rig(kNumSystems);
        auto systemOf = [](int channel) { return channel % kNumSystems; };
        for (int channel = 0; channel < kNumChannels; ++channel)
        {
            if (rig.add(channel, systemOf(channel)) == nullptr || rig.add(channel, systemOf(channel)) == nullptr)
            {
                std::fprintf(stderr, "An instance on channel %d did not connect\n", channel + 1);
                return 2;
            }
        }
        auto mover = [&](int channel) -> PluginProcessor& { return rig[2 * size_t(channel)]; };
        auto follower = [&](int channel) -> PluginProcessor& { return rig[2 * size_t(channel) + 1]; };

        const int messageThread = bench::CurrentThreadId();
        const int64_t warmUpBlock = BlocksIn(kWarmUpSeconds);
        const int64_t numBlocks = BlocksIn(kRunSeconds);
        std::array<juce::Point<float>, kNumChannels> lastSet{};
        Sample warm;
        Sample end;
        int64_t lateBlocks = 0;
        {
            bench::HostAudioThread audio(rig, numBlocks,
                                         [&](int64_t block)
                                         {
                                             if (block == warmUpBlock)
                                                 warm = Sample::Take(messageThread);
                                             for (int channel = 0; channel < kNumChannels; ++channel)
                                             {
                                                 const juce::Point<float> to = PathAt(channel, block);
                                                 lastSet[size_t(channel)] = {
                                                     bench::HostSets(mover(channel), "TGO_X", to.x),
                                                     bench::HostSets(mover(channel), "TGO_Y", to.y)};
                                             }
                                             if (block == numBlocks - 1)
                                                 end = Sample::Take(messageThread);
                                         });
            std::thread forgetting(
                [&]
                {
                    while (!audio.done())
                    {
                        std::this_thread::sleep_for(std::chrono::milliseconds(100));
                        rig.forgetHeard();
                    }
                });
            bench::PluginInstances::runMessageLoopUntil(audio.done());
            forgetting.join();
            lateBlocks = audio.lateBlocks();
        }

        auto onLastValue = [&](int channel)
        {
            const auto atSystem = rig.systemPosition(channel, systemOf(channel));
            return atSystem && Near(*atSystem, lastSet[size_t(channel)]);
        };
        // The system's answers move the host parameters of both instances, the mover's own included.
        auto shows = [&](PluginProcessor& instance, int channel)
        {
            const juce::Point<float> shown(bench::HostValue(instance, "TGO_X"), bench::HostValue(instance, "TGO_Y"));
            return Near(shown, lastSet[size_t(channel)]);
        };
        auto followerShows = [&](int channel) { return shows(follower(channel), channel); };
        auto moverShows = [&](int channel) { return shows(mover(channel), channel); };
        auto count = [](auto holds)
        {
            int n = 0;
            for (int channel = 0; channel < kNumChannels; ++channel)
                n += holds(channel) ? 1 : 0;
            return n;
        };
        (void)bench::PluginInstances::dispatchUntil(
            [&]
            {
                return count(onLastValue) == kNumChannels && count(followerShows) == kNumChannels &&
                       count(moverShows) == kNumChannels;
            },
            kSettleSeconds);

        for (int channel = 0; channel < kNumChannels; ++channel)
        {
            if (onLastValue(channel) && followerShows(channel) && moverShows(channel))
                continue;
            const auto atSystem = rig.systemPosition(channel, systemOf(channel));
            std::fprintf(stderr,
                         "Channel %d: last set (%g, %g), at the system (%g, %g), the mover shows (%g, %g), its follower"
                         " (%g, %g)\n",
                         channel + 1, lastSet[size_t(channel)].x, lastSet[size_t(channel)].y,
                         atSystem ? atSystem->x : NAN, atSystem ? atSystem->y : NAN,
                         bench::HostValue(mover(channel), "TGO_X"), bench::HostValue(mover(channel), "TGO_Y"),
                         bench::HostValue(follower(channel), "TGO_X"), bench::HostValue(follower(channel), "TGO_Y"));
        }
        if (lateBlocks > 0)
            std::fprintf(stderr, "%lld of %lld blocks started late\n", static_cast<long long>(lateBlocks),
                         static_cast<long long>(numBlocks));
        constexpr double kMegabyte = 1024.0 * 1024.0;
        report.Add({"channels on their last value at the system", double(count(onLastValue)), std::nullopt,
                    double(kNumChannels), "", bench::Goal::AtLeast});
        report.Add({"movers showing their channel's last value", double(count(moverShows)), std::nullopt,
                    double(kNumChannels), "", bench::Goal::AtLeast});
        report.Add({"followers showing their channel's last value", double(count(followerShows)), std::nullopt,
                    double(kNumChannels), "", bench::Goal::AtLeast});
        report.Add({"message thread under automation",
                    (end.messageThreadCpu - warm.messageThreadCpu) / (end.seconds - warm.seconds), std::nullopt, 0.5,
                    "cores"});
        report.Add({"resident set growth after warm-up", (end.residentBytes - warm.residentBytes) / kMegabyte,
                    warm.residentBytes / kMegabyte, 1.0, "MB"});
        report.Add({"heap growth after warm-up", (end.heapBytes - warm.heapBytes) / kMegabyte,
                    warm.heapBytes / kMegabyte, 1.0, "MB"});
    }
    return report.Print();
}
