#pragma once

#include "gui/widgets/IconButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/// The trajectory transport of the channel control pane: a play-or-pause button, a stop button and
/// the name of the channel's trajectory. A click only reports; the owner switches the play button
/// between Play and Pause through `setPlaying`. Message thread only.
class TrajectoryTransportView : public juce::Component
{
public:
    std::function<void()> onPlay;
    std::function<void()> onPause;
    std::function<void()> onStop;

    TrajectoryTransportView();

    /// The play button shows Pause while playing, Play otherwise.
    void setPlaying(bool playing);
    /// Shows or hides both buttons.
    void setTrajectoryAvailable(bool available);
    void setTrajectoryName(const juce::String& name);

    IconButton& getPlayButton() { return mPlayButton; }
    IconButton& getStopButton() { return mStopButton; }

    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    IconButton mPlayButton;
    IconButton mStopButton;
    juce::String mTrajectoryName;
};
