/*
 * Checks two kinds of set that chain other sets held in a `subsets` array: one yields addresses,
 * the other values. The tests fill the array with list, block, single, table or filter sets, then
 * compare cursors, sizes, byte forms, archives and printed text with hand-written or modelled
 * results. Subsets are held through shared `Ref`s, so one object may sit in several slots or
 * several multi sets at once. Cursors walk the subsets in array order, and a multi set's size is
 * the 32-bit sum of what its subsets report, which can differ from the number of items a cursor
 * would really visit.
 */
#include "SetTestSupport.h"

#include "../QueueValueSet.h"
#include "ostrum/containers/ObjectPool.h"
#include "zentcommon/controlpoints/sets/BlockAddressSet.h"
#include "zentcommon/controlpoints/sets/FilterSets.h"
#include "zentcommon/controlpoints/sets/ListAddressSet.h"
#include "zentcommon/controlpoints/sets/ListValueSet.h"
#include "zentcommon/controlpoints/sets/MultiSets.h"
#include "zentcommon/controlpoints/sets/SingleValueSet.h"
#include "zentcommon/controlpoints/sets/TableSets.h"

#include <random>

namespace zentcommon
{
namespace
{

using support::Bytes;
using support::Hex;
using test::AddressesOf;
using test::ValuesOf;

// The new object goes straight into a `Ref` of the interface type, which then owns it. A test that
// must reach members of the concrete class later has to keep its own typed pointer instead, as the
// ones calling `new` directly do.
template <typename Set, typename... Args>
Ref<IControlPointAddressSet> MakeAddressSet(Args&&... args)
{
    return Ref<IControlPointAddressSet>(new Set(std::forward<Args>(args)...));
}

template <typename Set, typename... Args>
Ref<IControlPointValueSet> MakeValueSet(Args&&... args)
{
    return Ref<IControlPointValueSet>(new Set(std::forward<Args>(args)...));
}

ControlPointValue Int32(int32_t n)
{
    ControlPointValue value;
    value.SetInt32(n);
    return value;
}

std::vector<ControlPointValue> Int32s(std::initializer_list<int32_t> numbers)
{
    std::vector<ControlPointValue> values;
    for (const int32_t n : numbers)
        values.push_back(Int32(n));
    return values;
}

// As the corners of a block these two extremes span 65536 values in each of eight components,
// 2^128 addresses in all, far beyond what a 32-bit size can express.
constexpr int16_t kMin = INT16_MIN;
constexpr int16_t kMax = INT16_MAX;
const ControlPointAddress kLowestAddress{kMin, kMin, kMin, kMin, kMin, kMin, kMin, kMin};
const ControlPointAddress kHighestAddress{kMax, kMax, kMax, kMax, kMax, kMax, kMax, kMax};

// The block runs from 5 down to 3, so its cursor must count downwards: the expected tail is 5, 4,
// 3. The empty list sits between the two others to show that a cursor steps over it instead of
// stopping there, and the size is 2 + 0 + 3 = 5.
TEST(MultiAddressSet, DeliversItsSubsetsInOrderAndPassesOverEmptyOnes)
{
    const Ref<IControlPointAddressSet> two =
        MakeAddressSet<ListAddressSet>(std::initializer_list<ControlPointAddress>{{1}, {2}});
    const Ref<IControlPointAddressSet> none = MakeAddressSet<ListAddressSet>();
    const Ref<IControlPointAddressSet> three =
        MakeAddressSet<BlockAddressSet>(ControlPointAddress{5}, ControlPointAddress{3});
    MultiAddressSet multi;
    for (const auto& subset : {two, none, three})
        ASSERT_NE(multi.subsets.Append(subset), nullptr);

    EXPECT_EQ(multi.GetSize(), 5u);
    const std::vector<ControlPointAddress> expected{{1}, {2}, {5}, {4}, {3}};
    EXPECT_EQ(AddressesOf(multi), expected);
    // The hash is a plain sum of the type code and the subsets' hashes, so an empty subset still
    // adds its own hash although it adds no address.
    EXPECT_EQ(multi.HashCode(), FourCC("csi4") + two->HashCode() + none->HashCode() + three->HashCode());
    EXPECT_EQ(multi.GetFirstAddress(), ControlPointAddress{1});
    EXPECT_EQ(multi.GetLastAddress(), ControlPointAddress{3});

    // Empty subsets at either end do not hide the addresses of the others.
    ASSERT_NE(multi.subsets.Prepend(none), nullptr);
    ASSERT_NE(multi.subsets.Append(none), nullptr);
    EXPECT_EQ(multi.GetFirstAddress(), ControlPointAddress{1});
    EXPECT_EQ(multi.GetLastAddress(), ControlPointAddress{3});
    EXPECT_EQ(AddressesOf(multi), expected);

    // With no address to give, first and last fall back to the default address. That result alone
    // doesn't tell an empty set from one that holds the default address, so the cursor is checked
    // as well.
    MultiAddressSet onlyEmpty;
    ASSERT_NE(onlyEmpty.subsets.Append(none), nullptr);
    EXPECT_EQ(onlyEmpty.GetFirstAddress(), ControlPointAddress());
    EXPECT_EQ(onlyEmpty.GetLastAddress(), ControlPointAddress());
    EXPECT_TRUE(AddressesOf(onlyEmpty).empty());
}

// Builds random multi sets next to a flat `model` vector that holds the same addresses in the
// order the cursor should give them. The seed is fixed, so a failing round can be repeated with
// the same standard library.
TEST(MultiAddressSet, CursorsAgreeWithNestedLoopsOverTheSubsets)
{
    std::mt19937 random(11);
    // The range -3 to 3 keeps blocks small, at most 7 x 7 x 7 = 343 addresses, while still giving
    // negative components, corners in either order and blocks of one address.
    auto component = [&] { return static_cast<int16_t>(std::uniform_int_distribution<int>(-3, 3)(random)); };
    auto corner = [&] { return ControlPointAddress{component(), component(), component()}; };
    for (int round = 0; round < 200; ++round)
    {
        MultiAddressSet multi;
        std::vector<ControlPointAddress> model;
        // Zero is a wanted outcome: a multi set without subsets must give an empty cursor and the
        // size 0.
        const int numSubsets = std::uniform_int_distribution<int>(0, 5)(random);
        for (int i = 0; i < numSubsets; ++i)
        {
            Ref<IControlPointAddressSet> subset;
            if (random() % 2)
            {
                // The corners are drawn in two statements because the order in which function
                // arguments are evaluated isn't fixed, and another order would change the sequence
                // of random cases.
                const ControlPointAddress from = corner();
                const ControlPointAddress to = corner();
                subset = MakeAddressSet<BlockAddressSet>(from, to);
                const std::vector<ControlPointAddress> block = test::NestedLoopModel(from, to);
                model.insert(model.end(), block.begin(), block.end());
            }
            else
            {
                // `subset` takes ownership, while the typed pointer stays usable for appending.
                // The loop draws its length once, from 0 to 3, so empty lists turn up among the
                // subsets too.
                auto* list = new ListAddressSet;
                subset.SetRef(list);
                for (uint32_t n = random() % 4; n > 0; --n)
                {
                    model.push_back(corner());
                    ASSERT_NE(list->GetAddresses().Append(model.back()), nullptr);
                }
            }
            ASSERT_NE(multi.subsets.Append(subset), nullptr);
        }
        ASSERT_EQ(AddressesOf(multi), model);
        EXPECT_EQ(multi.GetSize(), model.size());

        // A clone taken anywhere goes on from there, independently of the original.
        AddressSetIterator cursor;
        ASSERT_OK(multi.GetIterator(cursor));
        // The split lies between 0 and size - 1, so a non-empty model leaves at least one address
        // for both cursors. The test for an empty model avoids a modulo by zero.
        const size_t split = model.empty() ? 0 : random() % model.size();
        for (size_t i = 0; i < split; ++i)
            ASSERT_NE(cursor->GetNextAddress(), nullptr);
        const AddressSetIterator clone = cursor->Clone();
        ASSERT_TRUE(clone);
        // The original is run to its end before the clone moves at all. If the two shared any
        // position, the clone would start at the end rather than at `split`.
        for (size_t i = split; i < model.size(); ++i)
            ASSERT_EQ(*cursor->GetNextAddress(), model[i]);
        EXPECT_EQ(cursor->GetNextAddress(), nullptr);
        for (size_t i = split; i < model.size(); ++i)
            ASSERT_EQ(*clone->GetNextAddress(), model[i]);
        EXPECT_EQ(clone->GetNextAddress(), nullptr);
    }
}

// A record is a little-endian body size, the type code and the body, with the size leaving out the
// 8 header bytes. The list body is a count and one address of eight 16-bit components, 4 + 16 = 20
// = 0x14. The block body is a word and two corners, 4 + 2 x 16 = 36 = 0x24. The code "csi1" shows
// up as '1isc' because its low byte comes first.
TEST(MultiAddressSet, WritesOneRecordPerSubsetAndReadsThemBackAsTheirClasses)
{
    MultiAddressSet multi;
    ASSERT_NE(multi.subsets.Append(MakeAddressSet<ListAddressSet>(std::initializer_list<ControlPointAddress>{{1, 2}})),
              nullptr);
    ASSERT_NE(multi.subsets.Append(MakeAddressSet<BlockAddressSet>(ControlPointAddress{3}, ControlPointAddress{5})),
              nullptr);
    const Bytes expected = Hex("14 00 00 00 '1isc' 01 00 00 00 01 00 02 00 00 00 00 00 00 00 00 00 00 00 00 00"
                               "24 00 00 00 '2isc' 02 00 00 00 03 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
                               "05 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00");
    EXPECT_EQ(test::Flattened(multi), expected);

    MultiAddressSet read;
    ASSERT_OK(read.Unflatten(expected.data(), static_cast<uint32_t>(expected.size())));
    ASSERT_EQ(read.subsets.GetNumItems(), 2u);
    EXPECT_STREQ(read.subsets[0]->GetClassName(), "ListAddressSet");
    EXPECT_STREQ(read.subsets[1]->GetClassName(), "BlockAddressSet");
    EXPECT_EQ(AddressesOf(read), AddressesOf(multi));
    EXPECT_EQ(test::Flattened(read), expected);

    // No subsets means no bytes, and reading no bytes succeeds. The read replaces what the set
    // held: the two subsets from above must be gone afterwards.
    EXPECT_TRUE(test::Flattened(MultiAddressSet()).empty());
    ASSERT_OK(read.Unflatten(nullptr, 0));
    EXPECT_TRUE(read.subsets.IsEmpty());
}

// Each input starts with a valid record for an empty list, so the single subset left after the
// failure shows that reading stops at the bad record without undoing the earlier one. The tails
// hold 6 of 8 header bytes, a code no class has, a size of 5 with 4 bytes left, and the code of a
// value set where an address set is needed.
TEST(MultiAddressSet, MalformedRecordsGiveBadDataAndKeepTheSubsetsReadBefore)
{
    const Bytes good = Hex("04 00 00 00 '1isc' 00 00 00 00");
    struct Case
    {
        const char* name;
        Bytes tail;
    };
    const Case cases[] = {
        {"header cut short", Hex("00 00 00 00 '1i'")},
        {"unknown type code", Hex("04 00 00 00 'zzzz' 00 00 00 00")},
        {"record longer than the rest", Hex("05 00 00 00 '1isc' 00 00 00 00")},
        {"value-set code", Hex("04 00 00 00 '1ivc' 00 00 00 00")},
    };
    for (const Case& c : cases)
    {
        const Bytes bytes = support::Join({good, c.tail});
        MultiAddressSet read;
        test::LogLines::Get().Start();
        EXPECT_EQ(read.Unflatten(bytes.data(), static_cast<uint32_t>(bytes.size())), kBadData) << c.name;
        EXPECT_EQ(read.subsets.GetNumItems(), 1u) << c.name;
        const std::vector<std::string> lines = test::LogLines::Get().Take();
        // Converting to `std::string` compares the text; two `const char*` would be compared by
        // address.
        if (c.name == std::string("unknown type code"))
        {
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0], "GetControlPointAddressSet():  Unknown type code " + std::to_string(FourCC("zzzz")));
        }
    }
}

