/*
 * Keeps the last time base input in mInputValue and works the published value out of it. That
 * input comes from the mixer subscription or from a client's write, and either way a reschedule is
 * requested. CalculateValue and IsTimeDependent then run the same list interpolation, one for the
 * value and one to learn whether the clock is still needed. The decibel record changes only the
 * pool and the normalizer handed to that interpolation.
 */
#include "zentcommon/synthesis/records/FadingValueCallbackRecords.h"

#include "ostrum/base/Immortal.h"
#include "zentcommon/controlpoints/ControlPointKeywords.h"
#include "zentcommon/controlpoints/sets/SingleAddressSet.h"
#include "zentcommon/controlpoints/sets/SingleValueSet.h"
#include "zentcommon/normalizers/NormalizerLookup.h"

namespace zentcommon
{

ObjectPool<FadingValueCallbackRecord>& FadingValueCallbackRecord::GetPool()
{
    static Immortal<ObjectPool<FadingValueCallbackRecord>> pool(kIdleRecordsKept);
    return *pool;
}

ObjectPool<FadingDecibelValueCallbackRecord>& FadingDecibelValueCallbackRecord::GetPool()
{
    static Immortal<ObjectPool<FadingDecibelValueCallbackRecord>> pool(kIdleRecordsKept);
    return *pool;
}

ControlPointAddress FadingValueCallbackRecord::InputAddressOf(const ControlPointAddress& address)
{
    return address.WithComponentInserted(0, KeywordToken("TimeBase"));
}

void FadingValueCallbackRecord::SetupCallback(IControlPointValueUpdateGateway* gateway,
                                              const ControlPointAddress& address)
{
    TimeBasedSyntheticCallbackRecord::SetupCallback(gateway, address);
    // Set before the subscription, because ControlPointValueUpdated knows the input by this
    // address and held values can arrive from inside the call.
    mInputAddress = InputAddressOf(address);
    (void)GetGateway().AddMixerSubscription(SingleReferenceAddressSet(mInputAddress), this);
}

void FadingValueCallbackRecord::TeardownCallback()
{
    TimeBasedSyntheticCallbackRecord::TeardownCallback();
    mInputValue.Clear();
}

bool FadingValueCallbackRecord::HandleSetValueRequest(const ControlPointValue& value)
{
    // Kept here first, so the value follows the write without waiting for the mixer to send it
    // back.
    mInputValue = value;
    uint32_t flags = 0;
    (void)GetGateway().SetControlPointValues(SingleReferenceAddressSet(mInputAddress), SingleValueSet(value), this,
                                             flags);
    RequestReschedule();
    return false;
}

bool FadingValueCallbackRecord::IsTimeDependent(int64_t now) const
{
    if (mInputValue.GetType() != CPV_TYPE_LIST)
        return false;
    bool interpolated = false;
    (void)mInputValue.InterpolateListAtTime(now, GetInterpolationNormalizer(), interpolated);
    return interpolated;
}

void FadingValueCallbackRecord::CalculateValue(ControlPointValue& value)
{
    // A plain value has no time stamps and passes through with its type unchanged.
    if (mInputValue.GetType() != CPV_TYPE_LIST)
    {
        value = mInputValue;
        return;
    }
    bool interpolated = false;
    value = mInputValue.InterpolateListAtTime(GetNow(), GetInterpolationNormalizer(), interpolated);
}

void FadingValueCallbackRecord::ControlPointValueUpdated(const ControlPointAddress& address,
                                                         const ControlPointValue& value)
{
    // Anything but the input, such as a clock tick, belongs to the base class.
    if (address != mInputAddress)
    {
        TimeBasedSyntheticCallbackRecord::ControlPointValueUpdated(address, value);
        return;
    }
    mInputValue = value;
    RequestReschedule();
}

const IControlPointValueNormalizer* FadingDecibelValueCallbackRecord::GetInterpolationNormalizer() const
{
    return GetLevelNormalizer(false).GetItemPointer();
}

} // namespace zentcommon
