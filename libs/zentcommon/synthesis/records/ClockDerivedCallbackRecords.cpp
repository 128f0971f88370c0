/*
 * Computes three kinds of point from a time or time code that another point holds. Each record
 * subscribes to its source in set-up, stores what ControlPointValueUpdated brings and asks for a
 * reschedule; CalculateValue then derives the result from the stored value. The two time-based
 * records also read the clock through GetNow, and their IsTimeDependent tells whether a passing
 * clock can still change the result.
 */
#include "zentcommon/synthesis/records/ClockDerivedCallbackRecords.h"

#include "ostrum/base/Arithmetic.h"
#include "zentcommon/controlpoints/ControlPointKeywords.h"
#include "zentcommon/controlpoints/sets/SingleAddressSet.h"
#include "zentcommon/util/TimeCode.h"

#include <algorithm>

namespace zentcommon
{

const ControlPointAddress& GetSystemTimeCodeAddress()
{
    static constexpr ControlPointAddress kAddress{KeywordToken("System"), KeywordToken("TimeCode")};
    return kAddress;
}

// --- MTC count ---------------------------------------------------------------------------------------------------

void MTCCountCallbackRecord::SetupCallback(IControlPointValueUpdateGateway* gateway, const ControlPointAddress& address)
{
    // The base set-up receives the gateway, so it runs before the subscription that goes through
    // GetGateway.
    SyntheticCallbackRecord::SetupCallback(gateway, address);
    (void)GetGateway().AddMixerSubscription(SingleReferenceAddressSet(GetSystemTimeCodeAddress()), this);
}

void MTCCountCallbackRecord::ControlPointValueUpdated(const ControlPointAddress& address,
                                                      const ControlPointValue& value)
{
    if (address != GetSystemTimeCodeAddress())
        return;
    // The packed form is stored as it came; unpacking into frames waits for CalculateValue.
    mPackedTimeCode = value.GetInt32(0);
    RequestReschedule();
}

void MTCCountCallbackRecord::CalculateValue(ControlPointValue& value)
{
    value.SetInt32(static_cast<int32_t>(PackedTimeCodeToFrames30(static_cast<uint32_t>(mPackedTimeCode))));
}

// --- after event -------------------------------------------------------------------------------------------------

ControlPointAddress AfterEventCallbackRecord::DropoutEventAddressOf(const ControlPointAddress& address)
{
    // Only the instance number in the last component is taken over from the given address.
    return ControlPointAddress{KeywordToken("Fernplay"), KeywordToken("Dropout"), KeywordToken("TimeBase"), address[3]};
}

void AfterEventCallbackRecord::SetupAfterEventCallback(IControlPointValueUpdateGateway* gateway,
                                                       const ControlPointAddress& address,
                                                       const ControlPointAddress& eventAddress, int64_t windowStart,
                                                       int64_t windowEnd)
{
    // Event address, value and window are in place before the base set-up and the subscription, so
    // an update delivered during either is matched and judged against this event, not an earlier
    // one.
    mEventAddress = eventAddress;
    mEventValue.SetInt64(INT64_MAX);
    mWindowStart = windowStart;
    mWindowEnd = windowEnd;
    TimeBasedSyntheticCallbackRecord::SetupCallback(gateway, address);
    (void)GetGateway().AddMixerSubscription(SingleReferenceAddressSet(mEventAddress), this);
}

void AfterEventCallbackRecord::TeardownCallback()
{
    TimeBasedSyntheticCallbackRecord::TeardownCallback();
    // Back to "no event", so a later use of the record does not start with the old time stamp.
    mEventValue.SetInt64(INT64_MAX);
}

bool AfterEventCallbackRecord::IsTimeDependent(int64_t now) const
{
    // Times come from the network: the distance from the event wraps rather than overflows. The window's last
    // instant still counts, so the flag is computed false only after it.
    const int64_t event = GetEventTime();
    // Before the event the difference is negative and still passes, so the record keeps following
    // the clock until the window opens. The start of the window plays no part here.
    return event != INT64_MAX && WrappingSubtract(now, event) <= mWindowEnd;
}

void AfterEventCallbackRecord::ControlPointValueUpdated(const ControlPointAddress& address,
                                                        const ControlPointValue& value)
{
    if (address != mEventAddress)
    {
        // Updates from other addresses, the clock among them, are the base class's business.
        TimeBasedSyntheticCallbackRecord::ControlPointValueUpdated(address, value);
        return;
    }
    mEventValue = value;
    RequestReschedule();
}

void AfterEventCallbackRecord::CalculateValue(ControlPointValue& value)
{
    const int64_t event = GetEventTime();
    // With no event this difference means nothing; the INT64_MAX test below discards it. For an
    // event at 5 s and a window of 0 to 2 s, the flag is true from 5 s to 7 s inclusive, and false
    // at 4 s, where the difference is -1 s.
    const int64_t sinceEvent = WrappingSubtract(GetNow(), event);
    value.SetBool(event != INT64_MAX && sinceEvent >= mWindowStart && sinceEvent <= mWindowEnd);
}

// --- automation active duration ----------------------------------------------------------------------------------

ControlPointAddress AutomationActiveDurationCallbackRecord::EndTimeAddressOf(const ControlPointAddress& address)
{
    ControlPointAddress input = address;
    for (int16_t& component : input.components)
    {
        // Only the first match is replaced; an address without Duration comes back unchanged.
        if (component == KeywordToken("Duration"))
        {
            component = KeywordToken("TimeBase");
            break;
        }
    }
    return input;
}

void AutomationActiveDurationCallbackRecord::SetupCallback(IControlPointValueUpdateGateway* gateway,
                                                           const ControlPointAddress& address)
{
    TimeBasedSyntheticCallbackRecord::SetupCallback(gateway, address);
    // An address whose first component is 0 gets the base set-up but no input subscription, and so
    // its value stays 0.
    if (address[0] == 0)
        return;
    mInputAddress = EndTimeAddressOf(address);
    (void)GetGateway().AddMixerSubscription(SingleReferenceAddressSet(mInputAddress), this);
}

void AutomationActiveDurationCallbackRecord::TeardownCallback()
{
    TimeBasedSyntheticCallbackRecord::TeardownCallback();
    // Clearing both fields keeps an old end time or expiry from reaching the next set-up.
    mInputValue.Clear();
    mExpired = false;
}

int64_t AutomationActiveDurationCallbackRecord::RemainingAt(int64_t time) const
{
    // Without a positive clock time or an int64 end time there is nothing to measure, and the
    // remainder counts as 0.
    if (time <= 0 || mInputValue.GetType() != CPV_TYPE_INT64)
        return 0;
    // An end of 10 at time 4 leaves 6; at time 12 the difference of -2 becomes 0. Saturation keeps
    // a far negative end time from wrapping round to a large positive remainder.
    return std::max<int64_t>(SaturatingSubtract(mInputValue.GetInt64(), time), 0);
}

bool AutomationActiveDurationCallbackRecord::IsTimeDependent(int64_t) const
{
    // An end time of 0 or less never needs the clock, since its remainder is 0 at every time.
    return !mExpired && mInputValue.GetInt64(0) > 0;
}

void AutomationActiveDurationCallbackRecord::ControlPointValueUpdated(const ControlPointAddress& address,
                                                                      const ControlPointValue& value)
{
    if (address == GetSystemTimeBaseAddress())
    {
        // The base class handles the clock value first, because the expiry test below reads
        // GetNow. With no end time stored the test also gives expired, which the next end time
        // undoes.
        TimeBasedSyntheticCallbackRecord::ControlPointValueUpdated(address, value);
        if (value.GetType() == CPV_TYPE_INT64)
            mExpired = RemainingAt(GetNow()) == 0;
    }
    else if (address == mInputAddress && address[0] != 0)
    {
        // A new end time may lie in the future even after the old one ran out, so the record must
        // follow the clock again.
        mExpired = false;
        mInputValue = value;
        RequestReschedule();
    }
}

void AutomationActiveDurationCallbackRecord::CalculateValue(ControlPointValue& value)
{
    value.SetInt64(RemainingAt(GetNow()));
}

} // namespace zentcommon
