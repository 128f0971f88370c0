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
/// is still to come) and are dropped, so that they neither move the host back nor take the host's place. Likewise,
/// while a value from the processor waits to be told to the host (below), a host change was made without it and is
/// dropped, and the host is told the processor's value, as it would have been at once on its own thread.
///
/// VST3 wants a plug-in's edits and gestures on the host's UI thread, and a host may record automation on the thread
/// that calls it. Where JUCE runs the message thread on a thread that it started itself (its VST3 wrapper on Linux,
/// until a plug-in window attaches the host's run loop, and again once the last window has gone), the host's thread
/// is not known: a value from the processor then waits for the host's next process call, which tells the host as an
/// output parameter change, and touches make no gestures. On the host's own thread (Windows, AAX, a window open on
/// Linux) both reach the host at once.
///
/// Threads: the host's listener call on any thread (it touches atomics and triggers an update, nothing else); the
/// report of a waiting value on the host's audio thread (atomics and the parameter's host notification, no heap);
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

    /// Moves the parameter to `value` (snapped to the range and limited to it) and tells the host, at once or in its
    /// next process call; nothing when the parameter has that value already or `value` is not a number.
    void setValueFromProcessor(float value);
    /// The same inside one change gesture where the host's thread is known.
    void setValueFromProcessorWithGesture(float value);

    /// A change gesture at the host, where its thread is known. An end goes only where its begin went, and only from
    /// the host's thread: one whose begin went before JUCE's own thread took over is left to the host to close.
    void beginGesture();
    void endGesture();

    /// Audio thread, in the host's process call: puts the parameter back to the processor's value that waits for
    /// the host and tells the host, unless a newer value has taken its place.
    void reportWaitingValue();

    juce::RangedAudioParameter& getParameter() const { return mParameter; }

private:
    void parameterValueChanged(int parameterIndex, float newValue) override;
    void parameterGestureChanged(int /*parameterIndex*/, bool /*gestureIsStarting*/) override {}
    void handleAsyncUpdate() override;

    /// The normalised form of `value`, or none when nothing is to be done.
    std::optional<float> changeFromProcessor(float value);
    /// Moves the parameter to `normalised` and tells the host at once, or leaves that to the next process call.
    void moveAndTellHost(float normalised);

    juce::RangedAudioParameter& mParameter;
    /// Normalised. Starts at the parameter's own value, so that neither a first host move to the start of a range
    /// is taken for an echo nor the other coordinate of a first position is read as that start.
    std::atomic<float> mLastValue;
    /// A host change from another thread waits for the message thread.
    std::atomic<bool> mHostChangePending{false};
    /// Normalised, or NaN: the processor's value that waits for the host's next process call.
    std::atomic<float> mWaitingValue;
    /// Normalised, or NaN: the value that the process call is telling the host, whose listener call is not the host's.
    std::atomic<float> mValueInReport;
    /// Whether the host has a gesture open that this began.
    bool mGestureAtHost = false;
    ValueChanged mOnValueChanged;
};
