// The window of a plug-in instance against a simulated processor system over real sockets, inside the test's
// own network namespace, driven by mouse and key events on a virtual display as a user drives it.

#include "gui/PluginEditor.h"
#include "plugin/PluginProcessor.h"
#include "simulator/Simulator.h"
#include "tessaron/ChannelAddresses.h"
#include "zentcommon/controlpoints/TrajectoryPlaybackTimeBase.h"

#include "support/Gui.h"

#include <gmock/gmock.h>

#include <cmath>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace
{

namespace Points = ChannelAddresses;
using testing::ElementsAre;
using zentcommon::ControlPointAddress;
using zentcommon::ControlPointValue;

// The limit for waits on something that should happen; running into it means failure, so it is
// generous.
constexpr int kWaitMillis = 10000;
/// How long a test listens to show that nothing more comes.
constexpr int kSilenceMillis = 500;

/// The channel the tests drive: the third, chosen with the selector.
constexpr int kChannel = 2;

/// The gestures that the host hears, as "begin ID" and "end ID" in order.
class HostGestures : public juce::AudioProcessorListener
{
public:
    // Registered with the processor for its whole life, so it has to be destroyed before the
    // processor.
    explicit HostGestures(juce::AudioProcessor& processor) : mProcessor(processor) { mProcessor.addListener(this); }
    ~HostGestures() override { mProcessor.removeListener(this); }

    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override
    {
        record("begin", index);
    }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override { record("end", index); }

    // Hands the events over and leaves the list empty, so each check sees only what came since the
    // last take.
    std::vector<std::string> take() { return std::exchange(mEvents, {}); }

private:
    void record(const char* what, int index)
    {
        // A parameter without an ID is recorded as "?", so that an unexpected gesture still shows
        // up in a comparison.
        const auto* parameter = dynamic_cast<juce::RangedAudioParameter*>(mProcessor.getParameters()[index]);
        mEvents.push_back(std::string(what) + " " + (parameter ? parameter->getParameterID().toStdString() : "?"));
    }

    juce::AudioProcessor& mProcessor;
    std::vector<std::string> mEvents;
};

/// Crossfade and spread travel as TimeBase followed by their address.
ControlPointAddress onTheWire(const ControlPointAddress& point)
{
    ControlPointAddress wire;
    // The address is printed as text, prefixed and parsed again. A failed parse marks the test as
    // failed, but the function still returns.
    const std::string text = std::string("TimeBase ") + point.ToText(false).CStr();
    EXPECT_TRUE(wire.SetFromString(text.c_str(), false).IsSuccess()) << text;
    return wire;
}

/// A position as the system reports it: its trajectory's time base, resting at (x, y).
void reportPosition(simulator::Simulator& system, float x, float y)
{
    zentcommon::TrajectoryPlaybackTimeBase resting;
    resting.SetRestingPoint(zentcommon::Point{x, y});
    ControlPointValue value;
    value.SetTimeBase(zentcommon::GetTrajectoryPlaybackTimeBaseFromPool(resting));
    ControlPointAddress address;
    EXPECT_TRUE(address.SetFromString(("MatrixRow Trajectory TimeBase " + std::to_string(kChannel)).c_str(), false)
                    .IsSuccess());
    system.SetValue(address, value);
}

/// A simulated system, a plug-in instance and its open window on the display, with a mouse and a keyboard on it.
struct SystemRig
{
    SystemRig()
    {
        // Set before Start, so that no change goes unrecorded. The lock keeps a line from being
        // added while a test reads the list.
        system.onChange = [this](const std::string& line)
        {
            const std::lock_guard lock(writesLock);
            writes.push_back(line);
        };
        const ostrum::status_t started = system.Start();
        EXPECT_TRUE(started.IsSuccess()) << system.GetStartError();
        open();
    }

    // The mouse and the keyboard are bound to one window, so each new window gets its own.
    void open()
    {
        editor.reset(processor.createEditorIfNeeded());
        mouse.emplace(*editor);
        keys.emplace(*editor);
    }

    /// As a host's wrapper does: tells the processor, then deletes the window.
    void close()
    {
        // The input helpers go first because they were made for this window. The processor is told
        // while the pointer is still valid, and the null check lets the destructor call this again
        // after an explicit close.
        keys.reset();
        mouse.reset();
        if (editor != nullptr)
            processor.editorBeingDeleted(editor.get());
        editor.reset();
    }

    ~SystemRig() { close(); }

    // Needs an open window; the reference cast throws if the editor is of another type. References
    // taken through this or pane() end with close(), so they have to be fetched again after
    // reopening.
    RootView& root() { return dynamic_cast<PluginEditor&>(*editor).getRootView(); }
    ControlPaneView& pane() { return root().getSingleChannelPage().getControlPane(); }
    bool onSingleChannelPage() { return root().getSingleChannelPage().isVisible(); }

    /// Waits until both links are up and the selector lists the system's channel names. A name that arrives for
    /// the selected channel selects it once more, which would undo a choice that is still on its way.
    bool connected()
    {
        // The last entry's name stands for the whole list: once it reads "32: Channel 32", the
        // names are taken to be in.
        auto& combo = pane().getChannelSelector().getComboBox();
        const bool named = support::DispatchMessagesUntil(
            [&]
            {
                return processor.getClient().isConnected() && onSingleChannelPage() &&
                       combo.getItemText(combo.getNumItems() - 1) == "32: Channel 32";
            },
            kWaitMillis);
        // Handles what is still queued when the condition comes true, so that it does not run into
        // the test's next step.
        support::DispatchMessages();
        return named;
    }

    void click(juce::Component& target)
    {
        mouse->Click(mouse->In(target, target.getLocalBounds().getCentre().toFloat()));
    }

    /// Picks the discovered system's row, once discovery has listed it.
    bool connectByRow()
    {
        auto& list = root().getDiscoveryPage().getList();
        if (!support::DispatchMessagesUntil([&] { return list.getNumRows() > 0; }, kWaitMillis))
            return false;
        click(list.getRow(0));
        return connected();
    }

    // The click on the manual button must come first, since the typed keys are meant for the entry
    // that it brings up. The text is checked before the return key, because that key may empty the
    // entry; the check also tells a typing failure from a failed connection.
    bool connectByTypedAddress(const juce::String& address)
    {
        auto& list = root().getDiscoveryPage().getList();
        click(list.getManualButton());
        keys->Type(address);
        EXPECT_EQ(list.getManualEntry().getEditor().getText(), address) << "typed into the address entry";
        keys->Press(juce::KeyPress(juce::KeyPress::returnKey));
        return connected();
    }

    /// Turns the wheel over the channel selector until it shows `channel`.
    void chooseChannel(int channel)
    {
        // A negative turn moves towards higher channels, a positive one towards lower. The limit
        // of 64 notches ends the loop if the wheel has no effect. The outcome is not returned, so
        // a test that depends on the choice has to check the selected index itself.
        auto& combo = pane().getChannelSelector().getComboBox();
        for (int notch = 0; notch < 64 && pane().getChannelSelector().getSelectedChannel() != channel; ++notch)
            mouse->Wheel(mouse->In(combo, combo.getLocalBounds().getCentre().toFloat()),
                         pane().getChannelSelector().getSelectedChannel() < channel ? -0.25f : 0.25f);
        // The selector reports its choice asynchronously.
        support::DispatchMessagesUntil([&] { return processor.getParameters().getSelectedChannelIndex() == channel; });
    }

    /// Waits until the channel's maps and trajectory have reached the pane.
    bool channelShown()
    {
        return support::DispatchMessagesUntil(
            [this] {
                return pane().getCrossfade().getSlider().isEnabled() &&
                       pane().getTransport().getPlayButton().isVisible();
            },
            kWaitMillis);
    }

    /// The value text of the last write the system heard to an address whose text contains `address`.
    std::string lastWrite(const std::string& address)
    {
        // Searches from the newest line back. The " = " added to the address keeps channel 2 from
        // matching channel 20: "Status 2 = " is not part of "Status 20 = ". Text before the
        // address does not matter, so the TimeBase prefix needs no mention. The result is what
        // follows the first " = ", or an empty string if nothing was written there, which
        // systemHeard() takes as not heard yet.
        const std::lock_guard lock(writesLock);
        for (auto line = writes.rbegin(); line != writes.rend(); ++line)
            if (line->find(address + " = ") != std::string::npos)
                return line->substr(line->find(" = ") + 3);
        return {};
    }

    /// Waits until the last write to `address` contains `value`.
    bool systemHeard(const std::string& address, const std::string& value)
    {
        // Looks for a part of the value text, so "=1.000000" is enough. The lock is taken anew for
        // each look and is free in between, so the simulator can go on adding lines.
        return support::DispatchMessagesUntil([&] { return lastWrite(address).find(value) != std::string::npos; },
                                              kWaitMillis);
    }

    /// Waits until the host parameter `id` shows `value`, which it takes from the system's answer.
    bool hostShows(const char* id, float value)
    {
        // Compared in the host's own units, such as percent for the crossfade, with a tolerance of
        // 0.01 for rounding. An unknown id fails at once instead of waiting for the time limit.
        auto* proxy = processor.getParameters().getProxy(id);
        EXPECT_NE(proxy, nullptr) << id;
        return proxy != nullptr &&
               support::DispatchMessagesUntil([&] { return std::abs(proxy->getValue() - value) < 0.01f; }, kWaitMillis);
    }

    size_t numWrites()
    {
        const std::lock_guard lock(writesLock);
        return writes.size();
    }

    std::string allWrites()
    {
        const std::lock_guard lock(writesLock);
        return testing::PrintToString(writes);
    }

    simulator::Simulator system;
    std::mutex writesLock;
    std::vector<std::string> writes;
    PluginProcessor processor;
    // Declared after the processor, and therefore destroyed before it, as its destructor still
    // unregisters there. The window is already gone by then, because the rig's destructor closes
    // it first.
    HostGestures gestures{processor};
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::optional<support::Mouse> mouse;
    std::optional<support::Keyboard> keys;
};

// The system's text puts the zero-based channel last: "MatrixRow Trajectory Rate" becomes
// "MatrixRow Trajectory Rate 2".
std::string channelAddress(const char* what)
{
    return std::string(what) + " " + std::to_string(kChannel);
}

TEST(EditorAgainstSystem, ARowOrATypedAddressConnectsAndNamesTheSystem)
{
    struct Case
    {
        const char* how;
        std::function<bool(SystemRig&)> connect;
        const char* name;
    };
    // The same simulator appears under its own name when picked from the list, but under the
    // address when that was typed.
    const Case cases[] = {
        {"a discovered system's row", [](SystemRig& rig) { return rig.connectByRow(); }, "Simulated System"},
        {"a typed address", [](SystemRig& rig) { return rig.connectByTypedAddress("127.0.0.1"); }, "127.0.0.1"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.how);
        // A new rig for each case, so that the second way of connecting does not start out
        // connected by the first.
        SystemRig rig;
        ASSERT_TRUE(c.connect(rig));
        EXPECT_EQ(rig.root().getSingleChannelPage().getSystemPane().getSystemButton().getButtonText(), c.name);
        EXPECT_TRUE(rig.channelShown());
    }
}

TEST(EditorAgainstSystem, AMistypedAddressKeepsTheConnection)
{
    SystemRig rig;
    ASSERT_TRUE(rig.connectByRow());
    // Kept to compare identity later: the same module afterwards means that the connection was not
    // torn down and made again.
    const auto* module = rig.processor.getClient().getConnectionModule();
    rig.click(rig.root().getSingleChannelPage().getSystemPane().getSystemButton());
    ASSERT_TRUE(rig.root().getDiscoveryPage().isVisible());

    auto& list = rig.root().getDiscoveryPage().getList();
    rig.click(list.getManualButton());
    // 300 is above 255, the highest value of an IPv4 part, so this is no address.
    rig.keys->Type("10.0.0.300");
    rig.keys->Press(juce::KeyPress(juce::KeyPress::returnKey));
    // Lets anything that the return key set off run first; otherwise the checks for an unchanged
    // connection could pass too early.
    support::DispatchMessages();
    EXPECT_EQ(list.getManualEntry().getEditor().getText(), "");
    EXPECT_EQ(rig.processor.getClient().getConnectionModule(), module);
    EXPECT_TRUE(rig.processor.getClient().isConnected());
    EXPECT_TRUE(rig.root().getDiscoveryPage().isVisible());
}

TEST(EditorAgainstSystem, EveryControlReachesTheSystemAndEachDragIsOneHostGesture)
{
    SystemRig rig;
    ASSERT_TRUE(rig.connectByTypedAddress("127.0.0.1"));
    rig.chooseChannel(kChannel);
    ASSERT_EQ(rig.processor.getParameters().getSelectedChannelIndex(), kChannel);
    ASSERT_TRUE(rig.channelShown());
    EXPECT_EQ(rig.pane().getChannelSelector().getComboBox().getText(), "3: Channel 3");
    // Drops whatever connecting and choosing the channel left behind, so that the next take holds
    // the drag alone.
    rig.gestures.take();

    // The marker dragged through the pad's corners; y grows upwards.
    auto& panner = rig.pane().getPanner();
    auto& marker = *panner.getChildComponent(0);
    auto& mouse = *rig.mouse;
    mouse.Press(mouse.In(marker, marker.getLocalBounds().getCentre().toFloat()));
    // Every target lies 60 pixels outside the widget, so the exact end values below also show that
    // positions are held at the edge. The top left target (-60, -60) gives (-1000, 1000).
    const float far = 60.0f;
    const struct
    {
        juce::Point<float> at;
        const char* heard;
    } corners[] = {
        {{-far, -far}, "pt=(-1000.000000,1000.000000)"},
        {{panner.getWidth() + far, -far}, "pt=(1000.000000,1000.000000)"},
        {{panner.getWidth() + far, panner.getHeight() + far}, "pt=(1000.000000,-1000.000000)"},
        {{-far, panner.getHeight() + far}, "pt=(-1000.000000,-1000.000000)"},
    };
    for (const auto& corner : corners)
    {
        // Each corner is waited for before the next move, so that a later position cannot hide one
        // that was never sent.
        mouse.DragTo(mouse.In(panner, corner.at));
        EXPECT_TRUE(rig.systemHeard(channelAddress("MatrixRow Trajectory TimeBase"), corner.heard))
            << corner.heard << " " << rig.lastWrite(channelAddress("MatrixRow Trajectory TimeBase"));
    }
    mouse.Release();
    // Four moves under one press give one begin and one end for each axis.
    EXPECT_THAT(rig.gestures.take(), ElementsAre("begin TGO_X", "begin TGO_Y", "end TGO_X", "end TGO_Y"));
    // The last corner was the bottom left, hence -1000 on both axes.
    EXPECT_TRUE(rig.hostShows("TGO_X", -1000.0f));
    EXPECT_TRUE(rig.hostShows("TGO_Y", -1000.0f));

    // Each slider dragged from its thumb beyond one end.
    struct SliderCase
    {
        const char* what;
        SliderView& view;
        bool toTheRight;
        const char* address;
        const char* heard;
        const char* parameter;
        float hostValue;
    };
    // Crossfade and spread go from 0 to 1 at the system but in percent at the host, so "=1.000000"
    // pairs with 100. The rate has the same number on both sides and is dragged to its lower end.
    const SliderCase sliders[] = {
        {"crossfade", rig.pane().getCrossfade(), true, "MatrixRow Trajectory Crossfade", "=1.000000", "TGO_Crossfade",
         100.0f},
        {"spread", rig.pane().getSpread(), true, "MatrixRow Trajectory Spread", "=1.000000", "TGO_Spread", 100.0f},
        {"rate", rig.pane().getRate(), false, "MatrixRow Trajectory Rate", "=-10.000000", "TGO_Rate", -10.0f},
    };
    for (const SliderCase& c : sliders)
    {
        SCOPED_TRACE(c.what);
        auto& slider = c.view.getSlider();
        // Computed from the present value, so that the press lands on the thumb wherever the
        // slider stands.
        const juce::Point<float> thumb(static_cast<float>(slider.getPositionOfValue(slider.getValue())),
                                       slider.getHeight() / 2.0f);
        mouse.Press(mouse.In(slider, thumb));
        // A short move of 20 pixels and then the long one: two moves under one press must still
        // count as a single gesture.
        mouse.DragTo(mouse.In(slider, thumb + juce::Point<float>(c.toTheRight ? 20.0f : -20.0f, 0.0f)));
        mouse.DragTo(mouse.In(slider, {c.toTheRight ? slider.getWidth() + far : -far, thumb.y}));
        mouse.Release();
        EXPECT_TRUE(rig.systemHeard(channelAddress(c.address), c.heard)) << rig.lastWrite(channelAddress(c.address));
        EXPECT_THAT(rig.gestures.take(),
                    ElementsAre(std::string("begin ") + c.parameter, std::string("end ") + c.parameter));
        EXPECT_TRUE(rig.hostShows(c.parameter, c.hostValue));
    }

    // The transport: play, pause, play, stop; the play button shows what a click would do next.
    auto& transport = rig.pane().getTransport();
    // The status values seen here are 2 for playing, 1 for paused and 0 for stopped. The icon is
    // the one expected after the click, so playing goes with Pause.
    const struct
    {
        IconButton& button;
        const char* heard;
        IconButton::Icon playIcon;
    } clicks[] = {
        {transport.getPlayButton(), "=2", IconButton::Icon::Pause},
        {transport.getPlayButton(), "=1", IconButton::Icon::Play},
        {transport.getPlayButton(), "=2", IconButton::Icon::Pause},
        {transport.getStopButton(), "=0", IconButton::Icon::Play},
    };
    // The host parameter is compared with the same text less its first character: heard + 1 steps
    // over the "=", so "=2" is matched against "2".
    auto* hostState = rig.processor.getParameters().getProxy("TGO_TrajectoryState");
    ASSERT_NE(hostState, nullptr);
    for (const auto& click : clicks)
    {
        rig.click(click.button);
        EXPECT_TRUE(rig.systemHeard(channelAddress("MatrixRow Trajectory Status"), click.heard))
            << click.heard << " " << rig.lastWrite(channelAddress("MatrixRow Trajectory Status"));
        // The system's answer reaches the host parameter and the button; a click before it would meet the
        // button as the answer to the click before leaves it.
        EXPECT_TRUE(support::DispatchMessagesUntil(
            [&] { return juce::String(juce::roundToInt(hostState->getValue())) == juce::String(click.heard + 1); },
            kWaitMillis))
            << click.heard << " " << hostState->getValue();
        EXPECT_EQ(transport.getPlayButton().icon, click.playIcon) << click.heard;
    }

    // The toggles write the parameter tree; channel snapshots can be switched only while mix snapshots are on.
    auto& setlist = rig.root().getSingleChannelPage().getSetlistPane();
    auto& system = rig.root().getSingleChannelPage().getSystemControlsPane();
    auto& parameters = rig.processor.getParameters();
    // Mix snapshots are still off, so this click must change nothing. The same button is clicked
    // again after the first one has turned them on.
    rig.click(setlist.getSecondButton());
    EXPECT_FALSE(parameters.isChannelSnapshotsEnabled());
    rig.click(setlist.getFirstButton());
    rig.click(setlist.getSecondButton());
    rig.click(system.getFirstButton());
    rig.click(system.getSecondButton());
    EXPECT_TRUE(parameters.isMixSnapshotsEnabled());
    EXPECT_TRUE(parameters.isChannelSnapshotsEnabled());
    EXPECT_TRUE(parameters.isSystemSnapshotsEnabled());
    EXPECT_TRUE(parameters.isMixLevelEnabled());
    // A second click on the same button turns the mix level off again, which shows that it
    // toggles.
    rig.click(system.getSecondButton());
    EXPECT_FALSE(parameters.isMixLevelEnabled());
}

TEST(EditorAgainstSystem, ChangesAtTheSystemMoveTheWidgetsAndNothingGoesBack)
{
    SystemRig rig;
    ASSERT_TRUE(rig.connectByTypedAddress("127.0.0.1"));
    rig.chooseChannel(kChannel);
    ASSERT_TRUE(rig.channelShown());
    // The condition is never true, so this handles messages for the full half second and lets late
    // writes from choosing the channel arrive before they are counted.
    support::DispatchMessagesUntil([] { return false; }, kSilenceMillis);
    const size_t writesBefore = rig.numWrites();

    // These values are set at the system's side, so from here on any further write would come from
    // the plug-in.
    reportPosition(rig.system, 500.0f, -1000.0f);
    rig.system.SetValue(onTheWire(Points::crossfade(kChannel)), ControlPointValue(0.5f));
    rig.system.SetValue(onTheWire(Points::spread(kChannel)), ControlPointValue(0.09f));
    rig.system.SetValue(Points::rate(kChannel), ControlPointValue(-2.5f));
    rig.system.SetValue(Points::trajectoryState(kChannel), ControlPointValue(int32_t{2}));

    auto& pane = rig.pane();
    auto& marker = *pane.getPanner().getChildComponent(0);
    const auto& panner = pane.getPanner();
    // The marker's centre keeps 15 pixels from each edge. x = 500 lies at (500 + 1000) / 2000 =
    // 0.75 of the remaining width: a pad 330 wide gives 15 + 300 * 0.75 = 240. y = -1000 is the
    // bottom, 15 above the lower edge.
    const juce::Point<int> markerAt(juce::roundToInt(15 + (panner.getWidth() - 30) * 0.75f), panner.getHeight() - 15);
    EXPECT_TRUE(support::DispatchMessagesUntil(
        [&]
        {
            return marker.getBounds().getCentre() == markerAt && pane.getCrossfade().getSlider().getValue() > 49.0 &&
                   pane.getSpread().valueText() == "9.0 %" && pane.getRate().getSlider().getValue() == -2.5 &&
                   pane.getTransport().getPlayButton().icon == IconButton::Icon::Pause;
        },
        kWaitMillis))
        << marker.getBounds().getCentre().toString() << " " << pane.getCrossfade().getSlider().getValue() << " "
        << pane.getSpread().valueText() << " " << pane.getRate().getSlider().getValue();
    EXPECT_THAT(pane.getPanner().getAccentColour(), support::IsColour(WindowContext::get().palette.accentB));

    // An echo could follow the widgets' move with a delay, so the count is compared only after
    // another quiet spell.
    support::DispatchMessagesUntil([] { return false; }, kSilenceMillis);
    EXPECT_EQ(rig.numWrites(), writesBefore) << rig.allWrites();
    // Nothing was taken earlier in this test, so the list covers everything since the rig was
    // made: one gesture for the trajectory state and none for position, crossfade, spread or rate.
    EXPECT_THAT(rig.gestures.take(), ElementsAre("begin TGO_TrajectoryState", "end TGO_TrajectoryState"));
}

TEST(EditorAgainstSystem, ALostLinkBringsBackTheDiscoveryPage)
{
    // In the second case the system is not stopped but only muted, so the plug-in has to notice
    // the loss from the silence.
    const struct
    {
        const char* how;
        std::function<void(simulator::Simulator&)> lose;
    } cases[] = {
        {"the system stops", [](simulator::Simulator& system) { system.Stop(); }},
        {"the system falls silent", [](simulator::Simulator& system) { system.SetMuted(true); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.how);
        SystemRig rig;
        ASSERT_TRUE(rig.connectByRow());
        c.lose(rig.system);
        EXPECT_TRUE(
            support::DispatchMessagesUntil([&] { return rig.root().getDiscoveryPage().isVisible(); }, kWaitMillis));
        EXPECT_FALSE(rig.onSingleChannelPage());
    }
}

TEST(EditorAgainstSystem, AReopenedWindowShowsTheSameState)
{
    SystemRig rig;
    ASSERT_TRUE(rig.connectByTypedAddress("127.0.0.1"));
    rig.chooseChannel(kChannel);
    ASSERT_TRUE(rig.channelShown());
    rig.system.SetValue(Points::rate(kChannel), ControlPointValue(-2.5f));
    rig.system.SetValue(onTheWire(Points::crossfade(kChannel)), ControlPointValue(-0.25f));
    reportPosition(rig.system, -500.0f, 250.0f);
    ASSERT_TRUE(support::DispatchMessagesUntil([&] { return rig.pane().getRate().getSlider().getValue() == -2.5; },
                                               kWaitMillis));
    // Only the rate was waited for, but crossfade and position were set after it; this gives them
    // time to arrive before the state is recorded.
    support::DispatchMessagesUntil([] { return false; }, kSilenceMillis);
    // Turns mix snapshots on, a choice made in the plug-in and not at the system, so the new
    // window has to show that kind of state too.
    rig.click(rig.root().getSingleChannelPage().getSetlistPane().getFirstButton());

    // Every widget is looked up anew on each call, because close() destroys those of the first
    // window. The texts are copies, so the earlier state can still be compared after that.
    const auto state = [&rig]
    {
        auto& pane = rig.pane();
        auto& page = rig.root().getSingleChannelPage();
        return std::vector<std::string>{
            page.getSystemPane().getSystemButton().getButtonText().toStdString(),
            pane.getChannelSelector().getComboBox().getText().toStdString(),
            pane.getPanner().getChildComponent(0)->getBounds().toString().toStdString(),
            pane.getCrossfade().valueText().toStdString(),
            pane.getSpread().valueText().toStdString(),
            pane.getRate().valueText().toStdString(),
            pane.getTransport().getPlayButton().isVisible() ? "transport" : "no transport",
            page.getSetlistPane().getFirstButton().getToggleState() ? "mix snapshots" : "no mix snapshots",
            page.getSetlistPane().getSecondButton().isEnabled() ? "channel snapshots enabled" : "disabled",
        };
    };
    const auto before = state();
    rig.close();
    rig.open();
    // Checked without waiting: the processor outlives the window and keeps its connection, so the
    // new window must open on this page and not on discovery.
    ASSERT_TRUE(rig.onSingleChannelPage());
    // The new window's own subscriber asks the system again; its answers arrive a moment later.
    EXPECT_TRUE(support::DispatchMessagesUntil([&] { return state() == before; }, kWaitMillis))
        << testing::PrintToString(state()) << " != " << testing::PrintToString(before);
}

} // namespace
