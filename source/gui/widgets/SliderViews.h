#pragma once

#include "gui/widgets/SnappingSlider.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/// A titled horizontal slider on a rounded panel, with its value as text beside the title. The
/// three views of the channel control pane differ only in their slider's range and in how they turn
/// its value into their own unit and into text.
///
/// `onValueChanged` reports the user's changes in the view's unit; `onDragStateChanged` reports one
/// true when the user starts dragging and one false when the drag ends. Values set from outside
/// report nothing. Message thread only.
class SliderView : public juce::Component
{
public:
    std::function<void(float)> onValueChanged;
    std::function<void(bool)> onDragStateChanged;

    ~SliderView() override;

    /// The inner slider, whose value is in the slider's own range.
    juce::Slider& getSlider() { return *mSlider; }
    const juce::Slider& getSlider() const { return *mSlider; }

    /// The text beside the title.
    virtual juce::String valueText() const = 0;

    void paint(juce::Graphics& g) override;
    void resized() override;

protected:
    SliderView(juce::String title, std::unique_ptr<juce::Slider> slider);

    /// The view's value for the slider's value.
    virtual float toViewValue(double sliderValue) const = 0;

    void setSliderValueSilently(double value);

private:
    juce::String mTitle;
    std::unique_ptr<juce::Slider> mSlider;
};

/// The crossfade between the channel's maps A (-100) and B (100).
class CrossfadeSliderView : public SliderView
{
public:
    CrossfadeSliderView();

    void setValue(float crossfade);
    /// Enables the slider only when both maps are set; with one map it shows that map alone, with
    /// none it shows map A's end in the slider background colour.
    void setMapsAvailable(bool mapA, bool mapB, float crossfade);

    juce::String valueText() const override;

protected:
    float toViewValue(double sliderValue) const override;
};

/// The channel's spread, 0 to 100 %, on a logarithmic slider.
class SpreadSliderView : public SliderView
{
public:
    SpreadSliderView();

    void setValue(float percent);
    void setSliderEnabled(bool enabled);

    juce::String valueText() const override;

protected:
    float toViewValue(double sliderValue) const override;
};

/// The trajectory rate, -10 to 10, on a centred, skewed slider that catches -10, -1, 0, 1 and 10.
class RateSliderView : public SliderView
{
public:
    RateSliderView();

    void setValue(float rate);
    void setSliderEnabled(bool enabled);

    juce::String valueText() const override;

protected:
    float toViewValue(double sliderValue) const override;
};

/// Paints the title strip and body shared by the slider views and the trajectory transport: the
/// title and `valueText` in the strip, and the body below it filled as a rounded panel.
void paintControlFrame(juce::Graphics& g, juce::Rectangle<int> bounds, const juce::String& title,
                       const juce::String& valueText);

/// The height of the title strip in `bounds`.
int controlTitleHeight(juce::Rectangle<int> bounds);
