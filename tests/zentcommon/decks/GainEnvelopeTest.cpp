/*
 * Checks gain envelopes as bytes, as text, against the fader scale, and as the gain found at a
 * given time. An envelope keeps its points in three tables, lead-in, loop and tail, with times in
 * nanoseconds and gains in dB. MakeEnvelope and LoopedEntry build the inputs, and
 * FernplayGainEnvelopeIterator finds the gain and the next point for a time, blending in fader
 * positions instead of dB. Loop points shift with each pass and tail points by the length of the
 * whole loop. ModelGain gets the same gain the slow way, by writing the passes out, and a random
 * test compares the two.
 */
#include "zentcommon/decks/FernplayGainEnvelope.h"

#include "ostrum/message/ByteBuffer.h"
#include "support/AllocationCounter.h"
#include "support/Bytes.h"
#include "support/Flattened.h"
#include "support/StatusMatchers.h"
#include "zentcommon/decks/FernplayDeckEntry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <random>
#include <vector>

namespace zentcommon
{
namespace
{

using support::Bytes;
using support::Flattened;
using support::Hex;

constexpr EnvelopeSegment kLeadIn = EnvelopeSegment::kLeadIn;
constexpr EnvelopeSegment kLoop = EnvelopeSegment::kLoop;
constexpr EnvelopeSegment kTail = EnvelopeSegment::kTail;
// One second in nanoseconds, the unit of point times and loop borders here.
constexpr int64_t kSecond = 1000000000;

struct PointSpec
{
    EnvelopeSegment segment;
    int64_t time;
    float gain;
};

// Points may be given in any order, since the envelope keeps each segment sorted by time. A failed
// PutPoint is reported with EXPECT, as ASSERT cannot be used in a function that returns a value.
FernplayGainEnvelopeRef MakeEnvelope(uint8_t type, std::initializer_list<PointSpec> points)
{
    FernplayGainEnvelopeRef envelope(new FernplayGainEnvelope);
    envelope->SetType(type);
    for (const PointSpec& point : points)
        EXPECT_OK(envelope->PutPoint(point.segment, point.time, point.gain));
    return envelope;
}

// Copies in table order, which is ascending time, so comparing two results checks times, gains and
// order together. A segment without points gives an empty vector.
std::vector<std::pair<int64_t, float>> PointsOf(const FernplayGainEnvelope& envelope, EnvelopeSegment segment)
{
    std::vector<std::pair<int64_t, float>> points;
    const auto& table = envelope.GetPoints(segment);
    for (const auto* point = table.GetFirstEntry(); point; point = table.GetNextEntry(point))
        points.emplace_back(point->GetKey(), point->GetValue());
    return points;
}

// The length of a pass is loopEnd - loopStart. A loops value of -1 repeats without end and 0 skips
// the loop; the other members keep their defaults.
FernplayDeckEntryRef LoopedEntry(int64_t loopStart, int64_t loopEnd, int64_t loops)
{
    FernplayDeckEntryRef entry(new FernplayDeckEntry);
    entry->loopStart = loopStart;
    entry->loopEnd = loopEnd;
    entry->loops = loops;
    return entry;
}

TEST(GainEnvelopeBytes, FlattenAsConstantOrPointsByHand)
{
    // An envelope with no points, or with one lead-in point at time 0, takes the short constant
    // form. Otherwise each segment is a count and its points. Empty segments before a filled one
    // still write a count of 0, while those after the last filled one are left out. The last case
    // puts time 2 before time 1 and expects them sorted.
    const struct
    {
        FernplayGainEnvelopeRef envelope;
        Bytes bytes;
    } cases[] = {
        {MakeEnvelope(1, {}), Hex("01 00 00000000")},
        {MakeEnvelope(0, {{kLeadIn, 0, -3.0f}}), Hex("00 00 000040c0")},
        {MakeEnvelope(1, {{kLeadIn, 5000000, -3.0f}}), Hex("01 01 01000000 404b4c0000000000 000040c0")},
        {MakeEnvelope(1, {{kTail, 7, 1.0f}}), Hex("01 01 00000000 00000000 01000000 0700000000000000 0000803f")},
        {MakeEnvelope(1, {{kLeadIn, 2, 0.5f}, {kLeadIn, 1, -0.5f}, {kLoop, 0, 2.0f}}),
         Hex("01 01 02000000 0100000000000000 000000bf 0200000000000000 0000003f"
             "     01000000 0000000000000000 00000040")},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(Flattened(*c.envelope), c.bytes);
        FernplayGainEnvelope back;
        // Starting from another type shows that Unflatten sets the type from the bytes and does
        // not just leave a matching default.
        back.SetType(7);
        ASSERT_OK(back.Unflatten(c.bytes.data(), static_cast<uint32_t>(c.bytes.size())));
        EXPECT_EQ(back.GetType(), c.envelope->GetType());
        EXPECT_EQ(back.CalculateChecksum(), c.envelope->CalculateChecksum());
        for (const EnvelopeSegment segment : {kLeadIn, kLoop, kTail})
            EXPECT_EQ(PointsOf(back, segment), PointsOf(*c.envelope, segment));
    }
}

TEST(GainEnvelopeBytes, EveryTruncationGivesItsStatusAndKeepsWhatWasRead)
{
    const FernplayGainEnvelopeRef full =
        MakeEnvelope(1, {{kLeadIn, 1, -1.0f}, {kLeadIn, 2, -2.0f}, {kLoop, 3, -3.0f}, {kTail, 4, -4.0f}});
    const Bytes bytes = Flattened(*full);
    // The sizes at which a segment has just ended: 2 header bytes, then for each segment a 4-byte
    // count and 12 bytes a point. With 2, 1 and 1 points that gives 2, 30, 46 and 62. Later
    // segments are optional, so a cut at one of these sizes is a complete envelope.
    const std::vector<size_t> boundaries = {2, 2 + 4 + 24, 2 + 4 + 24 + 4 + 12, bytes.size()};
    for (size_t size = 0; size <= bytes.size(); ++size)
    {
        SCOPED_TRACE(size);
        FernplayGainEnvelope envelope;
        // The tail point at 99 and type 0 are not in the bytes, so they reveal whether a failed
        // read has touched the envelope.
        ASSERT_OK(envelope.PutPoint(kTail, 99, 9.0f));
        envelope.SetType(0);
        const Bytes cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
        const status_t status = envelope.Unflatten(cut.data(), static_cast<uint32_t>(cut.size()));
        if (size < 2)
        {
            EXPECT_EQ(status, kBadData);
            EXPECT_EQ(envelope.GetType(), 0);
            EXPECT_EQ(PointsOf(envelope, kTail).size(), 1u) << "nothing changed";
            continue;
        }
        const bool atBoundary = std::find(boundaries.begin(), boundaries.end(), size) != boundaries.end();
        // Past the header, a cut inside a segment fails but still sets the type and keeps the
        // points that were read whole, so a failure here does not mean that the envelope is
        // unchanged.
        EXPECT_EQ(status, atBoundary ? kSuccess : kBadArgument);
        EXPECT_EQ(envelope.GetType(), 1);
        // Counts the points that fit whole. For size 20 it is (20 - 6) / 12 = 1; the limit of 2
        // keeps bytes of later segments from counting as lead-in points. Sizes below 6 are handled
        // first because size - 6 is unsigned and would wrap.
        const size_t pointsRead = size < 2 + 4 ? 0
                                               : std::min<size_t>(2, (size - 6) / 12) +
                                                     (size >= boundaries[1] + 4 + 12 ? 1 : 0) +
                                                     (size >= boundaries[2] + 4 + 12 ? 1 : 0);
        EXPECT_EQ(PointsOf(envelope, kLeadIn).size() + PointsOf(envelope, kLoop).size() +
                      PointsOf(envelope, kTail).size(),
                  pointsRead);
    }
}

TEST(GainEnvelopeBytes, ACountIsNeverTrustedAndBadHeadersChangeNothing)
{
    // Two points follow a count that claims four billion.
    const Bytes huge = Hex("01 01 ffffffff 0100000000000000 000080bf 0200000000000000 000000c0");
    FernplayGainEnvelope envelope;
    support::AllocationCounter allocations;
    EXPECT_EQ(envelope.Unflatten(huge.data(), static_cast<uint32_t>(huge.size())), kBadArgument);
    // Reserving room for the claimed count would take many gigabytes. The small limit shows that
    // memory grows with the points really present, and both of them are kept although the read
    // fails.
    EXPECT_LT(allocations.GetTotalBytes(), 4096u);
    EXPECT_EQ(PointsOf(envelope, kLeadIn), (std::vector<std::pair<int64_t, float>>{{1, -1.0f}, {2, -2.0f}}));

    // A type of 2, a second byte of 5 and a lone byte are header errors and give kBadData, unlike
    // a body that ends too early, which gives kBadArgument.
    for (const Bytes& bad : {Hex("02 00 00000000"), Hex("01 05 00000000"), Hex("01")})
    {
        FernplayGainEnvelope untouched;
        ASSERT_OK(untouched.PutPoint(kLoop, 1, 1.0f));
        EXPECT_EQ(untouched.Unflatten(bad.data(), static_cast<uint32_t>(bad.size())), kBadData);
        if (bad[0] == 2)
        {
            EXPECT_EQ(PointsOf(untouched, kLoop).size(), 1u) << "a bad type changes nothing";
        }
    }

    // A constant of 0 dB is no point; the bytes after the gain are ignored.
    const Bytes zero = Hex("01 00 00000000 ffff");
    // The envelope still holds the two points from the first read, so finding none afterwards
    // shows that a good read clears the old ones.
    ASSERT_OK(envelope.Unflatten(zero.data(), static_cast<uint32_t>(zero.size())));
    EXPECT_TRUE(PointsOf(envelope, kLeadIn).empty());
    const Bytes shortConstant = Hex("01 00 0000");
    // The header is complete but just two of the four gain bytes are there, so this counts as a
    // short body.
    EXPECT_EQ(envelope.Unflatten(shortConstant.data(), 4), kBadArgument);
}

TEST(GainEnvelopeText, ShowsConstantsAndPointsPerSegment)
{
    // Type 1 shows a constant bare and type 0 puts it in parentheses. Gains of -90 dB and below
    // read as "-inf", which is why -95 loses its number.
    EXPECT_EQ(MakeEnvelope(1, {{kLeadIn, 0, -3.0f}})->ToString(2), "-3.0dB");
    EXPECT_EQ(MakeEnvelope(0, {{kLeadIn, 0, -3.0f}})->ToString(2), "(-3.0dB)");
    EXPECT_EQ(MakeEnvelope(1, {})->ToString(2), "+0.0dB");
    EXPECT_EQ(MakeEnvelope(1, {{kLeadIn, 0, -95.0f}})->ToString(2), "-inf");
    const String points =
        MakeEnvelope(1, {{kLeadIn, 0, -6.5f}, {kLoop, kSecond, 1.0f}, {kTail, 0, -90.0f}})->ToString(2);
    // A list of points stands in square brackets for type 1. Loop times are marked "L+" and tail
    // times "O+", as they count from the start of their segment. The checks stop before the time
    // itself, so its format is left open.
    EXPECT_TRUE(points.StartsWith("[-6.5dB@")) << points.GetCharacters();
    EXPECT_GE(points.IndexOfIgnoreCase(", +1.0dB@L+"), 0) << points.GetCharacters();
    EXPECT_GE(points.IndexOfIgnoreCase(", -inf@O+"), 0) << points.GetCharacters();
    EXPECT_TRUE(points.EndsWith("]"));
    EXPECT_TRUE(MakeEnvelope(0, {{kLeadIn, 5, 1.0f}})->ToString(2).StartsWith("(+1.0dB@"));
}

TEST(GainEnvelopeFaderLaw, RunsThroughItsCornersAndBack)
{
    // The law is straight between these corners: 24 steps per dB from 10 down to -10, 12 down to
    // -40, 6 down to -60 and 1 down to -100. Gains outside -100 to 10 take the position of the
    // nearer end.
    const struct
    {
        float gain;
        float position;
    } corners[] = {{10.0f, 1000.0f}, {0.0f, 760.0f},  {-10.0f, 520.0f}, {-40.0f, 160.0f},
                   {-60.0f, 40.0f},  {-100.0f, 0.0f}, {20.0f, 1000.0f}, {-200.0f, 0.0f}};
    for (const auto& corner : corners)
    {
        EXPECT_NEAR(GainToFaderPosition(corner.gain), corner.position, 1e-3f) << corner.gain;
        // The way back cannot restore a gain outside the law, so 20 dB returns as 10 and -200 dB
        // as -100.
        EXPECT_NEAR(FaderPositionToGain(corner.position), std::clamp(corner.gain, -100.0f, 10.0f), 1e-3f);
    }
    EXPECT_EQ(GainToFaderPosition(NAN), 0.0f);
    EXPECT_EQ(FaderPositionToGain(NAN), -100.0f);
    // NaN has no place in the range and becomes the quietest value, so it cannot turn into a loud
    // one; infinity is cut to the top.
    EXPECT_EQ(FiniteGain(NAN), -100.0f);
    EXPECT_EQ(FiniteGain(INFINITY), 10.0f);
    EXPECT_EQ(FiniteGain(-3.5f), -3.5f);
}

TEST(GainEnvelopeIterator, MovesInFaderPositionsAndHitsPointsExactly)
{
    const FernplayDeckEntryRef unlooped = LoopedEntry(0, -1, 1);
    const FernplayGainEnvelopeRef envelope =
        MakeEnvelope(0, {{kLeadIn, kSecond, -60.0f}, {kLeadIn, 3 * kSecond, 0.0f}, {kLeadIn, 4 * kSecond, 15.0f}});
    const auto gainAt = [&](int64_t time)
    { return FernplayGainEnvelopeIterator(*envelope, time, *unlooped, -1).GetGain(); };
    // From position 40 at 1 s to 760 at 3 s, the middle is 400. That lies 120 steps below the 520
    // of -10 dB, at 12 steps per dB, which gives -20 dB.
    EXPECT_NEAR(gainAt(2 * kSecond), -20.0f, 1e-3f) << "halfway from 40 to 760 is 400, not -30 dB";
    // There is no point at time 0, so the initial gain of 0 dB, position 760, serves as the start
    // of the first ramp.
    EXPECT_NEAR(gainAt(kSecond / 2), FaderPositionToGain((760.0f + 40.0f) / 2), 1e-3f) << "from 0 dB at time 0";
    EXPECT_EQ(gainAt(4 * kSecond), 15.0f) << "an exact hit bypasses the law";
    EXPECT_NEAR(gainAt(3 * kSecond + kSecond / 2), 5.0f, 1e-3f) << "+15 dB is the law's top, 1000";
    // Holding still goes through the law, so the last point's 15 dB is cut to 10 dB here, although
    // an exact hit on it returns 15.
    EXPECT_NEAR(gainAt(9 * kSecond), 10.0f, 1e-3f) << "after the last point it holds";
}

TEST(GainEnvelopeIterator, UsesTheLoopTableShiftedPerPassAndThenTheTail)
{
    const FernplayDeckEntryRef entry = LoopedEntry(kSecond, 2 * kSecond, 2);
    const FernplayGainEnvelopeRef envelope =
        MakeEnvelope(1, {{kLoop, 0, -40.0f}, {kLoop, kSecond - 1, -10.0f}, {kTail, kSecond, -60.0f}});
    const auto at = [&](int64_t time) { return FernplayGainEnvelopeIterator(*envelope, time, *entry, -1); };
    // Passes count from 0 and last 1 s, so pass 1 runs from 2 s to 3 s. Its second point lies at 2
    // s + (1 s - 1 ns), which is 3 s - 1 ns.
    EXPECT_EQ(at(kSecond + kSecond + kSecond / 2).GetNextTime(), 3 * kSecond - 1) << "pass 1 of the loop";
    EXPECT_EQ(at(2 * kSecond).GetGain(), -40.0f) << "the second pass starts on the first loop point";
    // Two passes of 1 s after the loop start at 1 s put the tail at 3 s, so its point at 1 s falls
    // at 4 s.
    EXPECT_EQ(at(3 * kSecond + kSecond / 2).GetNextTime(), 4 * kSecond) << "the tail from loop start + 2 s";
    // The last loop point just before 3 s is still the previous one: halfway between 520 and 40 is
    // 280, which is -30 dB.
    EXPECT_NEAR(at(3 * kSecond + kSecond / 2).GetGain(),
                FaderPositionToGain((GainToFaderPosition(-10.0f) + GainToFaderPosition(-60.0f)) / 2), 1e-2f);
}

/// The envelope unrolled into one list of (time, gain) per pass, as the loop would play it.
struct Unrolled
{
    struct Point
    {
        int64_t time;
        float gain;
    };
    std::vector<Point> before; ///< the points that can come before a time
    std::vector<Point> after;  ///< the order in which the next point is found: pass 0 of the loop always counts
};

// Gives the expected gain by searching plain lists instead of calculating the pass. The length
// must be above 0, as it divides by it. On return, neighbours holds the two gains that enclose the
// result, or nothing when a point is hit exactly.
float ModelGain(const FernplayGainEnvelope& envelope, int64_t start, int64_t length, int64_t loops, int64_t time,
                std::optional<std::pair<float, float>>& neighbours)
{
    const int64_t tailOffset = loops >= 0 ? start + length * loops : INT64_MAX;
    // An endless loop needs the passes up to the current one and one more for the next point. With
    // start 100, length 50 and time 220, 120 / 50 + 2 = 4 passes, and time 220 lies in the third.
    const int64_t passesNeeded = loops >= 0 ? loops : (std::max<int64_t>(time - start, 0) / length + 2);
    Unrolled unrolled;
    // Appends in ascending time: lead-in points before the loop start, loop points inside the pass
    // length, then the tail. Points beyond their segment are skipped, and an endless loop gets no
    // tail because it never reaches one.
    const auto add = [&](std::vector<Unrolled::Point>& list, int64_t passes)
    {
        for (const auto& [t, g] : PointsOf(envelope, kLeadIn))
            if (t < start)
                list.push_back({t, g});
        for (int64_t pass = 0; pass < passes; ++pass)
            for (const auto& [t, g] : PointsOf(envelope, kLoop))
                if (t < length)
                    list.push_back({start + pass * length + t, g});
        if (loops >= 0)
            for (const auto& [t, g] : PointsOf(envelope, kTail))
                list.push_back({tailOffset + t, g});
    };
    add(unrolled.before, passesNeeded);
    add(unrolled.after, std::max<int64_t>(passesNeeded, 1));

    neighbours.reset();
    // An exact hit returns the stored gain without the fader law, and leaves neighbours empty so
    // that the caller skips the range check.
    for (const Unrolled::Point& point : unrolled.before)
        if (point.time == time)
            return point.gain;
    const auto previous = std::find_if(unrolled.before.rbegin(), unrolled.before.rend(),
                                       [&](const Unrolled::Point& point) { return point.time < time; });
    // With no earlier point, the ramp starts at time 0 from the initial gain, and the next point
    // is the first of the list.
    Unrolled::Point from{0, envelope.GetInitialGain()};
    size_t nextIndex = 0;
    if (previous != unrolled.before.rend())
    {
        from = *previous;
        // Turns the reverse iterator into a forward index: in a list of 5 with the last element
        // found, rend() - previous is 5, so the index is 4.
        const size_t indexInBefore = static_cast<size_t>(unrolled.before.rend() - previous) - 1;
        // The same point in the other list: the lists agree up to the first loop pass that only `after` has.
        size_t index = indexInBefore;
        // With loops at 0, `after` holds one loop pass that `before` lacks. Tail points therefore
        // sit further back by the number of loop points: with 2 lead-in and 3 loop points, the
        // first tail point moves from index 2 to 5.
        if (loops == 0 && from.time >= tailOffset)
            index += unrolled.after.size() - unrolled.before.size();
        nextIndex = index + 1;
    }
    if (nextIndex >= unrolled.after.size())
    {
        neighbours = {{from.gain, from.gain}};
        // Going to a position and back looks redundant, but it cuts the held gain to the range of
        // the law, as the iterator does.
        return FaderPositionToGain(GainToFaderPosition(from.gain));
    }
    const Unrolled::Point to = unrolled.after[nextIndex];
    double fraction = 0.0;
    // The next point can already be past when loops is 0, because it may come from the loop pass
    // that is not played. Its gain then counts in full, and the division below is reached only
    // when the two times differ.
    if (time >= to.time)
        fraction = 1.0;
    else if (time > from.time)
        fraction = (static_cast<double>(time) - static_cast<double>(from.time)) /
                   (static_cast<double>(to.time) - static_cast<double>(from.time));
    const auto f = static_cast<float>(fraction);
    neighbours = {{from.gain, to.gain}};
    return FaderPositionToGain(GainToFaderPosition(to.gain) * f + GainToFaderPosition(from.gain) * (1.0f - f));
}

TEST(GainEnvelopeIterator, AgreesWithTheUnrolledLoopAndStaysBetweenNeighbours)
{
    // The fixed seed makes a failing round repeatable.
    std::mt19937 random(20261229);
    const auto uniform = [&](int64_t low, int64_t high)
    { return std::uniform_int_distribution<int64_t>(low, high)(random); };
    for (const int64_t loops : {-1, 0, 1, 3})
    {
        for (int round = 0; round < 60; ++round)
        {
            const int64_t start = uniform(0, 400);
            // At least 1, since the model divides by the length.
            const int64_t length = uniform(1, 300);
            FernplayGainEnvelope envelope;
            for (const EnvelopeSegment segment : {kLeadIn, kLoop, kTail})
            {
                const int64_t count = uniform(0, 4);
                for (int64_t i = 0; i < count; ++i)
                {
                    // Some points lie beyond their segment and must be ignored.
                    const int64_t time = i == 0 && uniform(0, 3) == 0 ? 0 : uniform(0, 450);
                    // Gains stay within -100 to 10, where the fader law cuts nothing off. That is
                    // what lets the neighbour check below hold.
                    ASSERT_OK(envelope.PutPoint(segment, time, static_cast<float>(uniform(-100, 10))));
                }
            }
            const FernplayDeckEntryRef entry = LoopedEntry(start, start + length, loops);
            // For a counted loop this is 600 past the start of the tail, beyond its latest
            // possible point at 450, so holding after the end is covered as well. An endless loop
            // is followed for seven passes.
            const int64_t horizon = loops >= 0 ? start + length * loops + 600 : start + 7 * length;
            std::vector<int64_t> times = {0, start, start + length, horizon};
            for (int i = 0; i < 40; ++i)
                times.push_back(uniform(0, horizon));
            // Adds the times of the points themselves, since random times would seldom hit one
            // exactly. Loop and tail times are shifted by the loop start, which puts loop points
            // in the first pass.
            for (const EnvelopeSegment segment : {kLeadIn, kLoop, kTail})
                for (const auto& [t, g] : PointsOf(envelope, segment))
                    times.push_back(t + (segment == kLeadIn ? 0 : start));
            for (const int64_t time : times)
            {
                SCOPED_TRACE(testing::Message() << "loops " << loops << " round " << round << " time " << time);
                std::optional<std::pair<float, float>> neighbours;
                const float expected = ModelGain(envelope, start, length, loops, time, neighbours);
                const float gain = FernplayGainEnvelopeIterator(envelope, time, *entry, -1).GetGain();
                ASSERT_NEAR(gain, expected, 1e-3f);
                if (neighbours)
                {
                    EXPECT_GE(gain, std::min(neighbours->first, neighbours->second) - 1e-3f);
                    EXPECT_LE(gain, std::max(neighbours->first, neighbours->second) + 1e-3f);
                }
            }
        }
    }
}

TEST(GainEnvelopeIterator, AnEndlessNanosecondLoopAnswersAtOnceAfterAnHour)
{
    // With passes of 1 ns an hour is 3.6 million million of them, so the pass has to be
    // calculated; stepping through them would not end in useful time.
    constexpr int64_t kHour = 3600 * kSecond;
    const FernplayDeckEntryRef entry = LoopedEntry(0, 1, -1);
    // A loop table whose only point lies beyond the loop, so no pass holds a point.
    const FernplayGainEnvelopeRef empty = MakeEnvelope(1, {{kLoop, 5, -6.0f}, {kTail, 0, -20.0f}});
    // The loop offers no usable point and the endless loop never reaches the tail at -20 dB, so
    // the initial gain of 0 dB holds.
    EXPECT_NEAR(FernplayGainEnvelopeIterator(*empty, kHour, *entry, -1).GetGain(), 0.0f, 1e-3f);
    const FernplayGainEnvelopeRef held = MakeEnvelope(1, {{kLoop, 0, -6.0f}});
    EXPECT_EQ(FernplayGainEnvelopeIterator(*held, kHour, *entry, -1).GetGain(), -6.0f);
    // A point at the start of each 1 ns pass makes the hour an exact hit, and the next point
    // follows one nanosecond later.
    EXPECT_EQ(FernplayGainEnvelopeIterator(*held, kHour, *entry, -1).GetNextTime(), kHour + 1);

    // Times near the end of the clock saturate instead of wrapping.
    const FernplayDeckEntryRef far = LoopedEntry(INT64_MAX - 10, 0, 3);
    // A tail point at INT64_MAX overflows as soon as a positive offset is added. The loop end also
    // lies before its start, so the test asks for a finite gain and not for a particular one.
    const FernplayGainEnvelopeRef points = MakeEnvelope(1, {{kLoop, 3, -6.0f}, {kTail, INT64_MAX, 4.0f}});
    for (const int64_t time : {int64_t{0}, INT64_MAX - 5, INT64_MAX})
        EXPECT_TRUE(std::isfinite(FernplayGainEnvelopeIterator(*points, time, *far, -1).GetGain()));

    // A loop that began before time 0 reaches its last countable pass before the end of the clock: that pass is
    // the last one, not the first.
    const FernplayDeckEntryRef early = LoopedEntry(-1, 0, -1);
    const FernplayGainEnvelopeRef lastPass = MakeEnvelope(1, {{kLoop, 0, -6.0f}});
    // Pass p starts at p - 1, so this time is the start of pass INT64_MAX, the highest number an
    // int64 can hold. The pass after it cannot be counted, which is why the next time is
    // kEnvelopeNever.
    const FernplayGainEnvelopeIterator atTheEnd(*lastPass, INT64_MAX - 1, *early, -1);
    EXPECT_EQ(atTheEnd.GetGain(), -6.0f);
    EXPECT_EQ(atTheEnd.GetNextTime(), kEnvelopeNever);
}

} // namespace
} // namespace zentcommon
