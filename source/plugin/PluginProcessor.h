#pragma once

#include "ostrum/server/SetupSystem.h"
#include "plugin/AutomatedPluginParameters.h"
#include "plugin/SavedStateCheck.h"
#include "tessaron/TessaronClient.h"
#include "util/DisplayRelease.h"

#include <juce_audio_processors/juce_audio_processors.h>

/// One instance of the plug-in, as the host sees it. The audio path passes audio through untouched; the work is
/// control traffic, done on the message thread by the objects this owns: the libraries' set-up, the client that
/// discovers and connects to processor systems, and the ten host parameters that follow one channel.
///
/// The saved state is a value tree of type "TessaronControllerState" with the parameter state and then the client
/// state as children; the host parameters' values are the host's own and are not in it.
///
/// Threads: the host's audio thread calls processBlock, which touches nothing but the buffer and the atomics of the
/// processor's values that wait to be told to the host in that call; saves and restores may come on any thread;
/// everything else is expected on the message thread.
class PluginProcessor : public juce::AudioProcessor
{
public:
    static constexpr const char* kStateType = kSavedStateType;

    PluginProcessor();
    ~PluginProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using juce::AudioProcessor::processBlock;
    /// While the host bypasses the plug-in, its values still reach the host.
    void processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using juce::AudioProcessor::processBlockBypassed;

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }

    /// Defined beside the editor (gui/PluginEditor.cpp), so that this area knows nothing of the window.
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int /*index*/) override {}
    const juce::String getProgramName(int index) override;
    void changeProgramName(int index, const juce::String& name) override;

    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;

    TessaronClient& getClient() { return mClient; }
    AutomatedPluginParameters& getParameters() { return mParameters; }

private:
    static BusesProperties stereoInAndOut();

    ostrum::CompleteSetupSystem mSetupSystem;
    TessaronClient mClient;
    AutomatedPluginParameters mParameters;
    juce::String mProgramName;
    DisplayRelease mDisplayRelease; ///< keeps the instance off the X display until a window needs it
};
