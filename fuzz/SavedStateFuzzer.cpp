// Reads every input as a saved state that a host hands to the plug-in, along the processor's own path: the check that
// the block holds one whole value tree, JUCE's reader, the type check, and the restore of the parameter state on the
// message thread, followed by what the plug-in then reads from it. A state that the check lets through must be read
// within the block and without a huge allocation, and whatever the plug-in saves afterwards must pass the check again.
//
// The processor itself is left out: it starts discovery and its connection threads when it is made, so it cannot be
// made once per input. Everything it does with the bytes before those is here.

#include "FuzzCheck.h"
#include "FuzzSeeds.h"
#include "plugin/SavedStateCheck.h"
#include "tessaron/PluginIdentifiers.h"
#include "tessaron/PluginParametersBase.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>
#include <spdlog/spdlog.h>

#include <cstdint>
#include <span>
#include <vector>

namespace
{

/// What the processor's parameters do with a restored state: follow the saved channel.
class RestoringParameters : public PluginParametersBase
{
public:
    void stateRestored() override
    {
        followedChannel = getSelectedChannelIndex();
        (void)isMixLevelEnabled();
        (void)isSystemSnapshotsEnabled();
        (void)isChannelSnapshotsEnabled();
        (void)isMixSnapshotsEnabled();
    }

    int followedChannel = -1;
};

std::vector<uint8_t> Written(const juce::ValueTree& state)
{
    juce::MemoryBlock block;
    {
        juce::MemoryOutputStream stream(block, false);
        state.writeToStream(stream);
    }
    const auto* bytes = static_cast<const uint8_t*>(block.getData());
    return {bytes, bytes + block.getSize()};
}

juce::ValueTree SavedState(int channel, bool mixLevel, const char* systemName)
{
    juce::ValueTree state(kSavedStateType);
    RestoringParameters parameters;
    parameters.setSelectedChannelIndex(channel, nullptr);
    parameters.setMixLevelEnabled(mixLevel);
    parameters.setChannelSnapshotsEnabled(true);
    parameters.getStateInformation(state);
    juce::ValueTree client("TessaronClient_TessaronClient");
    client.setProperty("TessaronClient_ConnectedSystemName", systemName, nullptr);
    state.appendChild(client, nullptr);
    return state;
}

void StartMessageThread()
{
    static const bool started = []
    {
        spdlog::set_level(spdlog::level::off);
        return juce::MessageManager::getInstance() != nullptr;
    }();
    (void)started;
}

} // namespace

void fuzz::WriteFuzzSeeds(std::vector<Seed>& seeds)
{
    StartMessageThread();
    seeds.push_back(Written(SavedState(7, true, "Main")));
    seeds.push_back(Written(SavedState(0, false, "")));
    juce::ValueTree odd = SavedState(-1, true, "Annex");
    odd.getChild(0).setProperty(pluginIds().TGO_SelectedChannelIndex, 1.5e10, nullptr);
    odd.setProperty("blob", juce::var(juce::MemoryBlock("\x01\x02\x03", 3)), nullptr);
    seeds.push_back(Written(odd));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartMessageThread();
    if (size == 0 || size > INT32_MAX)
        return 0;
    const std::span<const uint8_t> bytes(data, size);
    if (!isCompleteValueTree(bytes))
        return 0;
    const juce::ValueTree state = juce::ValueTree::readFromData(data, size);
    if (!state.isValid() || !state.hasType(kSavedStateType))
        return 0;

    RestoringParameters parameters;
    parameters.setStateInformation(state);
    const juce::ValueTree client = state.getChildWithName("TessaronClient_TessaronClient");
    (void)client.getProperty("TessaronClient_ConnectedSystemName").toString();
    (void)client.getProperty("TessaronClient_ConnectedSystemIpAddress").toString();

    juce::ValueTree saved(kSavedStateType);
    parameters.getStateInformation(saved);
    const std::vector<uint8_t> written = Written(saved);
    fuzz::Check(isCompleteValueTree(written), "the check refuses a state that the plug-in wrote");
    return 0;
}
