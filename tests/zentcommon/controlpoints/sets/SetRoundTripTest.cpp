/*
 * Round-trips seeded random trees of address and value sets through a flattened message and checks
 * that nothing is lost. One generator builds the trees recursively and owns the addresses, values
 * and tables that reference sets only point to, so it has to outlive each set it returns. Results
 * are compared by the addresses and the pairs that the cursors yield, not by class, because a set
 * may come back from the wire as a different class. Saving the received sets once more must then
 * give the bytes of the first save.
 */
#include "SetTestSupport.h"

#include "ostrum/containers/Void.h"
#include "zentcommon/controlpoints/ControlPointKeywords.h"
#include "zentcommon/controlpoints/sets/BlockAddressSet.h"
#include "zentcommon/controlpoints/sets/FilterSets.h"
#include "zentcommon/controlpoints/sets/IndexedBlockAddressSet.h"
#include "zentcommon/controlpoints/sets/ListAddressSet.h"
#include "zentcommon/controlpoints/sets/ListValueSet.h"
#include "zentcommon/controlpoints/sets/MultiSets.h"
#include "zentcommon/controlpoints/sets/SetUtilities.h"
#include "zentcommon/controlpoints/sets/SingleAddressSet.h"
#include "zentcommon/controlpoints/sets/SingleValueSet.h"
#include "zentcommon/controlpoints/sets/TableSets.h"

#include <deque>
#include <random>
#include <set>

namespace zentcommon
{
namespace
{

using AddressSetRef = Ref<IControlPointAddressSet>;
using ValueSetRef = Ref<IControlPointValueSet>;

// Tests component 1, which the generator draws from 0 to 6, so 0, 2, 4 and 6 pass while 1, 3 and 5
// are dropped. Component 0 is the same keyword in all generated addresses and could not tell them
// apart.
class EveryOther : public IControlPointAddressFilter
{
public:
    bool MatchesAddress(const ControlPointAddress& address) const override { return address[1] % 2 == 0; }
};

/// Builds random trees of every set class, and keeps alive what the reference sets point to.
class RandomSets
{
public:
    // The seed fixes the sequence of draws, so within one build a failing round can be repeated.
    // Adding, removing or moving a draw changes the sets that follow it.
    explicit RandomSets(uint32_t seed) : mRandom(seed) {}

    AddressSetRef Addresses(int depth)
    {
        // Both 9 and 10 land in the default branch, which gives a multi set 2 chances in 11. They
        // are drawn only while depth is positive, so depth - 1 never goes below 0.
        switch (Pick(0, depth > 0 ? 10 : 8))
        {
            case 0:
            {
                auto* list = new ListAddressSet;
                for (int n = Pick(0, 6); n > 0; --n)
                    (void)list->GetAddresses().Append(Address());
                return AddressSetRef(list);
            }
            // The corners are drawn independently, so a component may run downwards, for example
            // from 5 to 2, as well as upwards.
            case 1: return AddressSetRef(new BlockAddressSet(Address(), Address()));
            case 2: return AddressSetRef(new IndexedBlockAddressSet(IndexedBlock()));
            case 3: return AddressSetRef(new SingleAddressSet(Address()));
            case 4: return AddressSetRef(new SingleReferenceAddressSet(mAddresses.emplace_back(Address())));
            case 5: return Table<ControlPointValue>();
            case 6: return Table<Void>();
            case 7:
            {
                // The table's keys are pointers into mAddresses, and the set gets a pointer to the
                // table itself, so neither may move or go away while the set is in use.
                auto& table = mPointerTables.emplace_back();
                for (const ControlPointAddress& address : DistinctAddresses())
                    (void)table.Put(&mAddresses.emplace_back(address), Void());
                return AddressSetRef(new PointerTableAddressSet<Void>(&table));
            }
            case 8:
            {
                auto* filter = new FilterAddressSet;
                const ConstRef<IControlPointAddressFilter> everyOther(new EveryOther);
                // The source is drawn at depth 0, where case 8 is still possible, so filters can
                // nest; that recursion ends by chance, with 1 draw in 9 going deeper. Half of the
                // filters get an empty filter ref, which covers a source without one.
                filter->SetSource(Addresses(0), Pick(0, 1) ? everyOther : ConstRef<IControlPointAddressFilter>());
                return AddressSetRef(filter);
            }
            default:
            {
                auto* multi = new MultiAddressSet;
                for (int n = Pick(0, 3); n > 0; --n)
                    (void)multi->subsets.Append(Addresses(depth - 1));
                return AddressSetRef(multi);
            }
        }
    }

