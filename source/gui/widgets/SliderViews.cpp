/*
 * Gives three titled sliders a common frame and a common flow of values. SliderView owns the
 * slider and wires its callbacks, while each subclass sets the range, adds the slider as a child
 * and converts its value. A user's move goes through toViewValue to the owner's handler; a value
 * set from code goes through setSliderValueSilently and is not reported, so it cannot echo back.
 * The title and value text are painted by the view, not the slider, so both paths must repaint it.
 */
#include "gui/widgets/SliderViews.h"

#include "gui/CustomLookAndFeel.h"
#include "gui/FormattedText.h"
#include "gui/WindowContext.h"

#include <cmath>

namespace
{

constexpr int kSliderInset = 6;

/// The spread slider runs from 0 to 1; the spread is 101 to that power, less 1, so that small
/// spreads get most of the travel.
constexpr double kSpreadBase = 101.0;

} // namespace

// Limited to the height there is, so the part below the title cannot become negative. Painting and
// layout both use it, which keeps the slider on the panel.
int controlTitleHeight(juce::Rectangle<int> bounds)
{
    return std::min(bounds.getHeight(), WindowContext::get().titleHeight);
}

void paintControlFrame(juce::Graphics& g, juce::Rectangle<int> bounds, const juce::String& title,
                       const juce::String& valueText)
{
    const int t = controlTitleHeight(bounds);
    // Title and value share this box, one at each end. The limits at zero matter for tiny bounds:
    // a title strip 5 high would otherwise give a text box of height -3.
    const auto textBox = juce::Rectangle<int>(bounds.getX() + 4, bounds.getY() + 4, std::max(bounds.getWidth() - 8, 0),
                                              std::max(t - 8, 0));
    g.setFont(getEmbeddedFont(17.0f));
    g.setColour(juce::Colours::grey);
    g.drawFittedText(title, textBox, juce::Justification::topLeft, 1);
    if (valueText.isNotEmpty())
        g.drawFittedText(valueText, textBox, juce::Justification::topRight, 1);

    g.setColour(WindowContext::get().palette.panel);
    g.fillRoundedRectangle(bounds.withTrimmedTop(t).toFloat(), WindowContext::get().cornerSize);
}

SliderView::SliderView(juce::String title, std::unique_ptr<juce::Slider> slider)
    : mTitle(std::move(title)), mSlider(std::move(slider))
{
    mSlider->setSliderStyle(juce::Slider::LinearHorizontal);
    mSlider->setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
    mSlider->onValueChange = [this]
    {
        repaint();
        if (onValueChanged)
            onValueChanged(toViewValue(mSlider->getValue()));
    };
    mSlider->onDragStart = [this]
    {
        if (onDragStateChanged)
            onDragStateChanged(true);
    };
    mSlider->onDragEnd = [this]
    {
        if (onDragStateChanged)
            onDragStateChanged(false);
    };
}

// The subclass part is already destroyed here, so its toViewValue could no longer serve a late
// value change.
SliderView::~SliderView()
{
    // A slider destroyed in the middle of a drag ends the drag; no owner's callback may hear it then.
    mSlider->onValueChange = nullptr;
    mSlider->onDragStart = nullptr;
    mSlider->onDragEnd = nullptr;
}

void SliderView::setSliderValueSilently(double value)
{
    // No notification means that onValueChange, which normally repaints the value text, does not
    // run.
    mSlider->setValue(value, juce::dontSendNotification);
    repaint();
}

void SliderView::paint(juce::Graphics& g)
{
    paintControlFrame(g, getLocalBounds(), mTitle, valueText());
}

void SliderView::resized()
{
    const auto bounds = getLocalBounds();
    const int t = controlTitleHeight(bounds);
    mSlider->setBounds(bounds.getX() + kSliderInset, bounds.getY() + t,
                       std::max(bounds.getWidth() - 2 * kSliderInset, 0), std::max(bounds.getHeight() - t, 0));
}

CrossfadeSliderView::CrossfadeSliderView() : SliderView("Crossfade", std::make_unique<juce::Slider>())
{
    getSlider().setRange(-100.0, 100.0, 0.0);
    addAndMakeVisible(getSlider());
}

