/*
 * Checks a playback clock's byte form, equality, time arithmetic and printing, and then the pool
 * that shares equal clocks. Small builders put a clock into a known state, and tables of cases run
 * it through one or two methods and compare exact results. Many cases use the ends of the int64_t
 * range, NaN or huge rates, where results must saturate and not wrap. The pool tests compare
 * object addresses to tell a shared clock from a new one, and reference and object counts to see
 * who still holds it.
 */
#include "zentcommon/controlpoints/TrajectoryPlaybackTimeBase.h"

#include "support/Bytes.h"
#include "support/Flattened.h"
#include "support/StatusMatchers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace zentcommon
{
namespace
{

using support::Bytes;
using support::Flattened;
using support::Hex;
using TimeBase = TrajectoryPlaybackTimeBase;

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// The eighty bytes in order, little-endian: idx, dur and cTime at the int64_t maximum, rate 1.0,
// pt (0, 0), tid -1, flags 0, odB -1000, both segment times at the maximum, the start point at the
// largest float, and posWaitEndTime 0.
const Bytes kResetBytes = Hex("FF FF FF FF FF FF FF 7F  FF FF FF FF FF FF FF 7F  FF FF FF FF FF FF FF 7F"
                              "00 00 80 3F  00 00 00 00  00 00 00 00  FF FF FF FF  00 00 00 00  00 00 7A C4"
                              "FF FF FF FF FF FF FF 7F  FF FF FF FF FF FF FF 7F  FF FF 7F 7F  FF FF 7F 7F"
                              "00 00 00 00 00 00 00 00");

// Every field distinct, so that a field written in the wrong place shows.
TimeBase Distinct()
{
    TimeBase t;
    t.idx = 0x0102030405060708;
    t.dur = 500;
    t.cTime = 7;
    t.SetRate(-2.0f);
    t.pt = {1.0f, -2.0f};
    t.tid = 3;
    t.flags = TimeBase::kIsMoving | TimeBase::kIsHeld | TimeBase::kHasPoint;
    t.odB = -1000.0f;
    t.segmentStartTime = 100;
    t.segmentEndTime = 200;
    t.startPoint = {0.5f, 0.25f};
    t.posWaitEndTime = -1;
    return t;
}

// The three flags set give 0B. They sit at offset 40, after 24 bytes of times, 4 of rate, 8 of
// point and 4 of tid.
const Bytes kDistinctBytes = Hex("08 07 06 05 04 03 02 01  F4 01 00 00 00 00 00 00  07 00 00 00 00 00 00 00"
                                 "00 00 00 C0  00 00 80 3F  00 00 00 C0  03 00 00 00  0B 00 00 00  00 00 7A C4"
                                 "64 00 00 00 00 00 00 00  C8 00 00 00 00 00 00 00  00 00 00 3F  00 00 80 3E"
                                 "FF FF FF FF FF FF FF FF");

// For a moving clock idx is the time at which its position was 0.
TimeBase Moving(int64_t idx, uint64_t dur, float rate = 1.0f)
{
    TimeBase t;
    t.idx = idx;
    t.dur = dur;
    t.SetRate(rate);
    t.flags = TimeBase::kIsMoving;
    return t;
}

// With kIsMoving clear, idx is the position itself and not a time. The duration keeps its reset
// value, the int64_t maximum.
TimeBase Standing(int64_t position, float rate = 1.0f)
{
    TimeBase t;
    t.idx = position;
    t.SetRate(rate);
    return t;
}

// A glide from (0, 0) at 100 to the target at 200.
TimeBase Gliding()
{
    // idx and odB stay at their reset values and no flag is set. The cases below change one of
    // these at a time to choose another branch.
    TimeBase t;
    t.segmentStartTime = 100;
    t.segmentEndTime = 200;
    t.startPoint = {0.0f, 0.0f};
    return t;
}

TEST(TrajectoryPlaybackTimeBase, FlattensToItsEightyBytes)
{
    const struct
    {
        const char* name;
        TimeBase timeBase;
        const Bytes& bytes;
    } cases[] = {{"reset", TimeBase(), kResetBytes}, {"every field set", Distinct(), kDistinctBytes}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(Flattened(c.timeBase), c.bytes) << c.name;
        TimeBase read = Distinct();
        read.Reset();
        read.idx = 1;
        ASSERT_OK(read.Unflatten(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()))) << c.name;
        EXPECT_EQ(read, c.timeBase) << c.name;
        // The magnitude is not among the eighty bytes and takes no part in equality, so it needs
        // its own check: reading has to derive it from the rate, for example 2.0 from -2.0.
        EXPECT_EQ(read.GetRateMagnitude(), std::fabs(c.timeBase.GetRate())) << c.name;
    }
}

TEST(TrajectoryPlaybackTimeBase, ReaderKeepsFourFlagsAndRefusesShortForms)
{
    Bytes bytes = kDistinctBytes;
    // The low byte of the flags. Of the eight bits set here only the lowest four survive the read.
    bytes[40] = 0xFF;
    bytes.push_back(0xAA); // ignored
    TimeBase read;
    ASSERT_OK(read.Unflatten(bytes.data(), static_cast<uint32_t>(bytes.size())));
    EXPECT_EQ(read.flags, 0x0Fu);
    EXPECT_EQ(read.GetRateMagnitude(), 2.0f);

    const TimeBase before = read;
    // One byte short of eighty is refused, and the clock must stay as it was and not be half
    // overwritten.
    EXPECT_EQ(read.Unflatten(bytes.data(), 79), kBadData);
    EXPECT_EQ(read, before);
}

TEST(TrajectoryPlaybackTimeBase, EveryFieldButTheMagnitudeTakesPartInEqualityHashAndBytes)
{
    using Change = std::function<void(TimeBase&)>;
    // Every entry moves one field away from its reset value. A field forgotten in the comparison,
    // the hash or the byte form then fails under its own name.
    const std::pair<const char*, Change> changes[] = {
        {"idx", [](TimeBase& t) { t.idx = 5; }},
        {"dur", [](TimeBase& t) { t.dur = 5; }},
        {"cTime", [](TimeBase& t) { t.cTime = 5; }},
        {"rate", [](TimeBase& t) { t.SetRate(-1.0f); }},
        {"pt", [](TimeBase& t) { t.pt.y = 5; }},
        {"tid", [](TimeBase& t) { t.tid = 5; }},
        {"flags", [](TimeBase& t) { t.flags = TimeBase::kIsOnTrajectory; }},
        {"odB", [](TimeBase& t) { t.odB = 5; }},
        {"segment start", [](TimeBase& t) { t.segmentStartTime = 5; }},
        {"segment end", [](TimeBase& t) { t.segmentEndTime = 5; }},
        {"start point", [](TimeBase& t) { t.startPoint.x = 5; }},
        {"posWaitEndTime", [](TimeBase& t) { t.posWaitEndTime = 5; }},
    };
    const TimeBase reset;
    for (const auto& [name, change] : changes)
    {
        TimeBase changed;
        change(changed);
        EXPECT_FALSE(changed == reset) << name;
        EXPECT_NE(changed.HashCode(), reset.HashCode()) << name;
        const Bytes bytes = Flattened(changed);
        TimeBase read;
        ASSERT_OK(read.Unflatten(bytes.data(), static_cast<uint32_t>(bytes.size()))) << name;
        EXPECT_EQ(read, changed) << name;
    }

    // The two zeros compare equal, so their hashes must agree as well, although their bit patterns
    // differ. Otherwise equal clocks could miss each other in a lookup by hash.
    TimeBase minusZero;
    minusZero.SetRate(-0.0f);
    TimeBase zero;
    zero.SetRate(0.0f);
    EXPECT_EQ(minusZero, zero);
    EXPECT_EQ(minusZero.HashCode(), zero.HashCode());
    TimeBase nan;
    nan.SetRate(kNaN);
    // A NaN rate makes a clock unequal even to itself, which the pool's cache has to cope with
    // further down.
    EXPECT_FALSE(nan == nan);
    const TimeBase copy(Distinct());
    EXPECT_EQ(copy, Distinct());
    EXPECT_EQ(copy.GetRateMagnitude(), 2.0f);
    EXPECT_EQ(copy.GetRefCount(), 0u);
}

TEST(TrajectoryPlaybackTimeBase, PositionCountsElapsedTimeScaledByTheRate)
{
    // While now is before posWaitEndTime, that time stands in for now: at 1200 the position is
    // 1300 - 1000 = 300, not 200.
    TimeBase waiting = Moving(1000, 500);
    waiting.posWaitEndTime = 1300;
    // A moving clock gives (now - idx) times the rate's magnitude, held between 0 and dur - 1. So
    // 1200 - 1000 = 200, 2000 - 1000 is cut to 499, and 101 at rate -0.5 gives 50 with the
    // fraction dropped. With a duration of 0 the upper bound wins and the result is -1.
    const struct
    {
        const char* name;
        TimeBase timeBase;
        int64_t now;
        int64_t position;
    } cases[] = {
        {"standing", Standing(42), 99999, 42},
        {"moving", Moving(1000, 500), 1200, 200},
        {"clamped to the end", Moving(1000, 500), 2000, 499},
        {"before the origin", Moving(1000, 500), 900, 0},
        {"waiting", waiting, 1200, 300},
        {"twice as fast", Moving(1000, 5000, 2.0f), 1100, 200},
        {"backwards at half speed", Moving(1000, 5000, -0.5f), 1101, 50},
        {"no length", Moving(1000, 0), 1200, -1},
        // Received fields at their limits: saturated, never wrapped into nonsense.
        {"origin at the smallest time", Moving(kMin, 500), kMax, 499},
        {"origin at the largest time", Moving(kMax, 500), kMin, 0},
        {"length past the signed range", Moving(0, uint64_t{1} << 63), kMax, kMax},
        {"NaN rate", Moving(0, 500, kNaN), 100, 0},
        {"infinite rate", Moving(0, 500, kInfinity), 100, 499},
        {"huge rate", Moving(0, uint64_t{1} << 63, 1e30f), 100, kMax},
        {"huge negative rate", Moving(0, uint64_t{1} << 63, -1e30f), 100, kMax},
    };
    // At the limits a NaN product counts as 0, and an infinite or huge one ends at dur - 1. For a
    // duration of 2^63 that bound is exactly the int64_t maximum.
    for (const auto& c : cases)
        EXPECT_EQ(c.timeBase.GetPositionAtTime(c.now), c.position) << c.name;
}

TEST(TrajectoryPlaybackTimeBase, LoopedPositionCountsFromTheEndForNegativeRates)
{
    // A negative rate gives the length minus the remainder: 13 in a loop of 10 gives 10 - 3 = 7,
    // and 20 gives 10, not 0. At a positive rate a negative position is lifted into the loop, -3
    // to 7. A length of 0 means no loop, so only the sign is applied.
    const struct
    {
        int64_t position;
        float rate;
        uint64_t length;
        int64_t looped;
    } cases[] = {
        {3, -1.0f, 10, 7}, {13, -1.0f, 10, 7}, {20, -1.0f, 10, 10}, {0, -1.0f, 10, 10},
        {3, 1.0f, 10, 3},  {-3, 1.0f, 10, 7},  {-3, 1.0f, 0, -3},   {kMax, -1.0f, 0, kMin + 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Standing(c.position, c.rate).GetLoopedPositionAtTime(0, c.length), c.looped)
            << c.position << " " << c.rate << " " << c.length;

    // Differences that do not fit wrap, and still land on the loop.
    const std::pair<int64_t, float> extremes[] = {{kMin, 1.0f}, {kMin + 1, 1.0f}, {kMin, -1.0f}, {kMax, -1.0f}};
    // Negating kMin does not fit in int64_t. Only the range is checked here: whatever wraps on the
    // way, the result must lie from 1 to 10.
    for (const auto& [position, rate] : extremes)
    {
        const int64_t looped = Standing(position, rate).GetLoopedPositionAtTime(0, 10);
        EXPECT_GE(looped, 1) << position << " " << rate;
        EXPECT_LE(looped, 10) << position << " " << rate;
    }
}

TEST(TrajectoryPlaybackTimeBase, SegmentTimesCountTowardsAndThroughTheGlide)
{
    // With kHasPoint the wait runs to segmentStartTime, 100 - 50 = 50. Without it, and with odB at
    // -1000, it runs to idx, 400 - 50 = 350.
    TimeBase resting = Gliding();
    resting.flags = TimeBase::kHasPoint;
    TimeBase level = Gliding();
    level.idx = 400;
    TimeBase noGlide = Gliding();
    // An odB of -1100 switches the glide off for the point but leaves both times counting, whereas
    // -999 makes both of them 0.
    noGlide.odB = -1100.0f;
    TimeBase aLevel = Gliding();
    aLevel.odB = -999.0f;
    TimeBase noEnd = Gliding();
    noEnd.segmentEndTime = kMax;
    TimeBase inverted = Gliding();
    inverted.segmentStartTime = 300;
    TimeBase fromTheSmallestTime = Gliding();
    fromTheSmallestTime.idx = kMax;

    // Before the glide the remaining time is its full length, 200 - 100 = 100, and during it the
    // distance to the end, 200 - 150 = 50. A time of -5 read as unsigned is huge and so counts as
    // past the end. A difference too large for int64_t saturates at its maximum.
    const struct
    {
        const char* name;
        TimeBase timeBase;
        int64_t now;
        int64_t remaining;
        int64_t untilStart;
    } cases[] = {
        {"before the glide", resting, 50, 100, 50},
        {"during the glide", resting, 150, 50, 0},
        {"after the glide", resting, 250, 0, 0},
        {"before a level's origin", level, 50, 100, 350},
        {"after a level's origin", level, 500, 0, 0},
        {"glide switched off", noGlide, 50, 100, 50},
        {"a level", aLevel, 50, 0, 0},
        {"no segment end", noEnd, 50, 0, 0},
        {"start after the end", inverted, 50, 0, 0},
        {"negative times compare as unsigned", resting, -5, 0, 0},
        {"level difference that does not fit", fromTheSmallestTime, kMin, 0, kMax},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.timeBase.GetSegmentTimeRemaining(c.now), c.remaining) << c.name;
        EXPECT_EQ(c.timeBase.GetTimeUntilSegmentStart(c.now), c.untilStart) << c.name;
    }
}

TEST(TrajectoryPlaybackTimeBase, PointGlidesFromTheStartPointToTheCurrentOne)
{
    const Point current{10.0f, 20.0f};
    TimeBase noGlide = Gliding();
    noGlide.odB = -1100.0f;
    TimeBase noStartPoint = Gliding();
    noStartPoint.startPoint = {TimeBase::kUnsetCoordinate, TimeBase::kUnsetCoordinate};
    // One unset coordinate is not enough to mean that there is no start point. This one therefore
    // counts as real, and its NaN comes through in the result.
    TimeBase nanStartPoint = Gliding();
    nanStartPoint.startPoint = {TimeBase::kUnsetCoordinate, kNaN};
    // Before the segment the start point holds. At 150 the fraction is (150 - 100) / (200 - 100) =
    // 0.5, which gives (5, 10), and from 200 on the current point is returned.
    const struct
    {
        const char* name;
        TimeBase timeBase;
        int64_t now;
        Point expected;
    } cases[] = {
        {"before", Gliding(), 50, {0.0f, 0.0f}},
        {"halfway", Gliding(), 150, {5.0f, 10.0f}},
        {"after", Gliding(), 200, current},
        {"glide off", noGlide, 150, current},
        {"no start point", noStartPoint, 50, current},
        {"no glide segment", TimeBase(), 50, current},
    };
    for (const auto& c : cases)
    {
        Point out{-1.0f, -1.0f};
        EXPECT_EQ(c.timeBase.GetPointAtTime(out, current, c.now), c.expected) << c.name;
    }

    Point out;
    EXPECT_TRUE(std::isnan(nanStartPoint.GetPointAtTime(out, current, 50).y));
    Point inPlace = current;
    // Output and current point are the same object here, so the method must not overwrite a
    // coordinate that it still needs.
    EXPECT_EQ(Gliding().GetPointAtTime(inPlace, inPlace, 150), (Point{5.0f, 10.0f}));
}

TEST(TrajectoryPlaybackTimeBase, RestingPointReplacesTheGlide)
{
    TimeBase t = Gliding();
    t.posWaitEndTime = 9;
    Point out{3.0f, 3.0f};
    // Without kHasPoint there is no point to report, and the caller's variable has to stay
    // untouched.
    EXPECT_EQ(t.GetPoint(out), kDataNotFound);
    EXPECT_EQ(out, (Point{3.0f, 3.0f}));

    t.SetRestingPoint({1.5f, -2.0f});
    ASSERT_OK(t.GetPoint(out));
    EXPECT_EQ(out, (Point{1.5f, -2.0f}));
    // Segment times at the maximum mean that there is no glide. That is why the last check gets
    // the current point back although startPoint is now set.
    EXPECT_EQ(t.segmentStartTime, kMax);
    EXPECT_EQ(t.segmentEndTime, kMax);
    EXPECT_EQ(t.startPoint, out);
    EXPECT_EQ(t.posWaitEndTime, 0);
    EXPECT_EQ(t.GetPointAtTime(out, {7.0f, 7.0f}, 50), (Point{7.0f, 7.0f}));
}

TEST(TrajectoryPlaybackTimeBase, RebaseStartsOrStopsTheClock)
{
    struct Case
    {
        const char* name;
        TimeBase before;
        float durationScale;
        uint64_t baseDuration;
        uint32_t options;
        int64_t idx;
        uint64_t dur;
        bool moving;
    };
    const int64_t now = 1000;
    // The new origin is now minus position divided by rate: 1000 - 300 = 700, or 1000 - 300 / 2 =
    // 850 at twice the rate. A clock that was already moving restarts at now and takes the scaled
    // base duration. Extending adds whole base durations until the position fits: 1100 needs three
    // times 400, so 1200.
    const Case cases[] = {
        {"from where it stands", Standing(300), 1.0f, 5000, TimeBase::kRebaseRestartAtEnd, 700, kMax, true},
        {"a moving clock starts from 0", Moving(0, 2000), 1.0f, 800, 0, 1000, 800, true},
        {"at twice the rate", Standing(300, 2.0f), 1.0f, 5000, 0, 850, kMax, true},
        {"duration set on request", Standing(300), 0.5f, 5000, TimeBase::kRebaseSetDuration, 700, 2500, true},
        {"past the end restarts",
         []
         {
             TimeBase t = Standing(600);
             t.dur = 500;
             return t;
         }(),
         2.0f, 400, TimeBase::kRebaseRestartAtEnd, 1000, 800, true},
        {"past the end without the option",
         []
         {
             TimeBase t = Standing(600);
             t.dur = 500;
             return t;
         }(),
         2.0f, 400, 0, 400, 500, true},
        {"negative scale", Standing(0), -1.0f, 400, 0, 1000, kMax, true},
        {"NaN scale", Standing(0), kNaN, 400, 0, 1000, kMax, true},
        {"grown by whole base durations",
         []
         {
             TimeBase t = Standing(1100);
             t.dur = 500;
             return t;
         }(),
         1.0f, 400, TimeBase::kRebaseSetDuration | TimeBase::kRebaseExtendDuration, -100, 1200, true},
        {"stopped by a zero rate", Moving(800, 500, 0.0f), 1.0f, 400, TimeBase::kRebaseSetDuration, 0, 500, false},
        {"a standing clock with a zero rate stays", Standing(300, 0.0f), 1.0f, 400, 0, 300, kMax, false},
        // Received fields at their limits.
        {"origin that does not fit", Standing(kMin), 1.0f, 400, 0, kMax, kMax, true},
        {"scaled origin that does not fit", Standing(kMin, 0.5f), 1.0f, 400, 0, kMax, kMax, true},
        {"NaN rate", Standing(300, kNaN), 1.0f, 400, 0, 1000, 400, true},
        {"duration that does not fit", Standing(0), 1e30f, 400, 0, 1000, std::numeric_limits<uint64_t>::max(), true},
    };
    // A zero rate leaves the clock standing, so idx is then a position and not an origin. Origins
    // and durations that do not fit saturate: 400 times 1e30 becomes the largest uint64_t.
    for (const Case& c : cases)
    {
        TimeBase t = c.before;
        t.Rebase(now, c.durationScale, c.baseDuration, c.options);
        EXPECT_EQ(t.idx, c.idx) << c.name;
        EXPECT_EQ(t.dur, c.dur) << c.name;
        EXPECT_EQ(t.IsMoving(), c.moving) << c.name;
    }
}

TEST(TrajectoryPlaybackTimeBase, PrintsItsFieldsAndItsPoint)
{
    String text;
    // The point has three printed forms: none, a single resting point, or a glide with both ends
    // and their times. posWaitEndTime appears only when it is not 0, so it is absent here and
    // present for the distinct clock.
    EXPECT_EQ(TimeBase().ToString(text),
              "TPTB:  tid=-1 isMoving=0 isHeld=0 isOnTrajectory=0 idx=9223372036854775807 dur=9223372036854775807 "
              "cTime=9223372036854775807 rate=1.000000 pt=(none) odB=-1000.000000");

    TimeBase resting;
    resting.SetRestingPoint({1.5f, -2.0f});
    EXPECT_NE(std::string(resting.ToString(text).GetCharacters()).find(" pt=(1.500000,-2.000000) odB="),
              std::string::npos);

    EXPECT_EQ(Distinct().ToString(text),
              "TPTB:  tid=3 isMoving=1 isHeld=1 isOnTrajectory=0 idx=72623859790382856 dur=500 cTime=7 "
              "rate=-2.000000 pt=((0.500000,0.250000)@100 -> (1.000000,-2.000000)@200) (posWaitEndTime=-1) "
              "odB=-1000.000000");

    testing::internal::CaptureStdout();
    TimeBase().PrintToStream();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string(TimeBase().ToString(text).GetCharacters()) + "\n");
}

