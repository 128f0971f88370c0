#pragma once

#include <juce_events/juce_events.h>

/// Keeps the plug-in off the X display until it first shows a window. On Linux, JUCE's message thread opens the
/// display as it starts, before the plug-in exists and whether or not a window ever opens: the display that DISPLAY
/// names, or ":0.0" without it. Xlib ends the whole host process when that server goes away, so a render, a scan or a
/// session that never shows the window would depend on an X server that it does not use. Until an editor of this
/// module has been created, each new instance gives that connection back; JUCE opens it again when a window needs
/// it. From the first editor on the connection stays, since the windows, cursors and images made on it belong to it.
/// Elsewhere the plug-in holds no such connection, and this does nothing.
///
/// Threads: the message thread, or one that holds its lock.
class DisplayRelease : private juce::Timer
{
public:
    static constexpr int kRetryMillis = 20;

    DisplayRelease() = default;
    ~DisplayRelease() override;

    /// Gives the connection back now or, while it has input that JUCE has still to read, as soon as it is quiet,
    /// looking again every kRetryMillis for as long as this lives.
    void start();

    /// Called as an editor is created, before it makes a window: from then on the module keeps its connection.
    static void keepForWindows();

private:
    void timerCallback() override;
};