    ValueSetRef Values(int depth)
    {
        // At depth 0 the cases 4 and 5 remain possible and call Values(0) again, so filters and
        // negations can nest there too. With depth left, 6 and 7 reach the default branch, split
        // evenly between negate and multi sets.
        switch (Pick(0, depth > 0 ? 7 : 5))
        {
            case 0:
            {
                auto* list = new ListValueSet;
                for (int n = Pick(0, 5); n > 0; --n)
                {
                    // Runs of one value, so that repeat bytes occur.
                    const ControlPointValue value = Value();
                    for (int copies = Pick(1, 3); copies > 0; --copies)
                        (void)list->GetValues().Append(value);
                }
                // Loop index and reported size are drawn without looking at the number of values,
                // so a list of two may report eight, or have a loop index that is negative or past
                // its end.
                list->SetLoopIndex(Pick(-4, 4));
                list->SetReportedSize(Pick(-1, 8));
                return ValueSetRef(list);
            }
            case 1:
            {
                auto* single = new SingleValueSet(Value());
                single->SetReportedSize(static_cast<uint32_t>(Pick(0, 5)));
                return ValueSetRef(single);
            }
            case 2: return ValueSetRef(new SingleReferenceValueSet(mValues.emplace_back(Value())));
            case 3:
            {
                auto* table = new TableValueSet;
                for (const ControlPointAddress& address : DistinctAddresses())
                    (void)table->GetTable().Put(address, Value());
                return ValueSetRef(table);
            }
            case 4:
            {
                auto* filter = new FilterValueSet;
                filter->SetSources(Addresses(0), Values(0), ConstRef<IControlPointAddressFilter>(new EveryOther),
                                   nullptr);
                return ValueSetRef(filter);
            }
            case 5:
            {
                auto* negate = new NegateValueSet;
                // One draw in four leaves the source unset, so a negate set without a source
                // crosses the wire as well.
                if (Pick(0, 3) > 0)
                    negate->SetSource(Values(0));
                return ValueSetRef(negate);
            }
            default:
            {
                if (Pick(0, 1))
                {
                    auto* negate = new NegateValueSet;
                    negate->SetSource(Values(depth - 1));
                    return ValueSetRef(negate);
                }
                auto* multi = new MultiValueSet;
                for (int n = Pick(0, 3); n > 0; --n)
                    (void)multi->subsets.Append(Values(depth - 1));
                return ValueSetRef(multi);
            }
        }
    }

private:
    // Both ends are included: Pick(0, 6) has seven outcomes.
    int Pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(mRandom); }

    // Seven by three gives only 21 different addresses, so repeats and overlaps between sets are
    // frequent. The braces also fix the order of the two draws, left to right.
    ControlPointAddress Address() { return {KeywordToken("Input"), int16_t(Pick(0, 6)), int16_t(Pick(-1, 1))}; }

    std::vector<ControlPointAddress> DistinctAddresses()
    {
        // The components are copied into an array because that gives std::set an ordering. The
        // array must be as long as the address's components, since std::copy checks no bounds.
        // Repeats are dropped, so fewer than n addresses may come back.
        std::set<std::array<int16_t, 8>> seen;
        std::vector<ControlPointAddress> addresses;
        for (int n = Pick(0, 5); n > 0; --n)
        {
            const ControlPointAddress address = Address();
            std::array<int16_t, 8> key;
            std::copy(address.components.begin(), address.components.end(), key.begin());
            if (seen.insert(key).second)
                addresses.push_back(address);
        }
        return addresses;
    }

    IndexedBlockAddressSet IndexedBlock()
    {
        IndexedBlockAddressSet set;
        for (int c = Pick(0, 3); c > 0; --c)
        {
            IndexRangeSet ranges;
            for (int r = Pick(1, 2); r > 0; --r)
            {
                // The offset is -1 in one draw of four, which turns lo = 3 into the range 3 to 2;
                // the other offsets give one to three indices.
                const int16_t lo = int16_t(Pick(0, 5));
                (void)ranges.ranges.Append(IndexRange{lo, int16_t(lo + Pick(-1, 2))}); // inverted ones too
            }
            (void)set.components.Append(ranges);
        }
        return set;
    }

    template <typename V>
    AddressSetRef Table()
    {
        auto* table = new TableAddressSet<V>;
        for (const ControlPointAddress& address : DistinctAddresses())
            (void)table->GetTable().Put(address, V{});
        return AddressSetRef(table);
    }

