/*
 * Keeps the text as it was given and flattens it with `oneLine` at each paint, so `getText`
 * returns the original.
 */
#include "gui/widgets/StaticLabel.h"

#include "gui/CustomLookAndFeel.h"
#include "gui/FormattedText.h"

void StaticLabel::setText(const juce::String& text)
{
    mText = text;
    repaint();
}

void StaticLabel::paint(juce::Graphics& g)
{
    g.setFont(getEmbeddedFont(17.0f));
    g.setColour(mSettings.colour);
    g.drawFittedText(oneLine(mText), getLocalBounds(), mSettings.justification, 1);
}
