/*
 * Exercises Message fields in memory: adding, finding, replacing, removing, copying and moving
 * items, with the exact status for each refusal. Much of it turns on two forms of storage, a
 * single item held inline and a list for more, which differ in some statuses and in what a copy
 * shares. Several tests make allocation fail through a counter and then check that no empty or
 * half-copied field is left. The last ones cover equality, iteration, copying between flattenable
 * types and fields read with no items.
 */
#include "ostrum/message/ByteBuffer.h"
#include "ostrum/message/Message.h"
#include "support/AllocationCounter.h"
#include "support/StatusMatchers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace ostrum
{
namespace
{

// Stops at the first Find that does not succeed, so a missing field, a field of another type and
// an empty list all give an empty vector.
std::vector<int32_t> Int32s(const Message& message, const String& name)
{
    std::vector<int32_t> values;
    int32_t value = 0;
    for (uint32_t i = 0; message.FindInt32(name, i, value).IsSuccess(); ++i)
        values.push_back(value);
    return values;
}

// The first item is held in the field itself and the second causes a list to be made, which must
// start with the item already there.
TEST(MessageFields, SecondItemMovesTheFieldIntoAList)
{
    Message message;
    ASSERT_OK(message.AddInt32("n", 1));
    EXPECT_EQ(message.GetMessageField("n")->GetState(), Message::MessageField::State::Inline);
    ASSERT_OK(message.AddInt32("n", 2));
    const auto* list = dynamic_cast<const Int32DataArray*>(message.GetMessageField("n")->GetArray());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(message.GetNumValuesInName("n", kInt32TypeCode), 2u);
    EXPECT_EQ(Int32s(message, "n"), (std::vector<int32_t>{1, 2}));
}

// A name has a single type. The refusal must leave the existing item alone.
TEST(MessageFields, AnotherTypeUnderTheSameNameIsRefused)
{
    Message message;
    ASSERT_OK(message.AddInt32("n", 1));
    EXPECT_EQ(message.AddString("n", "x"), kTypeMismatch);
    EXPECT_EQ(Int32s(message, "n"), (std::vector<int32_t>{1}));
}

// The status depends on the storage: an index past an inline item is kBadArgument, one past the
// end of a list is kDataNotFound. Callers that loop until failure should test for success and not
// for one particular status.
TEST(MessageFields, FindStatusesForIndexesPastTheEnd)
{
    Message message;
    ASSERT_OK(message.AddInt32("one", 1));
    ASSERT_OK(message.AddInt32("two", 1));
    ASSERT_OK(message.AddInt32("two", 2));
    int32_t value = 0;
    EXPECT_EQ(message.FindInt32("one", 1, value), kBadArgument);
    EXPECT_EQ(message.FindInt32("two", 2, value), kDataNotFound);
    EXPECT_EQ(message.FindInt32("none", 0, value), kDataNotFound);
    String text;
    // Asking for the wrong type reads as not found, unlike adding with the wrong type, which is
    // kTypeMismatch.
    EXPECT_EQ(message.FindString("one", 0, text), kDataNotFound);
    // The second argument is the answer to give when there is no such field.
    EXPECT_EQ(message.GetFieldTypeCode("none", 42), 42u);
    EXPECT_EQ(message.GetNumNames(), 2u);
}

TEST(MessageFields, AddDataCountsItemsAndPrependsInReverse)
{
    Message message;
    // Six bytes are no whole number of int32s, and zero bytes are no item at all. Both are refused
    // before a field is made, as the HasName check shows.
    EXPECT_EQ(message.AddData("n", kInt32TypeCode, "123456", 6), kBadArgument);
    EXPECT_EQ(message.AddData("n", kInt32TypeCode, "1234", 0), kBadArgument);
    EXPECT_FALSE(message.HasName("n"));

    ASSERT_OK(message.AddInt32("n", 9));
    const int32_t data[] = {0, 1, 2};
    // Items are put in front one after the other: 0 gives {0, 9}, then 1 gives {1, 0, 9}, then 2
    // gives {2, 1, 0, 9}. The block therefore ends up reversed.
    ASSERT_OK(message.AddData("n", kInt32TypeCode, data, sizeof data, true));
    EXPECT_EQ(Int32s(message, "n"), (std::vector<int32_t>{2, 1, 0, 9}));

    // For a string the byte count does not set the length; the text ends at its first NUL. This
    // gives one item "ab", and "cd" is dropped.
    ASSERT_OK(message.AddData("s", kStringTypeCode, "ab\0cd", 100));
    EXPECT_EQ(message.GetNumValuesInName("s"), 1u);
    const char* text = nullptr;
    ASSERT_OK(message.FindString("s", 0, text));
    EXPECT_STREQ(text, "ab");

    // Raw bytes are one item whatever their number, where the same call with a fixed-size type
    // would split them.
    ASSERT_OK(message.AddData("r", kRawDataTypeCode, "abcde", 5));
    const void* bytes = nullptr;
    uint32_t numBytes = 0;
    ASSERT_OK(message.FindFieldData("r", kRawDataTypeCode, 0, bytes, numBytes));
    EXPECT_EQ(std::string_view(static_cast<const char*>(bytes), numBytes), "abcde");
}

// The wildcard type matches the field whatever it holds and reports the item size of the field's
// real type, here 4 bytes.
TEST(MessageFields, FindFieldDataWithAnyTypeTakesTheFieldsOwn)
{
    Message message;
    ASSERT_OK(message.AddInt32("n", 5));
    ASSERT_OK(message.AddInt32("n", 7));
    const void* data = nullptr;
    uint32_t numBytes = 0;
    ASSERT_OK(message.FindFieldData("n", kAnyTypeCode, 1, data, numBytes));
    EXPECT_EQ(numBytes, 4u);
    EXPECT_EQ(*static_cast<const int32_t*>(data), 7);

    // The wildcard can also be stored as a field's own type. Asking for any type then leaves
    // nothing definite to look up, and the answer is kBadObject.
    ASSERT_OK(message.AddData("a", kAnyTypeCode, "xy", 2));
    EXPECT_EQ(message.FindFieldData("a", kAnyTypeCode, 0, data, numBytes), kBadObject);
}

TEST(MessageFields, ItemBytesOfAStringAreItsCharacters)
{
    Message message;
    ASSERT_OK(message.AddString("s", "a text longer than the inline buffer"));
    uint32_t numBytes = 0;
    // The text has 36 characters, so 37 bytes with the NUL. It is long enough to be stored outside
    // the String, where taking the object's own bytes would give a pointer instead of text.
    const void* bytes = message.GetMessageField("s")->GetItemBytes(0, numBytes);
    EXPECT_STREQ(static_cast<const char*>(bytes), "a text longer than the inline buffer");
    EXPECT_EQ(numBytes, 37u);

    // Read into a byte buffer, a string field gives its characters with their NUL, never the String object.
    ByteBuffer buffer;
    ASSERT_OK(message.FindFlattenable("s", 0, buffer));
    EXPECT_EQ(buffer.GetNumBytes(), 37u);
}

// The flag decides whether an index past the end, or a missing field, is an error or an addition.
// It never permits a change of type.
TEST(MessageFields, ReplaceAddsPastTheEndOnlyWhenAllowed)
{
    Message message;
    ASSERT_OK(message.AddInt64("n", 1));
    ASSERT_OK(message.AddInt64("n", 2));
    EXPECT_EQ(message.ReplaceInt64(false, "n", 7, 5), kBadArgument);
    // Index 7 in a field of two items appends the value as the third; the gap is not filled and
    // the index is not kept.
    ASSERT_OK(message.ReplaceInt64(true, "n", 7, 5));
    EXPECT_EQ(message.GetNumValuesInName("n"), 3u);
    EXPECT_EQ(message.ReplaceInt64(false, "none", 0, 5), kDataNotFound);
    ASSERT_OK(message.AddString("s", "x"));
    EXPECT_EQ(message.ReplaceInt64(true, "s", 0, 5), kTypeMismatch);
    ASSERT_OK(message.ReplaceString(false, "s", 0, "y"));
    String text;
    ASSERT_OK(message.FindString("s", 0, text));
    EXPECT_EQ(text, "y");

    const Ref<FlatCountable> buffer = ObtainByteBuffer(3, reinterpret_cast<const uint8_t*>("abc"));
    // Replacing in a missing field creates it under the type code given, with the item inline as a
    // normal first Add would leave it.
    ASSERT_OK(message.ReplaceFlattenable(true, "r", 0, buffer, FourCC("zzzz")));
    EXPECT_EQ(message.GetMessageField("r")->GetState(), Message::MessageField::State::Inline);
    EXPECT_EQ(message.GetFieldTypeCode("r", 0), FourCC("zzzz"));
}

// Removing the last item removes the name as well, so a field never lingers empty after a removal.
TEST(MessageFields, RemoveDataDropsAFieldLeftEmpty)
{
    Message message;
    ASSERT_OK(message.AddInt32("one", 1));
    ASSERT_OK(message.AddInt32("two", 1));
    ASSERT_OK(message.AddInt32("two", 2));
    // Removal gives kBadArgument for a bad index in both kinds of storage, whereas Find tells them
    // apart.
    EXPECT_EQ(message.RemoveData("one", 5), kBadArgument);
    EXPECT_EQ(message.RemoveData("two", 5), kBadArgument);
    ASSERT_OK(message.RemoveData("one", 0));
    EXPECT_FALSE(message.HasName("one"));
    ASSERT_OK(message.RemoveData("two", 0));
    // A list that shrinks to one item stays a list. Code must not take an item count of 1 to mean
    // inline storage.
    EXPECT_EQ(message.GetMessageField("two")->GetState(), Message::MessageField::State::Array);
    EXPECT_EQ(Int32s(message, "two"), (std::vector<int32_t>{2}));
    EXPECT_EQ(message.RemoveData("none"), kDataNotFound);
}

// Prepending to an inline item has to build the list with the new item first and the old one
// second.
TEST(MessageFields, PrependMessageOntoAnInlineItem)
{
    Message message;
    const MessageRef first = ObtainMessage(1);
    const MessageRef second = ObtainMessage(2);
    ASSERT_OK(message.AddMessage("m", first));
    ASSERT_OK(message.PrependMessage("m", second));
    MessageRef found;
    ASSERT_OK(message.FindMessage("m", 0, found));
    EXPECT_EQ(found, second);
    ASSERT_OK(message.FindMessage("m", 1, found));
    EXPECT_EQ(found, first);
    // A null reference is refused on adding, so a Message field does not come to hold an empty
    // slot this way.
    EXPECT_EQ(message.AddMessage("m", MessageRef()), kBadArgument);
}

// Works through the places where the class of an object and the type code of a field can disagree.
// The order matters: `object` and `nested` hold a Message beforehand, and each Find is judged by
// both its status and what it did to the reference.
TEST(MessageFields, FindOfAnObjectOfTheWrongClassIsATypeMismatch)
{
    Message message;
    ASSERT_OK(message.AddTag("t", Ref<RefCountable>(new Message())));
    const Ref<FlatCountable> bytes(ObtainByteBuffer(1, nullptr));
    // A nested-Message field takes only Messages, and value fields take no objects.
    EXPECT_EQ(message.AddFlattenableAux("r", bytes, kMessageTypeCode, false), kTypeMismatch);
    EXPECT_EQ(message.AddFlattenableAux("r", bytes, kInt64TypeCode, false), kTypeMismatch);
    EXPECT_EQ(message.ReplaceFlattenable(true, "r", 0, bytes, kMessageTypeCode), kTypeMismatch);
    EXPECT_FALSE(message.HasName("r"));
    // Holds something from the start, because a reference that was null all along could not show
    // whether a failed Find cleared it.
    Ref<FlatCountable> object(ObtainMessage(5));
    MessageRef nested = ObtainMessage(6);

    Ref<ByteBuffer> buffer(ObtainByteBuffer(1, nullptr));
    ASSERT_OK(message.AddMessage("m", ObtainMessage(7)));
    EXPECT_EQ(message.FindFlattenable("m", 0, buffer), kBadArgument); // a Message is no byte buffer
    ASSERT_OK(message.AddInt32("n", 1));
    EXPECT_EQ(message.FindFlattenable("n", 0, object), kTypeMismatch); // whatever `object` held before
    EXPECT_FALSE(object); // a value item is no object, so none is handed out

    message.RemoveName("t");
    ASSERT_OK(message.AddTag("t", Ref<RefCountable>(new ByteBuffer())));
    ASSERT_OK(message.FindFlattenable("t", 0, object)); // a tag that happens to be flattenable
    // The lookup goes by the field's type code, so a tag field is not found here whatever object
    // it holds.
    EXPECT_EQ(message.FindMessage("t", 0, nested), kDataNotFound);

    // Counted but not flattenable, the one kind of object that a tag can hold and FindFlattenable
    // cannot give out.
    struct PlainObject : RefCountable
    {
    };
    message.RemoveName("t");
    ASSERT_OK(message.AddTag("t", Ref<RefCountable>(new PlainObject())));
    EXPECT_EQ(message.FindFlattenable("t", 0, object), kTypeMismatch);
    EXPECT_TRUE(object); // an object of another class leaves the caller's reference alone
}

// A failure while making the first item must not leave its name behind, or later calls would meet
// a field with nothing in it.
TEST(MessageFields, FailedAddLeavesNoEmptyField)
{
    Message message;
    ASSERT_OK(message.AddInt8("before", 1));
    std::vector<MessageRef> held; // so that the next Message needs a new slab, which cannot be had
    // Takes the free Messages out of the pool and keeps them; without this, the Add below would be
    // served from the pool and succeed.
    while (GetMessagePool().GetNumFreeObjects() > 0)
        held.push_back(ObtainMessage(0));
    {
        // Confined to this block so that allocation works again for the checks that follow.
        support::AllocationCounter counter;
        counter.FailAfter(0);
        // No data means one default item, which for "MSGG" is a new empty Message.
        EXPECT_EQ(message.AddData("m", kMessageTypeCode, nullptr, sizeof(MessageRef)), kOutOfMemory);
    }
    EXPECT_FALSE(message.HasName("m"));
    EXPECT_EQ(message.GetNumNames(), 1u);
}

// Tries both ways in, from characters and from a finished String. Having a String already does not
// help, because the field needs memory for its own text.
TEST(MessageFields, StringThatCannotBeStoredIsOutOfMemory)
{
    const char text[] = "a text longer than the inline buffer";
    const String value(text);
    Message message;
    ASSERT_OK(message.AddInt8("room", 0)); // the table has its slots, so only the String needs memory
    support::AllocationCounter counter;
    counter.FailAfter(0);
    EXPECT_EQ(message.AddData("s", kStringTypeCode, text, sizeof text), kOutOfMemory);
    EXPECT_EQ(message.AddString("s", value), kOutOfMemory);
    EXPECT_FALSE(message.HasName("s"));
}

// Seven fields fill the first table, so the eighth has to enlarge it. The empty destination has no
// table yet and fails on its first field in the same way.
TEST(MessageFields, FieldTableThatCannotGrowIsOutOfMemory)
{
    Message message;
    for (int i = 0; i < 7; ++i)
        ASSERT_OK(message.AddInt32(String("f%1").Arg(i), i));
    support::AllocationCounter counter;
    counter.FailAfter(0);
    EXPECT_EQ(message.AddInt32("eighth", 8), kOutOfMemory);
    Message destination;
    EXPECT_EQ(message.CopyName("f1", destination, "g"), kOutOfMemory);
    EXPECT_EQ(message.MoveName("f1", destination, "g"), kOutOfMemory);
    // The move must take the field out of the source only once the destination has it; after a
    // failure the source is still complete.
    EXPECT_TRUE(message.HasName("f1"));
}

// Copy, move and whole-Message copy all have to duplicate the text, and each must give up the
// field entirely if that fails.
TEST(MessageFields, FieldWhoseStringCannotBeCopiedIsNotCopiedOrMoved)
{
    const String text("a text longer than the inline buffer");
    Message source;
    ASSERT_OK(source.AddString("s", text));
    Message destination;
    ASSERT_OK(destination.AddInt8("room", 0)); // the table has its slots, so only the String needs memory
    {
        support::AllocationCounter counter;
        counter.FailAfter(0);
        EXPECT_EQ(source.CopyName("s", destination, "t"), kOutOfMemory);
        EXPECT_EQ(source.MoveName("s", destination, "t"), kOutOfMemory);
        // A constructor has no status to return, so the missing field is the only sign that the
        // copy is incomplete.
        const Message copy = source;
        EXPECT_FALSE(copy.HasName("s")); // left out, never present and empty
    }
    EXPECT_FALSE(destination.HasName("t"));
    String found;
    ASSERT_OK(source.FindString("s", 0, found));
    EXPECT_EQ(found, text);
}

// Copying a whole Message gives it lists of its own, while nested Messages stay the same objects
// in both. A change made inside a nested Message is therefore seen through either one.
TEST(MessageCopies, ShareNestedObjectsButNotLists)
{
    Message original(1);
    ASSERT_OK(original.AddInt32("n", 1));
    ASSERT_OK(original.AddInt32("n", 2));
    const MessageRef nested = ObtainMessage(2);
    ASSERT_OK(original.AddMessage("m", nested));

    Message copy = original;
    ASSERT_OK(copy.AddInt32("n", 3));
    EXPECT_EQ(Int32s(original, "n"), (std::vector<int32_t>{1, 2}));
    MessageRef found;
    ASSERT_OK(copy.FindMessage("m", 0, found));
    EXPECT_EQ(found, nested);

    Message shared;
    // CopyName, unlike a whole copy, shares the list. The 4 added under "k" in the other Message
    // turns up under "n" in the original, so a caller who wants independence has to copy the
    // Message.
    ASSERT_OK(original.CopyName("n", shared, "k"));
    ASSERT_OK(shared.AddInt32("k", 4));
    EXPECT_EQ(Int32s(original, "n"), (std::vector<int32_t>{1, 2, 4}));
}

// Assignment drops the old fields of `outer`, and with them the last reference to the Message
// being copied. The source must be kept alive until the copy is finished, however deep it lies and
// whether it came from a pool or from new.
TEST(MessageCopies, AssignFromItsOwnNestedMessageCopiesItAndLetsItGo)
{
    // The outer Message holds the only counted reference to the source; the caller has it by plain pointer.
    enum class Place
    {
        Nested,
        NestedMadeWithNew,
        TwoDeep,
        SecondOfAList
    };
    for (const Place place : {Place::Nested, Place::NestedMadeWithNew, Place::TwoDeep, Place::SecondOfAList})
    {
        SCOPED_TRACE(static_cast<int>(place));
        // Compared as a difference, since other tests may have left objects in use.
        const uint32_t pooledBefore = GetMessagePool().GetNumObjectsInUse();
        {
            Message outer(1);
            MessageRef source = place == Place::NestedMadeWithNew ? MessageRef(new Message(2)) : ObtainMessage(2);
            ASSERT_OK(source->AddString("s", "inner"));
            if (place == Place::TwoDeep)
            {
                // This reference ends with the block, which leaves `outer` holding the middle
                // Message and the middle one holding the source.
                MessageRef middle = ObtainMessage(3);
                ASSERT_OK(middle->AddMessage("m", source));
                ASSERT_OK(outer.AddMessage("m", middle));
            }
            else
            {
                if (place == Place::SecondOfAList)
                {
                    ASSERT_OK(outer.AddMessage("m", ObtainMessage(4)));
                }
                ASSERT_OK(outer.AddMessage("m", source));
            }
            const Message* inner = source.GetItemPointer();
            // From here on `inner` is valid only as long as `outer` keeps its field "m".
            source.Reset();

            outer = *inner;
            EXPECT_EQ(outer.what, 2U);
            // Left over only if the assignment merged the fields instead of replacing them.
            EXPECT_FALSE(outer.HasName("m"));
            String found;
            ASSERT_OK(outer.FindString("s", 0, found));
            EXPECT_EQ(found, "inner");
        }
        EXPECT_EQ(GetMessagePool().GetNumObjectsInUse(), pooledBefore); // the held source went back with the rest
    }
}

TEST(MessageCopies, CloneThatCannotCopyAListKeepsSharingIt)
{
    Message original;
    for (int32_t i = 0; i < 10; ++i)
        ASSERT_OK(original.AddInt32("n", i));
    Message copy;
    ASSERT_OK(copy.AddInt8("z", 0)); // so that the copy has its table, and the pool a list to give
    // A first copy with memory available sets things up; the second one, below, then fails only
    // for want of room for the ten items.
    copy = original;
    {
        support::AllocationCounter counter;
        counter.FailAfter(0);
        copy = original;
    }
    // The copy could not get a private list, so it shares the original's rather than losing the items.
    EXPECT_EQ(Int32s(copy, "n").size(), 10u);
    EXPECT_TRUE(copy == original);
}

// The counterpart with items that need memory of their own. Checking only that a list was obtained
// is not enough; each item's copy has to have worked too.
TEST(MessageCopies, CloneThatCannotCopyItsStringsKeepsSharingTheList)
{
    const String first("a first text longer than the inline buffer");
    const String second("a second text longer than the inline buffer");
    Message original;
    ASSERT_OK(original.AddString("s", first));
    ASSERT_OK(original.AddString("s", second));
    Message copy;
    copy = original; // so that the copy has its table, and the pool a list to give
    {
        support::AllocationCounter counter;
        counter.FailAfter(0);
        copy = original;
    }
    // The list's slots need no memory but its Strings do: a clone with empty Strings must not pass for a copy.
    String found;
    ASSERT_OK(copy.FindString("s", 0, found));
    EXPECT_EQ(found, first);
    ASSERT_OK(copy.FindString("s", 1, found));
    EXPECT_EQ(found, second);
    EXPECT_TRUE(copy == original);
}

// Moving onto a name that exists replaces that field, its type included, and keeps its position
// among the others.
TEST(MessageCopies, MoveNameReplacesAFieldInItsPlace)
{
    Message source;
    ASSERT_OK(source.AddInt32("a", 1));
    // Source and destination are the same field. Clearing the destination before taking the items
    // would lose them.
    ASSERT_OK(source.MoveName("a", source, "a"));
    EXPECT_TRUE(source.HasName("a"));

    Message destination;
    ASSERT_OK(destination.AddString("x", "first"));
    ASSERT_OK(destination.AddString("y", "second"));
    ASSERT_OK(source.MoveName("a", destination, "x"));
    EXPECT_FALSE(source.HasName("a"));
    MessageFieldIterator it(destination);
    EXPECT_EQ(it.GetFieldName(), "x");
    // The field was a string before the move, so the type code must have come along with the item.
    EXPECT_EQ(it.GetField().TypeCode(), kInt32TypeCode);
    EXPECT_EQ(source.MoveName("a", destination, "z"), kDataNotFound);
}

TEST(MessageEquality, IgnoresFieldOrderButNotWhatOrItems)
{
    Message a(1);
    Message b(1);
    ASSERT_OK(a.AddInt32("x", 1));
    ASSERT_OK(a.AddString("y", "s"));
    ASSERT_OK(b.AddString("y", "s"));
    ASSERT_OK(b.AddInt32("x", 1));
    EXPECT_TRUE(a == b);
    // Equal Messages must have equal checksums, so the checksum may not depend on field order
    // either.
    EXPECT_EQ(a.CalculateChecksum(), b.CalculateChecksum());
    b.what = 2;
    EXPECT_FALSE(a == b);

    Message withNaN;
    ASSERT_OK(withNaN.AddFloat("f", std::numeric_limits<float>::quiet_NaN()));
    // NaN is unequal to itself, yet a Message compared with itself is equal. The copy on the next
    // line is compared item by item and so differs.
    EXPECT_TRUE(withNaN == withNaN);
    EXPECT_FALSE(Message(withNaN) == withNaN);
}

// The iterator has to skip at construction as well as on Advance; with no field of the wanted type
// it has no data from the start.
TEST(MessageFieldIteration, SkipOtherTypesStandsOnlyOnTheWantedType)
{
    Message message;
    ASSERT_OK(message.AddInt32("a", 1));
    ASSERT_OK(message.AddString("b", "x"));
    ASSERT_OK(message.AddInt32("c", 2));
    std::vector<String> names;
    for (MessageFieldIterator it(message, kInt32TypeCode); it.HasData(); it.Advance())
        names.push_back(it.GetFieldName());
    EXPECT_EQ(names, (std::vector<String>{"a", "c"}));
    EXPECT_FALSE(MessageFieldIterator(message, kFloatTypeCode).HasData());
}

// CopyFrom flattens the source and reads the result into the target. Success therefore depends on
// whether the target accepts the source's type, and then on whether the bytes make a valid form.
TEST(Flattenables, CopyGoesThroughTheFormAndChecksTypes)
{
    Message message(7);
    ASSERT_OK(message.AddString("s", "text"));
    ByteBuffer buffer;
    ASSERT_OK(buffer.CopyFrom(message)); // a byte buffer accepts every type
    EXPECT_EQ(buffer.GetNumBytes(), message.FlattenedSize());

    Message rebuilt;
    ASSERT_OK(rebuilt.CopyFrom(buffer)); // and a Message accepts raw bytes
    EXPECT_TRUE(rebuilt == message);
    // Copying onto itself must succeed without clearing the contents it is about to read.
    ASSERT_OK(rebuilt.CopyFrom(rebuilt));

    ByteBuffer garbage;
    ASSERT_OK(garbage.SetBuffer(3, reinterpret_cast<const uint8_t*>("abc")));
    EXPECT_EQ(rebuilt.CopyFrom(garbage), kBadArgument); // too short to be a Message
    const auto list = ostrum_message_imp::CreateDataArray(kInt32TypeCode);
    // A list of int32s is flattenable too, but its type is neither a Message nor raw bytes, so it
    // is refused by type before its bytes matter.
    EXPECT_EQ(rebuilt.CopyFrom(*list), kTypeMismatch);
}

// The form passes through a temporary, and one of up to 256 bytes needs no allocation. Testing 256
// and 257 fixes the limit exactly, so changing the size of that temporary means changing this
// test.
TEST(Flattenables, CopyOfUpTo256BytesUsesNoHeap)
{
    for (const uint32_t size : {256u, 257u})
    {
        ByteBuffer source;
        ASSERT_OK(source.SetBuffer(size, nullptr));
        Message target;
        // Starts after the source has its buffer. The status of the copy is ignored, as only the
        // allocations count here.
        support::AllocationCounter counter;
        (void)target.CopyFrom(source);
        EXPECT_EQ(counter.GetCount() > 0, size > 256) << size;
    }
}

} // namespace
} // namespace ostrum

