/*
 * Drives the plug-in's root view without any network and checks what a user or the host would
 * notice: pages, rows, widget values, touches and pixels. A test builds an EditorRig, which ties a
 * client, the parameters, a touch recorder and a window to one root view. Input comes in through
 * direct listener calls, the model's observables, the stored channel index or a simulated mouse.
 * Results are read back from the widgets, the recorder's list or a rendered picture. The order of
 * the rig's members matters, because the view and the recorder work on the client and must go
 * before it.
 */
#include "gui/RootView.h"
#include "gui/WindowContext.h"
#include "tessaron/ChannelAddresses.h"
#include "tessaron/TessaronClient.h"
#include "util/JUCECallbackMechanism.h"
#include "util/WireText.h"

#include "support/Gui.h"
#include "support/SpdLogCapture.h"

#include <gmock/gmock.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{

using support::IsColour;
using testing::ElementsAre;
using testing::IsEmpty;
using zentcommon::ControlPointValue;
using Page = WindowContext::SelectedPage;

/// Hears the touches that the client reports, as the plug-in's host parameters do.
class TouchRecorder : public ITessaronClientSubscriber
{
public:
    // Subscribes for exactly the recorder's lifetime, so the client has to outlive it.
    explicit TouchRecorder(TessaronClient& client) : mClient(client) { mClient.addSubscriber(this); }
    ~TouchRecorder() override { mClient.removeSubscriber(this); }

    void channelTouchBegan(int channel, TouchSubject subject) override { record("began", channel, subject); }
    void channelTouchEnded(int channel, TouchSubject subject) override { record("ended", channel, subject); }

    // One entry per report in order of arrival, for instance "began 4 position" for a touch on the
    // XY pad of channel 4.
    std::vector<std::string> touches;

private:
    // Tells only the XY subject apart. Any other subject is written as "other", so a test that
    // needs to know which slider was touched would have to extend this text.
    void record(const char* what, int channel, TouchSubject subject)
    {
        touches.push_back(std::string(what) + " " + std::to_string(channel) +
                          (subject == TouchSubject::XY ? " position" : " other"));
    }

    // Used again in the destructor to unsubscribe, hence the recorder stands after the client in
    // EditorRig.
    TessaronClient& mClient;
};

/// An editor's root view on a client without a connection module: nothing reaches the network.
struct EditorRig
{
    // `storedChannel` is a zero-based index. It is written before the root view is built, so the
    // view has to pick it up while it is constructed and not through a later change.
    explicit EditorRig(int storedChannel = 0)
    {
        parameters.setSelectedChannelIndex(storedChannel, nullptr);
        root = std::make_unique<RootView>(parameters, client);
        // The window takes the size that the view gave itself in its constructor, so points in the
        // window and points in the view are the same.
        window.setSize(root->getWidth(), root->getHeight());
        window.addAndMakeVisible(*root);
        root->setBounds(window.getLocalBounds());
    }

    // Shortcuts into the live view. They dereference `root` and must not be used after a test has
    // reset it.
    ControlPaneView& pane() { return root->getSingleChannelPage().getControlPane(); }
    DiscoveredSystemsListView& list() { return root->getDiscoveryPage().getList(); }

    /// A value of the selected channel as the processor reports it.
    void report(const zentcommon::ControlPointAddress& address, const ControlPointValue& value)
    {
        // Calls the pane's listener method directly, so a test can read the widgets on the next
        // line without running the message queue.
        pane().ControlPointValueUpdated(address, value);
    }

    // Members are destroyed from the bottom up: first the view, then its window, the recorder, the
    // parameters and last the client. The recorder is therefore still subscribed while the view
    // goes down and hears touches that end there.
    TessaronClient client{std::make_unique<ostrum::JUCECallbackMechanism>()};
    PluginParametersBase parameters;
    TouchRecorder recorder{client};
    juce::Component window;
    // Held by pointer so that a test can close the editor alone and keep the client and the
    // recorder for its checks.
    std::unique_ptr<RootView> root;
};

// Packs text and position into one string, "name|address@x y width height", so a single comparison
// covers both. A row at (10, 50) of 540 by 60 reads "Zulu|third@10 50 540 60".
std::string rowText(DiscoveredSystemsListView::Row& row)
{
    return (row.getNameLabel().getText() + "|" + row.getAddressLabel().getText()).toStdString() + "@" +
           row.getBounds().toString().toStdString();
}

