/*
 * Connects the controls of one channel to the client and the parameter tree, in both directions. A
 * gesture goes out through setters in the client's units, and a drag also holds a touch on its
 * parameter until it ends. Reports from the client come back through the methods named for a
 * change, which move the controls. The selected channel takes a longer path: the selector writes
 * it to the parameters, whose listener call subscribes to the new channel. The outer page adds the
 * lower panes and the about line.
 */
#include "gui/views/SingleChannelView.h"

#include "gui/CustomLookAndFeel.h"
#include "gui/WindowContext.h"
#include "tessaron/TessaronClient.h"

#include <algorithm>

namespace
{
// A client position of 250 is 0.25 in the panner; the factor multiplies on the way out and divides
// on the way in.
constexpr float kPositionScale = 1000.0f;
constexpr float kCrossfadeScale = 100.0f;
constexpr float kSpreadScale = 100.0f;

constexpr int kPannerInset = 8;
constexpr int kColumnMargin = 4;
constexpr float kSelectorFlex = 0.68f;

constexpr int kPageInset = 6;
constexpr int kAboutHeight = 20;
constexpr int kStripHeight = 80;
constexpr int kSmallPaneWidth = 194;
constexpr int kPaneGap = 6;
constexpr int kSystemPaneGap = 8;

const char* const kAboutText =
    "Copyright Corvane Laboratories, Inc. All rights reserved. Version: v" AMBIT_PLUGIN_VERSION ", Build: 388168502";
} // namespace

ControlPaneView::ControlPaneView(TessaronClient& client, PluginParametersBase& parameters)
    : TessaronSingleChannelSubscriber(client, "Control Pane"),
      mClient(client),
      mParameters(parameters),
      mChannelSelector(client)
{
    // The children are connected first, because the listener call for the selected channel works
    // on them.
    connectGestures();
    mListenerRegistration = mParameters.addListener(this, true);
}

ControlPaneView::~ControlPaneView()
{
    // A slider destroyed in mid-drag reports the drag's end; by then the touch holders are gone.
    clearChildCallbacks();
}

void ControlPaneView::connectGestures()
{
    mChannelSelector.onChannelSelected = [this](int channel) { mParameters.setSelectedChannelIndex(channel, nullptr); };
    mPanner.onPositionChanged = [this](juce::Point<float> position)
    { setPosition(position.x * kPositionScale, position.y * kPositionScale); };
    holdTouchWhileDragging(mPanner.onDragStateChanged, mPositionTouch,
                           [this](int channel) { return mClient.touchPosition(channel); });
    addAndMakeVisible(mPanner);
    addAndMakeVisible(mChannelSelector);
    addAndMakeVisible(mMapNames);

    mCrossfade.onValueChanged = [this](float value)
    {
        mLastCrossfade = value;
        setCrossfade(value / kCrossfadeScale);
        updatePannerColour();
    };
    holdTouchWhileDragging(mCrossfade.onDragStateChanged, mCrossfadeTouch,
                           [this](int channel) { return mClient.touchCrossfade(channel); });
    addAndMakeVisible(mCrossfade);

    mSpread.onValueChanged = [this](float percent) { setSpread(percent / kSpreadScale); };
    holdTouchWhileDragging(mSpread.onDragStateChanged, mSpreadTouch,
                           [this](int channel) { return mClient.touchSpread(channel); });
    addAndMakeVisible(mSpread);

    mTransport.onPlay = [this]
    {
        mTransport.setPlaying(true);
        setTrajectoryState(TrajectoryState::Play);
    };
    mTransport.onPause = [this]
    {
        mTransport.setPlaying(false);
        setTrajectoryState(TrajectoryState::Pause);
    };
    mTransport.onStop = [this]
    {
        mTransport.setPlaying(false);
        setTrajectoryState(TrajectoryState::Stop);
    };
    addAndMakeVisible(mTransport);

    mRate.onValueChanged = [this](float rate) { setRate(rate); };
    holdTouchWhileDragging(mRate.onDragStateChanged, mRateTouch,
                           [this](int channel) { return mClient.touchRate(channel); });
    addAndMakeVisible(mRate);
}

