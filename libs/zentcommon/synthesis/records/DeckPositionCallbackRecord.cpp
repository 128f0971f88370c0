/*
 * Turns a deck's time base into a playback position and turns a written position back into a time
 * base. The cached mDeckTimeBase is the shared state: updates from the gateway and seeks both
 * write it, while CalculateValue and IsTimeDependent read it. The percent form also needs the
 * duration, which it uses to scale in both directions.
 */
#include "zentcommon/synthesis/records/DeckPositionCallbackRecord.h"

#include "ostrum/base/Arithmetic.h"
#include "ostrum/base/Log.h"
#include "zentcommon/controlpoints/ControlPointKeywords.h"
#include "zentcommon/controlpoints/sets/ListAddressSet.h"
#include "zentcommon/controlpoints/sets/SingleAddressSet.h"
#include "zentcommon/controlpoints/sets/SingleValueSet.h"
#include "zentcommon/util/FlaggedTime.h"

#include <algorithm>

namespace zentcommon
{

namespace
{

/// The address component that says which point of the deck an address names.
constexpr size_t kPointComponent = 2;

// Asked before each trace so that addresses and values are not turned into text when nothing would
// be logged.
bool IsTracing()
{
    return GetHighestLogLevel() > LogLevel::Debug;
}

/// Playing since a positive time; the int64 maximum is no time, zero or less a paused position.
bool IsPlaying(int64_t time)
{
    return time > 0 && time != INT64_MAX;
}

FlaggedTime UnpackDeckTimeBase(const ControlPointValue& value)
{
    // A value that holds no int64 is read as the int64 maximum, the mark for no position.
    return UnpackFlaggedTime(static_cast<uint64_t>(value.GetInt64(INT64_MAX)));
}

} // namespace

void DeckPositionCallbackRecord::SetupCallback(IControlPointValueUpdateGateway* gateway,
                                               const ControlPointAddress& address)
{
    TimeBasedSyntheticCallbackRecord::SetupCallback(gateway, address);
    // The sibling points share the deck's numbers, so replacing the one keyword component is
    // enough.
    mTimeBaseAddress = address;
    mTimeBaseAddress[kPointComponent] = KeywordToken("TimeBase");
    mDurationAddress = address;
    mDurationAddress[kPointComponent] = KeywordToken("Duration");
    mPercentForm = address[kPointComponent] == KeywordToken("PositionPercent");
    // Unknown until the duration arrives; the plain form does not subscribe to it and stays at
    // this value.
    mDuration = INT64_MAX;
    if (mPercentForm)
        (void)GetGateway().AddMixerSubscription(ListAddressSet{mDurationAddress, mTimeBaseAddress}, this);
    else
        (void)GetGateway().AddMixerSubscription(SingleReferenceAddressSet(mTimeBaseAddress), this);
}

void DeckPositionCallbackRecord::TeardownCallback()
{
    TimeBasedSyntheticCallbackRecord::TeardownCallback();
    mDuration = INT64_MAX;
    // An unset time base reads as 0 in IsTimeDependent, so the record stops following the clock.
    mDeckTimeBase.Clear();
}

bool DeckPositionCallbackRecord::HandleSetValueRequest(const ControlPointValue& value)
{
    int64_t target = INT64_MAX;
    // A share of an unknown duration seeks to the start. Otherwise 0.5 of 180 s gives 90 s, and a
    // product beyond int64 saturates.
    if (mPercentForm)
        target = mDuration == INT64_MAX
                     ? 0
                     : SaturatingCast<int64_t>(static_cast<double>(mDuration) * static_cast<double>(value.GetFloat()));
    else
        target = value.GetInt64(INT64_MAX);

    const FlaggedTime current = UnpackDeckTimeBase(mDeckTimeBase);
    const int64_t from = IsPlaying(current.time) ? GetGateway().GetCurrentSystemTime() : 0;
    // Playing at 100 s, a seek to 30 s stores 70 s, and CalculateValue gives 100 - 70 = 30 s.
    // Paused, it stores 0 - 30 = -30 s, which is negated back to 30 s. Negative targets become 0.
    const int64_t start = WrappingSubtract(from, std::max<int64_t>(target, 0));
    // The flag is carried over unchanged. The new base is also kept here, so a second seek builds
    // on it without waiting for the update from upstream.
    mDeckTimeBase.SetInt64(static_cast<int64_t>(PackFlaggedTime(start, current.flag)));

    uint32_t flags = 0;
    (void)GetGateway().SetControlPointValues(SingleReferenceAddressSet(mTimeBaseAddress), SingleValueSet(mDeckTimeBase),
                                             nullptr, flags);
    return false;
}

bool DeckPositionCallbackRecord::IsTimeDependent(int64_t) const
{
    return mDeckTimeBase.GetInt64(0) > 0;
}

void DeckPositionCallbackRecord::ControlPointValueUpdated(const ControlPointAddress& address,
                                                          const ControlPointValue& value)
{
    if (address == mTimeBaseAddress)
    {
        mDeckTimeBase = value;
        if (IsTracing())
            OSTRUM_LOG(LogLevel::Trace, "DeckPosCR:  a=[%s] dtbv=[%s]\n", address.ToString(false).GetCharacters(),
                       value.ToString().GetCharacters());
        RequestReschedule();
    }
    else if (mPercentForm && address == mDurationAddress)
    {
        mDuration = value.GetInt64(INT64_MAX);
        RequestReschedule();
    }
    else
        TimeBasedSyntheticCallbackRecord::ControlPointValueUpdated(address, value);
}

void DeckPositionCallbackRecord::CalculateValue(ControlPointValue& value)
{
    const int64_t time = UnpackDeckTimeBase(mDeckTimeBase).time;
    // No time gives an unset value, a positive time the distance to now, and zero or less the
    // paused position with its sign turned.
    if (time == INT64_MAX)
        value.Clear();
    else if (time > 0)
        value.SetInt64(WrappingSubtract(GetNow(), time));
    else
        value.SetInt64(WrappingNegate(time));
    if (IsTracing())
        OSTRUM_LOG(LogLevel::Trace, "DeckPosCalc:  nowNanos=%lli dtb=%lli ret=%s\n", static_cast<long long>(GetNow()),
                   static_cast<long long>(time), value.ToString().GetCharacters());
    // Up to here the value holds nanoseconds for both forms; an unset position stays unset in the
    // percent form too.
    if (!mPercentForm || value.GetType() == CPV_TYPE_UNSET)
        return;
    const int64_t position = value.GetInt64();
    // A zero or unknown duration gives 0 instead of a meaningless quotient. 45 s of 180 s gives
    // 0.25; a position past the end gives more than 1.
    value.SetFloat(mDuration == 0 || mDuration == INT64_MAX
                       ? 0.0f
                       : static_cast<float>(static_cast<double>(position) / static_cast<double>(mDuration)));
}

} // namespace zentcommon
