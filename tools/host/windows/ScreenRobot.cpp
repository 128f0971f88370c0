/*
 * Answers `open` on Windows with null and the reason in `error`.
 */
#include "host/ScreenRobot.h"

namespace host
{

std::unique_ptr<ScreenRobot> ScreenRobot::open(juce::String& error)
{
    error = "clicks and pictures of the plug-in's window are made only on an X11 display";
    return nullptr;
}

} // namespace host
