/*
 * Answers two questions from a matrix row's time base: whether the row still moves, and how much
 * wait or glide time is left. Each record subscribes to its row's inputs, keeps a copy of them and
 * asks for a recalculation when one arrives that matters. Updates of System TimeBase go to the
 * base class, while IsTimeDependent tells whether the passing clock alone can still change the
 * answer.
 */
#include "zentcommon/synthesis/records/TrajectoryMotionRecords.h"

#include "zentcommon/controlpoints/sets/ListAddressSet.h"
#include "zentcommon/controlpoints/sets/SingleAddressSet.h"
#include "zentcommon/synthesis/records/TrajectoryRecordInputs.h"

#include <algorithm>

namespace zentcommon
{

namespace
{

bool ContainsToken(const ControlPointAddress& address, int16_t token)
{
    return std::find(address.components.begin(), address.components.end(), token) != address.components.end();
}

} // namespace

// --- moving ------------------------------------------------------------------------------------------------------

void MatrixRowTrajectoryMovingCallbackRecord::SetupCallback(IControlPointValueUpdateGateway* gateway,
                                                            const ControlPointAddress& address)
{
    TimeBasedSyntheticCallbackRecord::SetupCallback(gateway, address);
    // In MatrixRow Trajectory Moving r the row is component 3.
    mRow = address[3];
    const ListAddressSet inputs{TrajectoryAddress({KeywordToken("TimeCode"), KeywordToken("Enable")}, mRow),
                                TrajectoryAddress({KeywordToken("TimeBase")}, mRow)};
    (void)GetGateway().AddMixerSubscription(inputs, this);
}

void MatrixRowTrajectoryMovingCallbackRecord::TeardownCallback()
{
    mRow = -1;
    // SetupCallback does not clear these inputs, so without this reset a record set up again would
    // start from the old row's state.
    mTimeCodeEnabled = false;
    mTimeBase.Reset();
    TimeBasedSyntheticCallbackRecord::TeardownCallback();
}

bool MatrixRowTrajectoryMovingCallbackRecord::IsTimeDependent(int64_t now) const
{
    return !mTimeCodeEnabled && IsStillMoving(mTimeBase, now);
}

void MatrixRowTrajectoryMovingCallbackRecord::CalculateValue(ControlPointValue& value)
{
    // The value and the need for the clock are one condition: while it is true the end can still
    // come, and once it is false the record waits for a new input.
    value.SetBool(IsTimeDependent(GetNow()));
}

void MatrixRowTrajectoryMovingCallbackRecord::ControlPointValueUpdated(const ControlPointAddress& address,
                                                                       const ControlPointValue& value)
{
    // Clock updates belong to the base class; the row's own inputs are told apart by component 2,
    // as in MatrixRow Trajectory TimeBase r.
    if (address == GetSystemTimeBaseAddress())
        TimeBasedSyntheticCallbackRecord::ControlPointValueUpdated(address, value);
    else if (address[2] == KeywordToken("TimeCode"))
    {
        const bool enabled = value.GetBool();
        if (enabled == mTimeCodeEnabled)
            return;
        mTimeCodeEnabled = enabled;
        RequestReschedule();
    }
    else if (address[2] == KeywordToken("TimeBase"))
    {
        StoreTimeBase(mTimeBase, value);
        RequestReschedule();
    }
}

// --- intro duration ----------------------------------------------------------------------------------------------

void IntroDurationCallbackRecord::SetupCallback(IControlPointValueUpdateGateway* gateway,
                                                const ControlPointAddress& address)
{
    TimeBasedSyntheticCallbackRecord::SetupCallback(gateway, address);
    // The wait and fade forms share this class; without the WaitTime token the record counts down
    // to the glide's end.
    mWaitForm = ContainsToken(address, KeywordToken("WaitTime"));
    mRow = address.GetIndex(0);
    (void)GetGateway().AddMixerSubscription(SingleAddressSet(TrajectoryAddress({KeywordToken("TimeBase")}, mRow)),
                                            this);
}

void IntroDurationCallbackRecord::TeardownCallback()
{
    mWaitForm = false;
    mRow = -1;
    mTimeBase.Reset();
    TimeBasedSyntheticCallbackRecord::TeardownCallback();
}

// Without a segment nothing counts down. A row that rests on a point, or whose odB is at or below
// kNoGlideDecibels, counts to the segment's start in the wait form and to its end in the fade
// form. Otherwise the row must still be moving, and the wait form counts to idx instead. With a
// segment from 2000 to 5000 and idx 3000, the wait form gives 2000 in the first case and 3000 in
// the second; the fade form gives 5000 in both. `end` is written only when the result is true.
bool IntroDurationCallbackRecord::GetCountdownEnd(int64_t now, int64_t& end) const
{
    if (!mTimeBase.HasSegment())
        return false;
    if (mTimeBase.HasPoint() || mTimeBase.odB <= TrajectoryPlaybackTimeBase::kNoGlideDecibels)
        end = mWaitForm ? mTimeBase.segmentStartTime : mTimeBase.segmentEndTime;
    else if (IsStillMoving(mTimeBase, now))
        end = mWaitForm ? mTimeBase.idx : mTimeBase.segmentEndTime;
    else
        return false;
    return true;
}

bool IntroDurationCallbackRecord::IsTimeDependent(int64_t now) const
{
    int64_t end = 0;
    // With an end of 5000 the clock is followed at 4999 and no longer at 5000. A negative end
    // compares as a huge number, so it counts as still ahead of any non-negative time.
    return GetCountdownEnd(now, end) && static_cast<uint64_t>(now) < static_cast<uint64_t>(end);
}

void IntroDurationCallbackRecord::CalculateValue(ControlPointValue& value)
{
    const int64_t now = GetNow();
    // The remaining time comes from the time base itself; GetCountdownEnd only decides whether the
    // clock needs following.
    value.SetInt64(mWaitForm ? mTimeBase.GetTimeUntilSegmentStart(now) : mTimeBase.GetSegmentTimeRemaining(now));
}

void IntroDurationCallbackRecord::ControlPointValueUpdated(const ControlPointAddress& address,
                                                           const ControlPointValue& value)
{
    if (address == GetSystemTimeBaseAddress())
        TimeBasedSyntheticCallbackRecord::ControlPointValueUpdated(address, value);
    else if (address[2] == KeywordToken("TimeBase"))
    {
        StoreTimeBase(mTimeBase, value);
        RequestReschedule();
    }
}

} // namespace zentcommon
