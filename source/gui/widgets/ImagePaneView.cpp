/*
 * Paints a rounded panel behind an image that resized fits inside proportional margins.
 */
#include "gui/widgets/ImagePaneView.h"

#include "gui/WindowContext.h"

ImagePaneView::ImagePaneView()
{
    // Without this the image would take the presses that land on it, and mouseDown of the pane
    // would not run.
    mImage.setInterceptsMouseClicks(false, false);
    addAndMakeVisible(mImage);
}

void ImagePaneView::setImage(const juce::Image& image)
{
    mImage.setImage(image);
}

// Only stores the proportions; resized applies them at the next layout. A marginX of 0.1 on a pane
// 200 wide leaves 20 pixels on each side.
void ImagePaneView::setMargin(float marginX, float marginY)
{
    mMarginX = marginX;
    mMarginY = marginY;
}

void ImagePaneView::mouseDown(const juce::MouseEvent& event)
{
    if (event.mouseWasClicked() && onClick)
        onClick();
}

void ImagePaneView::paint(juce::Graphics& g)
{
    g.setColour(WindowContext::get().palette.panel);
    g.fillRoundedRectangle(getLocalBounds().toFloat(), WindowContext::get().cornerSize);
}

void ImagePaneView::resized()
{
    const int mx = proportionOfWidth(mMarginX);
    const int my = proportionOfHeight(mMarginY);
    mImage.setBounds(getLocalBounds().reduced(mx, my));
}
