// How long a value takes through the plug-in, both ways, against a bare relay of three threads over loopback TCP
// measured in the same run, each timed between the system's socket and the host's side: a host change made on the
// audio thread until the system's socket has read the last bytes of its write, and a change at the system from the
// moment its socket has written the last bytes of the update until the host parameter shows it. So the system's own
// parsing and printing counts on neither side. The samples are spaced so that none waits for another, and each
// plug-in sample is paired with a relay sample taken just before it, so that both see the same load.

#include "ThreadRelay.h"

#include "support/Figures.h"
#include "support/Isolation.h"
#include "support/Measures.h"
#include "support/PluginInstances.h"
#include "zentcommon/controlpoints/TrajectoryPlaybackTimeBase.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace
{

using bench::NowMicros;

constexpr int kChannel = 0;
constexpr int kNumSamples = 500;
/// The pause between samples, so that each finds the threads idle.
constexpr auto kSpacing = std::chrono::milliseconds(3);
/// A sample that has not arrived by then is lost, and counts as taking this long.
constexpr double kLostAfterMicros = 1e6;

/// The times at which something arrived, as the thread that sees it arrive tells them.
class Arrivals
{
public:
    void Arrived(double micros = NowMicros())
    {
        {
            const std::lock_guard guard(mLock);
            mTimes.push_back(micros);
        }
        mChanged.notify_all();
    }

    size_t Count()
    {
        const std::lock_guard guard(mLock);
        return mTimes.size();
    }

    /// The time of arrival number `index`, waiting for it; none when it does not come within kLostAfterMicros.
    std::optional<double> WaitFor(size_t index)
    {
        std::unique_lock guard(mLock);
        const bool came = mChanged.wait_for(guard, std::chrono::microseconds(int64_t(kLostAfterMicros)),
                                            [&] { return mTimes.size() > index; });
        return came ? std::optional(mTimes[index]) : std::nullopt;
    }

private:
    std::mutex mLock;
    std::condition_variable mChanged;
    std::vector<double> mTimes;
};

/// Tells arrivals of one host parameter's changes, as the host's side of the plug-in hears them.
class HostParameterWatch : public juce::AudioProcessorListener
{
public:
    HostParameterWatch(juce::AudioProcessor& processor, int index, Arrivals& arrivals)
        : mProcessor(processor), mIndex(index), mArrivals(arrivals)
    {
        mProcessor.addListener(this);
    }
    ~HostParameterWatch() override { mProcessor.removeListener(this); }

    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float) override
    {
        if (index == mIndex)
            mArrivals.Arrived();
    }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}

private:
    juce::AudioProcessor& mProcessor;
    const int mIndex;
    Arrivals& mArrivals;
};

/// The X coordinate of sample `index`: each differs from the one before, and all are exact in the host's form.
float SampleX(int index)
{
    return index % 2 == 0 ? 250.0f : -250.0f;
}

/// A channel position as the system reports it: its trajectory's time base, resting at (x, y).
zentcommon::ControlPointValue RestingAt(float x, float y)
{
    zentcommon::TrajectoryPlaybackTimeBase resting;
    resting.SetRestingPoint(ostrum::Point{x, y});
    zentcommon::ControlPointValue value;
    value.SetTimeBase(zentcommon::GetTrajectoryPlaybackTimeBaseFromPool(resting));
    return value;
}

double Micros(simulator::Simulator::SteadyTime time)
{
    return std::chrono::duration<double, std::micro>(time.time_since_epoch()).count();
}

struct Samples
{
    std::vector<double> plugin;
    std::vector<double> relay;
};

/// One direction's trip: `send` starts the plug-in's sample `index`, which has left when `departures` tells it
/// (when `send` is called where there are none) and is through when `arrivals` tells it; `relay` takes the paired
/// sample of the baseline.
struct Trip
{
    std::function<double()> relay;
    std::function<void(int index)> send;
    Arrivals* departures = nullptr;
    Arrivals& arrivals;
};

