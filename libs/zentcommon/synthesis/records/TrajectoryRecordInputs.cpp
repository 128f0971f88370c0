/*
 * Gives the motion records their shared reading of a row's time base. A record copies the incoming
 * value with StoreTimeBase and then puts the tests to that copy; they combine flag bits with the
 * origin idx, where kNoTime means there is none.
 */
#include "zentcommon/synthesis/records/TrajectoryRecordInputs.h"

#include "zentcommon/controlpoints/sets/SingleAddressSet.h"
#include "zentcommon/controlpoints/sets/SingleValueSet.h"
#include "zentcommon/gateways/IControlPointValueUpdateGateway.h"

namespace zentcommon
{

bool IsStillMoving(const TrajectoryPlaybackTimeBase& timeBase, int64_t now)
{
    using TimeBase = TrajectoryPlaybackTimeBase;
    const uint32_t required = TimeBase::kIsMoving | TimeBase::kIsOnTrajectory;
    // One comparison checks three flags: kIsMoving and kIsOnTrajectory must be set and kHasPoint
    // clear, whatever the other bits hold.
    if ((timeBase.flags & (required | TimeBase::kHasPoint)) != required || timeBase.GetRateMagnitude() == 0.0f ||
        timeBase.idx == TimeBase::kNoTime)
        return false;
    // An endless trajectory has no last position to compare with. With a `dur` of 1000, position
    // 998 still moves and 999 does not.
    if (timeBase.dur == static_cast<uint64_t>(TimeBase::kNoTime))
        return true;
    // Positions stop at `dur` - 1; one short of that, the clock still moves. Wrapping, since `dur` may be 0.
    return static_cast<uint64_t>(timeBase.GetPositionAtTime(now)) + 1u < timeBase.dur;
}

// kIsMoving is not asked for, so a row halted on its trajectory still counts.
bool IsPlayingTrajectory(const TrajectoryPlaybackTimeBase& timeBase)
{
    return (timeBase.flags & TrajectoryPlaybackTimeBase::kIsOnTrajectory) != 0 && !timeBase.HasPoint() &&
           timeBase.idx != TrajectoryPlaybackTimeBase::kNoTime;
}

// A point is enough by itself; the trajectory flag and idx matter only without one.
bool HasPositionSource(const TrajectoryPlaybackTimeBase& timeBase)
{
    return timeBase.HasPoint() || ((timeBase.flags & TrajectoryPlaybackTimeBase::kIsOnTrajectory) != 0 &&
                                   timeBase.idx != TrajectoryPlaybackTimeBase::kNoTime);
}

void StoreTimeBase(TrajectoryPlaybackTimeBase& timeBase, const ControlPointValue& value)
{
    if (const ConstRef<TrajectoryPlaybackTimeBase>& held = value.GetTimeBase())
        timeBase = *held;
    else
        timeBase.Reset();
}

status_t WriteConvertedValue(IControlPointValueUpdateGateway& gateway, const ControlPointAddress& address,
                             const ControlPointValue& value, IControlPointValueSubscriber* source)
{
    uint32_t flags = 0;
    return gateway.SetControlPointValues(SingleAddressSet(address), SingleValueSet(value), source, flags);
}

} // namespace zentcommon
