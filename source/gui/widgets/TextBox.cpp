/*
 * Wires a text editor, a prompt label and a cross button together through callbacks set in the
 * constructor. Return and the cross both report through `submit`, and each text change decides
 * whether the prompt shows.
 */
#include "gui/widgets/TextBox.h"

#include "gui/WindowContext.h"

TextBox::TextBox(const juce::String& promptText)
{
    const auto& palette = WindowContext::get().palette;

    mEditor.setBorder(juce::BorderSize<int>(0));
    mEditor.onFocusLost = [this] { mEditor.setHighlightedRegion({0, 0}); };
    mEditor.onReturnKey = [this]
    {
        juce::Component::unfocusAllComponents();
        submit(mEditor.getText());
    };
    mEditor.onTextChange = [this] { mPrompt.setVisible(!(mSettings.hidePromptWhileText && !mEditor.isEmpty())); };
    addAndMakeVisible(mEditor);

    mCrossButton.icon = IconButton::Icon::Cross;
    mCrossButton.iconColour = palette.panel.brighter(0.5f);
    mCrossButton.backgroundColour = palette.panel.brighter(0.1f);
    mCrossButton.onClick = [this]
    {
        // Passing true makes the editor announce the change, so that `onTextChange` brings back a
        // prompt hidden by the old text.
        mEditor.setText({}, true);
        submit({});
        if (onCancel)
            onCancel();
    };
    addAndMakeVisible(mCrossButton);

    mPrompt.setText(promptText);
    mPrompt.setSettings({juce::Justification::left, juce::Font(), palette.text});
    addAndMakeVisible(mPrompt);

    // Hands the default justifications to the editor and the prompt, replacing the one the prompt
    // was just given.
    setSettings(mSettings);
}

void TextBox::setSettings(const Settings& settings)
{
    mSettings = settings;
    mEditor.setJustification(settings.textJustification);
    mPrompt.setJustification(settings.promptJustification);
}

void TextBox::submit(const juce::String& text)
{
    if (onSubmit)
        onSubmit(text);
}

void TextBox::paint(juce::Graphics& g)
{
    g.setColour(WindowContext::get().palette.panel);
    g.fillRoundedRectangle(getLocalBounds().toFloat(), WindowContext::get().cornerSize);
}

void TextBox::resized()
{
    auto area = getLocalBounds().reduced(8);
    // The cross is a square on the shorter side: a 200 by 40 box leaves 184 by 24, so the cross
    // takes 24, the gap 8 and the text 152.
    const int side = std::min(area.getWidth(), area.getHeight());
    mCrossButton.setBounds(area.removeFromRight(side));
    area.removeFromRight(std::min(8, area.getWidth()));
    mEditor.setBounds(area);
    mPrompt.setBounds(area);
}
