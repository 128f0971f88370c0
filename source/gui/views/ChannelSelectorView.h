#pragma once

#include "tessaron/TessaronMultiChannelSubscriber.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/// The combo box in which the user picks the processor channel: "None" and the 32 named channels,
/// each item showing the name the processor reports. Item identifiers are channel index + 1.
/// Message thread only; the client must outlive the view.
class ChannelSelectorView : public juce::Component,
                            public juce::ComboBox::Listener,
                            public TessaronMultiChannelSubscriber
{
public:
    /// The channel the user chose, -1 for "None".
    std::function<void(int channel)> onChannelSelected;

    explicit ChannelSelectorView(TessaronClient& client);
    ~ChannelSelectorView() override;

    /// Selects the channel's item without notification; a negative index selects "None".
    void setSelectedChannel(int channel);
    /// The channel of the selected item, -1 for "None" or none.
    int getSelectedChannel() const;

    juce::ComboBox& getComboBox() { return mComboBox; }

    void paint(juce::Graphics& g) override;
    void resized() override;
    void comboBoxChanged(juce::ComboBox* comboBox) override;
    void channelNameChanged(int index, const juce::String& name) override;

private:
    static int channelForItem(int itemId) { return itemId <= 0 ? -1 : itemId - 1; }

    juce::ComboBox mComboBox;
    int mSelectedItem = -1;
};
