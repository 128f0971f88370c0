#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/// Two boxes naming the channel's Tessaron maps, A on the left in map A's accent and B on the
/// right in map B's. An unset map leaves its box empty. Message thread only.
class TessaronSelectionView : public juce::Component
{
public:
    /// `mapA` chooses map A's box, else map B's.
    void setMapName(bool mapA, const juce::String& name);
    const juce::String& getMapName(bool mapA) const { return mapA ? mMapAName : mMapBName; }

    void paint(juce::Graphics& g) override;

private:
    juce::String mMapAName;
    juce::String mMapBName;
};
