/*
 * Pins the byte layout of a flattened Message by comparing written output with hand-spelled bytes
 * and by reading such bytes back. Two case tables drive most of the work: one pairs a field's
 * bytes with a check of the values read from them, the other pairs a whole form with the status
 * and field count that reading it must give. The support helpers assemble a form as a header
 * followed by entries, so that a case spells out just the part it is about. The remaining tests
 * cover fields that have no flat form, repeated names, and allocation while writing.
 */
#include "ostrum/message/Message.h"
#include "support/AllocationCounter.h"
#include "support/Flattened.h"
#include "support/StatusMatchers.h"
#include "support/WireBytes.h"

#include <gtest/gtest.h>

#include <functional>

namespace ostrum
{
namespace
{

using support::Bytes;
using support::Code;
using support::Entry;
using support::Flattened;
using support::Header;
using support::Hex;
using support::Join;
using support::Word;

// Passes the exact byte count, so the reader has to find the end of a form from the size alone.
// The Message is the caller's, which lets a test look at what a failed read left in it.
status_t Read(Message& message, const Bytes& bytes)
{
    return message.Unflatten(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

// Twelve bytes in three little-endian words: the protocol word, the what code and the entry count.
// The what code 0x12345678 has four different bytes, so a wrong byte order would show up as
// something other than 78 56 34 12.
TEST(FlattenedForm, EmptyMessageIsHeaderOnly)
{
    const Message message(0x12345678);
    EXPECT_EQ(Flattened(message), Hex("30 30 4D 50 78 56 34 12 00 00 00 00"));
}

// The entry after the header is name length, name, type code, data length, data. The name length
// of 2 counts the NUL after 'a'. The type code is a word too, so "LONG" appears reversed as 47 4E
// 4F 4C. The whole form takes 12 + 4 + 2 + 4 + 4 + 4 = 30 bytes.
TEST(FlattenedForm, Int32FieldIsWrittenLittleEndianWithNameAndLengths)
{
    Message message(0x12345678);
    ASSERT_OK(message.AddInt32("a", 5));
    EXPECT_EQ(Flattened(message), Hex("30 30 4D 50 78 56 34 12 01 00 00 00"
                                      "02 00 00 00 'a' 00 47 4E 4F 4C 04 00 00 00 05 00 00 00"));
}

// One field named "f", given by its flat bytes. The test builds the entry around typeCode and
// data, so neither includes the name or the data length.
struct FieldCase
{
    const char* label;
    // Already in wire order, as Code() gives it, ready to be joined into an entry.
    Bytes typeCode;
    Bytes data;
    // Looks at the Message read from the form. An ASSERT in it ends just this function, so the
    // caller still goes on to compare the bytes written back.
    std::function<void(const Message&)> check;
};

/// The expected first nested Message: what code 1, no fields.
const Bytes kNested = Hex("0C 00 00 00 30 30 4D 50 01 00 00 00 00 00 00 00");
// The leading word 0x1B is 27, the size of the form after it without the word itself: a 12-byte
// header, then name length 4, name 2, type code 4, data length 4 and one data byte. Together with
// its size word the item takes 31 bytes.
const Bytes kNested2 =
    Hex("1B 00 00 00 30 30 4D 50 02 00 00 00 01 00 00 00 02 00 00 00 'x' 00 45 54 59 42 01 00 00 00 09");

// Types appear with one item and with several, because a Message keeps a single item inline and
// more than one in a list, and both have to read and write the same layout. The checks on several
// items mostly take the last one, which is found only if the items before it were measured
// correctly. The final case has no data at all and must stay a field with zero items. A new type
// needs both a single and a list case here.
std::vector<FieldCase> FieldCases()
{
    return {
        {"one bool", Code("BOOL"), Hex("01"),
         [](const Message& m)
         {
             bool value = false;
             EXPECT_OK(m.FindBool("f", 0, value));
             EXPECT_TRUE(value);
         }},
        {"bools", Code("BOOL"), Hex("01 00 01"),
         [](const Message& m)
         {
             // Starts as true because the expected second item is false; a Find that succeeded
             // without storing anything would otherwise pass.
             bool value = true;
             EXPECT_OK(m.FindBool("f", 1, value));
             EXPECT_FALSE(value);
             EXPECT_EQ(m.GetNumValuesInName("f"), 3u);
         }},
        {"one int8", Code("BYTE"), Hex("FF"),
         [](const Message& m)
         {
             int8_t value = 0;
             EXPECT_OK(m.FindInt8("f", 0, value));
             EXPECT_EQ(value, -1);
         }},
        {"int8s", Code("BYTE"), Hex("01 FE"),
         [](const Message& m)
         {
             int8_t value = 0;
             EXPECT_OK(m.FindInt8("f", 1, value));
             EXPECT_EQ(value, -2);
         }},
        {"one int16", Code("SHRT"), Hex("34 12"),
         [](const Message& m)
         {
             int16_t value = 0;
             EXPECT_OK(m.FindInt16("f", 0, value));
             EXPECT_EQ(value, 0x1234);
         }},
        {"int16s", Code("SHRT"), Hex("01 00 FF FF 00 80"),
         [](const Message& m)
         {
             // The third item lies at byte offset 4, and its bytes 00 80 are 0x8000, the lowest
             // int16. Reading it as unsigned would give 32768.
             int16_t value = 0;
             EXPECT_OK(m.FindInt16("f", 2, value));
             EXPECT_EQ(value, -32768);
         }},
        {"one int32", Code("LONG"), Hex("78 56 34 12"),
         [](const Message& m)
         {
             int32_t value = 0;
             EXPECT_OK(m.FindInt32("f", 0, value));
             EXPECT_EQ(value, 0x12345678);
         }},
        {"int32s", Code("LONG"), Hex("05 00 00 00 FF FF FF FF"),
         [](const Message& m)
         {
             int32_t value = 0;
             EXPECT_OK(m.FindInt32("f", 1, value));
             EXPECT_EQ(value, -1);
         }},
        {"one int64", Code("LLNG"), Hex("08 07 06 05 04 03 02 01"),
         [](const Message& m)
         {
             // Eight different bytes, so swapping the two 32-bit halves would be noticed as well
             // as reversing the whole.
             int64_t value = 0;
             EXPECT_OK(m.FindInt64("f", 0, value));
             EXPECT_EQ(value, 0x0102030405060708);
         }},
        {"int64s", Code("LLNG"), Hex("01 00 00 00 00 00 00 00 FE FF FF FF FF FF FF FF"),
         [](const Message& m)
         {
             int64_t value = 0;
             EXPECT_OK(m.FindInt64("f", 1, value));
             EXPECT_EQ(value, -2);
         }},
        {"one float", Code("FLOT"), Hex("00 00 C0 3F"),
         [](const Message& m)
         {
             // The bytes 00 00 C0 3F are the word 0x3FC00000, which is 1.5 as an IEEE single. The
             // values in the float cases are exactly representable, so they can be compared with
             // plain equality.
             float value = 0;
             EXPECT_OK(m.FindFloat("f", 0, value));
             EXPECT_EQ(value, 1.5f);
         }},
        {"floats", Code("FLOT"), Hex("00 00 C0 3F 00 00 00 C0"),
         [](const Message& m)
         {
             float value = 0;
             EXPECT_OK(m.FindFloat("f", 1, value));
             EXPECT_EQ(value, -2.0f);
         }},
        {"one double", Code("DBLE"), Hex("00 00 00 00 00 00 F8 3F"),
         [](const Message& m)
         {
             double value = 0;
             EXPECT_OK(m.FindDouble("f", 0, value));
             EXPECT_EQ(value, 1.5);
         }},
        {"doubles", Code("DBLE"), Hex("00 00 00 00 00 00 F8 3F 00 00 00 00 00 00 00 C0"),
         [](const Message& m)
         {
             double value = 0;
             EXPECT_OK(m.FindDouble("f", 1, value));
             EXPECT_EQ(value, -2.0);
         }},
        {"one point", Code("BPNT"), Hex("00 00 80 3F 00 00 00 40"),
         [](const Message& m)
         {
             // Two floats in a row, 0x3F800000 for 1 and 0x40000000 for 2. There is no count in
             // front; the number of points follows from the data length at 8 bytes each.
             Point value;
             EXPECT_OK(m.FindPoint("f", 0, value));
             EXPECT_EQ(value, (Point{1, 2}));
         }},
        {"points", Code("BPNT"), Hex("00 00 80 3F 00 00 00 40 00 00 40 40 00 00 80 40"),
         [](const Message& m)
         {
             Point value;
             EXPECT_OK(m.FindPoint("f", 1, value));
             EXPECT_EQ(value, (Point{3, 4}));
         }},
        {"one rect", Code("RECT"), Hex("00 00 80 3F 00 00 00 40 00 00 40 40 00 00 80 40"),
         [](const Message& m)
         {
             Rect value;
             EXPECT_OK(m.FindRect("f", 0, value));
             EXPECT_EQ(value, (Rect{1, 2, 3, 4}));
         }},
        {"rects", Code("RECT"),
         Hex("00 00 80 3F 00 00 00 40 00 00 40 40 00 00 80 40 00 00 00 00 00 00 00 00 00 00 80 BF 00 00 80 BF"),
         [](const Message& m)
         {
             // A default Rect is not all zeros: the second item's bytes are 0, 0, -1, -1 and must
             // equal Rect(). Starting from ones makes sure that the value really came from the
             // Message.
             Rect value{1, 1, 1, 1};
             EXPECT_OK(m.FindRect("f", 1, value));
             EXPECT_EQ(value, Rect());
         }},
        {"one string", Code("CSTR"), Hex("01 00 00 00 04 00 00 00 'abc' 00"),
         [](const Message& m)
         {
             // Variable-size items carry a count first, then a size before each item. Here the
             // count is 1 and the size is 4, three characters and the NUL.
             String value;
             EXPECT_OK(m.FindString("f", 0, value));
             EXPECT_EQ(value, "abc");
         }},
        {"strings", Code("CSTR"), Hex("02 00 00 00 02 00 00 00 'a' 00 03 00 00 00 'bc' 00"),
         [](const Message& m)
         {
             // The second string starts after the count, a size word and the two bytes of "a", at
             // offset 10. This overload hands out a pointer to the characters instead of filling a
             // String.
             const char* value = nullptr;
             EXPECT_OK(m.FindString("f", 1, value));
             EXPECT_STREQ(value, "bc");
         }},
        {"one message", Code("MSGG"), kNested,
         [](const Message& m)
         {
             // Nested Messages differ from strings and raw buffers in having no count word. The
             // data is one size word of 12 and a 12-byte header.
             MessageRef value;
             EXPECT_OK(m.FindMessage("f", 0, value));
             ASSERT_TRUE(value);
             EXPECT_EQ(value->what, 1u);
         }},
        {"messages", Code("MSGG"), Join({kNested, kNested2}),
         [](const Message& m)
         {
             // Without a count, the reader goes from size word to size word until the data ends:
             // 16 bytes for the first item, then 31 for the second. Finding "x" in the second
             // proves that the walk landed on its start.
             MessageRef value;
             EXPECT_OK(m.FindMessage("f", 1, value));
             ASSERT_TRUE(value);
             int8_t nested = 0;
             EXPECT_OK(value->FindInt8("x", 0, nested));
             EXPECT_EQ(nested, 9);
         }},
        {"one raw", Code("RAWT"), Hex("01 00 00 00 03 00 00 00 0A 0B 0C"),
         [](const Message& m)
         {
             // FindFieldData gives out a pointer and a length, so the bytes are copied into a
             // Bytes for the comparison. The count and size words in front of them must not show
             // up.
             const void* data = nullptr;
             uint32_t numBytes = 0;
             EXPECT_OK(m.FindFieldData("f", kRawDataTypeCode, 0, data, numBytes));
             EXPECT_EQ(Bytes(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + numBytes),
                       Hex("0A 0B 0C"));
         }},
        {"raws", Code("RAWT"), Hex("02 00 00 00 01 00 00 00 0A 00 00 00 00"),
         [](const Message& m)
         {
             // The second item has size 0. It has to come back as a real object with nothing in
             // it, not as a null reference.
             Ref<FlatCountable> value;
             EXPECT_OK(m.FindFlattenable("f", 1, value));
             ASSERT_TRUE(value);
             EXPECT_EQ(value->FlattenedSize(), 0u);
         }},
        {"one object of another type", Code("zzzz"), Hex("01 00 00 00 02 00 00 00 0D 0E"),
         [](const Message& m)
         {
             // A type code with no special meaning to the reader is laid out like raw data and
             // must keep its own code, or writing the field back would change its type.
             EXPECT_EQ(m.GetFieldTypeCode("f", 0), FourCC("zzzz"));
             Ref<FlatCountable> value;
             EXPECT_OK(m.FindFlattenable("f", 0, value));
             ASSERT_TRUE(value);
             EXPECT_EQ(value->FlattenedSize(), 2u);
         }},
        {"objects of another type", Code("zzzz"), Hex("02 00 00 00 01 00 00 00 0D 01 00 00 00 0E"),
         [](const Message& m) { EXPECT_EQ(m.GetNumValuesInName("f", FourCC("zzzz")), 2u); }},
        {"an empty list", Code("LONG"), Bytes(), [](const Message& m) { EXPECT_EQ(m.GetNumValuesInName("f"), 0u); }},
    };
}

// Reads each case, checks its values and then demands the identical bytes from the writer. Both
// halves are needed: a reader and writer that shared a mistake would still agree on the bytes, and
// value checks alone would not notice a lost field type.
TEST(FlattenedForm, EveryTypeReadsToItsValuesAndIsWrittenBackByteForByte)
{
    for (const FieldCase& c : FieldCases())
    {
        SCOPED_TRACE(c.label);
        const Bytes form = Join({Header(0x77, 1), Entry("f", c.typeCode, c.data)});
        const MessageRef message = ObtainMessage(form.data(), static_cast<uint32_t>(form.size()));
        ASSERT_TRUE(message);
        EXPECT_EQ(message->what, 0x77u);
        c.check(*message);
        // Holds for the empty list as well, so a field with no items must still be written with
        // its name, its type code and a data length of 0.
        EXPECT_EQ(Flattened(*message), form);
    }
}

// Pointers and tags mean something only inside the running process, so the writer skips them,
// whether the field has one item or a list.
TEST(FlattenedForm, PointerAndTagFieldsAreLeftOut)
{
    Message message(3);
    ASSERT_OK(message.AddPointer("p", &message));
    ASSERT_OK(message.AddTag("t", Ref<RefCountable>(new Message())));
    ASSERT_OK(message.AddTag("t", Ref<RefCountable>(new Message())));
    ASSERT_OK(message.AddInt8("b", 4));
    // The Message has three fields, but the header must say 1. An entry count that included the
    // skipped fields would make a reader look for entries that are not there.
    EXPECT_EQ(Flattened(message), Join({Header(3, 1), Entry("b", Code("BYTE"), Hex("04"))}));
}

// A complete form and what reading it must answer.
struct ReadCase
{
    const char* label;
    Bytes form;
    status_t expected;
    // Counted after reading into a Message that already had a field. A value of 0 on a failure
    // therefore means that the old contents are gone too, and 1 means that an entry read before
    // the failure was kept.
    uint32_t numFieldsAfter;
};

// Neighbouring cases differ by little and fix where one status gives way to another. Three entries
// claimed over twelve bytes are kBadData, while two over the same bytes are kBadArgument. An int32
// field of 6 bytes is accepted as one item with a remainder, but one of 10 bytes, two items and a
// remainder, is kBadArgument.
std::vector<ReadCase> ReadCases()
{
    // A valid 18-byte entry for the cases that need something good in front of the bad part.
    const Bytes one = Entry("a", Code("LONG"), Hex("01 00 00 00"));
    // Some results follow from the layout. String data begins with a count, so no bytes at all is
    // too short, whereas nested Messages have no count and no bytes simply means no items. A lone
    // string must have a size equal to the rest of the data: 3 with four bytes left is
    // kLogicError. Pointer and tag fields are kUnimplemented whatever their length.
    return {
        {"three bytes", Hex("30 30 4D"), kBadArgument, 0},
        {"another protocol", Hex("30 30 4D 51 00 00 00 00 00 00 00 00"), kBadData, 0},
        {"no entry count", Hex("30 30 4D 50 01 00 00 00 00 00 00"), kBadArgument, 0},
        {"more entries than bytes could hold", Join({Header(1, 3), Bytes(12)}), kBadData, 0},
        {"entries that do not fit", Join({Header(1, 2), Bytes(12)}), kBadArgument, 0},
        {"trailing bytes", Join({Header(1, 1), one, Hex("EE EE")}), kSuccess, 1},
        {"a name without its NUL", Join({Header(1, 1), Word(1), Hex("'a' 47 4E 4F 4C 04 00 00 00 01 00 00 00")}),
         kSuccess, 1},
        {"a name longer than the bytes", Join({Header(1, 1), Word(99), Bytes(8)}), kBadData, 0},
        {"a data length beyond the bytes",
         Join({Header(1, 1), Word(2), Hex("'a' 00 47 4E 4F 4C 05 00 00 00 01 00 00 00")}), kBadData, 0},
        {"one int32 and a remainder", Join({Header(1, 1), Entry("a", Code("LONG"), Hex("01 00 00 00 02 00"))}),
         kSuccess, 1},
        {"int32s and a remainder", Join({Header(1, 1), Entry("a", Code("LONG"), Hex("01 00 00 00 02 00 00 00 03 00"))}),
         kBadArgument, 0},
        {"a string field of no bytes", Join({Header(1, 1), Entry("s", Code("CSTR"), Bytes())}), kBadArgument, 0},
        {"a message field of no bytes", Join({Header(1, 1), Entry("m", Code("MSGG"), Bytes())}), kSuccess, 1},
        {"a string whose length is not the rest",
         Join({Header(1, 1), Entry("s", Code("CSTR"), Hex("01 00 00 00 03 00 00 00 'abc' 00"))}), kLogicError, 0},
        {"a single string of five bytes", Join({Header(1, 1), Entry("s", Code("CSTR"), Hex("01 00 00 00 00"))}),
         kBadData, 0},
        {"two strings in five bytes", Join({Header(1, 1), Entry("s", Code("CSTR"), Hex("02 00 00 00 00"))}),
         kBadArgument, 0},
        {"an empty string in a list",
         Join({Header(1, 1), Entry("s", Code("CSTR"), Hex("02 00 00 00 00 00 00 00 01 00 00 00 00"))}), kBadData, 0},
        {"a string size of all ones", Join({Header(1, 1), Entry("s", Code("CSTR"), Hex("02 00 00 00 FF FF FF FF 00"))}),
         kBadData, 0},
        {"a string count of all ones",
         Join({Header(1, 1), Entry("s", Code("CSTR"), Hex("FF FF FF FF 02 00 00 00 'a' 00"))}), kBadArgument, 0},
        {"a byte-buffer size beyond the data",
         Join({Header(1, 1), Entry("r", Code("RAWT"), Hex("02 00 00 00 FF FF FF FF"))}), kBadData, 0},
        {"a nested size beyond the data", Join({Header(1, 1), Entry("m", Code("MSGG"), Hex("FF FF FF FF 00 00"))}),
         kBadData, 0},
        {"an empty nested form before a valid one",
         Join({Header(1, 1), Entry("m", Code("MSGG"), Join({Word(0), kNested}))}), kBadArgument, 0},
        {"a malformed single nested form",
         Join({Header(1, 1), Entry("m", Code("MSGG"), Hex("04 00 00 00 30 30 4D 51"))}), kBadData, 0},
        {"a pointer field", Join({Header(1, 2), one, Entry("p", Code("PNTR"), Bytes(8))}), kUnimplemented, 0},
        {"two pointers", Join({Header(1, 1), Entry("p", Code("PNTR"), Bytes(16))}), kUnimplemented, 0},
        {"a pointer field of five bytes", Join({Header(1, 1), Entry("p", Code("PNTR"), Bytes(5))}), kUnimplemented, 0},
        {"a tag field", Join({Header(1, 1), Entry("t", Code("MTAG"), Hex("01 00 00 00 00 00 00 00"))}), kUnimplemented,
         0},
        {"a repeated name of the same type",
         Join({Header(1, 2), one, Entry("a", Code("LONG"), Hex("07 00 00 00 08 00 00 00"))}), kSuccess, 1},
        {"a repeated name of another type", Join({Header(1, 2), one, Entry("a", Code("BYTE"), Hex("07"))}), kBadData,
         1},
    };
}

// Each form is read twice, into a Message in use and through ObtainMessage, so that both ways in
// agree about what is acceptable.
TEST(FlattenedForm, ReaderAnswersEveryMalformedFormWithItsStatus)
{
    for (const ReadCase& c : ReadCases())
    {
        SCOPED_TRACE(c.label);
        // The what code 99 and the field "old" are there to be replaced. Starting from an empty
        // Message, a reader that forgot to clear it first would go unnoticed.
        Message message(99);
        ASSERT_OK(message.AddInt8("old", 1));
        EXPECT_EQ(Read(message, c.form), c.expected);
        EXPECT_EQ(message.GetNumNames(), c.numFieldsAfter);
        // ObtainMessage has no status to return, so a failed read must show as a null reference
        // and never as a half-read Message.
        EXPECT_EQ(bool(ObtainMessage(c.form.data(), static_cast<uint32_t>(c.form.size()))), c.expected.IsSuccess());
        // Forms shorter than 8 bytes end before the what code is complete. The kBadData cases are
        // left out because the wrong-protocol form is among them, and its what code is 0, not 1.
        if (c.form.size() >= 8 && c.expected != kBadData)
        {
            EXPECT_EQ(message.what, 1u); // the what code stays once read
        }
    }
}

// The second "a" replaces the items of the first instead of adding to them, yet the field stays
// where the first one stood.
TEST(FlattenedForm, RepeatedNameKeepsTheLaterItemsInTheFirstPlace)
{
    const Bytes form =
        Join({Header(1, 3), Entry("a", Code("LONG"), Hex("01 00 00 00")), Entry("b", Code("BYTE"), Hex("02")),
              Entry("a", Code("LONG"), Hex("07 00 00 00 08 00 00 00"))});
    Message message;
    ASSERT_OK(Read(message, form));
    int32_t value = 0;
    // Index 1 exists only in the later entry, which holds 7 and 8. Had the items been appended to
    // the first entry's 1, index 1 would give 7.
    EXPECT_OK(message.FindInt32("a", 1, value));
    EXPECT_EQ(value, 8);
    MessageFieldIterator it(message);
    ASSERT_TRUE(it.HasData());
    // "a" still comes before "b", although its items were read after it.
    EXPECT_EQ(it.GetFieldName(), "a");
}

// Covers long strings, a list, a nested Message and raw data, since each is written by a different
// route that might want a temporary buffer.
TEST(FlattenedForm, FlattenIntoAnExactBufferAllocatesNothing)
{
    Message message(5);
    ASSERT_OK(message.AddString("a string longer than seven", "and a value longer than that too"));
    for (int32_t i = 0; i < 10; ++i)
        ASSERT_OK(message.AddInt32("numbers", i));
    MessageRef nested = ObtainMessage(6);
    ASSERT_OK(nested->AddDouble("d", 2.5));
    ASSERT_OK(message.AddMessage("nested", nested));
    ASSERT_OK(message.AddData("raw", kRawDataTypeCode, "abcdef", 6));
    // Sized and allocated before the counter starts, so that only Flatten itself is measured.
    Bytes bytes(message.FlattenedSize());

    support::AllocationCounter counter;
    ByteWriter out(bytes.data(), bytes.size());
    message.Flatten(out);
    EXPECT_EQ(counter.GetCount(), 0u);
    EXPECT_OK(out.GetStatus());
    // The status shows that nothing ran over the end; the position shows that nothing was left
    // unfilled. Together they tie FlattenedSize to what Flatten writes, which callers rely on when
    // they size a buffer.
    EXPECT_EQ(out.GetPosition(), bytes.size());
}

} // namespace
} // namespace ostrum