void ControlPaneView::holdTouchWhileDragging(std::function<void(bool)>& onDragStateChanged, ScopedRelease& touch,
                                             TouchFunction takeTouch)
{
    // The channel is read when the drag starts, so the touch stays with that channel until release
    // even if the selection changes meanwhile. The holder is captured by reference and must be a
    // member that lives as long as the callback can run.
    onDragStateChanged = [this, &touch, takeTouch = std::move(takeTouch)](bool dragging)
    {
        if (dragging)
            touch = takeTouch(mChannelSelector.getSelectedChannel());
        else
            touch.reset();
    };
}

// Undoes every assignment made in connectGestures. A callback added there needs its counterpart
// here, or it could run during destruction.
void ControlPaneView::clearChildCallbacks()
{
    mChannelSelector.onChannelSelected = nullptr;
    mPanner.onPositionChanged = nullptr;
    mPanner.onDragStateChanged = nullptr;
    for (SliderView* slider :
         {static_cast<SliderView*>(&mCrossfade), static_cast<SliderView*>(&mSpread), static_cast<SliderView*>(&mRate)})
    {
        slider->onValueChanged = nullptr;
        slider->onDragStateChanged = nullptr;
    }
    mTransport.onPlay = nullptr;
    mTransport.onPause = nullptr;
    mTransport.onStop = nullptr;
}

void ControlPaneView::paint(juce::Graphics& g)
{
    const auto& context = WindowContext::get();
    const auto bounds = getLocalBounds().toFloat();
    g.setColour(context.palette.background);
    g.fillRoundedRectangle(bounds, context.cornerSize);
    g.drawRoundedRectangle(bounds, context.cornerSize, 1.0f);
}

void ControlPaneView::resized()
{
    const auto bounds = getLocalBounds();
    const int side = std::min(bounds.getWidth(), bounds.getHeight());
    // The shorter side sets how much width the panner gets. A pane of 788 by 394 gives a panner of
    // 378 by 378 at (8, 8), and a column from x = 394 that is 788 - 394 - 8 = 386 wide.
    mPanner.setBounds(bounds.getX() + kPannerInset, bounds.getY() + kPannerInset, std::max(side - 2 * kPannerInset, 0),
                      std::max(bounds.getHeight() - 2 * kPannerInset, 0));

    juce::FlexBox column;
    column.flexDirection = juce::FlexBox::Direction::column;
    column.flexWrap = juce::FlexBox::Wrap::noWrap;
    column.alignContent = juce::FlexBox::AlignContent::stretch;
    column.alignItems = juce::FlexBox::AlignItems::stretch;
    column.justifyContent = juce::FlexBox::JustifyContent::flexStart;
    const juce::FlexItem::Margin margin(kColumnMargin, 0, kColumnMargin, 0);
    // The flex factors share the height left after the margins. At 386 high, six items with 8 of
    // margin each leave 338; divided by 5.68 that is about 60 for a full item and about 40 for the
    // selector.
    column.items.add(juce::FlexItem(mChannelSelector).withFlex(kSelectorFlex).withMargin(margin));
    for (juce::Component* item :
         std::initializer_list<juce::Component*>{&mMapNames, &mCrossfade, &mSpread, &mTransport, &mRate})
        column.items.add(juce::FlexItem(*item).withFlex(1.0f).withMargin(margin));
    column.performLayout(juce::Rectangle<int>(bounds.getX() + side, bounds.getY() + kColumnMargin,
                                              std::max(bounds.getWidth() - side - 2 * kColumnMargin, 0),
                                              std::max(bounds.getHeight() - 2 * kColumnMargin, 0)));
}

void ControlPaneView::positionChanged(float x, float y)
{
    mPanner.setPosition({x / kPositionScale, y / kPositionScale});
}

void ControlPaneView::tessaronNameChanged(bool mapA, const juce::String& name)
{
    mMapNames.setMapName(mapA, name);
    mCrossfade.setMapsAvailable(hasTessaronIndex(false), hasTessaronIndex(true), mLastCrossfade);
    updatePannerColour();
}

void ControlPaneView::tessaronSelectionChanged(int mapAIndex, int mapBIndex)
{
    mPanner.setBullsEyeVisible(mapAIndex >= 0 || mapBIndex >= 0);
    updatePannerColour();
}

