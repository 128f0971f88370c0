/*
 * Checks the crossfade, spread and rate sliders and the transport buttons through their public
 * calls, simulated mouse gestures and rendered pixels. Each slider view wraps a slider whose own
 * value may differ from the value the view takes and reports, as with spread, which is set in
 * percent but slides from 0 to 1. A value set from outside moves the slider without a report,
 * while a gesture reports begin, the changed values and end. The transport view likewise only asks
 * through callbacks, and its owner answers with setPlaying.
 */
#include "gui/widgets/SliderViews.h"
#include "gui/CustomLookAndFeel.h"
#include "gui/WindowContext.h"
#include "gui/widgets/TrajectoryTransportView.h"

#include "support/Gui.h"

#include <gmock/gmock.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{

using support::IsColour;
using testing::ElementsAre;
using testing::IsEmpty;

// Looked up at each call, so no test keeps a palette from before its look and feel was built.
const WindowContext::Palette& palette()
{
    return WindowContext::get().palette;
}

/// The control pane's column is 296 pixels wide; each slider view is 60 high.
constexpr int kWidth = 296;
// Both sizes must be set before a point on a slider is worked out, since the slider gets its place
// from its view's layout.
constexpr int kHeight = 60;

/// Records what a view reports.
struct Reports
{
    // The lambdas keep a pointer to this object, so it must outlive the last report of the view.
    // Several views can share one object, and their reports then stand in the order in which they
    // came. A template, since it is used with each of the slider view classes.
    template <typename View>
    void listenTo(View& view)
    {
        view.onValueChanged = [this](float value)
        {
            values.push_back(value);
            events.push_back("value");
        };
        view.onDragStateChanged = [this](bool dragging) { events.push_back(dragging ? "begin" : "end"); };
    }

    std::vector<float> values;
    std::vector<std::string> events;
};

// Gives a std::string, which the test framework can print when a comparison fails.
std::string valueText(const SliderView& view)
{
    return view.valueText().toStdString();
}

// Views are local to each test while the look and feel and the records belong to the fixture, so a
// view is gone before either of them.
class SliderViews : public testing::Test
{
protected:
    template <typename View>
    void place(View& view)
    {
        view.setBounds(0, 0, kWidth, kHeight);
    }

    /// Where `value` lies on the view's slider, in the view's coordinates.
    static juce::Point<float> pointOf(SliderView& view, double value)
    {
        // The slider gives the value's offset from its own left edge, so its x in the view is
        // added. The view must have been placed first, and the point fits a mouse that works on
        // the view itself.
        auto& slider = view.getSlider();
        return {static_cast<float>(slider.getX() + slider.getPositionOfValue(value)),
                static_cast<float>(slider.getBounds().getCentreY())};
    }

    CustomLookAndFeel lookAndFeel;
    Reports reports;
};

TEST_F(SliderViews, ShowTheirValuesInTheirOwnUnits)
{
    CrossfadeSliderView crossfade;
    SpreadSliderView spread;
    RateSliderView rate;
    // Setting and reading are closures so that one table can hold three classes of view; slider is
    // the value expected in the inner slider, not in the view's unit.
    struct Case
    {
        std::function<void()> set;
        std::function<std::string()> text;
        double slider;
        std::string expected;
    };
    // Spread is laid out as log10(1 + percent) / log10(101): 0 % lies at 0, 100 % at 1, and 9 % at
    // 1 / 2.0043, about 0.499, close to the middle.
    const Case cases[] = {
        {[&] { crossfade.setValue(-100.0f); }, [&] { return valueText(crossfade); }, -100.0, "A 100 %   B 0 %"},
        {[&] { crossfade.setValue(0.0f); }, [&] { return valueText(crossfade); }, 0.0, "A 50 %   B 50 %"},
        {[&] { crossfade.setValue(100.0f); }, [&] { return valueText(crossfade); }, 100.0, "A 0 %   B 100 %"},
        {[&] { spread.setValue(0.0f); }, [&] { return valueText(spread); }, 0.0, "0.0 %"},
        {[&] { spread.setValue(100.0f); }, [&] { return valueText(spread); }, 1.0, "100.0 %"},
        {[&] { spread.setValue(9.0f); }, [&] { return valueText(spread); }, std::log10(10.0) / std::log10(101.0),
         "9.0 %"},
        {[&] { rate.setValue(1.15f); }, [&] { return valueText(rate); }, 1.15, "1.15 x"},
        {[&] { rate.setValue(-10.0f); }, [&] { return valueText(rate); }, -10.0, "-10.00 x"},
    };
    // Runs parallel to the cases, one entry for each, so a case added or moved above needs the
    // same change here.
    const SliderView* views[] = {&crossfade, &crossfade, &crossfade, &spread, &spread, &spread, &rate, &rate};
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        // Set immediately before the checks, because cases share a view and the next one
        // overwrites its value.
        cases[i].set();
        EXPECT_EQ(cases[i].text(), cases[i].expected);
        EXPECT_NEAR(views[i]->getSlider().getValue(), cases[i].slider, 0.00001) << cases[i].expected;
    }
}

