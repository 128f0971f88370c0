#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <optional>

/// Watches one host parameter and keeps it and the processor in step without echoes. Host changes, from whatever
/// thread, reach `onValueChanged` on the message thread, denormalised; changes that come faster than the message
/// thread runs collapse into one call with the latest value. Values from the processor move the parameter and tell
/// the host, and the listener call that this causes is recognised and dropped, so nothing goes back. While a host
/// change waits for the message thread, values from the processor are older than it (the processor's answer to it
/// is still to come) and are dropped, so that they neither move the host back nor take the host's place.
///
/// Threads: the host's listener call on any thread (it touches one atomic and triggers an update, nothing else);
/// everything else on the message thread. The parameter is not owned and must outlive the proxy.
class AudioParameterProxy : private juce::AudioProcessorParameter::Listener, private juce::AsyncUpdater
{
public:
    using ValueChanged = std::function<void(float value)>;

    AudioParameterProxy(juce::RangedAudioParameter& parameter, ValueChanged onValueChanged);
    ~AudioParameterProxy() override;

    AudioParameterProxy(const AudioParameterProxy&) = delete;
    AudioParameterProxy& operator=(const AudioParameterProxy&) = delete;

    /// The last value seen or set, denormalised.
    float getValue() const;

    /// Moves the parameter to `value` (snapped to the range and limited to it) and tells the host; nothing when the
    /// parameter has that value already or `value` is not a number.
    void setValueFromProcessor(float value);
    /// The same inside one change gesture.
    void setValueFromProcessorWithGesture(float value);

    void beginGesture() { mParameter.beginChangeGesture(); }
    void endGesture() { mParameter.endChangeGesture(); }

    juce::RangedAudioParameter& getParameter() const { return mParameter; }

private:
    void parameterValueChanged(int parameterIndex, float newValue) override;
    void parameterGestureChanged(int /*parameterIndex*/, bool /*gestureIsStarting*/) override {}
    void handleAsyncUpdate() override;

    /// The normalised form of `value`, or none when nothing is to be done.
    std::optional<float> changeFromProcessor(float value);

    juce::RangedAudioParameter& mParameter;
    /// Normalised. Starts at the parameter's own value, so that neither a first host move to the start of a range
    /// is taken for an echo nor the other coordinate of a first position is read as that start.
    std::atomic<float> mLastValue;
    /// A host change from another thread waits for the message thread.
    std::atomic<bool> mHostChangePending{false};
    ValueChanged mOnValueChanged;
};
