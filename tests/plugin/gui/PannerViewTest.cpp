/*
 * Drives a PannerView with simulated mouse gestures and direct calls, then checks where its marker
 * lands, what its callbacks report and what it paints. The fixture gives the pad its size and
 * records the callbacks: one list keeps the order of begin, position and end, the other the
 * reported positions. A position set by a call moves the marker silently, while a gesture reports.
 * Positions run from -1 to 1 with y upwards over the marker's travel, which is the pad's size less
 * the marker's, whereas pixels count downwards from the top.
 */
#include "gui/widgets/PannerView.h"
#include "gui/CustomLookAndFeel.h"
#include "gui/WindowContext.h"

#include "support/Gui.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

namespace
{

using support::IsColour;
using testing::ElementsAre;
using testing::IsEmpty;

/// The size of the pad on the channel control pane.
constexpr int kPad = 378;
// The expected 174 for a centred marker is (378 - 30) / 2, so the literal pixels below hold only
// while kSize is 30. The marker's top-left corner then travels 348 pixels on each axis.
constexpr int kMarker = PannerView::BullsEye::kSize;

class Panner : public testing::Test
{
protected:
    Panner()
    {
        panner.setBounds(0, 0, kPad, kPad);
        panner.onDragStateChanged = [this](bool dragging) { events.push_back(dragging ? "begin" : "end"); };
        // Positions also leave a word in the list of events, so one comparison shows that they
        // fall between the begin and the end of their gesture.
        panner.onPositionChanged = [this](juce::Point<float> position)
        {
            events.push_back("position");
            positions.push_back(position);
        };
    }

    // Found by index, so the marker has to stay the pad's first child.
    juce::Component& marker() { return *panner.getChildComponent(0); }

    /// The processor's units: -1000 to 1000 on both axes.
    static juce::Point<int> processorUnits(juce::Point<float> position)
    {
        // Rounding to whole units absorbs the float error of the pixel conversion, so corners can
        // be compared exactly.
        return {juce::roundToInt(position.x * 1000.0f), juce::roundToInt(position.y * 1000.0f)};
    }