TEST_F(SliderViews, ValuesSetFromOutsideReportNothing)
{
    CrossfadeSliderView crossfade;
    SpreadSliderView spread;
    RateSliderView rate;
    reports.listenTo(crossfade);
    reports.listenTo(spread);
    reports.listenTo(rate);
    crossfade.setValue(20.0f);
    // With only map B set, the given 20 is passed over and the slider goes to the B end, 100,
    // which is a change of value that must stay silent too.
    crossfade.setMapsAvailable(false, true, 20.0f);
    spread.setValue(50.0f);
    rate.setValue(2.0f);
    EXPECT_THAT(reports.events, IsEmpty());
    EXPECT_EQ(crossfade.getSlider().getValue(), 100.0);
}

TEST_F(SliderViews, TheCrossfadeFollowsWhichMapsAreSet)
{
    struct Case
    {
        bool mapA, mapB;
        bool enabled;
        double value;
        juce::Colour track, background;
    };
    // The given value, 30, counts only when both maps are set. With one map the slider is disabled
    // at that map's end, and with none it rests at -100 with both colours neutral.
    const Case cases[] = {
        {true, true, true, 30.0, palette().accentB, palette().accentA},
        {true, false, false, -100.0, palette().accentB, palette().accentA},
        {false, true, false, 100.0, palette().accentB, palette().accentA},
        {false, false, false, -100.0, palette().sliderBackground, palette().sliderBackground},
    };
    for (const auto& c : cases)
    {
        // A new view for each case, so that no state is left over from the case before.
        CrossfadeSliderView view;
        view.setMapsAvailable(c.mapA, c.mapB, 30.0f);
        const auto& slider = view.getSlider();
        EXPECT_EQ(slider.isEnabled(), c.enabled) << c.mapA << c.mapB;
        EXPECT_EQ(slider.getValue(), c.value) << c.mapA << c.mapB;
        EXPECT_EQ(slider.findColour(juce::Slider::trackColourId), c.track) << c.mapA << c.mapB;
        EXPECT_EQ(slider.findColour(juce::Slider::backgroundColourId), c.background) << c.mapA << c.mapB;
    }
}

TEST_F(SliderViews, ACrossfadeDragIsOneGestureWithItsValuesInBetween)
{
    CrossfadeSliderView view;
    place(view);
    view.setMapsAvailable(true, true, 0.0f);
    reports.listenTo(view);

    support::Mouse mouse(view);
    // The press lands where the thumb already is, so it starts the gesture without a change of
    // value; the two values reported come from the two drags.
    mouse.Press(pointOf(view, 0.0));
    mouse.DragTo(pointOf(view, 50.0));
    // Goes 40 pixels past the slider's end, where the value is held at exactly 100.
    mouse.DragTo(pointOf(view, 100.0) + juce::Point<float>(40.0f, 0.0f));
    mouse.Release();

    EXPECT_THAT(reports.events, ElementsAre("begin", "value", "value", "end"));
    // A point on the screen only comes near 50, hence the tolerance; the end of the range needs
    // none.
    EXPECT_NEAR(reports.values.at(0), 50.0f, 1.0f);
    EXPECT_EQ(reports.values.at(1), 100.0f);
    EXPECT_EQ(valueText(view), "A 0 %   B 100 %");
}

TEST_F(SliderViews, ADisabledCrossfadeIgnoresTheMouse)
{
    CrossfadeSliderView view;
    place(view);
    // Map A alone disables the slider at -100, so a press at 0 would change the value if the mouse
    // still had an effect.
    view.setMapsAvailable(true, false, 0.0f);
    reports.listenTo(view);
    support::Mouse mouse(view);
    mouse.Press(pointOf(view, 0.0));
    mouse.DragTo(pointOf(view, 50.0));
    mouse.Release();
    EXPECT_THAT(reports.events, IsEmpty());
}

