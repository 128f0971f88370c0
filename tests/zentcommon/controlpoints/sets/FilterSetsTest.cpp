/*
 * Checks three sets that wrap another set: one filters addresses, one negates the values of its
 * source, and one filters values through the addresses they are paired with. A typical test builds
 * a source, wraps it, compares what the iterator delivers with a hand-written list, then flattens
 * the wrapper and reads the bytes into a fresh object. The filter sets write the list of what they
 * deliver, so the filter itself does not travel; the negating set writes a tag and its source, and
 * the reader negates again.
 */
#include "SetTestSupport.h"

#include "zentcommon/controlpoints/sets/FilterSets.h"
#include "zentcommon/controlpoints/sets/ListAddressSet.h"
#include "zentcommon/controlpoints/sets/ListValueSet.h"
#include "zentcommon/controlpoints/sets/MultiSets.h"

#include <functional>

namespace zentcommon
{
namespace
{

using support::Bytes;
using support::Hex;
using test::AddressesOf;
using test::ValuesOf;

// Turns a callable into an address filter, so that a test can state its acceptance rule as a
// lambda; true keeps the address.
class AddressPredicate : public IControlPointAddressFilter
{
public:
    explicit AddressPredicate(std::function<bool(const ControlPointAddress&)> accepts) : mAccepts(std::move(accepts)) {}
    bool MatchesAddress(const ControlPointAddress& address) const override { return mAccepts(address); }

private:
    std::function<bool(const ControlPointAddress&)> mAccepts;
};

// The lambda copies the address, because the filter outlives the argument, which may be a
// temporary as in Rejecting({3}).
ConstRef<IControlPointAddressFilter> Rejecting(const ControlPointAddress& rejected)
{
    return ConstRef<IControlPointAddressFilter>(
        new AddressPredicate([rejected](const ControlPointAddress& a) { return !(a == rejected); }));
}

ControlPointValue Int32(int32_t n)
{
    ControlPointValue value;
    value.SetInt32(n);
    return value;
}

// A 32-bit little-endian count of 3, then three addresses of eight 16-bit components: 4 + 3 * 16 =
// 52 bytes.
const Bytes kThreeAddresses = Hex("03 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
                                  "02 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
                                  "03 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00");

TEST(FilterAddressSet, TravelsAsTheListOfTheAddressesItAccepts)
{
    // Without a source the set acts as an empty list: size 0, default addresses at both ends, and
    // a form that is just a zero count.
    FilterAddressSet fresh;
    EXPECT_EQ(fresh.GetSize(), 0u);
    EXPECT_TRUE(AddressesOf(fresh).empty());
    EXPECT_EQ(fresh.GetFirstAddress(), ControlPointAddress());
    EXPECT_EQ(fresh.GetLastAddress(), ControlPointAddress());
    EXPECT_EQ(test::Flattened(fresh), Hex("00 00 00 00"));

    FilterAddressSet set;
    ASSERT_OK(set.Unflatten(kThreeAddresses.data(), static_cast<uint32_t>(kThreeAddresses.size())));
    EXPECT_EQ(set.GetSize(), 3u);
    const std::vector<ControlPointAddress> all{{1}, {2}, {3}};
    EXPECT_EQ(AddressesOf(set), all);
    // The wrapper's hash is its own code plus the source's, so it differs from the hash of the
    // bare list it was read into.
    EXPECT_EQ(set.HashCode(), FourCC("csi7") + set.GetSource()->HashCode());
    EXPECT_EQ(set.GetSource()->HashCode(), ListAddressSet({{1}, {2}, {3}}).HashCode());
    EXPECT_EQ(test::Flattened(set), kThreeAddresses);

    // 51 of the 52 bytes: the third address is incomplete. The read fails and the three addresses
    // from before stay in place.
    const Bytes cut(kThreeAddresses.begin(), kThreeAddresses.end() - 1);
    EXPECT_EQ(set.Unflatten(cut.data(), static_cast<uint32_t>(cut.size())), kBadData);
    EXPECT_EQ(set.GetSize(), 3u);

    // Only the second address passes: the count, both ends and the form follow it.
    set.SetSource(set.GetSource(), ConstRef<IControlPointAddressFilter>(new AddressPredicate(
                                       [](const ControlPointAddress& a) { return a == ControlPointAddress{2}; })));
    EXPECT_EQ(set.GetSize(), 1u);
    EXPECT_EQ(set.GetFirstAddress(), ControlPointAddress{2});
    EXPECT_EQ(set.GetLastAddress(), ControlPointAddress{2});
    EXPECT_EQ(test::Flattened(set), Hex("01 00 00 00 02 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"));

    AddressSetIterator cursor;
    ASSERT_OK(set.GetIterator(cursor));
    // The clone is run to its end first; the cursor must still deliver address 2 afterwards, which
    // shows that the two share no position.
    const AddressSetIterator clone = cursor->Clone();
    EXPECT_EQ(*clone->GetNextAddress(), ControlPointAddress{2});
    EXPECT_EQ(clone->GetNextAddress(), nullptr);
    EXPECT_EQ(*cursor->GetNextAddress(), ControlPointAddress{2});
}

TEST(NegateValueSet, NegatesNumbersAndPointsAndPassesOtherValues)
{
    ControlPointValue text;
    ASSERT_OK(text.SetString(String("level")));
    ControlPointValue real;
    real.SetFloat(1.5f);
    // The negative of INT32_MIN does not fit 32 bits, so this value is expected to come back
    // unchanged.
    ControlPointValue smallest;
    smallest.SetInt32(INT32_MIN);
    // The raw pointer is kept for filling the list and for its hash further down. It stays valid
    // there because the negating set holds a reference from SetSource on.
    auto* list = new ListValueSet;
    for (const ControlPointValue& value : {real, Int32(3), text, smallest})
        ASSERT_NE(list->GetValues().Append(value), nullptr);

    NegateValueSet negate;
    negate.SetSource(ConstRef<IControlPointValueSet>(list));
    ControlPointValue negatedReal;
    negatedReal.SetFloat(-1.5f);
    const std::vector<ControlPointValue> expected{negatedReal, Int32(-3), text, smallest};
    EXPECT_EQ(ValuesOf(negate), expected);
    uint32_t size = 0;
    ASSERT_OK(negate.GetSize(size));
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(negate.HashCode(), list->HashCode() + FourCC("cvi6"));

    // The tag is followed by the source's own values, not the negated ones. The reader negates
    // once more, so 3 travels as 3 and is delivered as -3 on both sides.
    const Bytes bytes = test::Flattened(negate);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 4), Hex("'1ivc'"));
    NegateValueSet read;
    ASSERT_OK(read.Unflatten(bytes.data(), static_cast<uint32_t>(bytes.size())));
    EXPECT_EQ(ValuesOf(read), expected);