// The rows from top to bottom as the list numbers them; an empty list gives an empty vector.
std::vector<std::string> rows(DiscoveredSystemsListView& list)
{
    std::vector<std::string> texts;
    for (int i = 0; i < list.getNumRows(); ++i)
        texts.push_back(rowText(list.getRow(i)));
    return texts;
}

TEST(Editor, OpensOnTheDiscoveryPageWithoutAModuleAndFollowsThePageObservable)
{
    EditorRig rig;
    auto& discovery = rig.root->getDiscoveryPage();
    auto& single = rig.root->getSingleChannelPage();
    EXPECT_TRUE(discovery.isVisible());
    EXPECT_FALSE(single.isVisible());
    EXPECT_EQ(discovery.getBounds(), juce::Rectangle<int>(0, 0, 800, 512));

    // Setting the observable calls its callbacks before it returns, so the visibility can be
    // checked at once.
    rig.root->getModel().selectedPage.setValue(Page::SingleChannel);
    EXPECT_FALSE(discovery.isVisible());
    EXPECT_TRUE(single.isVisible());

    // No module: both links count as down.
    rig.root->updatePageFromConnectionState();
    EXPECT_TRUE(discovery.isVisible());
    EXPECT_FALSE(single.isVisible());
}

TEST(Editor, TheDiscoveryListKeepsOneRowPerNameInReportOrderAndClosesUpWhenOneIsLost)
{
    EditorRig rig;
    auto& list = rig.list();
    EXPECT_EQ(list.getBounds(), juce::Rectangle<int>(10, 10, 560, 492));
    // The second report of "Zulu" replaces the text of the existing row and keeps its place, so
    // three rows come out of four reports. The rows start 80 pixels apart: 60 of height and a gap
    // of 20.
    list.coreSystemDiscovered("Zulu", "first");
    list.coreSystemDiscovered("Alpha", "second");
    list.coreSystemDiscovered("Zulu", "third");
    list.coreSystemDiscovered("Mike", "fourth");
    EXPECT_THAT(rows(list),
                ElementsAre("Zulu|third@10 50 540 60", "Alpha|second@10 130 540 60", "Mike|fourth@10 210 540 60"));
    // Losing the middle row moves "Mike" up from y 210 to 130. Losing a name that was never
    // reported changes nothing.
    list.coreSystemLost("Alpha");
    list.coreSystemLost("Nobody");
    EXPECT_THAT(rows(list), ElementsAre("Zulu|third@10 50 540 60", "Mike|fourth@10 130 540 60"));
    // The button keeps to the bottom of the list whatever the rows do: 492 of list height less 60
    // of button height puts its top at 432.
    EXPECT_EQ(list.getManualButton().getBounds(), juce::Rectangle<int>(0, 432, 560, 60));
}

TEST(Editor, ATypedTextThatIsNoAddressClearsTheEntryAndKeepsTheDiscoveryPage)
{
    // Stands before the rig, so it is destroyed after it and covers the editor's whole life.
    support::SpdLogCapture log;
    EditorRig rig;
    auto& list = rig.list();
    support::Mouse mouse(rig.window);
    // The point is local to the button, which is 560 by 60. The click is what brings up the entry.
    mouse.Click(mouse.In(list.getManualButton(), {100.0f, 30.0f}));
    auto& entry = list.getManualEntry();
    ASSERT_TRUE(entry.isVisible());

    entry.getEditor().insertTextAtCaret("stage-left.local");
    support::SavePicture(support::Render(*rig.root), "discovery-page-typed-address");
    // The key goes straight to the text editor, so no keyboard focus is needed. JUCE's editor
    // passes Return on through a posted message, hence the queue has to run before the checks.
    entry.getEditor().keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
    support::DispatchMessages();
    EXPECT_EQ(entry.getEditor().getText(), "");
    EXPECT_TRUE(rig.root->getDiscoveryPage().isVisible());
    // A rejected text must stop before any connection is set up: the client still has no module.
    EXPECT_EQ(rig.client.getConnectionModule(), nullptr);
    EXPECT_EQ(log.Count("error: Could not parse IP address: stage-left.local"), 1u);

    // Return in the empty entry does nothing at all.
    entry.getEditor().keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
    support::DispatchMessages();
    // The entry logged above begins with the same words, so the expected zero relies on Count not
    // taking that longer entry for this one.
    EXPECT_EQ(log.Count("error: Could not parse IP address: "), 0u);
}