void ControlPaneView::crossfadeChanged(float value)
{
    // 0.25 is stored and shown as 25. The slider has to be set before the colour is updated, since
    // updatePannerColour reads the slider's value.
    mLastCrossfade = value * kCrossfadeScale;
    mCrossfade.setValue(mLastCrossfade);
    updatePannerColour();
}

void ControlPaneView::spreadChanged(float percent)
{
    mSpread.setValue(percent);
}

void ControlPaneView::rateChanged(float value)
{
    mRate.setValue(value);
}

void ControlPaneView::trajectoryNameChanged(const juce::String& name)
{
    mTransport.setTrajectoryName(name);
}

void ControlPaneView::trajectoryIndexChanged(int index)
{
    mTransport.setTrajectoryAvailable(index >= 0);
}

void ControlPaneView::trajectoryStateChanged(TrajectoryState state)
{
    mTransport.setPlaying(state == TrajectoryState::Play);
}

void ControlPaneView::selectedChannelIndexChanged(int index)
{
    // The selector is set without notification, so the index is not written back to the
    // parameters. A negative index, for "None", still goes to subscribeToChannel and disables the
    // rate and spread sliders; index 0 is a channel.
    mChannelSelector.setSelectedChannel(index);
    subscribeToChannel(index);
    mRate.setSliderEnabled(index >= 0);
    mSpread.setSliderEnabled(index >= 0);
}

void ControlPaneView::updatePannerColour()
{
    const auto& palette = WindowContext::get().palette;
    juce::Colour accent = palette.inactiveAccent;
    // With at least one map present, a slider at 0 gives the first accent and one at 1 already the
    // second; with none the inactive colour stays.
    if (hasTessaronIndex(false) || hasTessaronIndex(true))
        accent = mCrossfade.getSlider().getValue() <= 0.0 ? palette.accentA : palette.accentB;
    mPanner.setAccentColour(accent);
}

SingleChannelView::SingleChannelView(PluginParametersBase& parameters, TessaronClient& client, EditorModel& model)
    : mControlPane(client, parameters), mSystemPane(model), mSetlistPane(parameters), mSystemControlsPane(parameters)
{
    addAndMakeVisible(mControlPane);
    addAndMakeVisible(mSystemPane);
    addAndMakeVisible(mSetlistPane);
    addAndMakeVisible(mSystemControlsPane);

    mAboutLabel.setText(kAboutText, juce::dontSendNotification);
    mAboutLabel.setJustificationType(juce::Justification::centredBottom);
    mAboutLabel.setFont(juce::Font(12.0f));
    mAboutLabel.setColour(juce::Label::textColourId, WindowContext::get().palette.text);
    addAndMakeVisible(mAboutLabel);
}

void SingleChannelView::paint(juce::Graphics& g)
{
    g.fillAll(WindowContext::get().palette.pageBackground);
    g.setFont(getEmbeddedFont(17.0f));
    g.setColour(juce::Colours::white);
    // The children are painted over this text, so it shows just where they leave the page
    // uncovered. The date and time are those at which this source was compiled, not those of the
    // whole build.
    g.drawFittedText(juce::String("Tessaron Plugin\n Build on: ") + __DATE__ + " " + __TIME__, getLocalBounds(),
                     juce::Justification::centred, 2);
}

void SingleChannelView::resized()
{
    // The order of the cuts decides who keeps space. At 800 by 512 the area is 788 by 500; the
    // fixed panes take 194 each from the right and leave the system pane 788 - 194 - 6 - 194 - 8 =
    // 386, so a narrower page shrinks that one first. The control pane gets the remaining height,
    // 500 - 20 - 80 - 6 = 394.
    auto area = getLocalBounds().reduced(kPageInset);
    mAboutLabel.setBounds(area.removeFromBottom(kAboutHeight));
    auto strip = area.removeFromBottom(kStripHeight);
    mSystemControlsPane.setBounds(strip.removeFromRight(kSmallPaneWidth));
    strip.removeFromRight(kPaneGap);
    mSetlistPane.setBounds(strip.removeFromRight(kSmallPaneWidth));
    strip.removeFromRight(kSystemPaneGap);
    mSystemPane.setBounds(strip);
    area.removeFromBottom(kPaneGap);
    mControlPane.setBounds(area);
}
