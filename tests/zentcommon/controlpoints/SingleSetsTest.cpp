/*
 * Tests the sets that hold exactly one address or one value. The address cursor ends after one
 * item while the value cursor repeats its value without end, so in a paired walk the addresses
 * decide when to stop. The other tests cover how lenient both sets are when reading bytes, what
 * copies and clones keep, the state a pooled set returns in, and that pairing one address with one
 * value needs no allocation once warm.
 */
#include "zentcommon/controlpoints/sets/SingleAddressSet.h"
#include "zentcommon/controlpoints/sets/SingleValueSet.h"

#include "ostrum/containers/ObjectPool.h"
#include "support/AllocationCounter.h"
#include "support/Bytes.h"
#include "support/Flattened.h"
#include "support/StatusMatchers.h"

#include <gtest/gtest.h>

#include <string>

namespace zentcommon
{
namespace
{

using support::Bytes;
using support::Flattened;
using support::Hex;

ControlPointValue Float(float f)
{
    ControlPointValue value;
    value.SetFloat(f);
    return value;
}

TEST(SingleAddressSet, FlattensAsAListOfOneAndReadsTheFirstAddress)
{
    const SingleAddressSet set(ControlPointAddress{-32768 + 10, 5});
    EXPECT_EQ(Flattened(set), Hex("01 00 00 00 0A 80 05 00 00 00 00 00 00 00 00 00 00 00 00 00"));
    EXPECT_EQ(set.HashCode(), FourCC("csi6") + set.GetAddress().HashCode());

    struct Case
    {
        const char* name;
        Bytes bytes;
        ControlPointAddress expected;
    };
    // Reading succeeds in all four cases. Of two addresses the first, 7, is kept. A count of 2
    // backed by only sixteen bytes of address yields the default address, not the 7 that is
    // present, and so do an empty list and no bytes at all.
    const Case cases[] = {
        {"two addresses",
         Hex("02 00 00 00 07 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
             "08 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"),
         ControlPointAddress{7}},
        {"a count beyond the bytes", Hex("02 00 00 00 07 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"),
         ControlPointAddress()},
        {"no addresses", Hex("00 00 00 00"), ControlPointAddress()},
        {"no bytes", Hex(""), ControlPointAddress()},
    };
    for (const Case& c : cases)
    {
        // Starts from an address that no case expects, so a read that left the old one in place
        // would show.
        SingleAddressSet read(ControlPointAddress{9});
        EXPECT_OK(read.Unflatten(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()))) << c.name;
        EXPECT_EQ(read.GetAddress(), c.expected) << c.name;
        EXPECT_EQ(read.GetSize(), 1u);
    }

    const ControlPointAddress held{3};
    SingleReferenceAddressSet reference(held);
    Message archive;
    // The archive is a good one holding the same address, so the refusal comes from the reference
    // set itself and not from the data.
    ASSERT_OK(SingleAddressSet(held).SaveToArchive(archive));
    EXPECT_EQ(reference.SetFromArchive(archive), kUnimplemented);
}

TEST(SingleAddressSet, CursorDeliversTheAddressOnceAndClonesKeepThePosition)
{
    SingleAddressSet set(ControlPointAddress{4});
    AddressSetIterator cursor;
    ASSERT_OK(set.GetIterator(cursor));
    // Cloned before the first read, this cursor must still deliver the address after the original
    // has run out. The clone taken after the end must be at the end too.
    const AddressSetIterator before = cursor->Clone();
    ASSERT_NE(cursor->GetNextAddress(), nullptr);
    EXPECT_EQ(cursor->GetNextAddress(), nullptr);
    EXPECT_EQ(cursor->Clone()->GetNextAddress(), nullptr);
    ASSERT_NE(before->GetNextAddress(), nullptr);

    // A copy is a set of its own address.
    const SingleAddressSet copy(set);
    // Changing the original after the copy shows that the copy does not point back into it.
    set.SetAddress(ControlPointAddress{5});
    EXPECT_EQ(copy.GetFirstAddress(), (ControlPointAddress{4}));
}

TEST(SingleValueSet, RepeatsItsValueForEveryAddress)
{
    const SingleValueSet values(Float(1.0f));
    ValueSetIterator cursor;
    ASSERT_OK(values.GetIterator(cursor));
    // Five reads from a set that flattens with a count of 1: the cursor does not stop at the size,
    // so a caller has to bound the walk itself.
    for (int i = 0; i < 5; ++i)
    {
        const ControlPointValue* value = cursor->GetNextValue();
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value->GetFloat(), 1.0f);
    }
    EXPECT_EQ(Flattened(values), Hex("01 00 00 00 22 00 00 80 3F"));
}