TEST(Editor, TheSystemPaneShowsTheConnectedNameAndItsButtonReturnsToDiscovery)
{
    EditorRig rig;
    auto& model = rig.root->getModel();
    auto& button = rig.root->getSingleChannelPage().getSystemPane().getSystemButton();
    EXPECT_EQ(button.getButtonText(), "");
    model.connectedSystemName.setValue("Stage Left");
    EXPECT_EQ(button.getButtonText(), "Stage Left");

    // The page must be showing before the click, because a button on a hidden page cannot be hit.
    model.selectedPage.setValue(Page::SingleChannel);
    support::Mouse mouse(rig.window);
    mouse.Click(mouse.In(button, {20.0f, 20.0f}));
    EXPECT_TRUE(rig.root->getDiscoveryPage().isVisible());
    EXPECT_FALSE(rig.root->getSingleChannelPage().isVisible());
}

TEST(Editor, TheControlPaneFollowsTheStoredChannelAndItsChoiceOnlyWritesTheTree)
{
    // Channel indices start at 0 and item ids at 1, since JUCE keeps id 0 for "nothing selected".
    // Index 5 is therefore id 6 with a text that starts with "6: ".
    EditorRig rig(5);
    auto& pane = rig.pane();
    auto& combo = pane.getChannelSelector().getComboBox();
    EXPECT_EQ(combo.getSelectedId(), 6);
    EXPECT_TRUE(combo.getText().startsWith("6: "));
    EXPECT_EQ(pane.getChannel(), 5);
    EXPECT_TRUE(pane.getSpread().getSlider().isEnabled());
    EXPECT_TRUE(pane.getRate().getSlider().isEnabled());

    // The synchronous notification makes the box's change handler run before this call returns. Id
    // -1 stands for no channel and is stored as index -1, not shifted by one like the others.
    combo.setSelectedId(-1, juce::sendNotificationSync);
    EXPECT_EQ(rig.parameters.getSelectedChannelIndex(), -1);
    EXPECT_EQ(pane.getChannel(), -1);
    EXPECT_FALSE(pane.getSpread().getSlider().isEnabled());
    EXPECT_FALSE(pane.getRate().getSlider().isEnabled());
    EXPECT_FALSE(pane.getCrossfade().getSlider().isEnabled());
    // Without a channel the crossfade slider rests at its left end and is disabled.
    EXPECT_EQ(pane.getCrossfade().getSlider().getValue(), -100.0);

    // A channel set elsewhere reaches the pane by the same road.
    rig.parameters.setSelectedChannelIndex(31, nullptr);
    EXPECT_EQ(combo.getSelectedId(), 32);
    EXPECT_EQ(pane.getChannel(), 31);
}

TEST(Editor, TheChannelMenuOpensInsideTheWindowAndScrollsWhenItsItemsDoNotFit)
{
    EditorRig rig;
    rig.root->getModel().selectedPage.setValue(Page::SingleChannel);
    auto& combo = rig.pane().getChannelSelector().getComboBox();
    // 32 channels and the entry for no channel.
    ASSERT_EQ(combo.getNumItems(), 33);
    combo.showPopup();

    // Whatever hangs in the window beside the root view must be the menu. If it opened as a
    // desktop window of its own, this list would stay empty.
    std::vector<juce::Component*> menus;
    for (auto* child : rig.window.getChildren())
        if (child != rig.root.get())
            menus.push_back(child);
    ASSERT_EQ(menus.size(), 1u) << "the menu should open as a child of the editor's window";
    EXPECT_TRUE(rig.window.getLocalBounds().contains(menus[0]->getBounds())) << menus[0]->getBounds().toString();
    EXPECT_LT(menus[0]->getHeight(), 33 * combo.getHeight()) << "all 33 items would not fit below the box";

    // Returns true only if a menu was open, so this both checks that and closes the menu before
    // its combo box is destroyed.
    EXPECT_TRUE(juce::PopupMenu::dismissAllActiveMenus());
}

