#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/// A round button with a glyph: the transport's play, pause and stop buttons and the cross of the
/// text box. The owner may change the three public settings at any time; they take effect at the
/// next repaint. Message thread only.
class IconButton : public juce::Button
{
public:
    enum class Icon
    {
        Play = 0,
        /// A bar with a triangle pointing left.
        Stop = 1,
        Pause = 2,
        Cross = 3,
    };

    /// The glyph in its 20 by 20 design box.
    static juce::Path iconPath(Icon icon);

    IconButton();

    Icon icon = Icon::Stop;
    juce::Colour backgroundColour;
    juce::Colour iconColour;

    void paintButton(juce::Graphics& g, bool highlighted, bool down) override;
};