/// Takes paired samples on a thread of its own, the host's audio thread or the system's caller, while this
/// thread runs the message loop.
Samples Measure(const Trip& trip)
{
    Samples samples;
    std::atomic<bool> done{false};
    std::thread driver(
        [&]
        {
            for (int i = 0; i < kNumSamples; ++i)
            {
                std::this_thread::sleep_for(kSpacing);
                samples.relay.push_back(trip.relay());
                std::this_thread::sleep_for(kSpacing);
                // Counted afresh for each sample, so that a lost one does not hold up those after it.
                const size_t arrivedBefore = trip.arrivals.Count();
                const size_t leftBefore = trip.departures != nullptr ? trip.departures->Count() : 0;
                const double called = NowMicros();
                trip.send(i);
                // The arrival first: waiting on the departures would wake this thread in the middle of the trip.
                const std::optional<double> arrived = trip.arrivals.WaitFor(arrivedBefore);
                const std::optional<double> left =
                    trip.departures != nullptr ? trip.departures->WaitFor(leftBefore) : called;
                samples.plugin.push_back(arrived && left ? *arrived - *left : kLostAfterMicros);
            }
            done = true;
            bench::PluginInstances::wakeMessageThread();
        });
    bench::PluginInstances::runMessageLoopUntil(done);
    driver.join();
    return samples;
}

void AddFigures(bench::FigureReport& report, const std::string& name, const Samples& samples)
{
    const double median = bench::Quantile(samples.plugin, 0.5);
    const double relayMedian = bench::Quantile(samples.relay, 0.5);
    report.AddRelative(name + " median", median, relayMedian, 2.0, "us");
    report.Add({name + " 99th percentile", bench::Quantile(samples.plugin, 0.99), bench::Quantile(samples.relay, 0.99),
                2000.0, "us"});
}

} // namespace

int main(int argc, char** argv)
{
    support::EnterSandbox(argc, argv);
    bench::FigureReport report;
    {
        const zentcommon::ControlPointAddress position = bench::PluginInstances::positionAddress(kChannel);
        Arrivals readAtSystem;
        Arrivals sentBySystem;
        bench::PluginInstances rig(1,
                                   [&](simulator::Simulator& system)
                                   {
                                       system.onValueRead = [&](const zentcommon::ControlPointAddress& address,
                                                                simulator::Simulator::SteadyTime readAt)
                                       {
                                           if (address == position)
                                               readAtSystem.Arrived(Micros(readAt));
                                       };
                                       system.onValueSent = [&](const zentcommon::ControlPointAddress& address,
                                                                simulator::Simulator::SteadyTime writtenAt)
                                       {
                                           if (address == position)
                                               sentBySystem.Arrived(Micros(writtenAt));
                                       };
                                   });
        bench::ThreadRelay relay;
        PluginProcessor* instance = rig.add(kChannel);
        if (instance == nullptr || !relay.IsReady())
        {
            std::fprintf(stderr, "The instance did not connect, or the relay did not start\n");
            return 2;
        }

        const Samples toSystem = Measure({.relay = [&] { return relay.Relay(); },
                                          .send = [&](int i) { bench::HostSets(*instance, "TGO_X", SampleX(i)); },
                                          .arrivals = readAtSystem});
        AddFigures(report, "host change to system", toSystem);

        Arrivals atHost;
        const HostParameterWatch watch(
            *instance, instance->getParameters().getProxy("TGO_X")->getParameter().getParameterIndex(), atHost);
        // The last host move left X at SampleX(kNumSamples - 1), an odd sample; the system's first change moves it.
        const Samples toHost =
            Measure({.relay = [&] { return relay.RelayBack(); },
                     .send = [&](int i) { rig.system().SetValue(position, RestingAt(SampleX(i), 0.0f)); },
                     .departures = &sentBySystem,
                     .arrivals = atHost});
        AddFigures(report, "system change to host parameter", toHost);
    }
    return report.Print();
}
