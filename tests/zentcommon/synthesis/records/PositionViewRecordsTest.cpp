/*
 * Checks the points that show a matrix row's position in another form: as radius and angle, or as
 * one coordinate. Reading starts from the row's time base, which the tests serve with a resting
 * point, and ends at what the client hears. Writing runs back the same way: the view's value
 * becomes a new resting point in a time base sent to the processor.
 */
#include "zentcommon/synthesis/records/PositionViewRecords.h"

#include "TrajectoryRecordRig.h"

#include <gtest/gtest.h>

namespace zentcommon
{
namespace
{

using testing::PlayingTimeBase;
using testing::PointValue;
using testing::RecordingSubscriber;
using testing::RowTimeBase;
using testing::TimeBaseValue;
using testing::TrajectoryRecordRig;

const ControlPointAddress kPosition = MatrixRowAddress({KeywordToken("Position")}, 1);
const ControlPointAddress kPolar = MatrixRowAddress({KeywordToken("PolarPosition")}, 1);
const ControlPointAddress kX = MatrixRowAddress({KeywordToken("Position"), KeywordToken("X")}, 1);
const ControlPointAddress kY = MatrixRowAddress({KeywordToken("Position"), KeywordToken("Y")}, 1);
const ControlPointAddress kRadius = MatrixRowAddress({KeywordToken("PolarPosition"), KeywordToken("Radius")}, 1);
const ControlPointAddress kAngle = MatrixRowAddress({KeywordToken("PolarPosition"), KeywordToken("Angle")}, 1);

ControlPointValue RestingOn(float x, float y)
{
    TrajectoryPlaybackTimeBase timeBase;
    timeBase.SetRestingPoint({x, y});
    return TimeBaseValue(timeBase);
}

TEST(PolarMatrixRowPosition, GivesRadiusAndDegreesAndEachCoordinateOnItsOwn)
{
    TrajectoryRecordRig rig;
    for (const ControlPointAddress& address : {kPolar, kX, kY, kRadius, kAngle})
        rig.Subscribe(address);
    struct Case
    {
        Point position;
        float radius;
        float angle;
    };
    // The angle is in degrees from the positive x axis towards positive y: (0, -2) gives -90, and
    // (3, 4) gives radius 5 and atan2(4, 3), about 53.13. The origin has angle 0, and the negative
    // x axis is 180, not -180.
    const Case cases[] = {
        {{0, 0}, 0, 0}, {{0, -2}, 2, -90}, {{0, 3}, 3, 90}, {{3, 4}, 5, 53.130102f}, {{-1, 0}, 1, 180},
    };
    for (const Case& c : cases)
    {
        rig.Serve(RowTimeBase(1), RestingOn(c.position.x, c.position.y));
        const ControlPointValue polar = rig.Value(kPolar);
        // The polar value travels as an ordinary point, with the radius in x and the angle in y.
        // The ASSERT keeps GetPoint from being called on another type.
        ASSERT_EQ(polar.GetType(), CPV_TYPE_POINT);
        EXPECT_FLOAT_EQ(polar.GetPoint().x, c.radius) << c.position.x << "," << c.position.y;
        EXPECT_FLOAT_EQ(polar.GetPoint().y, c.angle) << c.position.x << "," << c.position.y;
        EXPECT_EQ(rig.Value(kX), ControlPointValue(c.position.x));
        EXPECT_EQ(rig.Value(kY), ControlPointValue(c.position.y));
        EXPECT_FLOAT_EQ(rig.Value(kRadius).GetFloat(), c.radius);
        EXPECT_FLOAT_EQ(rig.Value(kAngle).GetFloat(), c.angle);
    }

    // A row on a trajectory that is not known has no position: the polar view passes that on.
    rig.Serve(RowTimeBase(1), TimeBaseValue(PlayingTimeBase(0)));
    // The answer is a boolean false, which differs from the unset value of a row that rests
    // nowhere.
    EXPECT_EQ(rig.Value(kPolar), ControlPointValue(false));
}

TEST(PolarMatrixRowPosition, AWrittenPolarPointMovesTheRow)
{
    TrajectoryRecordRig rig;
    rig.Subscribe(kPolar);
    EXPECT_TRUE(rig.Write(kPolar, PointValue(2, 90)).IsSuccess());
    const ConstRef<TrajectoryPlaybackTimeBase>& sent = rig.processor->processorValues[RowTimeBase(1)].GetTimeBase();
    ASSERT_TRUE(sent);
    // The cosine of 90 degrees is not exactly 0 in floating point, so x is compared with a
    // tolerance.
    EXPECT_NEAR(sent->pt.x, 0, 1e-6);
    EXPECT_FLOAT_EQ(sent->pt.y, 2);
    EXPECT_EQ(rig.processor->writes, std::vector<ControlPointAddress>{RowTimeBase(1)}) << "only the time base leaves";

    // The writer is not told its own write; another client hears where the row went.
    RecordingSubscriber other(rig.gateway.GetItemPointer());
    // The processor is not asked to answer here, so the value has to come at once from what the
    // gateway already holds.
    ASSERT_TRUE(rig.gateway->AddMixerSubscription(SingleAddressSet(kPolar), &other).IsSuccess());
    ASSERT_NE(other.Last(kPolar), nullptr);
    EXPECT_FLOAT_EQ(other.Last(kPolar)->GetPoint().x, 2);
    EXPECT_FLOAT_EQ(other.Last(kPolar)->GetPoint().y, 90);
}

TEST(PointDetail, AWrittenCoordinateKeepsTheOtherAndGoesUpstreamToo)
{
    TrajectoryRecordRig rig;
    rig.Serve(RowTimeBase(1), TimeBaseValue(TrajectoryPlaybackTimeBase())); // resting nowhere
    rig.Subscribe(kX);
    EXPECT_EQ(rig.Value(kX).GetType(), CPV_TYPE_UNSET);

    // Y was never known: it is 0.
    EXPECT_TRUE(rig.Write(kX, ControlPointValue(0.75f)).IsSuccess());
    // Held through a pointer because it is set again after the second write, which a reference
    // would not allow.
    const ConstRef<TrajectoryPlaybackTimeBase>* sent = &rig.processor->processorValues[RowTimeBase(1)].GetTimeBase();
    ASSERT_TRUE(*sent);
    EXPECT_EQ((*sent)->pt, (Point{0.75f, 0}));
    // Order matters in this comparison: the time base goes first, then the coordinate itself,
    // which a polar write does not send.
    EXPECT_EQ(rig.processor->writes, (std::vector<ControlPointAddress>{RowTimeBase(1), kX}));
    // Read from the record, because the client made this write and is not told of it.
    EXPECT_EQ(*rig.gateway->GetCallbackRecordValue(kX), ControlPointValue(0.75f));

    rig.Serve(RowTimeBase(1), RestingOn(1, 2));
    rig.Subscribe(kY);
    EXPECT_TRUE(rig.Write(kY, ControlPointValue(-0.5f)).IsSuccess());
    sent = &rig.processor->processorValues[RowTimeBase(1)].GetTimeBase();
    ASSERT_TRUE(*sent);
    // X stays at the served 1 and only Y changes from 2 to -0.5.
    EXPECT_EQ((*sent)->pt, (Point{1, -0.5f}));
    EXPECT_EQ(rig.Value(kX), ControlPointValue(1.0f));

    // What is no float is dropped.
    const size_t writes = rig.processor->writes.size();
    // An integer 3 is not converted to 3.0. The write reports success, so only the unchanged
    // number of writes shows the drop.
    EXPECT_TRUE(rig.Write(kY, ControlPointValue(int32_t{3})).IsSuccess());
    EXPECT_EQ(rig.processor->writes.size(), writes);
}

} // namespace
} // namespace zentcommon
