/*
 * Paints the editor's text buttons, combo boxes and linear sliders and supplies its fonts. JUCE
 * calls the draw methods with a component and its pixel geometry. They look up colours through
 * findColour, which prefers one set on the component over those the constructor stores here, and
 * take disabled and outline colours straight from the WindowContext palette. One typeface, held by
 * a singleton, serves both getEmbeddedFont and the constructor.
 */
#include "gui/CustomLookAndFeel.h"

#include "gui/WindowContext.h"

#include "EditorAssets.h"

namespace
{

/// Holds the embedded typeface from its first use until JUCE shuts down, which the plug-in's
/// wrappers do when the module unloads, so that no glyph of it outlives JUCE. A later start of
/// JUCE in the same process loads it again.
class EmbeddedTypeface : public juce::DeletedAtShutdown
{
public:
    EmbeddedTypeface()
        : typeface(juce::Typeface::createSystemTypefaceFor(EditorAssets::CantarellRegular_otf,
                                                           static_cast<size_t>(EditorAssets::CantarellRegular_otfSize)))
    {
    }

    // Resets the singleton's pointer, without which a later getInstance would return this deleted
    // object.
    ~EmbeddedTypeface() override { clearSingletonInstance(); }

    const juce::Typeface::Ptr typeface;

    JUCE_DECLARE_SINGLETON(EmbeddedTypeface, false)
};

JUCE_IMPLEMENT_SINGLETON(EmbeddedTypeface)

juce::Typeface::Ptr embeddedTypeface()
{
    return EmbeddedTypeface::getInstance()->typeface;
}

bool isHorizontal(juce::Slider::SliderStyle style)
{
    using Style = juce::Slider::SliderStyle;
    // Styles not named here, LinearBarVertical among them, count as vertical.
    return style == Style::LinearHorizontal || style == Style::LinearBar || style == Style::TwoValueHorizontal ||
           style == Style::ThreeValueHorizontal;
}

// sliderPos is a pixel coordinate, not a proportion. The horizontal bar ends at it; the vertical
// one starts there and runs down to the bottom: with y 0, height 100 and sliderPos 30, the fill is
// 70 high.
void drawBarSlider(juce::Graphics& g, float x, float y, float width, float height, float sliderPos, bool horizontal,
                   juce::Slider& slider)
{
    g.setColour(slider.findColour(juce::Slider::trackColourId));
    if (horizontal)
        g.fillRect(juce::Rectangle<float>(x, y + 0.5f, sliderPos - x, height - 1.0f));
    else
        g.fillRect(juce::Rectangle<float>(x + 0.5f, sliderPos, width - 1.0f, y + height - sliderPos));
}

void drawThumb(juce::Graphics& g, juce::Point<float> centre)
{
    const auto circle = juce::Rectangle<float>(centre.x - 11.0f, centre.y - 11.0f, 22.0f, 22.0f);
    g.setColour(juce::Colours::black);
    g.setOpacity(0.15f);
    g.fillEllipse(circle);
    g.setOpacity(1.0f);
    g.setColour(WindowContext::get().palette.thumbOutline);
    g.drawEllipse(circle, 1.8f);
}

} // namespace

juce::Font getEmbeddedFont(float height)
{
    return juce::Font(embeddedTypeface()).withHeight(height);
}

const juce::Identifier& CustomLookAndFeel::centreSliderProperty()
{
    static const juce::Identifier identifier("CustomLookAndFeel_CenterSlider");
    return identifier;
}

CustomLookAndFeel::CustomLookAndFeel()
{
    setDefaultSansSerifTypeface(embeddedTypeface());
    juce::LookAndFeel::setDefaultLookAndFeel(this);

    const auto& palette = WindowContext::get().palette;
    setColour(juce::ResizableWindow::backgroundColourId, juce::Colours::white);
    setColour(juce::PopupMenu::backgroundColourId, palette.panel);
    setColour(juce::Slider::trackColourId, palette.sliderTrack);
    setColour(juce::Slider::backgroundColourId, palette.sliderBackground);
    // The pointers of two- and three-value sliders use this colour; the round thumb takes its
    // outline from the palette instead.
    setColour(juce::Slider::thumbColourId, palette.sliderBackground);
    setColour(juce::TextButton::textColourOffId, palette.text);
    setColour(juce::TextButton::textColourOnId, palette.black);
}