    // Nested in a multi set, the structure and the values come back.
    MultiValueSet multi;
    // The multi set owns this copy through its reference, leaving the local object independent of
    // it.
    ASSERT_NE(multi.subsets.Append(Ref<IControlPointValueSet>(new NegateValueSet(negate))), nullptr);
    const Bytes multiBytes = test::Flattened(multi);
    MultiValueSet multiRead;
    ASSERT_OK(multiRead.Unflatten(multiBytes.data(), static_cast<uint32_t>(multiBytes.size())));
    ASSERT_EQ(multiRead.subsets.GetNumItems(), 1u);
    EXPECT_STREQ(multiRead.subsets[0]->GetClassName(), "NegateValueSet");
    EXPECT_EQ(ValuesOf(multiRead), expected);
}

TEST(NegateValueSet, WithoutASourceIsEmptyAndRefusesWhatItCannotRead)
{
    NegateValueSet negate;
    // Starts at a nonzero value, so that a GetSize that succeeds without writing its result would
    // be noticed.
    uint32_t size = 7;
    ASSERT_OK(negate.GetSize(size));
    EXPECT_EQ(size, 0u);
    EXPECT_TRUE(ValuesOf(negate).empty());
    EXPECT_TRUE(test::Flattened(negate).empty());

    // Tag, loop index -1, reported size -1, count 1, then the integer 5 behind its header 23. The
    // set delivers -5.
    const Bytes list = Hex("'1ivc' FF FF FF FF FF FF FF FF 01 00 00 00 23 05 00 00 00");
    ASSERT_OK(negate.Unflatten(list.data(), static_cast<uint32_t>(list.size())));
    struct Case
    {
        Bytes bytes;
        status_t status;
    };
    // In order: too short to hold a tag, an unknown tag, a known tag whose list promises two
    // values but holds one, and a different tag with nothing behind it. Only the missing tag is
    // bad data; a source that cannot be read is a type mismatch.
    const Case cases[] = {
        {Hex("'1iv'"), kBadData},
        {Hex("'zzzz' 00 00 00 00"), kTypeMismatch},
        {Hex("'1ivc' FF FF FF FF FF FF FF FF 02 00 00 00 23 05 00 00 00"), kTypeMismatch},
        {Hex("'2ivc'"), kTypeMismatch},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(negate.Unflatten(c.bytes.data(), static_cast<uint32_t>(c.bytes.size())), c.status);
        EXPECT_EQ(ValuesOf(negate), std::vector<ControlPointValue>{Int32(-5)}) << "the set is unchanged";
    }
    // No bytes are a valid form, the one a set without a source writes, so reading them drops the
    // source.
    ASSERT_OK(negate.Unflatten(nullptr, 0));
    EXPECT_FALSE(negate.GetSource());
}