// The limit on iteration applies to the real number of addresses, not to what `GetSize` returns.
// Each half has 1280 x 4096 = 5242880 addresses, and the same object is appended twice, so the
// total is 10485760. One address more and `GetIterator` gives `kTimedOut` instead of a cursor.
TEST(MultiAddressSet, IteratesByTheTrueSumOfItsSubsets)
{
    // 1280 x 4096 addresses each: exactly the limit together.
    const auto half = MakeAddressSet<BlockAddressSet>(ControlPointAddress{0, 0}, ControlPointAddress{1279, 4095});
    MultiAddressSet multi;
    ASSERT_NE(multi.subsets.Append(half), nullptr);
    ASSERT_NE(multi.subsets.Append(half), nullptr);
    ASSERT_EQ(multi.GetSize(), 10485760u);
    {
        AddressSetIterator cursor;
        ASSERT_OK(multi.GetIterator(cursor));
        uint32_t count = 0;
        while (cursor->GetNextAddress())
            ++count;
        EXPECT_EQ(count, 10485760u);
    }
    ASSERT_NE(multi.subsets.Append(MakeAddressSet<ListAddressSet>(std::initializer_list<ControlPointAddress>{{1}})),
              nullptr);
    AddressSetIterator cursor;
    EXPECT_EQ(multi.GetIterator(cursor), kTimedOut);

    // Two blocks of 2^31 addresses wrap round to the size 0; a block too large for 32 bits reports 0 itself. Either
    // way the multi set reports 1 address, which must not let a cursor start on billions.
    const auto big = MakeAddressSet<BlockAddressSet>(ControlPointAddress{0, -32768}, ControlPointAddress{32767, 32767});
    const auto huge = MakeAddressSet<BlockAddressSet>(kLowestAddress, kHighestAddress);
    const auto one = MakeAddressSet<ListAddressSet>(std::initializer_list<ControlPointAddress>{{1}});
    // The huge block comes once before and once after the small list, so the check can't depend on
    // the order in which the sizes are added.
    const std::vector<std::vector<Ref<IControlPointAddressSet>>> cases{{big, big, one}, {huge, one}, {one, huge}};
    for (const std::vector<Ref<IControlPointAddressSet>>& subsets : cases)
    {
        MultiAddressSet wrapped;
        for (const Ref<IControlPointAddressSet>& subset : subsets)
            ASSERT_NE(wrapped.subsets.Append(subset), nullptr);
        // Confirms the misleading size first; without it the refusal below could come from an
        // ordinary large sum.
        ASSERT_EQ(wrapped.GetSize(), 1u);
        test::LogLines::Get().Start();
        EXPECT_EQ(wrapped.GetIterator(cursor), kTimedOut);
        const std::vector<std::string> lines = test::LogLines::Get().Take();
        ASSERT_EQ(lines.size(), 1u);
        // `rfind` with position 0 can only match at the start, so this tests the prefix and leaves
        // the size printed after it open.
        EXPECT_EQ(lines[0].rfind("MultiAddressSet::GetIterator:  AddressSet size (", 0), 0u) << lines[0];
        EXPECT_FALSE(cursor);
    }
}

