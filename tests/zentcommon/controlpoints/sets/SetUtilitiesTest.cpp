/*
 * Checks that sets can be packed into a message, joined, split, compacted and stored pairwise in a
 * table without losing addresses or mixing up values. Small builders create the inputs; fixed
 * cases pin down classes, order and bytes, while seeded random cases compare the outcome with the
 * input's own addresses or with a model map. Where an operation keeps the order, the results are
 * compared as they come. Where it may reorder addresses or merge repeats, both sides are first
 * sorted or reduced to distinct addresses.
 */
#include "zentcommon/controlpoints/sets/SetUtilities.h"

#include "SetTestSupport.h"
#include "support/WireBytes.h"
#include "zentcommon/controlpoints/ControlPointKeywords.h"
#include "zentcommon/controlpoints/sets/BlockAddressSet.h"
#include "zentcommon/controlpoints/sets/FilterSets.h"
#include "zentcommon/controlpoints/sets/IndexedBlockAddressSet.h"
#include "zentcommon/controlpoints/sets/ListAddressSet.h"
#include "zentcommon/controlpoints/sets/ListValueSet.h"
#include "zentcommon/controlpoints/sets/MultiSets.h"
#include "zentcommon/controlpoints/sets/SingleAddressSet.h"
#include "zentcommon/controlpoints/sets/SingleValueSet.h"

#include <algorithm>
#include <initializer_list>
#include <map>
#include <random>

namespace zentcommon
{
namespace
{

using support::Bytes;
using support::Code;
using support::Entry;
using support::Header;
using support::Hex;
using support::Join;
using support::Word;
using test::AddressesOf;
using test::ValuesOf;

using AddressSetRef = Ref<IControlPointAddressSet>;

const int16_t kInput = KeywordToken("Input");

// The caller names the concrete class and gets the interface ref, so sets of different classes fit
// into one table of cases.
template <typename Set, typename... Args>
AddressSetRef Make(Args&&... args)
{
    return AddressSetRef(new Set(std::forward<Args>(args)...));
}

// A braced list cannot be deduced through Make's parameter pack, so this function gives it a type
// before forwarding it.
AddressSetRef List(std::initializer_list<ControlPointAddress> addresses)
{
    return Make<ListAddressSet>(addresses);
}

ControlPointValue Int32(int32_t n)
{
    ControlPointValue value;
    value.SetInt32(n);
    return value;
}

/// Another class that carries "csi1", as the gateways' callback records do: handled as any set with a cursor.
class CallbackLikeListSet : public IControlPointAddressSet
{
public:
    explicit CallbackLikeListSet(std::initializer_list<ControlPointAddress> addresses) : mList(addresses) {}
    uint32_t GetSize() const override { return mList.GetSize(); }
    const char* GetClassName() const override { return "CallbackLikeListSet"; }
    ControlPointAddress GetFirstAddress() const override { return mList.GetFirstAddress(); }
    ControlPointAddress GetLastAddress() const override { return mList.GetLastAddress(); }
    AddressSetIterator CreateIteratorImplementation() const override { return mList.CreateIteratorImplementation(); }
    // The type code is that of a list while the C++ class is not ListAddressSet. Code that chose
    // its path by type code alone would treat this object as a list and reach for a queue that it
    // does not offer.
    uint32_t TypeCode() const override { return FourCC("csi1"); }
    uint32_t FlattenedSize() const override { return mList.FlattenedSize(); }
    void Flatten(ByteWriter& out) const override { mList.Flatten(out); }
    status_t Unflatten(const uint8_t*, uint32_t) override { return kUnimplemented; }

private:
    ListAddressSet mList;
};

// Keeps the order of the pieces and the order within each, so comparing the result with the source
// also checks that the pieces are queued in sequence.
std::vector<ControlPointAddress> AllAddresses(const Queue<AddressSetRef>& pieces)
{
    std::vector<ControlPointAddress> all;
    for (const AddressSetRef& piece : pieces)
    {
        const std::vector<ControlPointAddress> addresses = AddressesOf(*piece);
        all.insert(all.end(), addresses.begin(), addresses.end());
    }
    return all;
}

// Takes the vector by value, so the caller's order stays as it was. Comparing the components
// lexicographically puts equal addresses next to each other.
std::vector<ControlPointAddress> Sorted(std::vector<ControlPointAddress> addresses)
{
    std::sort(addresses.begin(), addresses.end(),
              [](const ControlPointAddress& a, const ControlPointAddress& b) { return a.components < b.components; });
    return addresses;
}

std::vector<ControlPointAddress> Distinct(std::vector<ControlPointAddress> addresses)
{
    addresses = Sorted(std::move(addresses));
    // std::unique removes only adjacent repeats, so the sort has to come first: 2, 1, 2 becomes 1,
    // 2, 2 and then 1, 2.
    addresses.erase(std::unique(addresses.begin(), addresses.end()), addresses.end());
    return addresses;
}

TEST(SaveSetsToMessage, CarriesTheArchivesAndANonZeroFlagsWord)
{
    // Null sets and zero flags add no field at all, not even an empty one, so the message holds
    // nothing but its what code.
    const MessageRef bare = SaveSetsToMessage(FourCC("qnt4"), nullptr, nullptr, 0);
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->what, FourCC("qnt4"));
    EXPECT_EQ(bare->GetNumNames(), 0u);
    const MessageRef flagged = SaveSetsToMessage(FourCC("qnt4"), nullptr, nullptr, 0x8000);
    int32_t flags = 0;
    ASSERT_OK(flagged->FindInt32(String("flags"), 0, flags));
    EXPECT_EQ(flags, 0x8000);

