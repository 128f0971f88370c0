#pragma once

#include "zentcommon/controlpoints/TrajectoryPlaybackTimeBase.h"
#include "zentcommon/synthesis/CallbackRecord.h"
#include "zentcommon/watchers/TrajectoryWatcher.h"

#include <cstdint>

/// Where a matrix row stands along its trajectory, at the processor's clock or, with the row's time-code switch on,
/// at the system's time code. Four forms: MatrixRow Trajectory Position r (int64 nanoseconds, looped into the
/// trajectory's length), … PositionPercent r (the same as a fraction of the length, a float from 0 to 1), and the
/// Active forms of both, which count the playback position itself (the percent one as a fraction of the time base's
/// duration). Unset while the row does not play along a trajectory.
///
/// A write of a non-Active form, without time code, seeks: the row's time base is moved to the written position,
/// keeps moving at its rate when it moved, and goes to the processor as MatrixRow Trajectory TimeBase r. The record
/// follows the clock only while the row plays by it. Dispatch thread only.
namespace zentcommon
{

class MatrixRowTrajectoryPositionCallbackRecord : public TimeBasedSyntheticCallbackRecord,
                                                  private ITrajectoryChangeWatcher
{
public:
    /// The trajectory watcher holder subscribes through `automationGateway` and shares `trajectoryWatchers`.
    MatrixRowTrajectoryPositionCallbackRecord(IAutomationUpdateGateway* automationGateway,
                                              SharedWatcherTable* trajectoryWatchers);

    void SetupCallback(IControlPointValueUpdateGateway* gateway, const ControlPointAddress& address) override;
    void TeardownCallback() override;

    /// The seek; consumed in every case.
    bool HandleSetValueRequest(const ControlPointValue& value) override;

    bool IsTimeDependent(int64_t now) const override;
    void CalculateValue(ControlPointValue& value) override;
    void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;

private:
    void TrajectoryChanged() override;
    void SetTimeCodeEnabled(bool enabled);

    /// The position that a seek to `value` asks for, within the trajectory's length.
    int64_t GetSeekTarget(const ControlPointValue& value) const;

    ProxyTrajectoryWatcherHolder mTrajectory;
    bool mActiveForm = false;
    bool mPercentForm = false;
    bool mTimeCodeEnabled = false;
    int32_t mRow = -1;
    ControlPointValue mTimeCodeCount;
    TrajectoryPlaybackTimeBase mTimeBase;
};

} // namespace zentcommon