namespace ostrum
{
namespace
{

// Only a read can produce a field with no items, since removal drops the name. Finding, writing,
// printing, copying, comparing and hashing must all cope with it.
TEST(MessageFields, EmptyListsFromTheReaderTakeEveryOperation)
{
    // 'PM00', what 1, one entry: "n", "LONG", no data.
    const uint8_t form[] = {0x30, 0x30, 0x4D, 0x50, 1, 0,    0,    0,    1,    0, 0, 0, 2,
                            0,    0,    0,    'n',  0, 0x47, 0x4E, 0x4F, 0x4C, 0, 0, 0, 0};
    const MessageRef message = ObtainMessage(form, sizeof form);
    ASSERT_TRUE(message);
    int32_t value = 0;
    EXPECT_EQ(message->FindInt32("n", 0, value), kDataNotFound);
    EXPECT_EQ(message->GetNumValuesInName("n"), 0u);
    // The empty field still takes its full entry: 12 bytes of header and 14 of name length, name,
    // type code and data length make 26.
    EXPECT_EQ(message->FlattenedSize(), sizeof form);
    EXPECT_FALSE(message->ToString().IsEmpty());
    const Message copy = *message;
    EXPECT_TRUE(copy == *message);
    EXPECT_EQ(copy.CalculateChecksum(), message->CalculateChecksum());

    // The existing empty list takes the new item, and removing that item again drops the field
    // like any other.
    ASSERT_OK(message->AddInt32("n", 4));
    EXPECT_EQ(Int32s(*message, "n"), (std::vector<int32_t>{4}));
    ASSERT_OK(message->RemoveData("n", 0));
    EXPECT_FALSE(message->HasName("n"));
}

} // namespace
} // namespace ostrum