TEST(TrajectoryPlaybackTimeBase, DefaultTimeBaseIsTheResetStateAndNeverCounted)
{
    const TimeBase& shared = TimeBase::GetDefaultTimeBase();
    EXPECT_EQ(&shared, &TimeBase::GetDefaultTimeBase());
    EXPECT_EQ(Flattened(shared), kResetBytes);
    // No manager and a count of 0: the shared default belongs to no pool, so no reference may ever
    // recycle it.
    EXPECT_EQ(shared.GetRefCount(), 0u);
    EXPECT_EQ(shared.GetManager(), nullptr);
}

TEST(TrajectoryPlaybackTimeBasePool, EqualTimeBasesShareOneObject)
{
    TrajectoryPlaybackTimeBaseObjectPool pool;
    EXPECT_EQ(TrajectoryPlaybackTimeBaseObjectPool::kNumObjectsPerSlab, 31u);

    const TimeBaseRef first = pool.ObtainSharedTimeBase(Distinct());
    const TimeBaseRef again = pool.ObtainSharedTimeBase(Distinct());
    ASSERT_TRUE(first);
    EXPECT_EQ(first.GetItemPointer(), again.GetItemPointer());
    EXPECT_EQ(*first, Distinct());
    EXPECT_EQ(first->GetRateMagnitude(), 2.0f);
    // The cache holds a reference of its own, so a shared clock stays alive after its last outside
    // holder lets go.
    EXPECT_EQ(first->GetRefCount(), 3u); // two holders and the cache
    EXPECT_NE(pool.ObtainSharedTimeBase(TimeBase()).GetItemPointer(), first.GetItemPointer());
}

