/*
 * Exercises what the address set and value set interfaces do on top of a concrete set: the
 * iteration limit, archiving, adding addresses to a message, and printing. Both sets used here are
 * plain queues whose size and cursor a test can override, so each failure is provoked without
 * needing huge data or a real shortage of memory. The archive tests save a set, inspect the raw
 * field bytes, restore into a second set and then try archives that do not fit.
 */
#include "zentcommon/controlpoints/sets/IControlPointAddressSet.h"

#include "QueueValueSet.h"
#include "ostrum/message/TypeCodes.h"
#include "support/Bytes.h"
#include "support/StatusMatchers.h"
#include "zentcommon/controlpoints/AddressList.h"

#include <gtest/gtest.h>

#include <limits>
#include <new>
#include <string>

namespace zentcommon
{
namespace
{

using support::Bytes;
using support::Hex;

/// An address set over a queue whose reported size and cursor can be made to lie or fail.
class QueueAddressSet : public IControlPointAddressSet
{
public:
    Queue<ControlPointAddress> mAddresses;
    bool mHasCursor = true;
    uint64_t mTrueSize = 0; // 0: the queue's own count
    // UINT32_MAX means no override, so GetSize() falls back to the queue's count. Any other value,
    // 0 included, is reported as it stands.
    uint32_t mReportedSize = UINT32_MAX;

    uint32_t GetSize() const override { return mReportedSize != UINT32_MAX ? mReportedSize : mAddresses.GetNumItems(); }
    // Without an override this follows GetSize(), so setting mReportedSize alone changes both
    // sizes, while setting mTrueSize alone makes them disagree.
    uint64_t GetNumAddressesToIterate() const override { return mTrueSize ? mTrueSize : GetSize(); }
    const char* GetClassName() const override { return "QueueAddressSet"; }
    ControlPointAddress GetFirstAddress() const override { return mAddresses.FirstOrDefault(); }
    ControlPointAddress GetLastAddress() const override { return mAddresses.LastOrDefault(); }
    AddressSetIterator CreateIteratorImplementation() const override
    {
        return mHasCursor ? AddressSetIterator(new (std::nothrow) Cursor(mAddresses)) : AddressSetIterator();
    }
    uint32_t TypeCode() const override { return FourCC("csi1"); }
    uint32_t FlattenedSize() const override { return AddressListFlattenedSize(*this); }
    void Flatten(ByteWriter& out) const override { FlattenAddressList(*this, out); }
    status_t Unflatten(const uint8_t* bytes, uint32_t numBytes) override
    {
        // The old addresses go before parsing starts, so the set ends up with only what the bytes
        // deliver.
        mAddresses.Clear();
        return AppendFlattenedAddresses(mAddresses, bytes, numBytes);
    }

private:
    class Cursor : public IControlPointAddressSetIteratorImplementation
    {
    public:
        explicit Cursor(const Queue<ControlPointAddress>& addresses) : mAddresses(addresses) {}
        AddressSetIterator Clone() const override { return AddressSetIterator(new (std::nothrow) Cursor(*this)); }
        const ControlPointAddress* GetNextAddress() override { return mAddresses.GetItemPointer(mNext++); }

