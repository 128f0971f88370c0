/*
 * Checks address sets given by two corners or by an explicit list. Walks are compared with a
 * nested-loop model, byte forms with hand-written bytes, and both kinds of set are sent through an
 * archive and the factory with random contents. Both share one wire layout, a count followed by
 * addresses, which a block uses for its corners. Further tests cover the limit on iteration and
 * the merging, intersecting and coalescing of blocks, where a failed operation has to leave the
 * block as it was.
 */
#include "SetTestSupport.h"

#include "zentcommon/controlpoints/ControlPointKeywords.h"
#include "zentcommon/controlpoints/ControlPointValue.h"
#include "zentcommon/controlpoints/sets/BlockAddressSet.h"
#include "zentcommon/controlpoints/sets/ListAddressSet.h"
#include "zentcommon/controlpoints/sets/SetFactories.h"
#include "zentcommon/controlpoints/sets/SingleValueSet.h"

#include <initializer_list>
#include <random>

namespace zentcommon
{
namespace
{

using support::Bytes;
using support::Hex;
using test::AddressesOf;
using test::Flattened;

// Flattens as 0A 80, that is 0x800A, which is negative as a 16-bit number.
const int16_t k = KeywordToken("Input");

TEST(BlockAddressSet, WalksLikeNestedLoopsInEitherDirection)
{
    // Components may rise or fall independently: {k, 3, 0, 7} to {k, 1, 2, 7} falls in the second
    // and rises in the third, giving 3 * 3 = 9 addresses. Two cases touch the ends of the 16-bit
    // range, where a step too far would wrap. The last varies eight components by two values each,
    // 256 addresses. Two default corners still make a block of one address.
    const std::pair<ControlPointAddress, ControlPointAddress> cases[] = {
        {{}, {}},
        {{k, 5}, {k, 2}},
        {{k, 0, 0}, {k, 1, 2}},
        {{k, 3, 0, 7}, {k, 1, 2, 7}},
        {{k, 32765, -2}, {k, 32767, 1}},
        {{k, -32768, 4}, {k, -32766, 2}},
        {{1, 2, 3, 4, 5, 6, 7, 8}, {2, 1, 4, 3, 6, 5, 8, 7}},
    };
    for (const auto& [from, to] : cases)
    {
        const BlockAddressSet block(from, to);
        const std::vector<ControlPointAddress> expected = test::NestedLoopModel(from, to);
        EXPECT_EQ(AddressesOf(block), expected);
        EXPECT_EQ(block.GetSize(), expected.size());
        EXPECT_EQ(block.GetNumAddressesToIterate(), expected.size());

        AddressSetIterator cursor;
        ASSERT_OK(block.GetIterator(cursor));
        (void)cursor->GetNextAddress();
        const AddressSetIterator clone = cursor->Clone();
        // One address was taken before cloning, so the clone has one fewer left. Asking again
        // after its end must keep answering null.
        size_t rest = 0;
        while (clone->GetNextAddress())
            ++rest;
        EXPECT_EQ(rest, expected.size() - 1);
        EXPECT_EQ(clone->GetNextAddress(), nullptr);
    }
    // Written out by hand, so that the falling order does not rest on the model alone.
    const std::vector<ControlPointAddress> downwards{{k, 5}, {k, 4}, {k, 3}, {k, 2}};
    EXPECT_EQ(AddressesOf(BlockAddressSet({k, 5}, {k, 2})), downwards);
}

TEST(BlockAddressSet, FlattensItsCornersAndReadsTheFirstTwoAddresses)
{
    const BlockAddressSet block({k, 5}, {k, 2});
    // The corners are written in stored order, 5 before 2, so the direction of the walk survives
    // the trip.
    EXPECT_EQ(Flattened(block), Hex("02 00 00 00 0A 80 05 00 00 00 00 00 00 00 00 00 00 00 00 00"
                                    "0A 80 02 00 00 00 00 00 00 00 00 00 00 00 00 00"));
    // Both corners are the default address here, and it is written once with a count of 1.
    EXPECT_EQ(Flattened(BlockAddressSet()), Hex("01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"));
    EXPECT_EQ(block.HashCode(), FourCC("csi2") + block.corner[0].HashCode() + block.corner[1].HashCode());

    struct Case
    {
        const char* name;
        Bytes bytes;
        ControlPointAddress first, last;
    };
    // The first two addresses become the corners and a third is ignored. A single address serves
    // as both corners, and with none both go back to the default.
    const Case cases[] = {
        {"three addresses",
         Hex("03 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 02 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
             "00 03 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"),
         {1},
         {2}},
        {"one address", Hex("01 00 00 00 04 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"), {4}, {4}},
        {"no addresses", Hex("00 00 00 00"), {}, {}},
        {"no bytes", Hex(""), {}, {}},
    };
    for (const Case& c : cases)
    {
        // Starts from corners that no case expects, so that one left untouched by the read would
        // show.
        BlockAddressSet read({9}, {10});
        ASSERT_OK(read.Unflatten(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()))) << c.name;
        EXPECT_EQ(read.corner[0], c.first) << c.name;
        EXPECT_EQ(read.corner[1], c.last) << c.name;
    }
    BlockAddressSet kept({9}, {10});
    // Announces two addresses but holds one. The read fails and the corners stay at 9 and 10.
    const Bytes shortList = Hex("02 00 00 00 04 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00");
    EXPECT_EQ(kept.Unflatten(shortList.data(), static_cast<uint32_t>(shortList.size())), kBadData);
    EXPECT_EQ(kept.corner[0], ControlPointAddress{9});
}

TEST(BlockAddressSet, RangeTextIsOneBasedWithKeywordNames)
{
    // Indices print one-based and keep their direction: 5 down to 2 becomes 6-3. Equal ends print
    // once, 32765 prints as 0, and a default block prints nothing.
    EXPECT_EQ(std::string(BlockAddressSet({k, 5}, {k, 2}).GetRangeString().GetCharacters()), "Input 6-3");
    EXPECT_EQ(std::string(BlockAddressSet({k, 32765, 0}, {k, 32765, 0}).GetRangeString().GetCharacters()), "Input 0");
    EXPECT_EQ(std::string(BlockAddressSet({k, 0, 0, 3}, {k, 0, 0, 3}).GetRangeString().GetCharacters()), "Input 1 1 4");
    EXPECT_EQ(std::string(BlockAddressSet().GetRangeString().GetCharacters()), "");
}

TEST(BlockAddressSet, OversizedBlocksAreRefusedAnIteratorButStillArchived)
{
    test::LogLines::Get().Start();
    // 65536 * 65536 is 2^32, one more than 32 bits can hold, so GetSize answers 0. The single
    // captured line comes from GetIterator.
    const BlockAddressSet huge({k, -32768, -32768}, {k, 32767, 32767});
    EXPECT_EQ(huge.GetSize(), 0u);
    AddressSetIterator cursor;
    EXPECT_EQ(huge.GetIterator(cursor), kTimedOut);
    EXPECT_FALSE(cursor);
    const std::vector<std::string> lines = test::LogLines::Get().Take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("BlockAddressSet::GetIterator:  AddressSet size"), std::string::npos) << lines[0];

