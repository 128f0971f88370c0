/*
 * Checks the string, raw-data, existence, nested-message and combining filters in three ways: by
 * their verdicts, by the exact fields and bytes they save, and by what happens when archives are
 * wrong, too deep or random. Verdict tables set up one filter and one Message per row. Archive
 * cases follow the path from SaveToArchive through the flattened bytes to RebuildQueryFilter,
 * where the type code picks the class. The last case joins both: random trees make the whole trip,
 * and the original and the rebuilt filter have to agree on random Messages.
 */
#include "ostrum/matching/QueryFilter.h"
#include "ostrum/matching/MultiQueryFilters.h"
#include "ostrum/matching/NumericQueryFilter.h"
#include "ostrum/matching/ValueQueryFilters.h"
#include "ostrum/message/ByteBuffer.h"

#include "FilterTestSupport.h"
#include "support/StatusMatchers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <random>

namespace ostrum
{
namespace
{

using ::testing::ElementsAre;

// Operators read with the item on the left: kStartsWith asks whether the item starts with the
// value, kIsStartOf whether the item is the start of the value.
TEST(StringQueryFilter, OperatorsCompareBytesAsTheProcessorDoes)
{
    using enum StringOperator;
    // Bytes compare unsigned: 0xE9 is 233, above 'z' at 122, where a signed char would be
    // negative. Ignoring case folds ASCII letters only, so 0xC9 and 0xE9 stay different. Empty
    // text is contained in "a" but not in empty text. A regular expression may match in the middle
    // of the item, one that does not compile matches nothing, and an unknown operator matches
    // nothing either.
    const struct
    {
        StringOperator op;
        const char* item; // null: the message lacks the field
        const char* value;
        bool matches;
    } cases[] = {
        {kEqual, "abc", "abc", true},
        {kEqual, "abc", "abcd", false},
        {kEqual, nullptr, "", false},
        {kLess, "abc", "abd", true},
        {kLess, "ab", "abc", true},
        {kLess, "\xE9", "z", false},
        {kGreater, "abd", "abc", true},
        {kLessOrEqual, "abc", "abc", true},
        {kGreaterOrEqual, "abb", "abc", false},
        {kNotEqual, "abc", "abd", true},
        {kStartsWith, "abcdef", "abc", true},
        {kEndsWith, "abcdef", "def", true},
        {kEndsWith, "ef", "def", false},
        {kContains, "abcdef", "cd", true},
        {kContains, "", "", false},
        {kContains, "a", "", true},
        {kIsStartOf, "ab", "abc", true},
        {kIsEndOf, "bc", "abc", true},
        {kIsContainedIn, "b", "abc", true},
        {kIsContainedIn, "", "", false},
        {kIsContainedIn, "", "a", true},
        {kEqualIgnoreCase, "ABC", "abc", true},
        {kEqualIgnoreCase, "\xC9", "\xE9", false},
        {kLessIgnoreCase, "ABC", "abd", true},
        {kGreaterIgnoreCase, "b", "A", true},
        {kLessOrEqualIgnoreCase, "ABC", "abc", true},
        {kGreaterOrEqualIgnoreCase, "ABC", "abd", false},
        {kNotEqualIgnoreCase, "ABC", "abc", false},
        {kStartsWithIgnoreCase, "ABCDEF", "abc", true},
        {kEndsWithIgnoreCase, "ABCDEF", "def", true},
        {kContainsIgnoreCase, "ABCDEF", "cd", true},
        {kContainsIgnoreCase, "", "", false},
        // The processor compares these three with case counting, whatever their neighbours do.
        {kIsStartOfCaseCounts, "AB", "abc", false},
        {kIsStartOfCaseCounts, "ab", "abc", true},
        {kIsEndOfCaseCounts, "BC", "abc", false},
        {kIsContainedInCaseCounts, "B", "abc", false},
        {kIsContainedInCaseCounts, "b", "abc", true},
        {kMatchesSimplePattern, "cue7", "cue<1-9>", false},
        {kMatchesSimplePattern, "cue7", "cue?", true},
        {kMatchesRegularExpression, "xcue7y", "cue[0-9]", true},
        {kMatchesRegularExpression, "anything", "(", false},
        {kNumOperators, "a", "a", false},
        {static_cast<StringOperator>(255), "a", "a", false},
    };
    for (const auto& c : cases)
    {
        StringQueryFilter filter;
        filter.fieldName = "s";
        filter.value = c.value;
        filter.op = static_cast<uint8_t>(c.op);
        Message message;
        // A null item leaves the Message without the field, which differs from an empty string:
        // with kEqual and an empty value the absent item still fails.
        if (c.item)
        {
            ASSERT_OK(message.AddString("s", c.item));
        }
        EXPECT_EQ(Verdict(filter, message), c.matches)
            << "operator " << int(c.op) << " item '" << (c.item ? c.item : "(absent)") << "' value '" << c.value << "'";
        // Pattern operators can keep a compiled matcher inside the filter, so the second call
        // takes another route than the first. For the pattern "(" the failed compile must not
        // become a match on that route.
        EXPECT_EQ(Verdict(filter, message), c.matches) << "a kept matcher answers alike";
    }
}

TEST(StringQueryFilter, DefaultStandsInForAnAbsentItemAtTheIndex)
{
    StringQueryFilter filter;
    filter.fieldName = "s";
    // The index counts items within the field: here item 1 is "x" and item 0 is "y".
    filter.index = 1;
    filter.value = "x";
    Message message;
    ASSERT_OK(message.AddString("s", "y"));
    ASSERT_OK(message.AddString("s", "x"));
    EXPECT_TRUE(Verdict(filter, message));
    Message short_;
    // The only "x" is at index 0, so index 1 is absent. The filter does not fall back to another
    // item; only the default can stand in.
    ASSERT_OK(short_.AddString("s", "x"));
    EXPECT_FALSE(Verdict(filter, short_));
    filter.assumeDefault = true;
    filter.defaultValue = "x";
    EXPECT_TRUE(Verdict(filter, short_));
}

TEST(RawDataQueryFilter, OperatorsCompareTheItemsBytes)
{
    using enum RawDataOperator;
    // Bytes are compared from the left and length matters only when one side is the start of the
    // other: {1, 2} is less than {1, 2, 3}, but {0xFF} is greater than {1, 0} because the first
    // byte decides.
    const struct
    {
        RawDataOperator op;
        std::vector<uint8_t> item;
        std::vector<uint8_t> value;
        bool matches;
    } cases[] = {
        {kEqual, {1, 2}, {1, 2}, true},
        {kEqual, {1, 2}, {1, 2, 3}, false},
        {kLess, {1, 2}, {1, 2, 3}, true},
        {kGreater, {1, 2}, {1, 2, 3}, false},
        {kLess, {0xFF}, {0x01, 0x00}, false},
        {kLessOrEqual, {1, 2}, {1, 2}, true},
        {kGreaterOrEqual, {1, 3}, {1, 2, 9}, true},
        {kNotEqual, {1, 2}, {1, 2}, false},
        {kStartsWith, {1, 2, 3}, {1, 2}, true},
        {kStartsWith, {1}, {1, 2}, false},
        {kEndsWith, {1, 2, 3}, {2, 3}, true},
        {kContains, {1, 2, 3}, {2}, true},
        {kContains, {1, 2, 3}, {4}, false},
        {kIsStartOf, {1, 2}, {1, 2, 3}, true},
        {kIsEndOf, {2, 3}, {1, 2, 3}, true},
        {kIsContainedIn, {2}, {1, 2, 3}, true},
        {kIsContainedIn, {4}, {1, 2, 3}, false},
        {kNumOperators, {1}, {1}, false},
    };
    for (const auto& c : cases)
    {
        RawDataQueryFilter filter;
        filter.fieldName = "r";
        filter.op = static_cast<uint8_t>(c.op);
        filter.value = ConstBytes(static_cast<uint32_t>(c.value.size()), c.value.data());
        Message message;
        ASSERT_OK(message.AddData("r", kRawDataTypeCode, c.item.data(), static_cast<uint32_t>(c.item.size())));
        EXPECT_EQ(Verdict(filter, message), c.matches) << "operator " << int(c.op);
    }
}

TEST(RawDataQueryFilter, ReadsAnyItemsBytesAndTheDefault)
{
    RawDataQueryFilter filter;
    filter.fieldName = "s";
    // Three bytes, because the literal's closing NUL belongs to the value; with two, equality with
    // a stored string would fail.
    filter.value = ConstBytes(3, "ab");
    Message message;
    ASSERT_OK(message.AddString("s", "ab"));
    EXPECT_TRUE(Verdict(filter, message)) << "a string's bytes are its characters and their NUL";
    filter.index = 5;
    EXPECT_TRUE(Verdict(filter, message)) << "the first item is compared, whatever the index";
    // With a type code set, an item of another type counts as absent. The default below then takes
    // its place, and for this filter having a default buffer is enough, with no separate flag.
    filter.valueTypeCode = kRawDataTypeCode;
    EXPECT_FALSE(Verdict(filter, message)) << "the item has the wrong type";
    filter.defaultValue = ConstBytes(3, "ab");
    EXPECT_TRUE(Verdict(filter, message));
    // The default alone cannot match: it replaces the item, not the value it is compared with.
    filter.value.Reset();
    EXPECT_FALSE(Verdict(filter, message)) << "without a value nothing matches";
}

TEST(ValueExistsQueryFilter, LooksAtTheFirstItemOfTheTypeWhateverTheIndex)
{
    Message message;
    ASSERT_OK(message.AddInt32("n", 1));
    const struct
    {
        const char* fieldName;
        uint32_t typeCode;
        bool matches;
    } cases[] = {{"n", kAnyTypeCode, true},
                 {"n", kInt32TypeCode, true},
                 {"n", kStringTypeCode, false},
                 {"m", kAnyTypeCode, false}};
    // Index 3 is beyond the single item in "n", yet the first two rows match, so the index plays
    // no part in this check.
    for (const auto& c : cases)
    {
        ValueExistsQueryFilter filter;
        filter.fieldName = c.fieldName;
        filter.valueTypeCode = c.typeCode;
        filter.index = 3;
        EXPECT_EQ(Verdict(filter, message), c.matches) << c.fieldName << " " << c.typeCode;
    }
}

// --- Archives
// ---------------------------------------------------------------------------------------------------------

TEST(QueryFilterArchive, FieldsAreWrittenAsTheProcessorReadsThem)
{
    // A maximum equal to the minimum is left out, so the range 5 to 5 is saved as "min" alone, and
    // the initial range writes no field at all.
    WhatCodeQueryFilter whatCode(5, 5);
    Message expected(kWhatCodeFilterTypeCode);
    ASSERT_OK(expected.AddInt32("min", 5));
    EXPECT_EQ(SavedArchive(whatCode), expected);
    EXPECT_THAT(FieldNames(SavedArchive(WhatCodeQueryFilter())), ElementsAre());

    // Each property is moved off its initial value so that it shows up in the archive. The default
    // becomes a second "val" item, as in the numeric filters.
    StringQueryFilter text;
    text.fieldName = "name";
    text.index = 2;
    text.value = "v";
    text.op = 24;
    text.assumeDefault = true;
    text.defaultValue = "d";
    expected = Message(kStringFilterTypeCode);
    ASSERT_OK(expected.AddInt32("idx", 2));
    ASSERT_OK(expected.AddString("fn", "name"));
    ASSERT_OK(expected.AddString("val", "v"));
    ASSERT_OK(expected.AddString("val", "d"));
    ASSERT_OK(expected.AddInt8("op", 24));
    EXPECT_EQ(SavedArchive(text), expected);
    // Besides the contents, the order of the fields is fixed, which matters because it carries
    // over into the flattened bytes.
    EXPECT_THAT(FieldNames(SavedArchive(text)), ElementsAre("idx", "fn", "val", "op"));

    // The field name is written even when empty, while index 0 is not. The type code is stored as
    // a signed 32-bit number, hence the cast.
    ValueExistsQueryFilter exists;
    exists.valueTypeCode = kInt32TypeCode;
    expected = Message(kValueExistsFilterTypeCode);
    ASSERT_OK(expected.AddString("fn", ""));
    ASSERT_OK(expected.AddInt32("type", static_cast<int32_t>(kInt32TypeCode)));
    EXPECT_EQ(SavedArchive(exists), expected);

    OrQueryFilter anyOf;
    ASSERT_TRUE(anyOf.children.Append(ConstQueryFilterRef(new WhatCodeQueryFilter(5, 5))));
    // The null child leaves no trace in the archive, so after a rebuild the filter has one child
    // fewer than before.
    ASSERT_TRUE(anyOf.children.Append(ConstQueryFilterRef()));
    // An or-filter saves under the minimum-threshold type code: at least one match is the same as
    // more than 0 matches.
    expected = Message(kMinimumThresholdFilterTypeCode);
    MessageRef kid = ObtainMessage(kWhatCodeFilterTypeCode);
    ASSERT_OK(kid->AddInt32("min", 5));
    ASSERT_OK(expected.AddMessage("kid", kid));
    ASSERT_OK(expected.AddInt32("min", 0));
    EXPECT_EQ(SavedArchive(anyOf), expected) << "one kid per non-null child, and the or-filter's threshold 0";

    // An empty value and an empty default are treated differently here: a value is written only if
    // it has bytes, a default as soon as its buffer has storage.
    RawDataQueryFilter raw;
    raw.op = 6;
    raw.value = ConstBytes(0);
    raw.defaultValue = ConstBytes(2, "xy");
    expected = Message(kRawDataFilterTypeCode);
    ASSERT_OK(expected.AddString("fn", ""));
    ASSERT_OK(expected.AddInt8("op", 6));
    ASSERT_OK(expected.AddData("def", kRawDataTypeCode, "xy", 2));
    EXPECT_EQ(SavedArchive(raw), expected) << "a value without bytes is not written";
    raw.defaultValue = ConstByteBufferRef(new ByteBuffer());
    EXPECT_THAT(FieldNames(SavedArchive(raw)), ElementsAre("fn", "op")) << "a default without storage is not written";
    // One byte is allocated and the size then set to 0 with the storage kept. The result is as
    // empty as the buffer before it, but it has storage, so "def" appears.
    ByteBufferRef emptyWithStorage(new ByteBuffer(1));
    ASSERT_OK(emptyWithStorage->SetNumBytes(0, true));
    raw.defaultValue = emptyWithStorage;
    EXPECT_THAT(FieldNames(SavedArchive(raw)), ElementsAre("fn", "op", "def"));
}

TEST(QueryFilterArchive, FlattenedFormIsTheMessageForm)
{
    const Message archive = SavedArchive(WhatCodeQueryFilter(5, 5));
    ByteBufferRef flat = FlattenToByteBuffer(archive);
    ASSERT_TRUE(flat);
    // Every number is 32 bits with the low byte first, which is why the codes read backwards in
    // the byte rows. The name length 4 counts "min" and its NUL; the second 4 is the size of the
    // data, which is the number 5.
    const std::vector<uint8_t> expected = {
        0x30, 0x30, 0x4D, 0x50,                                                 // 'PM00'
        0x30, 0x6C, 0x66, 0x71,                                                 // 'qfl0'
        0x01, 0x00, 0x00, 0x00,                                                 // one field
        0x04, 0x00, 0x00, 0x00, 'm',  'i',  'n',  0x00, 0x47, 0x4E, 0x4F, 0x4C, // "min", 'LONG'
        0x04, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00,
    };
    EXPECT_EQ(std::vector<uint8_t>(flat->GetBytes().begin(), flat->GetBytes().end()), expected);
}

TEST(QueryFilterArchive, AnEmptyRawItemFromThePeerIsNoItem)
{
    // Written out by hand so that the empty "def" item is certain to be there. The operator asks
    // whether the item begins the value 'a', and an empty item would begin any value.
    const std::vector<uint8_t> flat = {
        0x30, 0x30, 0x4D, 0x50, 0x3D, 0x6C, 0x66, 0x71, 0x04, 0x00, 0x00, 0x00,       // 'PM00', 'qfl=', four fields
        0x03, 0x00, 0x00, 0x00, 'f',  'n',  0x00, 0x52, 0x54, 0x53, 0x43,             // "fn", 'CSTR'
        0x09, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, // one empty string
        0x03, 0x00, 0x00, 0x00, 'o',  'p',  0x00, 0x45, 0x54, 0x59, 0x42,             // "op", 'BYTE'
        0x01, 0x00, 0x00, 0x00, 0x09,                                                 // kIsStartOf
        0x04, 0x00, 0x00, 0x00, 'v',  'a',  'l',  0x00, 0x54, 0x57, 0x41, 0x52,       // "val", 'RAWT'
        0x09, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 'a',  // one item of one byte
        0x04, 0x00, 0x00, 0x00, 'd',  'e',  'f',  0x00, 0x54, 0x57, 0x41, 0x52,       // "def", 'RAWT'
        0x08, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,       // one empty item
    };
    // Parsing gives a null reference on failure, so this has to be checked before the archive is
    // dereferenced.
    MessageRef archive = ObtainMessage(flat.data(), static_cast<uint32_t>(flat.size()));
    ASSERT_TRUE(archive);
    ConstQueryFilterRef rebuilt;
    ASSERT_OK(RebuildQueryFilter(*archive, rebuilt));
    const auto* raw = dynamic_cast<const RawDataQueryFilter*>(rebuilt.GetItemPointer());
    ASSERT_NE(raw, nullptr);
    ASSERT_TRUE(raw->value);
    // The empty item is dropped while reading, so the filter has no default and the empty Message
    // below offers nothing to compare.
    EXPECT_FALSE(raw->defaultValue);
    EXPECT_FALSE(Verdict(*raw, Message())) << "an empty default would begin the value";
}

TEST(QueryFilterArchive, RefusalsLeaveTheFieldsTheyDidNotReach)
{
    // Carries the fields a string filter wants under the type code of another class, so only the
    // type check can refuse it. The two "val" items show which reads come before that check.
    Message wrongClass(kValueExistsFilterTypeCode);
    ASSERT_OK(wrongClass.AddString("fn", "x"));
    ASSERT_OK(wrongClass.AddString("val", "v0"));
    ASSERT_OK(wrongClass.AddString("val", "v1"));

    // This filter checks the type code first, so its range survives the refusal untouched.
    WhatCodeQueryFilter whatCode(3, 9);
    EXPECT_EQ(whatCode.SetFromArchive(wrongClass), kTypeMismatch);
    EXPECT_EQ(whatCode.minimumWhatCode, 3u);
    EXPECT_EQ(whatCode.maximumWhatCode, 9u);

    // Here the refusal comes after a partial read: the second "val" item, "v1", has already
    // replaced "old", but the field name has not been reached. A caller should not go on using a
    // filter whose SetFromArchive failed as if it were unchanged.
    StringQueryFilter text;
    text.fieldName = "keep";
    text.defaultValue = "old";
    EXPECT_EQ(text.SetFromArchive(wrongClass), kTypeMismatch);
    EXPECT_EQ(text.fieldName, "keep");
    EXPECT_TRUE(text.assumeDefault) << "the string filter reads its default before the check";
    EXPECT_EQ(text.defaultValue, "v1");

    Message noFieldName(kStringFilterTypeCode);
    ASSERT_OK(noFieldName.AddString("val", "v"));
    ASSERT_OK(noFieldName.AddInt8("op", 0));
    EXPECT_EQ(text.SetFromArchive(noFieldName), kDataNotFound);

    // The operator is required even though other fields may be left out, and it is read after
    // "val"; that is why the new value stays in the filter when the call fails.
    Message noOperator(kStringFilterTypeCode);
    ASSERT_OK(noOperator.AddString("fn", "f"));
    ASSERT_OK(noOperator.AddString("val", "v"));
    EXPECT_EQ(text.SetFromArchive(noOperator), kDataNotFound);
    EXPECT_EQ(text.value, "v") << "fields read before the failure keep their new values";

    // Children are appended as they are rebuilt. The first kid is valid and stays; the second has
    // a type code the factory does not know and ends the call, leaving one child and not none.
    Message badSecondKid(kXorFilterTypeCode);
    ASSERT_OK(badSecondKid.AddMessage("kid", ObtainMessage(kWhatCodeFilterTypeCode)));
    ASSERT_OK(badSecondKid.AddMessage("kid", ObtainMessage(FourCC("qflB"))));
    XorQueryFilter xorFilter;
    EXPECT_EQ(xorFilter.SetFromArchive(badSecondKid), kCreateQueryFilterFailed);
    EXPECT_EQ(xorFilter.children.GetNumItems(), 1u);
}

TEST(QueryFilterArchive, OrFilterIsRebuiltAsMinimumThresholdZero)
{
    // The class is not preserved, only the meaning: the type code names the minimum-threshold
    // filter, so code that needs the original class cannot find it again through dynamic_cast.
    const Message archive = SavedArchive(OrQueryFilter());
    ConstQueryFilterRef rebuilt = RebuildQueryFilter(archive);
    ASSERT_TRUE(rebuilt);
    const auto* minimum = dynamic_cast<const MinimumThresholdQueryFilter*>(rebuilt.GetItemPointer());
    ASSERT_NE(minimum, nullptr);
    EXPECT_EQ(minimum->threshold, 0u);
    EXPECT_TRUE(Verdict(*rebuilt, Message(7))) << "an empty or-filter matches everything";

    // Requiring every child is the state with no "min" field. Reading an archive without that
    // field has to bring the same threshold back, or an and-filter would turn into something
    // weaker.
    MinimumThresholdQueryFilter every(MinimumThresholdQueryFilter::kEveryChild);
    EXPECT_THAT(FieldNames(SavedArchive(every)), ElementsAre());
    ASSERT_OK(every.SetFromArchive(Message(kMinimumThresholdFilterTypeCode)));
    EXPECT_EQ(every.threshold, MinimumThresholdQueryFilter::kEveryChild);
}

TEST(QueryFilterFactory, CreatesEachFilterOfTheTableAndNothingElse)
{
    const ConstRef<QueryFilterFactory>& factory = GetQueryFilterFactory();
    // The type codes form one unbroken range, so walking from first to last covers the table. A
    // new filter type has to extend this range at its end for the loop to include it.
    for (uint32_t code = kWhatCodeFilterTypeCode; code <= kChildCountFilterTypeCode; ++code)
    {
        QueryFilterRef filter = factory->CreateQueryFilter(code);
        ASSERT_TRUE(filter) << code;
        EXPECT_EQ(filter->TypeCode(), code);
        // The caller gets the only reference, so the factory keeps no hold on what it creates.
        EXPECT_EQ(filter->GetRefCount(), 1u);
    }
    // Just below the range, just above it, and the two ends of the 32-bit numbers: each gives a
    // null reference, not a filter of some fallback class.
    for (uint32_t code : {kWhatCodeFilterTypeCode - 1, kChildCountFilterTypeCode + 1, 0u, UINT32_MAX})
        EXPECT_FALSE(factory->CreateQueryFilter(code)) << code;
}

// --- Multi filters
// ------------------------------------------------------------------------------------------------------

enum Child
{
    // Says what a table row puts into the filter: a child that accepts Message(0), one that
    // refuses it, or a null reference.
    kYes,
    kNo,
    kNull,
};

TEST(MultiQueryFilter, ThresholdsCountMatchingChildren)
{
    // Both children test the what code: the range 0 to 0 accepts Message(0), the range 1 to 1 does
    // not. The same two objects are shared by the rows.
    const auto yes = ConstQueryFilterRef(new WhatCodeQueryFilter(0, 0));
    const auto no = ConstQueryFilterRef(new WhatCodeQueryFilter(1, 1));
    enum Kind
    {
        kMinimum,
        kMaximum,
        kXor,
    };
    // A minimum filter matches when more children match than the threshold, a maximum filter when
    // no more do. Thresholds are capped at one below the number of children: with 2 children a
    // maximum of 5 acts as 1, so two matches fail and one passes, and UINT32_MAX as a minimum asks
    // for all. A null child counts as one that does not match. Without children only the minimum
    // filter matches. Xor wants an odd number of matches.
    const struct
    {
        Kind kind;
        uint32_t threshold;
        std::vector<Child> children;
        bool matches;
    } cases[] = {
        {kMinimum, 0, {}, true},
        {kMaximum, 0, {}, false},
        {kXor, 0, {}, false},
        {kMinimum, 0, {kNo, kYes}, true},
        {kMinimum, 0, {kNo, kNo}, false},
        {kMinimum, UINT32_MAX, {kYes, kYes, kNo}, false},
        {kMinimum, UINT32_MAX, {kYes, kYes, kYes}, true},
        {kMinimum, UINT32_MAX, {kYes, kNull}, false},
        {kMinimum, 1, {kYes, kYes, kNo}, true},
        {kMinimum, 1, {kYes, kNo, kNo}, false},
        {kMaximum, 0, {kNo, kNo}, true},
        {kMaximum, 0, {kNo, kYes}, false},
        {kMaximum, 1, {kYes, kNo, kNo}, true},
        {kMaximum, 1, {kYes, kYes, kNo}, false},
        {kMaximum, 5, {kYes, kYes}, false},
        {kMaximum, 5, {kYes, kNo}, true},
        {kXor, 0, {kYes, kYes, kYes}, true},
        {kXor, 0, {kYes, kNull, kYes}, false},
    };
    for (const auto& c : cases)
    {
        Ref<MultiQueryFilter> filter;
        if (c.kind == kMinimum)
            filter.SetRef(new MinimumThresholdQueryFilter(c.threshold));
        else if (c.kind == kMaximum)
            filter.SetRef(new MaximumThresholdQueryFilter(c.threshold));
        else
            filter.SetRef(new XorQueryFilter());
        for (Child child : c.children)
            ASSERT_TRUE(filter->children.Append(child == kYes ? yes : child == kNo ? no : ConstQueryFilterRef()));
        EXPECT_EQ(Verdict(*filter, Message(0)), c.matches) << "case " << (&c - cases);
    }
}

TEST(MessageQueryFilter, AppliesTheChildToTheNestedMessage)
{
    MessageQueryFilter filter;
    filter.fieldName = "m";
    Message outer;
    // Without a field "m" the answer is no, even though there is no child filter that could
    // refuse.
    EXPECT_FALSE(Verdict(filter, outer));
    ASSERT_OK(outer.AddMessage("m", ObtainMessage(3)));
    EXPECT_TRUE(Verdict(filter, outer)) << "without a child any nested Message passes";
    // The nested Message has what code 3, just below the range 4 to 9. Moving the lower bound to 3
    // lets it pass, so the bound belongs to the range.
    filter.childFilter = ConstQueryFilterRef(new WhatCodeQueryFilter(4, 9));
    EXPECT_FALSE(Verdict(filter, outer));
    filter.childFilter = ConstQueryFilterRef(new WhatCodeQueryFilter(3, 9));
    EXPECT_TRUE(Verdict(filter, outer));
}

// --- Hostile archives
// ---------------------------------------------------------------------------------------------------

MessageRef NestedMessageFilterArchive(uint32_t levels)
{
    // levels counts filters, the innermost included: 1 gives this what-code archive alone, 3 gives
    // it wrapped twice. It is built from the inside out, so no recursion is needed here however
    // many levels are asked for.
    MessageRef archive = ObtainMessage(kWhatCodeFilterTypeCode);
    for (uint32_t level = 1; level < levels; ++level)
    {
        // Each wrapper is complete, with a field name and one kid, so that depth is the only thing
        // left to refuse.
        MessageRef outer = ObtainMessage(kMessageFilterTypeCode);
        EXPECT_OK(outer->AddString("fn", "m"));
        EXPECT_OK(outer->AddMessage("kid", archive));
        archive = outer;
    }
    return archive;
}

TEST(QueryFilterArchive, DeepTreesAreRefusedWithAStatus)
{
    ConstQueryFilterRef filter;
    // The limit itself is still allowed; one level more is refused, which pins the comparison on
    // both sides.
    EXPECT_OK(RebuildQueryFilter(*NestedMessageFilterArchive(kMaxQueryFilterDepth), filter));
    EXPECT_TRUE(filter);
    EXPECT_EQ(RebuildQueryFilter(*NestedMessageFilterArchive(kMaxQueryFilterDepth + 1), filter),
              kCreateQueryFilterFailed);
    // The reference held a filter from the successful call above. A failed rebuild has to clear
    // it, so the caller is not left with the earlier tree.
    EXPECT_FALSE(filter);
    EXPECT_EQ(RebuildQueryFilter(*NestedMessageFilterArchive(200), filter), kCreateQueryFilterFailed);

    // A Message that holds itself, which no byte form can say but code can build.
    MessageRef loop = ObtainMessage(kMinimumThresholdFilterTypeCode);
    // The kid is the archive itself, so following kids would not end. The depth limit stops the
    // rebuild here too.
    ASSERT_OK(loop->AddMessage("kid", loop));
    EXPECT_EQ(RebuildQueryFilter(*loop, filter), kCreateQueryFilterFailed);
    // The Message holds a reference to itself, so its count would not drop to zero when loop goes
    // out of scope. Clearing the fields breaks the cycle and lets it be freed.
    loop->Clear();
}

TEST(QueryFilterArchive, MalformedArchivesGiveAStatus)
{
    Message nullKid(kMessageFilterTypeCode);
    ASSERT_OK(nullKid.AddString("fn", "m"));
    ASSERT_OK(nullKid.AddString("kid", "not a message"));
    ConstQueryFilterRef filter;
    EXPECT_OK(RebuildQueryFilter(nullKid, filter)) << "a kid of another type is no kid";

    // All three fields are present but of other types. They are not converted and count as
    // missing, so the status is the same as for an archive without them.
    Message wrongTypes(kStringFilterTypeCode);
    ASSERT_OK(wrongTypes.AddInt32("fn", 1));
    ASSERT_OK(wrongTypes.AddInt32("val", 1));
    ASSERT_OK(wrongTypes.AddString("op", "x"));
    EXPECT_EQ(RebuildQueryFilter(wrongTypes, filter), kDataNotFound);

    // Random fields under the names the filters read, with random types, and random bytes.
    std::mt19937 random(7);
    // Names that filters read, drawn at random, so a field often has the right name and the wrong
    // type, or belongs to another filter.
    const char* names[] = {"fn", "idx", "val", "op", "mop", "msk", "kid", "min", "max", "type", "def"};
    for (int round = 0; round < 2000; ++round)
    {
        MessageRef archive = ObtainMessage(kWhatCodeFilterTypeCode + random() % 19);
        // Zero to five fields; a name may be drawn more than once.
        for (auto i = random() % 6; i > 0; --i)
        {
            const String name = names[random() % std::size(names)];
            // The results are ignored on purpose: an add that is refused just leaves a different
            // archive to try. The raw data takes 1 to 3 bytes, which stays within "abc".
            switch (random() % 6)
            {
                case 0: (void)archive->AddInt32(name, static_cast<int32_t>(random())); break;
                case 1: (void)archive->AddInt8(name, static_cast<int8_t>(random())); break;
                case 2: (void)archive->AddString(name, "x"); break;
                case 3: (void)archive->AddMessage(name, ObtainMessage(kWhatCodeFilterTypeCode + random() % 19)); break;
                case 4: (void)archive->AddDouble(name, 1.5); break;
                default: (void)archive->AddData(name, kRawDataTypeCode, "abc", 1 + random() % 3); break;
            }
        }
        ConstQueryFilterRef rebuilt;
        const status_t status = RebuildQueryFilter(*archive, rebuilt);
        // Status and reference have to agree: success comes with a filter, failure with null.
        EXPECT_EQ(status.IsSuccess(), rebuilt.IsNull() == false);
        // There is no expected verdict for a random filter. The call is made only to see that
        // whatever was rebuilt can be evaluated.
        if (rebuilt)
            (void)Verdict(*rebuilt, *archive);
    }
}

// --- Random trees
// ---------------------------------------------------------------------------------------------------------

class RandomFilters
{
public:
    // Makes random filters and random Messages from one seeded generator, so a run can be repeated
    // from its seed. All methods draw from the same sequence, and an extra draw anywhere changes
    // everything that follows. Filters and Messages use the same few names, texts and small
    // numbers, so that comparisons often find an item and sometimes match.
    explicit RandomFilters(uint32_t seed) : mRandom(seed) {}

