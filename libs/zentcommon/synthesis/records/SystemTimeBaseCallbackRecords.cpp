/*
 * Estimates the processor's clock between its samples by averaging its distance from the local run
 * time. ControlPointValueUpdated stamps each low-level sample with the local time, and
 * AddTimeMeasurement files the offset; CalculateValue adds the mean offset to the run time of that
 * moment. Publishing is triggered by the samples at first and by the pulse once it counts. The
 * deviance record keeps no history of its own: it reads the sums of the time base record through
 * the gateway whenever the system time base is updated.
 */
#include "zentcommon/synthesis/records/SystemTimeBaseCallbackRecords.h"

#include "ostrum/base/Arithmetic.h"
#include "ostrum/base/Assert.h"
#include "ostrum/base/Clock.h"
#include "ostrum/base/Log.h"
#include "ostrum/text/TimeFields.h"
#include "zentcommon/controlpoints/ControlPointKeywords.h"
#include "zentcommon/controlpoints/sets/ListAddressSet.h"
#include "zentcommon/controlpoints/sets/SingleAddressSet.h"
#include "zentcommon/synthesis/BasicControlPointValueUpdateGateway.h"

#include <algorithm>

namespace zentcommon
{

const ControlPointAddress& GetSystemLowLevelTimeBaseAddress()
{
    static constexpr ControlPointAddress kAddress{KeywordToken("System"), KeywordToken("LowLevel"),
                                                  KeywordToken("TimeBase")};
    return kAddress;
}

// --- System TimeBase ---------------------------------------------------------------------------------------------

SystemTimeBaseCallbackRecord::SystemTimeBaseCallbackRecord(uint32_t historyLength)
    : mHistoryLength(std::max<uint32_t>(historyLength, 1))
{
}

void SystemTimeBaseCallbackRecord::SetupCallback(IControlPointValueUpdateGateway* gateway,
                                                 const ControlPointAddress& address)
{
    SyntheticCallbackRecord::SetupCallback(gateway, address);
    // The flag pairs each increment with one decrement: a second setup without a teardown does not
    // count the record twice, and TeardownCallback takes back only what was added.
    if (BasicControlPointValueUpdateGateway* basic = GetBasicGateway(); basic && !mCountedAsClockUser)
    {
        mCountedAsClockUser = true;
        basic->AdjustClockStreamUsers(1);
    }
    (void)GetGateway().AddMixerSubscription(ListAddressSet{GetSystemLowLevelTimeBaseAddress(), GetSystemPulseAddress()},
                                            this);
}

void SystemTimeBaseCallbackRecord::TeardownCallback()
{
    if (mCountedAsClockUser)
    {
        mCountedAsClockUser = false;
        if (BasicControlPointValueUpdateGateway* basic = GetBasicGateway())
            basic->AdjustClockStreamUsers(-1);
    }
    // Offsets belong to one run of samples; after a new setup they would distort the mean.
    ForgetHistory();
    SyntheticCallbackRecord::TeardownCallback();
}

void SystemTimeBaseCallbackRecord::ForgetHistory()
{
    mOffsets.Clear();
    mOffsetSum = 0;
    mBaseOffset = 0;
    mDeviations.Clear();
    mDeviationSum = 0;
    mHasLastLocalTime = false;
    mLastLocalMicros = 0;
    mPulseSeen = false;
}

void SystemTimeBaseCallbackRecord::ControlPointValueUpdated(const ControlPointAddress& address,
                                                            const ControlPointValue& value)
{
    if (address == GetSystemLowLevelTimeBaseAddress())
    {
        // A sample without a time is skipped and leaves the history as it is.
        if (value.GetType() != CPV_TYPE_INT64)
            return;
        AddTimeMeasurement(value.GetInt64(), GetRunTimeMicros());
        // Before the pulses start, each sample publishes; afterwards the pulse does.
        if (mOffsets.HasItems() && !mPulseSeen)
            RequestReschedule();
    }
    else if (address == GetSystemPulseAddress())
    {
        // A lost link unsets the pulse; until it counts again, the samples publish.
        mPulseSeen = value.GetType() != CPV_TYPE_UNSET;
        if (mOffsets.HasItems())
            RequestReschedule();
    }
}

// Offsets are stored relative to the first one, mBaseOffset, which keeps the sum small. With
// server time 5000000 µs at local 1000000 µs the base is 4000000 and the offset 0; server 5100250
// at local 1100000 then gives the offset 250. The sums are kept in step with the lists, so that a
// mean needs no pass over the items.
void SystemTimeBaseCallbackRecord::AddTimeMeasurement(int64_t serverNanos, uint64_t localMicros)
{
    // Both histories are trimmed on their own: a clock jump empties only the offsets.
    while (mOffsets.GetNumItems() >= mHistoryLength)
    {
        mOffsetSum = WrappingSubtract(mOffsetSum, mOffsets.First());
        (void)mOffsets.RemoveFirst();
    }
    while (mDeviations.GetNumItems() >= mHistoryLength)
    {
        mDeviationSum -= mDeviations.First();
        (void)mDeviations.RemoveFirst();
    }

    const int64_t serverMicros = serverNanos / 1000;
    const auto local = static_cast<int64_t>(localMicros);
    int64_t offset = 0;
    if (mOffsets.IsEmpty())
        mBaseOffset = WrappingSubtract(serverMicros, local);
    else
    {
        offset = WrappingSubtract(WrappingSubtract(serverMicros, local), mBaseOffset);
        // Compared with the latest offset rather than the mean, so a slow drift passes however far
        // it goes in total, while a sudden step clears the history.
        const uint64_t jump = Magnitude(WrappingSubtract(offset, mOffsets.Last()));
        if (jump > kClockJumpMicros)
        {
            OSTRUM_LOG(LogLevel::Warning,
                       "SystemTimeBaseCallbackRecord:  System clock jump detected (%s), clearing clock history.\n",
                       FormatTimeIntervalString(jump).GetCharacters());
            // The base stays, and the offset just computed against it becomes the first item of
            // the new history.
            mOffsets.Clear();
            mOffsetSum = 0;
        }
    }
    // The sum grows only if the item was stored; otherwise trimming would later subtract the wrong
    // amounts.
    if (mOffsets.Append(offset))
        mOffsetSum = WrappingAdd(mOffsetSum, offset);
    else
        OSTRUM_WARN_OUT_OF_MEMORY();

    if (mHasLastLocalTime)
    {
        const uint64_t interval = localMicros - mLastLocalMicros;
        // The distance of the interval from one pulse, in either direction and at most one pulse.
        // After a gap of three pulses the distance is two, which counts as one, so a single long
        // gap cannot dominate the sum. The comparison also keeps the unsigned subtraction from
        // wrapping.
        const uint64_t deviation =
            std::min(interval > kPulseMicros ? interval - kPulseMicros : kPulseMicros - interval, kPulseMicros);
        if (mDeviations.Append(deviation))
            mDeviationSum += deviation;
        else
            OSTRUM_WARN_OUT_OF_MEMORY();
    }
    mHasLastLocalTime = true;
    mLastLocalMicros = localMicros;
}

void SystemTimeBaseCallbackRecord::CalculateValue(ControlPointValue& value)
{
    if (mOffsets.IsEmpty())
        return;
    const int64_t meanOffset = mOffsetSum / static_cast<int64_t>(mOffsets.GetNumItems());
    // The run time is read anew here, so the result advances between samples. With the offsets 0
    // and 250 on a base of 4000000, the mean is 125, and at local 1200000 the result is 5200125
    // µs, published as 5200125000 ns.
    const int64_t micros = WrappingAdd(WrappingAdd(meanOffset, mBaseOffset), static_cast<int64_t>(GetRunTimeMicros()));
    value.SetInt64(WrappingMultiply(micros, 1000));
}

// --- System TimeBase Deviance ------------------------------------------------------------------------------------

void SystemTimeBaseDevianceCallbackRecord::SetupCallback(IControlPointValueUpdateGateway* gateway,
                                                         const ControlPointAddress& address)
{
    SyntheticCallbackRecord::SetupCallback(gateway, address);
    (void)GetGateway().AddMixerSubscription(SingleReferenceAddressSet(GetSystemTimeBaseAddress()), this);
}

void SystemTimeBaseDevianceCallbackRecord::ControlPointValueUpdated(const ControlPointAddress& address,
                                                                    const ControlPointValue&)
{
    if (address == GetSystemTimeBaseAddress())
        RequestReschedule();
}

void SystemTimeBaseDevianceCallbackRecord::CalculateValue(ControlPointValue& value)
{
    const BasicControlPointValueUpdateGateway* gateway = GetBasicGateway();
    // The cast yields null when no record exists at that address or it is of another type; the
    // deviance is then 0 rather than unset.
    const auto* timeBase =
        gateway ? dynamic_cast<const SystemTimeBaseCallbackRecord*>(gateway->GetRecord(GetSystemTimeBaseAddress()))
                : nullptr;
    value.SetInt64(timeBase ? static_cast<int64_t>(timeBase->GetDeviationSum() / timeBase->GetHistoryLength()) : 0);
}

} // namespace zentcommon