TEST(Editor, TheSecondMapShowsTheProcessorsCrossfadeAndTheAccentFollowsTheSlider)
{
    namespace Points = ChannelAddresses;
    EditorRig rig(2);
    auto& pane = rig.pane();
    const auto& palette = WindowContext::get().palette;

    // Map B alone: the slider sits at B's end and the pad shows B's colour.
    rig.report(Points::mapB(2), ControlPointValue(int32_t{4}));
    EXPECT_EQ(pane.getCrossfade().getSlider().getValue(), 100.0);
    EXPECT_THAT(pane.getPanner().getAccentColour(), IsColour(palette.accentB));

    // The crossfade is reported while map B is still alone. Once map A joins, the slider has to
    // show this value, -0.3 as -30, and not the end it was held at. The comparison is a near one
    // because -0.3f has no exact binary form.
    rig.report(Points::crossfade(2), ControlPointValue(-0.3f));
    rig.report(Points::mapA(2), ControlPointValue(int32_t{1}));
    EXPECT_NEAR(pane.getCrossfade().getSlider().getValue(), -30.0, 1e-3);
    EXPECT_TRUE(pane.getCrossfade().getSlider().isEnabled());
    EXPECT_THAT(pane.getPanner().getAccentColour(), IsColour(palette.accentA));

    // The middle belongs to map A: at 0.0 the accent is still A's, and the smallest step to the
    // right, here 0.01, turns it to B's.
    rig.report(Points::crossfade(2), ControlPointValue(0.0f));
    EXPECT_THAT(pane.getPanner().getAccentColour(), IsColour(palette.accentA));
    rig.report(Points::crossfade(2), ControlPointValue(0.01f));
    EXPECT_THAT(pane.getPanner().getAccentColour(), IsColour(palette.accentB));
}

TEST(Editor, ProcessorValuesMoveTheWidgetsAndTouchNothing)
{
    namespace Points = ChannelAddresses;
    EditorRig rig(2);
    auto& pane = rig.pane();
    rig.report(Points::spread(2), ControlPointValue(0.5f));
    rig.report(Points::rate(2), ControlPointValue(-2.5f));
    rig.report(Points::trajectoryId(2), ControlPointValue(int32_t{3}));
    // The spread is reported from 0 to 1 and shown as a percentage, 0.5 as 50, while the rate goes
    // to its slider unscaled.
    EXPECT_NEAR(pane.getSpread().valueText().getDoubleValue(), 50.0, 0.1);
    EXPECT_EQ(pane.getRate().getSlider().getValue(), -2.5);
    EXPECT_TRUE(pane.getTransport().getChildComponent(0)->isVisible());
    // A value that comes from the processor must not look like a user's gesture, or the host would
    // take it for a touch of the parameter.
    EXPECT_THAT(rig.recorder.touches, IsEmpty());
}

TEST(Editor, ADragOfThePannerToItsCornersIsOneGestureOfTheSelectedChannel)
{
    EditorRig rig(4);
    rig.root->getModel().selectedPage.setValue(Page::SingleChannel);
    auto& panner = rig.pane().getPanner();
    // Positions are kept as whole thousandths so that they can be compared exactly; 1.0 becomes
    // 1000.
    std::vector<juce::Point<int>> sent;
    // Wraps the pane's own callback instead of replacing it. The capture copies the old function
    // before the assignment overwrites it, and calling `inner` keeps the normal handling going.
    panner.onPositionChanged = [&sent, inner = panner.onPositionChanged](juce::Point<float> position)
    {
        sent.push_back({juce::roundToInt(position.x * 1000.0f), juce::roundToInt(position.y * 1000.0f)});
        inner(position);
    };

    support::Mouse mouse(rig.window);
    auto& marker = *panner.getChildComponent(0);
    const auto corner = [&](float x, float y) { return mouse.In(panner, {x, y}); };
    // The press at the marker's centre starts the touch but sends no position, which is why `sent`
    // holds just the four corners in the end.
    mouse.Press(mouse.In(marker, {marker.getWidth() / 2.0f, marker.getHeight() / 2.0f}));
    EXPECT_THAT(rig.recorder.touches, ElementsAre("began 4 position"));
    // Every target lies 50 pixels outside the pad, so the position has to be clamped to -1..1. The
    // vertical axis points up: dragging beyond the top left gives (-1000, 1000).
    mouse.DragTo(corner(-50.0f, -50.0f));
    mouse.DragTo(corner(panner.getWidth() + 50.0f, -50.0f));
    mouse.DragTo(corner(panner.getWidth() + 50.0f, panner.getHeight() + 50.0f));
    mouse.DragTo(corner(-50.0f, panner.getHeight() + 50.0f));
    mouse.Release();
    EXPECT_THAT(sent, ElementsAre(juce::Point<int>(-1000, 1000), juce::Point<int>(1000, 1000),
                                  juce::Point<int>(1000, -1000), juce::Point<int>(-1000, -1000)));
    // Four moves lie between press and release, yet there is one beginning and one end.
    EXPECT_THAT(rig.recorder.touches, ElementsAre("began 4 position", "ended 4 position"));
}