    const ListAddressSet addresses({{1}, {2}});
    const SingleValueSet value(Int32(4));
    const MessageRef request = SaveSetsToMessage(FourCC("qnt4"), &addresses, &value, 0);
    ASSERT_TRUE(request);
    const AddressSetRef addressesBack = GetAddressSetFromMessage(*request);
    const Ref<IControlPointValueSet> valueBack = GetValueSetFromMessage(*request);
    ASSERT_TRUE(addressesBack && valueBack);
    EXPECT_EQ(AddressesOf(*addressesBack), AddressesOf(addresses));
    EXPECT_EQ(ValuesOf(*valueBack), ValuesOf(value));
    // The request holds one address archive, so index 1 finds none. The field "a" does exist, but
    // it holds an address set; asking for a value set there gives an empty ref.
    EXPECT_FALSE(GetAddressSetFromMessage(*request, 1));
    EXPECT_FALSE(GetValueSetFromMessage(*request, 0, "a"));

    // A set that cannot be written makes no request.
    FilterAddressSet unwritable;
    // The block covers 32768 * 32768 = 2^30 addresses. Written out one by one at 16 bytes each
    // they would need 2^34 bytes, more than a 32-bit size can express.
    unwritable.SetSource(Make<BlockAddressSet>(ControlPointAddress{0, 0}, ControlPointAddress{32767, 32767}), nullptr);
    EXPECT_FALSE(SaveSetsToMessage(FourCC("qnt4"), &unwritable, nullptr, 0));
}

TEST(SaveSetsToMessage, WritesTheHandWrittenBytesOfARequestFromTableSets)
{
    AddressTable<ControlPointValue> table;
    ControlPointValue half;
    half.SetFloat(0.5f);
    ASSERT_NE(table.Put(ControlPointAddress{kInput, 1}, half), nullptr);
    ASSERT_NE(table.Put(ControlPointAddress{kInput, 2}, Int32(7)), nullptr);
    const TableAddressSet<ControlPointValue> addresses(table);
    const TableValueSet values(table);
    const MessageRef request = SaveSetsToMessage(FourCC("qnt4"), &addresses, &values, 0);
    ASSERT_TRUE(request);

    // The token's two bytes are computed, low byte first, so the expected bytes do not depend on
    // which number the keyword has.
    const Bytes input{uint8_t(kInput), uint8_t(uint16_t(kInput) >> 8)};
    // The length must agree with the Word(36) below: 4 bytes, then twice 2 + 14 bytes. Whoever
    // changes this list has to change that word too.
    const Bytes addressList = Join({Hex("02 00 00 00"), input, Hex("01 00 00 00 00 00 00 00 00 00 00 00 00 00"), input,
                                    Hex("02 00 00 00 00 00 00 00 00 00 00 00 00 00")});
    // These are 22 bytes, the number that Word(22) states in the value archive.
    const Bytes valueList = Hex("FF FF FF FF FF FF FF FF 02 00 00 00 22 00 00 00 3F 23 07 00 00 00");
    const Bytes addressArchive =
        Join({Header(FourCC("csi3"), 1), Entry("cpas", Code("RAWT"), Join({Word(1), Word(36), addressList}))});
    const Bytes valueArchive =
        Join({Header(FourCC("cvi1"), 1), Entry("cpvs", Code("RAWT"), Join({Word(1), Word(22), valueList}))});
    // Each archive is preceded by its own size. That size is taken from the joined bytes, so a
    // change inside an archive needs no second edit here.
    const Bytes expected =
        Join({Header(FourCC("qnt4"), 2),
              Entry("a", Code("MSGG"), Join({Word(uint32_t(addressArchive.size())), addressArchive})),
              Entry("v", Code("MSGG"), Join({Word(uint32_t(valueArchive.size())), valueArchive}))});
    EXPECT_EQ(test::Flattened(*request), expected);

    // The receiver builds a table address set and a list value set, which pair as the table did.
    Message received;
    // Reads the hand-written bytes rather than the ones just produced, so reading is checked
    // independently of writing.
    ASSERT_OK(received.Unflatten(expected.data(), static_cast<uint32_t>(expected.size())));
    const AddressSetRef addressesBack = GetAddressSetFromMessage(received);
    const Ref<IControlPointValueSet> valuesBack = GetValueSetFromMessage(received);
    ASSERT_TRUE(addressesBack && valuesBack);
    EXPECT_STREQ(addressesBack->GetClassName(), "TableAddressSet");
    EXPECT_STREQ(valuesBack->GetClassName(), "ListValueSet");
    AddressTable<ControlPointValue> stored;
    ASSERT_OK(PutAddressesAndValuesIntoTable(*addressesBack, *valuesBack, stored, UINT32_MAX));
    ASSERT_EQ(stored.GetCount(), 2u);
    EXPECT_EQ(*stored.GetValue(ControlPointAddress{kInput, 1}), half);
    EXPECT_EQ(*stored.GetValue(ControlPointAddress{kInput, 2}), Int32(7));
}

TEST(AccumulateAddressSet, JoinsAddressesInOrderAndKnowsTheListClassByItself)
{
    const auto single = [](int16_t n) { return Make<SingleAddressSet>(ControlPointAddress{n}); };
    struct Case
    {
        const char* name;
        std::vector<AddressSetRef> added;
        const char* resultClass;
    };
    // The result is a list only where both operands are singles or real ListAddressSet objects. A
    // block, a multi set or the look-alike class on either side gives a multi set, whichever comes
    // first.
    const std::vector<Case> cases = {
        {"two singles", {single(1), single(2)}, "ListAddressSet"},
        {"single then list", {single(1), List({{2}, {3}})}, "ListAddressSet"},
        {"list then single", {List({{1}}), single(2)}, "ListAddressSet"},
        {"two lists", {List({{1}, {2}}), List({{3}})}, "ListAddressSet"},
        {"block then single",
         {Make<BlockAddressSet>(ControlPointAddress{1}, ControlPointAddress{2}), single(3)},
         "MultiAddressSet"},
        {"single then multi", {single(1), Make<MultiAddressSet>()}, "MultiAddressSet"},
        {"another csi1 class and a list",
         {AddressSetRef(new CallbackLikeListSet({{1}})), List({{2}})},
         "MultiAddressSet"},
        {"a list and a csi1 set without a queue",
         {List({{1}}), AddressSetRef(new CallbackLikeListSet({{2}, {3}}))},
         "MultiAddressSet"},
    };
    for (const Case& c : cases)
    {
        std::vector<ControlPointAddress> expected;
        for (const AddressSetRef& set : c.added)
        {
            const std::vector<ControlPointAddress> addresses = AddressesOf(*set);
            expected.insert(expected.end(), addresses.begin(), addresses.end());
        }
        // Starts as an empty ref, so the first call also covers accumulating into nothing.
        AddressSetRef accumulator;
        for (const AddressSetRef& set : c.added)
            ASSERT_OK(AccumulateAddressSet(accumulator, set)) << c.name;
        // An empty ref is accepted and adds nothing: the class and the addresses are checked only
        // after this call.
        ASSERT_OK(AccumulateAddressSet(accumulator, AddressSetRef())) << c.name;
        EXPECT_STREQ(accumulator->GetClassName(), c.resultClass) << c.name;
        EXPECT_EQ(AddressesOf(*accumulator), expected) << c.name;
    }

    // Multi sets merge their subsets, in order.
    AddressSetRef accumulator = Make<MultiAddressSet>();
    // The raw pointer is kept just to fill the subsets; the ref created in the accumulate call
    // takes over ownership.
    auto* multi = new MultiAddressSet;
    ASSERT_NE(multi->subsets.Append(List({{1}})), nullptr);
    ASSERT_NE(multi->subsets.Append(List({{2}})), nullptr);
    ASSERT_OK(AccumulateAddressSet(accumulator, AddressSetRef(multi)));
    ASSERT_OK(AccumulateAddressSet(accumulator, List({{3}})));
    // Three, because the two lists of the added multi set become subsets of their own and {3}
    // follows as another. Had the multi set been nested whole, the count would be 2.
    EXPECT_EQ(dynamic_cast<MultiAddressSet&>(*accumulator).subsets.GetNumItems(), 3u);
    EXPECT_EQ(AddressesOf(*accumulator), (std::vector<ControlPointAddress>{{1}, {2}, {3}}));
}

TEST(PutAddressesAndValuesIntoTable, StopsAtTheMaximumOrTheShorterSet)
{
    // Three addresses face two values, so without a lower maximum the values run out first and
    // address 3 is not stored.
    const ListAddressSet addresses({{1}, {2}, {3}});
    ListValueSet values;
    for (const int32_t n : {10, 20})
        ASSERT_NE(values.GetValues().Append(Int32(n)), nullptr);
    values.SetReportedSize(2);
    struct Case
    {
        uint32_t max;
        uint32_t stored;
    };
    for (const Case c : {Case{0, 0}, Case{1, 1}, Case{UINT32_MAX, 2}})
    {
        AddressTable<ControlPointValue> table;
        // Address 1 starts with the value 0 to show whether it gets overwritten: a maximum of 0
        // leaves it alone, any larger one replaces it with 10.
        ASSERT_NE(table.Put(ControlPointAddress{1}, Int32(0)), nullptr);
        ASSERT_OK(PutAddressesAndValuesIntoTable(addresses, values, table, c.max));
        // Storing address 1 replaces the entry put in beforehand instead of adding one. A maximum
        // of 0 or 1 therefore leaves one entry, and UINT32_MAX leaves two.
        EXPECT_EQ(table.GetCount(), std::max(c.stored, 1u));
        EXPECT_EQ(*table.GetValue(ControlPointAddress{1}), Int32(c.max == 0 ? 0 : 10));
        EXPECT_EQ(table.ContainsKey(ControlPointAddress{2}), c.stored == 2);
    }
}

std::vector<uint32_t> PieceSizes(const Queue<AddressSetRef>& pieces)
{
    std::vector<uint32_t> sizes;
    for (const AddressSetRef& piece : pieces)
        sizes.push_back(piece->GetSize());
    return sizes;
}

TEST(SplitAddressSet, CutsListsInOrderAndBlocksAlongTheirWidestComponent)
{
    auto* big = new ListAddressSet;
    for (int16_t n = 0; n < 450; ++n)
        ASSERT_NE(big->GetAddresses().Append(ControlPointAddress{kInput, n}), nullptr);
    const AddressSetRef list(big);
    Queue<AddressSetRef> pieces;
    ASSERT_OK(SplitAddressSet(list, pieces, 200));
    EXPECT_EQ(PieceSizes(pieces), (std::vector<uint32_t>{200, 200, 50}));
    EXPECT_EQ(AllAddresses(pieces), AddressesOf(*list));

    pieces.Clear();
    ASSERT_OK(SplitAddressSet(list, pieces, 450));
    ASSERT_EQ(pieces.GetNumItems(), 1u);
    EXPECT_EQ(pieces[0].GetItemPointer(), list.GetItemPointer()) << "a set that fits goes on itself";

    // The second pair turns the block's direction around. The expected chunks are the same for
    // both, so the pieces run upwards even when the source block runs from 10 down to 1.
    for (const auto& [from, to] : {std::pair<int16_t, int16_t>{1, 10}, {10, 1}})
    {
        pieces.Clear();
        ASSERT_OK(SplitAddressSet(
            Make<BlockAddressSet>(ControlPointAddress{kInput, from, 4}, ControlPointAddress{kInput, to, 4}), pieces,
            3));
        ASSERT_EQ(pieces.GetNumItems(), 4u);
        // Ten indices at no more than three per piece make 3 + 3 + 3 + 1. Components 0 and 2 hold
        // a single index each, which leaves component 1 as the one to cut.
        const std::pair<int16_t, int16_t> chunks[] = {{1, 3}, {4, 6}, {7, 9}, {10, 10}};
        for (uint32_t i = 0; i < 4; ++i)
        {
            // A cast to a reference throws std::bad_cast when the piece is of another class, so
            // this line also checks that pieces of a block are blocks.
            const auto& block = dynamic_cast<const BlockAddressSet&>(*pieces[i]);
            EXPECT_EQ(block.corner[0], (ControlPointAddress{kInput, chunks[i].first, 4}));
            EXPECT_EQ(block.corner[1], (ControlPointAddress{kInput, chunks[i].second, 4}));
        }
    }

    struct Failure
    {
        const char* name;
        AddressSetRef set;
        uint32_t max;
        status_t status;
    };
    // The first block holds 2^8 = 256 addresses. Cutting any one component in two leaves 128 in
    // each half, still above 100, and the split reports kError rather than cutting along a second
    // component.
    const Failure failures[] = {
        {"two values in each of eight components",
         Make<BlockAddressSet>(ControlPointAddress{0, 0, 0, 0, 0, 0, 0, 0},
                               ControlPointAddress{1, 1, 1, 1, 1, 1, 1, 1}),
         100, kError},
        {"maximum 0", List({{1}}), 0, kBadArgument},
    };
    for (const Failure& f : failures)
    {
        pieces.Clear();
        EXPECT_EQ(SplitAddressSet(f.set, pieces, f.max), f.status) << f.name;
    }
    pieces.Clear();
    // An empty set already fits a maximum of 0 and passes through as one piece, whereas the list
    // with one address above is refused.
    ASSERT_OK(SplitAddressSet(Make<ListAddressSet>(), pieces, 0));
    EXPECT_EQ(pieces.GetNumItems(), 1u);
}

// A random set of any class that SplitAddressSet knows, or another one, with up to `depth` levels of multi sets.
AddressSetRef RandomSplittable(std::mt19937& random, int depth)
{
    // Holds the generator by reference, so nested calls continue the same sequence instead of
    // repeating it.
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    auto address = [&] { return ControlPointAddress{kInput, int16_t(pick(0, 40)), int16_t(pick(0, 5))}; };
    // Case 5 is drawn only while depth is positive, so the recursion ends at depth 0 at the
    // latest.
    switch (pick(0, depth > 0 ? 5 : 4))
    {
        case 0:
        {
            auto* list = new ListAddressSet;
            for (int n = pick(0, 30); n > 0; --n)
                (void)list->GetAddresses().Append(address());
            return AddressSetRef(list);
        }
        case 1: return Make<BlockAddressSet>(address(), address());
        case 2:
        {
            auto* indexed = new IndexedBlockAddressSet;
            for (int c = pick(1, 3); c > 0; --c)
            {
                IndexRangeSet ranges;
                for (int r = pick(1, 3); r > 0; --r)
                {
                    // Each range runs upwards over one to seven indices. Ranges of one component
                    // may overlap, such as 3 to 8 and 5 to 9, so the set's cursor may give an
                    // address more than once.
                    const int16_t lo = int16_t(pick(0, 20));
                    (void)ranges.ranges.Append(IndexRange{lo, int16_t(lo + pick(0, 6))});
                }
                (void)indexed->components.Append(ranges);
            }
            return AddressSetRef(indexed);
        }
        case 3: return Make<SingleAddressSet>(address());
        case 4:
        {
            auto* table = new TableAddressSet<ControlPointValue>;
            // An address drawn twice takes a single entry in the table, so the set may hold fewer
            // than n addresses.
            for (int n = pick(0, 30); n > 0; --n)
                (void)table->GetTable().Put(address(), ControlPointValue());
            return AddressSetRef(table);
        }
        default:
        {
            auto* multi = new MultiAddressSet;
            for (int n = pick(0, 4); n > 0; --n)
                (void)multi->subsets.Append(RandomSplittable(random, depth - 1));
            return AddressSetRef(multi);
        }
    }
}

TEST(SplitAddressSet, RandomSetsKeepEveryAddressInPiecesOfAtMostTheMaximum)
{
    std::mt19937 random(5);
    for (int round = 0; round < 400; ++round)
    {
        const AddressSetRef set = RandomSplittable(random, 2);
        // Starts at 1 because a maximum of 0 is refused with kBadArgument for a set that has
        // addresses, and only kError is skipped below.
        const uint32_t max = std::uniform_int_distribution<uint32_t>(1, 60)(random);
        Queue<AddressSetRef> pieces;
        const status_t status = SplitAddressSet(set, pieces, max);
        if (status == kError)
            continue; // a block or indexed block without a component wide enough to cut
        ASSERT_OK(status) << round;
        for (const AddressSetRef& piece : pieces)
            ASSERT_LE(piece->GetSize(), max) << round;
        // Every address is kept. An indexed block's pieces are rebuilt from its sorted indices, so an index that
        // overlapping ranges repeat comes once.
        EXPECT_EQ(Distinct(AllAddresses(pieces)), Distinct(AddressesOf(*set))) << round;
    }
}

TEST(CompactAddressAndValueSets, GroupsPairsByValueIntoBlocksAndALastList)
{
    const auto channels = [](int16_t first, int16_t last)
    {
        auto* list = new ListAddressSet;
        // Both ends are included, so last must stay below 32767: no int16_t exceeds that, and the
        // loop condition would never turn false.
        for (int16_t n = first; n <= last; ++n)
            (void)list->GetAddresses().Append(ControlPointAddress{kInput, n});
        return AddressSetRef(list);
    };

    // One value for all: one block and one list that reports ten values.
    const AddressSetRef ten = channels(1, 10);
    SingleValueSet five(Int32(5));
    AddressSetRef addresses;
    Ref<IControlPointValueSet> values;
    // The value set holds one value for ten addresses. It is paired with each of them, which is
    // why ten copies are expected below.
    ASSERT_OK(CompactAddressAndValueSets(*ten, &five, addresses, &values));
    EXPECT_STREQ(addresses->GetClassName(), "BlockAddressSet");
    EXPECT_EQ(AddressesOf(*addresses), AddressesOf(*ten));
    EXPECT_STREQ(values->GetClassName(), "ListValueSet");
    EXPECT_EQ(ValuesOf(*values), std::vector<ControlPointValue>(10, Int32(5)));

    // Two runs of two values, and a lone address placed after the blocks.
    ListAddressSet list;
    // With the values below, addresses 1 to 3 have value 5 and addresses 4 to 6 have value 7,
    // though 6 comes first in the input. Address 20 also has value 5 but no neighbour, so it goes
    // to the final list and not into the first block.
    for (const int16_t n : std::initializer_list<int16_t>{6, 1, 2, 3, 4, 5, 20})
        (void)list.GetAddresses().Append(ControlPointAddress{kInput, n});
    ListValueSet pairedValues;
    for (const int32_t v : {7, 5, 5, 5, 7, 7, 5})
        (void)pairedValues.GetValues().Append(Int32(v));
    ASSERT_OK(CompactAddressAndValueSets(list, &pairedValues, addresses, &values));
    ASSERT_STREQ(addresses->GetClassName(), "MultiAddressSet");
    const auto& multi = dynamic_cast<const MultiAddressSet&>(*addresses);
    ASSERT_EQ(multi.subsets.GetNumItems(), 3u);
    EXPECT_STREQ(multi.subsets[0]->GetClassName(), "BlockAddressSet");
    EXPECT_STREQ(multi.subsets[1]->GetClassName(), "BlockAddressSet");
    EXPECT_STREQ(multi.subsets[2]->GetClassName(), "ListAddressSet");
    EXPECT_EQ(multi.subsets[2]->GetFirstAddress(), (ControlPointAddress{kInput, 20}));
    EXPECT_STREQ(values->GetClassName(), "MultiValueSet");
    // The value set has as many subsets as the address set. Reading both from front to back has to
    // give the original pairs, so the groups must come in the same order on both sides.
    EXPECT_EQ(dynamic_cast<const MultiValueSet&>(*values).subsets.GetNumItems(), 3u);
    const std::vector<ControlPointAddress> expectedAddresses{{kInput, 1}, {kInput, 2}, {kInput, 3}, {kInput, 4},
                                                             {kInput, 5}, {kInput, 6}, {kInput, 20}};
    EXPECT_EQ(AddressesOf(*addresses), expectedAddresses);
    EXPECT_EQ(ValuesOf(*values),
              (std::vector<ControlPointValue>{Int32(5), Int32(5), Int32(5), Int32(7), Int32(7), Int32(7), Int32(5)}));

    // Nothing to compact: empty multi sets.
    ASSERT_OK(CompactAddressAndValueSets(ListAddressSet(), &five, addresses, &values));
    EXPECT_STREQ(addresses->GetClassName(), "MultiAddressSet");
    EXPECT_EQ(addresses->GetSize(), 0u);
    EXPECT_STREQ(values->GetClassName(), "MultiValueSet");

    // A thousand consecutive channels become one block of two corners.
    const AddressSetRef thousand = channels(0, 999);
    const AddressSetRef compacted = CompactAddressSet(*thousand);
    ASSERT_TRUE(compacted);
    EXPECT_STREQ(compacted->GetClassName(), "BlockAddressSet");
    // A block takes the same space however many channels it spans. As a list, the thousand
    // addresses would need 4 + 1000 * 16 = 16004 bytes.
    EXPECT_EQ(compacted->FlattenedSize(), 36u);
    EXPECT_EQ(AddressesOf(*compacted), AddressesOf(*thousand));
}

TEST(CompactAddressAndValueSets, RandomPairsSurviveCompaction)
{
    std::mt19937 random(17);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    for (int round = 0; round < 200; ++round)
    {
        auto* list = new ListAddressSet;
        const AddressSetRef addresses(list);
        ListValueSet values;
        // The key is a vector of the components, which brings the ordering that std::map needs.
        std::map<std::vector<int16_t>, int32_t> model; // the last value of each address, as a table keeps it
        for (int n = pick(0, 60); n > 0; --n)
        {
            // Only 13 * 4 = 52 addresses exist for up to 60 draws, so repeats are common. A repeat
            // is skipped before anything is appended, which keeps the address list and the value
            // list equally long.
            const ControlPointAddress address{kInput, int16_t(pick(0, 12)), int16_t(pick(0, 3))};
            if (model.count({address.components.begin(), address.components.end()}))
                continue; // one value per address, so that the pairs are a function
            // With just three values, many addresses share one, so there are groups large enough
            // to form blocks.
            const int32_t value = pick(0, 2);
            (void)list->GetAddresses().Append(address);
            (void)values.GetValues().Append(Int32(value));
            model[{address.components.begin(), address.components.end()}] = value;
        }
        AddressSetRef compactedAddresses;
        Ref<IControlPointValueSet> compactedValues;
        ASSERT_OK(CompactAddressAndValueSets(*addresses, &values, compactedAddresses, &compactedValues));
        AddressTable<ControlPointValue> table;
        // Walks both compacted sets in step, so the table can match the model only if addresses
        // and values are still aligned after regrouping.
        ASSERT_OK(PutAddressesAndValuesIntoTable(*compactedAddresses, *compactedValues, table, UINT32_MAX));
        ASSERT_EQ(table.GetCount(), model.size()) << round;
        // The table count alone would hide an address that was given out twice, since the second
        // store replaces the first; the size of the set shows it.
        EXPECT_EQ(compactedAddresses->GetSize(), model.size()) << round;
        for (const auto& [components, value] : model)
        {
            ControlPointAddress address;
            std::copy(components.begin(), components.end(), address.components.begin());
            const ControlPointValue* stored = table.GetValue(address);
            ASSERT_NE(stored, nullptr) << round;
            EXPECT_EQ(*stored, Int32(value)) << round;
        }
        // Compacting the addresses alone keeps them all.
        const AddressSetRef alone = CompactAddressSet(*addresses);
        ASSERT_TRUE(alone);
        // Sorted rather than Distinct: the order may change, but a lost address or one that comes
        // twice still makes the two sides differ.
        EXPECT_EQ(Sorted(AddressesOf(*alone)), Sorted(AddressesOf(*addresses))) << round;
    }
}

} // namespace
} // namespace zentcommon
