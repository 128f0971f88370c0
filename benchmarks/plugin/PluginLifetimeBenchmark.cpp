// The waits that a host's user sees: a project that opens its instances, each connected to a simulated processor
// system in this process, closes them again, and opens an instance's window.
//
// - Creating a connected instance: from the constructor until both links are up, restored from a saved state that
//   names the system by address, as a host opens a project. The baseline is a bare instance, created without a state.
// - Destroying a connected instance: the destructor, while both links are up. The baseline is a bare instance's.
// - Opening the editor of a connected instance: from asking for it until the host's window that holds it has painted
//   it once. The baseline is an empty component of the editor's size in the same window.
//
// Each figure is the median of several runs against a target of its own; the baselines show the floor that no
// work of ours can go below. Creating an instance multicasts on every interface, so this runs only in the test
// sandbox.

#include "plugin/PluginProcessor.h"
#include "simulator/Simulator.h"

#include "support/Figures.h"
#include "support/Gui.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{

constexpr int kRuns = 15;
constexpr int kWaitMillis = 10000;
constexpr double kCreateTargetMillis = 50;
constexpr double kDestroyTargetMillis = 50;
constexpr double kEditorTargetMillis = 100;

using Clock = std::chrono::steady_clock;

double MillisSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

/// Not a number when there are no runs or any run failed.
double Median(std::vector<double> values)
{
    if (values.empty() || std::any_of(values.begin(), values.end(), [](double value) { return std::isnan(value); }))
        return std::nan("");
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

/// The host's window for an instance's editor; it notes when it has painted what it holds.
class HostWindow : public juce::Component
{
public:
    HostWindow()
    {
        setOpaque(true);
        setBounds(0, 0, 800, 600);
        addToDesktop(juce::ComponentPeer::windowHasTitleBar);
        setVisible(true);
    }
    ~HostWindow() override { removeFromDesktop(); }

    void paint(juce::Graphics& g) override { g.fillAll(juce::Colours::black); }
    void paintOverChildren(juce::Graphics&) override { mPainted = true; }

    /// Shows `content` and waits until a paint of the window has drawn it; the time taken, or not a number.
    double ShowAndTime(const std::function<juce::Component*()>& create)
    {
        const auto start = Clock::now();
        juce::Component* content = create();
        if (content == nullptr)
            return std::nan("");
        mPainted = false;
        setSize(content->getWidth(), content->getHeight());
        addAndMakeVisible(content);
        const bool painted = support::DispatchMessagesUntil([this] { return mPainted; }, kWaitMillis);
        return painted ? MillisSince(start) : std::nan("");
    }

private:
    bool mPainted = false;
};

bool WaitUntilConnected(PluginProcessor& instance)
{
    return support::DispatchMessagesUntil([&] { return instance.getClient().isConnected(); }, kWaitMillis);
}

/// A connected instance's saved state, which names the system by its address.
juce::MemoryBlock ConnectedState()
{
    PluginProcessor instance;
    juce::MemoryBlock state;
    if (instance.getClient().connectWithIpAddress("127.0.0.1") && WaitUntilConnected(instance))
        instance.getStateInformation(state);
    return state;
}

struct Lifetimes
{
    std::vector<double> create;
    std::vector<double> destroy;
};

/// Creates and destroys instances, restored from `state` and waited for until connected when it is given.
Lifetimes MeasureLifetimes(const simulator::Simulator& system, const juce::MemoryBlock* state)
{
    Lifetimes lifetimes;
    for (int run = 0; run < kRuns; ++run)
    {
        auto start = Clock::now();
        auto instance = std::make_unique<PluginProcessor>();
        if (state != nullptr)
        {
            instance->setStateInformation(state->getData(), static_cast<int>(state->getSize()));
            if (!WaitUntilConnected(*instance))
                return {};
        }
        lifetimes.create.push_back(MillisSince(start));

        start = Clock::now();
        instance.reset();
        lifetimes.destroy.push_back(MillisSince(start));

        // The next run starts against a system that has let go of this one.
        if (!support::DispatchMessagesUntil([&] { return system.GetNumClients() == 0; }, kWaitMillis))
            return {};
    }
    return lifetimes;
}

std::vector<double> MeasureEditorOpening(PluginProcessor& instance)
{
    std::vector<double> times;
    HostWindow window;
    for (int run = 0; run < kRuns; ++run)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        times.push_back(window.ShowAndTime(
            [&]
            {
                editor.reset(instance.createEditorIfNeeded());
                return editor.get();
            }));
        // As a host's wrapper closes it: tells the processor, then deletes the window.
        if (editor != nullptr)
            instance.editorBeingDeleted(editor.get());
        editor.reset();
        support::DispatchMessages();
    }
    return times;
}

std::vector<double> MeasureEmptyWindow(int width, int height)
{
    std::vector<double> times;
    HostWindow window;
    for (int run = 0; run < kRuns; ++run)
    {
        std::unique_ptr<juce::Component> empty;
        times.push_back(window.ShowAndTime(
            [&]
            {
                empty = std::make_unique<juce::Component>();
                empty->setSize(width, height);
                return empty.get();
            }));
        empty.reset();
        support::DispatchMessages();
    }
    return times;
}

} // namespace

int main()
{
    if (const char* sandbox = std::getenv("AMBIT_SANDBOX"); sandbox == nullptr || std::string(sandbox) != "1")
    {
        std::fprintf(stderr, "Creating instances multicasts: run this in the test sandbox (scripts/bench)\n");
        return 2;
    }
    const juce::ScopedJuceInitialiser_GUI gui;
    simulator::Simulator system;
    if (system.Start().IsError())
    {
        std::fprintf(stderr, "The simulated system did not start: %s\n", system.GetStartError().c_str());
        return 2;
    }

    // The first instance of a process sets up what all share (the log, fonts); the figures are for those after it.
    const juce::MemoryBlock state = ConnectedState();
    if (state.isEmpty())
    {
        std::fprintf(stderr, "No instance connected to the simulated system\n");
        return 2;
    }

    const Lifetimes bare = MeasureLifetimes(system, nullptr);
    const Lifetimes connected = MeasureLifetimes(system, &state);

    std::vector<double> editor;
    std::vector<double> empty;
    {
        PluginProcessor instance;
        instance.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
        if (WaitUntilConnected(instance))
        {
            editor = MeasureEditorOpening(instance);
            std::unique_ptr<juce::AudioProcessorEditor> probe(instance.createEditorIfNeeded());
            const int width = probe ? probe->getWidth() : 0;
            const int height = probe ? probe->getHeight() : 0;
            if (probe != nullptr)
                instance.editorBeingDeleted(probe.get());
            probe.reset();
            empty = MeasureEmptyWindow(width, height);
        }
    }
    system.Stop();

    bench::FigureReport report;
    report.Add({"plugin/create-connected", Median(connected.create), Median(bare.create), kCreateTargetMillis, "ms"});
    report.Add(
        {"plugin/destroy-connected", Median(connected.destroy), Median(bare.destroy), kDestroyTargetMillis, "ms"});
    report.Add({"plugin/editor-open", Median(editor), Median(empty), kEditorTargetMillis, "ms"});
    return report.Print();
}
