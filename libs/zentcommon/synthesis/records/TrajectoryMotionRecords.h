#pragma once

#include "zentcommon/controlpoints/TrajectoryPlaybackTimeBase.h"
#include "zentcommon/synthesis/CallbackRecord.h"

#include <cstdint>

/// Two small views of a matrix row's time base that change with the processor's clock: whether the row still
/// moves along its trajectory, and how long its glide has yet to wait or to run. Both follow the clock only while
/// the answer can change, and both ignore writes. Dispatch thread only.
namespace zentcommon
{

/// MatrixRow Trajectory Moving r: true while the row plays along its trajectory and has not reached the end. A row
/// driven by time code does not move by the clock, so it reads false.
class MatrixRowTrajectoryMovingCallbackRecord : public TimeBasedSyntheticCallbackRecord
{
public:
    void SetupCallback(IControlPointValueUpdateGateway* gateway, const ControlPointAddress& address) override;
    void TeardownCallback() override;
    bool HandleSetValueRequest(const ControlPointValue& /*value*/) override { return false; }
    bool IsTimeDependent(int64_t now) const override;
    void CalculateValue(ControlPointValue& value) override;
    void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;

private:
    int16_t mRow = -1;
    bool mTimeCodeEnabled = false;
    TrajectoryPlaybackTimeBase mTimeBase;
};

/// MatrixRow Trajectory Active WaitTime Duration r and … FadeTime Duration r: the nanoseconds (int64) left until the
/// row's glide starts, or until it ends.
class IntroDurationCallbackRecord : public TimeBasedSyntheticCallbackRecord
{
public:
    void SetupCallback(IControlPointValueUpdateGateway* gateway, const ControlPointAddress& address) override;
    void TeardownCallback() override;
    bool HandleSetValueRequest(const ControlPointValue& /*value*/) override { return false; }
    bool IsTimeDependent(int64_t now) const override;
    void CalculateValue(ControlPointValue& value) override;
    void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;

private:
    /// The time the answer counts down to, compared as an unsigned number; none while nothing counts down.
    bool GetCountdownEnd(int64_t now, int64_t& end) const;

    bool mWaitForm = false;
    int16_t mRow = -1;
    TrajectoryPlaybackTimeBase mTimeBase;
};

} // namespace zentcommon
