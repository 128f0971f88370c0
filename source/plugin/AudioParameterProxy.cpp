#include "plugin/AudioParameterProxy.h"

#include <cmath>

AudioParameterProxy::AudioParameterProxy(juce::RangedAudioParameter& parameter, ValueChanged onValueChanged)
    : mParameter(parameter), mLastValue(parameter.getValue()), mOnValueChanged(std::move(onValueChanged))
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
    if (normalised == mParameter.getValue())
        return std::nullopt;
    mLastValue.store(normalised);
    return normalised;
}

void AudioParameterProxy::setValueFromProcessor(float value)
{
    if (const auto normalised = changeFromProcessor(value))
        mParameter.setValueNotifyingHost(*normalised);
}

void AudioParameterProxy::setValueFromProcessorWithGesture(float value)
{
    if (const auto normalised = changeFromProcessor(value))
    {
        mParameter.beginChangeGesture();
        mParameter.setValueNotifyingHost(*normalised);
        mParameter.endChangeGesture();
    }
}
