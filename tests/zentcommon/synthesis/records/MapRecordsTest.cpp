/*
 * Checks the level, triset name and status points that are computed from Tessaron maps, with the
 * real gateways on both links and fakes only at their far ends. Map entries enter through MapRig's
 * Deliver as automation replies, row inputs enter through Serve as changes of the processor, and
 * the results are read back from a recording subscriber. A map counts as loaded only once Pong has
 * answered a ping that an earlier Deliver collected, so batches come before the pong. The expected
 * levels are worked out by hand: the position's weight in a triset, its square root as amplitude,
 * then decibels.
 */
#include "../../watchers/MapFixture.h"
#include "TrajectoryRecordRig.h"
#include "support/FakeClock.h"
#include "zentcommon/gateways/AutomationStack.h"
#include "zentcommon/synthesis/records/FadingValueCallbackRecords.h"
#include "zentcommon/synthesis/records/MatrixLevelCallbackRecord.h"
#include "zentcommon/synthesis/records/TessaronMapRecords.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace zentcommon
{
namespace
{

using testing::ClockedProcessor;
using testing::kSecond;
using testing::LinkEntry;
using testing::LinkPath;
using testing::NodeEntry;
using testing::NodePath;
using testing::PointValue;
using testing::RecordingSubscriber;
using testing::TimeBaseValue;
using testing::TrisetEntry;
using testing::TrisetPath;

constexpr int16_t kRow = 1;

ControlPointAddress LevelAddress(int16_t output)
{
    return {KeywordToken("MatrixRow"), KeywordToken("Output"), KeywordToken("Level"), kRow, output};
}

ControlPointAddress MapIndexAddress(bool mapB)
{
    return {KeywordToken("MatrixRow"), KeywordToken("Tessaron"), KeywordToken("ID"),
            mapB ? KeywordToken("B") : KeywordToken("A"), kRow};
}

ControlPointAddress PositionAddress()
{
    return {KeywordToken("MatrixRow"), KeywordToken("Position"), kRow};
}

ControlPointAddress ActiveAddress(const int16_t parameter)
{
    return TrajectoryAddress({KeywordToken("Active"), parameter}, kRow);
}

ControlPointAddress TrisetNameAddress()
{
    return {KeywordToken("MatrixRow"), KeywordToken("Active"), KeywordToken("Triset"),
            KeywordToken("Name"),      KeywordToken("A"),      kRow};
}

/// Tessaron Status 0 reports map 1.
ControlPointAddress StatusAddress()
{
    return {KeywordToken("Tessaron"), KeywordToken("Status"), 0};
}

/// Synthetic records only for the map-based points; the row's position and parameters are the processor's.
CallbackRecordRef MakeMapRecords(const ControlPointAddress& address, BasicControlPointValueUpdateGateway* gateway,
                                 IAutomationUpdateGateway* automationGateway, bool allowSynthetic)
{
    // The factory may build a synthetic record only for these three codes. For any other address
    // it is called with false, so the point is left to the fake processor, which is what lets a
    // test set Position or Spread directly with Serve instead of supplying the time bases behind
    // them.
    const int32_t code = GetControlPointAddressInfo(address).synP;
    const bool mapBased = code == 3 || code == 17 || code == 32;
    return GetCallbackRecordFromPool(address, gateway, automationGateway, allowSynthetic && mapBased);
}

/// A time base without a level: the crosspoint follows the maps.
TrajectoryPlaybackTimeBase FollowTheMaps()
{
    TrajectoryPlaybackTimeBase timeBase;
    timeBase.odB = TrajectoryPlaybackTimeBase::kNoLevelDecibels;
    return timeBase;
}

using Entries = std::vector<std::pair<std::string, MessageRef>>;

/// Records that lose their inputs when the link goes leave the row's motion then, on a link that is already gone:
/// those removals reach nobody.
class MapProcessor : public ClockedProcessor
{
public:
    status_t RemoveMixerSubscription(const IControlPointAddressSet& addresses,
                                     IControlPointValueSubscriber* subscriber) override
    {
        // The flag has to go false before the gateway is told that its link is gone. Removals made
        // during that teardown then end here with success and do not enter the base class.
        return connected ? ClockedProcessor::RemoveMixerSubscription(addresses, subscriber) : kSuccess;
    }
};

/// The real chains of both links: a basic control-point gateway with the record factory over a fake processor, and
/// the automation chain (basic, reducer, network gateway) over a fake link, through which the map arrives as replies.
struct MapRig
{
    // The order matters: the record maker is in place before the first subscription, because
    // subscribing is what makes records, and the processor is marked connected before the gateway
    // hears of its link. The inputs are served before the client subscribes, so its first values
    // rest on a known row: position (0.25, 0.25), spread 0, level 0 dB and the crossfade in the
    // middle. What the automation side sent meanwhile is dropped at the end, so pings starts
    // empty.
    MapRig()
        : processor(new MapProcessor),
          gateway(new BasicControlPointValueUpdateGateway(nullptr, ControlPointGatewayRef(processor),
                                                          stack.basic.GetItemPointer())),
          client(gateway.GetItemPointer())
    {
        stack.Connect();
        gateway->SetCallbackRecordMaker(&MakeMapRecords);
        processor->connected = true;
        gateway->UpstreamGatewayConnected();
        Serve(MapIndexAddress(false), ControlPointValue(int32_t{1}));
        // An index of -1 means that there is no map B, so map A counts in full whatever the
        // crossfade says.
        Serve(MapIndexAddress(true), ControlPointValue(int32_t{-1}));
        Serve(PositionAddress(), PointValue(0.25f, 0.25f));
        Serve(ActiveAddress(KeywordToken("Spread")), ControlPointValue(0.0f));
        Serve(ActiveAddress(KeywordToken("Level")), ControlPointValue(0.0f));
        Serve(ActiveAddress(KeywordToken("Crossfade")), ControlPointValue(0.0f));
        for (int16_t output = 0; output < 3; ++output)
            Serve(FadingValueCallbackRecord::InputAddressOf(LevelAddress(output)), TimeBaseValue(FollowTheMaps()));
        for (int16_t output = 0; output < 3; ++output)
            Subscribe(LevelAddress(output));
        Subscribe(TrisetNameAddress());
        Subscribe(StatusAddress());
        (void)stack.TakeSent();
    }

    // The client is declared after the gateway and is therefore destroyed before it. Detaching
    // here keeps the gateway from holding on to a subscriber that no longer exists.
    ~MapRig() { gateway->DetachAllSubscribers(); }

    MapRig(const MapRig&) = delete;
    MapRig& operator=(const MapRig&) = delete;

    void Subscribe(const ControlPointAddress& address)
    {
        // ASSERT macros need a function that returns void, so the constructor cannot use them
        // itself but can call this helper. A failure leaves only the helper; the caller carries
        // on.
        ASSERT_TRUE(gateway->AddMixerSubscription(SingleAddressSet(address), &client).IsSuccess());
        AnswerSubscriptions();
    }

    void AnswerSubscriptions()
    {
        // Answering one subscription can make a record subscribe to further inputs, so this
        // repeats until nothing waits. The bound of ten rounds keeps an endless chain from hanging
        // the test.
        for (int round = 0; round < 10 && !processor->toAnswer.empty(); ++round)
            processor->Answer(*gateway);
    }

    void Serve(const ControlPointAddress& address, const ControlPointValue& value)
    {
        // A new input, such as another map index, may make records subscribe to more points, so
        // what is pending is answered before the test reads a result.
        processor->Change(*gateway, address, value);
        AnswerSubscriptions();
    }

    /// One batch of map entries; the watchers' pings that it causes are kept for Pong.
    void Deliver(const Entries& entries)
    {
        // All entries travel in a single reply, which makes them one batch for the watchers. An
        // entry with a null message is a removal: its path is added as a string to a shared field
        // instead of naming a field of its own.
        MessageRef reply = ObtainMessage(FourCC("!Pr2"));
        for (const auto& [path, entry] : entries)
        {
            if (entry)
                (void)reply->AddMessage(ServerPath(path.c_str()), entry);
            else
                (void)reply->AddString(String("!SnRd"), ServerPath(path.c_str()));
        }
        stack.Receive({reply});
        for (const MessageRef& sent : stack.TakeSent())
        {
            // Messages without a tag are passed over. Taking them here still matters, since the
            // next call then sees only what its own batch caused.
            String tag;
            if (sent->FindString(String("tag"), 0, tag).IsSuccess())
                pings.emplace_back(tag.GetCharacters());
        }
    }

    /// The server's answer to the latest ping.
    void Pong()
    {
        ASSERT_FALSE(pings.empty()) << "no ping to answer";
        // Only the newest tag is echoed, and the older ones are forgotten with it: after two
        // batches two tags are held and the second is answered.
        MessageRef pong = ObtainMessage(FourCC("!Pr5"));
        (void)pong->AddString(String("tag"), String(pings.back().c_str()));
        pings.clear();
        stack.Receive({pong});
    }

    // Empty when nothing has arrived and also when the last value is not a float, as after a lost
    // link. Tests that dereference the result rely on a level having been published before.
    std::optional<float> Level(int16_t output) const
    {
        const ControlPointValue* value = client.Last(LevelAddress(output));
        return value && value->GetType() == CPV_TYPE_FLOAT ? std::optional<float>(value->GetFloat()) : std::nullopt;
    }

    std::string Name() const
    {
        // The text "(unset)" is made up here for a missing value. It differs from "none", which
        // the record itself publishes for a position outside all trisets.
        const ControlPointValue* value = client.Last(TrisetNameAddress());
        return value && value->GetType() == CPV_TYPE_STRING ? value->GetString().GetCharacters() : "(unset)";
    }

    std::optional<int32_t> Status() const
    {
        const ControlPointValue* value = client.Last(StatusAddress());
        return value && value->GetType() == CPV_TYPE_INT32 ? std::optional<int32_t>(value->GetInt32()) : std::nullopt;
    }

    /// Everything the client sees, for comparisons.
    std::string Everything() const
    {
        // std::to_string prints six decimals, so equal texts mean levels that agree to about a
        // millionth of a decibel. A missing value shows up as "(unset)" instead of being
        // dereferenced.
        std::string text;
        for (int16_t output = 0; output < 3; ++output)
            text += Level(output) ? std::to_string(*Level(output)) + " " : "(unset) ";
        return text + Name() + " " + (Status() ? std::to_string(*Status()) : "(unset)");
    }

    AutomationStack stack; // first, so that it goes last
    Ref<MapProcessor> processor;
    Ref<BasicControlPointValueUpdateGateway> gateway;
    RecordingSubscriber client;
    std::vector<std::string> pings;
};

/// Map 1: output nodes 0 to 2 on the right triangle (0, 0), (corner, 0), (0, 1) in triset "front", and node 3 at
/// (1, 1) without an output, which leaves part of the hull uncovered: status 2 + 16.
Entries TriangleMap(float corner = 1.0f)
{
    // At the rig's position (0.25, 0.25) node 1 weighs 0.25 / corner, node 2 weighs 0.25 and node
    // 0 has the rest: 0.25, 0.25 and 0.5 for a corner of 1. Node 3 belongs to no triset and so
    // gets nothing.
    return {{NodePath(0), NodeEntry({.x = 0, .y = 0, .output = 0})},
            {NodePath(1), NodeEntry({.x = corner, .y = 0, .output = 1})},
            {NodePath(2), NodeEntry({.x = 0, .y = 1, .output = 2})},
            {NodePath(3), NodeEntry({.x = 1, .y = 1})},
            {TrisetPath(0), TrisetEntry(0, 1, 2, "front")}};
}

constexpr int32_t kTriangleStatus = TessaronWatcher::kOutputNodeWithoutOutput | TessaronWatcher::kTrisetsLeaveGaps;

float Decibels(double linear)
{
    // The argument is an amplitude: 0.5 gives about -6.02 dB. Zero would give minus infinity, so a
    // caller with a silent output has to expect -90 itself.
    return static_cast<float>(20.0 * std::log10(linear));
}

TEST(MapRecords, PublishTheMapOnlyAfterThePongAndFollowItThroughChangesAndReconnections)
{
    MapRig rig;
    // Following the maps without a loaded map plays nothing.
    EXPECT_EQ(rig.Level(0), -90.0f);
    // The map is kept in a variable because both batches are cut out of it with iterators, and a
    // pair of iterators must come from the same vector.
    const Entries map = TriangleMap();
    rig.Deliver({map.begin(), map.begin() + 3});
    rig.Deliver({map.begin() + 3, map.end()});
    EXPECT_EQ(rig.pings.size(), 2u) << "one watcher of map 1, pinging at each batch end";
    // All entries are in by now, but until the pong comes the map may still be partial, so the
    // levels stay silent and the name and status are not published.
    EXPECT_EQ(rig.Everything(), "-90.000000 -90.000000 -90.000000 (unset) (unset)");

    rig.Pong();
    // At (0.25, 0.25): 500, 250 and 250 thousandths.
    EXPECT_NEAR(*rig.Level(0), Decibels(std::sqrt(0.5)), 1e-4);
    EXPECT_NEAR(*rig.Level(1), Decibels(0.5), 1e-4);
    EXPECT_NEAR(*rig.Level(2), Decibels(0.5), 1e-4);
    EXPECT_EQ(rig.Name(), "front");
    EXPECT_EQ(rig.Status(), kTriangleStatus);

    // A node moves: one batch, one update of each point that changed.
    const int before = rig.client.numUpdates;
    // The corner moves from x = 1 to x = 2, so node 1's weight falls to 0.25 / 2 = 0.125 and node
    // 0's rises to 1 - 0.125 - 0.25 = 0.625. Node 2 keeps 0.25, the triset keeps its name and the
    // hull keeps its gap, hence no further update.
    rig.Deliver({{NodePath(1), NodeEntry({.x = 2, .y = 0, .output = 1})}});
    EXPECT_EQ(rig.client.numUpdates - before, 2) << "outputs 0 and 1";
    EXPECT_NEAR(*rig.Level(0), Decibels(std::sqrt(0.625)), 1e-4);
    EXPECT_NEAR(*rig.Level(1), Decibels(std::sqrt(0.125)), 1e-4);
    // Pings end with the load: a batch for a map that is already complete takes effect at once and
    // asks for no pong.
    EXPECT_TRUE(rig.pings.empty());

    // A new automation link reloads the map, and the records show it once it is complete.
    rig.stack.Disconnect();
    rig.stack.Connect();
    (void)rig.stack.TakeSent();
    rig.Deliver(TriangleMap());
    // Until the pong the old map stays in force with its corner at 2, although the reply has
    // already brought the corner back to 1.
    EXPECT_NEAR(*rig.Level(0), Decibels(std::sqrt(0.625)), 1e-4);
    rig.Pong();
    EXPECT_NEAR(*rig.Level(0), Decibels(std::sqrt(0.5)), 1e-4);

    // A new control-point link unsets every point; the status comes back although the map has not changed.
    const std::string shown = rig.Everything();
    rig.processor->connected = false;
    rig.gateway->UpstreamGatewayDisconnected();
    EXPECT_EQ(rig.Everything(), "(unset) (unset) (unset) (unset) (unset)");
    rig.processor->connected = true;
    rig.gateway->UpstreamGatewayConnected();
    // The renewed subscriptions wait in the processor until they are answered. No input is served
    // again and no map entry is delivered: the processor still has the values, and the automation
    // link was not touched.
    rig.AnswerSubscriptions();
    EXPECT_EQ(rig.Everything(), shown);
}

// The reference comes from one batch with all entries; thirty runs then cut the same list at
// random places. Cutting does not reorder entries, so the last entry for a node wins in each run:
// node 1 ends at (1, 0), and node 4 ends as a distributing node at (0, 1).
TEST(MapRecords, TheSameFinalMapGivesTheSameValuesHoweverItsEntriesAreSplitIntoBatches)
{
    // On the way: a node first elsewhere, links before their node, a node that changes type, and a triset that goes
    // again in a batch of its own (within one reply the server sends removals first).
    const Entries entries = {
        {NodePath(1), NodeEntry({.x = 5, .y = 5, .output = 1})},
        {LinkPath(4, 0), LinkEntry(0, 1.0f)},
        {LinkPath(4, 1), LinkEntry(2, 3.0f)},
        {TrisetPath(0), TrisetEntry(0, 1, 4, "left")},
        {NodePath(0), NodeEntry({.x = 0, .y = 0, .output = 0})},
        {NodePath(4), NodeEntry({.x = 0, .y = 1, .output = 4})},
        {TrisetPath(1), TrisetEntry(1, 3, 4)},
        {NodePath(2), NodeEntry({.x = 3, .y = 3, .output = 2})},
        {NodePath(1), NodeEntry({.x = 1, .y = 0, .output = 1})},
        {NodePath(3), NodeEntry({.x = 1, .y = 1, .output = 3})},
        {NodePath(4), NodeEntry({.x = 0, .y = 1, .type = TessaronWatcher::kDistributingNode})},
        {TrisetPath(2), TrisetEntry(0, 1, 3)},
    };
    const Entries removal = {{TrisetPath(2), MessageRef()}};
    std::string expected;
    {
        MapRig rig;
        rig.Deliver(entries);
        rig.Deliver(removal);
        rig.Pong();
        expected = rig.Everything();
        EXPECT_EQ(rig.Status(), 0);
        // In triset "left" node 4 weighs 0.25 at this position. Its links carry weights 1 and 3,
        // so output 2 receives 0.25 * 3 / 4 = 0.1875, about -7.27 dB, although node 2 itself lies
        // far off at (3, 3).
        EXPECT_NEAR(*rig.Level(2), Decibels(std::sqrt(0.1875)), 1e-4) << "three quarters of node 4's 250";
    }
    // The seed is fixed and the C++ standard defines this generator's sequence, so the thirty
    // splits are the same on each run and a failure can be found again by its trace number.
    std::mt19937 random(77);
    for (int split = 0; split < 30; ++split)
    {
        SCOPED_TRACE(split);
        MapRig rig;
        bool answered = false;
        for (size_t from = 0; from < entries.size();)
        {
            // A batch takes one to four entries and stops at the end of the list: from entry 10 of
            // 12, a draw of four still ends at 12.
            const size_t to = std::min(entries.size(), from + 1 + random() % 4);
            rig.Deliver({entries.begin() + static_cast<long>(from), entries.begin() + static_cast<long>(to)});
            from = to;
            // The pong follows a batch with a chance of one in three. Some runs therefore load a
            // partial map and must correct values they have already published, while others stay
            // silent until the end. It may be sent only once, because a loaded map causes no more
            // pings and Pong fails on an empty list.
            if (!answered && random() % 3 == 0)
            {
                rig.Pong();
                answered = true;
            }
        }
        rig.Deliver(removal);
        if (!answered)
            rig.Pong();
        EXPECT_EQ(rig.Everything(), expected);
    }
}

TEST(MatrixLevelRecord, BlendsItsMapsByTheCrossfadeAndAppliesTheRowsLevel)
{
    MapRig rig;
    rig.Deliver(TriangleMap());
    rig.Pong();
    // Map 1's pong does not cover map 2. Once B points at it, map 2 goes through a load of its
    // own, with a second ping to answer.
    rig.Serve(MapIndexAddress(true), ControlPointValue(int32_t{2}));
    // Map 2: the position lies on the node of output 2.
    rig.Deliver({{NodePath(0, 2), NodeEntry({.x = -1, .y = -1, .output = 0})},
                 {NodePath(1, 2), NodeEntry({.x = 1, .y = -1, .output = 1})},
                 {NodePath(2, 2), NodeEntry({.x = 0.25f, .y = 0.25f, .output = 2})},
                 {TrisetPath(0, 2), TrisetEntry(0, 1, 2)}});
    rig.Pong();
    const double a = std::sqrt(0.5); // output 0 on map 1; 0 on map 2, where output 2 has it all
    // Map B's share is (crossfade + 1) / 2. The two maps are mixed as amplitudes, and the row's
    // level is applied to the sum. For crossfade 0.5 and level -6, output 2 gets 0.25 * 0.5 + 0.75
    // * 1 = 0.875, about -1.16 dB, which the row lowers to -7.16 dB.
    const struct
    {
        float crossfade;
        float rowLevel;
        double output0;
        double output2;
    } cases[] = {
        {-1.0f, 0.0f, a, 0.5},
        {1.0f, 0.0f, 0.0, 1.0},
        {0.0f, 0.0f, 0.5 * a, 0.5 * 0.5 + 0.5 * 1.0},
        {0.5f, -6.0f, 0.25 * a * std::pow(10.0, -0.3), (0.25 * 0.5 + 0.75) * std::pow(10.0, -0.3)},
        {0.0f, -90.0f, 0.0, 0.0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "crossfade " << c.crossfade << " level " << c.rowLevel);
        rig.Serve(ActiveAddress(KeywordToken("Crossfade")), ControlPointValue(c.crossfade));
        rig.Serve(ActiveAddress(KeywordToken("Level")), ControlPointValue(c.rowLevel));
        const auto expect = [](double linear) { return linear > 0 ? Decibels(linear) : -90.0f; };
        EXPECT_NEAR(*rig.Level(0), expect(c.output0), 1e-4);
        EXPECT_NEAR(*rig.Level(2), expect(c.output2), 1e-4);
    }

    // Without map B the crossfade does not count.
    rig.Serve(ActiveAddress(KeywordToken("Level")), ControlPointValue(0.0f));
    rig.Serve(ActiveAddress(KeywordToken("Crossfade")), ControlPointValue(1.0f));
    // With map B in place a crossfade of 1 plays B alone and leaves output 0 at -90. Dropping B
    // brings map A back in full, at about -3.01 dB.
    rig.Serve(MapIndexAddress(true), ControlPointValue(int32_t{-1}));
    EXPECT_NEAR(*rig.Level(0), Decibels(a), 1e-4);

    // A time base with a level says that level; one below -1100 dB glides from the level it encodes to the maps'.
    const ControlPointAddress input = FadingValueCallbackRecord::InputAddressOf(LevelAddress(0));
    TrajectoryPlaybackTimeBase fixed = FollowTheMaps();
    fixed.odB = -12.0f;
    rig.Serve(input, TimeBaseValue(fixed));
    EXPECT_EQ(rig.Level(0), -12.0f);
    TrajectoryPlaybackTimeBase glide = FollowTheMaps();
    // The checks below show what this level stands for: a start at -90, then a straight line in
    // decibels to whatever the maps give, reached at the end of the segment.
    glide.odB = -1210.0f;
    glide.segmentStartTime = 10 * kSecond;
    glide.segmentEndTime = 12 * kSecond;
    rig.processor->now = 9 * kSecond;
    rig.Serve(input, TimeBaseValue(glide));
    EXPECT_EQ(rig.Level(0), -90.0f);
    for (const auto& [time, level] :
         std::vector<std::pair<int64_t, float>>{{10 * kSecond, -90.0f},
                                                {11 * kSecond, 0.5f * -90.0f + 0.5f * Decibels(a)},
                                                {12 * kSecond, Decibels(a)},
                                                {20 * kSecond, Decibels(a)}})
    {
        // The processor's clock and the time base point move together, so a record sees the same
        // time from either. At 11 s the glide is half way: 0.5 * -90 + 0.5 * -3.01 is about -46.5
        // dB. After 12 s the level stays with the maps.
        rig.processor->now = time;
        rig.Serve(GetSystemTimeBaseAddress(), ControlPointValue(time));
        EXPECT_NEAR(*rig.Level(0), level, 1e-3) << time;
    }

    // Anything but a time base without a level leaves the row's motion alone.
    const ControlPointAddress spread = ActiveAddress(KeywordToken("Spread"));
    EXPECT_TRUE(rig.processor->subscribed.count(spread));
    // All three outputs have to change before Spread is dropped, since a level record that follows
    // the maps holds on to it. The name record stays subscribed throughout, so it does not need
    // Spread.
    for (int16_t output = 0; output < 3; ++output)
        rig.Serve(FadingValueCallbackRecord::InputAddressOf(LevelAddress(output)), ControlPointValue(-6.0f));
    EXPECT_EQ(rig.Level(1), -6.0f);
    EXPECT_FALSE(rig.processor->subscribed.count(spread));
}

TEST(MapRecords, NameTheTrisetOnlyForAKnownPositionAndReportTheStatusOfTheirMap)
{
    MapRig rig;
    rig.Deliver(TriangleMap());
    rig.Pong();
    EXPECT_EQ(rig.Name(), "front");
    // 0.75 + 0.75 is more than 1, so this point lies beyond the triangle's long side and in no
    // triset. The batch that follows covers that corner with a triset given no name, which is
    // reported as "default".
    rig.Serve(PositionAddress(), PointValue(0.75f, 0.75f));
    EXPECT_EQ(rig.Name(), "none");
    rig.Deliver({{TrisetPath(1), TrisetEntry(1, 3, 2)}});
    EXPECT_EQ(rig.Name(), "default");
    const std::string named = rig.Name();
    rig.Serve(PositionAddress(), ControlPointValue());
    EXPECT_EQ(rig.Name(), named) << "an unset position publishes nothing";

    // Another map: no triset there yet, nothing said until it has loaded.
    rig.Serve(MapIndexAddress(false), ControlPointValue(int32_t{3}));
    rig.Serve(PositionAddress(), PointValue(0.25f, 0.25f));
    EXPECT_EQ(rig.Name(), named);
    // A single node forms no triset, so once map 3 has loaded the position is known to lie in
    // none.
    rig.Deliver({{NodePath(0, 3), NodeEntry({.x = 0, .y = 0, .output = 0})}});
    rig.Pong();
    EXPECT_EQ(rig.Name(), "none");

    // The last component of the address is one below the map's index, so 0 means map 1. For 32765
    // the answer is 0, and for an empty address it is -1.
    EXPECT_EQ(TessaronStatusCallbackRecord::MapIndexOf(StatusAddress()), 1);
    EXPECT_EQ(TessaronStatusCallbackRecord::MapIndexOf({KeywordToken("Tessaron"), KeywordToken("Status"), 32765}), 0);
    EXPECT_EQ(TessaronStatusCallbackRecord::MapIndexOf({}), -1);
    // The status still describes map 1, although the row now plays map 3. Triset 1 closed the gap
    // in the hull, which takes 16 off the 18; node 3 still has no output, which leaves 2.
    EXPECT_EQ(rig.Status(), kTriangleStatus & ~TessaronWatcher::kTrisetsLeaveGaps);
}

TEST(MapRecords, LeaveNoSubscriptionOrWatcherBehindOnceUnsubscribedAndSwept)
{
    // Declared before the rig, so that the fake time is in force when the watchers are made and
    // the clock outlives them.
    support::FakeClock clock(10000);
    MapRig rig;
    rig.Deliver(TriangleMap());
    rig.Pong();
    const std::vector<ControlPointAddress> points = {LevelAddress(0), LevelAddress(1), LevelAddress(2),
                                                     TrisetNameAddress(), StatusAddress()};
    for (const ControlPointAddress& point : points)
        ASSERT_TRUE(rig.gateway->RemoveMixerSubscription(SingleAddressSet(point), &rig.client).IsSuccess());
    // The processor's inputs are released at once, while the watcher of the map stays until a
    // sweep finds that it has been idle for long enough.
    EXPECT_TRUE(rig.processor->subscribed.empty());
    const SharedWatcherTable& watchers = rig.gateway->GetWatcherTables().GetTessaronWatchers();
    EXPECT_EQ(watchers.GetCount(), 1u) << "kept for a while";

    // This step has to exceed the time for which an idle watcher is kept. Moving the clock removes
    // nothing by itself; the empty request batch below is what triggers the sweep.
    clock.Advance(2500000);
    rig.gateway->BeginRequestBatch(nullptr);
    rig.gateway->EndRequestBatch(nullptr); // the sweep runs at a batch end
    EXPECT_TRUE(watchers.IsEmpty());
    size_t removals = 0;
    for (const MessageRef& sent : rig.stack.TakeSent())
    {
        String key;
        // The message type is part of the loop's condition, so a message of another kind is
        // skipped without a round. One message may hold several keys, and only those below map 1's
        // path are counted.
        for (uint32_t i = 0; sent->what == FourCC("!Pc3") && sent->FindString(String("!SnKy"), i, key).IsSuccess(); ++i)
            removals += key.StartsWith(String("SUBSCRIBE:csproj/default/maps/1/")) ? 1 : 0;
    }
    EXPECT_EQ(removals, 3u);
}

} // namespace
} // namespace zentcommon
