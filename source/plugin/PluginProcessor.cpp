/*
 * Connects the host's calls to the client and the parameters that one instance owns. Each process
 * call, bypassed or not, first reports the processor values that wait for the host and then leaves
 * the input audio in the buffer as it came. A save gathers the parameter state and the client
 * state under one root tree and writes it in JUCE's binary form. A restore checks the raw bytes
 * before JUCE parses them, then hands the same tree to both owners.
 */
#include "plugin/PluginProcessor.h"

#include "plugin/SavedStateCheck.h"

#include "util/JUCECallbackMechanism.h"
#include "util/Logging.h"

#include <spdlog/spdlog.h>

juce::AudioProcessor::BusesProperties PluginProcessor::stereoInAndOut()
{
    return BusesProperties()
        .withInput("Input", juce::AudioChannelSet::stereo(), true)
        .withOutput("Output", juce::AudioChannelSet::stereo(), true);
}

// The parameters take the client by reference, so the client is declared before them in the class;
// members are built in that order and destroyed in reverse.
PluginProcessor::PluginProcessor()
    : juce::AudioProcessor(stereoInAndOut()),
      mSetupSystem(false),
      mClient(std::make_unique<ostrum::JUCECallbackMechanism>()),
      mParameters(*this, mClient)
{
    // Nothing is processed before the host has prepared the instance.
    suspendProcessing(true);

    LoggingSetup::instance().registerPluginInstance();
    SPDLOG_INFO("Running as: {}", juce::AudioProcessor::getWrapperTypeDescription(wrapperType));

    // Some wrappers build the instance on a host thread while another thread runs the message loop; the first
    // dispatch must not race with the start.
    const juce::MessageManagerLock messageThread;
    mDisplayRelease.start();
    mClient.startDiscovery();
}

PluginProcessor::~PluginProcessor()
{
    LoggingSetup::instance().unregisterPluginInstance();
}

const juce::String PluginProcessor::getName() const
{
    return JucePlugin_Name;
}

void PluginProcessor::prepareToPlay(double /*sampleRate*/, int /*maximumExpectedSamplesPerBlock*/)
{
    suspendProcessing(false);
}

void PluginProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& /*midiMessages*/)
{
    const juce::ScopedNoDenormals noDenormals;
    mParameters.reportWaitingValues();
    // A buffer marked as cleared is silent in all its channels, so no output is left to clear.
    if (buffer.hasBeenCleared())
        return;
    // Outputs without a matching input may hold leftover data. With two inputs and two outputs the
    // loop does not run.
    for (int channel = getTotalNumInputChannels(); channel < getTotalNumOutputChannels(); ++channel)
        buffer.clear(channel, 0, buffer.getNumSamples());
}

void PluginProcessor::processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    mParameters.reportWaitingValues();
    juce::AudioProcessor::processBlockBypassed(buffer, midiMessages);
}

bool PluginProcessor::hasEditor() const
{
    return true;
}

const juce::String PluginProcessor::getProgramName(int /*index*/)
{
    return mProgramName;
}

void PluginProcessor::changeProgramName(int /*index*/, const juce::String& name)
{
    mProgramName = name;
}

void PluginProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    if (!juce::MessageManager::existsAndIsCurrentThread())
        SPDLOG_WARN("getStateInformation called from other than Message thread");

    juce::ValueTree state(kStateType);
    mParameters.getStateInformation(state);
    mClient.getStateInformation(state);

    // False replaces what destData held instead of appending to it. The block grows with spare
    // room while it is written, and the flush trims it to the bytes used.
    juce::MemoryOutputStream stream(destData, false);
    state.writeToStream(stream);
    stream.flush();
}

void PluginProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;

    const std::span bytes(static_cast<const uint8_t*>(data), static_cast<size_t>(sizeInBytes));
    const juce::ValueTree state =
        isCompleteValueTree(bytes) ? juce::ValueTree::readFromData(data, bytes.size()) : juce::ValueTree();
    // Both refusals return before either owner is called, so a bad block leaves the client and the
    // parameters as they were.
    if (!state.isValid())
    {
        SPDLOG_ERROR("Restored state invalid");
        return;
    }
    if (!state.hasType(kStateType))
    {
        SPDLOG_ERROR("Invalid type for restored state (expected: {}, got: {})", kStateType,
                     state.getType().toString().toStdString());
        return;
    }
    // The client only posts its reconnection; the parameter state is applied at once on the message thread.
    mClient.setStateInformation(state);
    mParameters.setStateInformation(state);
}

// Audio stays in place in one buffer, so both sides need the same channel set: stereo to stereo is
// accepted, mono to stereo is not.
bool PluginProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    return layouts.getMainOutputChannelSet() == layouts.getMainInputChannelSet();
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new PluginProcessor();
}
