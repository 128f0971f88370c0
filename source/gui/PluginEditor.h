#pragma once

#include "gui/RootView.h"

#include <juce_audio_processors/juce_audio_processors.h>

class PluginProcessor;
class TessaronClient;

/// The plug-in's window, 800 by 512 and not resizable, holding the root view. The host creates it
/// through the processor and deletes it on the message thread; the processor, its parameter tree
/// and its client outlive it.
class PluginEditor : public juce::AudioProcessorEditor
{
public:
    PluginEditor(PluginProcessor& pluginProcessor, PluginParametersBase& parameters, TessaronClient& client);

    RootView& getRootView() { return mRootView; }

    void resized() override;

private:
    PluginProcessor& mProcessor;
    RootView mRootView;
};
