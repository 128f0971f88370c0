#pragma once

#include "gui/widgets/IconButton.h"
#include "gui/widgets/StaticLabel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/// A one-line text entry on a rounded panel, with a prompt and a round cross button that empties
/// it. Return reports the text and gives up the keyboard focus; the cross reports an empty text and
/// then a cancel. The owner may show or hide the box and give its editor the keyboard focus.
/// Message thread only.
class TextBox : public juce::Component
{
public:
    struct Settings
    {
        juce::Justification promptJustification = juce::Justification::left;
        juce::Justification textJustification = juce::Justification::right;
        /// Hide the prompt while the entry holds text; takes effect at the next change of the text.
        bool hidePromptWhileText = false;
    };

    /// The entered text, at Return, or empty when the cross was clicked.
    std::function<void(const juce::String&)> onSubmit;
    /// The cross was clicked.
    std::function<void()> onCancel;

    explicit TextBox(const juce::String& promptText);

    void setSettings(const Settings& settings);
    juce::TextEditor& getEditor() { return mEditor; }

    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    void submit(const juce::String& text);

    Settings mSettings;
    StaticLabel mPrompt;
    juce::TextEditor mEditor;
    IconButton mCrossButton;
};