TEST(Editor, ClosingTheEditorInTheMiddleOfADragReleasesTheTouch)
{
    // Runs once with the panner's marker and once with the spread slider, as both kinds of widget
    // report touches.
    for (const bool panner : {true, false})
    {
        EditorRig rig(1);
        rig.root->getModel().selectedPage.setValue(Page::SingleChannel);
        support::Mouse mouse(rig.window);
        // The cast gives both branches the common type Component&; without it the conditional
        // would have to reconcile two unlike component types.
        juce::Component& target = panner ? static_cast<juce::Component&>(*rig.pane().getPanner().getChildComponent(0))
                                         : rig.pane().getSpread().getSlider();
        const auto start = mouse.In(target, {target.getWidth() / 2.0f, target.getHeight() / 2.0f});
        mouse.Press(start);
        mouse.DragTo(start + juce::Point<float>(30.0f, 0.0f));
        ASSERT_EQ(rig.recorder.touches.size(), 1u) << panner;
        // Destroys the view while the button is still held. Its teardown must report the end of
        // the touch, since no mouse release will reach it any more.
        rig.root.reset();
        EXPECT_EQ(rig.recorder.touches.size(), 2u) << panner;
        // rfind with position 0 tests for a prefix. The subject after the channel is left out,
        // because it depends on the target.
        EXPECT_EQ(rig.recorder.touches.back().rfind("ended 1 ", 0), 0u) << panner;
        // The target is gone by now. The rest of the drag must pass without reaching the destroyed
        // component.
        mouse.DragTo(start + juce::Point<float>(60.0f, 0.0f));
        mouse.Release();
    }
}

TEST(Editor, TwoEditorsOpenAndCloseInEitherOrder)
{
    // Closes one of two open editors and then lets the other work and draw, so whatever editors
    // share through WindowContext has to survive the first closing.
    for (const bool firstGoesFirst : {true, false})
    {
        auto first = std::make_unique<EditorRig>();
        auto second = std::make_unique<EditorRig>();
        (firstGoesFirst ? first : second).reset();
        // Exactly one of the two pointers is still set here, and this picks it.
        auto& left = first ? *first : *second;
        left.list().coreSystemDiscovered("Alpha", "desc");
        const auto picture = support::Render(*left.root);
        // (5, 5) lies outside the list, which starts at (10, 10). (30, 70) lies inside its first
        // row, which starts at (10, 50) in the list and so at (20, 60) on the page.
        EXPECT_THAT(picture.getPixelAt(5, 5), IsColour(WindowContext::get().palette.background));
        EXPECT_THAT(picture.getPixelAt(30, 70), IsColour(WindowContext::get().palette.row));
        first.reset();
        second.reset();
    }
}

/// Shows `name` wherever the editor shows a name from the processor: a discovered system's row (above a second
/// one), the connected system, the selected channel, map A (beside map B) and the trajectory.
void showEverywhere(EditorRig& rig, const juce::String& name)
{
    namespace Points = ChannelAddresses;
    // A new name of the selected channel selects it again, which subscribes it afresh: first of all.
    rig.pane().getChannelSelector().channelNameChanged(2, name);
    // Lets anything that the new name has posted finish before values are reported, so that a late
    // resubscription cannot disturb them.
    support::DispatchMessages();
    rig.list().coreSystemDiscovered(name, name);
    // A fixed second row right below the first: text that spills out of the named row would change
    // its pixels.
    rig.list().coreSystemDiscovered("Stage Left", "Tessaron processor in the left wing");
    rig.root->getModel().connectedSystemName.setValue(name);
    rig.report(Points::mapA(2), ControlPointValue(int32_t{1}));
    rig.report(Points::mapB(2), ControlPointValue(int32_t{2}));
    rig.pane().getMapNames().setMapName(true, name);
    // Map B keeps a constant name, which makes its half of the display a fixed part of the
    // picture.
    rig.pane().getMapNames().setMapName(false, "Surround");
    rig.report(Points::crossfade(2), ControlPointValue(-0.4f));
    rig.report(Points::spread(2), ControlPointValue(0.25f));
    rig.report(Points::trajectoryId(2), ControlPointValue(int32_t{3}));
    rig.pane().getTransport().setTrajectoryName(name);
}

