/*
 * Drives the X display with XTest input and reads its picture back into a JUCE image. `open` makes
 * the connection and checks the extension before a robot exists; the robot then owns the
 * connection and closes it. Clicks and keys are sent in small steps, and between them `flush`
 * waits for the server and runs the message loop, so that windows of this process can react before
 * the next step. Capturing neither sends input nor runs that loop.
 */
#include "host/ScreenRobot.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <juce_events/juce_events.h>

#include <bit>

namespace host
{

namespace
{

/// Long enough between the events of one gesture that a toolkit sees them in order and apart.
constexpr int kEventGapMillis = 30;

class XTestRobot : public ScreenRobot
{
public:
    explicit XTestRobot(Display* display) : mDisplay(display) {}
    ~XTestRobot() override { XCloseDisplay(mDisplay); }

    XTestRobot(const XTestRobot&) = delete;
    XTestRobot& operator=(const XTestRobot&) = delete;

    bool click(juce::Point<int> position) override
    {
        // The screen number -1 means the screen the pointer is on. The move must reach the server
        // before the focus is set, since `focusWindowUnderPointer` asks where the pointer is.
        XTestFakeMotionEvent(mDisplay, -1, position.x, position.y, CurrentTime);
        flush();
        focusWindowUnderPointer();
        flush();
        XTestFakeButtonEvent(mDisplay, 1, True, CurrentTime);
        flush();
        XTestFakeButtonEvent(mDisplay, 1, False, CurrentTime);
        flush();
        return true;
    }

    // Stops at the first character that is out of range or on no key of the layout; the characters
    // before it have been typed by then.
    bool type(const juce::String& text) override
    {
        for (const juce::juce_wchar character : text)
        {
            if (character < 0x20 || character > 0x7e)
                return false;
            // Keysyms of printable ASCII are the characters' own codes.
            if (!tap(static_cast<KeySym>(character)))
                return false;
        }
        return true;
    }

    bool pressKey(const juce::String& name) override
    {
        const KeySym key = XStringToKeysym(name.toRawUTF8());
        return key != NoSymbol && tap(key);
    }

    juce::Image capture(juce::Rectangle<int> area) override
    {
        XImage* picture = XGetImage(mDisplay, DefaultRootWindow(mDisplay), area.getX(), area.getY(),
                                    static_cast<unsigned>(area.getWidth()), static_cast<unsigned>(area.getHeight()),
                                    AllPlanes, ZPixmap);
        if (picture == nullptr)
            return {};
        juce::Image image(juce::Image::RGB, area.getWidth(), area.getHeight(), false);
        {
            const juce::Image::BitmapData pixels(image, juce::Image::BitmapData::writeOnly);
            for (int y = 0; y < area.getHeight(); ++y)
                for (int x = 0; x < area.getWidth(); ++x)
                {
                    const unsigned long pixel = XGetPixel(picture, x, y);
                    pixels.setPixelColour(x, y,
                                          juce::Colour(channel(pixel, picture->red_mask),
                                                       channel(pixel, picture->green_mask),
                                                       channel(pixel, picture->blue_mask)));
                }
        }
        XDestroyImage(picture);
        return image;
    }

private:
    // Scales the bits under `mask` to 0 to 255. A five-bit mask 0xf800 has maximum 31, so a field
    // of 16 becomes 16 * 255 / 31 = 131; an eight-bit field stays as it is. A zero mask is
    // answered first, as it would make `maximum` zero and the division fail.
    static juce::uint8 channel(unsigned long pixel, unsigned long mask)
    {
        if (mask == 0)
            return 0;
        const unsigned long value = (pixel & mask) >> std::countr_zero(mask);
        const unsigned long maximum = mask >> std::countr_zero(mask);
        return static_cast<juce::uint8>(value * 255 / maximum);
    }

    /// A click gives the window under the pointer the keyboard focus, as a window manager does for a top-level
    /// window: a plug-in's window is embedded in the host's, and no window manager gives it the focus itself.
    void focusWindowUnderPointer()
    {
        Window root = 0, child = DefaultRootWindow(mDisplay), under = None;
        int rootX = 0, rootY = 0, x = 0, y = 0;
        unsigned int buttons = 0;
        // Each query names the child of `under` that holds the pointer, so the walk goes down from
        // the root to the innermost window, whose child is None.
        while (child != None)
        {
            under = child;
            if (!XQueryPointer(mDisplay, under, &root, &child, &rootX, &rootY, &x, &y, &buttons))
                break;
        }
        // Over bare desktop `under` is still the root, and the focus stays where it was.
        if (under != None && under != DefaultRootWindow(mDisplay))
            XSetInputFocus(mDisplay, under, RevertToParent, CurrentTime);
    }

    bool tap(KeySym key)
    {
        const KeyCode code = XKeysymToKeycode(mDisplay, key);
        if (code == 0)
            return false;
        // A keysym that is not the key's first needs the shift key, as capitals and most punctuation do.
        const bool shifted = XkbKeycodeToKeysym(mDisplay, code, 0, 0) != key;
        const KeyCode shift = XKeysymToKeycode(mDisplay, XK_Shift_L);
        if (shifted)
            XTestFakeKeyEvent(mDisplay, shift, True, CurrentTime);
        XTestFakeKeyEvent(mDisplay, code, True, CurrentTime);
        flush();
        XTestFakeKeyEvent(mDisplay, code, False, CurrentTime);
        if (shifted)
            XTestFakeKeyEvent(mDisplay, shift, False, CurrentTime);
        flush();
        return true;
    }

    void flush()
    {
        // XSync returns once the server has handled the requests, and False keeps queued events.
        XSync(mDisplay, False);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(kEventGapMillis);
    }

    Display* mDisplay;
};

} // namespace

std::unique_ptr<ScreenRobot> ScreenRobot::open(juce::String& error)
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
    {
        error = "cannot open the X display \"" + juce::SystemStats::getEnvironmentVariable("DISPLAY", {}) + "\"";
        return nullptr;
    }
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor))
    {
        // No robot owns the connection yet, so it is closed here.
        XCloseDisplay(display);
        error = "the X display has no XTest extension, which makes the clicks";
        return nullptr;
    }
    return std::make_unique<XTestRobot>(display);
}

} // namespace host