TEST(TrajectoryPlaybackTimeBasePool, NewEntriesAreTheFirstToBeEvicted)
{
    TrajectoryPlaybackTimeBaseObjectPool pool;
    const auto source = [](int64_t i) { return Standing(i); };
    // Keeps every object alive, evicted ones included. Otherwise a new object could be given an
    // old address and the pointer comparisons would prove nothing.
    std::vector<TimeBaseRef> held;
    for (int64_t i = 0; i < 50; ++i)
        held.push_back(pool.ObtainSharedTimeBase(source(i)));
    EXPECT_EQ(pool.GetNumCachedTimeBases(), 50u);

    // Found again: moves to the front, away from eviction.
    EXPECT_EQ(pool.ObtainSharedTimeBase(source(49)).GetItemPointer(), held[49].GetItemPointer());
    // The entry at the end of the order goes first: here the last one never found again.
    const TimeBaseRef fifty = pool.ObtainSharedTimeBase(source(50));
    // The order was 49, 0, 1 and so on up to 48, so 48 made room for clock 50. Asking for 48 again
    // therefore creates a new object, which in turn pushes out 50. Clocks 0 and 49 are further
    // forward and are still found.
    EXPECT_EQ(pool.GetNumCachedTimeBases(), 50u);
    EXPECT_NE(pool.ObtainSharedTimeBase(source(48)).GetItemPointer(), held[48].GetItemPointer());
    EXPECT_EQ(pool.GetNumCachedTimeBases(), 50u);
    EXPECT_EQ(pool.ObtainSharedTimeBase(source(0)).GetItemPointer(), held[0].GetItemPointer());
    EXPECT_EQ(pool.ObtainSharedTimeBase(source(49)).GetItemPointer(), held[49].GetItemPointer());

    // A time base that equals nothing, itself included, is shared but never found; the cache stays bounded.
    for (int i = 0; i < 60; ++i)
        EXPECT_TRUE(pool.ObtainSharedTimeBase(Standing(0, kNaN)));
    // Sixty clocks that no lookup can match were added one after another, and each had to displace
    // an entry for the count to stay at 50.
    EXPECT_EQ(pool.GetNumCachedTimeBases(), 50u);
}