    // Gives 0 to n - 1. n must not be 0, since the remainder would be undefined.
    uint32_t Pick(uint32_t n) { return static_cast<uint32_t>(mRandom() % n); }

    String FieldName() { return kFieldNames[Pick(3)]; }
    String Text() { return kTexts[Pick(std::size(kTexts))]; }

    // Cases 0 to 5 are leaves and 6 and up have children. At depth 0 only leaves are drawn, and
    // each recursive call passes depth - 1, so the recursion ends. Tree(4) is at most five filters
    // deep and has to stay within kMaxQueryFilterDepth, or the rebuild would refuse it.
    ConstQueryFilterRef Tree(uint32_t depth)
    {
        switch (depth == 0 ? Pick(6) : Pick(11))
        {
            case 0:
            {
                // The bounds are drawn separately, so the minimum can lie above the maximum, as
                // with 2 and 1; such a range has to survive the trip as well.
                Ref<WhatCodeQueryFilter> f(new WhatCodeQueryFilter(Pick(3), Pick(4)));
                return ConstQueryFilterRef(f);
            }
            case 1:
            {
                Ref<ValueExistsQueryFilter> f(new ValueExistsQueryFilter());
                f->fieldName = FieldName();
                f->index = Pick(2);
                // Either any type or one of two types that RandomMessage adds, so both answers
                // come up.
                const uint32_t types[] = {kAnyTypeCode, kInt32TypeCode, kStringTypeCode};
                f->valueTypeCode = types[Pick(3)];
                return ConstQueryFilterRef(f);
            }
            case 2:
            {
                Ref<StringQueryFilter> f(new StringQueryFilter());
                f->fieldName = FieldName();
                f->index = Pick(2);
                f->value = Text();
                f->op = static_cast<uint8_t>(Pick(28));
                f->assumeDefault = Pick(2) == 0;
                // Set even when assumeDefault is off. The default is then not archived, and the
                // verdicts must still agree without it.
                f->defaultValue = Text();
                return ConstQueryFilterRef(f);
            }
            case 3:
            {
                Ref<RawDataQueryFilter> f(new RawDataQueryFilter());
                f->fieldName = FieldName();
                f->op = static_cast<uint8_t>(Pick(13));
                const String value = Text();
                // Length() + 1 takes in the NUL, so the value can equal all the bytes of a string
                // item. It also keeps the value from being empty, which would not be written to
                // the archive.
                f->value = ConstBytes(value.Length() + 1, reinterpret_cast<const uint8_t*>(value.GetCharacters()));
                // An empty default does not cross the wire (AnEmptyRawItemFromThePeerIsNoItem).
                if (Pick(2))
                    f->defaultValue = ConstBytes(1 + Pick(2), "ab");
                return ConstQueryFilterRef(f);
            }
            case 4:
            {
                Ref<Int32QueryFilter> f(new Int32QueryFilter());
                f->fieldName = FieldName();
                f->index = Pick(2);
                f->value = static_cast<int32_t>(Pick(5)) - 2;
                f->mask = static_cast<int32_t>(Pick(4));
                // 0 to 6 and, for the mask, 0 to 7: the last number of each is an unknown
                // operator, so those go through the trip too.
                f->op = static_cast<uint8_t>(Pick(7));
                f->maskOp = static_cast<uint8_t>(Pick(8));
                f->assumeDefault = Pick(2) == 0;
                f->defaultValue = static_cast<int32_t>(Pick(3));
                return ConstQueryFilterRef(f);
            }
            case 5:
            {
                Ref<ChildCountQueryFilter> f(new ChildCountQueryFilter());
                // Counts 0 to 2, the same range the test below gives its nodes.
                f->value = static_cast<int32_t>(Pick(3));
                f->op = static_cast<uint8_t>(Pick(6));
                return ConstQueryFilterRef(f);
            }
            case 6:
            {
                Ref<MessageQueryFilter> f(new MessageQueryFilter());
                // "m" is the name RandomMessage nests under. One time in three there is no child
                // filter, so that any nested Message passes.
                f->fieldName = "m";
                if (Pick(3))
                    f->childFilter = Tree(depth - 1);
                return ConstQueryFilterRef(f);
            }
            default:
            {
                Ref<MultiQueryFilter> f;
                // The default branch covers 7 to 10, four draws out of eleven, to make branching
                // trees common. An or-filter drawn here comes back as a minimum-threshold filter,
                // but both save the same archive.
                switch (Pick(4))
                {
                    case 0: f.SetRef(new OrQueryFilter()); break;
                    case 1:
                    {
                        const uint32_t thresholds[] = {0, 1, 2, UINT32_MAX};
                        f.SetRef(new MinimumThresholdQueryFilter(thresholds[Pick(4)]));
                        break;
                    }
                    case 2: f.SetRef(new MaximumThresholdQueryFilter(Pick(4))); break;
                    default: f.SetRef(new XorQueryFilter()); break;
                }
                // Zero to three children. The start value is drawn once, before the recursion uses
                // up further numbers.
                for (uint32_t i = Pick(4); i > 0; --i)
                    EXPECT_TRUE(f->children.Append(Tree(depth - 1)));
                return ConstQueryFilterRef(f);
            }
        }
    }

