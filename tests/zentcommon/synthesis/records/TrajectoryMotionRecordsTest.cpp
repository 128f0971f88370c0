/*
 * Checks whether a row on a trajectory counts as moving, and how the wait and fade of a glide
 * count down. The tests serve row 3 a time base, move the clock with SetTime and read what the
 * client heard. They also check that the records follow the clock only as long as time can still
 * change their values.
 */
#include "zentcommon/synthesis/records/TrajectoryMotionRecords.h"

#include "TrajectoryRecordRig.h"

#include <gtest/gtest.h>

namespace zentcommon
{
namespace
{

using testing::GlidingTimeBase;
using testing::kSecond;
using testing::PlayingTimeBase;
using testing::RowTimeBase;
using testing::TimeBaseValue;
using testing::TrajectoryRecordRig;

const ControlPointAddress kMoving = TrajectoryAddress({KeywordToken("Moving")}, 3);
const ControlPointAddress kWaitTime =
    TrajectoryAddress({KeywordToken("Active"), KeywordToken("WaitTime"), KeywordToken("Duration")}, 3);
const ControlPointAddress kFadeTime =
    TrajectoryAddress({KeywordToken("Active"), KeywordToken("FadeTime"), KeywordToken("Duration")}, 3);

TEST(MatrixRowTrajectoryMoving, IsTrueUntilTheLastPositionAndFollowsTheClockOnlyMeanwhile)
{
    TrajectoryRecordRig rig;
    rig.SetTime(100 * kSecond);
    // Served before the subscription, so the record gets its time base from the processor's answer
    // to it.
    rig.Serve(RowTimeBase(3), TimeBaseValue(PlayingTimeBase(100 * kSecond, 10 * kSecond)));
    rig.Subscribe(kMoving);
    EXPECT_EQ(rig.Value(kMoving), ControlPointValue(true));
    EXPECT_TRUE(rig.FollowsClock());

    rig.SetTime(109 * kSecond);
    EXPECT_EQ(rig.Value(kMoving), ControlPointValue(true));
    EXPECT_TRUE(rig.FollowsClock());

    // Positions stop at the duration less 1 ns: there the row has arrived.
    rig.SetTime(110 * kSecond - 1);
    EXPECT_EQ(rig.Value(kMoving), ControlPointValue(false));
    EXPECT_FALSE(rig.FollowsClock());

    // Played again, then handed to time code: the clock no longer moves it.
    rig.Serve(RowTimeBase(3), TimeBaseValue(PlayingTimeBase(110 * kSecond)));
    // The clock still reads 1 ns before this new start, and the row already counts as moving.
    // Having no duration, it would not arrive by itself.
    EXPECT_EQ(rig.Value(kMoving), ControlPointValue(true));
    EXPECT_TRUE(rig.FollowsClock());
    rig.Serve(TrajectoryAddress({KeywordToken("TimeCode"), KeywordToken("Enable")}, 3), ControlPointValue(true));
    EXPECT_EQ(rig.Value(kMoving), ControlPointValue(false));
    EXPECT_FALSE(rig.FollowsClock());

    rig.Unsubscribe(kMoving);
    // This covers the record's inputs as well as the clock: the row's time base and the time code
    // switch must be released too.
    EXPECT_TRUE(rig.processor->subscribed.empty()) << "nothing stays subscribed for a record that is gone";
}

TEST(IntroDuration, CountsDownTheWaitAndTheFadeOfAGlideAtEachPulse)
{
    TrajectoryRecordRig rig;
    rig.SetTime(100 * kSecond);
    rig.Serve(RowTimeBase(3), TimeBaseValue(GlidingTimeBase({0, 0}, {1, 1}, 102 * kSecond, 105 * kSecond)));
    rig.Subscribe(kWaitTime);
    rig.Subscribe(kFadeTime);

    struct Pulse
    {
        int64_t now;
        int64_t wait;
        int64_t fade;
        bool followsClock;
    };
    // The wait is what remains until 102 s; the fade stays at its full 3 s until then and
    // afterwards runs down to 105 s. At 103 s that gives 0 and 2 s. The clock stays subscribed
    // while either record needs it, so it is dropped only when the fade reaches 0.
    const Pulse pulses[] = {
        {100 * kSecond, 2 * kSecond, 3 * kSecond, true},
        {101 * kSecond, 1 * kSecond, 3 * kSecond, true},
        {103 * kSecond, 0, 2 * kSecond, true},
        {105 * kSecond - 1, 0, 1, true},
        {105 * kSecond, 0, 0, false},
    };
    for (const Pulse& pulse : pulses)
    {
        rig.SetTime(pulse.now);
        EXPECT_EQ(rig.Value(kWaitTime), ControlPointValue(pulse.wait)) << pulse.now;
        EXPECT_EQ(rig.Value(kFadeTime), ControlPointValue(pulse.fade)) << pulse.now;
        EXPECT_EQ(rig.FollowsClock(), pulse.followsClock) << pulse.now;
    }
}

} // namespace
} // namespace zentcommon