void CustomLookAndFeel::drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour&, bool,
                                             bool down)
{
    // A held button looks switched on even before its toggle state changes; a disabled one gets
    // the faded panel colour below, whatever its state.
    const bool on = (button.getToggleState() && button.isEnabled()) || down;
    auto colour = button.findColour(on ? juce::TextButton::buttonOnColourId : juce::TextButton::buttonColourId);
    if (!button.isEnabled())
        colour = WindowContext::get().palette.panel.withAlpha(0.5f);
    g.setColour(colour);
    g.fillRoundedRectangle(button.getLocalBounds().toFloat(), WindowContext::get().cornerSize);
}

juce::Font CustomLookAndFeel::getTextButtonFont(juce::TextButton&, int)
{
    // drawButtonText sets its own font, so changing this height does not alter the text drawn
    // there.
    return juce::Font(14.0f);
}

void CustomLookAndFeel::drawButtonText(juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    g.setFont(getEmbeddedFont(17.0f));
    auto colour = button.findColour(juce::TextButton::textColourOffId);
    // At amount 1, contrasting gives black for a light colour and white for a dark one. The
    // disabled colour is applied afterwards, so it wins over the toggle state.
    if (button.getToggleState())
        colour = colour.contrasting(1.0f);
    if (!button.isEnabled())
        colour = WindowContext::get().palette.textDisabled;
    g.setColour(colour);
    g.drawFittedText(button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, 1);
}

// With this empty body a toggle button gets nothing painted by this class, yet it still takes
// clicks.
void CustomLookAndFeel::drawToggleButton(juce::Graphics&, juce::ToggleButton&, bool, bool) {}

void CustomLookAndFeel::drawComboBox(juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                     juce::ComboBox& box)
{
    // The arrow is a V ending 11 from the right edge: a box of 100 by 30 gives (77, 13), (83, 18),
    // (89, 13). The button rectangle is ignored, and no background or outline is drawn.
    const int cy = height / 2;
    juce::Path arrow;
    arrow.startNewSubPath(static_cast<float>(width - 23), static_cast<float>(cy - 2));
    arrow.lineTo(static_cast<float>(width - 17), static_cast<float>(cy + 3));
    arrow.lineTo(static_cast<float>(width - 11), static_cast<float>(cy - 2));
    g.setColour(box.findColour(juce::ComboBox::arrowColourId).withAlpha(box.isEnabled() ? 0.9f : 0.2f));
    g.strokePath(arrow, juce::PathStrokeType(2.0f));
}

juce::PopupMenu::Options CustomLookAndFeel::getOptionsForComboBoxPopupMenu(juce::ComboBox& box, juce::Label& label)
{
    return LookAndFeel_V4::getOptionsForComboBoxPopupMenu(box, label).withParentComponent(box.getTopLevelComponent());
}

juce::Font CustomLookAndFeel::getLabelFont(juce::Label&)
{
    return getEmbeddedFont(17.0f);
}