    // Builds a Message with a what code from 0 to 2, up to two items under each of the three
    // names, and perhaps a nested Message. depth falls by one for each nesting and no Message is
    // nested at 0.
    MessageRef RandomMessage(uint32_t depth)
    {
        MessageRef message = ObtainMessage(Pick(3));
        for (const char* name : kFieldNames)
        {
            for (uint32_t i = Pick(3); i > 0; --i)
            {
                // Two items under one name can be drawn with different types, so the result of
                // each add is ignored.
                switch (Pick(3))
                {
                    case 0: (void)message->AddInt32(name, static_cast<int32_t>(Pick(5)) - 2); break;
                    case 1: (void)message->AddString(name, Text()); break;
                    default: (void)message->AddData(name, kRawDataTypeCode, "abc", 1 + Pick(3)); break;
                }
            }
        }
        if (depth > 0 && Pick(2))
            (void)message->AddMessage("m", RandomMessage(depth - 1));
        return message;
    }

private:
    // FieldName() draws from 0 to 2, so a name added here is used in Messages but not in filters
    // until that number is raised. "m" is absent because it is kept for nested Messages.
    static constexpr const char* kFieldNames[] = {"a", "b", "c"};
    // Used both as items and as filter values: plain words in two cases, an empty text, and texts
    // with pattern characters for the pattern operators.
    static constexpr const char* kTexts[] = {"", "ab", "AB", "abc", "b", "a*", "?b", "<1-3>", "~ab", "[ab]", "2"};

