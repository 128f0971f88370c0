/*
 * Computes the position of a matrix row from its own time base, which gives a resting point or a
 * trajectory, or from the position of another row mapped onto this one. Updates are sorted into
 * trajectory inputs and map-from inputs, and the stored ones lead to a reschedule.
 * RecalculateValue publishes the unset value while there is nothing to compute from; otherwise
 * CalculateValue lets the newer time base decide between the row itself and its source. Each point
 * passes the row's limits before it is published, and a client's write becomes a new resting time
 * base.
 */
#include "zentcommon/synthesis/records/MatrixRowPositionCallbackRecord.h"

#include "zentcommon/controlpoints/ControlPointKeywords.h"
#include "zentcommon/controlpoints/sets/ListAddressSet.h"
#include "zentcommon/synthesis/BasicControlPointValueUpdateGateway.h"
#include "zentcommon/synthesis/records/TrajectoryRecordInputs.h"

#include <algorithm>
#include <cmath>

namespace zentcommon
{

namespace
{

constexpr double kRadiansPerDegree = 0.017453292519943295;

constexpr int16_t kMatrixRow = KeywordToken("MatrixRow");
constexpr int16_t kTrajectory = KeywordToken("Trajectory");
constexpr int16_t kMapFrom = KeywordToken("MapFrom");
constexpr int16_t kX = KeywordToken("X");
constexpr int16_t kY = KeywordToken("Y");

float RadiansFrom(const ControlPointValue& degrees)
{
    // The product is formed in double and narrowed once at the end: 180 degrees become about
    // 3.14159.
    return static_cast<float>(double{degrees.GetFloat(0.0f)} * kRadiansPerDegree);
}

/// The field of an X or Y address, or null for another axis.
float* AxisField(const ControlPointAddress& address, float& x, float& y)
{
    if (address[3] == kX)
        return &x;
    return address[3] == kY ? &y : nullptr;
}

/// Offset, Scale and Rotation of a transform. False for another third token or axis.
bool StoreTransformInput(const ControlPointAddress& address, const ControlPointValue& value, PlaneTransform& transform)
{
    const int16_t kind = address[2];
    if (kind == KeywordToken("Rotation"))
    {
        transform.rotation = RadiansFrom(value);
        // The cached matrix contains rotation and scale, so a change to either must mark it stale.
        transform.Invalidate();
        return true;
    }
    if (kind == KeywordToken("Offset"))
    {
        // Offsets are added outside the cached matrix, so no invalidation is needed here.
        float* field = AxisField(address, transform.offsetX, transform.offsetY);
        if (field)
            *field = value.GetFloat(0.0f);
        return field != nullptr;
    }
    if (kind == KeywordToken("Scale"))
    {
        float* field = AxisField(address, transform.scaleX, transform.scaleY);
        if (field)
        {
            *field = value.GetFloat(1.0f);
            transform.Invalidate();
        }
        return field != nullptr;
    }
    return false;
}

ListAddressSet SourceInputs(int32_t row)
{
    // The cast keeps the number because SetSourceRow lets no row above INT16_MAX through.
    const auto source = static_cast<int16_t>(row);
    return ListAddressSet{
        MatrixRowAddress({kMapFrom, KeywordToken("Source"), KeywordToken("Position")}, source),
        TrajectoryAddress({KeywordToken("TimeBase")}, source),
    };
}

} // namespace

// --- transforms --------------------------------------------------------------------------------------------------

Point PlaneTransform::Apply(const Point& p)
{
    // Sine and cosine are computed only after a change, not for each point.
    if (mMatrixStale)
    {
        const float cosine = std::cos(rotation);
        const float sine = std::sin(rotation);
        mMatrix = {scaleX * cosine, scaleX * sine, -scaleY * sine, scaleY * cosine};
        mMatrixStale = false;
    }
    // The point is turned first, then scaled along each axis, then shifted. With a rotation of 90
    // degrees, scales of 2 and 3 and no offset, (1, 0) turns to (0, -1) and ends at (0, -3).
    return Point{mMatrix[0] * p.x + mMatrix[1] * p.y + offsetX, mMatrix[2] * p.x + mMatrix[3] * p.y + offsetY};
}

Point PlaneLimits::Clamp(const Point& p) const
{
    // std::clamp requires low <= high, and the limits arrive one at a time, so they may cross for
    // a while. The upper limit wins then: a minimum of 5 with a maximum of 2 gives 2.
    const auto clamp = [](float v, float low, float high) { return low <= high ? std::clamp(v, low, high) : high; };
    return Point{clamp(p.x, minimumX, maximumX), clamp(p.y, minimumY, maximumY)};
}

// --- the record --------------------------------------------------------------------------------------------------

MatrixRowPositionCallbackRecord::MatrixRowPositionCallbackRecord(IAutomationUpdateGateway* automationGateway,
                                                                 SharedWatcherTable* trajectoryWatchers)
    : mTrajectory(automationGateway, trajectoryWatchers, this)
{
}

void MatrixRowPositionCallbackRecord::SetupCallback(IControlPointValueUpdateGateway* gateway,
                                                    const ControlPointAddress& address)
{
    TimeBasedSyntheticCallbackRecord::SetupCallback(gateway, address);
    // The row must be known before the subscription below, since incoming time bases are matched
    // against it.
    mRow = address.GetIndex(0, 0);
    mTakesWrites = address[1] == KeywordToken("Position");

    ListAddressSet inputs{
        TrajectoryAddress({KeywordToken("TimeCode"), KeywordToken("Enable")}, mRow),
        TrajectoryAddress({KeywordToken("ID")}, mRow),
        TrajectoryAddress({KeywordToken("TimeBase")}, mRow),
        TrajectoryAddress({KeywordToken("Rotation")}, mRow),
        TrajectoryAddress({KeywordToken("Offset"), kX}, mRow),
        TrajectoryAddress({KeywordToken("Offset"), kY}, mRow),
        TrajectoryAddress({KeywordToken("Scale"), kX}, mRow),
        TrajectoryAddress({KeywordToken("Scale"), kY}, mRow),
        TrajectoryAddress({KeywordToken("Minimum"), kX}, mRow),
        TrajectoryAddress({KeywordToken("Minimum"), kY}, mRow),
        TrajectoryAddress({KeywordToken("Maximum"), kX}, mRow),
        TrajectoryAddress({KeywordToken("Maximum"), kY}, mRow),
        TrajectoryAddress({KeywordToken("Position")}, mRow),
    };
    // Only a record that takes writes can have a source row. For the others mSourceRow stays -1
    // and the mapping branches never apply.
    if (mTakesWrites)
    {
        for (const ControlPointAddress& mapFrom : {
                 MatrixRowAddress({kMapFrom, kMatrixRow}, mRow),
                 MatrixRowAddress({kMapFrom, KeywordToken("Rotation")}, mRow),
                 MatrixRowAddress({kMapFrom, KeywordToken("Offset"), kX}, mRow),
                 MatrixRowAddress({kMapFrom, KeywordToken("Offset"), kY}, mRow),
                 MatrixRowAddress({kMapFrom, KeywordToken("Scale"), kX}, mRow),
                 MatrixRowAddress({kMapFrom, KeywordToken("Scale"), kY}, mRow),
             })
            (void)inputs.GetAddresses().Append(mapFrom);
    }
    // Last: the gateway hands over the values it holds from inside the subscription.
    (void)GetGateway().AddMixerSubscription(inputs, this);
}

void MatrixRowPositionCallbackRecord::ResetRow()
{
    mTrajectory.SetTrajectoryIndex(-1);
    mTimeBase.Reset();
    mTrajectoryPosition.Clear();
    mRow = -1;
    mTakesWrites = false;
    // Fresh transforms and limits, so that nothing set for this row carries over to the next
    // setup.
    mTransform = PlaneTransform();
    mLimits = PlaneLimits();
    mSourceRow = -1;
    mSourcePosition.Clear();
    mSourceTimeBase.Reset();
    mSourceTransform = PlaneTransform();
    mTimeCodeEnabled = false;
}

void MatrixRowPositionCallbackRecord::TeardownCallback()
{
    ResetRow();
    TimeBasedSyntheticCallbackRecord::TeardownCallback();
}

void MatrixRowPositionCallbackRecord::TrajectoryChanged()
{
    RecalculateHoldingReference();
}

void MatrixRowPositionCallbackRecord::ControlPointValueUpdated(const ControlPointAddress& address,
                                                               const ControlPointValue& value)
{
    // A clock tick is no input of the row. The base handles it alone, without the reschedule
    // below.
    if (address == GetSystemTimeBaseAddress())
    {
        TimeBasedSyntheticCallbackRecord::ControlPointValueUpdated(address, value);
        return;
    }
    // An input that the store does not recognise, such as an unknown axis, changes no state and so
    // causes no recalculation.
    if (address[0] == kMatrixRow && address[1] == kTrajectory && !StoreTrajectoryInput(address, value))
        return;
    if (address[0] == kMatrixRow && address[1] == kMapFrom && !StoreMapFromInput(address, value))
        return;
    RequestReschedule();
}

bool MatrixRowPositionCallbackRecord::StoreTrajectoryInput(const ControlPointAddress& address,
                                                           const ControlPointValue& value)
{
    const int16_t kind = address[2];
    if (kind == KeywordToken("Minimum") || kind == KeywordToken("Maximum"))
    {
        const bool minimum = kind == KeywordToken("Minimum");
        float* field = minimum ? AxisField(address, mLimits.minimumX, mLimits.minimumY)
                               : AxisField(address, mLimits.maximumX, mLimits.maximumY);
        // A limit without a usable number falls back to the unlimited end of its side, so a
        // cleared minimum stops limiting.
        if (field)
            *field = value.GetFloat(minimum ? -PlaneLimits::kNone : PlaneLimits::kNone);
        return field != nullptr;
    }
    if (kind == KeywordToken("TimeCode"))
        mTimeCodeEnabled = value.GetBool();
    else if (kind == KeywordToken("TimeBase"))
    {
        // The row's own time base and the source's arrive under the same tokens, and only the row
        // index tells them apart. One that fits neither row is dropped.
        const int16_t row = address.GetIndex(0);
        if (row == mRow)
            StoreTimeBase(mTimeBase, value);
        else if (mSourceRow >= 0 && row == mSourceRow)
            StoreTimeBase(mSourceTimeBase, value);
    }
    else if (kind == KeywordToken("Position"))
        mTrajectoryPosition = value;
    else if (kind == KeywordToken("ID"))
        mTrajectory.SetTrajectoryIndex(value.GetInt32(0));
    else
        return StoreTransformInput(address, value, mTransform);
    return true;
}

bool MatrixRowPositionCallbackRecord::StoreMapFromInput(const ControlPointAddress& address,
                                                        const ControlPointValue& value)
{
    const int16_t kind = address[2];
    if (kind == KeywordToken("Source"))
    {
        // Only the present source is heard. A position from a row that has since been replaced
        // would otherwise be mapped as if it came from the new one.
        if (mSourceRow >= 0 && address[4] == mSourceRow)
            mSourcePosition = value;
        return true;
    }
    if (kind == kMatrixRow)
    {
        SetSourceRow(value.GetInt32(-1));
        return true;
    }
    return StoreTransformInput(address, value, mSourceTransform);
}

void MatrixRowPositionCallbackRecord::SetSourceRow(int32_t row)
{
    // A row cannot be its own source, and a number above INT16_MAX does not fit an address
    // component. Both count as no source, so 40000 becomes -1.
    if (row < 0 || row == mRow || row > INT16_MAX)
        row = -1;
    // Naming the same source again keeps its stored position and time base.
    if (row == mSourceRow)
        return;
    IControlPointValueUpdateGateway& gateway = GetGateway();
    if (mSourceRow >= 0)
        (void)gateway.RemoveMixerSubscription(SourceInputs(mSourceRow), this);
    // What the old source said is no longer true of the new one.
    mSourceRow = row;
    // Cleared before the new subscription, which can deliver the new source's values at once.
    // Clearing afterwards would throw these away.
    mSourcePosition.Clear();
    mSourceTimeBase.Reset();
    if (row >= 0)
        (void)gateway.AddMixerSubscription(SourceInputs(row), this);
}

bool MatrixRowPositionCallbackRecord::GetMappedSourcePosition(Point& position)
{
    if (mSourceRow < 0 || mSourcePosition.GetType() != CPV_TYPE_POINT)
        return false;
    // The source's transform comes first and this row's limits second, so a mapped point cannot
    // leave the limits either.
    position = mLimits.Clamp(mSourceTransform.Apply(mSourcePosition.GetPoint()));
    return true;
}

bool MatrixRowPositionCallbackRecord::HasPositionInputs() const
{
    if (HasPositionSource(mTimeBase))
        return true;
    // A source's time base alone is not enough: its position must have arrived as a point, the
    // same condition that GetMappedSourcePosition checks.
    return HasPositionSource(mSourceTimeBase) && mSourceRow >= 0 && mSourcePosition.GetType() == CPV_TYPE_POINT;
}

bool MatrixRowPositionCallbackRecord::IsValueCalculable() const
{
    return HasPositionInputs() && TimeBasedSyntheticCallbackRecord::IsValueCalculable();
}

void MatrixRowPositionCallbackRecord::RecalculateValue()
{
    if (!HasPositionInputs())
    {
        // The unset value is published directly, because IsValueCalculable is false here and
        // CalculateValue has nothing to work with.
        SetDirty(false);
        SetCallbackValue(GetUnsetControlPointValue());
    }
    // Leaves the clock when nothing moves, and computes nothing more without inputs.
    TimeBasedSyntheticCallbackRecord::RecalculateValue();
}

bool MatrixRowPositionCallbackRecord::IsTimeDependent(int64_t now) const
{
    // Only the row's own segment needs the clock. A moving source sends its positions as updates,
    // and each of them asks for a reschedule.
    return mTimeBase.HasSegment() && static_cast<uint64_t>(now) < static_cast<uint64_t>(mTimeBase.segmentEndTime);
}

void MatrixRowPositionCallbackRecord::PublishPointAt(const Point& target, ControlPointValue& value) const
{
    Point point;
    mTimeBase.GetPointAtTime(point, target, GetNow());
    // The limits come after the segment, so they hold for the points along the way and not just
    // for the target.
    point = mLimits.Clamp(point);
    value.SetPoint(point.x, point.y);
}

void MatrixRowPositionCallbackRecord::CalculateValue(ControlPointValue& value)
{
    constexpr auto kNoTime = static_cast<uint64_t>(TrajectoryPlaybackTimeBase::kNoTime);
    Point point;
    // The later creation time wins, and a tie goes to the source: with both at 100 the source is
    // used, with the row's own at 101 the row is. A row without a time base of its own yields to
    // any source that has one. If the source has no point yet, the row's own time base is used
    // after all.
    if (mSourceTimeBase.cTime != kNoTime && (mTimeBase.cTime == kNoTime || mTimeBase.cTime <= mSourceTimeBase.cTime) &&
        GetMappedSourcePosition(point))
    {
        value.SetPoint(point.x, point.y);
        return;
    }
    // Without a playing trajectory, or before its position has arrived as a 64-bit integer, the
    // time base's own point is used. It is not transformed; only points read from a trajectory
    // are.
    if (!IsPlayingTrajectory(mTimeBase) || mTrajectoryPosition.GetType() != CPV_TYPE_INT64)
    {
        if (mTimeBase.GetPoint(point).IsError())
            value.SetBool(false);
        else
            PublishPointAt(point, value);
        return;
    }
    const auto position = static_cast<uint64_t>(mTrajectoryPosition.GetInt64());
    if (mTrajectory.GetPositionAtTime(TrajectoryClockFor(mTimeCodeEnabled), position, mTimeBase.dur, point).IsError())
    {
        // A false value, rather than a point, says that the trajectory gave no position.
        value.SetBool(false);
        return;
    }
    PublishPointAt(mTransform.Apply(point), value);
}

bool MatrixRowPositionCallbackRecord::HandleSetValueRequest(const ControlPointValue& value)
{
    if (!mTakesWrites)
        return false;
    IControlPointValueUpdateGateway& gateway = GetGateway();
    TrajectoryPlaybackTimeBase resting;
    // Stamped with the current time, the write outranks a source whose time base is older, until
    // that source gets a newer one.
    resting.cTime = static_cast<uint64_t>(gateway.GetCurrentSystemTime());
    // The time base keeps naming the row's present trajectory although the row now rests.
    resting.tid = mTrajectory.GetTrajectoryIndex();
    // A value that is not a point still makes a time base, but one without a resting point.
    if (value.GetType() == CPV_TYPE_POINT)
        resting.SetRestingPoint(value.GetPoint());
    ControlPointValue timeBase;
    timeBase.SetTimeBase(GetTrajectoryPlaybackTimeBaseFromPool(resting));
    // Without a time base from the pool there is nothing to send, and the row's state stays as it
    // was.
    if (!timeBase.GetTimeBase())
        return false;
    if (WriteConvertedValue(gateway, TrajectoryAddress({KeywordToken("TimeBase")}, mRow), timeBase, this).IsSuccess())
    {
        // Taken over only after the write has succeeded, so a failed write leaves the old movement
        // in place.
        mTimeBase = resting;
        // Recalculated once the gateway has applied the write, so that the limits have the last word.
        RequestReschedule();
        if (BasicControlPointValueUpdateGateway* basic = GetBasicGateway())
            basic->ScheduleBatchEnding(this);
    }
    return false;
}

} // namespace zentcommon