// Bar styles are one filled rectangle and return early. The others are painted in layers, so the
// order matters: background track, value track, then the thumb or pointers on top.
void CustomLookAndFeel::drawLinearSlider(juce::Graphics& g, int xIn, int yIn, int widthIn, int heightIn,
                                         float sliderPos, float minSliderPos, float maxSliderPos,
                                         juce::Slider::SliderStyle style, juce::Slider& slider)
{
    using Style = juce::Slider::SliderStyle;
    const auto x = static_cast<float>(xIn);
    const auto y = static_cast<float>(yIn);
    const auto width = static_cast<float>(widthIn);
    const auto height = static_cast<float>(heightIn);
    const bool horizontal = isHorizontal(style);

    if (style == Style::LinearBar || style == Style::LinearBarVertical)
    {
        drawBarSlider(g, x, y, width, height, sliderPos, horizontal, slider);
        return;
    }

    const bool twoValue = style == Style::TwoValueHorizontal || style == Style::TwoValueVertical;
    const bool threeValue = style == Style::ThreeValueHorizontal || style == Style::ThreeValueVertical;
    // A quarter of the extent across the track, at most 6: a horizontal slider 20 high gets 5, one
    // 40 high gets 6.
    const float trackWidth = std::min(6.0f, (horizontal ? height : width) * 0.25f);

    const juce::Point<float> start =
        horizontal ? juce::Point<float>(x, y + height * 0.5f) : juce::Point<float>(x + width * 0.5f, y + height);
    const juce::Point<float> end = horizontal ? juce::Point<float>(x + width, start.y) : juce::Point<float>(start.x, y);
    const juce::PathStrokeType stroke(trackWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    juce::Path backgroundTrack;
    backgroundTrack.startNewSubPath(start);
    backgroundTrack.lineTo(end);
    g.setColour(slider.findColour(juce::Slider::backgroundColourId));
    g.strokePath(backgroundTrack, stroke);

    const bool centre = slider.getProperties().contains(centreSliderProperty());
    juce::Point<float> minPoint, maxPoint, thumbPoint;
    if (twoValue || threeValue)
    {
        auto along = [&](float position) {
            return horizontal ? juce::Point<float>(position, height * 0.5f)
                              : juce::Point<float>(width * 0.5f, position);
        };
        minPoint = along(minSliderPos);
        thumbPoint = along(sliderPos);
        maxPoint = along(maxSliderPos);
    }
    else
    {
        maxPoint = horizontal ? juce::Point<float>(sliderPos, y + height * 0.5f)
                              : juce::Point<float>(x + width * 0.5f, sliderPos);
        // With the centre property the track runs from the middle to the value, in either
        // direction: x 10 and width 200 put the middle at 110, so sliderPos 60 fills 60 to 110.
        minPoint = centre ? juce::Point<float>(x + width * 0.5f, y + height * 0.5f) : start;
    }

    g.setColour(slider.findColour(juce::Slider::trackColourId));
    // At the exact middle the track has no length, so a dot as wide as the track marks the value.
    if (centre && minPoint == maxPoint)
        g.fillEllipse(juce::Rectangle<float>(trackWidth, trackWidth).withCentre(minPoint));

    juce::Path valueTrack;
    valueTrack.startNewSubPath(minPoint);
    // Three values fill from the minimum to the middle value, two values from minimum to maximum.
    valueTrack.lineTo(threeValue ? thumbPoint : maxPoint);
    g.strokePath(valueTrack, stroke);

    if (twoValue || threeValue)
    {
        if (threeValue && slider.isEnabled())
            drawThumb(g, thumbPoint);

        // trackWidth is at most a quarter of this extent, so sr comes out equal to it. A pointer
        // is twice that wide, so stepping back by either centres it: trackWidth 5 and minSliderPos
        // 50 span 45 to 55.
        const float sr = std::min(trackWidth, (horizontal ? height : width) * 0.4f);
        const auto pointerColour = slider.findColour(juce::Slider::thumbColourId);
        const float pointerSize = trackWidth * 2.0f;
        if (horizontal)
        {
            // The minimum's pointer sits above the line and the maximum's below it. The last
            // argument counts quarter turns from pointing up, so 2 points down and 4 points up,
            // both towards the track.
            drawPointer(g, minSliderPos - sr, std::max(0.0f, y + height * 0.5f - trackWidth * 2.0f), pointerSize,
                        pointerColour, 2);
            drawPointer(g, maxSliderPos - trackWidth, std::min(y + height - trackWidth * 2.0f, y + height * 0.5f),
                        pointerSize, pointerColour, 4);
        }
        else
        {
            // Here the minimum's pointer is on the left, pointing right, and the maximum's on the
            // right, pointing left.
            drawPointer(g, std::max(0.0f, x + width * 0.5f - trackWidth * 2.0f), minSliderPos - trackWidth, pointerSize,
                        pointerColour, 1);
            drawPointer(g, std::min(x + width - trackWidth * 2.0f, x + width * 0.5f), maxSliderPos - sr, pointerSize,
                        pointerColour, 3);
        }
    }
    else if (slider.isEnabled())
    {
        drawThumb(g, maxPoint);
    }
}