// A block is written as its two corners, so even 2^128 addresses fit in an archive. The filter
// over the same block can't be written and gives `kTimedOut`, the status also used for a refused
// cursor.
TEST(MultiAddressSet, ArchiveFailsWhenASubsetCannotBeWrittenButBlocksGoWhateverTheirSize)
{
    const auto huge = MakeAddressSet<BlockAddressSet>(kLowestAddress, kHighestAddress);
    auto* filter = new FilterAddressSet;
    filter->SetSource(huge, nullptr);
    MultiAddressSet multi;
    ASSERT_NE(multi.subsets.Append(huge), nullptr);
    {
        Message archive;
        ASSERT_OK(multi.SaveToArchive(archive));
        EXPECT_TRUE(archive.HasName(String("cpas")));
    }
    ASSERT_NE(multi.subsets.Append(Ref<IControlPointAddressSet>(filter)), nullptr);
    // A fresh message is used so that the field written by the successful save can't hide the
    // result: after the failure "cpas" must be absent, even though the block ahead of the filter
    // could be written.
    Message archive;
    EXPECT_EQ(multi.SaveToArchive(archive), kTimedOut);
    EXPECT_FALSE(archive.HasName(String("cpas")));
}

// The text is compared whole, so the wording, the line breaks and the plural "1 subsets" are all
// fixed here. The addresses of both objects are formatted at run time since they differ from run
// to run.
TEST(MultiAddressSet, PrintsEachSubsetBetweenItsHeaderAndEndLines)
{
    MultiAddressSet multi;
    ASSERT_NE(multi.subsets.Append(MakeAddressSet<ListAddressSet>()), nullptr);
    testing::internal::CaptureStdout();
    multi.PrintToStream();
    const std::string text = testing::internal::GetCapturedStdout();
    char self[32];
    std::snprintf(self, sizeof self, "%p", static_cast<const void*>(&multi));
    char list[32];
    std::snprintf(list, sizeof list, "%p", static_cast<const void*>(multi.subsets[0].GetItemPointer()));
    EXPECT_EQ(text, std::string("MultiAddressSet ") + self + ":  contains 1 subsets.  Subsets are:\nSubset 0: " +
                        "ListAddressSet " + list + ":  contains 0 addresses.\nEnd MultiAddressSet " + self + "\n");
}

