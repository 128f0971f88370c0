/*
 * Presents another control point in a converted form. The input's address is the wrapper's own,
 * shifted by one component, and the input's value category selects a normalizer, which the two
 * subclasses look up in different tables. Input updates are stored and converted when the value is
 * calculated; writes take the opposite way through the same normalizer and go out to the input
 * address.
 */
#include "zentcommon/synthesis/records/WrapperCallbackRecords.h"

#include "ostrum/base/Immortal.h"
#include "zentcommon/catalogue/AddressInfoCatalogue.h"
#include "zentcommon/controlpoints/sets/SingleAddressSet.h"
#include "zentcommon/controlpoints/sets/SingleValueSet.h"
#include "zentcommon/display/DisplayNormalizerLookup.h"
#include "zentcommon/normalizers/NormalizerLookup.h"

namespace zentcommon
{

void WrapperCallbackRecord::SetupCallback(IControlPointValueUpdateGateway* gateway, const ControlPointAddress& address)
{
    SyntheticCallbackRecord::SetupCallback(gateway, address);
    mInputAddress = ControlPointAddress::ShiftedCopy(address, 1);
    mInputValue.Clear();
    // The normalizer is chosen before the subscription is made, so that an update finds it in
    // place.
    mNormalizer = FindNormalizer(GetControlPointAddressInfo(mInputAddress).ValueCat);
    (void)GetGateway().AddMixerSubscription(SingleAddressSet(mInputAddress), this);
}

void WrapperCallbackRecord::TeardownCallback()
{
    SyntheticCallbackRecord::TeardownCallback();
    mInputAddress = ControlPointAddress();
    mInputValue.Clear();
    mNormalizer.Reset();
}

bool WrapperCallbackRecord::HandleSetValueRequest(const ControlPointValue& value)
{
    // A value of another type is dropped here and reaches neither the normalizer nor the input.
    if (value.GetType() != GetAcceptedWriteType())
        return false;
    // A category without a normalizer passes values through unchanged, here and in CalculateValue.
    const ControlPointValue written = mNormalizer ? mNormalizer->DenormalizeValue(value, 0) : value;
    uint32_t flags = 0;
    (void)GetGateway().SetControlPointValues(SingleAddressSet(mInputAddress), SingleValueSet(written), this, flags);
    return false;
}

void WrapperCallbackRecord::CalculateValue(ControlPointValue& value)
{
    value = mNormalizer ? mNormalizer->NormalizeValue(mInputValue, 0) : mInputValue;
}

void WrapperCallbackRecord::ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value)
{
    if (address != mInputAddress)
        return;
    // Kept unconverted, because CalculateValue applies the normalizer.
    mInputValue = value;
    RequestReschedule();
}

ObjectPool<StringWrapperCallbackRecord>& StringWrapperCallbackRecord::GetPool()
{
    // The pool is built at the first call, and later calls return the same one.
    static Immortal<ObjectPool<StringWrapperCallbackRecord>> pool(kIdleRecordsKept);
    return *pool;
}

NormalizerRef StringWrapperCallbackRecord::FindNormalizer(int32_t valueCategory) const
{
    // The time code format is a constant, so the text follows no format setting.
    return GetDisplayNormalizerForDataType(static_cast<uint32_t>(valueCategory), kDefaultDisplayTimeCodeFormat);
}

ObjectPool<NormalizedWrapperCallbackRecord>& NormalizedWrapperCallbackRecord::GetPool()
{
    static Immortal<ObjectPool<NormalizedWrapperCallbackRecord>> pool(kIdleRecordsKept);
    return *pool;
}

NormalizerRef NormalizedWrapperCallbackRecord::FindNormalizer(int32_t valueCategory) const
{
    return GetNormalizerForDataType(static_cast<uint32_t>(valueCategory));
}

} // namespace zentcommon
