/*
 * Renders JUCE widgets with CustomLookAndFeel into images and compares pixels with the palette in
 * WindowContext. The base fixture holds the look-and-feel, and LinearSliders adds a slider of
 * fixed size and range, so that a value can be turned into a pixel column. Two helpers condense an
 * image area into a colour or a count, since antialiased edges rule out exact comparisons for text
 * and strokes. Widgets are given the look-and-feel explicitly and let go of it before it is
 * destroyed.
 */
#include "gui/CustomLookAndFeel.h"
#include "gui/WindowContext.h"

#include "support/Gui.h"

#include <gmock/gmock.h>

namespace
{

using support::IsColour;

const WindowContext::Palette& palette()
{
    return WindowContext::get().palette;
}

/// The colour in `area` of `image` that lies farthest from `background`: a text's or a stroke's.
juce::Colour strongestColour(const juce::Image& image, juce::Rectangle<int> area, juce::Colour background)
{
    // Antialiasing mixes most pixels of a thin stroke with the background, so the farthest one
    // comes closest to the pure drawing colour. An empty or uniform area returns `background`
    // itself.
    juce::Colour strongest = background;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (support::ColourDistance(image.getPixelAt(x, y), background) >
                support::ColourDistance(strongest, background))
                strongest = image.getPixelAt(x, y);
    return strongest;
}

// Takes a distance of up to 1 as equal, which allows for rounding but not for blended edges.
int countPixels(const juce::Image& image, juce::Colour colour)
{
    int count = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            count += support::ColourDistance(image.getPixelAt(x, y), colour) <= 1 ? 1 : 0;
    return count;
}

class LookAndFeel : public testing::Test
{
protected:
    // Built anew for each test. The first test below expects that its construction alone makes it
    // JUCE's default.
    CustomLookAndFeel lookAndFeel;
};

TEST_F(LookAndFeel, EveryFontWithoutATypefaceNameDrawsInTheEmbeddedTypeface)
{
    const auto embedded = getEmbeddedFont(17.0f).getTypefacePtr();
    ASSERT_NE(embedded, nullptr);
    // Windows names a typeface by its full name, "Cantarell Regular".
    EXPECT_THAT(embedded->getName().toStdString(), testing::StartsWith("Cantarell"));
    // Compares typeface pointers: a font without a name must resolve to the same object, not
    // merely to a similar face.
    EXPECT_EQ(juce::Font(12.0f).getTypefacePtr(), embedded);
    EXPECT_EQ(&juce::LookAndFeel::getDefaultLookAndFeel(), &lookAndFeel);

    juce::Label label;
    label.setFont(juce::Font(40.0f));
    // The label's own height of 40 is overruled; labels are drawn at 17.
    EXPECT_EQ(lookAndFeel.getLabelFont(label).getHeight(), 17.0f);
}

TEST_F(LookAndFeel, TextButtonsShowTheirStateInFillAndText)
{
    const juce::Colour off = palette().list;
    const juce::Colour on = palette().accentA;
    struct Case
    {
        const char* name;
        juce::Button::ButtonState state;
        bool toggled, enabled;
        juce::Colour fill, text;
    };
    // The disabled fill is half transparent and lands on the black that the picture starts with,
    // so a panel channel of 100 would come out at about 50.
    const juce::Colour disabledFill = juce::Colours::black.overlaidWith(palette().panel.withAlpha(0.5f));
    const Case cases[] = {
        {"normal", juce::Button::buttonNormal, false, true, off, palette().text},
        {"hovered", juce::Button::buttonOver, false, true, off, palette().text},
        {"pressed", juce::Button::buttonDown, false, true, on, palette().text},
        {"toggled", juce::Button::buttonNormal, true, true, on, juce::Colours::black},
        {"disabled", juce::Button::buttonNormal, false, false, disabledFill, palette().textDisabled},
    };
    for (const auto& c : cases)
    {
        juce::TextButton button("HHHH");
        button.setLookAndFeel(&lookAndFeel);
        button.setBounds(0, 0, 120, 40);
        button.setColour(juce::TextButton::buttonColourId, off);
        button.setColour(juce::TextButton::buttonOnColourId, on);
        button.setToggleState(c.toggled, juce::dontSendNotification);
        button.setEnabled(c.enabled);
        // Set last, because a change of the enabled flag makes a JUCE button work out its state
        // again from the mouse.
        button.setState(c.state);
        const auto image = support::Render(button);
        support::SavePicture(image, juce::String("TextButton-") + c.name);

        // Near the left edge at half height: clear of the rounded corners and of the centred text.
        EXPECT_THAT(image.getPixelAt(8, 20), IsColour(c.fill)) << c.name;
        EXPECT_THAT(image.getPixelAt(0, 0), IsColour(juce::Colours::black)) << c.name << ": the corner is rounded";
        const auto text = strongestColour(image, {30, 10, 60, 20}, c.fill);
        // Even the strongest text pixel may be slightly blended, hence a tolerance of 12 instead
        // of an exact match.
        EXPECT_LE(support::ColourDistance(text, c.text), 12) << c.name << ": " << text.toDisplayString(false);
        button.setLookAndFeel(nullptr);
    }
}

TEST_F(LookAndFeel, AComboBoxShowsOnlyItsArrowFaintWhenDisabled)
{
    juce::ComboBox box;
    box.setLookAndFeel(&lookAndFeel);
    box.setBounds(0, 0, 200, 30);
    const auto background = palette().panel;
    // The right end of the 200 by 30 box, where the arrow is expected.
    const auto arrowArea = juce::Rectangle<int>(170, 8, 20, 14);

    // Rendered over the panel colour, so wherever the box itself draws nothing the panel shows
    // through.
    const auto enabled = support::Render(box, background);
    support::SavePicture(enabled, "ComboBox");
    box.setEnabled(false);
    const auto disabled = support::Render(box, background);

    EXPECT_THAT(enabled.getPixelAt(5, 5), IsColour(background));
    EXPECT_THAT(enabled.getPixelAt(100, 15), IsColour(background));
    const int strong = support::ColourDistance(strongestColour(enabled, arrowArea, background), background);
    const int faint = support::ColourDistance(strongestColour(disabled, arrowArea, background), background);
    // Makes sure that there is an arrow at all, and keeps the division below away from zero.
    EXPECT_GT(strong, 40);
    // Dividing the two distances cancels the arrow's own colour. The expected ratio is about 0.22:
    // a strong distance of 180 asks for a faint one near 40, within 31 to 49.
    EXPECT_NEAR(static_cast<double>(faint) / strong, 0.2 / 0.9, 0.05);
    box.setLookAndFeel(nullptr);
}

class LinearSliders : public LookAndFeel
{
public:
    LinearSliders()
    {
        slider.setLookAndFeel(&lookAndFeel);
        // Without a text box the slider has the full width to itself, and the track runs along the
        // middle row, y 20.
        slider.setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
        slider.setRange(-10.0, 10.0);
        slider.setBounds(0, 0, 240, 40);
    }
    // Runs before the base fixture is destroyed, so the slider lets go of a look-and-feel that
    // still exists.
    ~LinearSliders() override { slider.setLookAndFeel(nullptr); }

protected:
    juce::Colour at(const juce::Image& image, double value) const
    {
        // Asks the slider for the column of a value, so the tests need not know its margins.
        return image.getPixelAt(juce::roundToInt(slider.getPositionOfValue(value)), 20);
    }

