/*
 * Checks a list of values that can loop and can report a size other than the number it stores.
 * Letters and Delivered turn the delivered sequence into text, which makes the looping rules
 * readable in a table. The other tests cover the byte form, its truncations, lists nested inside
 * values up to and beyond the depth limit, and random lists sent through an archive and then
 * altered bit by bit. Stored values, loop index and reported size are separate properties: the
 * last two shape iteration, while flattening keeps the stored values whole.
 */
#include "SetTestSupport.h"

#include "ostrum/message/ByteBuffer.h"
#include "zentcommon/controlpoints/ControlPointValue.h"
#include "zentcommon/controlpoints/sets/ListValueSet.h"
#include "zentcommon/controlpoints/sets/SetFactories.h"

#include <random>
#include <string>

namespace zentcommon
{
namespace
{

using support::Bytes;
using support::Hex;
using support::Join;
using test::Flattened;

ControlPointValue Int(int32_t n)
{
    ControlPointValue value;
    value.SetInt32(n);
    return value;
}

// Stores a to e as character codes, so that the delivered values can be read as a string.
ListValueSet Letters(int32_t loopIndex, int32_t reportedSize)
{
    ListValueSet set;
    for (int32_t n = 0; n < 5; ++n)
        (void)set.GetValues().Append(Int('a' + n));
    set.SetLoopIndex(loopIndex);
    set.SetReportedSize(reportedSize);
    return set;
}

// The limit is needed because a non-empty list without a reported size repeats without end, so
// waiting for null would not finish.
std::string Delivered(const IControlPointValueSet& set, size_t limit = 14)
{
    std::string text;
    ValueSetIterator cursor;
    EXPECT_OK(set.GetIterator(cursor));
    while (text.size() < limit)
    {
        const ControlPointValue* value = cursor->GetNextValue();
        if (!value)
            break;
        text += static_cast<char>(value->GetInt32());
    }
    return text;
}

TEST(ListValueSet, LoopIndexAndReportedSizeShapeTheDeliveredSequence)
{
    struct Case
    {
        int32_t loopIndex;
        int32_t reportedSize;
        const char* expected;
        uint32_t size;
    };
    // After the last value, iteration goes on at the loop index. A negative index counts from the
    // end: -2 with five values means 5 - 2 = 3, so "de" repeats. Indices out of range are clamped,
    // -6 and -100 to the first value and 9 to the last. A reported size of 0 or more cuts the
    // sequence, as in "abcdecd" for loop index 2 and size 7, and is also what GetSize returns;
    // with -1 GetSize counts the stored values.
    const Case cases[] = {
        {-1, -1, "abcdeeeeeeeeee", 5},
        {2, -1, "abcdecdecdecde", 5},
        {-2, -1, "abcdededededed", 5},
        {-6, -1, "abcdeabcdeabcd", 5},
        {-100, -1, "abcdeabcdeabcd", 5},
        {9, -1, "abcdeeeeeeeeee", 5},
        {2, 7, "abcdecd", 7},
        {-1, 3, "abc", 3},
        {-1, 0, "", 0},
    };
    for (const Case& c : cases)
    {
        const ListValueSet set = Letters(c.loopIndex, c.reportedSize);
        EXPECT_EQ(Delivered(set), c.expected) << c.loopIndex << " " << c.reportedSize;
        uint32_t size = 0;
        EXPECT_OK(set.GetSize(size));
        EXPECT_EQ(size, c.size);
    }

    // With nothing stored there is nothing to repeat, so the iterator ends at once. One stored
    // value is enough to go on endlessly.
    ListValueSet set;
    EXPECT_EQ(Delivered(set), "");
    (void)set.GetValues().Append(Int('z'));
    EXPECT_EQ(Delivered(set), "zzzzzzzzzzzzzz");

    ListValueSet looping = Letters(2, -1);
    ValueSetIterator cursor;
    ASSERT_OK(looping.GetIterator(cursor));
    // Six reads deliver a, b, c, d, e and c, so the clone is taken inside the loop. Reading d from
    // it must not move the original cursor.
    for (int i = 0; i < 6; ++i)
        (void)cursor->GetNextValue();
    ValueSetIterator clone = cursor->Clone();
    ASSERT_TRUE(clone);
    EXPECT_EQ(clone->GetNextValue()->GetInt32(), 'd');
    EXPECT_EQ(cursor->GetNextValue()->GetInt32(), 'd');
}

TEST(ListValueSet, FlattensEveryStoredValueWhateverItReports)
{
    ListValueSet set;
    for (int32_t n : {1, 2, 3, 3, 3})
        (void)set.GetValues().Append(Int(n));
    set.SetLoopIndex(2);
    set.SetReportedSize(3);
    // Loop index 2, reported size 3, count 5, then the values. 1, 2 and the first 3 are written
    // out, and the closing 81 stands for the two further 3s. The reported size of 3 does not
    // shorten the form.
    const Bytes expected = Hex("02 00 00 00 03 00 00 00 05 00 00 00"
                               "23 01 00 00 00 23 02 00 00 00 23 03 00 00 00 81");
    EXPECT_EQ(Flattened(set), expected);

    ListValueSet read;
    ASSERT_OK(read.Unflatten(expected.data(), static_cast<uint32_t>(expected.size())));
    EXPECT_EQ(read.GetLoopIndex(), 2);
    EXPECT_EQ(read.GetReportedSize(), 3);
    ASSERT_EQ(read.GetValues().GetNumItems(), 5u);
    EXPECT_EQ(read.GetValues()[4].GetInt32(), 3);
    EXPECT_EQ(Flattened(read), expected);
    EXPECT_EQ(read.HashCode(), set.HashCode());

    // Lists that differ in one parameter alone must hash differently, as they deliver different
    // sequences.
    ListValueSet other = set;
    other.SetReportedSize(4);
    EXPECT_NE(other.HashCode(), set.HashCode());
    other = set;
    other.SetLoopIndex(1);
    EXPECT_NE(other.HashCode(), set.HashCode());
}

TEST(ListValueSet, ShortFormsReadAsEmptyListsAndEveryOtherTruncationFails)
{
    // Loop index 2, reported size 3, count 3, one string, and 81 for its two repetitions: 18 bytes
    // in all.
    const Bytes form = Hex("02 00 00 00 03 00 00 00 03 00 00 00 24 'abc' 00 81");
    for (size_t length = 0; length < form.size(); ++length)
    {
        // Filled beforehand, so that values or parameters surviving from before the read would be
        // noticed.
        ListValueSet set = Letters(4, 4);
        const status_t status = set.Unflatten(form.data(), static_cast<uint32_t>(length));
        // The two parameters are taken together: with 4 to 7 bytes the loop index is complete, yet
        // both go back to -1.
        if (length < 8)
        {
            EXPECT_OK(status) << length;
            EXPECT_EQ(set.GetLoopIndex(), -1);
            EXPECT_EQ(set.GetReportedSize(), -1);
        }
        else if (length < 12)
        {
            // Too short for a count: an empty list.
            EXPECT_OK(status);
            EXPECT_EQ(set.GetLoopIndex(), 2);
        }
        else
            EXPECT_TRUE(status.IsError()) << length;
        // Covers both short ranges. From 12 bytes on the count of 3 is known, so values that are
        // missing become an error.
        if (length < 12)
        {
            EXPECT_TRUE(set.GetValues().IsEmpty());
        }
    }
}

TEST(ListValueSet, PrintsItsParametersAndValues)
{
    ListValueSet set;
    (void)set.GetValues().Append(Int(5));
    (void)set.GetValues().Append(Int(6));
    const std::string text = set.ToString().GetCharacters();
    // A search from the back that may begin no later than position 0 matches just at the start of
    // the text.
    EXPECT_EQ(text.rfind("ListValueSet(-1,-1): [sub0={", 0), 0u) << text;
    EXPECT_NE(text.find("} sub1={"), std::string::npos) << text;
    EXPECT_EQ(text.back(), ']');
}

// A list value: header 0x2A, the set's size, then its form.
Bytes ListValue(const Bytes& setForm)
{
    const auto size = static_cast<uint32_t>(setForm.size());
    return Join(
        {Hex("2A"), Bytes{uint8_t(size), uint8_t(size >> 8), uint8_t(size >> 16), uint8_t(size >> 24)}, setForm});
}

TEST(ListValueSet, AListValueReadsIntoAListSetAndWritesBackTheSameBytes)
{
    // 21 01 is the boolean true and 80 repeats it once, which makes the two values counted. The
    // list takes 15 bytes and 20 with its header and size; the outer value is 5 + 12 + 5 + 20 = 42
    // bytes.
    const Bytes inner = ListValue(Hex("FF FF FF FF FF FF FF FF 02 00 00 00 21 01 80"));
    const Bytes outer = ListValue(Join({Hex("01 00 00 00 FF FF FF FF 02 00 00 00 23 07 00 00 00"), inner}));
    ControlPointValue value;
    uint32_t consumed = 0;
    ASSERT_OK(value.Unflatten(outer.data(), static_cast<uint32_t>(outer.size()), &consumed));
    // A value may be followed by others, so the reader has to report where it ended.
    EXPECT_EQ(consumed, outer.size());
    ASSERT_EQ(value.GetType(), CPV_TYPE_LIST);
    const auto* list = dynamic_cast<const ListValueSet*>(value.GetListValueSet().GetItemPointer());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetLoopIndex(), 1);
    ASSERT_EQ(list->GetValues().GetNumItems(), 2u);
    EXPECT_EQ(list->GetValues()[0].GetInt32(), 7);
    const auto* nested = dynamic_cast<const ListValueSet*>(list->GetValues()[1].GetListValueSet().GetItemPointer());
    ASSERT_NE(nested, nullptr);
    EXPECT_EQ(nested->GetValues().GetNumItems(), 2u);
    EXPECT_TRUE(nested->GetValues()[1].GetBool());
    EXPECT_EQ(Flattened(value), outer);

