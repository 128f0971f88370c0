/*
 * Checks that InflateMessage() unpacks a Message carried as a compressed block in a field of
 * another Message. Compressed() plays the sender: it flattens the inner Message, deflates the
 * bytes and adds the block to an outer Message. The tests cover the round trip, input with nothing
 * to unpack, and data that fails in either inflating or unflattening.
 */
#include "ostrum/message/ZLibMessages.h"

#include "ostrum/message/ByteBuffer.h"
#include "ostrum/message/ZLibCodec.h"
#include "support/StatusMatchers.h"

#include <gtest/gtest.h>

namespace ostrum
{
namespace
{

constexpr uint32_t kOuterWhat = FourCC("outr");

/// An outer Message that carries `inner` compressed in "_zlib", as a peer sends it.
MessageRef Compressed(const Message& inner)
{
    const ByteBufferRef flat = FlattenToByteBuffer(inner);
    ZLibCodec codec(6);
    // An independent block, so the receiver needs no earlier blocks to expand it.
    const ByteBufferRef block = codec.Deflate(flat->GetBuffer(), flat->GetNumBytes(), true);
    MessageRef outer = ObtainMessage(kOuterWhat);
    EXPECT_OK(outer->AddFlattenable(kCompressedMessageField, block));
    return outer;
}

TEST(InflateMessage, GivesTheInnerMessageUnderTheOuterWhatCode)
{
    const MessageRef inner = ObtainMessage(FourCC("innr"));
    ASSERT_OK(inner->AddInt32("count", 5));
    ASSERT_OK(inner->AddString("name", "a name that repeats, a name that repeats"));

    const MessageRef inflated = InflateMessage(Compressed(*inner));
    ASSERT_TRUE(inflated);
    // The inner code "innr" is replaced by the outer one; the fields come from the inner Message.
    EXPECT_EQ(inflated->what, kOuterWhat);
    int32_t count = 0;
    EXPECT_OK(inflated->FindInt32("count", 0, count));
    EXPECT_EQ(count, 5);
    String name;
    EXPECT_OK(inflated->FindString("name", 0, name));
    EXPECT_EQ(name, "a name that repeats, a name that repeats");
}

TEST(InflateMessage, AMessageWithoutCompressedDataIsItsOwnResult)
{
    const MessageRef plain = ObtainMessage(kOuterWhat);
    ASSERT_OK(plain->AddInt32("x", 1));
    // Comparing pointers shows that the same object is returned, not an equal copy.
    EXPECT_EQ(InflateMessage(plain).GetItemPointer(), plain.GetItemPointer());

    const MessageRef notRaw = ObtainMessage(kOuterWhat);
    // The field name matches but its type is int32, so it does not count as compressed data.
    ASSERT_OK(notRaw->AddInt32(kCompressedMessageField, 1));
    EXPECT_EQ(InflateMessage(notRaw).GetItemPointer(), notRaw.GetItemPointer());

    EXPECT_FALSE(InflateMessage(MessageRef()));
}

TEST(InflateMessage, ACorruptBlockGivesNull)
{
    const MessageRef inner = ObtainMessage(FourCC("innr"));
    ASSERT_OK(inner->AddInt32("count", 5));
    const MessageRef outer = Compressed(*inner);
    ByteBufferRef block;
    ASSERT_OK(outer->FindFlattenable(kCompressedMessageField, 0, block));
    // In a block longer than 8 bytes this index lies past the prefix, inside the compressed data.
    // XOR with a nonzero value is sure to change the byte, and the edit reaches the buffer that
    // outer holds.
    block->GetBuffer()[block->GetNumBytes() / 2 + 4] ^= 0x5A;
    block->GetBuffer()[4] ^= 0x01; // the raw size no longer fits the data either
    EXPECT_FALSE(InflateMessage(outer));

    // These bytes compress and expand correctly, so the failure comes from reading them as a
    // Message; even an empty one takes 12 bytes, and these are 10.
    const uint8_t notAMessage[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    ZLibCodec codec(6);
    const MessageRef garbage = ObtainMessage(kOuterWhat);
    ASSERT_OK(garbage->AddFlattenable(kCompressedMessageField, codec.Deflate(notAMessage, sizeof notAMessage, true)));
    EXPECT_FALSE(InflateMessage(garbage));
}

} // namespace
} // namespace ostrum
