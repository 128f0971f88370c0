/*
 * Shows transport buttons beside a trajectory name and passes clicks to the owner's callbacks. The
 * play button's icon doubles as the playing state: `setPlaying` changes it, and the next click
 * reads it to choose the callback. `resized` places the buttons below the title strip, and `paint`
 * starts the name from where the stop button ends.
 */
#include "gui/widgets/TrajectoryTransportView.h"

#include "gui/CustomLookAndFeel.h"
#include "gui/FormattedText.h"
#include "gui/WindowContext.h"
#include "gui/widgets/SliderViews.h"

namespace
{

constexpr int kButtonInset = 6;
constexpr int kNameInset = 10;

} // namespace

TrajectoryTransportView::TrajectoryTransportView()
{
    mPlayButton.icon = IconButton::Icon::Play;
    mPlayButton.onClick = [this]
    {
        // The click leaves the icon as it is, so until the owner calls `setPlaying` a second click
        // reports the same request again.
        auto& handler = mPlayButton.icon == IconButton::Icon::Play ? onPlay : onPause;
        if (handler)
            handler();
    };
    addAndMakeVisible(mPlayButton);

    mStopButton.icon = IconButton::Icon::Stop;
    mStopButton.onClick = [this]
    {
        if (onStop)
            onStop();
    };
    addAndMakeVisible(mStopButton);
}

void TrajectoryTransportView::setPlaying(bool playing)
{
    mPlayButton.icon = playing ? IconButton::Icon::Pause : IconButton::Icon::Play;
    mPlayButton.repaint();
}

void TrajectoryTransportView::setTrajectoryAvailable(bool available)
{
    // Hidden buttons keep their bounds, so the name stays in the same place when they come and go.
    mPlayButton.setVisible(available);
    mStopButton.setVisible(available);
}

void TrajectoryTransportView::setTrajectoryName(const juce::String& name)
{
    // Flattened once here, so that `paint` can draw the stored name as it is.
    mTrajectoryName = oneLine(name);
    repaint();
}

void TrajectoryTransportView::paint(juce::Graphics& g)
{
    const auto bounds = getLocalBounds();
    paintControlFrame(g, bounds, "Trajectory", {});

    const int t = controlTitleHeight(bounds);
    // The name keeps to the right of the buttons, so that a long one runs neither under nor between them.
    const int left = std::max(bounds.getX() + kNameInset, mStopButton.getRight() + kNameInset);
    g.setColour(WindowContext::get().palette.brightText);
    g.setFont(getEmbeddedFont(16.0f));
    g.drawFittedText(mTrajectoryName,
                     juce::Rectangle<int>(left, bounds.getY() + t + kNameInset,
                                          std::max(bounds.getRight() - kNameInset - left, 0),
                                          std::max(bounds.getHeight() - t - 2 * kNameInset, 0)),
                     juce::Justification::topRight, 1);
}

void TrajectoryTransportView::resized()
{
    const auto bounds = getLocalBounds();
    const int t = controlTitleHeight(bounds);
    // With bounds 300 by 60 and a title strip of 20, the area starts at (6, 26) and is 28 high:
    // play spans x 6 to 34, stop 40 to 68, and `paint` starts the name at 78. The limits at 0 keep
    // a very small view from giving negative sizes.
    auto area = juce::Rectangle<int>(bounds.getX() + kButtonInset, bounds.getY() + t + kButtonInset,
                                     std::max(bounds.getWidth() - 2 * kButtonInset, 0),
                                     std::max(bounds.getHeight() - t - 2 * kButtonInset, 0));
    mPlayButton.setBounds(area.removeFromLeft(area.getHeight()));
    area.removeFromLeft(kButtonInset);
    mStopButton.setBounds(area.removeFromLeft(area.getHeight()));
}