    juce::Slider slider{juce::Slider::LinearHorizontal, juce::Slider::NoTextBox};
};

TEST_F(LinearSliders, ACentreSliderDrawsItsValueTrackFromTheMiddle)
{
    // The look-and-feel recognises a centre slider by this component property, which must be set
    // before rendering.
    slider.getProperties().set(CustomLookAndFeel::centreSliderProperty(), true);

    // At the middle value the track has no length, so both sides show the plain background.
    slider.setValue(0.0);
    auto image = support::Render(slider);
    support::SavePicture(image, "CentreSlider-middle");
    EXPECT_THAT(at(image, -5.0), IsColour(palette().sliderBackground));
    EXPECT_THAT(at(image, 5.0), IsColour(palette().sliderBackground));
    // The dot in the middle, under the thumb's shade.
    EXPECT_THAT(at(image, 0.0), IsColour(palette().sliderTrack.overlaidWith(juce::Colours::black.withAlpha(0.15f))));

    // At the left end the track covers the left half: -5 lies on it and 5 does not.
    slider.setValue(-10.0);
    image = support::Render(slider);
    EXPECT_THAT(at(image, -5.0), IsColour(palette().sliderTrack));
    EXPECT_THAT(at(image, 5.0), IsColour(palette().sliderBackground));
}

TEST_F(LinearSliders, AnOrdinarySliderDrawsItsValueTrackFromTheLeft)
{
    // The same value as in the centre slider's first picture, but here the track starts at the
    // left end and already covers -5.
    slider.setValue(0.0);
    const auto image = support::Render(slider);
    EXPECT_THAT(at(image, -5.0), IsColour(palette().sliderTrack));
    EXPECT_THAT(at(image, 5.0), IsColour(palette().sliderBackground));
}

TEST_F(LinearSliders, TheThumbShowsOnlyOnEnabledSingleAndThreeValueSliders)
{
    struct Case
    {
        juce::Slider::SliderStyle style;
        bool enabled;
        bool thumb;
    };
    const Case cases[] = {
        {juce::Slider::LinearHorizontal, true, true},
        {juce::Slider::LinearHorizontal, false, false},
        {juce::Slider::TwoValueHorizontal, true, false},
        {juce::Slider::ThreeValueHorizontal, true, true},
    };
    for (const auto& c : cases)
    {
        slider.setSliderStyle(c.style);
        slider.setEnabled(c.enabled);
        // Minimum and maximum exist only for the two- and three-value styles, and a two-value
        // slider has no single value to set. The one slider serves all cases in turn, so style and
        // enabled flag are set each time.
        if (c.style != juce::Slider::LinearHorizontal)
            slider.setMinAndMaxValues(-5.0, 5.0, juce::dontSendNotification);
        if (c.style != juce::Slider::TwoValueHorizontal)
            slider.setValue(0.0);
        const auto image = support::Render(slider);
        // The suffix keeps the two LinearHorizontal cases from sharing a picture name.
        support::SavePicture(image, juce::String("Slider-") + juce::String(static_cast<int>(c.style)) +
                                        (c.enabled ? "" : "-disabled"));
        // The outline colour stands for the thumb: a single matching pixel counts as shown.
        EXPECT_EQ(countPixels(image, palette().thumbOutline) > 0, c.thumb) << c.style << " " << c.enabled;
        EXPECT_GT(countPixels(image, palette().sliderBackground), 100) << "the track behind is always drawn";
    }
}

} // namespace
