/*
 * Builds transport glyphs as vector paths in a small design box and paints one, scaled, on a
 * filled circle. Icon and colours are read at each paint, so a change by the owner needs a repaint
 * to show.
 */
#include "gui/widgets/IconButton.h"

#include "gui/WindowContext.h"

juce::Path IconButton::iconPath(Icon icon)
{
    juce::Path path;
    switch (icon)
    {
        case Icon::Play: path.addTriangle(0.0f, 0.0f, 20.0f, 10.0f, 0.0f, 20.0f); break;
        case Icon::Stop:
            path.addRectangle(0.0f, 0.0f, 4.0f, 20.0f);
            path.addTriangle(4.0f, 10.0f, 20.0f, 0.0f, 20.0f, 20.0f);
            break;
        case Icon::Pause:
            path.addRectangle(0.0f, 0.0f, 6.0f, 20.0f);
            path.addRectangle(12.0f, 0.0f, 6.0f, 20.0f);
            break;
        case Icon::Cross:
        {
            juce::Path lines;
            lines.startNewSubPath(0.0f, 0.0f);
            lines.lineTo(20.0f, 20.0f);
            lines.startNewSubPath(0.0f, 20.0f);
            lines.lineTo(20.0f, 0.0f);
            // The button only fills its path, so the two open lines are turned into the outline of
            // a stroke 3 units wide.
            juce::PathStrokeType(3.0f).createStrokedPath(path, lines);
            break;
        }
    }
    return path;
}

IconButton::IconButton()
    : juce::Button("TransportButton"),
      backgroundColour(WindowContext::get().palette.pageBackground),
      iconColour(WindowContext::get().palette.white)
{
}

void IconButton::paintButton(juce::Graphics& g, bool, bool down)
{
    const auto bounds = getLocalBounds().toFloat();
    g.setColour(down ? backgroundColour.brighter(0.2f) : backgroundColour);
    g.fillEllipse(bounds);

    // The inset follows the width on all four sides: a 40 by 40 button leaves a 16 by 16 box for
    // the glyph.
    const float inset = 0.3f * bounds.getWidth();
    const auto box = juce::Rectangle<float>(bounds.getX() + inset, bounds.getY() + inset,
                                            std::max(bounds.getWidth() - 2.0f * inset, 0.0f),
                                            std::max(bounds.getHeight() - 2.0f * inset, 0.0f));
    auto path = iconPath(icon);
    path.applyTransform(path.getTransformToScaleToFit(box, true, juce::Justification::centred));
    // A triangle's mass lies left of its box's centre. The shift comes after the scaling, so it is
    // one pixel at any button size.
    if (icon == Icon::Play)
        path.applyTransform(juce::AffineTransform::translation(1.0f, 0.0f));
    g.setColour(iconColour);
    g.fillPath(path);
}
