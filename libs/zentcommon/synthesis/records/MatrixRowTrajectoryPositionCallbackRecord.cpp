/*
 * Turns a row's playback state and its trajectory's length into one published number. Inputs
 * arrive in ControlPointValueUpdated, which stores them and asks for a reschedule; CalculateValue
 * then works from what is stored and, without time code, the clock. A write runs the opposite way:
 * GetSeekTarget bounds it, and a moved copy of the stored time base goes out through the gateway.
 * SetupCallback must run first, because it reads from the address the form and the row that steer
 * both directions.
 */
#include "zentcommon/synthesis/records/MatrixRowTrajectoryPositionCallbackRecord.h"

#include "ostrum/base/Arithmetic.h"
#include "zentcommon/controlpoints/ControlPointKeywords.h"
#include "zentcommon/controlpoints/sets/ListAddressSet.h"
#include "zentcommon/controlpoints/sets/SingleAddressSet.h"
#include "zentcommon/synthesis/records/TrajectoryRecordInputs.h"

#include <algorithm>

namespace zentcommon
{

namespace
{

// Unsigned so that it compares with a time base's duration; the Active percent form reports 0 for
// such a duration instead of dividing by it.
constexpr auto kEndless = static_cast<uint64_t>(TrajectoryPlaybackTimeBase::kNoTime);

const ControlPointAddress& GetTimeCodeCountAddress()
{
    static constexpr ControlPointAddress kAddress{KeywordToken("System"), KeywordToken("TimeCode"),
                                                  KeywordToken("Count")};
    return kAddress;
}

bool ContainsToken(const ControlPointAddress& address, int16_t token)
{
    return std::find(address.components.begin(), address.components.end(), token) != address.components.end();
}

/// `part` / `whole` as a float; 0 for a whole of 0.
float Fraction(double part, uint64_t whole)
{
    return whole == 0 ? 0.0f : static_cast<float>(part / static_cast<double>(whole));
}

} // namespace

MatrixRowTrajectoryPositionCallbackRecord::MatrixRowTrajectoryPositionCallbackRecord(
    IAutomationUpdateGateway* automationGateway, SharedWatcherTable* trajectoryWatchers)
    : mTrajectory(automationGateway, trajectoryWatchers, this)
{
}

void MatrixRowTrajectoryPositionCallbackRecord::SetupCallback(IControlPointValueUpdateGateway* gateway,
                                                              const ControlPointAddress& address)
{
    TimeBasedSyntheticCallbackRecord::SetupCallback(gateway, address);
    mActiveForm = ContainsToken(address, KeywordToken("Active"));
    mPercentForm = ContainsToken(address, KeywordToken("PositionPercent"));
    mRow = address.GetIndex(0);
    const auto row = static_cast<int16_t>(mRow);
    // The system's time-code count is not among these inputs; SetTimeCodeEnabled subscribes to it
    // only while the switch is on.
    const ListAddressSet inputs{TrajectoryAddress({KeywordToken("TimeCode"), KeywordToken("Enable")}, row),
                                TrajectoryAddress({KeywordToken("ID")}, row),
                                TrajectoryAddress({KeywordToken("TimeBase")}, row)};
    (void)GetGateway().AddMixerSubscription(inputs, this);
}

void MatrixRowTrajectoryPositionCallbackRecord::TeardownCallback()
{
    mTrajectory.SetTrajectoryIndex(-1);
    mTimeBase.Reset();
    mRow = -1;
    mActiveForm = false;
    mPercentForm = false;
    // SetTimeCodeEnabled ignores an unchanged value, so a leftover true would keep the next setup
    // from subscribing to the count.
    mTimeCodeEnabled = false;
    mTimeCodeCount.Clear();
    TimeBasedSyntheticCallbackRecord::TeardownCallback();
}

void MatrixRowTrajectoryPositionCallbackRecord::TrajectoryChanged()
{
    // The new trajectory may have another length, which changes the result although no subscribed
    // input has.
    RecalculateHoldingReference();
}

void MatrixRowTrajectoryPositionCallbackRecord::ControlPointValueUpdated(const ControlPointAddress& address,
                                                                         const ControlPointValue& value)
{
    if (address == GetSystemTimeBaseAddress())
    {
        TimeBasedSyntheticCallbackRecord::ControlPointValueUpdated(address, value);
        return;
    }
    // The third component tells the inputs apart: System TimeCode Count has Count there, while the
    // row's own addresses have TimeCode, TimeBase or ID.
    const int16_t kind = address[2];
    if (kind == KeywordToken("TimeCode"))
    {
        SetTimeCodeEnabled(value.GetBool());
        return;
    }
    if (kind == KeywordToken("Count"))
        mTimeCodeCount = value;
    else if (kind == KeywordToken("TimeBase"))
        StoreTimeBase(mTimeBase, value);
    else if (kind == KeywordToken("ID"))
        mTrajectory.SetTrajectoryIndex(value.GetInt32(0));
    else
        return;
    RequestReschedule();
}

void MatrixRowTrajectoryPositionCallbackRecord::SetTimeCodeEnabled(bool enabled)
{
    // A repeated value must neither subscribe a second time nor wipe the current count.
    if (enabled == mTimeCodeEnabled)
        return;
    mTimeCodeEnabled = enabled;
    // A count left from an earlier time-code phase must not pass for a current one.
    mTimeCodeCount.Clear();
    const SingleAddressSet count(GetTimeCodeCountAddress());
    if (enabled)
        (void)GetGateway().AddMixerSubscription(count, this);
    else
        (void)GetGateway().RemoveMixerSubscription(count, this);
    RequestReschedule();
}

bool MatrixRowTrajectoryPositionCallbackRecord::IsTimeDependent(int64_t now) const
{
    // Under time code the position changes only when a count arrives, and that asks for a
    // reschedule itself, so the clock is not needed.
    return !mTimeCodeEnabled && IsStillMoving(mTimeBase, now);
}

void MatrixRowTrajectoryPositionCallbackRecord::CalculateValue(ControlPointValue& value)
{
    if (!IsPlayingTrajectory(mTimeBase))
        return;
    const uint64_t length = mTrajectory.GetEndTime(TrajectoryClockFor(mTimeCodeEnabled));
    const uint64_t position = mTimeCodeEnabled
                                  ? TimeCodeFramesToNanos(static_cast<uint32_t>(mTimeCodeCount.GetInt32(0)))
                                  : static_cast<uint64_t>(mTimeBase.GetLoopedPositionAtTime(GetNow(), length));

    if (mActiveForm)
    {
        const auto played = static_cast<int64_t>(position);
        if (mPercentForm)
            value.SetFloat(mTimeBase.dur == kEndless ? 0.0f : Fraction(static_cast<double>(played), mTimeBase.dur));
        else
            value.SetInt64(played);
        return;
    }
    // With a length of 0 every count ends up here, giving 0 or, as a percentage, 1; by the clock a
    // length of 0 gives 0 in both forms.
    if (mTimeCodeEnabled && position >= length)
    {
        // Time code beyond the end stands on the end.
        if (mPercentForm)
            value.SetFloat(1.0f);
        else
            value.SetInt64(static_cast<int64_t>(length));
        return;
    }
    // A position of 12 s in a trajectory of 5 s gives 2 s, or 0.4 in the percent form. The test
    // for 0 keeps the modulo from dividing by zero.
    const uint64_t looped = length == 0 ? 0 : position % length;
    if (mPercentForm)
        value.SetFloat(Fraction(static_cast<double>(looped), length));
    else
        value.SetInt64(static_cast<int64_t>(looped));
}

int64_t MatrixRowTrajectoryPositionCallbackRecord::GetSeekTarget(const ControlPointValue& value) const
{
    const uint64_t length = mTrajectory.GetEndTime(TrajectoryClock::kNatural);
    if (length < 1)
        return 0;
    // The length itself would wrap to 0 in CalculateValue, so the last position a seek can reach
    // is one nanosecond before it.
    const int64_t last = SaturatingCast<int64_t>(length - 1);
    // With a length of 8000, a written 0.25 asks for 2000, and 1.0 asks for 8000, which the clamp
    // lowers to 7999. The saturating cast matters for huge fractions, where a plain conversion to
    // an integer would be undefined.
    const int64_t wanted = mPercentForm
                               ? SaturatingCast<int64_t>(double{value.GetFloat()} * static_cast<double>(length))
                               : value.GetInt64(0);
    return std::clamp<int64_t>(wanted, 0, last);
}

bool MatrixRowTrajectoryPositionCallbackRecord::HandleSetValueRequest(const ControlPointValue& value)
{
    if (mTimeCodeEnabled || mActiveForm)
        return false;
    const int64_t target = GetSeekTarget(value);
    IControlPointValueUpdateGateway& gateway = GetGateway();
    const int64_t now = gateway.GetCurrentSystemTime();
    // Only the copy is moved; mTimeBase changes when a time base arrives in
    // ControlPointValueUpdated.
    TrajectoryPlaybackTimeBase seek = mTimeBase;
    if (seek.IsMoving())
    {
        // Asked before the flag and the index change, so that the answer describes the playback as
        // it was. One that had already run out loses its moving flag and rests on the target.
        const bool stillMoving = IsStillMoving(seek, now);
        seek.flags &= ~uint32_t{TrajectoryPlaybackTimeBase::kIsMoving};
        seek.idx = target;
        // Moves on from the target at its own rate, so that its position at now is the target.
        if (stillMoving)
            seek.Rebase(now, 1.0f, seek.dur, TrajectoryPlaybackTimeBase::kRebaseRestartAtEnd);
    }
    else
        seek.idx = target;
    ControlPointValue timeBase;
    timeBase.SetTimeBase(GetTrajectoryPlaybackTimeBaseFromPool(seek));
    if (timeBase.GetTimeBase())
        (void)WriteConvertedValue(gateway, TrajectoryAddress({KeywordToken("TimeBase")}, static_cast<int16_t>(mRow)),
                                  timeBase, nullptr);
    return false;
}

} // namespace zentcommon
