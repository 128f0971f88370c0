#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>
#include <vector>

/// A walk through a hosted plug-in's window: clicks, keys and pauses, and pictures of what the window shows
/// between them, as a person testing the plug-in would take them. The input goes through the display server
/// (see ScreenRobot), so that it reaches the plug-in's own native window.
///
/// Message thread only; a tour runs the message loop while it waits.
namespace host
{

/// One step, written as one of:
///   picture NAME     save the window as NAME.png (NAME of letters, digits, '-' and '_')
///   click X Y        click at X, Y of the window, in its own coordinates
///   type TEXT        type TEXT (printable ASCII)
///   key NAME         press the key NAME ("Return", "Escape", "Tab", ...)
///   wait SECONDS     let the plug-in work for SECONDS (at most 60)
///   play             start the audio and its automation; the steps after it are taken while they play
/// After a click, typing or a key the tour waits until the window shows a change, and fails when none comes.
struct TourStep
{
    enum class Action
    {
        picture,
        click,
        type,
        key,
        wait,
        play,
    };
    Action action = Action::wait;
    juce::String text; ///< the picture's name, the text typed or the key's name
    juce::Point<int> position;
    double seconds = 0.0;
    juce::String written; ///< the step as it was written, for messages
};

/// The step that `text` writes, or none with `error` set.
std::optional<TourStep> parseTourStep(const juce::String& text, juce::String& error);

/// Waits until `window` (the component that holds the plug-in's window) is on the display and drawn, then takes
/// the steps in order, saving pictures into `pictures` and calling `play` at a play step. False with `error` set at
/// the first step that fails.
bool runTour(juce::Component& window, const std::vector<TourStep>& steps, const juce::File& pictures,
             const std::function<void()>& play, juce::String& error);

} // namespace host
