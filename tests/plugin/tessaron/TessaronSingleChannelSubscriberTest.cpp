/*
 * Drives a subscriber that follows one channel of a processor, using a ChannelRig in place of the
 * real link. Values from the processor enter through change or ControlPointValueUpdated and show
 * up as handler calls in takeCalls or as gestures in touches.takeEvents; values set on the
 * plugin's side show up in takeWrites. Reading one of these also clears it, so tests read once to
 * discard the calls of the setup. Most tests connect first, because channel setters and recalls
 * send at once only over a live link. Changing the channel or losing the link also ends open
 * touches.
 */
#include "ChannelRig.h"
#include "support/SpdLogCapture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <random>

namespace
{

using namespace rig;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAreArray;

// Turns the addresses into text so that a failed comparison prints readable names. The callers
// compare without regard to order.
std::vector<std::string> subscribedTexts(const ChannelRig& r)
{
    std::vector<std::string> out;
    for (const ControlPointAddress& address : r.processor->subscribed)
        out.emplace_back(address.ToText(false).CStr());
    return out;
}

// The points that do not depend on the channel. They stay subscribed even when no channel is
// followed.
const std::vector<std::string> kSystemPoints = {"CueListPlayer Active Cue ID 2", "CueListPlayer Active Cue ID 3",
                                                "CueListPlayer Active Cue ID 1", "System Level"};

// Builds the complete set expected for one channel: the system points, eight matrix row points and
// five touch points. Comparing the whole set also shows that nothing of the previously followed
// channel is left subscribed.
std::vector<std::string> channelPoints(int channel)
{
    std::vector<std::string> points = kSystemPoints;
    const std::string c = std::to_string(channel);
    for (const char* prefix :
         {"MatrixRow Position ", "MatrixRow Tessaron ID A ", "MatrixRow Tessaron ID B ",
          "MatrixRow Trajectory Crossfade ", "MatrixRow Trajectory Spread ", "MatrixRow Trajectory Rate ",
          "MatrixRow Trajectory ID ", "MatrixRow Trajectory Status "})
        points.push_back(prefix + c);
    // The touch points are numbered in blocks of 32, one number per channel in each block. Channel
    // 5 gives 37, 69, 101 and 133, and channel 31 gives 63, 95, 127 and 159, so the blocks never
    // overlap.
    for (int first : {32, 64, 96, 128})
        points.push_back("Scratch Enable " + std::to_string(first + channel));
    // The number after the last block is the touch of the mix level, which is the same for every
    // channel.
    points.push_back("Scratch Enable 160");
    return points;
}

TEST(SingleChannelSubscriber, SubscribesTheFollowedChannelAndTheSystemPoints)
{
    ChannelRig r(5);
    r.connect(true);
    EXPECT_THAT(subscribedTexts(r), UnorderedElementsAreArray(channelPoints(5)));

    r.subscriber->subscribeToChannel(31);
    EXPECT_THAT(subscribedTexts(r), UnorderedElementsAreArray(channelPoints(31)));
}

// A negative index is a silent way to follow no channel, while one that is too large is logged as
// an error as well. The index -65536 + 7 is there because its low 16 bits are 7, so narrowing it
// before the check would select channel 7.
TEST(SingleChannelSubscriber, AnIndexOutsideTheChannelsFollowsNoChannelAndResets)
{
    struct Case
    {
        int index;
        bool logged;
    };
    // Below -32768 an index would be cut to a real channel if only the upper bound were checked.
    for (const Case c : {Case{40000, true}, Case{-1, false}, Case{-65536 + 7, false}, Case{-32769, false}})
    {
        support::SpdLogCapture log;
        ChannelRig r(3);
        r.connect(true);
        r.subscriber->takeCalls();
        r.subscriber->subscribeToChannel(c.index);
        EXPECT_EQ(r.subscriber->getChannel(), -1) << c.index;
        EXPECT_THAT(subscribedTexts(r), UnorderedElementsAreArray(kSystemPoints)) << c.index;
        // The reset runs through the handlers in this fixed order with neutral values, so a view
        // clears itself by the same path that fills it. There is no call for the position, the
        // crossfade or the mix level.
        EXPECT_THAT(r.subscriber->takeCalls(),
                    ElementsAre("selection -1 -1", "mapName A ", "mapName B ", "trajectory -1", "trajectoryName ",
                                "state -1", "spread 0", "rate 0"))
            << c.index;
        EXPECT_EQ(log.Count("error: Index out-of-bounds (40000)"), c.logged ? 1u : 0u);
    }
}

TEST(SingleChannelSubscriber, EachIncomingValueCallsItsHandler)
{
    struct Case
    {
        ControlPointAddress address;
        ControlPointValue value;
        // An empty list means that the value is dropped without any call.
        std::vector<std::string> calls;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // NaN is dropped wherever it is tried, but an infinite crossfade is passed on. Spread arrives
    // as a fraction and is reported times 100, so 0.5 gives 50, and -90 is raised to 0. A value of
    // the wrong type is mostly ignored, but for a map or a trajectory id something that is no
    // integer counts as no selection, -1. Players 1, 2 and 3 stand for the system, mix and channel
    // snapshots.
    const std::vector<Case> cases = {
        {Points::position(2), pointValue(1.5f, -2.0f), {"position 1.5 -2"}},
        {Points::position(2), pointValue(nan, 0.0f), {}},
        {Points::position(2), ControlPointValue(1.0f), {}},
        {Points::mapA(2), ControlPointValue(int32_t{5}), {"selection 5 -1", "mapName A "}},
        {Points::mapB(2), ControlPointValue("seven"), {"selection -1 -1", "mapName B "}},
        {Points::crossfade(2), ControlPointValue(0.25f), {"crossfade 0.25"}},
        {Points::crossfade(2), ControlPointValue(nan), {}},
        {Points::crossfade(2), ControlPointValue(inf), {"crossfade inf"}},
        {Points::spread(2), ControlPointValue(0.5f), {"spread 50"}},
        {Points::spread(2), ControlPointValue(-90.0f), {"spread 0"}},
        {Points::spread(2), ControlPointValue(nan), {}},
        {Points::spread(2), ControlPointValue(int32_t{1}), {}},
        {Points::rate(2), ControlPointValue(-3.5f), {"rate -3.5"}},
        {Points::trajectoryId(2), ControlPointValue(int32_t{4}), {"trajectory 4", "trajectoryName "}},
        {Points::trajectoryId(2), ControlPointValue(), {"trajectory -1", "trajectoryName "}},
        {Points::trajectoryState(2), ControlPointValue(int32_t{2}), {"state 2"}},
        {Points::trajectoryState(2), ControlPointValue(2.0f), {}},
        {Points::cueListPlayer(1), ControlPointValue(int32_t{1200}), {"systemSnapshot 1200"}},
        {Points::cueListPlayer(2), ControlPointValue(int32_t{901}), {"mixSnapshot 901"}},
        {Points::cueListPlayer(3), ControlPointValue(int32_t{3000}), {"channelSnapshot 3000"}},
        {Points::cueListPlayer(3), ControlPointValue(true), {}},
        {Points::mixLevel(), ControlPointValue(-12.5f), {"mixLevel -12.5"}},
        {Points::mixLevel(), ControlPointValue(nan), {}},
        {Points::channelName(2), ControlPointValue("Vocals"), {}},
    };
    for (const Case& c : cases)
    {
        // Every case gets a new rig, so a map chosen in one case cannot appear in the selection of
        // the next: map A set to 5 reports "5 -1" because map B is still unset.
        ChannelRig r(2);
        r.connect(true);
        r.subscriber->takeCalls();
        r.change(c.address, c.value);
        EXPECT_EQ(r.subscriber->takeCalls(), c.calls) << c.address.ToText(false).CStr();
        // Sending a received value back would let the plugin and the processor answer each other,
        // so no handler may cause a write.
        EXPECT_THAT(r.takeWrites(), IsEmpty()) << "a value from the processor goes back";
    }
}

TEST(SingleChannelSubscriber, AnUnknownPlayerOrTouchSubjectIsLoggedAndIgnored)
{
    support::SpdLogCapture log;
    ChannelRig r(0);
    r.subscriber->takeCalls();
    // These values are handed straight to the subscriber because it does not subscribe to these
    // addresses. Player 4 lies past the three known ones, touch 5 lies below the first block at
    // 32, and touch 161 lies just past the mix level at 160.
    r.subscriber->ControlPointValueUpdated(Points::cueListPlayer(4), ControlPointValue(int32_t{1000}));
    r.subscriber->ControlPointValueUpdated(Points::touch(int16_t{5}), ControlPointValue(true));
    r.subscriber->ControlPointValueUpdated(Points::touch(int16_t{161}), ControlPointValue(true));
    EXPECT_THAT(r.subscriber->takeCalls(), IsEmpty());
    EXPECT_EQ(log.Count("warning: Unknown cuelistplayer id (4)"), 1u);
    EXPECT_EQ(log.Count("warning: Invalid touch subject: INVALID"), 2u);
    EXPECT_THAT(r.touches.takeEvents(), IsEmpty());
}

// A position needs at least one selected map and a crossfade needs both, while the other channel
// setters only need a channel. The mix level depends on neither and is sent even when no channel
// is followed.
TEST(SingleChannelSubscriber, SettersSendOnlyWhatTheChannelAllows)
{
    ChannelRig r(4);
    r.connect(true);

    r.subscriber->setPosition(10.0f, 20.0f);
    r.subscriber->setCrossfade(0.5f);
    EXPECT_THAT(r.takeWrites(), IsEmpty()) << "no map selected";

    r.change(Points::mapB(4), ControlPointValue(int32_t{2}));
    r.subscriber->setPosition(10.0f, 20.0f);
    r.subscriber->setCrossfade(0.5f);
    EXPECT_THAT(r.takeWrites(), ElementsAre("MatrixRow Position 4 = 10 20")) << "crossfade needs both maps";

    r.change(Points::mapA(4), ControlPointValue(int32_t{1}));
    r.subscriber->setCrossfade(-1.0f);
    // Setters take and send the spread as a fraction, unlike the handler, which reports it times
    // 100.
    r.subscriber->setSpread(0.0905f);
    r.subscriber->setRate(2.0f);
    r.subscriber->setTrajectoryState(TrajectoryState::Pause);
    r.subscriber->setMixLevel(-6.0f);
    EXPECT_THAT(r.takeWrites(), ElementsAre("MatrixRow Trajectory Crossfade 4 = -1",
                                            "MatrixRow Trajectory Spread 4 = 0.0905", "MatrixRow Trajectory Rate 4 = 2",
                                            "MatrixRow Trajectory Status 4 = 1", "System Level = -6"));

    r.subscriber->subscribeToChannel(-1);
    r.subscriber->setPosition(1.0f, 1.0f);
    r.subscriber->setCrossfade(0.0f);
    r.subscriber->setSpread(0.5f);
    r.subscriber->setRate(1.0f);
    r.subscriber->setTrajectoryState(TrajectoryState::Play);
    r.subscriber->setMixLevel(0.0f);
    EXPECT_THAT(r.takeWrites(), ElementsAre("System Level = 0")) << "no channel row -1 is ever written";
    // The setter keeps the state locally even when there is no channel to send it to. Following
    // channel -1 had reset it, so Play can only come from the call above.
    EXPECT_EQ(r.subscriber->getTrajectoryState(), TrajectoryState::Play);
}

// While the processor reports a touch on a subject, the plugin must not write that subject, or the
// two sides would pull the value back and forth. The touch also counts as one gesture, from the
// first true to the false.
TEST(SingleChannelSubscriber, AProcessorTouchHoldsTheSetterBackAndMakesOneGesture)
{
    struct Case
    {
        TouchSubject subject;
        std::function<void(TessaronSingleChannelSubscriber&)> set;
    };
    const std::vector<Case> cases = {
        {TouchSubject::XY, [](auto& s) { s.setPosition(1.0f, 2.0f); }},
        {TouchSubject::CROSSFADE, [](auto& s) { s.setCrossfade(0.5f); }},
        {TouchSubject::SPREAD, [](auto& s) { s.setSpread(0.5f); }},
        {TouchSubject::RATE, [](auto& s) { s.setRate(0.5f); }},
    };
    for (const Case& c : cases)
    {
        ChannelRig r(6);
        r.connect(true);
        // Both maps are selected so that position and crossfade would be sent otherwise, which
        // leaves the touch as the reason for holding them back.
        r.change(Points::mapA(6), ControlPointValue(int32_t{1}));
        r.change(Points::mapB(6), ControlPointValue(int32_t{2}));
        const std::string subject(touchSubjectText(c.subject));

        r.change(Points::touch(c.subject, 6), ControlPointValue(true));
        // A repeated true must not open a second gesture, hence the single "begin" expected below.
        r.change(Points::touch(c.subject, 6), ControlPointValue(true));
        c.set(*r.subscriber);
        EXPECT_THAT(r.takeWrites(), IsEmpty()) << subject;
        EXPECT_THAT(r.touches.takeEvents(), ElementsAre("begin 6 " + subject));

        r.change(Points::touch(c.subject, 6), ControlPointValue(false));
        c.set(*r.subscriber);
        // Exactly one write shows that the value held back earlier is discarded and not sent later
        // along with the new one.
        EXPECT_EQ(r.takeWrites().size(), 1u) << subject;
        EXPECT_THAT(r.touches.takeEvents(), ElementsAre("end 6 " + subject));
    }
}

// Touch 160 is reported under channel 0 although channel 9 is followed. Unlike the four channel
// subjects, the mix level can still be set while it is touched.
TEST(SingleChannelSubscriber, TheMixLevelTouchIsChannelZerosWhateverTheChannelAndDoesNotHoldTheMixLevel)
{
    ChannelRig r(9);
    r.connect(true);
    r.change(Points::touch(int16_t{160}), ControlPointValue(true));
    EXPECT_THAT(r.touches.takeEvents(), ElementsAre("begin 0 MIXLEVEL"));
    r.subscriber->setMixLevel(3.0f);
    EXPECT_THAT(r.takeWrites(), ElementsAre("System Level = 3"));

    r.subscriber->subscribeToChannel(10);
    EXPECT_THAT(r.touches.takeEvents(), IsEmpty()) << "a channel change leaves the mix level's touch alone";
}

// Changing the channel ends the touches of the old channel but leaves the mix level's open, since
// that one belongs to no channel. Losing the link ends everything, because no release could arrive
// any more.
TEST(SingleChannelSubscriber, TouchesEndWithTheLinkAndWithTheChannel)
{
    ChannelRig r(1);
    r.connect(true);
    r.change(Points::touch(TouchSubject::XY, 1), ControlPointValue(true));
    r.change(Points::touch(TouchSubject::RATE, 1), ControlPointValue(true));
    r.change(Points::touch(int16_t{160}), ControlPointValue(true));
    r.touches.takeEvents();

    r.subscriber->subscribeToChannel(1);
    EXPECT_THAT(r.touches.takeEvents(), IsEmpty()) << "selecting the same channel again";

    r.subscriber->subscribeToChannel(2);
    EXPECT_THAT(r.touches.takeEvents(), ElementsAre("end 1 XY", "end 1 RATE"));
    EXPECT_FALSE(r.subscriber->isTouchedByProcessor(TouchSubject::XY));

    r.change(Points::touch(TouchSubject::SPREAD, 2), ControlPointValue(true));
    r.touches.takeEvents();
    r.connect(false);
    // The mix level touch began while channel 1 was followed and has lasted through the change to
    // channel 2, so it ends only here.
    EXPECT_THAT(r.touches.takeEvents(), ElementsAre("end 2 SPREAD", "end 0 MIXLEVEL"));

    r.connect(true);
    r.change(Points::touch(TouchSubject::CROSSFADE, 2), ControlPointValue(true));
    r.touches.takeEvents();
    // The unset value that a vanished point delivers ends its touch too.
    r.subscriber->ControlPointValueUpdated(Points::touch(TouchSubject::CROSSFADE, 2), ControlPointValue());
    EXPECT_THAT(r.touches.takeEvents(), ElementsAre("end 2 CROSSFADE"));
}

TEST(SingleChannelSubscriber, GesturesAlternateAndNoneStaysOpenOverRandomRuns)
{
    // The fixed seed gives the same sequence in every run, so a failure can be repeated by its run
    // number.
    std::mt19937 random(20261229);
    for (int run = 0; run < 20; ++run)
    {
        ChannelRig r(static_cast<int>(random() % 3));
        r.connect(true);
        std::map<std::pair<int, std::string>, bool> open;
        const auto check = [&]
        {
            for (const std::string& event : r.touches.takeEvents())
            {
                std::istringstream fields(event);
                std::string what, subject;
                int channel = 0;
                fields >> what >> channel >> subject;
                // Looking up a new key inserts false, so the first event for a channel and subject
                // has to be a "begin".
                bool& isOpen = open[{channel, subject}];
                // A "begin" is valid only on a closed gesture and an "end" only on an open one, so
                // the two flags must differ. ASSERT leaves just this lambda, and the run goes on.
                ASSERT_NE(isOpen, what == "begin") << "run " << run << ": " << event;
                isOpen = what == "begin";
            }
        };
        bool connected = true;
        for (int step = 0; step < 200; ++step)
        {
            switch (random() % 8)
            {
                // Gives -1 to 2, so runs also pass through following no channel and through
                // choosing the same channel again.
                case 0: r.subscriber->subscribeToChannel(static_cast<int>(random() % 4) - 1); break;
                case 1:
                    connected = !connected;
                    r.connect(connected);
                    break;
                default:
                {
                    const auto subject = static_cast<TouchSubject>(1 + random() % 5);
                    const int channel = r.subscriber->getChannel();
                    // Touches are sent only for a followed channel over a live link, as a
                    // processor could send them. Otherwise the step does nothing.
                    if (channel >= 0 && connected)
                        r.change(Points::touch(subject, static_cast<int16_t>(channel)),
                                 ControlPointValue(random() % 2 == 0));
                }
            }
            check();
        }
        // The final disconnect must close whatever the random steps left open. If the link is
        // already down, nothing may be open by then.
        r.connect(false);
        check();
        for (const auto& [key, isOpen] : open)
            EXPECT_FALSE(isOpen) << "run " << run << ": gesture left open on " << key.first << " " << key.second;
    }
}

// A recall made while disconnected is kept for the next connection, and a newer one for the same
// player replaces it. The limit is inclusive: after 10000 ms the recall 1003 is still sent, after
// 10001 ms it is dropped, so an old recall does not change the mix long after it was asked for.
TEST(SingleChannelSubscriber, OfRecallsMadeWhileDisconnectedOnlyTheLastIsSentAndOnlyWithinTenSeconds)
{
    struct Case
    {
        int64_t waitMillis;
        std::vector<std::string> sent;
    };
    for (const Case& c : {Case{0, {"CueListPlayer Active Cue ID 2 = 1003"}},
                          Case{10000, {"CueListPlayer Active Cue ID 2 = 1003"}}, Case{10001, {}}})
    {
        ChannelRig r(0);
        for (int id : {1001, 1002, 1003})
            r.subscriber->recallMixSnapshot(id);
        EXPECT_THAT(r.takeWrites(), IsEmpty());
        // Moves the rig's own clock forward, so the test needs no real waiting.
        r.nowMillis += c.waitMillis;
        r.connect(true);
        EXPECT_EQ(r.takeWrites(), c.sent) << c.waitMillis;
        // A second connection at the same clock time shows that the kept recall was cleared when
        // it was sent, and did not merely expire.
        r.connect(false);
        r.connect(true);
        EXPECT_THAT(r.takeWrites(), IsEmpty()) << "sent once";
    }
}

// The player numbers match those of the incoming values: 1 for the system, 2 for the mix and 3 for
// the channel. With a live link nothing is held back or merged, so the writes keep the order of
// the calls.
TEST(SingleChannelSubscriber, RecallsWhileConnectedGoOutAtOnceEachPlayerToItsAddress)
{
    ChannelRig r(0);
    r.connect(true);
    r.subscriber->recallSystemSnapshot(900);
    r.subscriber->recallMixSnapshot(1000);
    r.subscriber->recallChannelSnapshot(1100);
    EXPECT_THAT(r.takeWrites(),
                ElementsAre("CueListPlayer Active Cue ID 1 = 900", "CueListPlayer Active Cue ID 2 = 1000",
                            "CueListPlayer Active Cue ID 3 = 1100"));
}

} // namespace