void CrossfadeSliderView::setValue(float crossfade)
{
    setSliderValueSilently(crossfade);
}

void CrossfadeSliderView::setMapsAvailable(bool mapA, bool mapB, float crossfade)
{
    const auto& palette = WindowContext::get().palette;
    auto& slider = getSlider();
    slider.setEnabled(mapA && mapB);
    // The given crossfade counts only when both maps are set. With B alone the slider goes to 100,
    // with A alone or no map to -100, so the caller has to keep the real value to restore it
    // later.
    if (mapA && mapB)
        setSliderValueSilently(crossfade);
    else
        setSliderValueSilently(mapB ? 100.0 : -100.0);
    const bool anyMap = mapA || mapB;
    slider.setColour(juce::Slider::trackColourId, anyMap ? palette.accentB : palette.sliderBackground);
    slider.setColour(juce::Slider::backgroundColourId, anyMap ? palette.accentA : palette.sliderBackground);
}

float CrossfadeSliderView::toViewValue(double sliderValue) const
{
    return static_cast<float>(sliderValue);
}

juce::String CrossfadeSliderView::valueText() const
{
    // Maps -100 to 100 onto map A's share: 50 gives A 25 % and B 75 %, and the two always add up
    // to 100.
    const double a = (100.0 - getSlider().getValue()) * 0.5;
    return formattedText("A %1.0f %%   B %1.0f %%", a, 100.0 - a);
}

SpreadSliderView::SpreadSliderView() : SliderView("Spread", std::make_unique<juce::Slider>())
{
    getSlider().setRange(0.0, 1.0, 0.00001);
    addAndMakeVisible(getSlider());
}

void SpreadSliderView::setValue(float percent)
{
    // The inverse of toViewValue. 0 gives 0, 100 gives 1, and 10 gives about 0.52, already past
    // the middle. The percentage must stay above -1, where the logarithm ends.
    setSliderValueSilently(std::log10(static_cast<double>(percent) + 1.0) / std::log10(kSpreadBase));
}

void SpreadSliderView::setSliderEnabled(bool enabled)
{
    getSlider().setEnabled(enabled);
}

float SpreadSliderView::toViewValue(double sliderValue) const
{
    // The middle of the slider, 0.5, gives the square root of 101 less 1, about 9.05 percent.
    return static_cast<float>(std::pow(10.0, sliderValue * std::log10(kSpreadBase)) - 1.0);
}

juce::String SpreadSliderView::valueText() const
{
    return formattedText("%1.1f %%", static_cast<double>(toViewValue(getSlider().getValue())));
}

RateSliderView::RateSliderView() : SliderView("Rate", std::make_unique<SnappingSlider>())
{
    // The cast holds because the constructor has just handed the base a SnappingSlider.
    auto& slider = static_cast<SnappingSlider&>(getSlider());
    slider.setRange(-10.0, 10.0, 0.001);
    // The symmetric skew squares the distance from the centre, giving slow rates more travel:
    // halfway from the centre to the right end is 2.5, not 5.
    slider.setSkewFactor(0.5, true);
    slider.getProperties().set(CustomLookAndFeel::centreSliderProperty(), true);
    slider.addSnapPoint(-10.0, 0.0);
    slider.addSnapPoint(-1.0, 0.2);
    slider.addSnapPoint(0.0, 0.005);
    slider.addSnapPoint(1.0, 0.2);
    slider.addSnapPoint(10.0, 0.0);
    slider.setDoubleClickReturnValue(false, 0.0);
    addAndMakeVisible(slider, 0);
}

void RateSliderView::setValue(float rate)
{
    setSliderValueSilently(rate);
}

void RateSliderView::setSliderEnabled(bool enabled)
{
    getSlider().setEnabled(enabled);
}

float RateSliderView::toViewValue(double sliderValue) const
{
    return static_cast<float>(sliderValue);
}

juce::String RateSliderView::valueText() const
{
    // The slider moves in steps of 0.001 but shows two decimals, so 1.234 reads 1.23 x.
    return formattedText("%1.2f x", getSlider().getValue());
}
