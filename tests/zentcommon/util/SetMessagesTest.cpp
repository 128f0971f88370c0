/*
 * Covers two steps that let large address sets travel in requests: SplitAddressSet cuts a set into
 * pieces of bounded size, and SaveSetsToMessage stores sets and flags in a message from which the
 * getters rebuild them. Splitting appends to the queue it is given, so the tests clear the queue
 * between calls. Pieces are compared through Describe, which reduces each one to its class and the
 * first component of its addresses.
 */
#include "zentcommon/util/SetMessages.h"

#include "support/StatusMatchers.h"
#include "zentcommon/controlpoints/sets/BlockAddressSet.h"
#include "zentcommon/controlpoints/sets/ListAddressSet.h"
#include "zentcommon/controlpoints/sets/SingleValueSet.h"
#include "zentcommon/controlpoints/sets/TableSets.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zentcommon
{
namespace
{

using Pieces = Queue<ConstRef<IControlPointAddressSet>>;
using ::testing::ElementsAre;

/// Each piece as its class code and its addresses' first components.
std::vector<std::string> Describe(const Pieces& pieces)
{
    std::vector<std::string> described;
    for (const ConstRef<IControlPointAddressSet>& piece : pieces)
    {
        // Only the block class is told apart; a piece of any other class is called "list".
        std::string text = piece->TypeCode() == FourCC("csi2") ? "block" : "list";
        // The iterator yields null after the last address, which ends the loop.
        AddressSetIterator cursor;
        EXPECT_OK(piece->GetIterator(cursor));
        while (const ControlPointAddress* address = cursor->GetNextAddress())
            text += " " + std::to_string((*address)[0]);
        described.push_back(text);
    }
    return described;
}

TEST(SplitAddressSet, CutsListsBlocksAndOtherSetsIntoPiecesOfAtMostTheMaximum)
{
    const Ref<ListAddressSet> list(new ListAddressSet{{1}, {2}, {3}, {4}, {5}});
    Pieces pieces;
    ASSERT_OK(SplitAddressSet(list, pieces, 2));
    EXPECT_THAT(Describe(pieces), ElementsAre("list 1 2", "list 3 4", "list 5"));

    pieces.Clear();
    // A set that already fits is passed on as the same object, with no copy made.
    ASSERT_OK(SplitAddressSet(list, pieces, 5));
    ASSERT_EQ(pieces.GetNumItems(), 1u);
    EXPECT_EQ(pieces[0].GetItemPointer(), list.GetItemPointer());

    // Whichever way the corners lie, the chunks run upwards along the widest component.
    for (const auto& [from, to] : {std::pair<int16_t, int16_t>{1, 10}, std::pair<int16_t, int16_t>{10, 1}})
    {
        pieces.Clear();
        // The second component is 4 at both corners, so the first is the widest. Ten addresses in
        // threes leave a last piece of one, and each piece stays a block.
        ASSERT_OK(SplitAddressSet(Ref<BlockAddressSet>(new BlockAddressSet({from, 4}, {to, 4})), pieces, 3));
        EXPECT_THAT(Describe(pieces), ElementsAre("block 1 2 3", "block 4 5 6", "block 7 8 9", "block 10"));
    }

    // A table set is neither list nor block, so its addresses are gathered into new lists.
    AddressTable<Void> table;
    for (int16_t i = 1; i <= 3; ++i)
        ASSERT_OK(table.AddKey(ControlPointAddress{i}));
    pieces.Clear();
    ASSERT_OK(SplitAddressSet(Ref<TableAddressSet<Void>>(new TableAddressSet<Void>(table)), pieces, 2));
    EXPECT_THAT(Describe(pieces), ElementsAre("list 1 2", "list 3"));
}

TEST(SplitAddressSet, RefusesWhatCannotBeCut)
{
    Pieces pieces;
    const Ref<ListAddressSet> empty(new ListAddressSet);
    // An empty set needs no cutting, so even a maximum of 0 is accepted and the set itself becomes
    // the one piece. With two addresses the same maximum is a bad argument.
    EXPECT_OK(SplitAddressSet(empty, pieces, 0));
    EXPECT_EQ(pieces.GetNumItems(), 1u);
    EXPECT_EQ(SplitAddressSet(Ref<ListAddressSet>(new ListAddressSet{{1}, {2}}), pieces, 0), kBadArgument);

    // These corners lie apart in all components and not just in one. Such a block can't be brought
    // down to 100 addresses a piece, and the call fails with kError.
    ControlPointAddress low;
    ControlPointAddress high;
    for (size_t i = 0; i < ControlPointAddress::kNumComponents; ++i)
        high[i] = 1;
    EXPECT_EQ(SplitAddressSet(Ref<BlockAddressSet>(new BlockAddressSet(low, high)), pieces, 100), kError);
}

TEST(SetMessages, PutSetsAndFlagsIntoARequestAndReadThemBack)
{
    // Null sets and zero flags are left out, so the message carries its code and no fields.
    const MessageRef bare = SaveSetsToMessage(FourCC("qnt3"), nullptr, nullptr, 0);
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->what, FourCC("qnt3"));
    EXPECT_EQ(bare->GetNumNames(), 0u);

    const ListAddressSet addresses{{7}, {8}};
    ControlPointValue value;
    value.SetInt32(5);
    const SingleValueSet values(value);
    const MessageRef request = SaveSetsToMessage(FourCC("qnt4"), &addresses, &values, 0x8000);
    ASSERT_TRUE(request);
    int32_t flags = 0;
    EXPECT_OK(request->FindInt32(String("flags"), 0, flags));
    EXPECT_EQ(flags, 0x8000);

    // The getters build new sets from the message, using the archived class code to choose the
    // type: a SingleValueSet comes back as "cvi4".
    const Ref<IControlPointAddressSet> readAddresses = GetAddressSetFromMessage(*request, 0);
    const Ref<IControlPointValueSet> readValues = GetValueSetFromMessage(*request, 0);
    ASSERT_TRUE(readAddresses && readValues);
    EXPECT_EQ(readAddresses->GetSize(), 2u);
    EXPECT_EQ(readAddresses->GetLastAddress(), ControlPointAddress{8});
    EXPECT_EQ(readValues->TypeCode(), FourCC("cvi4"));
    // An index past the last stored set, or a field name never saved, gives a null reference and
    // no error.
    EXPECT_FALSE(GetAddressSetFromMessage(*request, 1));
    EXPECT_FALSE(GetValueSetFromMessage(*request, 0, "a"));
}

} // namespace
} // namespace zentcommon
