#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/// A lightweight label: one line of text fitted into its bounds, in the embedded font at height 17
/// whatever font its settings carry. It takes no focus and edits nothing. Message thread only.
class StaticLabel : public juce::Component
{
public:
    struct Settings
    {
        juce::Justification justification = juce::Justification::left;
        juce::Font font;
        juce::Colour colour = juce::Colours::white;
    };

    StaticLabel() = default;

    /// Takes effect at the next repaint.
    void setSettings(const Settings& settings) { mSettings = settings; }
    /// Takes effect at the next repaint.
    void setJustification(juce::Justification justification) { mSettings.justification = justification; }

    void setText(const juce::String& text);
    const juce::String& getText() const { return mText; }

    void paint(juce::Graphics& g) override;

private:
    Settings mSettings;
    juce::String mText;
};
