/*
 * Checks two outputs of Message: its checksum, against a formula worked out by hand, and the text
 * from ToString(). The tests build their Messages with the Add methods, assert each returned
 * status, and then read the result. Header lines of empty Messages are compared whole, while
 * longer texts are searched for fragments with Contains(), so the rest of the layout may change
 * without breaking a test. No state is shared between tests.
 */
#include "ostrum/base/Hashing.h"
#include "ostrum/message/ByteBuffer.h"
#include "ostrum/message/Message.h"
#include "support/StatusMatchers.h"

#include <gtest/gtest.h>

namespace ostrum
{
namespace
{

bool Contains(const String& text, std::string_view part)
{
    return text.View().find(part) != std::string_view::npos;
}

// The field must exist, because the pointer that the lookup gives is used without a check.
uint32_t FieldChecksum(const Message& message, const String& name)
{
    return message.GetMessageField(name)->CalculateChecksum(false);
}

TEST(MessageChecksum, FollowsTheFormulaForFieldsAndMessages)
{
    Message message;
    EXPECT_EQ(message.CalculateChecksum(), 0u);

    ASSERT_OK(message.AddInt32("one", 5));
    // The sum is type code, item count, then each value times its position counted from 1:
    // 0x4C4F4E47 + 1 + 1*5.
    EXPECT_EQ(FieldChecksum(message, "one"), 0x4C4F4E4Du);
    ASSERT_OK(message.AddInt32("list", 5));
    ASSERT_OK(message.AddInt32("list", 7));
    // With two items: 0x4C4F4E47 + 2 + 1*5 + 2*7, which adds 21 to the type code.
    EXPECT_EQ(FieldChecksum(message, "list"), 0x4C4F4E5Cu);
    for (const bool value : {true, false, true})
        ASSERT_OK(message.AddBool("bools", value));
    // True counts as 1 at positions 1 and 3: 0x424F4F4C + 3 + 1 + 0 + 3.
    EXPECT_EQ(FieldChecksum(message, "bools"), 0x424F4F53u);

    message.what = 3;
    uint32_t expected = 3;
    for (const char* name : {"one", "list", "bools"})
    {
        const uint32_t h = HashBytes(name, std::strlen(name));
        // Multiplying by the name's hash ties the values to their field name. The (h == 0) term
        // lets a field whose name hashes to zero still change the sum. Unsigned arithmetic wraps,
        // so overflow is well defined.
        expected += h + (h == 0) + FieldChecksum(message, name) * h;
    }
    EXPECT_EQ(message.CalculateChecksum(), expected);
}

TEST(MessageChecksum, DependsOnItemOrderAndTreatsSignedZeroAlike)
{
    Message a;
    Message b;
    ASSERT_OK(a.AddInt32("n", 1));
    ASSERT_OK(a.AddInt32("n", 2));
    ASSERT_OK(b.AddInt32("n", 2));
    ASSERT_OK(b.AddInt32("n", 1));
    EXPECT_NE(a.CalculateChecksum(), b.CalculateChecksum());

    Message plus;
    Message minus;
    ASSERT_OK(plus.AddFloat("f", 0.0f));
    ASSERT_OK(minus.AddFloat("f", -0.0f));
    // The two zeros compare equal but differ in their sign bit, so summing raw bits would fail
    // here.
    EXPECT_EQ(plus.CalculateChecksum(), minus.CalculateChecksum());

    Message local(9);
    ASSERT_OK(local.AddPointer("p", &local));
    // A pointer field is left out by default, leaving just the what code of 9; passing true counts
    // it.
    EXPECT_EQ(local.CalculateChecksum(), 9u);
    EXPECT_NE(local.CalculateChecksum(true), 9u);
}

TEST(MessageText, EmptyMessageIsOneHeaderLine)
{
    // Unprintable what codes show as question marks. They are escaped because two of them before a
    // quote form a trigraph where trigraphs are enabled.
    EXPECT_EQ(Message().ToString(), "Message:  what='\?\?\?\?' (0/0x0), entryCount=0, flatSize=12 checksum=0\n");
    EXPECT_EQ(Message(0x61626364).ToString(),
              "Message:  what='abcd' (1633837924/0x61626364), entryCount=0, flatSize=12 checksum=1633837924\n");
}

TEST(MessageText, ShowsFieldsItemsAndNestedMessagesIndented)
{
    Message inner(1);
    Message middle(2);
    Message outer(3);
    ASSERT_OK(middle.AddMessage("i", MessageRef(new Message(inner))));
    ASSERT_OK(outer.AddMessage("m", MessageRef(new Message(middle))));
    ASSERT_OK(outer.AddInt8("b", -1));
    ASSERT_OK(outer.AddInt8("b", 2));

    const String text = outer.ToString();
    // The 42 bytes are 12 for the Message's own header, 12 for the empty inner Message and 18 for
    // the field around it.
    EXPECT_TRUE(Contains(text, "\n    0. [what='\?\?\?\?' (2/0x2), flattenedSize=42, numFields=1]\n"))
        << text.GetCharacters();
    EXPECT_TRUE(Contains(text, "\n   Message:  what='\?\?\?\?' (2/0x2)")) << text.GetCharacters();
    EXPECT_TRUE(Contains(text, "\n      Message:  what='\?\?\?\?' (1/0x1)")) << text.GetCharacters();
    EXPECT_TRUE(Contains(text, "  Entry: Name=[b], GetNumItems()=2, TypeCode()='BYTE' (1113150533) flatSize=2 "))
        << text.GetCharacters();
    EXPECT_TRUE(Contains(text, "    0. [-1]\n    1. [2]\n")) << text.GetCharacters();

    const String shallow = outer.ToString(1);
    // The search includes entryCount, which belongs to a full header line, so a one-line summary
    // of the inner Message would not match.
    EXPECT_FALSE(Contains(shallow, "(1/0x1), entryCount")) << shallow.GetCharacters();
}

TEST(MessageText, ByteBuffersShowTheirFirstTenBytes)
{
    uint8_t bytes[12];
    for (uint8_t i = 0; i < 12; ++i)
        bytes[i] = i;
    Message message;
    ASSERT_OK(message.AddData("twelve", kRawDataTypeCode, bytes, 12));
    ASSERT_OK(message.AddData("three", kRawDataTypeCode, bytes + 10, 2));
    ASSERT_OK(message.AddFlattenable("empty", Ref<FlatCountable>(ObtainByteBuffer(0, nullptr))));
    const String text = message.ToString();
    EXPECT_TRUE(Contains(text, "0. [flattenedSize=12] [00 01 02 03 04 05 06 07 08 09 ...]\n")) << text.GetCharacters();
    EXPECT_TRUE(Contains(text, "0. [flattenedSize=2] [0a 0b]\n")) << text.GetCharacters();
    // An empty buffer prints no second bracket pair, but the space before it stays.
    EXPECT_TRUE(Contains(text, "0. [flattenedSize=0] \n")) << text.GetCharacters();
}

TEST(MessageText, FloatsPrintWithAFullStop)
{
    Message message;
    ASSERT_OK(message.AddDouble("d", 1.5));
    ASSERT_OK(message.AddPoint("p", Point{0.25f, -2}));
    const String text = message.ToString();
    EXPECT_TRUE(Contains(text, "0. [1.500000]\n")) << text.GetCharacters();
    EXPECT_TRUE(Contains(text, "0. Point: x=0.250000 y=-2.000000\n")) << text.GetCharacters();
}

} // namespace
} // namespace ostrum
