/*
 * Checks which storage a ByteBuffer keeps, replaces or frees, and which bytes survive each step.
 * The number of valid bytes and the number allocated are tracked separately, since most operations
 * change one without the other. Counting supplies bytes whose value gives away their offset, and
 * Contents reads back only the valid ones. Later tests force allocations to fail, return buffers
 * to a pool, and pass contents through flattening and copying.
 */
#include "ostrum/message/ByteBuffer.h"

#include "support/AllocationCounter.h"
#include "support/Bytes.h"
#include "support/LogCallRecorder.h"
#include "support/StatusMatchers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ostrum
{
namespace
{

using support::Bytes;
using support::Hex;
using support::LogCallRecorder;
using ::testing::ElementsAre;

Bytes Contents(const ByteBuffer& buffer)
{
    return {buffer.GetBuffer(), buffer.GetBuffer() + buffer.GetNumBytes()};
}

// The byte at offset i is i + 1, so a value tells where it came from: offset 6 holds 7.
Bytes Counting(uint32_t size)
{
    Bytes bytes(size);
    for (uint32_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(i + 1);
    return bytes;
}

// Storage held at first, bytes then set, and storage expected afterwards.
struct StorageCase
{
    uint32_t storageBefore;
    uint32_t numBytes;
    uint32_t storageAfter;
};

class ByteBufferStorage : public ::testing::TestWithParam<StorageCase>
{
};

// Storage stays when the new bytes fit and fill at least half of it, rounded down: of 16, 8 bytes
// keep it and 7 replace it with 7. Rounding explains the smallest cases: half of 2 is 1, so 0
// bytes free it, but half of 1 is 0, so 0 bytes keep it.
TEST_P(ByteBufferStorage, SetBufferReusesStorageUnlessLessThanHalfIsNeeded)
{
    const StorageCase& c = GetParam();
    ByteBuffer buffer(c.storageBefore);
    const Bytes source = Counting(c.numBytes);
    // An empty vector's data() may or may not be null, so null is passed explicitly.
    EXPECT_OK(buffer.SetBuffer(c.numBytes, c.numBytes > 0 ? source.data() : nullptr));
    EXPECT_EQ(buffer.GetNumAllocatedBytes(), c.storageAfter);
    EXPECT_EQ(buffer.GetNumBytes(), c.numBytes);
    EXPECT_EQ(Contents(buffer), source);
    EXPECT_EQ(buffer.GetBuffer() == nullptr, c.storageAfter == 0);
}

INSTANTIATE_TEST_SUITE_P(ByteBuffer, ByteBufferStorage,
                         ::testing::Values(StorageCase{2, 0, 0}, StorageCase{1, 0, 1}, StorageCase{16, 8, 16},
                                           StorageCase{16, 7, 7}, StorageCase{16, 16, 16}, StorageCase{16, 17, 17},
                                           StorageCase{0, 5, 5}, StorageCase{0, 0, 0}));

TEST(ByteBuffer, SetBufferFromItsOwnBytesMovesThemToTheFront)
{
    // The temporary vector is gone after this statement, so the buffer has to own a copy.
    ByteBuffer buffer(10, Counting(10).data());
    // Four bytes are less than half of ten, but because the source lies within the buffer they
    // move to the front and the storage stays at 10.
    EXPECT_OK(buffer.SetBuffer(4, buffer.GetBuffer() + 6));
    EXPECT_THAT(Contents(buffer), ElementsAre(7, 8, 9, 10));
    EXPECT_EQ(buffer.GetNumAllocatedBytes(), 10u);

    EXPECT_OK(buffer.SetBuffer(4, buffer.GetBuffer())); // itself: nothing moves
    EXPECT_THAT(Contents(buffer), ElementsAre(7, 8, 9, 10));
}

TEST(ByteBuffer, SetBufferRefusesASourceInsideThatRunsPastTheValidBytes)
{
    const Ref<LogCallRecorder> recorder(new LogCallRecorder);
    ASSERT_OK(AddLogCallback(recorder));
    ByteBuffer buffer(10, Counting(10).data());
    recorder->recording = true;
    // Offset 6 plus 5 bytes ends at 11, one past the 10 valid bytes, which is the "1 bytes" in the
    // logged line. The call must fail before anything is changed.
    EXPECT_EQ(buffer.SetBuffer(5, buffer.GetBuffer() + 6), kBadArgument);
    recorder->recording = false;
    EXPECT_THAT(
        recorder->lines,
        ElementsAre("ByteBuffer::SetBuffer();  Attempted to read 1 bytes off the end of our internal buffer!\n"));
    EXPECT_EQ(Contents(buffer), Counting(10));
}

TEST(ByteBuffer, SetBufferFromTheUnusedPartOfItsStorageCopiesBeforeFreeing)
{
    ByteBuffer buffer(100, Counting(100).data());
    buffer.Clear();
    // Clear leaves no valid bytes but keeps the 100 allocated, so this source lies in storage
    // beyond the valid part. Three bytes are less than half of 100, so that storage is due to be
    // replaced while it is still being read.
    EXPECT_OK(buffer.SetBuffer(3, buffer.GetBuffer() + 50)); // under the address sanitizer a read after free shows
    EXPECT_THAT(Contents(buffer), ElementsAre(51, 52, 53));
}

TEST(ByteBuffer, SetNumBytesGrowsKeepingTheBytesAndNeverShrinksTheStorage)
{
    ByteBuffer buffer(4, Hex("01 02 03 04").data());
    EXPECT_OK(buffer.SetNumBytes(8, true));
    EXPECT_EQ(buffer.GetNumAllocatedBytes(), 8u);
    EXPECT_THAT(Bytes(buffer.GetBuffer(), buffer.GetBuffer() + 4), ElementsAre(1, 2, 3, 4));
    // Unlike SetBuffer, going down to a quarter of the storage does not release any of it.
    EXPECT_OK(buffer.SetNumBytes(2, true));
    EXPECT_EQ(buffer.GetNumAllocatedBytes(), 8u);
    EXPECT_THAT(Contents(buffer), ElementsAre(1, 2));
    EXPECT_OK(buffer.SetNumBytes(4, false)); // within the storage nothing is lost either
    EXPECT_THAT(Contents(buffer), ElementsAre(1, 2, 3, 4));
    // Only the count is checked, since false does not ask for old bytes to be kept once the
    // storage must grow.
    EXPECT_OK(buffer.SetNumBytes(20, false));
    EXPECT_EQ(buffer.GetNumBytes(), 20u);
}

TEST(ByteBuffer, ClearAndFreeExtraBytesGiveStorageBack)
{
    ByteBuffer buffer(10, Counting(10).data());
    buffer.Clear();
    EXPECT_EQ(buffer.GetNumAllocatedBytes(), 10u);
    EXPECT_OK(buffer.FreeExtraBytes());
    EXPECT_EQ(buffer.GetBuffer(), nullptr);
    EXPECT_EQ(buffer.GetNumAllocatedBytes(), 0u);

    EXPECT_OK(buffer.SetBuffer(10, Counting(10).data()));
    EXPECT_OK(buffer.SetNumBytes(3, true));
    EXPECT_OK(buffer.FreeExtraBytes());
    EXPECT_EQ(buffer.GetNumAllocatedBytes(), 3u);
    EXPECT_THAT(Contents(buffer), ElementsAre(1, 2, 3));

    // Passing true frees the storage at once, where a plain Clear leaves that to FreeExtraBytes.
    buffer.Clear(true);
    EXPECT_EQ(buffer.GetBuffer(), nullptr);
    EXPECT_EQ(buffer.GetNumBytes(), 0u);
    EXPECT_EQ(buffer.GetNumAllocatedBytes(), 0u);
}

TEST(ByteBuffer, FailedAllocationsReportOutOfMemory)
{
    ByteBuffer buffer(4, Hex("01 02 03 04").data());
    const uint8_t* storage = buffer.GetBuffer();
    {
        support::AllocationCounter counter;
        counter.FailAfter(0);
        EXPECT_EQ(buffer.SetNumBytes(100, true), kOutOfMemory);
        EXPECT_EQ(buffer.SetNumBytes(100, false), kOutOfMemory);
        EXPECT_THAT(Contents(buffer), ElementsAre(1, 2, 3, 4)); // unchanged by both

        EXPECT_OK(buffer.SetNumBytes(2, true));
        // Trimming needs a smaller block of its own, so it can fail too; the buffer then keeps its
        // larger storage and its bytes.
        EXPECT_EQ(buffer.FreeExtraBytes(), kOutOfMemory);
        EXPECT_EQ(buffer.GetNumAllocatedBytes(), 4u);
        EXPECT_THAT(Contents(buffer), ElementsAre(1, 2));

        // SetBuffer is not all-or-nothing here: where a failed SetNumBytes keeps the contents, a
        // failed SetBuffer leaves the buffer empty.
        EXPECT_EQ(buffer.SetBuffer(100, Counting(100).data()), kOutOfMemory);
    }
    EXPECT_EQ(buffer.GetNumBytes(), 0u); // empty, with its old storage
    EXPECT_EQ(buffer.GetBuffer(), storage);
}

TEST(ByteBufferPool, BuffersComeBackEmptyWithTheirStorageGiven)
{
    // A pool of its own keeps the in-use counts independent of other tests.
    ObjectPool<ByteBuffer> pool;
    const ByteBuffer* first = nullptr;
    {
        const ByteBufferRef buffer = ObtainByteBuffer(pool, 100, Counting(100).data());
        ASSERT_TRUE(buffer);
        EXPECT_EQ(Contents(*buffer), Counting(100));
        first = buffer.GetItemPointer();
        EXPECT_EQ(pool.GetNumObjectsInUse(), 1u);
    }
    EXPECT_EQ(pool.GetNumObjectsInUse(), 0u);
    const ByteBufferRef again = pool.ObtainRef();
    ASSERT_EQ(again.GetItemPointer(), first);
    EXPECT_EQ(again->GetNumBytes(), 0u);
    // A buffer back in the pool must not hold on to its 100 bytes while idle.
    EXPECT_EQ(again->GetNumAllocatedBytes(), 0u);
    EXPECT_EQ(again->GetBuffer(), nullptr);
}

TEST(ByteBufferPool, ObtainSizesTheBufferOrGivesNull)
{
    const ByteBufferRef empty = ObtainByteBuffer(0);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->GetNumBytes(), 0u);
    const ByteBufferRef unset = ObtainByteBuffer(10);
    ASSERT_TRUE(unset);
    EXPECT_EQ(unset->GetNumBytes(), 10u);

    ObjectPool<ByteBuffer> pool;
    {
        // Without this warm-up the forced failure would hit the slab and not the storage of the
        // buffer.
        const ByteBufferRef warm = ObtainByteBuffer(pool, 1); // the pool's slab exists from here on
    }
    support::AllocationCounter counter;
    counter.FailAfter(0);
    EXPECT_FALSE(ObtainByteBuffer(pool, 10, nullptr));
    EXPECT_EQ(pool.GetNumObjectsInUse(), 0u); // the buffer went back
}

TEST(ByteBuffer, FlattensToAndUnflattensFromBuffers)
{
    const ByteBuffer source(5, Hex("0A 0B 0C 0D 0E").data());
    const ByteBufferRef flat = FlattenToByteBuffer(source);
    ASSERT_TRUE(flat);
    EXPECT_EQ(Contents(*flat), Contents(source));
    EXPECT_EQ(source.TypeCode(), FourCC("RAWT"));

    ByteBuffer copy;
    EXPECT_OK(UnflattenFromByteBuffer(copy, flat));
    EXPECT_EQ(Contents(copy), Contents(source));
    // A null reference is refused as a bad argument, not read as an empty buffer.
    EXPECT_EQ(UnflattenFromByteBuffer(copy, ConstByteBufferRef()), kBadArgument);

    ByteBuffer target(1);
    EXPECT_OK(target.CopyFrom(source));
    EXPECT_EQ(Contents(target), Contents(source));
    // Copying a buffer onto itself must leave its bytes alone.
    EXPECT_OK(target.CopyFrom(target));
    EXPECT_EQ(Contents(target), Contents(source));
}

} // namespace
} // namespace ostrum
