#pragma once

/// JUCE for the editor's tests: the GUI set-up, pictures of components, and mouse input that takes
/// the same road as a real mouse's (through the window's peer, hit testing and mouse sources).
///
/// Any source of a test program that includes this header starts JUCE's GUI before the first test
/// and stops it after the last, on the thread that runs the tests, which is then the message
/// thread. Mouse input needs a display: register such tests with `DISPLAY` (see cmake/Testing.cmake),
/// which gives each run a virtual display of its own.

#include <juce_gui_basics/juce_gui_basics.h>

#include <gmock/gmock.h>

#include <optional>

namespace juce
{
// JUCE's own, which its plug-in wrappers declare the same way: handles one message of the message
// thread's queue, or returns false at once when there is none and `returnIfNoPendingMessages`.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace support
{

/// Handles the messages that wait on the message thread's queue (asynchronous updates, posted
/// clicks and key handlers), and those that they post in turn, up to a bound.
inline void DispatchMessages()
{
    for (int handled = 0; handled < 10000 && juce::dispatchNextMessageOnSystemQueue(true); ++handled)
    {
    }
}

/// Handles messages until `done()` holds or `timeoutMillis` have passed, and tells whether it holds. For work
/// posted from other threads, which some platforms (Windows under Wine) hand to the message thread a moment later.
template <typename Condition>
bool DispatchMessagesUntil(Condition done, int timeoutMillis = 5000)
{
    const auto deadline = juce::Time::getMillisecondCounter() + juce::uint32(timeoutMillis);
    for (;;)
    {
        DispatchMessages();
        if (done())
            return true;
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;
        juce::Thread::sleep(1);
    }
}

class JuceGuiEnvironment : public testing::Environment
{
public:
    void SetUp() override { mJuce.emplace(); }
    void TearDown() override { mJuce.reset(); }

private:
    std::optional<juce::ScopedJuceInitialiser_GUI> mJuce;
};

inline testing::Environment* const kJuceGui = testing::AddGlobalTestEnvironment(new JuceGuiEnvironment);

/// Paints `component` and its children, as its window would, into an opaque picture of its size over
/// `background`.
inline juce::Image Render(juce::Component& component, juce::Colour background = juce::Colours::black)
{
    juce::Image image(juce::Image::RGB, std::max(component.getWidth(), 1), std::max(component.getHeight(), 1), true);
    juce::Graphics g(image);
    g.fillAll(background);
    component.paintEntireComponent(g, false);
    return image;
}

/// Paints only `area` of `component`, as a partial repaint of its window does.
inline juce::Image RenderArea(juce::Component& component, juce::Rectangle<int> area,
                              juce::Colour background = juce::Colours::black)
{
    juce::Image image(juce::Image::RGB, std::max(component.getWidth(), 1), std::max(component.getHeight(), 1), true);
    juce::Graphics g(image);
    g.fillAll(background);
    g.reduceClipRegion(area);
    component.paintEntireComponent(g, false);
    return image;
}

/// Saves `image` as NAME.png in the folder "pictures" of the working folder (the test's build
/// folder under ctest), for a person to look at.
inline void SavePicture(const juce::Image& image, const juce::String& name)
{
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile("pictures");
    folder.createDirectory();
    const auto file = folder.getChildFile(name + ".png");
    file.deleteFile();
    juce::FileOutputStream stream(file);
    juce::PNGImageFormat().writeImageToStream(image, stream);
}

/// The largest difference of one channel of two opaque colours.
inline int ColourDistance(juce::Colour a, juce::Colour b)
{
    return std::max({std::abs(a.getRed() - b.getRed()), std::abs(a.getGreen() - b.getGreen()),
                     std::abs(a.getBlue() - b.getBlue())});
}

MATCHER_P(IsColour, expected, "is " + expected.toDisplayString(false).toStdString())
{
    *result_listener << "which is " << arg.toDisplayString(false).toStdString();
    return ColourDistance(arg, expected) <= 1;
}

/// Puts a component in a window of its own on the (virtual) display and moves the mouse over it.
/// Positions are in the component's own coordinates. Each press is far enough in time from the last
/// that no two make a double click.
class Mouse
{
public:
    explicit Mouse(juce::Component& window) : mWindow(window)
    {
        mWindow.addToDesktop(0);
        mWindow.setVisible(true);
    }

    ~Mouse()
    {
        if (mDown)
            Release();
        if (mWindow.isOnDesktop())
            mWindow.removeFromDesktop();
    }

    Mouse(const Mouse&) = delete;
    Mouse& operator=(const Mouse&) = delete;

    void MoveTo(juce::Point<float> position) { Send(position, mDown); }

    void Press(juce::Point<float> position)
    {
        mTime += 1000;
        Send(position, false);
        mDown = true;
        Send(position, true);
    }

    void DragTo(juce::Point<float> position) { Send(position, true); }

    void Release()
    {
        mDown = false;
        Send(mPosition, false);
    }

    void Click(juce::Point<float> position)
    {
        Press(position);
        Release();
    }

    /// Turns the wheel at `position` by `deltaY` (positive away from the user, 1 a large step).
    void Wheel(juce::Point<float> position, float deltaY)
    {
        auto* peer = mWindow.getPeer();
        ASSERT_NE(peer, nullptr) << "the window has no peer; is there a display?";
        mPosition = position;
        mTime += 10;
        juce::MouseWheelDetails wheel{};
        wheel.deltaY = deltaY;
        peer->handleMouseWheel(juce::MouseInputSource::InputSourceType::mouse, position, mTime, wheel);
    }

    /// The position of `point` of `child` in the window's coordinates.
    juce::Point<float> In(juce::Component& child, juce::Point<float> point) const
    {
        return mWindow.getLocalPoint(&child, point);
    }

private:
    void Send(juce::Point<float> position, bool down)
    {
        auto* peer = mWindow.getPeer();
        ASSERT_NE(peer, nullptr) << "the window has no peer; is there a display?";
        mPosition = position;
        mTime += 10;
        const auto buttons = down ? juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys();
        peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, position, buttons,
                               juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                               mTime);
    }

    juce::Component& mWindow;
    juce::Point<float> mPosition;
    juce::int64 mTime = juce::Time::currentTimeMillis();
    bool mDown = false;
};

/// Keys pressed in a window, through its peer, as a keyboard's reach the component with the keyboard
/// focus. The window must be on the display; it is given the display's input focus first, without
/// which no component of it can take the keyboard focus.
class Keyboard
{
public:
    explicit Keyboard(juce::Component& window) : mWindow(window)
    {
        const bool focused = DispatchMessagesUntil(
            [this]
            {
                auto* peer = mWindow.getPeer();
                if (peer != nullptr && !peer->isFocused())
                    peer->grabFocus();
                return peer != nullptr && peer->isFocused();
            });
        if (!focused)
            ADD_FAILURE() << "the window did not get the input focus";
    }

    void Press(const juce::KeyPress& key)
    {
        auto* peer = mWindow.getPeer();
        ASSERT_NE(peer, nullptr) << "the window has no peer; is there a display?";
        peer->handleKeyPress(key);
    }

    /// One key press for each character.
    void Type(const juce::String& text)
    {
        for (const juce::juce_wchar character : text)
            Press(juce::KeyPress(static_cast<int>(character), juce::ModifierKeys(), character));
    }

private:
    juce::Component& mWindow;
};

} // namespace support
