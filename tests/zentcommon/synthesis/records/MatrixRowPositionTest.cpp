/*
 * Checks the position that a matrix row publishes while its time base rests, glides or plays a
 * trajectory, when it is mapped from another row, and when a client writes it. The tests feed
 * inputs through the rig's Serve, move time with SetTime and compare the published value. The
 * record takes a point from its source, transforms it, applies the row's limits, and follows the
 * clock only while time can still change the result. A write runs the other way: the point becomes
 * a time base that is sent to the processor.
 */
#include "zentcommon/synthesis/records/MatrixRowPositionCallbackRecord.h"

#include "TrajectoryRecordRig.h"
#include "support/Bytes.h"
#include "support/Flattened.h"

#include <gtest/gtest.h>

#include <new>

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

ControlPointAddress Position(int16_t row)
{
    return MatrixRowAddress({KeywordToken("Position")}, row);
}

ControlPointAddress TrajectoryInput(std::initializer_list<int16_t> keywords, int16_t row)
{
    return TrajectoryAddress(keywords, row);
}

ControlPointAddress MapFrom(std::initializer_list<int16_t> keywords, int16_t row)
{
    ControlPointAddress address = MatrixRowAddress(keywords, row);
    // The keyword goes in at index 1, behind the leading one, so the inputs of the mapping have
    // addresses apart from the row's own Scale and Offset.
    return address.WithComponentInserted(1, KeywordToken("MapFrom"));
}

constexpr int16_t kX = KeywordToken("X");
constexpr int16_t kY = KeywordToken("Y");

void ExpectPoint(const ControlPointValue& value, float x, float y, const char* when)
{
    // The type is asserted first, because the point may only be read from a value that holds one.
    // A failure leaves this helper alone, and the calling test goes on.
    ASSERT_EQ(value.GetType(), CPV_TYPE_POINT) << when;
    EXPECT_NEAR(value.GetPoint().x, x, 1e-5) << when;
    EXPECT_NEAR(value.GetPoint().y, y, 1e-5) << when;
}

TEST(MatrixRowPosition, AGlideMovesWithinTheLimitsAtEachPulseAndEndsOnItsTarget)
{
    TrajectoryRecordRig rig;
    rig.SetTime(100 * kSecond);
    rig.Serve(TrajectoryInput({KeywordToken("Minimum"), kY}, 1), ControlPointValue(-1.5f));
    // The glide starts one second from now and lasts two. At 102.5 s it has covered 1.5 / 2 = 0.75
    // of the way, so y is -1.5 and just touches the minimum; at the end y would be -2 and is held
    // at -1.5.
    rig.Serve(RowTimeBase(1), TimeBaseValue(GlidingTimeBase({0, 0}, {2, -2}, 101 * kSecond, 103 * kSecond)));
    rig.Subscribe(Position(1));
    ExpectPoint(rig.Value(Position(1)), 0, 0, "before the glide");
    // The clock is needed even before the glide starts, or nothing would make the record move once
    // second 101 comes.
    EXPECT_TRUE(rig.FollowsClock());

    rig.SetTime(102 * kSecond);
    ExpectPoint(rig.Value(Position(1)), 1, -1, "half way");
    rig.SetTime(102 * kSecond + kSecond / 2);
    ExpectPoint(rig.Value(Position(1)), 1.5f, -1.5f, "three quarters");
    rig.SetTime(103 * kSecond);
    ExpectPoint(rig.Value(Position(1)), 2, -1.5f, "at the end, held by the minimum");
    // Once the target is reached, time no longer changes the result and the record lets the clock
    // go. A changed input still recalculates the position, as the next step shows.
    EXPECT_FALSE(rig.FollowsClock());

    // A limit that arrives unset is no limit.
    rig.Serve(TrajectoryInput({KeywordToken("Minimum"), kY}, 1), ControlPointValue());
    ExpectPoint(rig.Value(Position(1)), 2, -2, "without a minimum");
    EXPECT_FALSE(rig.FollowsClock());
}

