/*
 * Exercises the typed lists behind message fields through their common AbstractDataArray
 * interface. CreateDataArray picks a list by type code, and items go in and out as untyped
 * pointers with a size, so the tests cast back to the type they asked for. They cover width and
 * index checks, default items, checksums, the flattened byte layout, cloning, pooling and
 * reordering.
 */
#include "ostrum/message/ByteBuffer.h"
#include "ostrum/message/Message.h"
#include "support/Bytes.h"
#include "support/Flattened.h"
#include "support/StatusMatchers.h"

#include <gtest/gtest.h>

namespace ostrum
{
namespace
{

using ostrum_message_imp::AbstractDataArray;
using ostrum_message_imp::CreateDataArray;

using support::Flattened;

TEST(DataArrays, ItemsMustHaveTheListsWidthAndIndexesItsRange)
{
    const Ref<AbstractDataArray> list = CreateDataArray(kInt64TypeCode);
    const int32_t narrow = 1;
    // The size must equal the item width of the list, here 8 bytes, so a 4-byte integer is refused
    // and not widened.
    EXPECT_EQ(list->AddDataItem(&narrow, sizeof narrow), kBadArgument);
    // Null data with the right size adds a default item, which for integers is 0.
    ASSERT_OK(list->AddDataItem(nullptr, sizeof(int64_t)));
    const void* item = nullptr;
    ASSERT_OK(list->FindDataItem(0, item));
    EXPECT_EQ(*static_cast<const int64_t*>(item), 0);

    EXPECT_EQ(list->RemoveDataItem(1), kBadArgument);
    const int64_t wide = 5;
    EXPECT_EQ(list->ReplaceDataItem(1, &wide, sizeof wide), kBadArgument);
    // A bad index is kDataNotFound when reading but kBadArgument when removing or replacing.
    EXPECT_EQ(list->FindDataItem(1, item), kDataNotFound);
    EXPECT_EQ(list->GetNumItems(), 1u);
}

TEST(DataArrays, MissingItemsAreTheTypesDefaults)
{
    const Ref<AbstractDataArray> rects = CreateDataArray(kRectTypeCode);
    ASSERT_OK(rects->AddDataItem(nullptr, sizeof(Rect)));
    const void* item = nullptr;
    ASSERT_OK(rects->FindDataItem(0, item));
    // The default Rect is not all zero bytes, so a missing item cannot be made by clearing memory.
    EXPECT_EQ(*static_cast<const Rect*>(item), (Rect{0, 0, -1, -1}));
}

TEST(DataArrays, ChecksumsFollowTheFormula)
{
    const Ref<AbstractDataArray> list = CreateDataArray(kInt32TypeCode);
    EXPECT_EQ(list->CalculateChecksum(false), kInt32TypeCode);
    for (const int32_t value : {5, 7})
        ASSERT_OK(list->AddDataItem(&value, sizeof value));
    // Type code plus item count plus each value times its position from 1: 2 + 1 * 5 + 2 * 7 adds
    // 21 to the code.
    EXPECT_EQ(list->CalculateChecksum(false), kInt32TypeCode + 2 + 2 * 7 + 5);

    const Ref<AbstractDataArray> minus = CreateDataArray(kFloatTypeCode);
    const Ref<AbstractDataArray> plus = CreateDataArray(kFloatTypeCode);
    // The two zeros differ in their bits but compare equal, and equal lists must have equal
    // checksums.
    const float zeros[] = {-0.0f, 0.0f};
    ASSERT_OK(minus->AddDataItem(&zeros[0], sizeof(float)));
    ASSERT_OK(plus->AddDataItem(&zeros[1], sizeof(float)));
    EXPECT_EQ(minus->CalculateChecksum(false), plus->CalculateChecksum(false));
    EXPECT_TRUE(minus->IsEqualTo(*plus));
}

TEST(DataArrays, ReferenceListsWriteSizesAndNullItemsAsEmpty)
{
    const Ref<AbstractDataArray> messages = CreateDataArray(kMessageTypeCode);
    const MessageRef empty = ObtainMessage(0);
    ASSERT_OK(messages->AddDataItem(&empty, sizeof empty));
    // Message lists write no count, just each size and then the message: 0C is 12, and 12 bytes
    // follow.
    EXPECT_EQ(Flattened(*messages), support::Hex("0C 00 00 00 30 30 4D 50 00 00 00 00 00 00 00 00"));

    const Ref<AbstractDataArray> buffers = CreateDataArray(kRawDataTypeCode);
    const Ref<FlatCountable> buffer(ObtainByteBuffer(3, reinterpret_cast<const uint8_t*>("abc")));
    ASSERT_OK(buffers->AddDataItem(&buffer, sizeof buffer));
    ASSERT_OK(buffers->AddDataItem(nullptr, sizeof buffer));
    // Buffer lists start with the item count. The sum is 4 for the count, 4 + 3 for "abc" and 4
    // for the null item's zero size, giving 15.
    EXPECT_EQ(Flattened(*buffers), support::Hex("02 00 00 00 03 00 00 00 'abc' 00 00 00 00"));
    EXPECT_EQ(buffers->FlattenedSize(), 15u);
}

TEST(DataArrays, ByteBufferListsKeepTheirTypeCodeInClonesButNotInThePool)
{
    // A code without a list type of its own gets a byte buffer list that remembers the code.
    Ref<AbstractDataArray> list = CreateDataArray(FourCC("zzzz"));
    EXPECT_EQ(list->TypeCode(), FourCC("zzzz"));
    EXPECT_EQ(list->Clone()->TypeCode(), FourCC("zzzz"));
    list.Reset(); // back to the pool, which takes its type code away
    EXPECT_EQ(CreateDataArray(kRawDataTypeCode)->TypeCode(), kRawDataTypeCode);
    EXPECT_EQ(GetDefaultValue<ByteBufferDataArray>().TypeCode(), kRawDataTypeCode);
}

TEST(DataArrays, CloneOfAMessageListSharesTheMessages)
{
    const Ref<AbstractDataArray> list = CreateDataArray(kMessageTypeCode);
    const MessageRef message = ObtainMessage(4);
    ASSERT_OK(list->AddDataItem(&message, sizeof message));
    const Ref<AbstractDataArray> clone = list->Clone();
    ASSERT_TRUE(clone);
    // The same address shows that cloning copies references and not the messages.
    EXPECT_EQ(clone->GetItemAtAsRefCountableRef(0).GetItemPointer(), message.GetItemPointer());
}

TEST(DataArrays, NormalizeKeepsTheOrder)
{
    const Ref<AbstractDataArray> list = CreateDataArray(kInt16TypeCode);
    for (int16_t i = 0; i < 4; ++i)
        ASSERT_OK(list->AddDataItem(&i, sizeof i));
    // Removing the first item frees a slot at the front of the ring, which the next added item can
    // take.
    ASSERT_OK(list->RemoveDataItem(0));
    const int16_t last = 9;
    ASSERT_OK(list->AddDataItem(&last, sizeof last)); // wraps around the end of the ring
    const std::vector<uint8_t> before = Flattened(*list);
    // Rearranges the storage only; the items still read 1, 2, 3, 9.
    list->Normalize();
    EXPECT_EQ(Flattened(*list), before);
    EXPECT_EQ(before, support::Hex("01 00 02 00 03 00 09 00"));
}

} // namespace
} // namespace ostrum