TEST_F(SliderViews, ASpreadDragReportsPercent)
{
    SpreadSliderView view;
    place(view);
    reports.listenTo(view);
    support::Mouse mouse(view);
    mouse.Press(pointOf(view, 0.0));
    // Overshoots the end by 10 pixels, so the slider stands at exactly 1.0 and the view must turn
    // that into 100 percent for its report.
    mouse.DragTo(pointOf(view, 1.0) + juce::Point<float>(10.0f, 0.0f));
    mouse.Release();
    EXPECT_THAT(reports.events, ElementsAre("begin", "value", "end"));
    EXPECT_FLOAT_EQ(reports.values.at(0), 100.0f);
}

TEST_F(SliderViews, ARateDragCatchesTheSnapPointsButAValueFromOutsideIsNotCaught)
{
    RateSliderView view;
    place(view);
    reports.listenTo(view);

    support::Mouse mouse(view);
    // A press alone moves the slider to the pointer: 1.15 is close enough to the snap point 1 to
    // be caught, whereas 1.25 below is not.
    mouse.Press(pointOf(view, 1.15));
    mouse.Release();
    EXPECT_EQ(view.getSlider().getValue(), 1.0);
    EXPECT_EQ(valueText(view), "1.00 x");

    mouse.Press(pointOf(view, 1.25));
    mouse.Release();
    // The value stays where the pointer put it, apart from what the pixel position loses.
    EXPECT_NEAR(view.getSlider().getValue(), 1.25, 0.02);
    EXPECT_NE(view.getSlider().getValue(), 1.0);

    mouse.Press(pointOf(view, -0.9));
    // The drag ends just beside 0, and the exact comparison shows that the slider rests on the
    // snap point itself rather than near it.
    mouse.DragTo(pointOf(view, 0.003));
    mouse.Release();
    EXPECT_EQ(view.getSlider().getValue(), 0.0);

    // The same 1.15 that a press turned into 1.0 is kept when the owner sets it, and it adds no
    // gesture to the three counted below.
    view.setValue(1.15f);
    EXPECT_NEAR(view.getSlider().getValue(), 1.15, 0.00001);
    EXPECT_EQ(std::count(reports.events.begin(), reports.events.end(), "begin"), 3);
    EXPECT_EQ(std::count(reports.events.begin(), reports.events.end(), "end"), 3);
}

TEST_F(SliderViews, AViewDestroyedInTheMiddleOfADragTellsItsOwnerNothingMore)
{
    // The mouse works on a parent that outlives the view, so the release still has a component to
    // go to. The view lies at the parent's origin, so its own coordinates serve for both.
    juce::Component window;
    window.setSize(kWidth, kHeight);
    auto view = std::make_unique<SpreadSliderView>();
    place(*view);
    window.addAndMakeVisible(*view);
    reports.listenTo(*view);

    support::Mouse mouse(window);
    // A spread of 0 is where the view starts, so pressing half way reports a value as well as the
    // begin.
    mouse.Press(pointOf(*view, 0.5));
    view.reset();
    mouse.Release();
    // No end arrives, so an owner that destroys a view during a drag has to close the gesture
    // itself.
    EXPECT_THAT(reports.events, ElementsAre("begin", "value"));
}

TEST_F(SliderViews, TheRateSliderIsDrawnFromItsMiddleWithMarkedSnapPoints)
{
    RateSliderView view;
    place(view);
    view.setValue(4.0f);
    const auto image = support::Render(view);
    support::SavePicture(image, "RateSliderView");

    // The track runs at the slider's mid-height, as on every slider.
    const auto middle = pointOf(view, 0.0).roundToInt();
    // With the value at 4, the point for 2 lies between the middle and the thumb and is filled,
    // while -4 is on the other side and stays empty.
    const auto quarter = pointOf(view, 2.0).roundToInt();
    const auto left = pointOf(view, -4.0).roundToInt();
    EXPECT_THAT(image.getPixelAt(quarter.x, quarter.y), IsColour(palette().sliderTrack));
    EXPECT_THAT(image.getPixelAt(left.x, left.y), IsColour(palette().sliderBackground));
    // The tick of the snap point 0 above the track.
    EXPECT_THAT(image.getPixelAt(middle.x, view.getSlider().getY() + 5), testing::Not(IsColour(palette().panel)));
    // The title strip above the panel.
    EXPECT_THAT(image.getPixelAt(kWidth / 2, 2), IsColour(juce::Colours::black));
    EXPECT_THAT(image.getPixelAt(kWidth / 2 + 60, 24), IsColour(palette().panel));
}

