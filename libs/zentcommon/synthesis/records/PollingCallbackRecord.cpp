/*
 * Reads a point by repeated requests, driven by clock ticks. ControlPointValueUpdated passes each
 * tick to PollWhenDue, which sends a request if none is open; the answer stores the value, frees
 * the next poll and restarts the period. mRequestPending and mLastAnswerTime carry this state
 * between the calls.
 */
#include "zentcommon/synthesis/records/PollingCallbackRecord.h"

#include "ostrum/base/Arithmetic.h"
#include "ostrum/base/Assert.h"
#include "ostrum/base/Immortal.h"
#include "zentcommon/controlpoints/sets/SingleAddressSet.h"

#include <new>

namespace zentcommon
{

namespace
{

const String& GetPollKey()
{
    static const Immortal<String> key("poll");
    return *key;
}

} // namespace

void PollingCallbackRecord::SetupPollingCallback(IControlPointValueUpdateGateway* gateway,
                                                 const ControlPointAddress& address, int64_t periodNanos)
{
    mRequestPending = false;
    mLastAnswerTime = 0;
    mPeriod = periodNanos;
    mPolledValue.Clear();
    mAddressSet.SetRef(new (std::nothrow) SingleAddressSet(address));
    // Without the address set the record stays set up, but PollWhenDue sends nothing.
    if (!mAddressSet)
        OSTRUM_WARN_OUT_OF_MEMORY();
    TimeBasedSyntheticCallbackRecord::SetupCallback(gateway, address);
    RecalculateValue();
}

void PollingCallbackRecord::TeardownCallback()
{
    TimeBasedSyntheticCallbackRecord::TeardownCallback();
    mRequestPending = false;
    mLastAnswerTime = 0;
    mAddressSet.Reset();
    mPolledValue.Clear();
}

void PollingCallbackRecord::ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value)
{
    TimeBasedSyntheticCallbackRecord::ControlPointValueUpdated(address, value);
    if (address == GetSystemTimeBaseAddress())
        PollWhenDue();
}

// The period counts from the last answer, not from the last request: with 500 ms and an answer at
// 1000 ms, a tick at 1400 ms does nothing and one at 1500 ms polls. A request that fails leaves
// nothing pending, so the next tick tries again.
void PollingCallbackRecord::PollWhenDue()
{
    IControlPointValueUpdateGateway& gateway = GetGateway();
    if (mRequestPending || !mAddressSet || !gateway.IsConnected() ||
        WrappingSubtract(GetNow(), mLastAnswerTime) < mPeriod)
        return;
    uint32_t flags = 0;
    mRequestPending = gateway.RequestControlPointValues(GetPollKey(), mAddressSet, flags, this).IsSuccess();
}

void PollingCallbackRecord::ControlPointValuesRequestAnswered(const String& key, const ConstAddressSetRef&,
                                                              const ConstValueSetRef& values)
{
    if (key != GetPollKey())
        return;
    mRequestPending = false;
    // Set before the values are examined, so an empty answer also starts a new period; the last
    // polled value then stays.
    mLastAnswerTime = GetGateway().GetCurrentSystemTime();
    ValueSetIterator cursor;
    if (!values || values->GetIterator(cursor).IsError())
        return;
    if (const ControlPointValue* first = cursor->GetNextValue())
    {
        mPolledValue = *first;
        RequestReschedule();
    }
}

void PollingCallbackRecord::MixerGatewayConnectionStateChanged()
{
    mRequestPending = false;
    mLastAnswerTime = 0;
}

} // namespace zentcommon
