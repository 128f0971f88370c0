#include "plugin/AudioParameterProxy.h"

#include <cmath>
#include <limits>
#include <utility>

namespace
{

constexpr float kNoValue = std::numeric_limits<float>::quiet_NaN();

/// Whether the message thread, which calls this, is the host's own. A thread that this module's JUCE started, such as
/// the one that JUCE's VST3 wrapper runs the messages on while no window has attached the host's run loop, never is.
bool isHostsThread()
{
    return juce::Thread::getCurrentThread() == nullptr;
}

} // namespace

AudioParameterProxy::AudioParameterProxy(juce::RangedAudioParameter& parameter, ValueChanged onValueChanged)
    : mParameter(parameter),
      mLastValue(parameter.getValue()),
      mWaitingValue(kNoValue),
      mValueInReport(kNoValue),
      mOnValueChanged(std::move(onValueChanged))
{
    mParameter.addListener(this);
}

AudioParameterProxy::~AudioParameterProxy()
{
    mParameter.removeListener(this);
    cancelPendingUpdate();
}

float AudioParameterProxy::getValue() const
{
    return mParameter.convertFrom0to1(mLastValue.load());
}

void AudioParameterProxy::parameterValueChanged(int /*parameterIndex*/, float newValue)
{
    // The process call's report of a value from the processor, which a newer one may have followed meanwhile.
    if (newValue == mValueInReport.load())
        return;
    // Made before the host was told the processor's value that waits for it; the report puts that value back.
    if (!std::isnan(mWaitingValue.load()))
        return;
    // Equal to the last value: the echo of a value from the processor, or a repeat.
    if (mLastValue.exchange(newValue) == newValue)
        return;

    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        cancelPendingUpdate();
        handleAsyncUpdate();
    }
    else
    {
        mHostChangePending.store(true);
        triggerAsyncUpdate();
    }
}

void AudioParameterProxy::handleAsyncUpdate()
{
    // Cleared before the value is read, so that a host change made meanwhile triggers another update.
    mHostChangePending.store(false);
    if (mOnValueChanged)
        mOnValueChanged(getValue());
}

std::optional<float> AudioParameterProxy::changeFromProcessor(float value)
{
    if (std::isnan(value) || mHostChangePending.load())
        return std::nullopt;
    const float normalised = mParameter.convertTo0to1(value); // snaps to the range's legal values
    // While a value waits, the parameter may hold a host change that was dropped or a report that a newer value has
    // overtaken; only the waiting value itself is the host's already.
    if (normalised == mParameter.getValue() && (std::isnan(mWaitingValue.load()) || normalised == mLastValue.load()))
        return std::nullopt;
    mLastValue.store(normalised);
    return normalised;
}

void AudioParameterProxy::moveAndTellHost(float normalised)
{
    if (isHostsThread())
    {
        // One that still waits from before the host's thread took over is older than this.
        mWaitingValue.store(kNoValue);
        mParameter.setValueNotifyingHost(normalised);
        return;
    }
    mParameter.setValue(normalised);
    mWaitingValue.store(normalised);
}

void AudioParameterProxy::setValueFromProcessor(float value)
{
    if (const auto normalised = changeFromProcessor(value))
        moveAndTellHost(*normalised);
}

void AudioParameterProxy::setValueFromProcessorWithGesture(float value)
{
    if (const auto normalised = changeFromProcessor(value))
    {
        // Inside a gesture that is open already, the value belongs to it.
        const bool ownGesture = !mGestureAtHost;
        if (ownGesture)
            beginGesture();
        moveAndTellHost(*normalised);
        if (ownGesture)
            endGesture();
    }
}

void AudioParameterProxy::beginGesture()
{
    if (mGestureAtHost || !isHostsThread())
        return;
    mGestureAtHost = true;
    mParameter.beginChangeGesture();
}

void AudioParameterProxy::endGesture()
{
    if (std::exchange(mGestureAtHost, false) && isHostsThread())
        mParameter.endChangeGesture();
}

void AudioParameterProxy::reportWaitingValue()
{
    if (std::isnan(mWaitingValue.load(std::memory_order_relaxed)))
        return;
    const float value = mWaitingValue.exchange(kNoValue);
    // A newer value from the processor (which waits in turn), or a host change that came once this was taken.
    if (value != mLastValue.load())
        return;
    // Off the message thread, JUCE's wrapper hands the value to the host as an output change of this process call.
    mValueInReport.store(value);
    mParameter.setValue(value);
    mParameter.sendValueChangedMessageToListeners(value);
    mValueInReport.store(kNoValue);
}
