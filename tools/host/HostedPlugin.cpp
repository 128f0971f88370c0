/*
 * Turns a bundle on disk into a plug-in instance, with an error text for each way that can fail,
 * and then feeds it audio. Loading checks the file system before JUCE scans, and asks for the
 * loader's reason after a scan that found nothing. The instance has to be prepared before blocks
 * go through it. The player borrows the instance, works through time-sorted automation with one
 * cursor, and publishes its progress as an atomic block count.
 */
#include "host/HostedPlugin.h"

#include "host/ModuleFile.h"

#include <algorithm>
#include <cmath>

namespace host
{

namespace
{

// The root tag that JUCE's VST3 hosting gives its states. restorePluginState writes it and
// isHostState looks for it, so both depend on this exact spelling.
constexpr const char* kHostStateTag = "VST3PluginState";

// Walks the tree depth first with one shared `path`, which each call leaves as it found it. A
// parameter in group B inside group A gets {A, B}; one directly under the root gets an empty list,
// as the root's own name is not added.
void collectGroups(const juce::AudioProcessorParameterGroup& group, juce::StringArray& path,
                   std::map<const juce::AudioProcessorParameter*, juce::StringArray>& groupsOf)
{
    for (const auto* node : group)
    {
        if (const auto* child = node->getGroup())
        {
            path.add(child->getName());
            collectGroups(*child, path, groupsOf);
            path.remove(path.size() - 1);
        }
        else if (const auto* parameter = node->getParameter())
        {
            groupsOf[parameter] = path;
        }
    }
}

} // namespace

std::unique_ptr<HostedPlugin> HostedPlugin::load(const juce::File& bundle, juce::String& error, double sampleRate,
                                                 int blockSize)
{
    if (!bundle.exists())
    {
        error = "There is no plug-in at " + bundle.getFullPathName();
        return nullptr;
    }
    const juce::File module = moduleFileOf(bundle);
    if (!module.existsAsFile())
    {
        error = bundle.getFullPathName() + " holds no module for this platform (no " +
                module.getRelativePathFrom(bundle) + ")";
        return nullptr;
    }
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile(found, vst3HostingPath(bundle));
    if (found.isEmpty())
    {
        // An empty reason means that the module loads and exports the factory function, so the
        // fault must lie further in, and the text below says so.
        juce::String reason = whyModuleDoesNotLoad(module);
        if (reason.isEmpty())
            reason = "its module loads, but its entry function or its factory offers no plug-in";
        error = bundle.getFullPathName() + " is no VST3 plug-in that loads: " + reason;
        return nullptr;
    }
    juce::String reason;
    auto instance = format.createInstanceFromDescription(*found.getFirst(), sampleRate, blockSize, reason);
    if (instance == nullptr)
    {
        error = "The plug-in in " + bundle.getFullPathName() + " cannot be created: " + reason;
        return nullptr;
    }
    // The constructor is private, which std::make_unique could not call.
    return std::unique_ptr<HostedPlugin>(new HostedPlugin(std::move(instance), sampleRate, blockSize));
}

HostedPlugin::HostedPlugin(std::unique_ptr<juce::AudioPluginInstance> instance, double sampleRate, int blockSize)
    : mInstance(std::move(instance)), mSampleRate(sampleRate), mBlockSize(blockSize)
{
}

HostedPlugin::~HostedPlugin()
{
    mInstance->releaseResources();
}

std::vector<ParameterDescription> HostedPlugin::describeParameters() const
{
    // The tree knows the groups and the flat list below gives the order, so the two are joined by
    // parameter pointer.
    std::map<const juce::AudioProcessorParameter*, juce::StringArray> groupsOf;
    juce::StringArray path;
    collectGroups(mInstance->getParameterTree(), path, groupsOf);

    std::vector<ParameterDescription> descriptions;
    for (auto* parameter : mInstance->getParameters())
    {
        ParameterDescription description;
        description.index = parameter->getParameterIndex();
        // The id stays empty for a parameter that is not of JUCE's hosted kind.
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*>(parameter))
            description.id = hosted->getParameterID();
        description.name = parameter->getName(1024);
        description.groups = groupsOf[parameter];
        description.defaultValue = parameter->getDefaultValue();
        description.numSteps = parameter->getNumSteps();
        description.automatable = parameter->isAutomatable();
        description.textAtStart = parameter->getText(0.0f, 1024);
        description.textAtEnd = parameter->getText(1.0f, 1024);
        description.textAtDefault = parameter->getText(description.defaultValue, 1024);
        descriptions.push_back(description);
    }
    return descriptions;
}

int HostedPlugin::findParameter(const juce::String& name) const
{
    // The match is exact, including case; of several parameters with the same name the first wins.
    for (auto* parameter : mInstance->getParameters())
        if (parameter->getName(1024) == name)
            return parameter->getParameterIndex();
    return -1;
}

bool HostedPlugin::setMainLayout(int inputs, int outputs)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(juce::AudioChannelSet::canonicalChannelSet(inputs));
    layout.outputBuses.add(juce::AudioChannelSet::canonicalChannelSet(outputs));
    return mInstance->setBusesLayout(layout);
}

