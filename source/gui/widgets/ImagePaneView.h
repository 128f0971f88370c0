#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/// A rounded pane that shows an image inside margins given as proportions of its size, and reports
/// every mouse press on it (at the press, not at the release). Message thread only.
class ImagePaneView : public juce::Component
{
public:
    std::function<void()> onClick;

    ImagePaneView();

    void setImage(const juce::Image& image);
    /// Margins as proportions of the pane's width (left and right) and height (top and bottom).
    void setMargin(float marginX, float marginY);

    void mouseDown(const juce::MouseEvent& event) override;
    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    juce::ImageComponent mImage;
    float mMarginX = 0.0f;
    float mMarginY = 0.0f;
};
