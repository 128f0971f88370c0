/*
 * Converts between the marker's pixel place and a position from -1 to 1, in both directions. A
 * stored position goes through placeBullsEye to pixels; a drag goes through BullsEye::mouseDrag
 * from pixels to a position, which the marker hands to the pad and the pad to its owner. The two
 * formulas must stay inverses, or the marker would jump when a reported position is set again. A
 * press may start on the marker or on the bare pad, and the pad passes its own on to the marker.
 */
#include "gui/widgets/PannerView.h"

#include "gui/WindowContext.h"

#include <limits>

namespace
{

/// How far around the marker a move repaints, so that its old place is drawn over too.
constexpr int kRepaintMargin = 100;

} // namespace

PannerView::BullsEye::BullsEye()
{
    // Larger than any marker, so that a drag keeps all of it inside the pad.
    constexpr int kWhole = std::numeric_limits<int>::max();
    mConstrainer.setMinimumOnscreenAmounts(kWhole, kWhole, kWhole, kWhole);
}

void PannerView::BullsEye::mouseDown(const juce::MouseEvent& event)
{
    // The drag is announced before the marker moves, so the owner hears of it ahead of the first
    // position.
    if (onDragStateChanged)
        onDragStateChanged(true);
    mDragger.startDraggingComponent(this, event);
    // Dragging at once, with no travel yet, applies the constrainer, which pulls in a marker that
    // the pad has just placed partly outside.
    mDragger.dragComponent(this, event, &mConstrainer);
}

void PannerView::BullsEye::mouseDrag(const juce::MouseEvent& event)
{
    mDragger.dragComponent(this, event, &mConstrainer);

    auto* pad = getParentComponent();
    if (pad == nullptr)
        return;
    // The marker's top left corner can travel the pad's size less its own. On a pad 230 wide,
    // travel is 200 and x = 150 gives 2 * 150 / 200 - 1 = 0.5. The vertical result is negated
    // because pixels count downwards. A pad no larger than the marker would leave no travel to
    // divide by.
    const auto travelX = static_cast<float>(pad->getWidth() - getWidth());
    const auto travelY = static_cast<float>(pad->getHeight() - getHeight());
    const juce::Point<float> position(2.0f * static_cast<float>(getX()) / travelX - 1.0f,
                                      -(2.0f * static_cast<float>(getY()) / travelY - 1.0f));
    if (onPositionChanged)
        onPositionChanged(position);
    pad->repaint(getBounds().expanded(kRepaintMargin));
}

void PannerView::BullsEye::mouseUp(const juce::MouseEvent&)
{
    if (onDragStateChanged)
        onDragStateChanged(false);
}

void PannerView::BullsEye::paint(juce::Graphics& g)
{
    const auto& palette = WindowContext::get().palette;
    const auto bounds = getLocalBounds().toFloat();
    // A stroke is centred on its outline, so insetting by half the ring's width keeps it inside
    // the bounds. For a marker of 30 the ring is 7.5 wide, and the thin light circles below trace
    // its outer and inner edges.
    const float ring = bounds.getWidth() * 0.25f;

    g.setColour(palette.bullsEyeDark);
    g.drawEllipse(bounds.reduced(ring * 0.5f), ring);

    g.setColour(palette.bullsEyeLight);
    g.drawEllipse(bounds.getX() + 0.5f, bounds.getY() + 0.5f, bounds.getWidth() - 1.0f, bounds.getHeight() - 1.0f,
                  1.0f);
    g.drawEllipse(bounds.reduced(ring), 1.0f);
    g.drawEllipse((bounds.getWidth() - 4.0f) * 0.5f + bounds.getX(), (bounds.getHeight() - 4.0f) * 0.5f + bounds.getY(),
                  4.0f, 4.0f, 1.0f);
}

PannerView::PannerView()
{
    // The owner's handlers are looked up at each call, not copied, so they may be set or replaced
    // after construction.
    mBullsEye.onPositionChanged = [this](juce::Point<float> position)
    {
        if (onPositionChanged)
            onPositionChanged(position);
    };
    mBullsEye.onDragStateChanged = [this](bool dragging)
    {
        if (onDragStateChanged)
            onDragStateChanged(dragging);
    };
    mBullsEye.setBounds(0, 0, BullsEye::kSize, BullsEye::kSize);
    mBullsEye.setAlpha(0.8f);
    addAndMakeVisible(mBullsEye);
}