TEST(FilterValueSet, ReadsAndWritesTheListFormWithoutFilters)
{
    // Unlike the negating set, this one answers GetSize with an error while it has no source,
    // although iterating still yields nothing.
    FilterValueSet fresh;
    uint32_t size = 0;
    EXPECT_EQ(fresh.GetSize(size), kBadObject);
    EXPECT_TRUE(ValuesOf(fresh).empty());

    // The plain list form with no tag in front: 12 bytes of parameters and count, then three
    // integers of 5 bytes.
    const Bytes bytes = Hex("FF FF FF FF FF FF FF FF 03 00 00 00 23 01 00 00 00 23 02 00 00 00 23 03 00 00 00");
    FilterValueSet set;
    ASSERT_OK(set.Unflatten(bytes.data(), static_cast<uint32_t>(bytes.size())));
    ASSERT_OK(set.GetSize(size));
    EXPECT_EQ(size, 3u);
    const std::vector<ControlPointValue> expected{Int32(1), Int32(2), Int32(3)};
    EXPECT_EQ(ValuesOf(set), expected);
    EXPECT_EQ(test::Flattened(set), bytes);
    EXPECT_EQ(set.HashCode(), FourCC("cvi5") + set.GetValueSet()->HashCode());

    // Promises four values and holds one. The error here is bad data, where the negating set
    // answers a type mismatch.
    const Bytes wrongCount = Hex("FF FF FF FF FF FF FF FF 04 00 00 00 23 01 00 00 00");
    EXPECT_EQ(set.Unflatten(wrongCount.data(), static_cast<uint32_t>(wrongCount.size())), kBadData);
    EXPECT_EQ(ValuesOf(set), expected);
}

TEST(FilterValueSet, SkipsTheValuesOfRejectedAddresses)
{
    // Addresses and values are paired by position, so address n goes with the value 10 * n.
    const ConstRef<IControlPointAddressSet> addresses(new ListAddressSet({{1}, {2}, {3}, {4}}));
    auto* list = new ListValueSet;
    for (int32_t n = 1; n <= 4; ++n)
        ASSERT_NE(list->GetValues().Append(Int32(10 * n)), nullptr);
    const ConstRef<IControlPointValueSet> values(list);

    struct Case
    {
        ControlPointAddress rejected;
        std::vector<ControlPointValue> delivered;
    };
    // The rejected address sits at the end, at the start and in the middle, since skipping has to
    // work at each of these positions.
    const Case cases[] = {
        {{4}, {Int32(10), Int32(20), Int32(30)}},
        {{1}, {Int32(20), Int32(30), Int32(40)}},
        {{2}, {Int32(10), Int32(30), Int32(40)}},
    };
    for (const Case& c : cases)
    {
        FilterValueSet set;
        // A null value filter leaves the values of accepted addresses as they are.
        set.SetSources(addresses, values, Rejecting(c.rejected), nullptr);
        EXPECT_EQ(ValuesOf(set), c.delivered);
        uint32_t size = 0;
        ASSERT_OK(set.GetSize(size));
        EXPECT_EQ(size, 3u);
        // Written as the list of what it delivers.
        FilterValueSet read;
        const Bytes bytes = test::Flattened(set);
        ASSERT_OK(read.Unflatten(bytes.data(), static_cast<uint32_t>(bytes.size())));
        EXPECT_EQ(ValuesOf(read), c.delivered);
    }

    // A value filter sees each kept pair and may replace the value.
    class PlusAddress : public IControlPointValueFilter
    {
    public:
        // Adds the first component of the address to the value: 10 + 1 = 11, 20 + 2 = 22 and 40 +
        // 4 = 44. Address 3 is rejected beforehand, so 33 must not appear.
        const ControlPointValue* FilterValue(const ControlPointAddress& address,
                                             ControlPointValue& value) const override
        {
            value.SetInt32(value.GetInt32() + address[0]);
            return &value;
        }
    };
    FilterValueSet set;
    set.SetSources(addresses, values, Rejecting({3}), ConstRef<IControlPointValueFilter>(new PlusAddress));
    EXPECT_EQ(ValuesOf(set), (std::vector<ControlPointValue>{Int32(11), Int32(22), Int32(44)}));
}

} // namespace
} // namespace zentcommon
