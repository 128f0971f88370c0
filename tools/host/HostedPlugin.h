#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

/// A stand-in for a digital audio workstation: loads a VST3 bundle through JUCE's VST3 hosting, describes its
/// parameters as a host sees them, runs audio blocks on a thread of its own at the pace of the sample rate (no sound
/// card), plays automation, and saves and restores the instance's state.
///
/// Threads: loading, describing, saving, restoring and destroying on the message thread; the audio thread only
/// processes blocks and plays the automation that falls into each block.
namespace host
{

/// One parameter as the host sees it: its index, the host's id (for VST3 a number), name, the names of the groups
/// that hold it from the outermost, and texts and values at the ends of its range and at its default.
struct ParameterDescription
{
    int index = 0;
    juce::String id;
    juce::String name;
    juce::StringArray groups;
    float defaultValue = 0.0f; ///< normalised
    int numSteps = 0;
    bool automatable = false;
    juce::String textAtStart;
    juce::String textAtEnd;
    juce::String textAtDefault;
};

/// A host parameter change at a time of the timeline.
struct AutomationPoint
{
    double seconds = 0.0;
    int parameterIndex = 0;
    float normalisedValue = 0.0f;
};

class HostedPlugin
{
public:
    static constexpr double kDefaultSampleRate = 48000.0;
    static constexpr int kDefaultBlockSize = 512;

    /// Loads the first plug-in of `bundle`; null with `error` set when it does not load.
    static std::unique_ptr<HostedPlugin> load(const juce::File& bundle, juce::String& error,
                                              double sampleRate = kDefaultSampleRate,
                                              int blockSize = kDefaultBlockSize);
    ~HostedPlugin();

    juce::AudioPluginInstance& instance() { return *mInstance; }
    double getSampleRate() const { return mSampleRate; }
    int getBlockSize() const { return mBlockSize; }

    std::vector<ParameterDescription> describeParameters() const;
    /// The index of the parameter with that name, or -1.
    int findParameter(const juce::String& name) const;

    /// Asks for `inputs` channels in and `outputs` out on the main buses; false when the plug-in refuses.
    bool setMainLayout(int inputs, int outputs);

    /// Prepares the instance for blocks of the current layout.
    void prepare();
    /// Processes one block in place, on the calling thread.
    void processBlock(juce::AudioBuffer<float>& buffer);

    /// The instance's state in the host's own form, which holds the plug-in's state and its controller's.
    juce::MemoryBlock saveState();
    /// Restores a state that saveState gave.
    void restoreState(const juce::MemoryBlock& state);
    /// Restores the plug-in's own state bytes (its VST3 component state), as a host that stored them hands them
    /// back; damaged bytes reach the plug-in as they are.
    void restorePluginState(const juce::MemoryBlock& pluginState);
    /// Whether `state` is in the form that saveState gives rather than the plug-in's own.
    static bool isHostState(const juce::MemoryBlock& state);

private:
    HostedPlugin(std::unique_ptr<juce::AudioPluginInstance> instance, double sampleRate, int blockSize);

    std::unique_ptr<juce::AudioPluginInstance> mInstance;
    double mSampleRate;
    int mBlockSize;
    juce::MidiBuffer mNoMidi;
};

/// Plays audio blocks through a hosted plug-in on a thread of its own, one block per block duration, with the
/// automation points that fall into each block set from that thread before the block, as a host's audio thread
/// does. The input is a quiet test signal; the plug-in must outlive the player.
class AudioPlayer : private juce::Thread
{
public:
    AudioPlayer(HostedPlugin& plugin, std::vector<AutomationPoint> automation);
    ~AudioPlayer() override;

    /// Starts playing from time 0.
    void start();
    /// Stops after the current block; also done by the destructor.
    void stop();

    int getNumBlocksPlayed() const { return mNumBlocks.load(); }
    double getSecondsPlayed() const;

private:
    void run() override;

    HostedPlugin& mPlugin;
    std::vector<AutomationPoint> mAutomation; ///< by time
    std::atomic<int> mNumBlocks{0};
};

} // namespace host
