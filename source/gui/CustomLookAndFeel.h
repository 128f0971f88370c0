#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/// The editor's text font: the typeface embedded in the plug-in, at `height`. The typeface is loaded
/// on the first call here or of `CustomLookAndFeel`'s constructor, and shared by every editor of
/// every instance until JUCE shuts down when the module unloads. Message thread only.
juce::Font getEmbeddedFont(float height);

/// The look and feel of every view of the editor: the framework's own, with the editor's colours and
/// its drawing of text buttons, combo boxes, labels, toggle buttons and linear sliders.
///
/// Constructing one makes it the process-wide default look and feel, whose default sans-serif
/// typeface is the embedded one, so every font built without a typeface name draws with it. The
/// framework holds the default by weak reference and forgets it when it is destroyed. Message thread
/// only.
class CustomLookAndFeel : public juce::LookAndFeel_V4
{
public:
    /// A slider whose component properties hold this identifier, with any value, draws its value
    /// track from its middle instead of from its left end.
    static const juce::Identifier& centreSliderProperty();

    CustomLookAndFeel();

    void drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                              bool highlighted, bool down) override;
    juce::Font getTextButtonFont(juce::TextButton& button, int buttonHeight) override;
    void drawButtonText(juce::Graphics& g, juce::TextButton& button, bool highlighted, bool down) override;
    void drawToggleButton(juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool down) override;

    void drawComboBox(juce::Graphics& g, int width, int height, bool buttonDown, int buttonX, int buttonY,
                      int buttonWidth, int buttonHeight, juce::ComboBox& box) override;

    /// A combo box's menu opens inside the box's outermost component (the editor's window), scrolling
    /// when its items do not fit, so that a long list never runs off the host's window or the screen.
    juce::PopupMenu::Options getOptionsForComboBoxPopupMenu(juce::ComboBox& box, juce::Label& label) override;

    /// Every label draws at height 17 in the embedded typeface, whatever font it holds.
    juce::Font getLabelFont(juce::Label& label) override;

    void drawLinearSlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                          float maxSliderPos, juce::Slider::SliderStyle style, juce::Slider& slider) override;
};