/// Pictures of both pages, discovery first.
std::pair<juce::Image, juce::Image> picturesOf(EditorRig& rig)
{
    // Switches pages through the model and leaves the rig on the single-channel page.
    rig.root->getModel().selectedPage.setValue(Page::Discovery);
    auto discovery = support::Render(*rig.root);
    rig.root->getModel().selectedPage.setValue(Page::SingleChannel);
    return {discovery, support::Render(*rig.root)};
}

/// The pixels in which two pictures differ outside the areas where `mayDiffer` holds.
int differencesOutside(const juce::Image& a, const juce::Image& b,
                       const std::function<bool(juce::Point<int>)>& mayDiffer)
{
    // Walks over the size of `a`, so both pictures should be equally large. The predicate is asked
    // only for pixels that do differ.
    int count = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt(x, y) != b.getPixelAt(x, y) && !mayDiffer({x, y}))
                ++count;
    return count;
}

TEST(Editor, LongAndBrokenNamesFromTheProcessorStayInsideTheirOwnBoxes)
{
    const struct
    {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"a long name", "A name far too long to fit into its row, as a processor may report it for a system or a map"},
        {"one long word", std::string(120, 'W')},
        {"bytes that are no UTF-8", "\xC0\xAF\xFF\xFE Stage \xE2\x82 left \xED\xA0\x80 \xF4\x90\x80\x80"},
        {"line breaks", "Stage\nLeft\r\nWing\nand\nmore"},
    };

    // The yardstick: the same editor state with a harmless name. Every case is compared with these
    // two pictures, so any change outside the text boxes counts as a spill.
    EditorRig reference(2);
    showEverywhere(reference, "Short");
    const auto [discoveryBefore, singleBefore] = picturesOf(reference);

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        EditorRig rig(2);
        showEverywhere(rig, textFromWire(c.bytes));
        const auto [discovery, single] = picturesOf(rig);
        // Saved ahead of the checks so that the pictures are there to look at when one fails.
        support::SavePicture(discovery, juce::String("names-discovery-") + c.what);
        support::SavePicture(single, juce::String("names-single-channel-") + c.what);

        auto& root = *rig.root;
        // Turns an area of a component into the root view's coordinates, which are the picture's
        // pixels.
        const auto areaOf = [&root](juce::Component& component, juce::Rectangle<int> area)
        { return root.getLocalArea(&component, area); };
        // Row 0 carries the name under test. Row 1 is not exempted and has to stay pixel for pixel
        // the same.
        auto& row = rig.list().getRow(0);
        const auto nameArea = areaOf(row.getNameLabel(), row.getNameLabel().getLocalBounds());
        const auto addressArea = areaOf(row.getAddressLabel(), row.getAddressLabel().getLocalBounds());
        EXPECT_EQ(differencesOutside(discoveryBefore, discovery,
                                     [&](juce::Point<int> p)
                                     { return nameArea.contains(p) || addressArea.contains(p); }),
                  0);

        auto& pane = rig.pane();
        const auto systemArea = areaOf(root.getSingleChannelPage().getSystemPane().getSystemButton(),
                                       root.getSingleChannelPage().getSystemPane().getSystemButton().getLocalBounds());
        auto& combo = pane.getChannelSelector().getComboBox();
        const auto comboArea = areaOf(combo, combo.getLocalBounds());
        auto& maps = pane.getMapNames();
        const int title = WindowContext::get().titleHeight;
        // The left half below the title belongs to map A. The title strip and map B's half are not
        // exempted.
        const auto mapAArea = areaOf(maps, {0, title, maps.getWidth() / 2, maps.getHeight() - title});
        auto& transport = pane.getTransport();
        const auto transportBody = areaOf(transport, transport.getLocalBounds().withTrimmedTop(title));
        const auto playArea = areaOf(transport.getPlayButton(), transport.getPlayButton().getLocalBounds());
        const auto stopArea = areaOf(transport.getStopButton(), transport.getStopButton().getLocalBounds());
        EXPECT_EQ(differencesOutside(singleBefore, single,
                                     [&](juce::Point<int> p)
                                     {
                                         // In the transport a change is allowed only below the
                                         // title, off both buttons and more than 2 pixels to the
                                         // right of the stop button. With that button's right edge
                                         // at 100, the first free column would be 103.
                                         return systemArea.contains(p) || comboArea.contains(p) ||
                                                mapAArea.contains(p) ||
                                                (transportBody.contains(p) && !playArea.contains(p) &&
                                                 !stopArea.contains(p) && p.x > stopArea.getRight() + 2);
                                     }),
                  0);
    }
}

} // namespace
