/*
 * Checks the small building blocks of the window: text buttons, the text box, and the button and
 * image panes. Layout is compared with exact rectangles, painting with single pixels of a rendered
 * picture, and behaviour with the callbacks that a click or key sets off. Inner parts are reached
 * by child index, so these tests also depend on the order in which a widget adds its children.
 * Results of the text editor arrive as messages and have to be dispatched before they are checked.
 */
#include "gui/CustomLookAndFeel.h"
#include "gui/WindowContext.h"
#include "gui/widgets/ButtonPaneView.h"
#include "gui/widgets/CustomTextButton.h"
#include "gui/widgets/ImagePaneView.h"
#include "gui/widgets/TextBox.h"

#include "support/Gui.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

namespace
{

using support::IsColour;
using testing::ElementsAre;

const WindowContext::Palette& palette()
{
    return WindowContext::get().palette;
}

// Holds a look and feel for the whole of each test, since the widgets are local variables that are
// created after it and destroyed before it.
class Widgets : public testing::Test
{
protected:
    CustomLookAndFeel lookAndFeel;
};

TEST_F(Widgets, ATextButtonRoundsOnlyTheCornersItIsAskedTo)
{
    CustomTextButton button;
    button.setBounds(0, 0, 120, 40);
    // The flags run top left, top right, bottom left, bottom right, so only the lower two corners
    // are cut. The black pixels there are ones the button leaves unfilled.
    button.setRoundedCorners({false, false, true, true});
    const auto image = support::Render(button);
    support::SavePicture(image, "CustomTextButton-bottom-corners");

    EXPECT_THAT(image.getPixelAt(0, 0), IsColour(palette().panel));
    EXPECT_THAT(image.getPixelAt(119, 0), IsColour(palette().panel));
    EXPECT_THAT(image.getPixelAt(0, 39), IsColour(juce::Colours::black));
    EXPECT_THAT(image.getPixelAt(119, 39), IsColour(juce::Colours::black));
    EXPECT_THAT(image.getPixelAt(60, 1), IsColour(palette().panel));
}

TEST_F(Widgets, APartlyRepaintedTextButtonKeepsItsOutline)
{
    CustomTextButton button;
    button.setBounds(0, 0, 120, 40);
    const auto middle = juce::Rectangle<int>(40, 0, 40, 40);
    // Only x from 40 to 79 is painted. An outline taken from the repainted area instead of the
    // button's bounds would round the corners of this piece.
    const auto image = support::RenderArea(button, middle);
    support::SavePicture(image, "CustomTextButton-partial-repaint");

    // The corners of the repainted piece lie on the button's straight edges, so they are filled.
    for (auto corner :
         {middle.getTopLeft(), middle.getTopRight() - juce::Point<int>(1, 0),
          middle.getBottomLeft() - juce::Point<int>(0, 1), middle.getBottomRight() - juce::Point<int>(1, 1)})
        EXPECT_THAT(image.getPixelAt(corner.x, corner.y), IsColour(palette().panel)) << corner.toString();
}

TEST_F(Widgets, ATextButtonUsesItsDownColourOnlyWhilePressed)
{
    CustomTextButton button;
    button.setBounds(0, 0, 120, 40);
    // Hovering keeps the normal colour; only the pressed state has one of its own.
    const std::vector<std::pair<juce::Button::ButtonState, juce::Colour>> cases = {
        {juce::Button::buttonNormal, palette().panel},
        {juce::Button::buttonOver, palette().panel},
        {juce::Button::buttonDown, palette().row},
    };
    for (const auto& [state, colour] : cases)
    {
        button.setState(state);
        EXPECT_THAT(support::Render(button).getPixelAt(10, 20), IsColour(colour)) << state;
    }
}

TEST_F(Widgets, NewTextButtonSettingsShowAtTheNextRepaint)
{
    CustomTextButton button;
    button.setBounds(0, 0, 120, 40);
    CustomTextButton::Settings settings;
    settings.buttonColour = palette().accentB;
    // Replaces the settings after the button was made, so painting has to read them anew and not
    // rely on what it was built with.
    button.setSettings(settings);
    EXPECT_THAT(support::Render(button).getPixelAt(10, 20), IsColour(palette().accentB));
}

TEST_F(Widgets, TheTextBoxCrossEmptiesTheEntryThenReportsAnEmptyTextAndACancel)
{
    TextBox box("Address");
    box.setBounds(0, 0, 300, 40);
    std::vector<std::string> calls;
    box.onSubmit = [&](const juce::String& text) { calls.push_back("submit '" + text.toStdString() + "'"); };
    box.onCancel = [&] { calls.push_back("cancel"); };
    box.getEditor().setText("10.0.0.1", false);

    // Child 1 is the cross and child 2, used in a later test, the prompt. The cross is 24 pixels
    // square and 8 from the right edge: 300 - 8 - 24 = 268.
    auto* cross = box.getChildComponent(1);
    ASSERT_NE(dynamic_cast<IconButton*>(cross), nullptr);
    EXPECT_EQ(cross->getBounds(), juce::Rectangle<int>(268, 8, 24, 24));
    support::Mouse mouse(box);
    mouse.Click({280.0f, 20.0f});

    EXPECT_TRUE(box.getEditor().isEmpty());
    // The submit carries an empty text, which shows that the entry is cleared before the callbacks
    // run, and cancel follows it.
    EXPECT_THAT(calls, ElementsAre("submit ''", "cancel"));
}

TEST_F(Widgets, ReturnInTheTextBoxReportsTheTextEvenWhenEmpty)
{
    TextBox box("Address");
    box.setBounds(0, 0, 300, 40);
    std::vector<std::string> submitted;
    box.onSubmit = [&](const juce::String& text) { submitted.push_back(text.toStdString()); };

    box.getEditor().keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
    // JUCE's editor posts the return key as a message. It has to be delivered before the next text
    // is set, or the first report would not be made while the entry is still empty.
    support::DispatchMessages();
    box.getEditor().setText("10.0.0.1", false);
    box.getEditor().keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
    support::DispatchMessages();
    EXPECT_THAT(submitted, ElementsAre("", "10.0.0.1"));
}

TEST_F(Widgets, TheTextBoxPromptHidesWhileTextOnlyWhenAskedTo)
{
    for (bool hide : {false, true})
    {
        TextBox box("Address");
        // The last setting decides whether text hides the prompt; the two before it are the
        // justifications.
        box.setSettings({juce::Justification::left, juce::Justification::right, hide});
        auto* prompt = box.getChildComponent(2);
        ASSERT_NE(dynamic_cast<StaticLabel*>(prompt), nullptr);

        // Passing true asks the editor to announce the change, which also comes as a message, so
        // the prompt is checked only after the dispatch.
        box.getEditor().setText("10", true);
        support::DispatchMessages();
        EXPECT_EQ(prompt->isVisible(), !hide) << "hide " << hide;
        box.getEditor().setText("", true);
        support::DispatchMessages();
        EXPECT_TRUE(prompt->isVisible()) << "hide " << hide;
    }
}

TEST_F(Widgets, AButtonPanePutsItsButtonBelowTheMessage)
{
    struct Case
    {
        juce::Rectangle<int> pane, message, button;
    };
    // The button is centred in what the message leaves: 157 - 71 = 86, and (86 - 40) / 2 = 23 puts
    // it at 94. With nothing left the same sum gives -20, hence 50 - 20 = 30.
    const Case cases[] = {
        {{0, 0, 210, 157}, {0, 0, 210, 71}, {20, 94, 170, 40}},
        // Shorter than the message strip: the button sits centred on the bottom edge.
        {{0, 0, 210, 50}, {0, 0, 210, 50}, {20, 30, 170, 40}},
    };
    for (const auto& c : cases)
    {
        ButtonPaneView pane("No system found", "Connect");
        pane.setBounds(c.pane);
        EXPECT_EQ(pane.getChildComponent(0)->getBounds(), c.message) << c.pane.toString();
        EXPECT_EQ(pane.getChildComponent(1)->getBounds(), c.button) << c.pane.toString();
    }
}

TEST_F(Widgets, AButtonPaneShowsItsButtonInTheAccentWhilePressed)
{
    ButtonPaneView pane("No system found", "Connect");
    pane.setBounds(0, 0, 210, 157);
    auto* button = dynamic_cast<juce::Button*>(pane.getChildComponent(1));
    ASSERT_NE(button, nullptr);
    int clicks = 0;
    pane.onClick = [&] { ++clicks; };

    const auto normal = support::Render(pane);
    button->setState(juce::Button::buttonDown);
    const auto pressed = support::Render(pane);
    support::SavePicture(pressed, "ButtonPaneView-pressed");
    EXPECT_THAT(normal.getPixelAt(5, 5), IsColour(palette().panel));
    // Five pixels inside the button's left edge at mid-height, to read its fill and not its text.
    EXPECT_THAT(normal.getPixelAt(25, 114), IsColour(palette().list));
    EXPECT_THAT(pressed.getPixelAt(25, 114), IsColour(palette().accentA));

    // Takes back the state forced for the picture, so that the click below starts from a button
    // that is not pressed.
    button->setState(juce::Button::buttonNormal);
    support::Mouse mouse(pane);
    mouse.Click({105.0f, 114.0f});
    EXPECT_EQ(clicks, 1);
}

TEST_F(Widgets, AnImagePaneInsetsItsImageByProportionalMargins)
{
    ImagePaneView pane;
    pane.setMargin(0.2f, 0.1f);
    pane.setBounds(0, 0, 210, 157);
    // Across, 0.2 * 210 = 42 on each side leaves 126. Down, 15.7 is rounded to 16 and taken off
    // twice, which leaves 125.
    EXPECT_EQ(pane.getChildComponent(0)->getBounds(), juce::Rectangle<int>(42, 16, 126, 125));
}

TEST_F(Widgets, AnImagePaneReportsAPressOnItsImageAtOnce)
{
    ImagePaneView pane;
    pane.setBounds(0, 0, 210, 157);
    juce::Image image(juce::Image::ARGB, 10, 10, true);
    pane.setImage(image);
    int clicks = 0;
    pane.onClick = [&] { ++clicks; };

    support::Mouse mouse(pane);
    mouse.Press({105.0f, 78.0f});
    // The count is already 1 before the release, and the release must not add a second click.
    EXPECT_EQ(clicks, 1);
    mouse.Release();
    EXPECT_EQ(clicks, 1);
}

} // namespace
