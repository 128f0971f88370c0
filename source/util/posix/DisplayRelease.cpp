// JUCE declares its X window system only where the X headers are asked for.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "util/DisplayRelease.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <poll.h>

#include <atomic>

namespace
{

std::atomic<bool> gKeepForWindows{false};

/// Whether JUCE's connection has input that its message thread has still to read. JUCE reads it in a callback of its
/// event loop, which takes the callbacks of one turn of the loop together, before it calls the first; a callback that
/// this turn took and has still to call would find the connection gone. Nothing else reads the connection while no
/// window exists, so such a callback finds its input still waiting in the socket: only a connection whose socket has
/// nothing to read may go at once. (Events that Xlib read ahead into its queue as JUCE opened the display call no
/// callback until more input comes.)
bool hasInputWaiting(::Display* display)
{
    pollfd socket{juce::X11Symbols::getInstance()->xConnectionNumber(display), POLLIN, 0};
    return ::poll(&socket, 1, 0) != 0; // input, a server that hung up, or a failed look: not now
}

/// True when nothing is left to do: the connection is gone, there never was one, or windows keep it. (Only an editor
/// makes windows here; asking JUCE for its windows would build its desktop, which opens the display.)
bool releaseConnection()
{
    if (gKeepForWindows.load())
        return true;
    const auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    if (windowSystem == nullptr || windowSystem->getDisplay() == nullptr)
        return true;
    if (hasInputWaiting(windowSystem->getDisplay()))
        return false;
    juce::XWindowSystem::deleteInstance();
    return true;
}

} // namespace

DisplayRelease::~DisplayRelease()
{
    stopTimer();
}

void DisplayRelease::start()
{
    if (!releaseConnection())
        startTimer(kRetryMillis);
}

void DisplayRelease::keepForWindows()
{
    gKeepForWindows = true;
}

void DisplayRelease::timerCallback()
{
    if (releaseConnection())
        stopTimer();
}
