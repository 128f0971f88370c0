#pragma once

#include "ostrum/message/Geometry.h"
#include "zentcommon/synthesis/CallbackRecord.h"

#include <cstdint>

/// Other views of a matrix row's position, MatrixRow Position r: in polar form, and one coordinate at a time. Each
/// follows its input and turns a write into a write of the input. Dispatch thread only.
namespace zentcommon
{

/// MatrixRow PolarPosition r: the position as (radius, angle in degrees), the angle counted from the x axis towards
/// the y axis. A value that is no point passes unchanged in both directions.
class PolarMatrixRowPositionCallbackRecord : public SyntheticCallbackRecord
{
public:
    /// The address must hold PolarPosition; otherwise the record logs it and follows nothing.
    void SetupCallback(IControlPointValueUpdateGateway* gateway, const ControlPointAddress& address) override;
    void TeardownCallback() override;

    /// Writes the position that the polar point names; consumes the write.
    bool HandleSetValueRequest(const ControlPointValue& value) override;
    void CalculateValue(ControlPointValue& value) override;
    void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;

private:
    ControlPointAddress mInputAddress;
    bool mHasInput = false;
    ControlPointValue mInputValue;
};

/// MatrixRow Position X r, … Y r, MatrixRow PolarPosition Radius r and … Angle r: one coordinate (float) of the
/// point of MatrixRow Position r or MatrixRow PolarPosition r; unset while that is no point.
class PointDetailCallbackRecord : public SyntheticCallbackRecord
{
public:
    void SetupCallback(IControlPointValueUpdateGateway* gateway, const ControlPointAddress& address) override;
    void TeardownCallback() override;

    /// A float replaces this coordinate of the last known point (of (0, 0) when none is known) and the point is
    /// written to the input; the write of the coordinate itself goes on upstream as well. Anything else is dropped.
    bool HandleSetValueRequest(const ControlPointValue& value) override;
    void CalculateValue(ControlPointValue& value) override;
    void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;

private:
    ControlPointAddress mInputAddress;
    /// 0 for x or radius, 1 for y or angle.
    int32_t mComponent = 0;
    Point mPoint;
    bool mPointKnown = false;
};

} // namespace zentcommon