    private:
        const Queue<ControlPointAddress>& mAddresses;
        uint32_t mNext = 0;
    };
};

// The limit is inclusive: 10485760 addresses still get a cursor and one more gives kTimedOut. The
// last two cases report a harmless 0 or 3 while the true size is over the limit, so a check of
// GetSize() alone would let them through.
TEST(AddressSetInterface, IteratesUpToTheLimitByTheTrueSize)
{
    QueueAddressSet set;
    struct Case
    {
        uint32_t reported;
        uint64_t trueSize;
        status_t status;
    };
    const Case cases[] = {
        {10485760, 0, kSuccess},
        {10485761, 0, kTimedOut},
        {0, uint64_t{1} << 32, kTimedOut}, // a size that wrapped to 0
        {3, 10485761, kTimedOut},
    };
    for (const Case& c : cases)
    {
        set.mReportedSize = c.reported;
        set.mTrueSize = c.trueSize;
        // A new iterator for every case, so that IsNull() tells about this call and not about a
        // cursor left from the case before.
        AddressSetIterator cursor;
        EXPECT_EQ(set.GetIterator(cursor), c.status) << c.reported;
        EXPECT_EQ(cursor.IsNull(), c.status.IsError());
    }
    // Both sizes go back to the queue's own count, here 0, so the only thing left to fail is the
    // cursor. Even an empty set has to deliver one.
    set.mReportedSize = UINT32_MAX;
    set.mTrueSize = 0;
    set.mHasCursor = false;
    AddressSetIterator cursor;
    EXPECT_EQ(set.GetIterator(cursor), kOutOfMemory);
}

TEST(AddressSetInterface, ArchivesItsFlattenedFormUnderItsTypeCode)
{
    QueueAddressSet set;
    ASSERT_NE(set.mAddresses.Append(ControlPointAddress{-32768 + 10, 5}), nullptr);
    Message archive;
    ASSERT_OK(set.SaveToArchive(archive));
    EXPECT_EQ(archive.what, FourCC("csi1"));
    const void* data = nullptr;
    uint32_t numBytes = 0;
    ASSERT_OK(archive.FindFieldData(String("cpas"), kRawDataTypeCode, 0, data, numBytes));
    // The count 1 as four little-endian bytes, then sixteen bytes of address. -32768 + 10 is
    // 0x800A and is stored as 0A 80, 5 follows as 05 00, and the coordinates not given are zero.
    const Bytes expected = Hex("01 00 00 00 0A 80 05 00 00 00 00 00 00 00 00 00 00 00 00 00");
    EXPECT_EQ(Bytes(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + numBytes), expected);

    QueueAddressSet restored;
    ASSERT_OK(restored.SetFromArchive(archive));
    ASSERT_EQ(restored.mAddresses.GetNumItems(), 1u);
    EXPECT_EQ(restored.mAddresses[0], set.mAddresses[0]);

    // Three archives that differ from a good one in a single way. A foreign type code is refused,
    // a matching code without the field succeeds and empties the set, and a field holding a
    // message instead of raw data is a type mismatch.
    Message other(FourCC("csi2"));
    EXPECT_EQ(restored.SetFromArchive(other), kTypeMismatch);
    Message empty(FourCC("csi1"));
    ASSERT_OK(restored.SetFromArchive(empty));
    EXPECT_TRUE(restored.mAddresses.IsEmpty());
    Message wrongItem(FourCC("csi1"));
    ASSERT_OK(wrongItem.AddMessage(String("cpas"), ObtainMessage(1)));
    EXPECT_EQ(restored.SetFromArchive(wrongItem), kTypeMismatch);
}

// A failed save must not leave a partial field that a later reader would take for a real list. The
// same message serves both ways of saving, which write under different names.
TEST(AddressSetInterface, ASetWithoutCursorLeavesNoFieldBehind)
{
    QueueAddressSet set;
    ASSERT_NE(set.mAddresses.Append(ControlPointAddress{1}), nullptr);
    set.mHasCursor = false;
    Message archive;
    EXPECT_EQ(set.SaveToArchive(archive), kOutOfMemory);
    EXPECT_FALSE(archive.HasName(String("cpas")));
    EXPECT_EQ(SaveAddressSetToMessage(set, archive), kOutOfMemory);
    EXPECT_FALSE(archive.HasName(String("a_n")));
}

TEST(AddressSetInterface, AddsAddressListsToAMessage)
{
    QueueAddressSet set;
    ASSERT_NE(set.mAddresses.Append(ControlPointAddress{1, 2}), nullptr);
    ASSERT_NE(set.mAddresses.Append(ControlPointAddress{3}), nullptr);
    Message message;
    ASSERT_OK(SaveAddressSetToMessage(set, message));
    // Saving a second time adds to the lists already in the message. Reading yields 2 + 2
    // addresses in order, so index 3 is the last address of the second save.
    ASSERT_OK(SaveAddressSetToMessage(set, message));
    Queue<ControlPointAddress> read;
    ASSERT_OK(GetAddressesFromMessage(read, message));
    ASSERT_EQ(read.GetNumItems(), 4u);
    EXPECT_EQ(read[3], (ControlPointAddress{3}));
}

TEST(ValueSetInterface, ArchivesAndRestoresThroughCpvs)
{
    ControlPointValue one;
    one.SetInt32(1);
    QueueValueSet set{one, one};
    Message archive;
    ASSERT_OK(set.SaveToArchive(archive));
    EXPECT_EQ(archive.what, FourCC("cvi1"));
    const void* data = nullptr;
    uint32_t numBytes = 0;
    ASSERT_OK(archive.FindFieldData(String("cpvs"), kRawDataTypeCode, 0, data, numBytes));
    // Count 2, then the type byte 23 with the int32 value 1, then a single byte 80 for the second,
    // equal value: 4 + 5 + 1 = 10 bytes.
    EXPECT_EQ(Bytes(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + numBytes),
              Hex("02 00 00 00 23 01 00 00 00 80"));

    QueueValueSet restored;
    ASSERT_OK(restored.SetFromArchive(archive));
    EXPECT_EQ(restored.mValues.GetNumItems(), 2u);

    Message wrongItem(FourCC("cvi1"));
    ASSERT_OK(wrongItem.AddMessage(String("cpvs"), ObtainMessage(1)));
    // The value set answers kBadData to a field of the wrong type, where the address set above
    // answers kTypeMismatch.
    EXPECT_EQ(restored.SetFromArchive(wrongItem), kBadData);
}

TEST(ValueSetInterface, PrintsAtMostItsSize)
{
    ControlPointValue one;
    one.SetInt32(1);
    QueueValueSet set{one, one, one};
    set.mReportedSizeExtra = 0;
    QueueValueSet unknown{one};
    unknown.mHasSize = false;

    testing::internal::CaptureStdout();
    set.PrintToStream();
    unknown.PrintToStream();
    const std::string text = testing::internal::GetCapturedStdout();
    // The expected text is one unbroken run, so a line too many between the values or a wrong
    // index would break the match.
    EXPECT_NE(text.find("Contains 3 values:\nValue 0/3: CPV value(i)=1\nValue 1/3: CPV value(i)=1\nValue 2/3: "
                        "CPV value(i)=1\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Contains an unknown number of values\n"), std::string::npos) << text;
    // When GetSize() fails, no value lines may follow, even though the queue holds a value and its
    // cursor works.
    EXPECT_EQ(text.find("Value 0/0"), std::string::npos) << text;
}

} // namespace
} // namespace zentcommon