TEST(MatrixRowPosition, APlayingTrajectoryIsRotatedScaledOffsetAndLimitedAtEachPulse)
{
    TrajectoryRecordRig rig;
    rig.SetTime(100 * kSecond);
    const int16_t row = 2;
    rig.Serve(TrajectoryInput({KeywordToken("ID")}, row), ControlPointValue(int32_t{5}));
    // The expected numbers fix the order of the steps. Scale X acts on what was y, so the turn
    // comes before the scale; the offset is not doubled, so it comes after the scale; the limits
    // come last.
    rig.Serve(TrajectoryInput({KeywordToken("Rotation")}, row), ControlPointValue(90.0f));
    rig.Serve(TrajectoryInput({KeywordToken("Scale"), kX}, row), ControlPointValue(2.0f));
    rig.Serve(TrajectoryInput({KeywordToken("Offset"), kX}, row), ControlPointValue(0.5f));
    rig.Serve(TrajectoryInput({KeywordToken("Maximum"), kX}, row), ControlPointValue(2.75f));
    rig.Serve(TrajectoryInput({KeywordToken("Minimum"), kY}, row), ControlPointValue(-0.75f));
    // Six seconds long: a two-second move, a one-second wait, a three-second move.
    rig.Serve(RowTimeBase(row), TimeBaseValue(PlayingTimeBase(100 * kSecond, 6 * kSecond, 5)));
    const ControlPointAddress trajectoryPosition = TrajectoryInput({KeywordToken("Position")}, row);
    rig.Subscribe(Position(row));
    rig.Subscribe(trajectoryPosition);
    // While the trajectory is awaited the record publishes a bool as a placeholder, so code that
    // reads a point has to check the type first.
    EXPECT_EQ(rig.Value(Position(row)), ControlPointValue(false)) << "the trajectory is not known yet";
    // Each node holds its point, its wait and the duration of the move to the next node: 0 + 2 + 1
    // + 3 seconds make up the six seconds of the time base.
    rig.ServeTrajectory(5, {{{0, 0}, 0, 2 * kSecond}, {{1, 0.5f}, kSecond, 3 * kSecond}, {{-1, 2}, 0, 0}});
    ExpectPoint(rig.Value(Position(row)), 0.5f, 0, "as soon as the trajectory arrives");

    // x' = 2 y + 0.5 and y' = -x for a quarter turn; x' at most 2.75, y' at least -0.75.
    struct Pulse
    {
        int64_t now;
        float x;
        float y;
    };
    // At the last pulse 4.5 s have passed. The second move began after 3 s and lasts 3 s, so the
    // row is half way from (1, 0.5) to (-1, 2), at (0, 1.25). That becomes 2 * 1.25 + 0.5 = 3 for
    // x, held at 2.75, and 0 for y.
    const Pulse pulses[] = {
        {100 * kSecond, 0.5f, 0},                    // the first node
        {101 * kSecond, 1.0f, -0.5f},                // half way to the second
        {102 * kSecond + kSecond / 2, 1.5f, -0.75f}, // waiting at the second, held by the minimum
        {104 * kSecond + kSecond / 2, 2.75f, 0},     // half way to the third, held by the maximum
    };
    for (const Pulse& pulse : pulses)
    {
        rig.SetTime(pulse.now);
        ExpectPoint(rig.Value(Position(row)), pulse.x, pulse.y, std::to_string(pulse.now).c_str());
        // The trajectory's position is the time since its start, waits included, and not a place:
        // 2.5 s at the third pulse.
        EXPECT_EQ(rig.Value(trajectoryPosition), ControlPointValue(pulse.now - 100 * kSecond));
        EXPECT_TRUE(rig.FollowsClock());
    }

    rig.SetTime(107 * kSecond);
    ExpectPoint(rig.Value(Position(row)), 2.75f, 1, "on the last node");
    // Past the end the time is held one unit short of the length, so it stays below six seconds.
    // The last node (-1, 2) is transformed to (4.5, 1), and the maximum holds x at 2.75.
    EXPECT_EQ(rig.Value(trajectoryPosition), ControlPointValue(6 * kSecond - 1));
    EXPECT_FALSE(rig.FollowsClock()) << "a trajectory played to its end needs the clock no more";
}

