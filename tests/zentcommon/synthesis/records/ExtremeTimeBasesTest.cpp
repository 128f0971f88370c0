/*
 * Runs the computed trajectory points of one matrix row on time bases full of NaN, infinities and
 * times at the ends of the int64_t range. For each such time base a fresh rig is served its
 * inputs, subscribes the points, and then moves through extreme clock times while equally extreme
 * positions are written. No resulting position is compared, since most inputs have no meaningful
 * answer. The test asks only that the calls return, that writes succeed and that each point ends
 * with a plausible value type.
 */
#include "TrajectoryRecordRig.h"
#include "support/Bytes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zentcommon
{
namespace
{

using testing::GlidingTimeBase;
using testing::kSecond;
using testing::PlayingTimeBase;
using testing::PointValue;
using testing::RowTimeBase;
using testing::TimeBaseValue;
using testing::TrajectoryRecordRig;

constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// Takes its time base by value, so a temporary can be altered and returned inside the initializer
// list below.
TrajectoryPlaybackTimeBase WithRate(TrajectoryPlaybackTimeBase timeBase, float rate)
{
    timeBase.SetRate(rate);
    return timeBase;
}

// Fills the whole flattened form with one byte value, which reaches fields the named helpers do
// not set. Unflatten must accept any such pattern. With 0xFF, for instance, a four-byte float
// reads as NaN and an eight-byte signed integer as -1.
TrajectoryPlaybackTimeBase FromBytes(uint8_t fill)
{
    const support::Bytes bytes(TrajectoryPlaybackTimeBase::kFlattenedSize, fill);
    TrajectoryPlaybackTimeBase timeBase;
    EXPECT_TRUE(timeBase.Unflatten(bytes.data(), static_cast<uint32_t>(bytes.size())).IsSuccess());
    return timeBase;
}

std::vector<TrajectoryPlaybackTimeBase> ExtremeTimeBases()
{
    // The last two arguments lie 2^64 - 2 apart, so their plain int64_t difference would overflow,
    // and both points carry a NaN coordinate.
    TrajectoryPlaybackTimeBase nanGlide = GlidingTimeBase({kNaN, 0}, {0, kNaN}, kMin, kMax - 1);
    nanGlide.odB = -1050;
    // Here the end lies before the start, which gives a negative span that is again too wide for
    // int64_t.
    TrajectoryPlaybackTimeBase backwards = GlidingTimeBase({0, 0}, {1, 1}, kMax - 1, kMin);
    TrajectoryPlaybackTimeBase waitsForever = PlayingTimeBase(0, 10 * kSecond);
    waitsForever.posWaitEndTime = kMax;
    TrajectoryPlaybackTimeBase nanLevel = GlidingTimeBase({0, 0}, {1, 1}, 0, kSecond);
    nanLevel.odB = kNaN;
    return {
        WithRate(PlayingTimeBase(0), kNaN),
        WithRate(PlayingTimeBase(kMin, 0), kInfinity),
        WithRate(PlayingTimeBase(kMax - 1, 1), -kInfinity),
        WithRate(PlayingTimeBase(kMin + 1), -1e30f),
        WithRate(PlayingTimeBase(1, std::numeric_limits<uint64_t>::max()), 1e-30f),
        PlayingTimeBase(kMax - 1, 0),
        nanGlide,
        backwards,
        waitsForever,
        nanLevel,
        FromBytes(0xFF),
        FromBytes(0x00),
        FromBytes(0x80),
    };
}

TEST(TrajectoryRecords, ExtremeAndNonsenseTimeBasesNeitherTrapNorLoop)
{
    const int16_t row = 1;
    const ControlPointAddress subscribed[] = {
        MatrixRowAddress({KeywordToken("Position")}, row),
        MatrixRowAddress({KeywordToken("PolarPosition")}, row),
        MatrixRowAddress({KeywordToken("Position"), KeywordToken("X")}, row),
        TrajectoryAddress({KeywordToken("Position")}, row),
        TrajectoryAddress({KeywordToken("PositionPercent")}, row),
        TrajectoryAddress({KeywordToken("Active"), KeywordToken("Position")}, row),
        TrajectoryAddress({KeywordToken("Active"), KeywordToken("PositionPercent")}, row),
        TrajectoryAddress({KeywordToken("Moving")}, row),
        TrajectoryAddress({KeywordToken("Active"), KeywordToken("WaitTime"), KeywordToken("Duration")}, row),
        TrajectoryAddress({KeywordToken("Active"), KeywordToken("FadeTime"), KeywordToken("Duration")}, row),
        TrajectoryAddress({KeywordToken("Active"), KeywordToken("Spread")}, row),
    };
    // The clock visits both ends of the range and the values next to zero, where differences from
    // the time bases' own extremes overflow most easily.
    const int64_t pulses[] = {kMin, -1, 0, 1, kSecond, kMax - 1, kMax};
    for (const TrajectoryPlaybackTimeBase& timeBase : ExtremeTimeBases())
    {
        String text;
        SCOPED_TRACE(timeBase.ToString(text).GetCharacters());
        // A new rig for each time base keeps cached values and clock subscriptions of one case out
        // of the next.
        TrajectoryRecordRig rig;
        rig.Serve(TrajectoryAddress({KeywordToken("ID")}, row), ControlPointValue(int32_t{2}));
        rig.Serve(TrajectoryAddress({KeywordToken("Rotation")}, row), ControlPointValue(kNaN));
        rig.Serve(TrajectoryAddress({KeywordToken("Scale"), KeywordToken("X")}, row), ControlPointValue(kInfinity));
        rig.Serve(RowTimeBase(row), TimeBaseValue(timeBase));
        for (const ControlPointAddress& address : subscribed)
            rig.Subscribe(address);
        // The number 2 matches the ID served for the row above. The points arrive after the
        // subscriptions, so the records must also cope with having a time base before they have a
        // trajectory.
        rig.ServeTrajectory(2, {{{0, 0}, std::numeric_limits<uint64_t>::max(), 3}, {{1, 1}, 0, kMax}, {{2, 2}}});
        for (const int64_t now : pulses)
        {
            rig.SetTime(now);
            // Seeking has to turn these targets into a new time base; an absurd target must still
            // be accepted, not rejected or trapped on.
            EXPECT_TRUE(rig.Write(TrajectoryAddress({KeywordToken("PositionPercent")}, row), ControlPointValue(1e30f))
                            .IsSuccess());
            EXPECT_TRUE(
                rig.Write(TrajectoryAddress({KeywordToken("Position")}, row), ControlPointValue(kMin)).IsSuccess());
            EXPECT_TRUE(rig.Write(MatrixRowAddress({KeywordToken("PolarPosition")}, row), PointValue(kInfinity, kNaN))
                            .IsSuccess());
            // What the processor answers to those writes is the same nonsense again.
            rig.Serve(RowTimeBase(row), TimeBaseValue(timeBase));
        }
        // The last pulse was at kMax, so this also makes the clock jump far backwards before the
        // values are read.
        rig.SetTime(kSecond);
        for (const ControlPointAddress& address : subscribed)
        {
            const uint8_t type = rig.Value(address).GetType();
            // Unset is allowed because a record may find no value in such input; the value itself
            // is left unchecked.
            EXPECT_TRUE(type == CPV_TYPE_UNSET || type == CPV_TYPE_BOOL || type == CPV_TYPE_FLOAT ||
                        type == CPV_TYPE_POINT || type == CPV_TYPE_INT64)
                << address.ToText(false).CStr();
        }
    }
}

} // namespace
} // namespace zentcommon