    // Whatever its size, a block's archive is its corners; received with a single value, it answers "Timed Out".
    const BlockAddressSet full({-32768, -32768, -32768, -32768, -32768, -32768, -32768, -32768},
                               {32767, 32767, 32767, 32767, 32767, 32767, 32767, 32767});
    // Eight components of 65536 values make 2^128 addresses. The 64-bit count stops at its maximum
    // instead of wrapping.
    EXPECT_EQ(full.GetNumAddressesToIterate(), UINT64_MAX);
    Message archive;
    ASSERT_OK(full.SaveToArchive(archive));
    const Ref<IControlPointAddressSet> received = GetControlPointAddressSetFactory().GetControlPointAddressSet(archive);
    ASSERT_TRUE(received);
    // A count of 4 bytes and two corners of 16 bytes each.
    EXPECT_EQ(Flattened(*received).size(), 36u);
    const SingleValueSet values;
    ValueSetIterator valueCursor;
    ASSERT_OK(values.GetIterator(valueCursor));
    EXPECT_EQ(received->GetIterator(cursor), kTimedOut);

    // A wrapped 32-bit size that looks small is no way round the limit.
    const BlockAddressSet wraps({0, -32768, -32768}, {1, 32767, 32767});
    // 2 * 65536 * 65536 is 2^33, whose lower 32 bits are 0. A limit tested against that size would
    // let the block through.
    EXPECT_EQ(wraps.GetSize(), 0u);
    EXPECT_EQ(wraps.GetIterator(cursor), kTimedOut);

    // 2560 * 4096 = 10485760 is still granted and is walked to its end. One more step in the
    // second component gives 2561 * 4096 = 10489856, which is refused.
    const BlockAddressSet limit({k, 0, 0}, {k, 2559, 4095});
    ASSERT_OK(limit.GetIterator(cursor));
    uint32_t walked = 0;
    while (cursor->GetNextAddress())
        ++walked;
    EXPECT_EQ(walked, 10485760u);
    EXPECT_EQ(BlockAddressSet({k, 0, 0}, {k, 2560, 4095}).GetIterator(cursor), kTimedOut);
}

