/*
 * Shows a plug-in's editor in a desktop window that owns it, or gives null when there is no
 * editor.
 */
#include "host/PluginWindow.h"

namespace host
{

std::unique_ptr<PluginWindow> PluginWindow::show(HostedPlugin& plugin)
{
    if (!plugin.instance().hasEditor())
        return nullptr;
    std::unique_ptr<juce::AudioProcessorEditor> editor(plugin.instance().createEditorIfNeeded());
    if (editor == nullptr)
        return nullptr;
    return std::unique_ptr<PluginWindow>(new PluginWindow(plugin.instance().getName(), std::move(editor)));
}

PluginWindow::PluginWindow(const juce::String& name, std::unique_ptr<juce::AudioProcessorEditor> editor)
    : juce::DocumentWindow(name, juce::Colours::black, juce::DocumentWindow::closeButton), mEditor(std::move(editor))
{
    setUsingNativeTitleBar(true);
    // `true` fits the window to the editor's size; mEditor keeps the ownership.
    setContentNonOwned(mEditor.get(), true);
    setVisible(true);
}

PluginWindow::~PluginWindow()
{
    // Detached first, so that the window holds no pointer to a deleted editor.
    clearContentComponent();
    mEditor.reset();
}

} // namespace host
