/*
 * Creates the plug-in's window for the processor, sizes it from the window context and keeps the
 * root view filling it.
 */
#include "gui/PluginEditor.h"

#include "gui/WindowContext.h"
#include "plugin/PluginProcessor.h"
#include "util/DisplayRelease.h"

PluginEditor::PluginEditor(PluginProcessor& pluginProcessor, PluginParametersBase& parameters, TessaronClient& client)
    : juce::AudioProcessorEditor(pluginProcessor), mProcessor(pluginProcessor), mRootView(parameters, client)
{
    // setSize leads to resized, which uses mRootView; as a member, it is already built here.
    setSize(WindowContext::get().width, WindowContext::get().height);
    addAndMakeVisible(mRootView);
}

void PluginEditor::resized()
{
    mRootView.setBounds(getLocalBounds());
}

juce::AudioProcessorEditor* PluginProcessor::createEditor()
{
    DisplayRelease::keepForWindows();
    return new PluginEditor(*this, mParameters, mClient);
}