TEST(MatrixRowPosition, AMappedRowShowsTheNewerSourceThroughItsOwnTransform)
{
    TrajectoryRecordRig rig;
    TrajectoryPlaybackTimeBase source;
    source.SetRestingPoint({0.5f, 0.25f});
    // cTime decides between the two time bases of a mapped row: the greater one wins, here the
    // source's 10 over the row's own 5.
    source.cTime = 10;
    rig.Serve(RowTimeBase(2), TimeBaseValue(source));
    TrajectoryPlaybackTimeBase own;
    own.SetRestingPoint({9, 9});
    own.cTime = 5;
    rig.Serve(RowTimeBase(4), TimeBaseValue(own));
    rig.Serve(MapFrom({KeywordToken("Scale"), kX}, 4), ControlPointValue(2.0f));
    rig.Serve(MapFrom({KeywordToken("Offset"), kY}, 4), ControlPointValue(1.0f));
    rig.Serve(TrajectoryInput({KeywordToken("Maximum"), kX}, 4), ControlPointValue(8.0f));
    rig.Serve(MapFrom({KeywordToken("MatrixRow")}, 4), ControlPointValue(int32_t{2}));
    rig.Subscribe(Position(4));
    // The mapping's scale and offset turn (0.5, 0.25) into (0.5 * 2, 0.25 + 1).
    ExpectPoint(rig.Value(Position(4)), 1.0f, 1.25f, "mapped from row 2");
    const ControlPointAddress sourcePosition = MapFrom({KeywordToken("Source"), KeywordToken("Position")}, 2);
    // No client subscribes to this point. Its record exists because the mapped row needs it, which
    // is why it must vanish when the mapping ends.
    EXPECT_NE(rig.gateway->GetRecord(sourcePosition), nullptr);

    // The source moves: the mapped row follows.
    source.SetRestingPoint({-1, 0});
    rig.Serve(RowTimeBase(2), TimeBaseValue(source));
    ExpectPoint(rig.Value(Position(4)), -2.0f, 1.0f, "the source moved");

    // Its own, newer time base wins, within its own limits.
    own.cTime = 20;
    // 20 beats the source's 10. The mapping's scale and offset leave the row's own point alone, or
    // (9, 9) would become (18, 10) before the limits; only the maximum of 8 for x applies.
    rig.Serve(RowTimeBase(4), TimeBaseValue(own));
    ExpectPoint(rig.Value(Position(4)), 8, 9, "its own newer point");

    // A row mapped from itself is not mapped, and lets the old source go.
    own.cTime = 1;
    rig.Serve(RowTimeBase(4), TimeBaseValue(own));
    ExpectPoint(rig.Value(Position(4)), -2.0f, 1.0f, "the source is newer again");
    // The row's own cTime is 1 here, older than the source's 10. Showing the own point therefore
    // proves that the source has left the comparison and has not just lost it.
    rig.Serve(MapFrom({KeywordToken("MatrixRow")}, 4), ControlPointValue(int32_t{4}));
    ExpectPoint(rig.Value(Position(4)), 8, 9, "mapped from itself");
    EXPECT_EQ(rig.gateway->GetRecord(sourcePosition), nullptr);
    EXPECT_EQ(rig.processor->subscribed.count(RowTimeBase(2)), 0u);

    rig.Unsubscribe(Position(4));
    // Removing the last subscription must also release the inputs that the record subscribed to
    // for itself, so neither the gateway nor the processor keeps anything.
    EXPECT_EQ(rig.gateway->GetNumRecords(), 0u);
    EXPECT_TRUE(rig.processor->subscribed.empty());
}

/// Counts its calculations, to show that inputs are gathered before one recalculation.
class CountingPositionRecord : public MatrixRowPositionCallbackRecord
{
public:
    using MatrixRowPositionCallbackRecord::MatrixRowPositionCallbackRecord;

    void CalculateValue(ControlPointValue& value) override
    {
        ++numCalculations;
        MatrixRowPositionCallbackRecord::CalculateValue(value);
    }

    // Static because the gateway makes and holds the record, and the test has no handle on it. The
    // count outlasts a rig, so a test sets it to zero before it measures.
    inline static int numCalculations = 0;
};

CallbackRecordRef MakeCountingPositionRecord(const ControlPointAddress& address,
                                             BasicControlPointValueUpdateGateway* gateway,
                                             IAutomationUpdateGateway* automationGateway, bool allowSynthetic)
{
    // Only the position of row 1 is counted. Other addresses go to the usual maker, so the inputs
    // behave as they do in the other tests.
    if (address != Position(1))
        return testing::MakeMotionRecords(address, gateway, automationGateway, allowSynthetic);
    auto* record = new (std::nothrow)
        CountingPositionRecord(automationGateway, &gateway->GetWatcherTables().GetTrajectoryWatchers());
    // The reference is taken before SetupCallback, so that the record already has an owner while
    // it is being set up.
    CallbackRecordRef ref(record);
    record->SetupCallback(gateway, address);
    return ref;
}

