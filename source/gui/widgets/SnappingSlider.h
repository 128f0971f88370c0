#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/// A slider that, while the user drags it, catches values near its snap points, and marks each
/// point with a labelled tick drawn over the slider. Values set from outside are never snapped.
/// Message thread only.
class SnappingSlider : public juce::Slider
{
public:
    struct SnapPoint
    {
        double value;
        /// Values within this distance of `value`, either side, become `value`.
        double range;
    };

    /// Points are tried in the order they were added; the first that catches a value wins.
    void addSnapPoint(double value, double range);

    double snapValue(double attemptedValue, DragMode dragMode) override;
    void paint(juce::Graphics& g) override;

private:
    /// A tick from the top and a label below the track for each snap point.
    void paintSnapMarks(juce::Graphics& g);

    std::vector<SnapPoint> mSnapPoints;
};