    // Declared before the panner, so it is built first and destroyed after the component that may
    // draw with it.
    CustomLookAndFeel lookAndFeel;
    PannerView panner;
    std::vector<std::string> events;
    std::vector<juce::Point<float>> positions;
};

TEST_F(Panner, APositionFromOutsidePlacesTheMarkerWithYUpwardsAndReportsNothing)
{
    struct Case
    {
        juce::Point<float> position;
        juce::Rectangle<int> marker;
    };
    // The left edge is (x + 1) / 2 * 348 and the top edge (1 - y) / 2 * 348. For x = 1 that gives
    // 348, and for x = 2 it gives 522, which is 348 + 174.
    const Case cases[] = {
        {{-1.0f, 1.0f}, {0, 0, kMarker, kMarker}},
        {{1.0f, -1.0f}, {kPad - kMarker, kPad - kMarker, kMarker, kMarker}},
        {{0.0f, 0.0f}, {174, 174, kMarker, kMarker}},
        {{1.0f, 1.0f}, {kPad - kMarker, 0, kMarker, kMarker}},
        // Not clamped: half a travel beyond the right edge of the travel.
        {{2.0f, 0.0f}, {kPad - kMarker + 174, 174, kMarker, kMarker}},
    };
    for (const auto& c : cases)
    {
        panner.setPosition(c.position);
        EXPECT_EQ(marker().getBounds(), c.marker) << c.position.toString();
    }
    EXPECT_THAT(events, IsEmpty());
}

TEST_F(Panner, AResizePutsTheMarkerBackWhereItWasLastSetFromOutside)
{
    panner.setPosition({-1.0f, 1.0f});
    support::Mouse mouse(panner);
    mouse.Press(mouse.In(marker(), {15.0f, 15.0f}));
    mouse.DragTo({200.0f, 200.0f});
    mouse.Release();
    // Proves that the drag moved the marker away; without this the last check would hold even if a
    // resize did nothing.
    ASSERT_NE(marker().getPosition(), juce::Point<int>(0, 0));

    // JUCE calls resized() only when the size really changes, so the height goes up by one pixel
    // and back to make the view lay itself out again.
    panner.setSize(kPad, kPad + 1);
    panner.setSize(kPad, kPad);
    EXPECT_EQ(marker().getPosition(), juce::Point<int>(0, 0));
}

TEST_F(Panner, DraggingTheMarkerIntoEachCornerReportsTheCornersWithYUpwardsInOneGesture)
{
    panner.setPosition({0.0f, 0.0f});
    support::Mouse mouse(panner);
    mouse.Press(mouse.In(marker(), {15.0f, 15.0f}));
    // Beyond the pad: the marker stays inside it.
    mouse.DragTo({-50.0f, -50.0f});
    // The drags go clockwise from the top-left corner, and the expected corners below are in that
    // same order.
    mouse.DragTo({kPad + 50.0f, -50.0f});
    mouse.DragTo({kPad + 50.0f, kPad + 50.0f});
    mouse.DragTo({-50.0f, kPad + 50.0f});
    mouse.Release();

    EXPECT_THAT(events, ElementsAre("begin", "position", "position", "position", "position", "end"));
    std::vector<juce::Point<int>> corners;
    for (auto position : positions)
        corners.push_back(processorUnits(position));
    EXPECT_THAT(corners, ElementsAre(juce::Point<int>(-1000, 1000), juce::Point<int>(1000, 1000),
                                     juce::Point<int>(1000, -1000), juce::Point<int>(-1000, -1000)));
}

TEST_F(Panner, APressBesideTheMarkerMovesItThereButReportsNoPosition)
{
    panner.setPosition({-1.0f, 1.0f});
    support::Mouse mouse(panner);
    mouse.Click({189.0f, 189.0f});

    // Centred 1 pixel left of and 3 pixels above the pointer.
    EXPECT_EQ(marker().getBounds().getCentre(), juce::Point<int>(188, 186));
    EXPECT_THAT(events, ElementsAre("begin", "end"));
}

TEST_F(Panner, APressNearTheEdgeKeepsTheMarkerInsideThePad)
{
    support::Mouse mouse(panner);
    // Centred by the pointer the marker would start at (-14, 358); it is held at (0, 348) instead.
    mouse.Press({2.0f, kPad - 2.0f});
    EXPECT_EQ(marker().getPosition(), juce::Point<int>(0, kPad - kMarker));
    // One pixel further still leaves the marker against both edges, yet the drag reports its
    // position once, as the corner itself.
    mouse.DragTo({3.0f, kPad - 2.0f});
    mouse.Release();
    ASSERT_EQ(positions.size(), 1u);
    EXPECT_EQ(processorUnits(positions[0]), juce::Point<int>(-1000, -1000));
}

TEST_F(Panner, AHiddenMarkerStillFollowsAndReports)
{
    panner.setBullsEyeVisible(false);
    support::Mouse mouse(panner);
    mouse.Press({100.0f, 100.0f});
    mouse.DragTo({kPad + 10.0f, 100.0f});
    mouse.Release();
    EXPECT_THAT(events, ElementsAre("begin", "position", "end"));
    EXPECT_FLOAT_EQ(positions.at(0).x, 1.0f);
}

TEST_F(Panner, WithoutCallbacksADragOnlyMovesTheMarker)
{
    // A view of its own, because the fixture's panner already has callbacks; here both stay empty
    // and the gesture must not call them.
    PannerView quiet;
    quiet.setBounds(0, 0, kPad, kPad);
    support::Mouse mouse(quiet);
    mouse.Press({100.0f, 100.0f});
    mouse.DragTo({kPad + 10.0f, -10.0f});
    mouse.Release();
    EXPECT_EQ(quiet.getChildComponent(0)->getPosition(), juce::Point<int>(kPad - kMarker, 0));
}

TEST_F(Panner, ThePadDrawsItsAccentFrameBackgroundGridAndMarker)
{
    panner.setAccentColour(WindowContext::get().palette.accentA);
    // Half way to the top right puts the marker's corner at 0.75 * 348 = 261 and 0.25 * 348 = 87,
    // hence the centre (276, 102), clear of the crossing sampled at 189.
    panner.setPosition({0.5f, 0.5f});
    const auto image = support::Render(panner);
    support::SavePicture(image, "PannerView");

    const auto& palette = WindowContext::get().palette;
    EXPECT_THAT(image.getPixelAt(kPad / 2, 0), IsColour(palette.accentA));
    EXPECT_THAT(image.getPixelAt(kPad / 2, 3), IsColour(palette.pannerBackground));
    // The grid's lines divide it into eighths of 43.4 pixels from 15.4; its middle is a crossing.
    const auto crossing = image.getPixelAt(189, 189);
    // A thin line may be blended with the background, so the pixel only has to be nearer to the
    // grid's colour than to the background's.
    EXPECT_LT(support::ColourDistance(crossing, palette.pannerGrid),
              support::ColourDistance(crossing, palette.pannerBackground));
    EXPECT_THAT(image.getPixelAt(180, 180), IsColour(palette.pannerBackground));
    // The marker's centre dot, at 0.8 alpha over the background.
    const auto centre = marker().getBounds().getCentre();
    EXPECT_EQ(centre, juce::Point<int>(276, 102));
    EXPECT_THAT(image.getPixelAt(centre.x - 6, centre.y), testing::Not(IsColour(palette.pannerBackground)));
}

} // namespace