TEST(TrajectoryPlaybackTimeBasePool, ThreadsShareTheCache)
{
    TrajectoryPlaybackTimeBaseObjectPool pool;
    // Each thread writes only its own element, and the totals are read after all threads have
    // joined, so the counters need no lock.
    std::vector<int> mismatches(4, 0);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < mismatches.size(); ++t)
        threads.emplace_back(
            [&pool, &mismatches, t]
            {
                for (int64_t i = 0; i < 3000; ++i)
                {
                    // More distinct clocks than the cache holds, so that entries are also evicted meanwhile.
                    const TimeBase source = Standing((i * 7 + static_cast<int64_t>(t)) % 70);
                    const TimeBaseRef shared = pool.ObtainSharedTimeBase(source);
                    // The returned clock is compared by value, which would reveal an object
                    // recycled for another clock while this thread still held it.
                    if (!shared || !(*shared == source))
                        ++mismatches[t];
                }
            });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches, std::vector<int>(4, 0));
    EXPECT_LE(pool.GetNumCachedTimeBases(), 50u);
}

TEST(TrajectoryPlaybackTimeBasePool, ReturnedObjectsComeBackReset)
{
    TrajectoryPlaybackTimeBaseObjectPool pool;
    TimeBase* object = pool.ObtainObject();
    ASSERT_NE(object, nullptr);
    *object = Distinct();
    // The object came as a bare pointer without a reference. Wrapping it gives it its first one,
    // and dropping that at once sends it back to the pool.
    Ref<TimeBase>(object).Reset();
    EXPECT_EQ(pool.GetNumObjectsInUse(), 0u);
    TimeBase* reused = pool.ObtainObject();
    ASSERT_EQ(reused, object);
    EXPECT_EQ(*reused, TimeBase());
    // Equality ignores the magnitude, so the check above would not notice the 2.0 of the previous
    // user.
    EXPECT_EQ(reused->GetRateMagnitude(), 1.0f);
    // No reference was ever taken on this one, so it has to be handed back by hand.
    pool.ReleaseObject(reused);

    // Objects that only the cache holds go when the pool drops its idle objects.
    EXPECT_TRUE(pool.ObtainSharedTimeBase(Distinct()));
    // The caller's temporary reference is gone, and the one object still in use is held by the
    // cache alone. Dropping the idle objects has to empty the cache first, or that object could
    // not be freed.
    EXPECT_EQ(pool.GetNumObjectsInUse(), 1u);
    EXPECT_GT(pool.DropCachedObjects(), 0u);
    EXPECT_EQ(pool.GetNumCachedTimeBases(), 0u);
    EXPECT_EQ(pool.GetNumObjectsInUse(), 0u);
}

} // namespace
} // namespace zentcommon
