#pragma once

#include "plugin/AudioParameterProxy.h"
#include "tessaron/PluginParametersBase.h"
#include "tessaron/TessaronSingleChannelSubscriber.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <map>
#include <memory>

class TessaronClient;

/// The followed channel as ten automatable host parameters, kept in step with the processor both ways: host moves
/// go out through the channel subscriber's setters, the processor's values come back through its handlers and move
/// the host parameters, and the processor's touches become host change gestures. It is also the instance's small
/// parameter state, whose selected channel it follows, also after a restore.
///
/// Ids, order, ranges and skews are the host's stored automation and never change.
///
/// Message thread only, apart from the host's parameter calls, which the proxies hand over, and the report of waiting
/// values in the host's process call. Built after the client and destroyed before it; the processor owns the host
/// parameters and outlives this.
class AutomatedPluginParameters : public PluginParametersBase, public TessaronSingleChannelSubscriber
{
public:
    AutomatedPluginParameters(juce::AudioProcessor& processor, TessaronClient& client);
    ~AutomatedPluginParameters() override;

    void setSelectedChannelIndex(int index, Listener* excludedListener) override;
    void stateRestored() override;

    void positionChanged(float x, float y) override;
    void crossfadeChanged(float value) override;
    void spreadChanged(float percent) override;
    void rateChanged(float value) override;
    void trajectoryStateChanged(TrajectoryState state) override;
    void mixSnapshotRecalled(int id) override;
    void channelSnapshotRecalled(int id) override;
    void systemSnapshotRecalled(int id) override;
    void mixLevelChanged(float value) override;

    void channelTouchBegan(int channel, TouchSubject subject) override;
    void channelTouchEnded(int channel, TouchSubject subject) override;

    /// The proxy of a parameter id, or null.
    AudioParameterProxy* getProxy(const juce::String& parameterId) const;

    /// Audio thread, in the host's process call: tells the host the processor's values that wait for it (see
    /// AudioParameterProxy). Touches atomics only, and the host notification of each waiting value.
    void reportWaitingValues();

private:
    enum Proxy
    {
        kX,
        kY,
        kCrossfade,
        kSpread,
        kRate,
        kTrajectoryState,
        kMixLevel,
        kMixSnapshot,
        kChannelSnapshot,
        kSystemSnapshot,
        kNumProxies
    };

    struct ParameterRow;

    void buildParameters(juce::AudioProcessor& processor);
    std::unique_ptr<juce::RangedAudioParameter> createParameter(const ParameterRow& row);
    AudioParameterProxy::ValueChanged hostChangeAction(Proxy proxy);

    void followChannel(int index);
    void endOpenGestures();
    /// The proxies that a touch on `subject` moves; empty for subjects without parameters.
    std::vector<AudioParameterProxy*> gestureProxies(TouchSubject subject) const;

    std::map<juce::String, std::unique_ptr<AudioParameterProxy>> mProxies;
    std::array<AudioParameterProxy*, kNumProxies> mProxy{};

    /// The channel that each subject's open gesture began on, by subject; -1 where none is open.
    std::array<int, 6> mOpenGestureChannels;
};