TEST(BlockAddressSet, MergesOnlyWhenTheUnionIsABlock)
{
    struct Case
    {
        BlockAddressSet a, b;
        status_t status;
        BlockAddressSet merged;
    };
    // Blocks join when they touch along a full side or when one contains the other. 0-3 and 5-7
    // leave out 4; the block {2, 0} to {2, 2} lacks {2, 3}; the squares 0-3 and 2-5 cover 28 of
    // the 36 addresses of their bounding block. The last pair spans a bounding block of 2^32
    // addresses, too many to examine, which has a status of its own.
    const Case cases[] = {
        {{{k, 0}, {k, 3}}, {{k, 4}, {k, 7}}, kSuccess, {{k, 0}, {k, 7}}},
        {{{k, 0}, {k, 3}}, {{k, 5}, {k, 7}}, kDataNotFound, {{k, 0}, {k, 3}}},
        {{{k, 0}, {k, 9}}, {{k, 2}, {k, 4}}, kSuccess, {{k, 0}, {k, 9}}},
        {{{k, 2}, {k, 4}}, {{k, 0}, {k, 9}}, kSuccess, {{k, 0}, {k, 9}}},
        {{{k, 0, 0}, {k, 1, 3}}, {{k, 2, 0}, {k, 2, 3}}, kSuccess, {{k, 0, 0}, {k, 2, 3}}},
        {{{k, 0, 0}, {k, 1, 3}}, {{k, 2, 0}, {k, 2, 2}}, kDataNotFound, {{k, 0, 0}, {k, 1, 3}}},
        {{{k, 0, 0}, {k, 3, 3}}, {{k, 2, 2}, {k, 5, 5}}, kDataNotFound, {{k, 0, 0}, {k, 3, 3}}},
        {{{0, -32768, 0}, {0, 32767, 0}}, {{0, 0, -32768}, {0, 0, 32767}}, kTimedOut, {{0, -32768, 0}, {0, 32767, 0}}},
    };
    for (const Case& c : cases)
    {
        // Works on a copy, so that a failed merge can be compared with the corners it began with.
        BlockAddressSet merged = c.a;
        EXPECT_EQ(merged.MergeWith(c.b), c.status);
        EXPECT_EQ(merged.corner, c.merged.corner);
    }

    // Each component is cut separately: 0-5 with 3-9 leaves 3-5, and 0-5 with 4-4 leaves 4. The
    // next block starts at 7, so nothing is shared and the corners stay.
    BlockAddressSet a({k, 0, 0}, {k, 5, 5});
    EXPECT_OK(a.IntersectWith(BlockAddressSet({k, 3, 4}, {k, 9, 4})));
    EXPECT_EQ(a.corner, (BlockAddressSet({k, 3, 4}, {k, 5, 4}).corner));
    EXPECT_EQ(a.IntersectWith(BlockAddressSet({k, 7, 0}, {k, 9, 9})), kDataNotFound);
    EXPECT_EQ(a.corner, (BlockAddressSet({k, 3, 4}, {k, 5, 4}).corner));
}

TEST(BlockAddressSet, CoalescingJoinsAdjacentBlocksOfTheSameValue)
{
    // The blocks keep pointers to these two locals, which are declared before the queues so that
    // they outlive them.
    ControlPointValue one;
    one.SetInt32(1);
    ControlPointValue two;
    two.SetInt32(2);
    auto block = [](int16_t from, int16_t to, const ControlPointValue* value)
    {
        auto* set = new BlockAddressSet({k, from}, {k, to});
        set->associatedValue = value;
        return Ref<IControlPointAddressSet>(set);
    };
    Queue<Ref<IControlPointAddressSet>> input;
    // Deliberately out of order: 2 and 0 do not touch until 1 has joined them.
    for (const int16_t n : std::initializer_list<int16_t>{2, 0, 1, 3})
        (void)input.Append(block(n, n, &one));
    (void)input.Append(block(4, 5, &two));
    Queue<Ref<IControlPointAddressSet>> output;
    // With true, blocks must share their value to be joined, so 4-5 stays separate although it
    // touches 0-3.
    ASSERT_OK(CoalesceBlockAddressSets(input, output, true));
    ASSERT_EQ(output.GetNumItems(), 2u);
    EXPECT_EQ(dynamic_cast<BlockAddressSet&>(*output[0]).corner, (BlockAddressSet({k, 0}, {k, 3}).corner));
    EXPECT_EQ(dynamic_cast<BlockAddressSet&>(*output[1]).corner, (BlockAddressSet({k, 4}, {k, 5}).corner));

    Queue<Ref<IControlPointAddressSet>> anyValue;
    Queue<Ref<IControlPointAddressSet>> joined;
    // Neighbours carry different values here, 7 and 9 the one and 6 and 8 the other. With false
    // this is disregarded and a single block 6-9 remains.
    for (const int16_t n : std::initializer_list<int16_t>{7, 9, 8, 6})
        (void)anyValue.Append(block(n, n, n % 2 ? &one : &two));
    ASSERT_OK(CoalesceBlockAddressSets(anyValue, joined, false));
    ASSERT_EQ(joined.GetNumItems(), 1u);
    EXPECT_EQ(dynamic_cast<BlockAddressSet&>(*joined[0]).corner, (BlockAddressSet({k, 6}, {k, 9}).corner));
}

