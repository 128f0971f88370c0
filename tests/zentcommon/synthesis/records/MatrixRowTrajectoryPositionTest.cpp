/*
 * Checks what a matrix row reports as its position and percent while it plays a trajectory, and
 * what writing those points does. A PlayingRow serves the trajectory number, the time base and the
 * nodes through the shared rig. SetTime and Serve then push changes through the gateway, and the
 * tests compare what the client last heard. Seeks run the other way: Write enters at the gateway,
 * and Sent reads the time base that reached the processor.
 */
#include "zentcommon/synthesis/records/MatrixRowTrajectoryPositionCallbackRecord.h"

#include "TrajectoryRecordRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zentcommon
{
namespace
{

using testing::kSecond;
using testing::PlayingTimeBase;
using testing::RowTimeBase;
using testing::TimeBaseValue;
using testing::TrajectoryRecordRig;

constexpr int16_t kRow = 6;
constexpr int64_t kLength = 10 * kSecond;
constexpr int64_t kStart = 100 * kSecond;

const ControlPointAddress kPosition = TrajectoryAddress({KeywordToken("Position")}, kRow);
const ControlPointAddress kPercent = TrajectoryAddress({KeywordToken("PositionPercent")}, kRow);
const ControlPointAddress kActivePosition = TrajectoryAddress({KeywordToken("Active"), KeywordToken("Position")}, kRow);
const ControlPointAddress kActivePercent =
    TrajectoryAddress({KeywordToken("Active"), KeywordToken("PositionPercent")}, kRow);
const ControlPointAddress kTimeCodeEnable = TrajectoryAddress({KeywordToken("TimeCode"), KeywordToken("Enable")}, kRow);
const ControlPointAddress kTimeCodeCount{KeywordToken("System"), KeywordToken("TimeCode"), KeywordToken("Count")};

/// Row 6 plays trajectory 3, ten seconds from its first node to its last.
struct PlayingRow : TrajectoryRecordRig
{
    explicit PlayingRow(const TrajectoryPlaybackTimeBase& timeBase)
    {
        SetTime(kStart);
        // PlayingTimeBase leaves its tid at 1, yet the nodes below go to the watcher of trajectory
        // 3, so this served number decides which trajectory the row follows.
        Serve(TrajectoryAddress({KeywordToken("ID")}, kRow), ControlPointValue(int32_t{3}));
        Serve(RowTimeBase(kRow), TimeBaseValue(timeBase));
        // Subscribing comes before the nodes because ServeTrajectory asserts that a watcher
        // exists, and one exists only after a record has attached to it.
        for (const ControlPointAddress& address : {kPosition, kPercent, kActivePosition, kActivePercent})
            Subscribe(address);
        // The move times add up to kLength, 4 s + 6 s. The last node has none, since nothing
        // follows it.
        ServeTrajectory(3, {{{0, 0}, 0, 4 * kSecond}, {{1, 1}, 0, 6 * kSecond}, {{2, 2}, 0, 0}});
    }

    /// What the record last sent the processor as the row's time base.
    TrajectoryPlaybackTimeBase Sent()
    {
        // A missing time base gives a default one, so a seek that sent nothing fails in the
        // comparisons instead of dereferencing null.
        const ConstRef<TrajectoryPlaybackTimeBase>& sent = processor->processorValues[RowTimeBase(kRow)].GetTimeBase();
        return sent ? *sent : TrajectoryPlaybackTimeBase();
    }
};

TEST(MatrixRowTrajectoryPosition, LoopsIntoTheTrajectoryWhileTheActiveFormsCountThePlayback)
{
    PlayingRow rig(PlayingTimeBase(kStart)); // endless: it loops
    struct Pulse
    {
        int64_t now;
        int64_t position;
        float percent;
    };
    // Position is the elapsed time modulo the length: 23 s after the start gives 23 - 2 * 10 = 3 s
    // and 0.3. The wrap falls exactly on kLength. One nanosecond earlier the position is still
    // kLength - 1, while its fraction already rounds to 1 as a float.
    const Pulse pulses[] = {
        {kStart, 0, 0.0f},
        {kStart + 4 * kSecond, 4 * kSecond, 0.4f},
        {kStart + kLength - 1, kLength - 1, static_cast<float>(static_cast<double>(kLength - 1) / kLength)},
        {kStart + kLength, 0, 0.0f},
        {kStart + 2 * kLength + 3 * kSecond, 3 * kSecond, 0.3f},
    };
    for (const Pulse& pulse : pulses)
    {
        rig.SetTime(pulse.now);
        EXPECT_EQ(rig.Value(kPosition), ControlPointValue(pulse.position)) << pulse.now;
        EXPECT_EQ(rig.Value(kPercent), ControlPointValue(pulse.percent)) << pulse.now;
        // Not wrapped: the last pulse gives 23 s here against 3 s for the plain position.
        EXPECT_EQ(rig.Value(kActivePosition), ControlPointValue(pulse.now - kStart)) << pulse.now;
        EXPECT_EQ(rig.Value(kActivePercent), ControlPointValue(0.0f)) << "an endless playback has no fraction";
        EXPECT_TRUE(rig.FollowsClock());
    }

    // Resting on a point, the row is on no trajectory.
    TrajectoryPlaybackTimeBase resting;
    resting.SetRestingPoint({1, 1});
    rig.Serve(RowTimeBase(kRow), TimeBaseValue(resting));
    EXPECT_EQ(rig.Value(kPosition).GetType(), CPV_TYPE_UNSET);
    EXPECT_EQ(rig.Value(kActivePercent).GetType(), CPV_TYPE_UNSET);
    EXPECT_FALSE(rig.FollowsClock());
}

TEST(MatrixRowTrajectoryPosition, TimeCodeDrivesThePositionAndStandsOnTheEndBeyondIt)
{
    PlayingRow rig(PlayingTimeBase(kStart, kLength));
    // Served before time code is enabled, so the processor already has a count to answer with when
    // the record asks for it. At 30 frames a second, 75 frames are a quarter of the ten seconds.
    rig.Serve(kTimeCodeCount, ControlPointValue(int32_t{75})); // 2.5 s
    rig.Serve(kTimeCodeEnable, ControlPointValue(true));
    EXPECT_FALSE(rig.FollowsClock()) << "time code, not the clock, moves the row";
    EXPECT_EQ(rig.Value(kPosition), ControlPointValue(int64_t{2500000000}));
    EXPECT_EQ(rig.Value(kPercent), ControlPointValue(0.25f));

    // 360 frames are 12 s, two past the end. The plain position stops at the full kLength and does
    // not wrap, while the active position goes on to 12 s.
    rig.Serve(kTimeCodeCount, ControlPointValue(int32_t{30 * 12}));
    EXPECT_EQ(rig.Value(kPosition), ControlPointValue(kLength));
    EXPECT_EQ(rig.Value(kPercent), ControlPointValue(1.0f));
    EXPECT_EQ(rig.Value(kActivePosition), ControlPointValue(12 * kSecond));

    // Seeks are the time code's now.
    const size_t writes = rig.processor->writes.size();
    // The write still reports success, so the unchanged number of writes is what shows that it was
    // dropped.
    EXPECT_TRUE(rig.Write(kPosition, ControlPointValue(int64_t{kSecond})).IsSuccess());
    EXPECT_EQ(rig.processor->writes.size(), writes);

    rig.Serve(kTimeCodeEnable, ControlPointValue(false));
    // The count is subscribed only while time code is enabled; afterwards the row goes back to
    // following the clock.
    EXPECT_EQ(rig.processor->subscribed.count(kTimeCodeCount), 0u);
    EXPECT_TRUE(rig.FollowsClock());
}

TEST(MatrixRowTrajectoryPosition, ASeekMovesTheTimeBaseSoThatItPlaysOnFromThere)
{
    // Three seconds into a playback that began at kStart. While moving, idx is the start time, so
    // a seek to position p at rate r must send now - p / r.
    const int64_t now = kStart + 3 * kSecond;
    struct Case
    {
        const char* what;
        TrajectoryPlaybackTimeBase before;
        ControlPointAddress address;
        ControlPointValue written;
        int64_t idx;
        bool moving;
    };
    // With kIsMoving cleared, idx holds the position itself and not a start time, here 2 s.
    TrajectoryPlaybackTimeBase stopped = PlayingTimeBase(kStart, kLength);
    stopped.flags &= ~uint32_t{TrajectoryPlaybackTimeBase::kIsMoving};
    stopped.idx = 2 * kSecond;
    TrajectoryPlaybackTimeBase halfRate = PlayingTimeBase(kStart, kLength);
    halfRate.SetRate(0.5f);
    // At half rate 4 s of trajectory take 8 s to play, hence now - 8 s. Targets are limited to 0
    // through kLength - 1, so kLength + 5 gives now - (kLength - 1); -2 and NaN both become 0,
    // which gives now. The played out row ended at kStart, 3 s ago: it stays still and takes the
    // position itself as idx.
    const Case cases[] = {
        {"playing", PlayingTimeBase(kStart, kLength), kPosition, ControlPointValue(7 * kSecond), now - 7 * kSecond,
         true},
        {"percent", PlayingTimeBase(kStart, kLength), kPercent, ControlPointValue(0.5f), now - 5 * kSecond, true},
        {"beyond the end", PlayingTimeBase(kStart, kLength), kPosition, ControlPointValue(kLength + 5),
         now - kLength + 1, true},
        {"before the start", PlayingTimeBase(kStart, kLength), kPercent, ControlPointValue(-2.0f), now, true},
        {"no number", PlayingTimeBase(kStart, kLength), kPercent,
         ControlPointValue(std::numeric_limits<float>::quiet_NaN()), now, true},
        {"half rate", halfRate, kPosition, ControlPointValue(4 * kSecond), now - 8 * kSecond, true},
        {"stopped", stopped, kPosition, ControlPointValue(6 * kSecond), 6 * kSecond, false},
        {"played out", PlayingTimeBase(kStart - kLength, kLength), kPosition, ControlPointValue(kSecond), kSecond,
         false},
    };
    for (const Case& c : cases)
    {
        // A new rig for each case, so that neither the time base nor the list of writes carries
        // over from the seek before.
        PlayingRow rig(c.before);
        rig.SetTime(now);
        EXPECT_TRUE(rig.Write(c.address, c.written).IsSuccess()) << c.what;
        const TrajectoryPlaybackTimeBase sent = rig.Sent();
        EXPECT_EQ(sent.idx, c.idx) << c.what;
        EXPECT_EQ(sent.IsMoving(), c.moving) << c.what;
        EXPECT_EQ(sent.dur, static_cast<uint64_t>(kLength)) << c.what;
        EXPECT_EQ(sent.GetRate(), c.before.GetRate()) << c.what;
        // A position write leaves the gateway as a changed time base, not as a write to the
        // position point.
        EXPECT_EQ(rig.processor->writes.back(), RowTimeBase(kRow)) << c.what;
        EXPECT_EQ(rig.Value(kActivePosition), ControlPointValue(sent.GetPositionAtTime(now)))
            << c.what << ": the record hears its own seek";
    }

    // The active forms tell where the playback is, and cannot be set.
    PlayingRow rig(PlayingTimeBase(kStart, kLength));
    const size_t writes = rig.processor->writes.size();
    EXPECT_TRUE(rig.Write(kActivePosition, ControlPointValue(kSecond)).IsSuccess());
    EXPECT_EQ(rig.processor->writes.size(), writes);
}

} // namespace
} // namespace zentcommon
