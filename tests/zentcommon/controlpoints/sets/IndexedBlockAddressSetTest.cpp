/*
 * Checks a set whose address components are lists of index ranges and whose addresses are the
 * combinations of those indices. MakeSet builds a set from nested lists, and NestedLoopModel
 * computes the expected walk from the same lists by separate, simpler code, so the iterator, the
 * counts and the end addresses can be compared with it. Other tests fix the byte form by hand, cut
 * it short, overstate its component count, and go past the size an iterator is granted. The last
 * one covers the printed text.
 */
#include "SetTestSupport.h"

#include "support/AllocationCounter.h"
#include "zentcommon/controlpoints/ControlPointKeywords.h"
#include "zentcommon/controlpoints/sets/IndexedBlockAddressSet.h"
#include "zentcommon/controlpoints/sets/SetFactories.h"

#include <gmock/gmock.h>

#include <vector>

namespace zentcommon
{
namespace
{

using support::Bytes;
using support::Hex;
using test::AddressesOf;
using test::Flattened;
using test::LogLines;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

using Ranges = std::vector<IndexRange>;

// Stores the ranges as given, inverted ones included, and makes the position in the outer list the
// component index. It uses EXPECT because the ASSERT macros need a function returning void.
IndexedBlockAddressSet MakeSet(const std::vector<Ranges>& components)
{
    IndexedBlockAddressSet set;
    for (const Ranges& ranges : components)
    {
        IndexRangeSet component;
        for (const IndexRange& range : ranges)
            EXPECT_TRUE(component.ranges.Append(range));
        EXPECT_TRUE(set.components.Append(component));
    }
    return set;
}

// The order the wire gives an indexed block: nested loops, the last component innermost, each component through its
// ranges as stored, skipping inverted ones, and no further once it has reached 32766.
std::vector<ControlPointAddress> NestedLoopModel(const std::vector<Ranges>& components)
{
    // First expands each component into the values it walks, then combines them, which keeps the
    // stopping rule apart from the nesting.
    std::vector<std::vector<int16_t>> values;
    for (const Ranges& ranges : components)
    {
        std::vector<int16_t>& walked = values.emplace_back();
        // Belongs to the component, not to the range, so reaching 32766 also drops the ranges
        // after it: {32764, 32767}, {1, 2} gives 32764, 32765 and 32766.
        bool stopped = false;
        for (const IndexRange& range : ranges)
        {
            // Counts in 32 bits, because a 16-bit counter could not step past 32767 to end the
            // loop.
            for (int32_t v = range.minimum; !stopped && v <= range.maximum; ++v)
            {
                walked.push_back(static_cast<int16_t>(v));
                // The test comes after the push, so a range that begins at 32767 still contributes
                // that one value.
                stopped = v >= 32766;
            }
        }
    }
    std::vector<ControlPointAddress> out;
    // Without this, zero components would count as one finished combination and yield a default
    // address.
    if (values.empty())
        return out;
    ControlPointAddress current;
    // The lambda is passed to itself because it cannot refer to itself by name. A component
    // without values ends its loop at once, so no combination is completed.
    auto walk = [&](auto& self, size_t i) -> void
    {
        if (i == values.size())
        {
            out.push_back(current);
            return;
        }
        for (const int16_t v : values[i])
        {
            current[i] = v;
            self(self, i + 1);
        }
    };
    walk(walk, 0);
    return out;
}

TEST(IndexedBlockAddressSet, ReadsHandWrittenBytesAndWritesThemBack)
{
    // Two components. The first is 4 bytes long with the range 1 to 2; the second is 8 bytes long
    // with 5 to 5 and 7 to 8. That makes 2 * 3 = 6 addresses.
    const Bytes bytes = Hex("02 00 00 00  04 00 00 00 01 00 02 00  08 00 00 00 05 00 05 00 07 00 08 00");
    IndexedBlockAddressSet set;
    ASSERT_OK(set.Unflatten(bytes.data(), static_cast<uint32_t>(bytes.size())));

    EXPECT_EQ(set.GetSize(), 6u);
    EXPECT_THAT(AddressesOf(set),
                ElementsAre(ControlPointAddress{1, 5}, ControlPointAddress{1, 7}, ControlPointAddress{1, 8},
                            ControlPointAddress{2, 5}, ControlPointAddress{2, 7}, ControlPointAddress{2, 8}));
    EXPECT_EQ(set.GetFirstAddress(), (ControlPointAddress{1, 5}));
    EXPECT_EQ(set.GetLastAddress(), (ControlPointAddress{2, 8}));
    // A range adds its maximum in the upper 16 bits and its minimum in the lower: 7 to 8 adds
    // 0x00080007.
    EXPECT_EQ(set.HashCode(), FourCC("csi5") + 0x00020001u + 0x00050005u + 0x00080007u);
    EXPECT_EQ(Flattened(set), bytes);

    // The same set restored by the factory from its archive.
    Message archive;
    ASSERT_OK(set.SaveToArchive(archive));
    const Ref<IControlPointAddressSet> restored = GetControlPointAddressSetFactory().GetControlPointAddressSet(archive);
    ASSERT_TRUE(restored);
    EXPECT_STREQ(restored->GetClassName(), "IndexedBlockAddressSet");
    EXPECT_EQ(Flattened(*restored), bytes);
}

TEST(IndexedBlockAddressSet, WalksLikeNestedLoops)
{
    // Each case must yield at least one address, as the loop below reads the front of the expected
    // list. The last one fills the eight components a set can have and gives 2 * 2 = 4 addresses.
    const std::vector<std::vector<Ranges>> cases = {
        {{{3, 3}, {1, 2}}},                                   // stored order, not sorted
        {{{1, 3}, {2, 4}}, {{0, 1}}},                         // overlaps repeat
        {{{5, 2}, {7, 8}, {9, 4}, {1, 1}}, {{4, 1}, {0, 0}}}, // inverted ranges are passed over
        {{{0, 1}}, {{32766, 32766}}, {{2, 3}}},               // the none range once per combination
        {{{32764, 32767}, {1, 2}}, {{0, 1}}},                 // a component stops at 32766
        {{{32767, 32767}, {1, 2}}},
        {{{-32768, -32767}}, {{0, 2}, {5, 6}}, {{1, 1}}, {{8, 9}}},
        {{{1, 1}}, {{2, 2}}, {{3, 3}}, {{4, 4}}, {{5, 5}}, {{6, 7}}, {{8, 8}}, {{9, 10}}},
    };
    for (const std::vector<Ranges>& components : cases)
    {
        const IndexedBlockAddressSet set = MakeSet(components);
        const std::vector<ControlPointAddress> expected = NestedLoopModel(components);
        EXPECT_EQ(AddressesOf(set), expected) << set.ToString(false, false).GetCharacters();
        // The count is worked out without walking, so it has to follow the same rules on inverted
        // ranges and on stopping at 32766.
        EXPECT_EQ(set.GetNumAddressesToIterate(), expected.size());
        EXPECT_EQ(set.GetFirstAddress(), expected.front());

        // A clone taken midway goes on from the same place.
        AddressSetIterator cursor;
        ASSERT_OK(set.GetIterator(cursor));
        (void)cursor->GetNextAddress();
        const AddressSetIterator clone = cursor->Clone();
        ASSERT_TRUE(clone);
        std::vector<ControlPointAddress> rest;
        while (const ControlPointAddress* address = clone->GetNextAddress())
            rest.push_back(*address);
        EXPECT_EQ(rest, std::vector<ControlPointAddress>(expected.begin() + 1, expected.end()));
    }
}

TEST(IndexedBlockAddressSet, ComponentWithoutIndexMakesTheSetEmpty)
{
    struct Case
    {
        std::vector<Ranges> components;
        ControlPointAddress first;
        ControlPointAddress last;
    };
    // The first and last address still fill the components that hold an index.
    const Case cases[] = {
        {{}, {}, {}},
        {{{{1, 4}}, {}}, {1, 0}, {4, 0}},
        {{{{1, 4}}, {{5, 2}, {-1, -3}}, {{1, 2}}}, {1, 0, 1}, {4, 0, 2}},
    };
    for (const Case& c : cases)
    {
        const IndexedBlockAddressSet set = MakeSet(c.components);
        EXPECT_EQ(set.GetSize(), 0u);
        EXPECT_EQ(set.GetNumAddressesToIterate(), 0u);
        EXPECT_TRUE(AddressesOf(set).empty());
        // In the third case the middle component has just inverted ranges, so it stays 0 while its
        // neighbours give 1 and 4, and 1 and 2.
        EXPECT_EQ(set.GetFirstAddress(), c.first);
        EXPECT_EQ(set.GetLastAddress(), c.last);

        // The inverted ranges still travel as received.
        IndexedBlockAddressSet copy;
        const Bytes bytes = Flattened(set);
        ASSERT_OK(copy.Unflatten(bytes.data(), static_cast<uint32_t>(bytes.size())));
        EXPECT_EQ(copy.components, set.components);
    }
    EXPECT_EQ(IndexedBlockAddressSet().HashCode(), FourCC("csi5"));
    EXPECT_EQ(Flattened(IndexedBlockAddressSet()), Hex("00 00 00 00"));
}

TEST(IndexedBlockAddressSet, UnflattenAnswersBadDataForEveryTruncation)
{
    const Bytes whole = Hex("02 00 00 00  04 00 00 00 01 00 02 00  08 00 00 00 05 00 05 00 07 00 08 00");
    for (size_t length = 0; length < whole.size(); ++length)
    {
        // Exact-size copies, so that a read past the end shows under the address sanitizer.
        const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
        IndexedBlockAddressSet set;
        const status_t status = set.Unflatten(cut.data(), static_cast<uint32_t>(cut.size()));
        // Fewer than four bytes cannot hold the component count and read as an empty set. From
        // there on the count of 2 is known and the missing bytes are an error.
        if (length < 4)
        {
            EXPECT_OK(status);
            EXPECT_TRUE(set.components.IsEmpty());
        }
        else
            EXPECT_EQ(status, kBadData) << length;
    }

    // The six bytes are present, but a range takes four, so the length does not divide into whole
    // ranges.
    const Bytes lengthOfSix = Hex("01 00 00 00  06 00 00 00 01 00 02 00 03 00");
    IndexedBlockAddressSet set;
    EXPECT_EQ(set.Unflatten(lengthOfSix.data(), static_cast<uint32_t>(lengthOfSix.size())), kBadData);
}

TEST(IndexedBlockAddressSet, MoreThanEightComponentsAreRefusedBeforeAnythingIsAllocated)
{
    // The first form carries 72 bytes, enough for nine empty components, so it is the count that
    // is refused and not a lack of data. The second has the largest possible count.
    for (const Bytes& bytes : {support::Join({Hex("09 00 00 00"), Bytes(9 * 8, 0)}), Hex("FF FF FF FF 00 00 00 00")})
    {
        IndexedBlockAddressSet set;
        // Created after the set, so that it counts the allocations of the read and not those of
        // the construction.
        support::AllocationCounter allocations;
        EXPECT_EQ(set.Unflatten(bytes.data(), static_cast<uint32_t>(bytes.size())), kBadData);
        EXPECT_EQ(allocations.GetCount(), 0u);
        EXPECT_TRUE(set.components.IsEmpty());
    }
}

TEST(IndexedBlockAddressSet, OversizedSetIsTimedOutButStillArchived)
{
    // 1626^3 does not fit 32 bits; 0 to 32766 on four components does not fit 64 bits either.
    const IndexedBlockAddressSet overflowing = MakeSet({{{0, 1625}}, {{0, 1625}}, {{0, 1625}}});
    const IndexedBlockAddressSet huge = MakeSet({{{0, 32767}}, {{0, 32767}}, {{0, 32767}}, {{0, 32767}}});
    // One address more than a cursor may walk, beside inverted ranges that count nothing.
    const IndexedBlockAddressSet justOver = MakeSet({{{0, 1023}, {9, 0}}, {{0, 10239}, {-5, -9}, {20000, 20000}}});
    // 1024 * 10240 = 10485760 addresses, a count for which an iterator is still granted. The
    // inverted ranges add nothing to it.
    const IndexedBlockAddressSet atTheLimit = MakeSet({{{0, 1023}, {9, 0}}, {{0, 10239}, {-5, -9}}});
    for (const IndexedBlockAddressSet* set : {&overflowing, &huge})
    {
        // Capturing starts right before the call, and ElementsAre with one matcher demands exactly
        // one line.
        LogLines::Get().Start();
        EXPECT_EQ(set->GetSize(), 0u);
        EXPECT_THAT(LogLines::Get().Take(), ElementsAre(HasSubstr("multiplication overflow error!")));
    }
    for (const IndexedBlockAddressSet* set : {&overflowing, &huge, &justOver})
    {
        LogLines::Get().Start();
        AddressSetIterator cursor;
        EXPECT_EQ(set->GetIterator(cursor), kTimedOut);
        EXPECT_FALSE(cursor);
        EXPECT_THAT(LogLines::Get().Take(), testing::Contains(HasSubstr("too large to iterate over")));

        Message archive;
        // The archive holds the ranges rather than the addresses, so the size of the set does not
        // matter to it.
        ASSERT_OK(set->SaveToArchive(archive));
        EXPECT_EQ(archive.what, FourCC("csi5"));
    }
    // 10486784 fits 32 bits, so the size is reported correctly even though the iterator was
    // refused.
    EXPECT_EQ(justOver.GetSize(), 1024u * 10241u);
    AddressSetIterator cursor;
    EXPECT_OK(atTheLimit.GetIterator(cursor));
    EXPECT_TRUE(cursor);
}

TEST(IndexedBlockAddressSet, PrintsEachComponentAfterABlank)
{
    // Indices print one-based, so 0 to 3 becomes 1-4. A range of one index prints once, a keyword
    // prints by name, and 32765 prints as 0.
    const IndexedBlockAddressSet set =
        MakeSet({{{KeywordToken("Input"), KeywordToken("Input")}}, {{0, 3}}, {{32765, 32765}}});
    EXPECT_STREQ(set.ToString(true, true).GetCharacters(), "Input 1-4 0");
    EXPECT_STREQ(IndexedBlockAddressSet().ToString(true, true).GetCharacters(), "");
}

} // namespace
} // namespace zentcommon
