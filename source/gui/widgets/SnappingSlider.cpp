/*
 * Pulls a dragged value onto a nearby snap point, and draws a tick and a label for each point over
 * the finished slider.
 */
#include "gui/widgets/SnappingSlider.h"

#include "gui/CustomLookAndFeel.h"
#include "gui/FormattedText.h"
#include "gui/WindowContext.h"

#include <algorithm>
#include <cmath>

void SnappingSlider::addSnapPoint(double value, double range)
{
    // A negative range catches the same span as a positive one; kept negative, it would make the
    // two bounds in `snapValue` cross and catch nothing.
    mSnapPoints.push_back({value, std::abs(range)});
}

double SnappingSlider::snapValue(double attemptedValue, DragMode dragMode)
{
    if (dragMode == notDragging)
        return attemptedValue;
    for (const auto& point : mSnapPoints)
    {
        // Both ends are included: a point at 10 with range 0.5 turns 9.5 and 10.5 into 10 and
        // leaves 10.6 alone.
        if (attemptedValue >= point.value - point.range && attemptedValue <= point.value + point.range)
            return point.value;
    }
    return attemptedValue;
}

void SnappingSlider::paint(juce::Graphics& g)
{
    g.setFont(getEmbeddedFont(17.0f));
    juce::Slider::paint(g);
    // The marks come last, so that a thumb resting on one leaves its tick and label in sight.
    if (!mSnapPoints.empty())
        paintSnapMarks(g);
}

void SnappingSlider::paintSnapMarks(juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const float top = bounds.getY() + 4.0f;
    const float height = std::max(bounds.getHeight() - 8.0f, 0.0f);
    // A slider 42 high gives a height of 34, a tick 10 high from y 4 and a label at y 30; at 22
    // high or less the tick has no height.
    const float tickHeight = std::min(std::max(height / 2.0f - 7.0f, 0.0f), height);
    const float rest = height - tickHeight;
    const float labelGap = std::min(rest, 14.0f);
    const int labelY = juce::roundToInt(top + tickHeight + labelGap + (rest - labelGap - 6.0f) / 2.0f);

    g.setColour(WindowContext::get().palette.text);
    for (const auto& point : mSnapPoints)
    {
        const auto px = static_cast<float>(getPositionOfValue(point.value));
        g.drawRect(juce::Rectangle<float>(px, top, 1.0f, tickHeight), 1.0f);
        g.setFont(g.getCurrentFont().withHeight(12.0f));
        // Starting 49.5 left of `px` centres the 100-wide label on the middle of the one-pixel
        // tick.
        g.drawFittedText(formattedText("%1.1f", point.value),
                         juce::Rectangle<int>(juce::roundToInt(px - 49.5f), labelY, 100, 6),
                         juce::Justification::centred, 1);
    }
}
