/*
 * Exercises a watcher that mirrors one trajectory, an ordered index of node numbers plus an entry
 * for a node, and the holders that share such watchers. The early tests feed index and entry
 * callbacks directly into a watcher without holders, then read start times and interpolated values
 * back along the natural and the time-code clock. A deliberately slow model repeats the same
 * arithmetic from scratch and is compared with the watcher after random edits. The last group
 * attaches holders, with and without a shared table, and checks who is told when an update batch
 * ends, and what is subscribed through a gateway stack. Start times must be recalculated after an
 * edit before they are read, which StartsOf does.
 */
#include "zentcommon/watchers/TrajectoryWatcher.h"

#include "ostrum/log/LogCallback.h"
#include "support/FakeClock.h"
#include "support/LogCallRecorder.h"
#include "support/StatusMatchers.h"
#include "zentcommon/controlpoints/ControlPointKeywords.h"
#include "zentcommon/gateways/AutomationStack.h"
#include "zentcommon/normalizers/NormalizerLookup.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace zentcommon
{
namespace
{

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Times and durations are unsigned nanoseconds, so a product such as 4 * kSecond is formed in 64
// bits.
constexpr uint64_t kSecond = 1000000000;
constexpr int16_t kLevel = KeywordToken("Level");
constexpr int16_t kCrossfade = KeywordToken("Crossfade");
constexpr int16_t kSpread = KeywordToken("Spread");
constexpr TrajectoryClock kNatural = TrajectoryClock::kNatural;
constexpr TrajectoryClock kTimeCode = TrajectoryClock::kTimeCode;

// The defaults describe a node at the origin that takes no time and has no time-code position.
// Designated initializers must follow the declaration order here, so moving a member breaks the
// calls below.
struct NodeFields
{
    uint64_t wait = 0;
    uint64_t move = 0;
    Point pos;
    float level = 0.0f;
    float crossfade = 0.0f;
    float spread = 0.0f;
    // A node with a frame position is an anchor of the time-code clock. Left at this default, the
    // node gets its time-code start from its neighbours instead.
    int32_t frames = CoreTrajectoryNode::kNoSmptePosition;
};

// Goes through the node's own archive format, so the watcher has to parse the entry just as it
// would one that arrives from a gateway.
MessageRef NodeEntry(const NodeFields& fields)
{
    CoreTrajectoryNode node;
    node.waitDur = fields.wait;
    node.moveDur = fields.move;
    node.pos = fields.pos;
    node.level = fields.level;
    node.crossfade = fields.crossfade;
    node.spread = fields.spread;
    node.smptePos = fields.frames;
    MessageRef entry = ObtainMessage(CoreTrajectoryNode::kTypeCode);
    EXPECT_OK(node.SaveToArchive(*entry));
    return entry;
}

// Number 8 gives "I8". A negative number gives "I-1", a malformed name that the random test uses
// on purpose.
String NodeName(int32_t number)
{
    return String("I").WithAppended(std::to_string(number).c_str());
}

/// Feeds a watcher as the gateway would, for trajectory 1.
void InsertAt(TrajectoryWatcher& watcher, uint32_t position, const String& name)
{
    watcher.AutomationIndexEntryInserted(String("default/traj/1"), position, name);
}

// The entry path is the trajectory's path plus the node name, for example "default/traj/1/I0". A
// node can be stored whether or not the index lists its number.
void PutNode(TrajectoryWatcher& watcher, int32_t number, const NodeFields& fields)
{
    watcher.AutomationEntryUpdated(String("default/traj/1/").WithAppended(NodeName(number)), NodeEntry(fields));
}

// A null message stands for the deletion of the entry. The index is untouched, so the number may
// stay listed without a node.
void RemoveNode(TrajectoryWatcher& watcher, int32_t number)
{
    watcher.AutomationEntryUpdated(String("default/traj/1/").WithAppended(NodeName(number)), MessageRef());
}

/// A trajectory listed in the given order, each node numbered by its position.
void Build(TrajectoryWatcher& watcher, const std::vector<NodeFields>& nodes)
{
    for (uint32_t i = 0; i < nodes.size(); ++i)
    {
        InsertAt(watcher, i, NodeName(static_cast<int32_t>(i)));
        PutNode(watcher, static_cast<int32_t>(i), nodes[i]);
    }
    // Closes the batch, which is the point where holders are told. The watchers built here have
    // none.
    watcher.AutomationUpdateBatchEnding();
}

// Recalculates first, because the tables may be stale after an edit; afterwards AreTimesStale is
// false until the next edit that affects timing. The result is a copy and stays valid through
// later edits.
std::vector<uint64_t> StartsOf(TrajectoryWatcher& watcher, TrajectoryClock clock)
{
    watcher.RecalculateNodeTimes();
    const Queue<uint64_t>& starts = watcher.GetStartTimes(clock);
    std::vector<uint64_t> result;
    for (uint32_t i = 0; i < starts.GetNumItems(); ++i)
        result.push_back(starts[i]);
    return result;
}

// Counts notifications and can run a test's reaction inside one, which lets a test detach, switch
// or destroy holders in the middle of a round.
class CountingHolder : public TrajectoryWatcherHolder
{
public:
    using TrajectoryWatcherHolder::TrajectoryWatcherHolder;

    void TrajectoryChanged() override
    {
        // Counted before the reaction runs, since a reaction may read the count or make this
        // holder leave its watcher.
        ++changes;
        // Runs a copy, so the callable stays alive even if it replaces onChange or destroys this
        // holder.
        if (const std::function<void()> run = onChange)
            run();
    }

    int changes = 0;
    std::function<void()> onChange;
};

TEST(TrajectoryWatcher, StartsFourNodesAlongBothClocks)
{
    TrajectoryWatcher watcher(1, nullptr);
    // Wait and move of the third node together: 1 s + 2 s.
    const uint64_t durationOfC = 3 * kSecond;
    // Frame 150 at 30 frames per second anchors the third node at 5 s of time code, while its
    // natural start is 4 s. The stretch before it is therefore scaled by 5 / 4.
    Build(watcher, {{.wait = kSecond, .move = kSecond},
                    {.move = 2 * kSecond},
                    {.wait = kSecond, .move = 2 * kSecond, .frames = 150},
                    {}});

    EXPECT_THAT(StartsOf(watcher, kNatural), ElementsAre(0, 2 * kSecond, 4 * kSecond, 4 * kSecond + durationOfC));
    // The second node moves from 2 s to 2 s * 1.25 = 2.5 s. After the anchor there is no further
    // one to reach, so the last node follows at natural spacing: 5 s + 3 s.
    EXPECT_THAT(StartsOf(watcher, kTimeCode), ElementsAre(0, 2500000000u, 5 * kSecond, 5 * kSecond + durationOfC));
    // The end is the start of the last node; that node's own duration would not count.
    EXPECT_EQ(watcher.GetEndTime(kNatural), 4 * kSecond + durationOfC);
    EXPECT_EQ(watcher.GetEndTime(kTimeCode), 5 * kSecond + durationOfC);

    // An anchor whose time code lies before the previous anchor starts with it; the positions between are squeezed.
    TrajectoryWatcher squeezed(1, nullptr);
    // Frame 60 is 2 s and frame 30 is 1 s. The later anchor is raised to 2 s, the node between has
    // no room left, and the last one follows 1 s later at 3 s.
    Build(squeezed, {{.move = kSecond, .frames = 60}, {.move = kSecond}, {.move = kSecond, .frames = 30}, {}});
    EXPECT_THAT(StartsOf(squeezed, kTimeCode), ElementsAre(2 * kSecond, 2 * kSecond, 2 * kSecond, 3 * kSecond));
}

TEST(TrajectoryWatcher, WaitsOnANodeThenMovesLinearlyToTheNextOne)
{
    TrajectoryWatcher watcher(1, nullptr);
    // The natural starts are 0, 2 s and 4 s. The first node rests until 1 s and the second has no
    // wait at all.
    Build(watcher, {{.wait = kSecond, .move = kSecond, .pos = {0, 0}, .crossfade = -1, .spread = 0},
                    {.move = 2 * kSecond, .pos = {1, -2}, .crossfade = 1, .spread = 1},
                    {.pos = {3, 0}, .crossfade = 0, .spread = 0.5f}});

    struct Case
    {
        uint64_t time;
        Point pos;
        float crossfade;
        int32_t segment;
    };
    // At 1.25 s a quarter of the first move is done, so the crossfade is -1 + 0.25 * 2 = -0.5. At
    // 3 s the second move is halfway from (1, -2) to (3, 0), which is (2, -1).
    const Case cases[] = {
        {0, {0, 0}, -1, 0},
        {kSecond, {0, 0}, -1, 0}, // the end of the wait
        {kSecond + kSecond / 4, {0.25f, -0.5f}, -0.5f, 0},
        {2 * kSecond - 1, {1, -2}, 1, 0},
        {2 * kSecond, {1, -2}, 1, 1}, // the next node's start
        {3 * kSecond, {2, -1}, 0.5f, 1},
        {4 * kSecond, {3, 0}, 0, 2},
        {9 * kSecond, {3, 0}, 0, 2}, // beyond the bound: the last node
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.time);
        // The hint is both input and output: a guess where to start searching, replaced by the
        // segment found. Starting at the last segment makes the earlier cases search backwards.
        int32_t hint = 2;
        Point pos;
        float crossfade = 0;
        // With a bound of 0, a time at or past the end lies beyond the bound, so it does not loop
        // and the last node's place is held.
        ASSERT_OK(watcher.GetPositionAtTime(kNatural, c.time, 0, pos, hint));
        EXPECT_EQ(hint, c.segment);
        ASSERT_OK(watcher.GetParameterAtTime(kNatural, kCrossfade, c.time, 0, crossfade, hint));
        EXPECT_NEAR(pos.x, c.pos.x, 1e-6);
        EXPECT_NEAR(pos.y, c.pos.y, 1e-6);
        EXPECT_NEAR(crossfade, c.crossfade, 1e-6);
    }

    // Along the natural clock a time at the bound is read 1 ns before it, and a time between end and bound loops.
    uint64_t time = 4 * kSecond;
    // FindNodeAtTime rewrites the time as well as the hint, so both are checked after the call.
    int32_t hint = 0;
    (void)watcher.FindNodeAtTime(kNatural, time, 4 * kSecond, hint);
    EXPECT_EQ(time, 4 * kSecond - 1);
    EXPECT_EQ(hint, 1);
    time = 5 * kSecond;
    (void)watcher.FindNodeAtTime(kNatural, time, 10 * kSecond, hint);
    // The trajectory ends at 4 s, so 5 s is read as 5 mod 4 = 1 s, back in the first segment.
    EXPECT_EQ(time, kSecond);
    EXPECT_EQ(hint, 0);
    // The time-code clock never loops.
    time = 5 * kSecond;
    (void)watcher.FindNodeAtTime(kTimeCode, time, 10 * kSecond, hint);
    EXPECT_EQ(time, 5 * kSecond);
    EXPECT_EQ(hint, 2);

    float value = 0;
    // A position has two coordinates and is no float parameter, so its keyword is refused even
    // though the node exists.
    EXPECT_EQ(watcher.GetParameterAtTime(kNatural, KeywordToken("Position"), 0, 0, value, hint), kBadArgument);
}

TEST(TrajectoryWatcher, MovesALevelEvenlyInFaderPosition)
{
    TrajectoryWatcher watcher(1, nullptr);
    Build(watcher, {{.wait = kSecond, .move = 2 * kSecond, .level = -40}, {.level = 0}});
    // The same law that the lookup is expected to use: it turns decibels into a fader position and
    // back.
    const NormalizerRef law = GetLevelNormalizer(false);
    const float from = law->NormalizeValue(ControlPointValue(-40.0f), 0).GetFloat();
    const float to = law->NormalizeValue(ControlPointValue(0.0f), 0).GetFloat();

    for (const double fraction : {0.0, 0.25, 0.5, 0.75})
    {
        SCOPED_TRACE(fraction);
        int32_t hint = 0;
        float level = 0;
        // Fraction 0.25 gives 1 s + 0.5 s = 1.5 s. Fraction 1 would land on the second node's
        // start at 3 s, which is another segment.
        const auto time = static_cast<uint64_t>(kSecond + fraction * 2 * kSecond);
        ASSERT_OK(watcher.GetParameterAtTime(kNatural, kLevel, time, 0, level, hint));
        // Blends in fader position and converts back to decibels; blending the decibel values
        // directly would give a different curve.
        const float expected =
            law->DenormalizeValue(ControlPointValue(static_cast<float>((1 - fraction) * from + fraction * to)), 0)
                .GetFloat();
        EXPECT_FLOAT_EQ(level, expected);
    }
    int32_t hint = 0;
    float level = 0;
    // The move runs from 1 s to 3 s, so 2 s is its middle, where a blend in decibels would give
    // exactly -20.
    ASSERT_OK(watcher.GetParameterAtTime(kNatural, kLevel, 2 * kSecond, 0, level, hint));
    EXPECT_GT(level, -20.0f); // halfway along the fader lies well above halfway in decibels
}

TEST(TrajectoryWatcher, KeepsItsTablesThroughAnEditThatKeepsTheTiming)
{
    TrajectoryWatcher watcher(1, nullptr);
    Build(watcher, {{.wait = kSecond, .move = kSecond, .pos = {0, 0}}, {.pos = {1, 0}}});
    (void)StartsOf(watcher, kNatural);

    // Another place, and the wait and move split differently with the same sum.
    PutNode(watcher, 0, {.wait = 0, .move = 2 * kSecond, .pos = {-1, 0}});
    // Start times depend on the sum of wait and move, here 2 s before and after. The new place and
    // split are still used by the next lookup without a recalculation.
    EXPECT_FALSE(watcher.AreTimesStale());
    int32_t hint = 0;
    Point pos;
    ASSERT_OK(watcher.GetPositionAtTime(kNatural, kSecond, 0, pos, hint));
    // The node now travels from -1 to 1 over 2 s, so at 1 s it is at 0. With the old wait of 1 s
    // it would still rest at -1.
    EXPECT_FLOAT_EQ(pos.x, 0.0f); // moving from the start now

    // The edits build on one another, and the times are made fresh before each, so the staleness
    // comes from that edit alone. The second one keeps the duration of 2 s and becomes stale
    // purely through its new frame position; the fourth lists number 1 at the end of the index.
    for (const auto& edit :
         std::vector<std::function<void()>>{
             [&] { PutNode(watcher, 1, {.move = 1}); },
             [&] { PutNode(watcher, 0, {.move = 2 * kSecond, .frames = 0}); },
             [&] { RemoveNode(watcher, 1); },
             [&] { InsertAt(watcher, 2, NodeName(1)); },
             [&] { watcher.AutomationIndexEntryRemoved(String(), 0, String()); },
             [&] { watcher.AutomationIndexCleared(String()); },
         })
    {
        (void)StartsOf(watcher, kNatural);
        edit();
        EXPECT_TRUE(watcher.AreTimesStale());
    }
}

TEST(TrajectoryWatcher, IgnoresBadIndexNamesAndPositions)
{
    TrajectoryWatcher watcher(1, nullptr);
    Build(watcher, {{.move = kSecond}, {}});
    (void)StartsOf(watcher, kNatural);

    // Names need an "I" followed by a number that is not negative; a wrong letter, a minus sign
    // and an empty name are all dropped without touching the order.
    InsertAt(watcher, 0, String("X4"));
    InsertAt(watcher, 0, String("I-4"));
    InsertAt(watcher, 0, String(""));
    // Two nodes are listed, so position 2 would append and 3 is the first position that leaves a
    // gap.
    InsertAt(watcher, 3, NodeName(4));
    InsertAt(watcher, UINT32_MAX, NodeName(4));
    // For a removal, position 2 is already out of range, although an insertion there would be
    // accepted.
    watcher.AutomationIndexEntryRemoved(String(), 2, String());
    watcher.AutomationIndexEntryRemoved(String(), UINT32_MAX, String());
    EXPECT_FALSE(watcher.AreTimesStale());
    EXPECT_THAT(std::vector<int32_t>(watcher.GetNodeOrder().begin(), watcher.GetNodeOrder().end()), ElementsAre(0, 1));

    // Any hint, however wild, finds the same segment.
    for (const int32_t start : {INT32_MIN, -1, 0, 1, 2, 77, INT32_MAX})
    {
        // Half a second lies before the second node's start at 1 s, so the answer is segment 0
        // from any guess, including ones far outside the index.
        int32_t hint = start;
        Point pos;
        ASSERT_OK(watcher.GetPositionAtTime(kNatural, kSecond / 2, 0, pos, hint));
        EXPECT_EQ(hint, 0);
    }

    // A listed number without a node, and lookups on an empty trajectory.
    InsertAt(watcher, 1, NodeName(9));
    // The order is now 0, 9, 1. The time still falls into segment 0, but its target, number 9, has
    // no entry, so there is nothing to move towards.
    int32_t hint = 5;
    Point pos;
    EXPECT_EQ(watcher.GetPositionAtTime(kNatural, kSecond / 2, 0, pos, hint), kDataNotFound);
    watcher.AutomationIndexCleared(String());
    // With an empty index the lookup fails, yet it still resets the hint to 0 instead of leaving
    // the old guess.
    hint = 5;
    EXPECT_EQ(watcher.GetPositionAtTime(kTimeCode, kSecond, 0, pos, hint), kDataNotFound);
    EXPECT_EQ(hint, 0);
    EXPECT_EQ(watcher.GetEndTime(kNatural), 0u);
}

TEST(TrajectoryWatcher, SaturatesDurationsNearTheEndOfTime)
{
    TrajectoryWatcher watcher(1, nullptr);
    // Adding wait and move as plain 64-bit numbers would wrap: UINT64_MAX + UINT64_MAX gives
    // UINT64_MAX - 1. Sums along the order could wrap again, and frame 0 on a late node puts an
    // anchor behind all those huge durations.
    Build(watcher, {{.wait = UINT64_MAX, .move = UINT64_MAX, .pos = {0, 0}},
                    {.wait = UINT64_MAX - 1, .move = 5, .pos = {1, 1}},
                    {.move = UINT64_MAX / 2, .frames = -2},
                    {.wait = 3, .move = UINT64_MAX},
                    {.frames = 0},
                    {.pos = {2, 2}}});
    for (const TrajectoryClock clock : {kNatural, kTimeCode})
    {
        const std::vector<uint64_t> starts = StartsOf(watcher, clock);
        // A wrapped sum would show up here as a start that is smaller than the one before it.
        EXPECT_TRUE(std::is_sorted(starts.begin(), starts.end()));
        EXPECT_LE(watcher.GetEndTime(clock), TrajectoryWatcher::kMaxTime);
        for (const uint64_t time : {uint64_t{0}, uint64_t{1}, TrajectoryWatcher::kMaxTime - 1,
                                    TrajectoryWatcher::kMaxTime, UINT64_MAX - 1, UINT64_MAX})
        {
            // Covers no looping, a bound at the largest representable trajectory time and one
            // beyond it, combined with times on both sides of that limit.
            for (const uint64_t bound : {uint64_t{0}, TrajectoryWatcher::kMaxTime, UINT64_MAX})
            {
                int32_t hint = 3;
                Point pos;
                float level = 0;
                (void)watcher.GetPositionAtTime(clock, time, bound, pos, hint);
                (void)watcher.GetParameterAtTime(clock, kLevel, time, bound, level, hint);
                // The values are not checked here, just that the segment stays a valid index into
                // the six listed nodes.
                EXPECT_GE(hint, 0);
                EXPECT_LT(hint, 6);
            }
        }
    }
    // The durations exceed the range on the natural clock, so the end is pinned to the limit
    // exactly.
    EXPECT_EQ(watcher.GetEndTime(kNatural), TrajectoryWatcher::kMaxTime);
}

// --- a naive model of the trajectory ---

struct Model
{
    // Numbers in play order. One may occur twice or have no entry in nodes, just as the gateway
    // may announce an index before its entries.
    std::vector<int32_t> order;
    std::map<int32_t, NodeFields> nodes;

    // Null means either past the end of the order or listed without an entry; Look tells the two
    // apart by position.
    const NodeFields* At(size_t position) const
    {
        if (position >= order.size())
            return nullptr;
        const auto found = nodes.find(order[position]);
        return found == nodes.end() ? nullptr : &found->second;
    }

    // A node without an entry takes no time, so its successor starts together with it. The plain
    // sum suffices, as the random test draws durations of a few seconds.
    uint64_t Duration(size_t position) const
    {
        const NodeFields* node = At(position);
        return node ? node->wait + node->move : 0;
    }

    // Running sum of the durations: each start is the previous start plus the previous node's
    // duration. An empty order yields an empty list.
    std::vector<uint64_t> NaturalStarts() const
    {
        std::vector<uint64_t> starts(order.size());
        for (size_t i = 1; i < order.size(); ++i)
            starts[i] = starts[i - 1] + Duration(i - 1);
        return starts;
    }

    /// Segment by segment between anchors: the natural spacing from the last anchor, scaled to reach the next.
    std::vector<uint64_t> TimeCodeStarts() const
    {
        std::vector<uint64_t> starts(order.size());
        // The first position opens the first stretch even without a frame position, and then
        // starts at 0.
        size_t from = 0;
        uint64_t fromStart = 0;
        while (from < order.size())
        {
            // Finds the next anchor, or the end of the order if none is left.
            size_t to = from + 1;
            while (to < order.size() && !(At(to) && At(to)->frames >= 0))
                ++to;
            // Needed for the first node alone; later anchors carry their start over from the
            // previous round of the loop.
            if (from == 0 && At(0) && At(0)->frames >= 0)
                fromStart = static_cast<uint64_t>(At(0)->frames) * kSecond / 30;
            // Natural times counted from the anchor. The list also gets an entry for the next
            // anchor, if there is one, because its distance gives the span to scale. For four
            // nodes with the third at 5 s it holds 0, 2 s and 4 s.
            std::vector<uint64_t> natural{fromStart};
            for (size_t i = from + 1; i <= std::min(to, order.size() - 1); ++i)
                natural.push_back(natural.back() + Duration(i - 1));
            for (size_t i = from; i < std::min(to, order.size()); ++i)
                starts[i] = natural[i - from];
            if (to < order.size())
            {
                // An anchor never starts before the previous one, which keeps the starts in
                // ascending order.
                const uint64_t anchorStart = std::max(fromStart, static_cast<uint64_t>(At(to)->frames) * kSecond / 30);
                const uint64_t span = natural[to - from] - fromStart;
                // A span of 0 has nothing to stretch and must not be divided by. Otherwise 5 s
                // over a span of 4 s gives 1.25, and the node at 2 s moves to 2.5 s.
                const double k = span == 0 ? 0.0 : static_cast<double>(anchorStart - fromStart) / span;
                for (size_t i = from + 1; i < to; ++i)
                    starts[i] = fromStart + static_cast<uint64_t>(static_cast<double>(starts[i] - fromStart) * k);
                starts[to] = anchorStart;
                fromStart = anchorStart;
            }
            from = to;
        }
        return starts;
    }

    struct Answer
    {
        int32_t segment = 0;
        status_t posStatus;
        status_t valueStatus;
        Point pos;
        float value = 0;
    };

    // Takes no hint and scans all starts, so it gives the answer the watcher must reach from any
    // guess.
    Answer Look(TrajectoryClock clock, uint64_t time, uint64_t bound, int16_t keyword) const
    {
        const std::vector<uint64_t> starts = clock == kNatural ? NaturalStarts() : TimeCodeStarts();
        Answer answer;
        if (starts.empty())
        {
            answer.posStatus = answer.valueStatus = kDataNotFound;
            return answer;
        }
        const uint64_t end = starts.back();
        // Looping needs a natural clock, an end other than 0 (which also protects the modulo) and
        // a time from the end up to the bound. A time at the bound is moved back 1 ns first: with
        // an end of 4 s and a bound of 8 s it reads the very end of the pass, not its beginning.
        if (clock == kNatural && end != 0 && end <= time && time <= bound)
            time = (time == bound ? time - 1 : time) % end;
        // The last start that is not after the time wins, so among nodes that share a start the
        // latest is chosen: starts of 2, 2, 2 and 3 s give segment 2 at 2 s. A time before the
        // first start stays in segment 0.
        for (size_t i = 0; i < starts.size(); ++i)
        {
            if (starts[i] <= time)
                answer.segment = static_cast<int32_t>(i);
        }
        const size_t h = static_cast<size_t>(answer.segment);
        const NodeFields* node = At(h);
        const NodeFields* next = At(h + 1);
        const auto parameter = [keyword](const NodeFields& n) -> std::optional<float>
        {
            if (keyword == kLevel)
                return n.level;
            if (keyword == kCrossfade)
                return n.crossfade;
            if (keyword == kSpread)
                return n.spread;
            return std::nullopt;
        };
        const bool last = h + 1 == starts.size();
        answer.posStatus = !node || (!last && !next) ? kDataNotFound : kSuccess;
        // The order of the tests is part of the expected behaviour: a missing node is reported
        // before an unknown keyword, and an unknown keyword before a missing next node.
        answer.valueStatus = !node               ? kDataNotFound
                             : !parameter(*node) ? kBadArgument
                             : !last && !next    ? kDataNotFound
                                                 : kSuccess;
        // From here on the node exists, and so does the next one unless this is the last. An
        // unknown keyword can still get this far, and value_or then supplies a number that is not
        // compared.
        if (answer.posStatus.IsError())
            return answer;
        if (last)
        {
            answer.pos = node->pos;
            answer.value = parameter(*node).value_or(0);
            return answer;
        }
        const uint64_t s = starts[h];
        const uint64_t l = starts[h + 1];
        // The end of the wait, cut off at the next start, because time-code scaling may leave a
        // segment shorter than the wait.
        const uint64_t o = std::min(s + node->wait, l);
        // Raises a time before the first start to that start, which happens when the first node is
        // anchored later than 0.
        const uint64_t c = std::clamp(time, s, l);
        // Share of the move that is done. If the wait fills the whole segment there is no move,
        // and the fixed 1.0 avoids dividing by zero.
        const double f = o < l ? static_cast<double>(c - o) / static_cast<double>(l - o) : 1.0;
        // Coordinates are blended with the share narrowed to float, while the values below are
        // blended in double. Since positions are compared with ==, a change of rounding here can
        // fail the test.
        answer.pos = l <= s || c <= o
                         ? node->pos
                         : Point{static_cast<float>(f) * next->pos.x + (1 - static_cast<float>(f)) * node->pos.x,
                                 static_cast<float>(f) * next->pos.y + (1 - static_cast<float>(f)) * node->pos.y};
        float e = parameter(*node).value_or(0);
        float d = parameter(*next).value_or(0);
        // Unlike the position, a value exactly at the end of the wait is already blended, with a
        // share of 0. For the level it thus passes through the law and back.
        if (l <= s || c < o)
        {
            answer.value = e;
            return answer;
        }
        const NormalizerRef law = GetLevelNormalizer(false);
        // Levels are blended as fader positions, crossfade and spread as they are.
        if (keyword == kLevel)
        {
            e = law->NormalizeValue(ControlPointValue(e), 0).GetFloat(-1);
            d = law->NormalizeValue(ControlPointValue(d), 0).GetFloat(-1);
        }
        answer.value = static_cast<float>((1 - f) * e + f * d);
        if (keyword == kLevel)
            answer.value = law->DenormalizeValue(ControlPointValue(answer.value), 0).GetFloat(-1);
        return answer;
    }
};

TEST(TrajectoryWatcher, AgreesWithANaiveModelAtRandomTimesFromAnyHint)
{
    // The fixed seed lets a failing step be replayed. The hint lives outside the loop, so it
    // carries over between lookups, clocks and edits.
    std::mt19937_64 random(20261229);
    // Returns 0 for an empty range instead of taking a remainder by zero.
    const auto below = [&](uint64_t n) { return n == 0 ? 0 : random() % n; };
    TrajectoryWatcher watcher(1, nullptr);
    Model model;
    int32_t hint = 0;
    // The last keyword is not a parameter the model knows, so a quarter of the lookups expects a
    // refusal or a missing node.
    const int16_t keywords[] = {kLevel, kCrossfade, kSpread, KeywordToken("Rate")};

    for (int step = 0; step < 3000; ++step)
    {
        SCOPED_TRACE(step);
        const uint64_t what = below(100);
        if (what < 35)
        {
            // Reaches one past the append position, so some insertions must be ignored. Numbers
            // run from -1 to 12: -1 makes a malformed name, and 12 never gets an entry because
            // nodes are stored for 0 to 11.
            const auto position = static_cast<uint32_t>(below(model.order.size() + 2));
            const auto number = static_cast<int32_t>(below(14)) - 1;
            InsertAt(watcher, position, NodeName(number));
            if (number >= 0 && position <= model.order.size())
                model.order.insert(model.order.begin() + position, number);
        }
        else if (what < 50)
        {
            const auto position = static_cast<uint32_t>(below(model.order.size() + 2));
            // The position decides what is removed; the name passed along is "I0" whatever is
            // listed there.
            watcher.AutomationIndexEntryRemoved(String("default/traj/1"), position, String("I0"));
            if (position < model.order.size())
                model.order.erase(model.order.begin() + position);
        }
        else if (what < 51)
        {
            watcher.AutomationIndexCleared(String("default/traj/1"));
            model.order.clear();
        }
        else if (what < 90)
        {
            const auto number = static_cast<int32_t>(below(12));
            // The first factor is 0 in a third of the waits and a quarter of the moves, which
            // gives many nodes that share a start.
            NodeFields fields{
                .wait = below(3) * below(2 * kSecond),
                .move = below(4) * below(kSecond),
                .pos = {static_cast<float>(below(2001)) / 1000 - 1, static_cast<float>(below(2001)) / 1000 - 1},
                .level = -static_cast<float>(below(90)),
                .crossfade = static_cast<float>(below(201)) / 100 - 1,
                .spread = static_cast<float>(below(101)) / 100};
            // About a quarter of the stored nodes become anchors, at frames below 600 and so
            // before 20 s. They are drawn without regard to order, so anchors that lie before
            // their predecessor occur too.
            if (below(4) == 0)
                fields.frames = static_cast<int32_t>(below(600));
            PutNode(watcher, number, fields);
            model.nodes[number] = fields;
        }
        else if (what < 97)
        {
            const auto number = static_cast<int32_t>(below(12));
            RemoveNode(watcher, number);
            model.nodes.erase(number);
        }
        else
        {
            watcher.AutomationUpdateBatchEnding();
        }

        // Compares all starts after each step, whether or not the edit made them stale. A mismatch
        // ends the test, as the steps after it would build on it.
        ASSERT_THAT(StartsOf(watcher, kNatural), ElementsAreArray(model.NaturalStarts()));
        ASSERT_THAT(StartsOf(watcher, kTimeCode), ElementsAreArray(model.TimeCodeStarts()));

        for (int look = 0; look < 8; ++look)
        {
            const TrajectoryClock clock = below(2) ? kTimeCode : kNatural;
            const std::vector<uint64_t> starts = clock == kNatural ? model.NaturalStarts() : model.TimeCodeStarts();
            const uint64_t end = starts.empty() ? 0 : starts.back();
            // Reaches about a quarter past the end, so that looping and holding the last node both
            // occur.
            uint64_t time = below(end + end / 4 + 2);
            // Picks a time from 1 ns before to 2 ns after some start, where segments change. One
            // before a start of 0 wraps to the largest 64-bit time.
            if (!starts.empty() && below(3) == 0)
                time = starts[below(starts.size())] + below(3) - (below(2) ? 1 : 0);
            // Mixes bounds at the end, at the time itself and up to twice the end, so the step
            // back at the bound and plain looping are both met.
            const uint64_t bound = below(3) == 0 ? end : below(3) == 0 ? time : end + below(end + 1);
            // One lookup in four begins with an arbitrary hint; the others reuse the segment found
            // last, possibly for a different order.
            if (below(4) == 0)
                hint = static_cast<int32_t>(random());
            const int16_t keyword = keywords[below(4)];

            const Model::Answer expected = model.Look(clock, time, bound, keyword);
            Point pos;
            float value = 0;
            const status_t posStatus = watcher.GetPositionAtTime(clock, time, bound, pos, hint);
            EXPECT_EQ(hint, expected.segment);
            const status_t valueStatus = watcher.GetParameterAtTime(clock, keyword, time, bound, value, hint);
            EXPECT_EQ(hint, expected.segment);
            EXPECT_EQ(posStatus, expected.posStatus);
            EXPECT_EQ(valueStatus, expected.valueStatus);
            // The outputs are compared on success alone; the status and the hint must agree in any
            // case.
            if (posStatus.IsSuccess())
            {
                EXPECT_EQ(pos, expected.pos);
            }
            if (valueStatus.IsSuccess())
            {
                EXPECT_FLOAT_EQ(value, expected.value);
            }
        }
    }
}

// --- holders ---

TEST(TrajectoryWatcherHolder, SharesOneWatcherPerNumberThroughTheTable)
{
    support::FakeClock clock(5000);
    SharedWatcherTable table;
    CountingHolder a(nullptr, &table);
    CountingHolder b(nullptr, &table);
    // Before an index is chosen a holder has no watcher, reports -1 and answers queries as if the
    // trajectory were empty.
    EXPECT_EQ(a.GetTrajectoryIndex(), -1);
    EXPECT_EQ(a.GetEndTime(kNatural), 0u);
    Point pos;
    EXPECT_EQ(a.GetPositionAtTime(kNatural, 0, 0, pos), kDataNotFound);

    a.SetTrajectoryIndex(4);
    b.SetTrajectoryIndex(4);
    ASSERT_NE(a.GetWatcher(), nullptr);
    EXPECT_EQ(a.GetWatcher(), b.GetWatcher());
    EXPECT_EQ(a.GetTrajectoryIndex(), 4);
    EXPECT_EQ(table.GetCount(), 1u);
    // A plain pointer is enough, because the table keeps the watcher alive after its holders have
    // left.
    TrajectoryWatcher* const shared = a.GetWatcher();
    EXPECT_EQ(shared->GetNumHolders(), 2u);

    // The last holder to leave marks the time; one that comes back finds the same watcher in use again.
    a.SetTrajectoryIndex(-1);
    // The other holder is still attached, so the watcher does not count as idle yet.
    EXPECT_EQ(shared->GetIdleSinceMicros(), SharedWatcher::kInUse);
    clock.Advance(3000);
    b.SetTrajectoryIndex(5);
    EXPECT_EQ(shared->GetIdleSinceMicros(), GetRunTimeMicros());
    // Number 4 is idle but still in the table, next to the new watcher for 5.
    EXPECT_EQ(table.GetCount(), 2u);
    a.SetTrajectoryIndex(4);
    EXPECT_EQ(a.GetWatcher(), shared);
    EXPECT_EQ(shared->GetIdleSinceMicros(), SharedWatcher::kInUse);

    // Without a table every holder has a watcher of its own.
    CountingHolder c(nullptr, nullptr);
    CountingHolder d(nullptr, nullptr);
    c.SetTrajectoryIndex(4);
    d.SetTrajectoryIndex(4);
    EXPECT_NE(c.GetWatcher(), d.GetWatcher());
    EXPECT_NE(c.GetWatcher(), shared);
}

TEST(TrajectoryWatcherHolder, WithoutAGatewaySubscribesNowhereAndLogsIt)
{
    const Ref<support::LogCallRecorder> log(new support::LogCallRecorder);
    ASSERT_OK(AddLogCallback(log));
    // Recording covers just the one call, so log lines from elsewhere cannot disturb the exact
    // list below.
    log->recording = true;
    CountingHolder holder(nullptr, nullptr);
    ::testing::internal::CaptureStdout();
    holder.SetTrajectoryIndex(7);
    (void)::testing::internal::GetCapturedStdout();
    log->recording = false;
    // The two failures are the trajectory's index and its contents, subscribed separately. The
    // holder keeps working and merely finds no data.
    EXPECT_THAT(log->lines,
                ElementsAre("TrajectoryWatcher could not subscribe to index of trajectory #7! [Unimplemented]\n",
                            "TrajectoryWatcher could not subscribe to contents of trajectory #7! [Unimplemented]\n"));
    Point pos;
    EXPECT_EQ(holder.GetPositionAtTime(kNatural, 0, 0, pos), kDataNotFound);
}

TEST(TrajectoryWatcherHolder, MayLeaveOrSwitchWhileItIsTold)
{
    // Without a table the holder holds the watcher's only reference, and drops it inside its own notification.
    auto leaver = std::make_unique<CountingHolder>(nullptr, nullptr);
    leaver->SetTrajectoryIndex(1);
    // This pointer does not own the watcher, so it must not be used once the notification round
    // has returned.
    TrajectoryWatcher* watcher = leaver->GetWatcher();
    uint32_t holdersAfterLeaving = 1;
    leaver->onChange = [&]
    {
        leaver->SetTrajectoryIndex(-1);
        holdersAfterLeaving = watcher->GetNumHolders(); // still there until the call returns
    };
    watcher->AutomationIndexCleared(String());
    InsertAt(*watcher, 0, NodeName(0));
    // The clearing and the insertion above only mark a change; this call tells the holder, once
    // for both. The reaction then drops the last reference, so the call itself has to keep the
    // watcher alive until it returns.
    watcher->AutomationUpdateBatchEnding();
    EXPECT_EQ(leaver->changes, 1);
    EXPECT_EQ(holdersAfterLeaving, 0u);
    EXPECT_EQ(leaver->GetWatcher(), nullptr);

    // With a table: one holder destroys another, and two switch to another trajectory and back, which puts each
    // behind the other in the watcher's table; a round still tells everyone once and ends.
    SharedWatcherTable table;
    auto doomed = std::make_unique<CountingHolder>(nullptr, &table);
    CountingHolder killer(nullptr, &table);
    CountingHolder switchers[2] = {{nullptr, &table}, {nullptr, &table}};
    // The holder to be destroyed is attached after the one that destroys it, with a switching
    // holder on either side.
    switchers[0].SetTrajectoryIndex(2);
    killer.SetTrajectoryIndex(2);
    doomed->SetTrajectoryIndex(2);
    switchers[1].SetTrajectoryIndex(2);
    killer.onChange = [&] { doomed.reset(); };
    for (CountingHolder& switcher : switchers)
    {
        switcher.onChange = [&switcher]
        {
            // Stops switching after ten notifications, so a round that kept telling re-attached
            // holders would end in a wrong count and not in a hang.
            if (switcher.changes > 10)
                return;
            switcher.SetTrajectoryIndex(3);
            switcher.SetTrajectoryIndex(2);
        };
    }
    // The table holds this watcher too, so it survives the moments when the holders leave.
    TrajectoryWatcher* shared = killer.GetWatcher();
    InsertAt(*shared, 0, NodeName(0));
    shared->AutomationUpdateBatchEnding();
    EXPECT_EQ(doomed, nullptr);
    EXPECT_EQ(killer.changes, 1);
    EXPECT_EQ(switchers[0].changes, 1);
    EXPECT_EQ(switchers[1].changes, 1);
    EXPECT_EQ(switchers[0].GetWatcher(), shared);
    // The two switchers are attached again and the destroyed holder is gone, which leaves three.
    EXPECT_EQ(shared->GetNumHolders(), 3u);

    // Nothing pending, nobody told.
    shared->AutomationUpdateBatchEnding();
    EXPECT_EQ(killer.changes, 1);
}

/// The subscriptions that the stack sent since the last call.
std::vector<std::string> SubscriptionsSent(AutomationStack& stack)
{
    // The names are copied, because the messages that own them are gone after the loop. Taking the
    // sent messages also empties the stack's list, so a second call reports just what came later.
    std::vector<std::string> subscribed;
    for (const MessageRef& sent : stack.TakeSent())
    {
        for (MessageFieldIterator field(*sent); field.HasData(); field.Advance())
        {
            if (field.GetFieldName().StartsWith(String("SUBSCRIBE:")))
                subscribed.emplace_back(field.GetFieldName().GetCharacters());
        }
    }
    return subscribed;
}

TEST(TrajectoryWatcherHolder, FollowsATrajectoryThroughTheAutomationChain)
{
    AutomationStack stack;
    stack.Connect();
    (void)stack.TakeSent();
    SharedWatcherTable table;
    CountingHolder holder(stack.basic.GetItemPointer(), &table);
    // Choosing a number subscribes to two paths: the trajectory itself, which brings its index,
    // and everything below it, which brings the nodes.
    holder.SetTrajectoryIndex(3);
    EXPECT_THAT(SubscriptionsSent(stack),
                ElementsAre("SUBSCRIBE:csproj/default/traj/3", "SUBSCRIBE:csproj/default/traj/3/*"));

    // One batch of index changes and entries: the holder is told once.
    MessageRef index = ObtainMessage(FourCC("!Pr4"));
    // Puts node 8 at position 0 and node 2 at position 1, so the play order differs from the
    // numeric order.
    ASSERT_OK(index->AddString(ServerPath("default/traj/3"), String("i0:I8")));
    ASSERT_OK(index->AddString(ServerPath("default/traj/3"), String("i1:I2")));
    stack.Receive({index, EntryReply({{"default/traj/3", ObtainMessage(1)},
                                      {"default/traj/3/I8", NodeEntry({.move = 2 * kSecond, .pos = {0, 0}})},
                                      {"default/traj/3/I2", NodeEntry({.pos = {1, 0}})}})});
    EXPECT_EQ(holder.changes, 1);
    // Node 8 plays first and moves for 2 s, which is where node 2, the last one, starts.
    EXPECT_EQ(holder.GetEndTime(kNatural), 2 * kSecond);
    Point pos;
    ASSERT_OK(holder.GetPositionAtTime(kNatural, kSecond, holder.GetEndTime(kNatural), pos));
    EXPECT_FLOAT_EQ(pos.x, 0.5f);
    EXPECT_EQ(holder.GetSegmentHint(), 0);

    // A node that loses its permission leaves; a change of the trajectory's own entry is news too.
    MessageRef hidden = NodeEntry({.pos = {1, 0}});
    ASSERT_OK(hidden->AddInt32(String("o_per"), 0));
    stack.Receive({EntryReply({{"default/traj/3/I2", hidden}})});
    EXPECT_EQ(holder.changes, 2);
    // The index still lists number 2, so the first segment lacks its target and the lookup fails
    // instead of holding node 8's place.
    EXPECT_EQ(holder.GetPositionAtTime(kNatural, kSecond, 0, pos), kDataNotFound);
    stack.Receive({EntryReply({{"default/traj/3", ObtainMessage(2)}})});
    EXPECT_EQ(holder.changes, 3);

    // A lost link empties the mirror without telling the holder.
    stack.Disconnect();
    EXPECT_EQ(holder.changes, 3);
    // The mirrored data is gone, but the holder keeps its number and stays attached.
    EXPECT_EQ(holder.GetEndTime(kNatural), 0u);
    EXPECT_EQ(holder.GetTrajectoryIndex(), 3);
}

TEST(TrajectoryWatcherHolder, MovesToOtherGatewaysWithoutItsWatcher)
{
    AutomationStack first;
    AutomationStack second;
    first.Connect();
    second.Connect();
    SharedWatcherTable firstTable;
    SharedWatcherTable secondTable;
    CountingHolder holder(first.basic.GetItemPointer(), &firstTable);
    holder.SetTrajectoryIndex(3);
    // Stays valid after the holder moves on, because the first table still holds the watcher.
    TrajectoryWatcher* const old = holder.GetWatcher();
    (void)first.TakeSent();
    (void)second.TakeSent();

    // Changing gateways detaches the holder and resets its number to -1, so the caller has to
    // choose the trajectory again.
    holder.SetGateways(second.basic.GetItemPointer(), &secondTable);
    EXPECT_EQ(holder.GetTrajectoryIndex(), -1);
    EXPECT_NE(old->GetIdleSinceMicros(), SharedWatcher::kInUse); // left for the first table's sweep
    holder.SetTrajectoryIndex(3);
    // The same number now leads to a different watcher, made in the second table, and its
    // subscriptions go to the second stack alone.
    EXPECT_NE(holder.GetWatcher(), old);
    EXPECT_EQ(secondTable.GetCount(), 1u);
    EXPECT_THAT(SubscriptionsSent(first), IsEmpty());
    EXPECT_THAT(SubscriptionsSent(second),
                ElementsAre("SUBSCRIBE:csproj/default/traj/3", "SUBSCRIBE:csproj/default/traj/3/*"));
}

} // namespace
} // namespace zentcommon