// ---------------------------------------------------------------------------------------------------------------------

TEST(MultiValueSet, EachSubsetGivesAsManyValuesAsItReports)
{
    // A single set repeats its value as often as its reported size says: 7 comes twice here, and
    // the 9 below never appears because its size is 0. The total is 0 + 2 + 3 = 5.
    auto* single = new SingleValueSet(Int32(7));
    single->SetReportedSize(2);
    auto* list = new ListValueSet;
    for (const ControlPointValue& value : Int32s({1, 2, 3}))
        ASSERT_NE(list->GetValues().Append(value), nullptr);
    auto* empty = new SingleValueSet(Int32(9));
    empty->SetReportedSize(0);

    MultiValueSet multi;
    for (IControlPointValueSet* subset : std::initializer_list<IControlPointValueSet*>{empty, single, list})
        ASSERT_NE(multi.subsets.Append(Ref<IControlPointValueSet>(subset)), nullptr);
    uint32_t size = 0;
    ASSERT_OK(multi.GetSize(size));
    EXPECT_EQ(size, 5u);
    EXPECT_EQ(ValuesOf(multi), Int32s({7, 7, 1, 2, 3}));

    // Clones keep the count taken from the current subset.
    ValueSetIterator cursor;
    ASSERT_OK(multi.GetIterator(cursor));
    (void)cursor->GetNextValue();
    // One 7 has been taken, so the clone owes one more before it moves on to the list. Had it
    // started the count afresh, it would give 7 twice.
    const ValueSetIterator clone = cursor->Clone();
    for (const int32_t n : {7, 1, 2, 3})
        EXPECT_EQ(*clone->GetNextValue(), Int32(n));
    EXPECT_EQ(clone->GetNextValue(), nullptr);

    // A subset without a size gives all its cursor has; the multi set then has no size either.
    auto* sizeless = new QueueValueSet{Int32(4), Int32(5)};
    sizeless->mHasSize = false;
    ASSERT_NE(multi.subsets.Prepend(Ref<IControlPointValueSet>(sizeless)), nullptr);
    // One subset without a size is enough to fail the sum, yet iteration doesn't need the sum and
    // still gives all seven values.
    EXPECT_EQ(multi.GetSize(size), kError);
    EXPECT_EQ(ValuesOf(multi), Int32s({4, 5, 7, 7, 1, 2, 3}));
}