void PannerView::setPosition(juce::Point<float> position)
{
    mPosition = position;
    placeBullsEye();
}

void PannerView::setAccentColour(juce::Colour colour)
{
    if (colour == mAccentColour)
        return;
    mAccentColour = colour;
    repaint();
}

void PannerView::setBullsEyeVisible(bool visible)
{
    mBullsEye.setVisible(visible);
}

void PannerView::placeBullsEye()
{
    // The centre moves within the pad less half a marker on each side. On a 230 by 230 pad the
    // area runs from 15 to 215, so (0.5, 0.5) puts the centre at (165, 65) and the top left corner
    // at (150, 50), which mouseDrag turns back into (0.5, 0.5).
    const int c = mBullsEye.getWidth() / 2;
    const auto area = getLocalBounds().reduced(c).toFloat();
    const float halfWidth = area.getWidth() * 0.5f;
    const float halfHeight = area.getHeight() * 0.5f;
    mBullsEye.setCentrePosition(juce::roundToInt(area.getX() + halfWidth + halfWidth * mPosition.x),
                                juce::roundToInt(area.getY() + halfHeight - halfHeight * mPosition.y));
    repaintAroundBullsEye();
}

void PannerView::repaintAroundBullsEye()
{
    repaint(mBullsEye.getBounds().expanded(kRepaintMargin));
}

void PannerView::mouseDown(const juce::MouseEvent& event)
{
    // The marker's centre lands just left of and above the pointer, then the marker takes the press
    // as its own.
    mBullsEye.setTopLeftPosition(
        juce::roundToInt(static_cast<float>(event.x) - static_cast<float>(mBullsEye.getWidth()) * 0.5f - 1.0f),
        juce::roundToInt(static_cast<float>(event.y) - static_cast<float>(mBullsEye.getHeight()) * 0.5f - 3.0f));
    mBullsEye.mouseDown(event);
}

void PannerView::mouseDrag(const juce::MouseEvent& event)
{
    mBullsEye.mouseDrag(event);
}

// The release of a press that began on the pad comes here and is not forwarded to the marker, so
// the owner hears a single false.
void PannerView::mouseUp(const juce::MouseEvent&)
{
    if (onDragStateChanged)
        onDragStateChanged(false);
}

void PannerView::paint(juce::Graphics& g)
{
    const auto& context = WindowContext::get();
    const auto& palette = context.palette;
    const float corner = context.cornerSize;
    const auto bounds = getLocalBounds().toFloat();

    // The frame is what remains of this full fill after the background covers all but its outer
    // 1.4 pixels.
    g.setColour(mAccentColour);
    g.fillRoundedRectangle(bounds, corner);

    const auto r1 =
        juce::Rectangle<float>(bounds.getX() + 1.4f, bounds.getY() + 1.4f, std::max(bounds.getWidth() - 2.8f, 0.0f),
                               std::max(bounds.getHeight() - 2.8f, 0.0f));
    g.setColour(palette.pannerBackground);
    g.fillRoundedRectangle(r1, corner);

    const auto r2 = r1.reduced(4.0f);
    g.setColour(palette.pannerFrame);
    g.drawRect(r2, 1.4f);

    const auto grid = r2.reduced(10.0f);
    // One step, an eighth of the width, spaces both the circles and the lines. The four circles
    // shrink by two steps in diameter each time, and the nine lines in each direction end on the
    // grid's edge only if the pad is square.
    const float t = grid.getWidth() / 8.0f;
    g.setColour(palette.pannerGrid);
    for (int i = 0; i < 4; ++i)
    {
        const float inset = static_cast<float>(i) * t;
        g.drawEllipse(grid.getX() + inset, grid.getY() + inset, std::max(grid.getWidth() - 2.0f * inset, 0.0f),
                      std::max(grid.getHeight() - 2.0f * inset, 0.0f), 0.9f);
    }
    for (int i = 0; i <= 8; ++i)
    {
        const float offset = static_cast<float>(i) * t;
        g.drawLine(grid.getX(), grid.getY() + offset, grid.getRight(), grid.getY() + offset, 1.0f);
        g.drawLine(grid.getX() + offset, grid.getY(), grid.getX() + offset, grid.getBottom(), 1.0f);
    }
}

void PannerView::resized()
{
    placeBullsEye();
}
