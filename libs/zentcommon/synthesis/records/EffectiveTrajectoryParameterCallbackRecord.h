#pragma once

#include "zentcommon/synthesis/CallbackRecord.h"
#include "zentcommon/watchers/TrajectoryWatcher.h"

#include <cstdint>

/// MatrixRow Trajectory Active Level r, … Crossfade r and … Spread r: the row's level, crossfade or spread with the
/// trajectory's contribution at the row's trajectory position added, kept within the parameter's range (-90 to +20
/// dB, -1 to 1, 0 to 1). Without a trajectory position, a trajectory or data at that position, the row's own value
/// passes unchanged. Writes are consumed without effect. Dispatch thread only.
namespace zentcommon
{

class EffectiveTrajectoryParameterCallbackRecord : public SyntheticCallbackRecord, private ITrajectoryChangeWatcher
{
public:
    /// The trajectory watcher holder subscribes through `automationGateway` and shares `trajectoryWatchers`.
    EffectiveTrajectoryParameterCallbackRecord(IAutomationUpdateGateway* automationGateway,
                                               SharedWatcherTable* trajectoryWatchers);

    void SetupCallback(IControlPointValueUpdateGateway* gateway, const ControlPointAddress& address) override;
    void TeardownCallback() override;
    bool HandleSetValueRequest(const ControlPointValue& /*value*/) override { return false; }
    void CalculateValue(ControlPointValue& value) override;
    void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;

private:
    void TrajectoryChanged() override;

    ProxyTrajectoryWatcherHolder mTrajectory;
    /// Level, Crossfade or Spread.
    int16_t mParameter = 0;
    int16_t mRow = -1;
    bool mTimeCodeEnabled = false;
    ControlPointValue mBaseValue;
    ControlPointValue mTrajectoryPosition;
};

} // namespace zentcommon