TEST(SingleValueSet, ReadsItsReportedSizeAndValue)
{
    SingleValueSet set;
    // Count 3, type byte 23 and the int32 value 7. One stored value stands for all three, and
    // flattening gives the same nine bytes back.
    const Bytes three = Hex("03 00 00 00 23 07 00 00 00");
    ASSERT_OK(set.Unflatten(three.data(), static_cast<uint32_t>(three.size())));
    uint32_t size = 0;
    ASSERT_OK(set.GetSize(size));
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(set.GetValue().GetInt32(), 7);
    EXPECT_EQ(Flattened(set), three);

    testing::internal::CaptureStdout();
    set.PrintToStream();
    const std::string text = testing::internal::GetCapturedStdout();
    EXPECT_NE(text.find("Contains 3 values:\nValue 0/3: CPV value(i)=7\nValue 1/3: CPV value(i)=7\n"
                        "Value 2/3: CPV value(i)=7\n"),
              std::string::npos)
        << text;

    // Two bytes cannot hold the four-byte count. The read still succeeds and unsets the value, but
    // the reported size stays at 3 from the read before.
    const Bytes two = Hex("05 00");
    ASSERT_OK(set.Unflatten(two.data(), static_cast<uint32_t>(two.size())));
    EXPECT_EQ(set.GetValue().GetType(), CPV_TYPE_UNSET);
    EXPECT_EQ(set.GetReportedSize(), 3u);

    const Bytes badValue = Hex("04 00 00 00 62 01");
    EXPECT_EQ(set.Unflatten(badValue.data(), static_cast<uint32_t>(badValue.size())), kBadData);
    // The count is taken over before the value is parsed, so a failed read still changes the
    // reported size, here from 3 to 4.
    EXPECT_EQ(set.GetReportedSize(), 4u);
}

TEST(SingleValueSet, APooledSetReportsOneValueAgainAfterReuse)
{
    ObjectPool<SingleValueSet> pool;
    {
        // The inner scope ends the only reference, which returns the set to the pool with a
        // reported size of 3. The next set obtained must not show it.
        Ref<SingleValueSet> set = pool.ObtainRef();
        ASSERT_TRUE(set);
        const Bytes three = Hex("03 00 00 00 20");
        ASSERT_OK(set->Unflatten(three.data(), static_cast<uint32_t>(three.size())));
    }
    Ref<SingleValueSet> again = pool.ObtainRef();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->GetReportedSize(), 1u);
    EXPECT_EQ(again->GetValue().GetType(), CPV_TYPE_UNSET);
}

TEST(SingleSets, OneAddressWithOneValueAllocatesNothingOnceWarm)
{
    const auto pairOnce = []
    {
        const SingleAddressSet addresses(ControlPointAddress{1, 2});
        const SingleValueSet values(Float(0.5f));
        AddressSetIterator addressCursor;
        ValueSetIterator valueCursor;
        EXPECT_OK(addresses.GetIterator(addressCursor));
        EXPECT_OK(values.GetIterator(valueCursor));
        int pairs = 0;
        // The address cursor is asked first and returns null on the second round, which ends the
        // loop. The value cursor would go on for ever.
        while (addressCursor->GetNextAddress() && valueCursor->GetNextValue())
            ++pairs;
        return pairs;
    };
    // The first run may allocate while it warms up, so counting starts only after it.
    EXPECT_EQ(pairOnce(), 1);
    support::AllocationCounter counter;
    EXPECT_EQ(pairOnce(), 1);
    EXPECT_EQ(counter.GetCount(), 0u);
}

} // namespace
} // namespace zentcommon
