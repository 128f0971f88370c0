/*
 * These tests check the record that adds a running trajectory to a matrix row's own crossfade,
 * spread and level. The row's trajectory ID and time base say which trajectory runs and since
 * when, and the rig's clock gives the position in it. The record interpolates between the nodes at
 * that position, adds the row's base value and clamps the sum to the parameter's range.
 */
#include "zentcommon/synthesis/records/EffectiveTrajectoryParameterCallbackRecord.h"

#include "TrajectoryRecordRig.h"

#include <gtest/gtest.h>

namespace zentcommon
{
namespace
{

using testing::kSecond;
using testing::PlayingTimeBase;
using testing::RowTimeBase;
using testing::TimeBaseValue;
using testing::TrajectoryRecordRig;

constexpr int16_t kRow = 2;

// The name has to be a known keyword, because the lookup result is dereferenced unchecked.
ControlPointAddress Effective(const char* parameter)
{
    return TrajectoryAddress({KeywordToken("Active"), *FindKeywordToken(parameter)}, kRow);
}

ControlPointAddress Base(const char* parameter)
{
    return TrajectoryAddress({*FindKeywordToken(parameter)}, kRow);
}

TEST(EffectiveTrajectoryParameter, AddsTheTrajectoryAtItsPositionWithinTheParametersRange)
{
    TrajectoryRecordRig rig;
    rig.SetTime(100 * kSecond);
    rig.Serve(TrajectoryAddress({KeywordToken("ID")}, kRow), ControlPointValue(int32_t{4}));
    // Play starts at the rig's present time of 100 s, so 101 s and 103 s below are one and three
    // seconds into the trajectory. Its four seconds are the two of waiting and the two of moving.
    rig.Serve(RowTimeBase(kRow), TimeBaseValue(PlayingTimeBase(100 * kSecond, 4 * kSecond, 4)));
    rig.Serve(Base("Crossfade"), ControlPointValue(0.5f));
    rig.Serve(Base("Level"), ControlPointValue(-85.0f));
    for (const char* parameter : {"Crossfade", "Spread", "Level"})
        rig.Subscribe(Effective(parameter));
    // Without the trajectory the row's own values pass unchanged; the spread has none.
    EXPECT_EQ(rig.Value(Effective("Crossfade")), ControlPointValue(0.5f));
    EXPECT_EQ(rig.Value(Effective("Level")), ControlPointValue(-85.0f));
    EXPECT_EQ(rig.Value(Effective("Spread")).GetType(), CPV_TYPE_UNSET);

    // Waits two seconds at the first node, then moves for two seconds to the second.
    rig.ServeTrajectory(4, {{.position = {0, 0},
                             .waitNanos = 2 * kSecond,
                             .moveNanos = 2 * kSecond,
                             .crossfade = 0.25f,
                             .spread = 0.5f,
                             .level = -10},
                            {.position = {1, 1}, .crossfade = -0.75f, .spread = 1, .level = 0}});
    // One second in, the first node still waits: crossfade is 0.25 + 0.5 = 0.75 and level is -10 -
    // 85 = -95, clamped to -90.
    rig.SetTime(101 * kSecond);
    EXPECT_EQ(rig.Value(Effective("Crossfade")), ControlPointValue(0.75f));
    EXPECT_EQ(rig.Value(Effective("Spread")), ControlPointValue(0.5f)) << "the trajectory's own, without a base";
    EXPECT_EQ(rig.Value(Effective("Level")), ControlPointValue(-90.0f)) << "-95 dB is below the range";

    // One of the two seconds of movement has passed, so the spread is midway between 0.5 and 1.
    rig.SetTime(103 * kSecond);
    EXPECT_FLOAT_EQ(rig.Value(Effective("Crossfade")).GetFloat(), 0.25f) << "half way from 0.25 to -0.75, plus 0.5";
    EXPECT_FLOAT_EQ(rig.Value(Effective("Spread")).GetFloat(), 0.75f);
    // -0.25 from the trajectory and -0.9 make -1.15, clamped to -1. The new base takes effect
    // without a clock step.
    rig.Serve(Base("Crossfade"), ControlPointValue(-0.9f));
    EXPECT_EQ(rig.Value(Effective("Crossfade")), ControlPointValue(-1.0f));

    // Writes change nothing.
    const size_t writes = rig.processor->writes.size();
    EXPECT_TRUE(rig.Write(Effective("Crossfade"), ControlPointValue(0.0f)).IsSuccess());
    EXPECT_EQ(rig.processor->writes.size(), writes);
    EXPECT_EQ(rig.Value(Effective("Crossfade")), ControlPointValue(-1.0f));
}

} // namespace
} // namespace zentcommon
