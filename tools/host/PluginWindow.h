#pragma once

#include "host/HostedPlugin.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace host
{

/// A hosted plug-in's editor in a window of its own on the desktop, as a host shows it. While it is open, JUCE's VST3
/// hosting on Linux hands the plug-in the host's run loop, so that the plug-in's messages run on the host's message
/// thread. It remembers that its close button was pressed, and it goes in the order a host must: the window lets go
/// of the editor, then the editor goes, which tells the plug-in that its view is gone.
///
/// Message thread only; needs a display. The plug-in must outlive the window.
class PluginWindow : public juce::DocumentWindow
{
public:
    /// The plug-in's window, shown; null when the plug-in has none.
    static std::unique_ptr<PluginWindow> show(HostedPlugin& plugin);
    ~PluginWindow() override;

    void closeButtonPressed() override { mClosed = true; }
    bool isClosed() const { return mClosed; }

private:
    PluginWindow(const juce::String& name, std::unique_ptr<juce::AudioProcessorEditor> editor);

    std::unique_ptr<juce::AudioProcessorEditor> mEditor;
    bool mClosed = false;
};

} // namespace host
