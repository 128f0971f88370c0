/*
 * Keeps a combo box with a fixed set of items in step with the processor's channel names and turns
 * the user's choice into a channel index. The items are added once, in the constructor; a name
 * report then changes texts, not items. mSelectedItem remembers the current item identifier, so
 * that a report can tell whether its channel is the one on display.
 */
#include "gui/views/ChannelSelectorView.h"

#include "gui/FormattedText.h"
#include "gui/WindowContext.h"

namespace
{
// JUCE reserves identifier 0 for an empty selection, so the "None" item needs another value
// outside 1 to 32.
constexpr int kNoneItem = -1;
constexpr int kInset = 8;

juce::String itemText(int itemId, const juce::String& name)
{
    return juce::String(itemId) + ": " + oneLine(name);
}
} // namespace

ChannelSelectorView::ChannelSelectorView(TessaronClient& client) : TessaronMultiChannelSubscriber(client)
{
    const auto& palette = WindowContext::get().palette;
    mComboBox.addItem("None", kNoneItem);
    for (int itemId = 1; itemId <= kNumNamedChannels; ++itemId)
        mComboBox.addItem(itemText(itemId, {}), itemId);
    mComboBox.setScrollWheelEnabled(true);
    mComboBox.setColour(juce::ComboBox::textColourId, palette.black);
    mComboBox.setColour(juce::ComboBox::arrowColourId, palette.black);
    mComboBox.addListener(this);
    addAndMakeVisible(mComboBox);
}

ChannelSelectorView::~ChannelSelectorView()
{
    mComboBox.removeListener(this);
}

void ChannelSelectorView::setSelectedChannel(int channel)
{
    mSelectedItem = channel < 0 ? kNoneItem : channel + 1;
    mComboBox.setSelectedId(mSelectedItem, juce::dontSendNotification);
}

int ChannelSelectorView::getSelectedChannel() const
{
    return channelForItem(mComboBox.getSelectedId());
}

void ChannelSelectorView::paint(juce::Graphics& g)
{
    g.setColour(WindowContext::get().palette.selectorBackground);
    g.fillRoundedRectangle(getLocalBounds().toFloat(), WindowContext::get().cornerSize);
}

void ChannelSelectorView::resized()
{
    mComboBox.setBounds(getLocalBounds().reduced(kInset));
}

void ChannelSelectorView::comboBoxChanged(juce::ComboBox* /*comboBox*/)
{
    mSelectedItem = mComboBox.getSelectedId();
    if (onChannelSelected)
        onChannelSelected(channelForItem(mSelectedItem));
}

void ChannelSelectorView::channelNameChanged(int index, const juce::String& name)
{
    const int itemId = index + 1;
    const auto text = itemText(itemId, name);
    mComboBox.changeItemText(itemId, text);
    // Changing an item leaves the closed box's text as it was, so the selected item's text is set
    // as well. A report for index 4 concerns item 5.
    if (itemId == mSelectedItem)
        mComboBox.setText(text, juce::sendNotificationAsync);
}
