#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/// A rounded pane with a centred message above one wide button, drawn by the editor's look and
/// feel. Message thread only.
class ButtonPaneView : public juce::Component
{
    // Declared before the reference to the button's handler, so that the button exists when it binds.
    juce::Label mMessage;
    juce::TextButton mButton;

public:
    ButtonPaneView(const juce::String& message, const juce::String& buttonText);

    /// The button's click handler; assigning to it sets the handler.
    std::function<void()>& onClick;

    void paint(juce::Graphics& g) override;
    void resized() override;
};