void HostedPlugin::prepare()
{
    mInstance->setRateAndBufferSizeDetails(mSampleRate, mBlockSize);
    mInstance->prepareToPlay(mSampleRate, mBlockSize);
}

void HostedPlugin::processBlock(juce::AudioBuffer<float>& buffer)
{
    // A plug-in may write MIDI output into this buffer, which would otherwise come back as input
    // with the next block.
    mNoMidi.clear();
    mInstance->processBlock(buffer, mNoMidi);
}

juce::MemoryBlock HostedPlugin::saveState()
{
    juce::MemoryBlock state;
    mInstance->getStateInformation(state);
    return state;
}

void HostedPlugin::restoreState(const juce::MemoryBlock& state)
{
    mInstance->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
}

void HostedPlugin::restorePluginState(const juce::MemoryBlock& pluginState)
{
    // JUCE's VST3 hosting takes states in its own form: the component's state in base 64 inside XML. With no
    // controller state in it, the controller is given the component's.
    juce::XmlElement state(kHostStateTag);
    // This is JUCE's own base 64, which starts with the byte count and a dot (3 bytes give "3."
    // and four characters), so a standard encoder would not do here.
    state.createNewChildElement("IComponent")->addTextElement(pluginState.toBase64Encoding());
    juce::MemoryBlock hostState;
    juce::AudioProcessor::copyXmlToBinary(state, hostState);
    restoreState(hostState);
}

bool HostedPlugin::isHostState(const juce::MemoryBlock& state)
{
    // Bytes without JUCE's binary XML header give null. The tag is checked too, because a
    // plug-in's own state may also be JUCE XML, with another root.
    const auto xml = juce::AudioProcessor::getXmlFromBinary(state.getData(), static_cast<int>(state.getSize()));
    return xml != nullptr && xml->hasTagName(kHostStateTag);
}

AudioPlayer::AudioPlayer(HostedPlugin& plugin, std::vector<AutomationPoint> automation)
    : juce::Thread("Host audio"), mPlugin(plugin), mAutomation(std::move(automation))
{
    // run() relies on this order. The sort is stable, so points at the same time keep the order
    // given and the last one decides the value.
    std::stable_sort(mAutomation.begin(), mAutomation.end(),
                     [](const AutomationPoint& a, const AutomationPoint& b) { return a.seconds < b.seconds; });
}

AudioPlayer::~AudioPlayer()
{
    // The thread uses the members, so it has to end before they are destroyed.
    stop();
}

void AudioPlayer::start()
{
    mNumBlocks = 0;
    startThread();
}

void AudioPlayer::stop()
{
    // This also wakes the thread from its wait between blocks, and returns at once when it was
    // never started.
    stopThread(2000);
}

double AudioPlayer::getSecondsPlayed() const
{
    return mNumBlocks.load() * mPlugin.getBlockSize() / mPlugin.getSampleRate();
}

void AudioPlayer::run()
{
    auto& instance = mPlugin.instance();
    // Processing is in place: the same channels carry the input and receive the output, so the
    // buffer needs the larger of the two counts.
    const int numChannels = std::max(instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels());
    juce::AudioBuffer<float> buffer(numChannels, mPlugin.getBlockSize());
    const double blockMillis = 1000.0 * mPlugin.getBlockSize() / mPlugin.getSampleRate();
    const double startMillis = juce::Time::getMillisecondCounterHiRes();
    size_t nextPoint = 0;
    int64_t sample = 0;

    while (!threadShouldExit())
    {
        // With 512 samples at 48000 Hz the first block ends at 0.01067 s: a point at 0.01 s is set
        // before it, one at 0.02 s before the second. A point exactly at the end belongs to the
        // next block.
        const double blockEnd = double(sample + mPlugin.getBlockSize()) / mPlugin.getSampleRate();
        for (; nextPoint < mAutomation.size() && mAutomation[nextPoint].seconds < blockEnd; ++nextPoint)
        {
            const AutomationPoint& point = mAutomation[nextPoint];
            // JUCE's Array gives null for an index out of range, so such a point is skipped.
            if (auto* parameter = instance.getParameters()[point.parameterIndex])
                parameter->setValueNotifyingHost(point.normalisedValue);
        }
        // The phase comes from the running sample count, so the sines go on smoothly from block to
        // block. Channel n has n + 1 times the frequency of channel 0, about 76 Hz at 48000 Hz.
        for (int channel = 0; channel < numChannels; ++channel)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample(channel, i, 0.25f * float(std::sin(0.01 * double(sample + i) * (channel + 1))));
        mPlugin.processBlock(buffer);
        sample += mPlugin.getBlockSize();
        const int played = ++mNumBlocks;

        // Counted from the start and not from the last block, so the whole milliseconds that
        // wait() takes add up to no drift. After a slow block the next ones follow without a wait
        // until the player has caught up.
        const double due = startMillis + played * blockMillis;
        const double now = juce::Time::getMillisecondCounterHiRes();
        if (due > now)
            wait(static_cast<int>(due - now));
    }
}

} // namespace host