TEST_F(SliderViews, TheCrossfadeShowsMapAUnderTheThumbsTravelAndMapBFromTheLeft)
{
    CrossfadeSliderView view;
    place(view);
    view.setMapsAvailable(true, true, 0.0f);
    const auto image = support::Render(view);
    support::SavePicture(image, "CrossfadeSliderView");
    // The thumb stands at 0, so -50 is on the filled track, which has map B's colour, and 50 is on
    // the background beyond it, which has map A's.
    const auto b = pointOf(view, -50.0).roundToInt();
    const auto a = pointOf(view, 50.0).roundToInt();
    EXPECT_THAT(image.getPixelAt(b.x, b.y), IsColour(palette().accentB));
    EXPECT_THAT(image.getPixelAt(a.x, a.y), IsColour(palette().accentA));
}

// Records the three requests of the transport view in one list, so a test can compare the order of
// its clicks with what was asked.
class Transport : public testing::Test
{
protected:
    Transport()
    {
        view.setBounds(0, 0, kWidth, 90);
        view.onPlay = [this] { calls.push_back("play"); };
        view.onPause = [this] { calls.push_back("pause"); };
        view.onStop = [this] { calls.push_back("stop"); };
    }

    // The children are expected in the order play, then stop. The cast's result is not checked, so
    // an index that names some other child must not be passed.
    IconButton& button(int index) { return *dynamic_cast<IconButton*>(view.getChildComponent(index)); }

    CustomLookAndFeel lookAndFeel;
    TrajectoryTransportView view;
    std::vector<std::string> calls;
};

TEST_F(Transport, ThePlayButtonAsksForWhatItShowsAndLeavesItsIconToTheOwner)
{
    EXPECT_EQ(button(0).getBounds(), juce::Rectangle<int>(6, 28, 56, 56));
    EXPECT_EQ(button(1).getBounds(), juce::Rectangle<int>(68, 28, 56, 56));
    support::Mouse mouse(view);
    const auto play = button(0).getBounds().getCentre().toFloat();
    const auto stop = button(1).getBounds().getCentre().toFloat();

    // Two clicks in a row ask for play twice, since a click does not change the state of the view.
    // Only setPlaying(true) turns the next click into a request to pause, and clicking stop leaves
    // the state alone as well.
    mouse.Click(play);
    mouse.Click(play);
    view.setPlaying(true);
    mouse.Click(play);
    mouse.Click(stop);
    view.setPlaying(false);
    mouse.Click(play);
    EXPECT_THAT(calls, ElementsAre("play", "play", "pause", "stop", "play"));
}

TEST_F(Transport, WithoutATrajectoryTheButtonsAreHidden)
{
    // Hides both buttons rather than disabling them; they come back when a trajectory is available
    // again.
    view.setTrajectoryAvailable(false);
    EXPECT_FALSE(button(0).isVisible());
    EXPECT_FALSE(button(1).isVisible());
    view.setTrajectoryAvailable(true);
    EXPECT_TRUE(button(0).isVisible());
}

TEST_F(Transport, TheIconsAreDrawnInTheirColoursOnRoundButtons)
{
    view.setTrajectoryName("Orbit 3");
    // While playing, the button shows the pause icon, so this has to be set before the picture is
    // taken.
    view.setPlaying(true);
    const auto image = support::Render(view);
    support::SavePicture(image, "TrajectoryTransportView");

    // Pause: two bars either side of the middle of the play button.
    const auto centre = button(0).getBounds().getCentre();
    EXPECT_THAT(image.getPixelAt(centre.x - 6, centre.y), IsColour(palette().white));
    EXPECT_THAT(image.getPixelAt(centre.x, centre.y), IsColour(palette().pageBackground));
    // The button is a circle of radius 28 in a square of 56, and this point is about 37 pixels
    // from its centre, so the panel shows through.
    EXPECT_THAT(image.getPixelAt(button(0).getX() + 2, button(0).getY() + 2), IsColour(palette().panel));
    // Stop: the bar at the left, the triangle's point beside it.
    const auto stop = button(1).getBounds();
    EXPECT_THAT(image.getPixelAt(stop.getX() + 18, stop.getCentreY()), IsColour(palette().white));
}

} // namespace