TEST(MatrixRowPosition, InputsOfOneBatchCauseOneRecalculation)
{
    TrajectoryRecordRig rig;
    // This has to precede Subscribe, because the subscription is what makes the record.
    rig.gateway->SetCallbackRecordMaker(&MakeCountingPositionRecord);
    TrajectoryPlaybackTimeBase resting;
    resting.SetRestingPoint({1, 1});
    rig.Serve(RowTimeBase(1), TimeBaseValue(resting));
    rig.Subscribe(Position(1));
    ExpectPoint(rig.Value(Position(1)), 1, 1, "at rest");

    // Subscribing and the first answers have already caused calculations, so the count starts
    // afresh here.
    CountingPositionRecord::numCalculations = 0;
    const int updates = rig.client.numUpdates;
    // Within the batch the changed inputs are only gathered; the record calculates and publishes
    // when EndUpdateBatch runs. The client therefore does not see the position between the two
    // limits, which would be (0.5, 1).
    rig.gateway->BeginUpdateBatch();
    rig.Serve(TrajectoryInput({KeywordToken("Maximum"), kX}, 1), ControlPointValue(0.5f));
    rig.Serve(TrajectoryInput({KeywordToken("Maximum"), kY}, 1), ControlPointValue(0.25f));
    rig.gateway->EndUpdateBatch();
    EXPECT_EQ(CountingPositionRecord::numCalculations, 1);
    EXPECT_EQ(rig.client.numUpdates, updates + 1);
    ExpectPoint(rig.Value(Position(1)), 0.5f, 0.25f, "held by both maximums");
}

TEST(MatrixRowPosition, AWrittenPositionBecomesARestingTimeBaseForTheProcessor)
{
    TrajectoryRecordRig rig;
    rig.SetTime(100 * kSecond);
    // The id is served first so that the written time base has one to carry: 7 turns up again in
    // the bytes below, although the client wrote only a point.
    rig.Serve(TrajectoryInput({KeywordToken("ID")}, 1), ControlPointValue(int32_t{7}));
    rig.Serve(TrajectoryInput({KeywordToken("Maximum"), kX}, 1), ControlPointValue(0.25f));
    rig.Subscribe(Position(1));
    EXPECT_EQ(rig.Value(Position(1)).GetType(), CPV_TYPE_UNSET) << "no time base, no position";

    EXPECT_TRUE(rig.Write(Position(1), PointValue(0.5f, -0.25f)).IsSuccess());
    ASSERT_EQ(rig.processor->writes.size(), 1u) << "the position itself is consumed";
    EXPECT_EQ(rig.processor->writes[0], RowTimeBase(1));
    const ConstRef<TrajectoryPlaybackTimeBase>& sent = rig.processor->processorValues[RowTimeBase(1)].GetTimeBase();
    ASSERT_TRUE(sent);
    // Comparing the flattened bytes also covers the fields that the write leaves at their
    // defaults, and their order. The point is sent as written, (0.5, -0.25): the maximum of 0.25
    // limits what is shown and does not enter the time base.
    EXPECT_EQ(support::Flattened(*sent), support::Hex("ffffffffffffff7f"  // idx: none
                                                      "ffffffffffffff7f"  // dur: none
                                                      "00e8764817000000"  // cTime: the processor's 100 s
                                                      "0000803f"          // rate 1
                                                      "0000003f 000080be" // the point (0.5, -0.25)
                                                      "07000000"          // trajectory 7
                                                      "08000000"          // resting on the point
                                                      "00007ac4"          // no level
                                                      "ffffffffffffff7f ffffffffffffff7f" // no glide
                                                      "0000003f 000080be"                 // from the point itself
                                                      "0000000000000000"));
    ExpectPoint(rig.Value(Position(1)), 0.25f, -0.25f, "at once, within the maximum");

    // A value that is no point sends a time base that rests nowhere.
    EXPECT_TRUE(rig.Write(Position(1), ControlPointValue(1.0f)).IsSuccess());
    const ConstRef<TrajectoryPlaybackTimeBase>& idle = rig.processor->processorValues[RowTimeBase(1)].GetTimeBase();
    ASSERT_TRUE(idle);
    // Without flags the time base has no point to rest on, yet the processor's time and the
    // trajectory id are filled in as for a real point.
    EXPECT_EQ(idle->flags, 0u);
    EXPECT_EQ(idle->cTime, static_cast<uint64_t>(100 * kSecond));
    EXPECT_EQ(idle->tid, 7);

    // The map-from form takes no writes.
    const size_t writes = rig.processor->writes.size();
    const ControlPointAddress mapped = MapFrom({KeywordToken("Source"), KeywordToken("Position")}, 1);
    rig.Subscribe(mapped);
    // The write reports success although nothing is passed on, so the status does not tell a
    // caller that it had no effect; the unchanged number of writes does.
    EXPECT_TRUE(rig.Write(mapped, PointValue(1, 1)).IsSuccess());
    EXPECT_EQ(rig.processor->writes.size(), writes);
}

} // namespace
} // namespace zentcommon
