#include "gui/widgets/ButtonPaneView.h"

#include "gui/WindowContext.h"

namespace
{

/// The message strip above the button is at most this high.
constexpr int kMessageHeight = 71;
constexpr int kButtonHeight = 40;
/// The button leaves this much of the pane's width free on each side.
constexpr int kButtonMargin = 20;

} // namespace

ButtonPaneView::ButtonPaneView(const juce::String& message, const juce::String& buttonText) : onClick(mButton.onClick)
{
    const auto& palette = WindowContext::get().palette;

    mMessage.setText(message, juce::dontSendNotification);
    mMessage.setColour(juce::Label::textColourId, palette.text);
    mMessage.setJustificationType(juce::Justification::centred);
    // The label's own side borders would leave too little of the pane's width for the longer line,
    // which would then wrap to a third line.
    mMessage.setBorderSize(juce::BorderSize<int>(1, 0, 1, 0));
    addAndMakeVisible(mMessage);

    mButton.setButtonText(buttonText);
    mButton.setColour(juce::TextButton::buttonColourId, palette.list);
    mButton.setColour(juce::TextButton::buttonOnColourId, palette.accentA);
    addAndMakeVisible(mButton);
}

void ButtonPaneView::paint(juce::Graphics& g)
{
    g.setColour(WindowContext::get().palette.panel);
    g.fillRoundedRectangle(getLocalBounds().toFloat(), WindowContext::get().cornerSize);
}

void ButtonPaneView::resized()
{
    auto area = getLocalBounds();
    mMessage.setBounds(area.removeFromTop(std::min(area.getHeight(), kMessageHeight)));
    mButton.setSize(getWidth() - 2 * kButtonMargin, kButtonHeight);
    mButton.setCentrePosition(area.getX() + area.getWidth() / 2, area.getY() + area.getHeight() / 2);
}
