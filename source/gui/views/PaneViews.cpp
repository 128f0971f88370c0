/*
 * Draws the framed panes below the channel controls and binds their buttons to the model and the
 * parameter tree. In a toggle pane a click writes a flag through a pointer to a setter, and a
 * change in the tree comes back through the listener calls to showFirst and showSecond. Both
 * toggle panes share one implementation and differ in a constant table. Listening starts in the
 * derived constructors, after the buttons are set up.
 */
#include "gui/views/PaneViews.h"

#include "gui/CustomLookAndFeel.h"
#include "gui/FormattedText.h"
#include "gui/WindowContext.h"

#include <algorithm>

namespace
{
constexpr int kInset = 8;

/// The content area of a pane below its title strip, as the set-list and system panes lay it out.
struct PaneBody
{
    int innerWidth;
    int innerHeight;
    int titleHeight;
};

PaneBody paneBody(juce::Rectangle<int> bounds)
{
    // One inset is taken off here and the callers take off the second. A pane of 194 by 80 gives
    // 186, 72 and a title of 22; a button below the title then starts at 30 and is 72 - 22 - 8 =
    // 42 high, which leaves 8 below it.
    const int innerWidth = std::max(bounds.getWidth() - kInset, 0);
    const int innerHeight = std::max(bounds.getHeight() - kInset, 0);
    return {innerWidth, innerHeight, std::min(innerHeight, WindowContext::get().titleHeight)};
}

const ToggleControlsPaneView::Flags& setlistFlags();
const ToggleControlsPaneView::Flags& systemFlags();
} // namespace

void paintPaneFrame(juce::Graphics& g, juce::Rectangle<int> bounds, const juce::String& title)
{
    const auto& context = WindowContext::get();
    g.setFont(getEmbeddedFont(17.0f));
    g.setColour(context.palette.background);
    g.fillRoundedRectangle(bounds.toFloat(), context.cornerSize);
    g.setColour(context.palette.text);
    const juce::Rectangle<int> titleBox(bounds.getX() + kInset, bounds.getY() + kInset,
                                        std::max(bounds.getWidth() - 2 * kInset, 0),
                                        std::max(std::min(bounds.getHeight(), context.titleHeight) - 2 * kInset, 0));
    // The box is shorter than the text; the text is laid out from its top-left corner, unclipped.
    g.drawFittedText(title, titleBox, juce::Justification::topLeft, 1, 1.0f);
}

SystemConfigPaneView::SystemConfigPaneView(EditorModel& model) : mModel(model)
{
    const auto& context = WindowContext::get();
    CustomTextButton::Settings settings;
    settings.justification = juce::Justification::centred;
    settings.textColour = context.palette.text;
    settings.buttonColour = context.palette.panel;
    settings.buttonColourDown = context.palette.row;
    settings.cornerSize = context.cornerSize;
    settings.corners = {};
    mSystemButton.setSettings(settings);
    mSystemButton.setText("Virtual-Tessaron");
    mSystemButton.onClick = [this] { mModel.selectedPage.setValue(WindowContext::SelectedPage::Discovery); };
    addAndMakeVisible(mSystemButton);
    // The registration is declared after the button, so it is destroyed before the button that the
    // callback writes to.
    mNameRegistration = ScopedRelease(mModel.connectedSystemName.addCallback(
        [this](const juce::String& name) { mSystemButton.setText(oneLine(name)); }));
}

void SystemConfigPaneView::paint(juce::Graphics& g)
{
    paintPaneFrame(g, getLocalBounds(), "Tessaron System");
}

void SystemConfigPaneView::resized()
{
    const auto bounds = getLocalBounds();
    const auto body = paneBody(bounds);
    mSystemButton.setBounds(bounds.getX() + kInset, bounds.getY() + kInset + body.titleHeight,
                            std::max(body.innerWidth - kInset, 0),
                            std::max(body.innerHeight - body.titleHeight - kInset, 0));
}