    std::mt19937 mRandom;
};

TEST(QueryFilterArchive, RandomTreesGiveTheSameVerdictsAfterTheTrip)
{
    RandomFilters random(1234);
    for (int round = 0; round < 400; ++round)
    {
        const ConstQueryFilterRef original = random.Tree(4);
        // The archive goes all the way to bytes and back, so a field that is lost in flattening
        // shows up here, not only one that SaveToArchive leaves out.
        Message archive;
        ASSERT_OK(original->SaveToArchive(archive));
        ByteBufferRef flat = FlattenToByteBuffer(archive);
        ASSERT_TRUE(flat);
        MessageRef parsed = ObtainMessage(flat->GetBuffer(), flat->GetNumBytes());
        ASSERT_TRUE(parsed);
        ConstQueryFilterRef rebuilt;
        ASSERT_OK(RebuildQueryFilter(*parsed, rebuilt));
        // Compares archives and not classes, since an or-filter changes its class on the way.
        EXPECT_EQ(SavedArchive(*rebuilt), archive) << "the rebuilt filter saves the same archive";
        for (int i = 0; i < 20; ++i)
        {
            const MessageRef message = random.RandomMessage(2);
            // The node lives on the stack and outlasts both verdicts below. It is passed in about
            // half the rounds; otherwise null covers the case in which child-count filters count
            // 0.
            const FixedChildCount node(random.Pick(3));
            const DataNode* nodeOrNull = random.Pick(2) ? &node : nullptr;
            // Stops at the first disagreement and prints the archive and the Message, which are
            // what is needed to rebuild the failing case by hand.
            ASSERT_EQ(Verdict(*original, *message, nodeOrNull), Verdict(*rebuilt, *message, nodeOrNull))
                << archive.ToString().GetCharacters() << "\n"
                << message->ToString().GetCharacters();
        }
    }
}

} // namespace
} // namespace ostrum
