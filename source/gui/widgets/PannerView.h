#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/// The square XY pad of the channel control pane: a round marker over a polar grid that the user
/// drags. Positions run from -1 to 1 on both axes, x to the right and y upwards, (0, 0) in the
/// middle; they map onto the travel of the marker's centre, which is the pad less half the marker
/// on every side. The pad must be larger than the marker in both directions.
///
/// A drag reports one true through `onDragStateChanged` at the press, one position per drag event,
/// and one false at the release; a press without a drag moves the marker but reports no position.
/// Reported positions are not stored: after a resize the marker returns to the last position set
/// through `setPosition`. Message thread only.
class PannerView : public juce::Component
{
public:
    std::function<void(juce::Point<float>)> onPositionChanged;
    std::function<void(bool)> onDragStateChanged;

    PannerView();

    /// Places the marker without reporting. Positions outside -1 to 1 are not clamped.
    void setPosition(juce::Point<float> position);
    /// The colour of the pad's thin outer frame; transparent until first set.
    void setAccentColour(juce::Colour colour);
    juce::Colour getAccentColour() const { return mAccentColour; }
    /// A hidden marker still moves and reports.
    void setBullsEyeVisible(bool visible);

    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    /// The marker, a child of the pad.
    class BullsEye : public juce::Component
    {
    public:
        static constexpr int kSize = 30;

        std::function<void(juce::Point<float>)> onPositionChanged;
        std::function<void(bool)> onDragStateChanged;

        BullsEye();

        void mouseDown(const juce::MouseEvent& event) override;
        void mouseDrag(const juce::MouseEvent& event) override;
        void mouseUp(const juce::MouseEvent& event) override;
        void paint(juce::Graphics& g) override;

    private:
        juce::ComponentDragger mDragger;
        juce::ComponentBoundsConstrainer mConstrainer;
    };

private:
    void placeBullsEye();
    void repaintAroundBullsEye();

    BullsEye mBullsEye;
    juce::Point<float> mPosition;
    juce::Colour mAccentColour;
};
