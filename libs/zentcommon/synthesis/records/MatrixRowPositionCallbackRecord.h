#pragma once

#include "ostrum/message/Geometry.h"
#include "zentcommon/controlpoints/TrajectoryPlaybackTimeBase.h"
#include "zentcommon/synthesis/CallbackRecord.h"
#include "zentcommon/watchers/TrajectoryWatcher.h"

#include <array>
#include <cstdint>
#include <limits>

/// The XY position of a matrix row, computed at the processor's clock from the row's time base: a resting point, a
/// glide from a start point to a target between two times, or playback along the row's trajectory, rotated, scaled
/// and offset by the row's trajectory transform. Every result keeps within the row's limits. A row may instead
/// follow another row ("map from"): when that row's time base is newer, this row shows the other's position through
/// a transform of its own.
///
/// The record answers MatrixRow Position r and MatrixRow MapFrom Source Position r; only the first takes writes, which
/// become a resting time base for the processor. While the row plays along its trajectory the record follows
/// MatrixRow Trajectory Position r, itself a clock-driven point, and needs the clock only during a glide.
///
/// Transform fields that have not arrived, or arrive unset, hold their defaults (scale 1, offset 0, rotation 0, no
/// limits), so that a position never jumps for lack of a limit. Dispatch thread only.
namespace zentcommon
{

/// Rotation and scale as a 2 × 2 matrix, then an offset: x' = m0 x + m1 y + ox, y' = m2 x + m3 y + oy.
struct PlaneTransform
{
    float offsetX = 0.0f;
    float offsetY = 0.0f;
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    /// Radians.
    float rotation = 0.0f;

    /// The matrix is computed again before the next use.
    void Invalidate() { mMatrixStale = true; }

    Point Apply(const Point& p);

private:
    std::array<float, 4> mMatrix{};
    bool mMatrixStale = true;
};

/// The bounds of a row's position, per axis. A minimum above its maximum leaves only the maximum.
struct PlaneLimits
{
    static constexpr float kNone = std::numeric_limits<float>::max();

    float minimumX = -kNone;
    float minimumY = -kNone;
    float maximumX = kNone;
    float maximumY = kNone;

    Point Clamp(const Point& p) const;
};

class MatrixRowPositionCallbackRecord : public TimeBasedSyntheticCallbackRecord, private ITrajectoryChangeWatcher
{
public:
    /// The trajectory watcher holder subscribes through `automationGateway` and shares `trajectoryWatchers`.
    MatrixRowPositionCallbackRecord(IAutomationUpdateGateway* automationGateway,
                                    SharedWatcherTable* trajectoryWatchers);

    void SetupCallback(IControlPointValueUpdateGateway* gateway, const ControlPointAddress& address) override;
    void TeardownCallback() override;

    /// A write of the position becomes a time base that rests on the point (an idle one for a value that is no
    /// point), sent as MatrixRow Trajectory TimeBase r; the record takes it over once the gateway accepts it.
    /// Consumed in every case.
    bool HandleSetValueRequest(const ControlPointValue& value) override;

    bool IsTimeDependent(int64_t now) const override;
    bool IsValueCalculable() const override;

    /// Publishes an unset value while nothing gives a position.
    void RecalculateValue() override;

    /// A point; the bool false while the time base gives none, or while the trajectory cannot be read.
    void CalculateValue(ControlPointValue& value) override;

    void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;

private:
    void TrajectoryChanged() override;

    bool HasPositionInputs() const;

    /// False for an address of the group that the record does not use, which then changes nothing.
    bool StoreTrajectoryInput(const ControlPointAddress& address, const ControlPointValue& value);
    bool StoreMapFromInput(const ControlPointAddress& address, const ControlPointValue& value);
    void SetSourceRow(int32_t row);

    /// The other row's position through this row's map-from transform, within this row's limits.
    bool GetMappedSourcePosition(Point& position);

    /// The point of the own time base's glide for `target` at now, within the limits.
    void PublishPointAt(const Point& target, ControlPointValue& value) const;

    void ResetRow();

    ProxyTrajectoryWatcherHolder mTrajectory;
    int16_t mRow = -1;
    bool mTakesWrites = false;
    bool mTimeCodeEnabled = false;
    PlaneTransform mTransform;
    PlaneLimits mLimits;
    ControlPointValue mTrajectoryPosition;
    TrajectoryPlaybackTimeBase mTimeBase;

    int32_t mSourceRow = -1;
    ControlPointValue mSourcePosition;
    TrajectoryPlaybackTimeBase mSourceTimeBase;
    PlaneTransform mSourceTransform;
};

} // namespace zentcommon
