#pragma once

#include <juce_graphics/juce_graphics.h>

/// The editor's fixed style: corner size, title-strip height, window size and the colours that every
/// view draws with. A default-constructed instance equals the shared one. Message thread only; the
/// shared instance is built on first use and stays valid until the module unloads.
struct WindowContext
{
    /// The editor's colours. The entries stay separate even where two share a value, so that each
    /// names what it colours.
    struct Palette
    {
        juce::Colour white = juce::Colours::white;
        juce::Colour black = juce::Colours::black;
        juce::Colour text{153, 161, 176};
        juce::Colour textDisabled{64, 67, 73};
        juce::Colour pageBackground{34, 39, 49};
        juce::Colour background = juce::Colours::black;
        juce::Colour panel{50, 59, 74};
        juce::Colour list{67, 79, 100};
        juce::Colour row{84, 100, 125};
        juce::Colour selectorBackground{153, 161, 176};
        juce::Colour pannerBackground{34, 39, 49};
        juce::Colour inactiveAccent{112, 113, 114};
        juce::Colour pannerFrame{46, 63, 90};
        juce::Colour pannerGrid{58, 64, 76};
        juce::Colour bullsEyeLight{199, 201, 204};
        juce::Colour bullsEyeDark{117, 119, 126};
        juce::Colour brightText = juce::Colours::white;
        juce::Colour accentA{89, 132, 214};
        juce::Colour accentB{206, 141, 36};
        juce::Colour thumbOutline{200, 200, 200};
        juce::Colour yellow{254, 237, 58};
        juce::Colour sliderTrack{187, 192, 202};
        juce::Colour sliderBackground{34, 39, 50};

        bool operator==(const Palette&) const = default;
    };

    /// The page that the editor shows.
    enum class SelectedPage
    {
        Discovery = 0,
        SingleChannel = 1,
    };

    /// Corner radius of every rounded rectangle the editor draws.
    float cornerSize = 10.0f;
    /// Height of the title strip of panes and controls.
    int titleHeight = 22;
    int width = 800;
    int height = 512;
    Palette palette;

    bool operator==(const WindowContext&) const = default;

    /// The one shared instance.
    static const WindowContext& get();
};
