// How long a value takes through the plug-in, both ways, against a bare relay of three threads over loopback TCP
// measured in the same run: a host change made on the audio thread until its bytes are at the system, and a change
// at the system until the host parameter shows it. The samples are spaced so that none waits for another, and each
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
    void Arrived()
    {
        const double now = NowMicros();
        {
            const std::lock_guard guard(mLock);
            mTimes.push_back(now);
        }
        mChanged.notify_all();
    }

    size_t Count()
    {
        const std::lock_guard guard(mLock);
        return mTimes.size();
    }

    /// The time of arrival number `index`, waiting for it; kLostAfterMicros after `start` when it does not come in
    /// time.
    double WaitFor(size_t index, double start)
    {
        std::unique_lock guard(mLock);
        const bool came = mChanged.wait_for(guard, std::chrono::microseconds(int64_t(kLostAfterMicros)),
                                            [&] { return mTimes.size() > index; });
        return came ? mTimes[index] : start + kLostAfterMicros;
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

/// How the system's lines for the changes of `address` begin: the address, then " = " before the value.
std::string LinePrefix(const zentcommon::ControlPointAddress& address)
{
    const std::string line = simulator::DescribeChange(address, zentcommon::ControlPointValue(0.0f));
    return line.substr(0, line.find(" = ") + 3);
}

struct Samples
{
    std::vector<double> plugin;
    std::vector<double> relay;
};

/// Takes paired samples on a thread of its own, the host's audio thread or the system's caller, while this
/// thread runs the message loop. `send` starts the plug-in's sample `index`, `arrivals` tells when it is through.
Samples Measure(bench::ThreadRelay& relay, Arrivals& arrivals, const std::function<void(int index)>& send)
{
    Samples samples;
    std::atomic<bool> done{false};
    std::thread driver(
        [&]
        {
            for (int i = 0; i < kNumSamples; ++i)
            {
                std::this_thread::sleep_for(kSpacing);
                samples.relay.push_back(relay.Relay());
                std::this_thread::sleep_for(kSpacing);
                // Counted afresh for each sample, so that a lost one does not hold up those after it.
                const size_t before = arrivals.Count();
                const double start = NowMicros();
                send(i);
                samples.plugin.push_back(arrivals.WaitFor(before, start) - start);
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
        const std::string positionLine = LinePrefix(position);
        Arrivals atSystem;
        bench::PluginInstances rig(1,
                                   [&](const std::string& line)
                                   {
                                       if (line.rfind(positionLine, 0) == 0)
                                           atSystem.Arrived();
                                   });
        bench::ThreadRelay relay;
        PluginProcessor* instance = rig.add(kChannel);
        if (instance == nullptr || !relay.IsReady())
        {
            std::fprintf(stderr, "The instance did not connect, or the relay did not start\n");
            return 2;
        }

        const Samples toSystem =
            Measure(relay, atSystem, [&](int i) { bench::HostSets(*instance, "TGO_X", SampleX(i)); });
        AddFigures(report, "host change to system", toSystem);

        Arrivals atHost;
        const HostParameterWatch watch(
            *instance, instance->getParameters().getProxy("TGO_X")->getParameter().getParameterIndex(), atHost);
        // The last host move left X at SampleX(kNumSamples - 1), an odd sample; the system's first change moves it.
        const Samples toHost =
            Measure(relay, atHost, [&](int i) { rig.system().SetValue(position, RestingAt(SampleX(i), 0.0f)); });
        AddFigures(report, "system change to host parameter", toHost);
    }
    return report.Print();
}