    // The reader is lenient with a short inner list, which reads as empty; any other cut fails and keeps the value.
    size_t numFailed = 0;
    for (size_t length = 1; length < outer.size(); ++length)
    {
        ControlPointValue truncated;
        // The marker 99 shows whether a failed read has touched the value.
        truncated.SetInt32(99);
        if (truncated.Unflatten(outer.data(), static_cast<uint32_t>(length)).IsSuccess())
            continue;
        ++numFailed;
        EXPECT_EQ(truncated.GetInt32(), 99) << length;
    }
    // A lower bound, since some cuts are accepted; it ensures that the loop has really met
    // failures.
    EXPECT_GE(numFailed, 12u);
}

TEST(ListValueSet, DeeplyNestedListsFailAtTheNestingLimitWithoutRecursingFurther)
{
    // Innermost first: an unset value, wrapped in lists of one value each.
    constexpr int kLevels = 100000;
    // Holds the full size of the value at each level. A level adds 17 bytes, made of a header, a
    // 4-byte size and 12 bytes of list parameters and count, so the outermost value has 17 *
    // 100000 + 1 bytes.
    std::vector<uint32_t> sizes(kLevels + 1);
    sizes[kLevels] = 1;
    // Runs from the inside out because a size includes the one below it. Having the sizes first
    // lets the bytes be written in one pass from the outside.
    for (int level = kLevels - 1; level >= 0; --level)
        sizes[level] = 1 + 4 + 12 + sizes[level + 1];
    Bytes bytes;
    bytes.reserve(sizes[0]);
    for (int level = 0; level < kLevels; ++level)
    {
        // The size field covers the list form and leaves out the header byte and the field itself.
        const uint32_t setSize = sizes[level] - 5;
        const Bytes head = Join(
            {Hex("2A"), Bytes{uint8_t(setSize), uint8_t(setSize >> 8), uint8_t(setSize >> 16), uint8_t(setSize >> 24)},
             Hex("FF FF FF FF FF FF FF FF 01 00 00 00")});
        bytes.insert(bytes.end(), head.begin(), head.end());
    }
    bytes.push_back(0x20);

    ControlPointValue value;
    value.SetInt32(5);
    // A reader recursing through 100000 levels could exhaust the stack. It has to give up with an
    // error and keep the earlier value.
    EXPECT_EQ(value.Unflatten(bytes.data(), static_cast<uint32_t>(bytes.size())), kError);
    EXPECT_EQ(value.GetInt32(), 5);

    // Within the limit, the same shape reads.
    const size_t shallow = bytes.size() - (kLevels - 60) * 17;
    Bytes few(bytes.end() - static_cast<ptrdiff_t>(shallow), bytes.end());
    ASSERT_OK(value.Unflatten(few.data(), static_cast<uint32_t>(few.size())));
    EXPECT_EQ(value.GetType(), CPV_TYPE_LIST);
}

TEST(ListValueSet, RandomListsSurviveTheirArchiveAndSeededMutationsDeliverNothingUnsound)
{
    std::mt19937 random(1234);
    for (int round = 0; round < 200; ++round)
    {
        ListValueSet set;
        // Loop indices run from -4 to 4 and reported sizes from -2 to 6, so short lists meet
        // values that are out of range.
        set.SetLoopIndex(static_cast<int32_t>(random() % 9) - 4);
        set.SetReportedSize(static_cast<int32_t>(random() % 9) - 2);
        const uint32_t count = random() % 40;
        for (uint32_t i = 0; i < count; ++i)
        {
            ControlPointValue value;
            // The values come from a small choice, which makes equal neighbours frequent and puts
            // the repetition bytes to use.
            switch (random() % 4)
            {
                case 0: value.SetInt32(static_cast<int32_t>(random() % 3)); break;
                case 1: value.SetFloat(-1.0f); break;
                case 2: (void)value.SetString(String(std::string(random() % 12, 'x').c_str())); break;
                default: value.ts = static_cast<int64_t>(random() % 2); break;
            }
            (void)set.GetValues().Append(value);
        }

        Message archive;
        ASSERT_OK(set.SaveToArchive(archive));
        const Ref<IControlPointValueSet> restored = GetControlPointValueSetFactory().GetControlPointValueSet(archive);
        ASSERT_TRUE(restored);
        // Compares bytes rather than delivered values, because a looping list delivers without
        // end.
        EXPECT_EQ(Flattened(*restored), Flattened(set));
        EXPECT_EQ(restored->HashCode(), set.HashCode());

        Bytes form = Flattened(set);
        for (int mutation = 0; mutation < 20 && !form.empty(); ++mutation)
        {
            // Starts from the intact form each time, so that a single flipped bit is tested and
            // changes do not add up.
            Bytes mutated = form;
            mutated[random() % mutated.size()] ^= static_cast<uint8_t>(1u << (random() % 8));
            ListValueSet read;
            // A changed form may be refused. If it is accepted, writing and reading it again must
            // settle on the same bytes. The comparison is not with the mutated bytes, as the
            // lenient reader can accept a form it would write differently.
            if (read.Unflatten(mutated.data(), static_cast<uint32_t>(mutated.size())).IsSuccess())
            {
                ListValueSet again;
                const Bytes reflattened = Flattened(read);
                EXPECT_OK(again.Unflatten(reflattened.data(), static_cast<uint32_t>(reflattened.size())));
                EXPECT_EQ(Flattened(again), reflattened);
            }
        }
    }
}

} // namespace
} // namespace zentcommon