// A table value set is written under the list code "cvi1" with its values only; the keys 1 and 2
// don't travel. The body is two words of -1, a count of 2 and two values of 5 bytes each, 4 + 4 +
// 4 + 10 = 22 = 0x16. What comes back is therefore a `ListValueSet`.
TEST(MultiValueSet, TableSubsetsTravelAsListsAndComeBackAsThem)
{
    auto* table = new TableValueSet;
    ASSERT_NE(table->GetTable().Put(ControlPointAddress{1}, Int32(10)), nullptr);
    ASSERT_NE(table->GetTable().Put(ControlPointAddress{2}, Int32(20)), nullptr);
    MultiValueSet multi;
    ASSERT_NE(multi.subsets.Append(Ref<IControlPointValueSet>(table)), nullptr);
    const Bytes expected = Hex("16 00 00 00 '1ivc' FF FF FF FF FF FF FF FF 02 00 00 00 23 0A 00 00 00 23 14 00 00 00");
    EXPECT_EQ(test::Flattened(multi), expected);

    MultiValueSet read;
    ASSERT_OK(read.Unflatten(expected.data(), static_cast<uint32_t>(expected.size())));
    ASSERT_EQ(read.subsets.GetNumItems(), 1u);
    EXPECT_STREQ(read.subsets[0]->GetClassName(), "ListValueSet");
    EXPECT_EQ(ValuesOf(read), Int32s({10, 20}));

    Bytes tableCode = expected;
    // Byte 4 is the first byte of the code, right after the size, so this turns "cvi1" into
    // "cvi2", the table's own code, which is refused on reading.
    tableCode[4] = '2';
    EXPECT_EQ(read.Unflatten(tableCode.data(), static_cast<uint32_t>(tableCode.size())), kBadData);
    // Five bytes are less than the 8-byte header, so reading must fail before it takes a code from
    // them.
    const Bytes five = Hex("00 00 00 00 00");
    EXPECT_EQ(read.Unflatten(five.data(), 5), kBadData);
    ASSERT_OK(read.Unflatten(nullptr, 0));
    EXPECT_TRUE(read.subsets.IsEmpty());
    EXPECT_TRUE(test::Flattened(read).empty());
}

// `subset` lives outside the inner scope and is appended five times through copies of its `Ref`.
// When the multi set goes back to its pool, all five references must be dropped, leaving a count
// of 1; a pooled object that kept them would hold its former subsets alive.
TEST(MultiSets, ReturnToTheirPoolsEmptyAndGiveTheirItemArraysBack)
{
    ObjectPool<MultiValueSet>& pool = GetGlobalObjectPool<MultiValueSet>();
    const Ref<IControlPointValueSet> subset(new ListValueSet);
    {
        Ref<MultiValueSet> multi = pool.ObtainRef();
        for (int i = 0; i < 5; ++i)
            ASSERT_NE(multi->subsets.Append(Ref<IControlPointValueSet>(subset)), nullptr);
    }
    EXPECT_EQ(subset->GetRefCount(), 1u);
    const Ref<MultiValueSet> again = pool.ObtainRef();
    EXPECT_TRUE(again->subsets.IsEmpty());
    // An empty array could still keep its storage. Zero allocated slots shows that the storage was
    // given back too, so idle pooled sets don't hold on to memory.
    EXPECT_EQ(again->subsets.GetNumAllocatedItemSlots(), 0u);
}

} // namespace
} // namespace zentcommon