// The table is kept by reference, so it must outlive the pane; the two tables below do, being
// static.
ToggleControlsPaneView::ToggleControlsPaneView(PluginParametersBase& parameters, const Flags& bindings)
    : mParameters(parameters), mFlags(bindings)
{
    if (mFlags.secondNeedsFirst)
        mFirstButton.onStateChange = [this] { mSecondButton.setEnabled(mFirstButton.getToggleState()); };
    setUpButton(mFirstButton, mFlags.firstText, mFlags.setFirst);
    setUpButton(mSecondButton, mFlags.secondText, mFlags.setSecond);
    // onStateChange runs on a change, and a button that starts off has had none, so the initial
    // enablement is set by hand.
    if (mFlags.secondNeedsFirst)
        mSecondButton.setEnabled(mFirstButton.getToggleState());
}

void ToggleControlsPaneView::setUpButton(juce::TextButton& button, const char* text, FlagSetter setter)
{
    const auto& palette = WindowContext::get().palette;
    button.setButtonText(text);
    button.setClickingTogglesState(true);
    // JUCE flips the toggle state before it calls onClick, so the state read here is the new one.
    button.onClick = [this, &button, setter] { setFlag(setter, button.getToggleState()); };
    button.setColour(juce::TextButton::buttonColourId, palette.panel);
    button.setColour(juce::TextButton::buttonOnColourId, palette.accentA);
    addAndMakeVisible(button);
}

void ToggleControlsPaneView::listenToParameters()
{
    mListenerRegistration = mParameters.addListener(this, true);
}

void ToggleControlsPaneView::showFirst(bool on, bool notify)
{
    // A notifying change runs both onStateChange, which enables or disables a dependent second
    // button, and onClick, which writes the same flag back to the tree. A further call with that
    // value stops here, since setToggleState does nothing when the state is unchanged.
    mFirstButton.setToggleState(on, notify ? juce::sendNotificationSync : juce::dontSendNotification);
}

void ToggleControlsPaneView::showSecond(bool on)
{
    mSecondButton.setToggleState(on, juce::dontSendNotification);
}

void ToggleControlsPaneView::paint(juce::Graphics& g)
{
    paintPaneFrame(g, getLocalBounds(), mFlags.title);
}

void ToggleControlsPaneView::resized()
{
    const auto bounds = getLocalBounds();
    const auto body = paneBody(bounds);
    // At a width of 194 the split is 97: the first button spans 8 to 97 and the second 105 to 186,
    // with a gap of 8 between them.
    const int split = std::min(body.innerWidth, proportionOfWidth(0.5f));
    const int top = bounds.getY() + kInset + body.titleHeight;
    const int height = std::max(body.innerHeight - body.titleHeight - kInset, 0);
    mFirstButton.setBounds(bounds.getX() + kInset, top, std::max(split - kInset, 0), height);
    mSecondButton.setBounds(bounds.getX() + kInset + split, top, std::max(body.innerWidth - split - kInset, 0), height);
}

SetlistControlsPaneView::SetlistControlsPaneView(PluginParametersBase& parameters)
    : ToggleControlsPaneView(parameters, setlistFlags())
{
    // A virtual call made while the base is under construction would not reach this class's
    // overrides, so listening starts here and not in the base.
    listenToParameters();
}

SystemControlsPaneView::SystemControlsPaneView(PluginParametersBase& parameters)
    : ToggleControlsPaneView(parameters, systemFlags())
{
    listenToParameters();
}

namespace
{
const ToggleControlsPaneView::Flags& setlistFlags()
{
    static constexpr ToggleControlsPaneView::Flags kFlags{"Setlist Controls",
                                                          "Mix\nSnapshots",
                                                          "Channel\nSnapshots",
                                                          &PluginParametersBase::setMixSnapshotsEnabled,
                                                          &PluginParametersBase::setChannelSnapshotsEnabled,
                                                          true};
    return kFlags;
}

const ToggleControlsPaneView::Flags& systemFlags()
{
    // The closing false leaves the two buttons independent, so showFirst can stay silent for this
    // pane.
    static constexpr ToggleControlsPaneView::Flags kFlags{"System Controls",
                                                          "System\nSnapshots",
                                                          "Mix\nLevel",
                                                          &PluginParametersBase::setSystemSnapshotsEnabled,
                                                          &PluginParametersBase::setMixLevelEnabled,
                                                          false};
    return kFlags;
}
} // namespace
