/*
 * Presents a position point in other shapes and converts writes back. Both records derive the
 * input's address from their own at setup, keep the input's latest value and calculate from it
 * when rescheduled. A write is converted into a whole point and sent to the input's address. The
 * polar record keeps no local result of a write, whereas the detail record remembers the written
 * point, so that later writes of the other coordinate build on it.
 */
#include "zentcommon/synthesis/records/PositionViewRecords.h"

#include "ostrum/base/Log.h"
#include "zentcommon/controlpoints/ControlPointKeywords.h"
#include "zentcommon/controlpoints/sets/SingleAddressSet.h"
#include "zentcommon/synthesis/records/TrajectoryRecordInputs.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zentcommon
{

namespace
{

constexpr double kDegreesPerRadian = 180.0 / std::numbers::pi;

/// The angle of (x, y) in degrees; on the y axis exactly ±90, and 0 at the origin.
float AngleInDegrees(float x, float y)
{
    // Besides giving exact right angles, this covers a negative zero in x, for which atan2 would
    // answer 180 degrees at the origin instead of 0.
    if (x == 0.0f)
        return y > 0.0f ? 90.0f : (y < 0.0f ? -90.0f : 0.0f);
    return static_cast<float>(std::atan2(double{y}, double{x}) * kDegreesPerRadian);
}

} // namespace

// --- polar position ----------------------------------------------------------------------------------------------

void PolarMatrixRowPositionCallbackRecord::SetupCallback(IControlPointValueUpdateGateway* gateway,
                                                         const ControlPointAddress& address)
{
    SyntheticCallbackRecord::SetupCallback(gateway, address);
    const auto polar = std::find(address.components.begin(), address.components.end(), KeywordToken("PolarPosition"));
    mHasInput = polar != address.components.end();
    if (!mHasInput)
    {
        OSTRUM_LOG(LogLevel::Critical, "PolarMatrixRowPositionCallbackRecord:  Inappropriate address [%s]\n",
                   address.ToText(false).CStr());
        return;
    }
    mInputAddress = address;
    // Only this token is exchanged, so the row index stays: MatrixRow PolarPosition 3 follows
    // MatrixRow Position 3.
    mInputAddress[static_cast<size_t>(polar - address.components.begin())] = KeywordToken("Position");
    (void)GetGateway().AddMixerSubscription(SingleAddressSet(mInputAddress), this);
}

void PolarMatrixRowPositionCallbackRecord::TeardownCallback()
{
    mInputAddress = ControlPointAddress();
    mHasInput = false;
    mInputValue.Clear();
    SyntheticCallbackRecord::TeardownCallback();
}

bool PolarMatrixRowPositionCallbackRecord::HandleSetValueRequest(const ControlPointValue& value)
{
    if (!mHasInput)
        return false;
    // Starts as a copy, so that a value of another type goes to the input as it came.
    ControlPointValue position = value;
    if (value.GetType() == CPV_TYPE_POINT)
    {
        const Point& polar = value.GetPoint();
        // The angle arrives in degrees, while cos and sin take radians. Radius 2 at 90 degrees
        // becomes a point at about (0, 2).
        const auto angle = static_cast<float>(double{polar.y} / kDegreesPerRadian);
        position.SetPoint(polar.x * std::cos(angle), polar.x * std::sin(angle));
    }
    (void)WriteConvertedValue(GetGateway(), mInputAddress, position, nullptr);
    return false;
}

void PolarMatrixRowPositionCallbackRecord::CalculateValue(ControlPointValue& value)
{
    // Copied first so that an unset or other non-point input shows through; a point is replaced
    // below, (3, 4) becoming radius 5 and about 53.13 degrees.
    value = mInputValue;
    if (mInputValue.GetType() != CPV_TYPE_POINT)
        return;
    const Point& p = mInputValue.GetPoint();
    // Without an overflow on the way: a radius beyond the largest float is infinite.
    value.SetPoint(std::hypot(p.x, p.y), AngleInDegrees(p.x, p.y));
}

void PolarMatrixRowPositionCallbackRecord::ControlPointValueUpdated(const ControlPointAddress& address,
                                                                    const ControlPointValue& value)
{
    if (!mHasInput || address != mInputAddress)
        return;
    mInputValue = value;
    RequestReschedule();
}

// --- point detail ------------------------------------------------------------------------------------------------

void PointDetailCallbackRecord::SetupCallback(IControlPointValueUpdateGateway* gateway,
                                              const ControlPointAddress& address)
{
    SyntheticCallbackRecord::SetupCallback(gateway, address);
    // Leaves out the third component, which names the coordinate: MatrixRow Position X 3 reads
    // MatrixRow Position 3.
    mInputAddress = ControlPointAddress{address[0], address[1], address[3]};
    // Y and Angle are the second coordinate of their points; other names select the first.
    mComponent = address[2] == KeywordToken("Y") || address[2] == KeywordToken("Angle") ? 1 : 0;
    mPoint = Point();
    mPointKnown = false;
    (void)GetGateway().AddMixerSubscription(SingleAddressSet(mInputAddress), this);
}

void PointDetailCallbackRecord::TeardownCallback()
{
    mInputAddress = ControlPointAddress();
    mComponent = 0;
    mPoint = Point();
    mPointKnown = false;
    SyntheticCallbackRecord::TeardownCallback();
}

bool PointDetailCallbackRecord::HandleSetValueRequest(const ControlPointValue& value)
{
    if (value.GetType() != CPV_TYPE_FLOAT)
        return false;
    if (!mPointKnown)
    {
        // After a non-point update mPoint still holds the old coordinates, which must not slip
        // into the new point.
        mPoint = Point();
        mPointKnown = true;
    }
    // The other coordinate is carried over: with (1, 2) known, writing 5 to Y sends (1, 5).
    Point changed = mPoint;
    (mComponent == 0 ? changed.x : changed.y) = value.GetFloat();
    ControlPointValue point;
    point.SetPoint(changed.x, changed.y);
    // Taken over only on success. A write of X followed at once by one of Y then keeps both, even
    // before the input reports back.
    if (WriteConvertedValue(GetGateway(), mInputAddress, point, this).IsSuccess())
        mPoint = changed;
    return true;
}

void PointDetailCallbackRecord::CalculateValue(ControlPointValue& value)
{
    if (mPointKnown)
        value.SetFloat(mComponent == 0 ? mPoint.x : mPoint.y);
}

void PointDetailCallbackRecord::ControlPointValueUpdated(const ControlPointAddress& address,
                                                         const ControlPointValue& value)
{
    if (address != mInputAddress)
        return;
    if (value.GetType() != CPV_TYPE_POINT)
    {
        // The coordinate keeps its last value until a point comes again.
        mPointKnown = false;
        return;
    }
    mPoint = value.GetPoint();
    mPointKnown = true;
    RequestReschedule();
}

} // namespace zentcommon