    ControlPointValue Value()
    {
        // Floats are multiples of 0.25 and so exact in binary, and a non-zero 64-bit value is
        // shifted beyond the 32-bit range.
        ControlPointValue value;
        switch (Pick(0, 5))
        {
            case 0: value.SetInt32(Pick(-3, 3)); break;
            case 1: value.SetFloat(static_cast<float>(Pick(-8, 8)) / 4); break;
            case 2: (void)value.SetString(String(std::string(static_cast<size_t>(Pick(0, 20)), 'a').c_str())); break;
            case 3: value.SetPoint(static_cast<float>(Pick(-2, 2)), 0.5f); break;
            case 4: value.SetInt64(int64_t{Pick(-2, 2)} << 40); break;
            default: break; // unset
        }
        if (Pick(0, 3) == 0)
            value.ts = Pick(1, 1000);
        return value;
    }

    std::mt19937 mRandom;
    // Deques, because emplace_back leaves references to their earlier elements valid. A vector
    // could move its elements on growth and leave earlier sets with dangling pointers.
    std::deque<ControlPointAddress> mAddresses;
    std::deque<ControlPointValue> mValues;
    std::deque<AddressPointerTable<Void>> mPointerTables;
};

/// The pairs that the two sets describe, as a consumer takes them, up to the number of values the value set stands
/// for: past it, cursors may stop or go on, and the wire does not say which.
std::vector<std::pair<ControlPointAddress, ControlPointValue>> PairsOf(const IControlPointAddressSet& addresses,
                                                                       const IControlPointValueSet& values)
{
    std::vector<std::pair<ControlPointAddress, ControlPointValue>> pairs;
    uint32_t size = 0;
    EXPECT_OK(values.GetSize(size));
    AddressSetIterator addressCursor;
    ValueSetIterator valueCursor;
    EXPECT_OK(addresses.GetIterator(addressCursor));
    EXPECT_OK(values.GetIterator(valueCursor));
    // The value cursor moves only after an address has come, so the two stay in step, and the walk
    // ends at the shorter set or at the value set's size.
    while (addressCursor && valueCursor && pairs.size() < size)
    {
        const ControlPointAddress* address = addressCursor->GetNextAddress();
        const ControlPointValue* value = address ? valueCursor->GetNextValue() : nullptr;
        if (!value)
            break;
        pairs.emplace_back(*address, *value);
    }
    return pairs;
}

bool SamePairs(const std::vector<std::pair<ControlPointAddress, ControlPointValue>>& a,
               const std::vector<std::pair<ControlPointAddress, ControlPointValue>>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
    {
        if (!(a[i].first == b[i].first) || !a[i].second.IsIdenticalTo(b[i].second))
            return false;
    }
    return true;
}

TEST(SetRoundTrip, RandomTreesOfEveryClassGiveTheSamePairsAfterTheWire)
{
    // Lives outside the loop so that one random sequence runs through all rounds and the
    // referenced storage outlasts each round's sets.
    RandomSets sets(2024);
    for (int round = 0; round < 1500; ++round)
    {
        const AddressSetRef addresses = sets.Addresses(3);
        const ValueSetRef values = sets.Values(3);
        // Every form is exactly as long as promised, into a buffer of exactly that size.
        (void)test::Flattened(*addresses);
        (void)test::Flattened(*values);

        // The round number doubles as the flags word: round 0 writes no flags field, later rounds
        // do. The second save has to pass the same number for the bytes to match.
        const MessageRef request = SaveSetsToMessage(FourCC("qnt4"), addresses.GetItemPointer(),
                                                     values.GetItemPointer(), static_cast<uint32_t>(round));
        ASSERT_TRUE(request) << round;
        const support::Bytes bytes = test::Flattened(*request);
        Message received;
        ASSERT_OK(received.Unflatten(bytes.data(), static_cast<uint32_t>(bytes.size()))) << round;
        const AddressSetRef addressesBack = GetAddressSetFromMessage(received);
        const ValueSetRef valuesBack = GetValueSetFromMessage(received);
        ASSERT_TRUE(addressesBack) << round << " " << addresses->GetClassName();
        ASSERT_TRUE(valuesBack) << round << " " << values->GetClassName();

        // Addresses get their own check because the pairs stop at the value set's size: with a
        // size of 0 the pair check compares two empty lists.
        EXPECT_EQ(test::AddressesOf(*addressesBack), test::AddressesOf(*addresses)) << round;
        EXPECT_TRUE(SamePairs(PairsOf(*addressesBack, *valuesBack), PairsOf(*addresses, *values)))
            << round << " " << values->ToString().GetCharacters();
        // What came back goes out again as the same bytes.
        const MessageRef again = SaveSetsToMessage(FourCC("qnt4"), addressesBack.GetItemPointer(),
                                                   valuesBack.GetItemPointer(), static_cast<uint32_t>(round));
        EXPECT_EQ(test::Flattened(*again), bytes) << round;
    }
}

} // namespace
} // namespace zentcommon
