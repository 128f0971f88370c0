#pragma once

#include <juce_graphics/juce_graphics.h>

#include <memory>

/// Real mouse and key input, and pictures, on the display that the host's windows are on. A hosted plug-in's
/// window is a native window of the plug-in's own, which the host's components can neither paint nor send events
/// to; so clicks and keys go through the display server, as a user's would, and pictures are read back from it.
///
/// Positions and areas are in the display's pixels. Message thread only, since input reaches windows only while
/// the message loop runs. Exists once per platform, in posix/ (X11 with its XTest extension) and windows/ (none).
namespace host
{

class ScreenRobot
{
public:
    /// A robot on the current display, or null with `error` set.
    static std::unique_ptr<ScreenRobot> open(juce::String& error);
    virtual ~ScreenRobot() = default;

    /// Moves the pointer to `position` and presses and releases the first button there.
    virtual bool click(juce::Point<int> position) = 0;
    /// Presses and releases the keys that type `text`: printable ASCII only.
    virtual bool type(const juce::String& text) = 0;
    /// Presses and releases the key with the display's name `name` (such as "Return" or "Escape").
    virtual bool pressKey(const juce::String& name) = 0;
    /// What the display shows in `area`; a null image if it cannot be read.
    virtual juce::Image capture(juce::Rectangle<int> area) = 0;
};

} // namespace host
