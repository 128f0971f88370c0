// What a user sees of texts and marks at the editor's fixed size, read off its pictures.

#include "gui/CustomLookAndFeel.h"
#include "gui/WindowContext.h"
#include "gui/widgets/ButtonPaneView.h"
#include "gui/widgets/SliderViews.h"

#include "support/Gui.h"

#include <gmock/gmock.h>

#include <cmath>
#include <set>

namespace
{

using support::ColourDistance;

/// The rows of `area` that hold a pixel of another colour than `background`.
std::set<int> inkedRows(const juce::Image& image, juce::Rectangle<int> area, juce::Colour background)
{
    std::set<int> rows;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (ColourDistance(image.getPixelAt(x, y), background) > 8)
                rows.insert(y);
    return rows;
}

/// How many bands of consecutive rows hold ink: the lines of text drawn.
int bands(const std::set<int>& rows)
{
    int count = 0;
    int previous = -2;
    for (const int row : rows)
    {
        if (row != previous + 1)
            ++count;
        previous = row;
    }
    return count;
}

class EditorLooks : public testing::Test
{
protected:
    CustomLookAndFeel lookAndFeel;
};

TEST_F(EditorLooks, EachLineOfADiscoveryPaneMessageStaysOneLine)
{
    for (const char* message : {"Do you have a question?\nVisit Tessaron Ambit Plugin Help",
                                "Do you have feedback?\nContact Technical Support"})
    {
        ButtonPaneView pane(message, "Help");
        pane.setLookAndFeel(&lookAndFeel);
        pane.setBounds(0, 0, 210, 157); // as the discovery page places it
        const auto picture = support::Render(pane);
        support::SavePicture(picture, juce::String("ButtonPaneView-") +
                                          juce::String(message).upToFirstOccurrenceOf("?", false, false));
        const auto messageArea = juce::Rectangle<int>(12, 0, 186, 71);
        EXPECT_EQ(bands(inkedRows(picture, messageArea, WindowContext::get().palette.panel)), 2) << message;
        pane.setLookAndFeel(nullptr);
    }
}

TEST_F(EditorLooks, TheRateThumbSitsAtMidHeightUnderTheMarks)
{
    RateSliderView rate;
    rate.setLookAndFeel(&lookAndFeel);
    rate.setBounds(0, 0, 386, 59); // as the control pane lays it out
    auto& slider = rate.getSlider();
    const auto& palette = WindowContext::get().palette;

    for (const double value : {-10.0, -1.0, 0.0, 1.0, 10.0})
    {
        SCOPED_TRACE(value);
        rate.setValue(static_cast<float>(value));
        rate.setSliderEnabled(true);
        const auto withThumb = support::Render(rate);
        rate.setSliderEnabled(false);
        const auto withoutThumb = support::Render(rate);
        if (value == 0.0)
            support::SavePicture(withThumb, "RateSliderView-at-0");

        // The thumb is what the enabled slider adds: its rows are centred on the slider's middle.
        const double middle = slider.getY() + slider.getHeight() / 2.0;
        const int px = slider.getX() + juce::roundToInt(slider.getPositionOfValue(value));
        const auto around =
            juce::Rectangle<int>(px - 16, slider.getY(), 32, slider.getHeight()).getIntersection(rate.getLocalBounds());
        std::set<int> thumbRows;
        for (int y = around.getY(); y < around.getBottom(); ++y)
            for (int x = around.getX(); x < around.getRight(); ++x)
                if (ColourDistance(withThumb.getPixelAt(x, y), withoutThumb.getPixelAt(x, y)) > 8)
                    thumbRows.insert(y);
        ASSERT_FALSE(thumbRows.empty()) << "no thumb";
        EXPECT_NEAR((*thumbRows.begin() + *thumbRows.rbegin() + 1) / 2.0, middle, 1.0);

        // The ticks above the track and the labels below it are drawn over the thumb: every pixel fully inked with
        // them stays as it is (an edge pixel, partly inked, shows what lies under it).
        int marks = 0;
        int covered = 0;
        for (int y = around.getY(); y < around.getBottom(); ++y)
            for (int x = around.getX(); x < around.getRight(); ++x)
                if (std::abs(y + 0.5 - middle) > 4.0 &&
                    ColourDistance(withoutThumb.getPixelAt(x, y), palette.text) <= 2)
                {
                    ++marks;
                    covered += ColourDistance(withThumb.getPixelAt(x, y), palette.text) > 8 ? 1 : 0;
                }
        ASSERT_GT(marks, 0) << "no mark at the value";
        EXPECT_EQ(covered, 0) << "pixels of the marks that the thumb changes";
    }
    rate.setLookAndFeel(nullptr);
}

} // namespace
