/*
 * Draws two titled boxes, one for each map name. A name arrives through setMapName, passes through
 * oneLine and is stored, and a repaint is requested. Painting works out the layout afresh from the
 * current bounds, so a resize needs no code of its own.
 */
#include "gui/views/TessaronSelectionView.h"

#include "gui/CustomLookAndFeel.h"
#include "gui/FormattedText.h"
#include "gui/WindowContext.h"

#include <algorithm>

namespace
{
constexpr int kTitleInset = 4;
constexpr int kBoxGap = 4;
constexpr int kNameInset = 14;
} // namespace

void TessaronSelectionView::setMapName(bool mapA, const juce::String& name)
{
    (mapA ? mMapAName : mMapBName) = oneLine(name);
    repaint();
}

void TessaronSelectionView::paint(juce::Graphics& g)
{
    const auto& context = WindowContext::get();
    const auto bounds = getLocalBounds();
    const int titleHeight = std::min(bounds.getHeight(), context.titleHeight);
    auto body = bounds.withTrimmedTop(titleHeight);

    g.setFont(getEmbeddedFont(17.0f));
    g.setColour(juce::Colours::grey);
    const auto titleBox = bounds.withHeight(titleHeight).reduced(kTitleInset);
    g.drawFittedText("Tessaron A", titleBox, juce::Justification::topLeft, 1);
    g.drawFittedText("Tessaron B", titleBox, juce::Justification::topRight, 1);

    // The right box is cut from the right edge, so an odd width leaves its spare pixel in the
    // middle. At width 201, half is 100, the boxes span 0 to 96 and 105 to 201, and the gap is 9
    // instead of 8.
    const int half = bounds.getWidth() / 2;
    const auto leftBox = body.removeFromLeft(half).withTrimmedRight(kBoxGap);
    const auto rightBox = body.removeFromRight(half).withTrimmedLeft(kBoxGap);
    g.setColour(context.palette.panel);
    g.fillRoundedRectangle(leftBox.toFloat(), context.cornerSize);
    g.fillRoundedRectangle(rightBox.toFloat(), context.cornerSize);

    const auto drawName = [&g](const juce::String& name, juce::Rectangle<int> box, juce::Colour colour)
    {
        g.setColour(colour);
        g.drawFittedText(name, box.reduced(kNameInset, 0), juce::Justification::centred, 1);
    };
    drawName(mMapAName, leftBox, context.palette.accentA);
    drawName(mMapBName, rightBox, context.palette.accentB);
}