TEST(ListAddressSet, KeepsItsAddressesInOrderWithDuplicates)
{
    const ListAddressSet empty;
    EXPECT_EQ(empty.GetSize(), 0u);
    EXPECT_EQ(empty.GetFirstAddress(), ControlPointAddress());
    EXPECT_EQ(empty.GetLastAddress(), ControlPointAddress());
    EXPECT_EQ(empty.HashCode(), FourCC("csi1"));
    EXPECT_EQ(Flattened(empty), Hex("00 00 00 00"));

    const ListAddressSet list{{k, 2}, {k, 1}, {k, 2}};
    EXPECT_EQ(Flattened(list), Hex("03 00 00 00 0A 80 02 00 00 00 00 00 00 00 00 00 00 00 00 00"
                                   "0A 80 01 00 00 00 00 00 00 00 00 00 00 00 00 00"
                                   "0A 80 02 00 00 00 00 00 00 00 00 00 00 00 00 00"));
    EXPECT_EQ(list.GetLastAddress(), (ControlPointAddress{k, 2}));
    AddressSetIterator cursor;
    ASSERT_OK(list.GetIterator(cursor));
    for (int i = 0; i < 3; ++i)
        ASSERT_NE(cursor->GetNextAddress(), nullptr);
    EXPECT_EQ(cursor->GetNextAddress(), nullptr);
    EXPECT_EQ(cursor->GetNextAddress(), nullptr);

    // Begins with an address of its own, which the read must replace rather than extend.
    ListAddressSet read{{5}};
    const Bytes bytes = Flattened(list);
    ASSERT_OK(read.Unflatten(bytes.data(), static_cast<uint32_t>(bytes.size())));
    EXPECT_EQ(AddressesOf(read), AddressesOf(list));
    // Unlike a block, a list that fails to read is left empty and does not keep its earlier
    // addresses.
    EXPECT_EQ(read.Unflatten(bytes.data(), static_cast<uint32_t>(bytes.size() - 1)), kBadData);
    EXPECT_EQ(read.GetSize(), 0u);
}

TEST(AddressSets, RandomListsAndBlocksSurviveTheMessageAndTheFactory)
{
    // The fixed seed repeats the same sequence in each run, so a failing round can be reproduced.
    std::mt19937 random(77);
    // Gives -3 to 3. The cast comes before the subtraction, because an unsigned result below 3
    // would wrap.
    auto component = [&] { return static_cast<int16_t>(static_cast<int32_t>(random() % 7) - 3); };
    for (int round = 0; round < 200; ++round)
    {
        Ref<IControlPointAddressSet> sent;
        if (round % 2)
        {
            auto* list = new ListAddressSet;
            // Up to 19 addresses, and possibly none. The few component values make duplicates
            // likely, and a list has to keep them.
            for (uint32_t i = random() % 20; i > 0; --i)
                (void)list->GetAddresses().Append(ControlPointAddress{k, component(), component()});
            sent.SetRef(list);
        }
        else
            sent.SetRef(new BlockAddressSet({k, component(), component()}, {k, component(), component()}));

        Message archive;
        ASSERT_OK(sent->SaveToArchive(archive));
        const Message parsed = support::Reflattened(archive);
        const Ref<IControlPointAddressSet> received =
            GetControlPointAddressSetFactory().GetControlPointAddressSet(parsed);
        ASSERT_TRUE(received);
        // The class is compared too, since lists and blocks share a byte layout and could deliver
        // equal addresses under the wrong type.
        EXPECT_STREQ(received->GetClassName(), sent->GetClassName());
        EXPECT_EQ(AddressesOf(*received), AddressesOf(*sent));
        EXPECT_EQ(received->HashCode(), sent->HashCode());
    }
}

} // namespace
} // namespace zentcommon
