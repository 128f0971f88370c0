/*
 * Tests IndexRangeSet as a converter between text, packed bytes, sorted index lists and its own
 * queue of inclusive 16-bit ranges. Tables of inputs drive the text and index conversions, and
 * many targets start with a leftover range so that a result which was added to instead of replaced
 * stands out. The special values for the one-based zero and for unknown words run through the text
 * cases, since they share the number space with ordinary indices.
 */
#include "zentcommon/controlpoints/IndexRangeSet.h"

#include "support/Bytes.h"
#include "support/Flattened.h"
#include "support/StatusMatchers.h"
#include "zentcommon/controlpoints/ControlPointKeywords.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace zentcommon
{
namespace
{

constexpr int16_t kZero = IndexRangeSet::kOneBasedZeroIndex;
constexpr int16_t kUnknown = TokenFromCode(0x8003);

IndexRangeSet Ranges(std::initializer_list<IndexRange> ranges)
{
    IndexRangeSet set;
    for (const IndexRange& range : ranges)
        EXPECT_NE(set.ranges.Append(range), nullptr);
    return set;
}

// Shows the stored numbers without going through ToString, which prints different contents alike:
// the range {32765, 32765} would read as 0 in one-based text.
std::string Describe(const IndexRangeSet& set)
{
    std::string text;
    for (const IndexRange& range : set.ranges)
        text += "[" + std::to_string(range.minimum) + ".." + std::to_string(range.maximum) + "]";
    return text;
}

Queue<int16_t> Indices(std::initializer_list<int16_t> values)
{
    Queue<int16_t> queue;
    for (int16_t value : values)
        EXPECT_NE(queue.Append(value), nullptr);
    return queue;
}

std::vector<int16_t> Items(const Queue<int16_t>& queue)
{
    return {queue.begin(), queue.end()};
}

using support::Flattened;

// Text that parses to ranges and prints back, one-based unless stated. The one-based zero index keeps apart from a
// following 0: "0-1" is the zero index and 0, which prints "0,1".
TEST(IndexRangeSet, ReadsAndWritesText)
{
    struct Case
    {
        const char* text;
        bool oneBased;
        IndexRangeSet ranges;
        const char* printed;
    };
    const int16_t input = KeywordToken("Input");
    const int16_t output = KeywordToken("Output");
    // One-based text is shifted down by 1, so 1:4 is stored as 0-3. Its 0 has no place there and
    // becomes a separate kZero range: 0-4 gives kZero and 0-3. Reversed bounds are swapped.
    // Numbers are cut to 16 bits, so 70000 becomes 70000 - 65536 = 4464. The eleven-digit number
    // is first clamped to 2147483647, whose low 16 bits are -1; zero-based that prints as Unknown,
    // and one-based a negative result ends up as index 0, printed as 1.
    const Case cases[] = {
        {"none", true, Ranges({{32766, 32766}}), "None"},
        {"NONE", false, Ranges({{32766, 32766}}), "None"},
        {"*", true, Ranges({}), "*"},
        {"", true, Ranges({}), "*"},
        {"[1:4] 7", true, Ranges({{0, 3}, {6, 6}}), "1-4,7"},
        {"1-4,7", false, Ranges({{1, 4}, {7, 7}}), "1-4,7"},
        {"5-2", false, Ranges({{2, 5}}), "2-5"},
        {",1,,3,", false, Ranges({{1, 1}, {3, 3}}), "1,3"},
        {"0-4", true, Ranges({{kZero, kZero}, {0, 3}}), "0-4"},
        {"0-3", true, Ranges({{kZero, kZero}, {0, 2}}), "0-3"},
        {"0-1", true, Ranges({{kZero, kZero}, {0, 0}}), "0,1"},
        {"0,1", true, Ranges({{kZero, kZero}, {0, 0}}), "0,1"},
        {"0-0", true, Ranges({{kZero, kZero}}), "0"},
        {"0", true, Ranges({{kZero, kZero}}), "0"},
        {"3-0", true, Ranges({{kZero, kZero}, {0, 2}}), "0-3"},
        {"0-2", false, Ranges({{0, 2}}), "0-2"},
        {"input", true, Ranges({{input, input}}), "Input"},
        {"Input-Output", false, Ranges({{input, output}}), "Input,Output"},
        {"InputXyz", false, Ranges({{input, input}}), "Input"},
        {"Input-3", false, Ranges({{kUnknown, kUnknown}}), "Unknown"},
        {"Input-3", true, Ranges({{kZero, kZero}, {0, 2}}), "0-3"}, // the word reads as the number 0
        {"-5", false, Ranges({{kUnknown, kUnknown}}), "Unknown"},
        {"%x", false, Ranges({{kUnknown, kUnknown}}), "Unknown"},
        {"65536", true, Ranges({{kZero, kZero}}), "0"},
        {"32768", true, Ranges({{0, 0}}), "1"},
        {"70000", false, Ranges({{4464, 4464}}), "4464"},
        // Clamped to int32 before the cut to 16 bits, on every platform.
        {"99999999999", false, Ranges({{-1, -1}}), "Unknown"},
        {"99999999999", true, Ranges({{0, 0}}), "1"},
    };
    for (const Case& c : cases)
    {
        IndexRangeSet set = Ranges({{9, 9}});
        ASSERT_OK(set.SetFromString(String(c.text), c.oneBased));
        EXPECT_EQ(Describe(set), Describe(c.ranges)) << c.text;
        EXPECT_EQ(set.ToString(true, c.oneBased).View(), c.printed) << c.text;
    }
}

TEST(IndexRangeSet, PrintsEveryKeywordOfAKeywordRange)
{
    // A range of keywords prints as a list of names, not as first and last, and the one-based
    // shift does not touch it.
    const IndexRangeSet set = Ranges({{TokenFromCode(0x8000), TokenFromCode(0x8002)}});
    const std::string expected = std::string(KeywordName(TokenFromCode(0x8000))) + "," +
                                 std::string(KeywordName(TokenFromCode(0x8001))) + "," +
                                 std::string(KeywordName(TokenFromCode(0x8002)));
    EXPECT_EQ(set.ToString(false, true).View(), expected);
    EXPECT_EQ(set.ToString(false, false).View(), expected);
}

TEST(IndexRangeSet, FlattensPackedRangesAndRefusesAPartialOne)
{
    const IndexRangeSet set = Ranges({{1, 3}, {-2, 7}});
    // Each range takes four bytes, minimum first and low byte first, so -2 is FE FF.
    EXPECT_EQ(Flattened(set), support::Hex("01 00 03 00  FE FF 07 00"));
    EXPECT_TRUE(Flattened(Ranges({})).empty());

    IndexRangeSet read = Ranges({{9, 9}});
    // Six bytes are one and a half ranges. The whole input is refused and the set keeps its old
    // content, so the length has to be checked before anything is replaced.
    const support::Bytes partial = support::Hex("01 00 03 00 05 00");
    EXPECT_EQ(read.Unflatten(partial.data(), static_cast<uint32_t>(partial.size())), kBadData);
    EXPECT_TRUE(read == Ranges({{9, 9}}));

    const support::Bytes bytes = support::Hex("01 00 03 00  FE FF 07 00");
    ASSERT_OK(read.Unflatten(bytes.data(), static_cast<uint32_t>(bytes.size())));
    EXPECT_TRUE(read == set);
    ASSERT_OK(read.Unflatten(nullptr, 0));
    EXPECT_TRUE(read.ranges.IsEmpty());
}

// A received range whose maximum lies below its minimum holds no index, but it is kept as it came.
TEST(IndexRangeSet, AnInvertedRangeHoldsNoIndexButStaysAsReceived)
{
    const support::Bytes bytes = support::Hex("05 00 02 00  00 80 FF 7F  07 00 07 00");
    IndexRangeSet set;
    ASSERT_OK(set.Unflatten(bytes.data(), static_cast<uint32_t>(bytes.size())));
    EXPECT_EQ(Describe(set), "[5..2][-32768..32767][7..7]");
    // The inverted range 5..2 counts as 0, not as a negative number that would wrap. The full
    // range gives 32767 + 32768 + 1 = 65536, too many for 16 bits, and 7..7 adds 1.
    EXPECT_EQ(set.GetNumIndices(), 65536u + 1u);
    EXPECT_EQ(Flattened(set), bytes);
    EXPECT_EQ(set.ToString(false, false).View(), "5-2,Minimum-32767,7");
    EXPECT_FALSE(set == Ranges({{2, 5}, {-32768, 32767}, {7, 7}}));
    EXPECT_NE(set.HashCode(), Ranges({{2, 5}, {-32768, 32767}, {7, 7}}).HashCode());

    const IndexRangeSet inverted = Ranges({{5, 2}, {32767, -32768}});
    EXPECT_EQ(inverted.GetNumIndices(), 0u);
    Queue<int16_t> indices = Indices({4});
    ASSERT_OK(inverted.GetIndices(indices));
    EXPECT_EQ(Items(indices), std::vector<int16_t>{4});
}

TEST(IndexRangeSet, CountsOverlapsTwiceAndSaturates)
{
    EXPECT_EQ(Ranges({}).GetNumIndices(), 0u);
    EXPECT_EQ(Ranges({{1, 3}, {5, 5}}).GetNumIndices(), 4u);
    EXPECT_EQ(Ranges({{5, 5}, {1, 3}}).GetNumIndices(), 4u);
    EXPECT_FALSE(Ranges({{1, 3}, {5, 5}}) == Ranges({{5, 5}, {1, 3}}));
    EXPECT_EQ(Ranges({{1, 3}, {2, 4}}).GetNumIndices(), 6u);

    // 65537 full ranges hold more indices than a uint32 counts.
    IndexRangeSet huge;
    ASSERT_OK(huge.ranges.EnsureCapacity(65537));
    for (uint32_t i = 0; i < 65537; ++i)
        ASSERT_NE(huge.ranges.Append({-32768, 32767}), nullptr);
    // The count would be 65537 * 65536 = 4295032832, which wraps to 65536 in 32 bits; it stops at
    // the maximum instead. GetIndices refuses such a set and leaves the queue as it was.
    EXPECT_EQ(huge.GetNumIndices(), UINT32_MAX);
    Queue<int16_t> indices = Indices({1});
    EXPECT_EQ(huge.GetIndices(indices), kOutOfMemory);
    EXPECT_EQ(Items(indices), std::vector<int16_t>{1});
}

TEST(IndexRangeSet, ListsIndicesSortedWithWhatTheQueueHeld)
{
    Queue<int16_t> indices = Indices({7, -1});
    ASSERT_OK(Ranges({{32765, 32767}, {2, 3}, {3, 3}}).GetIndices(indices));
    // The queue's earlier items are sorted in with the new ones, and 3 stays twice because two
    // ranges hold it. A range ending at 32767 needs a counter wider than 16 bits, or the loop
    // would not end.
    EXPECT_EQ(Items(indices), (std::vector<int16_t>{-1, 2, 3, 3, 7, 32765, 32766, 32767}));
}

TEST(IndexRangeSet, JoinsConsecutiveIndicesIntoRanges)
{
    struct Case
    {
        std::vector<int16_t> indices;
        uint32_t first;
        uint32_t count;
        IndexRangeSet ranges;
        std::vector<int16_t> afterwards;
    };
    // SetFromIndices sorts the chosen window inside the caller's queue and then joins neighbours.
    // With first 2 and count 2, {9, 8, 4, 3, 1} has its 4 and 3 swapped and gives 3-4, while the
    // rest stays put. A count past the end is cut to what is there, and a window that starts at
    // the end gives an empty set. Duplicates collapse into one index.
    const Case cases[] = {
        {{0, 0, 1, 2, 5}, 0, Queue<int16_t>::kNoLimit, Ranges({{0, 2}, {5, 5}}), {0, 0, 1, 2, 5}},
        {{1, 2, 3, 7, 7, 9}, 0, 100, Ranges({{1, 3}, {7, 7}, {9, 9}}), {1, 2, 3, 7, 7, 9}},
        {{9, 8, 4, 3, 1}, 2, 2, Ranges({{3, 4}}), {9, 8, 3, 4, 1}},
        {{9, 8, 4, 3, 1}, 3, 10, Ranges({{1, 1}, {3, 3}}), {9, 8, 4, 1, 3}},
        {{9, 8}, 2, 1, Ranges({}), {9, 8}},
        {{}, 0, 1, Ranges({}), {}},
        // 32767 and -32768 are not neighbours.
        {{32767, -32768, 32766}, 0, 3, Ranges({{-32768, -32768}, {32766, 32767}}), {-32768, 32766, 32767}},
    };
    for (const Case& c : cases)
    {
        Queue<int16_t> indices;
        for (int16_t index : c.indices)
            ASSERT_NE(indices.Append(index), nullptr);
        IndexRangeSet set = Ranges({{40, 41}});
        ASSERT_OK(set.SetFromIndices(indices, c.first, c.count));
        EXPECT_EQ(Describe(set), Describe(c.ranges));
        EXPECT_EQ(Items(indices), c.afterwards);
    }
}

// Text and indices agree: listing a parsed set and joining the list gives the sorted ranges back.
TEST(IndexRangeSet, IndicesSurviveTheWayThroughRanges)
{
    IndexRangeSet set;
    // Here 5-4 is swapped to 4-5, and once listed and sorted it joins the separate 3 into 3-5. The
    // result matches the input in indices, not in the order of its ranges.
    ASSERT_OK(set.SetFromString(String("12-14 3 5-4 32767"), false));
    Queue<int16_t> indices;
    ASSERT_OK(set.GetIndices(indices));
    IndexRangeSet joined;
    ASSERT_OK(joined.SetFromIndices(indices));
    EXPECT_EQ(joined.ToString(false, false).View(), "3-5,12-14,32767");
}

} // namespace
} // namespace zentcommon
