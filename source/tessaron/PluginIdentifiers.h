#pragma once

#include <juce_core/juce_core.h>

/// The identifiers of the plug-in's state tree and of its host parameters. One table per module, built on first use
/// (from any thread) in the module's own data and destroyed when the module unloads, so that a host that loads and
/// unloads the module again and again loses nothing. Its destructor only lets go of JUCE's reference-counted names,
/// which outlive the string pool if need be, and nothing of ours uses the table in a destructor.
struct PluginIdentifiers
{
    const juce::Identifier TGO_PluginParameters{"TGO_PluginParameters"};
    const juce::Identifier TGO_SelectedChannelIndex{"TGO_SelectedChannelIndex"};
    const juce::Identifier TGO_X{"TGO_X"};
    const juce::Identifier TGO_Y{"TGO_Y"};
    const juce::Identifier TGO_Rate{"TGO_Rate"};
    const juce::Identifier TGO_Crossfade{"TGO_Crossfade"};
    const juce::Identifier TGO_Spread{"TGO_Spread"};
    const juce::Identifier TGO_TrajectoryState{"TGO_TrajectoryState"};
    const juce::Identifier TGO_MixSnapshots{"TGO_MixSnapshots"};
    const juce::Identifier TGO_MixSnapshotsEnabled{"TGO_MixSnapshotsEnabled"};
    const juce::Identifier TGO_ChannelSnapshots{"TGO_ChannelSnapshots"};
    const juce::Identifier TGO_ChannelSnapshotsEnabled{"TGO_ChannelSnapshotsEnabled"};
    const juce::Identifier TGO_SystemSnapshots{"TGO_SystemSnapshots"};
    const juce::Identifier TGO_SystemSnapshotsEnabled{"TGO_SystemSnapshotsEnabled"};
    const juce::Identifier TGO_MixLevel{"TGO_MixLevel"};
    const juce::Identifier TGO_MixLevelEnabled{"TGO_MixLevelEnabled"};
};

const PluginIdentifiers& pluginIds();
