#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/// A text button that paints itself as a rounded rectangle whose four corners can be rounded one
/// by one, so that buttons can be joined into a bar. It draws its text in the embedded font at
/// height 17, whatever font its settings carry. Message thread only.
class CustomTextButton : public juce::TextButton
{
public:
    /// Which corners are rounded.
    struct Corners
    {
        bool topLeft = true;
        bool topRight = true;
        bool bottomRight = true;
        bool bottomLeft = true;
    };

    struct Settings
    {
        juce::Justification justification = juce::Justification::centred;
        juce::Font font;
        juce::Colour textColour;
        juce::Colour buttonColour;
        juce::Colour buttonColourDown;
        float cornerSize;
        Corners corners;

        Settings();
    };

    CustomTextButton() = default;

    /// Takes effect at the next repaint.
    void setSettings(const Settings& settings) { mSettings = settings; }
    void setRoundedCorners(Corners corners);
    void setText(const juce::String& newText);

    void paintButton(juce::Graphics& g, bool highlighted, bool down) override;

private:
    Settings mSettings;
};
