/*
 * Paints a flat button whose corners are rounded one by one, and supplies default colours from the
 * window's palette. The palette is read when a Settings object is built, so the button keeps those
 * colours until setSettings replaces them.
 */
#include "gui/widgets/CustomTextButton.h"

#include "gui/CustomLookAndFeel.h"
#include "gui/WindowContext.h"

CustomTextButton::Settings::Settings()
    : textColour(WindowContext::get().palette.text),
      buttonColour(WindowContext::get().palette.panel),
      buttonColourDown(WindowContext::get().palette.row),
      cornerSize(WindowContext::get().cornerSize)
{
}

void CustomTextButton::setRoundedCorners(Corners corners)
{
    mSettings.corners = corners;
    repaint();
}

void CustomTextButton::setText(const juce::String& newText)
{
    setButtonText(newText);
    repaint();
}

void CustomTextButton::paintButton(juce::Graphics& g, bool, bool down)
{
    // The outline comes from the whole button, never from the clip: a partial repaint would otherwise
    // round the corners of the repainted piece.
    const auto bounds = getLocalBounds().toFloat();
    const float corner = WindowContext::get().cornerSize;
    const auto& corners = mSettings.corners;
    juce::Path shape;
    // The path takes bottom left before bottom right, the reverse of their order in Corners, so
    // the flags are passed by name.
    shape.addRoundedRectangle(bounds.getX(), bounds.getY(), bounds.getWidth(), bounds.getHeight(), corner, corner,
                              corners.topLeft, corners.topRight, corners.bottomLeft, corners.bottomRight);

    // The clip to the shape must end before the text is drawn, hence the saved state around the
    // fill.
    g.saveState();
    g.reduceClipRegion(shape);
    g.setColour(down ? mSettings.buttonColourDown : mSettings.buttonColour);
    g.fillAll();
    g.restoreState();

    g.setFont(getEmbeddedFont(17.0f));
    g.setColour(mSettings.textColour);
    g.drawFittedText(getButtonText(), getLocalBounds(), mSettings.justification, 1);
}
