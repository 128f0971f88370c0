/*
 * Checks that a CoreGeometry, which maps addresses to index ranges, pairs of range sets and
 * Messages, keeps its content through an archive, through text and inside a flattened
 * ControlPointValue. PopulatedGeometry builds the shared sample with entries in all four tables,
 * and the round trips compare a restored object with it by keys, hash and text. The range set
 * tests come first because the tables store and print such sets. Further tests cover an empty
 * geometry and an archive with unreadable parts.
 */
#include "zentcommon/controlpoints/CoreGeometry.h"

#include "ostrum/message/TypeCodes.h"
#include "support/StatusMatchers.h"
#include "zentcommon/controlpoints/ControlPointKeywords.h"
#include "zentcommon/controlpoints/ControlPointValue.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

namespace zentcommon
{
namespace
{

IndexRangeSet Ranges(std::initializer_list<IndexRange> ranges)
{
    IndexRangeSet set;
    for (const IndexRange& range : ranges)
        EXPECT_NE(set.ranges.Append(range), nullptr);
    return set;
}

const ControlPointAddress kInputLevel{KeywordToken("Input"), KeywordToken("Level"), 3};
const ControlPointAddress kDelay{KeywordToken("Input"), KeywordToken("Delay"), 1};

TEST(IndexRangeSet, PrintsRangesAndKeepsTheZeroIndexApartFromALoneZero)
{
    struct Case
    {
        IndexRangeSet set;
        bool emptyAsStar;
        bool oneBased;
        const char* text;
    };
    // One-based output adds 1 to plain indices, so the stored 0-2 prints as 1-3. Index 32765
    // stands for the 0 of one-based text: followed by 0-2 it joins into 0-3, but followed by a
    // lone 0 it prints as 0,1 and not 0-1. Index 32766 prints as None.
    const Case cases[] = {
        {Ranges({{32766, 32766}}), false, true, "None"},
        {Ranges({}), true, false, "*"},
        {Ranges({}), false, false, ""},
        {Ranges({{0, 2}, {5, 5}}), true, true, "1-3,6"},
        {Ranges({{0, 2}, {5, 5}}), true, false, "0-2,5"},
        {Ranges({{32765, 32765}, {0, 2}}), true, true, "0-3"},
        {Ranges({{32765, 32765}, {0, 0}}), true, true, "0,1"},
        {Ranges({{32765, 32765}}), true, true, "0"},
        {Ranges({{KeywordToken("Input"), KeywordToken("Output")}}), true, true, "Input,Output"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.set.ToString(c.emptyAsStar, c.oneBased), c.text) << c.text;
}

TEST(IndexRangeSet, ArchivesPackedRangesOrOneTrueForTheEmptySet)
{
    Message archive;
    ASSERT_OK(Ranges({{1, 2}, {-3, 7}}).SaveToArchive(archive, String("r")));
    ASSERT_OK(Ranges({}).SaveToArchive(archive, String("e")));
    int32_t word = 0;
    ASSERT_OK(archive.FindInt32(String("r"), 0, word));
    // Each range is one int32 with the minimum in the low 16 bits and the maximum in the high
    // ones. For {-3, 7} the low half is 0xFFFD, so the sign of the minimum must not spill into the
    // maximum.
    EXPECT_EQ(static_cast<uint32_t>(word), 0x00020001u);
    ASSERT_OK(archive.FindInt32(String("r"), 1, word));
    EXPECT_EQ(static_cast<uint32_t>(word), 0x0007FFFDu);
    bool empty = false;
    ASSERT_OK(archive.FindBool(String("e"), 0, empty));
    EXPECT_TRUE(empty);

    // Starts with a stale range to prove that reading replaces the content instead of adding to
    // it.
    IndexRangeSet read = Ranges({{9, 9}});
    ASSERT_OK(read.SetFromArchive(archive, String("r")));
    EXPECT_TRUE(read == Ranges({{1, 2}, {-3, 7}}));
    ASSERT_OK(read.SetFromArchive(archive, String("e")));
    EXPECT_TRUE(read.ranges.IsEmpty());
}

ConstRef<CoreGeometry> PopulatedGeometry()
{
    ConstRef<CoreGeometry> made(new CoreGeometry);
    // Writing through the const_cast is legal because the object was created non-const. It is
    // filled here before anyone else holds a reference to it.
    CoreGeometry& geometry = const_cast<CoreGeometry&>(*made);
    geometry.serialNumber = 42;
    geometry.isProblematic = true;
    EXPECT_NE(geometry.singleMappings.Put(kInputLevel, Ranges({{0, 3}, {7, 7}})), nullptr);
    EXPECT_NE(geometry.singleMappings.Put(ControlPointAddress{5}, Ranges({})), nullptr);

    ConstRef<DoubleMapping> mapping(new DoubleMapping);
    auto& pairs = const_cast<DoubleMapping&>(*mapping).pairs;
    EXPECT_NE(pairs.Put(Ranges({{1, 1}}), Ranges({{2, 4}})), nullptr);
    EXPECT_NE(pairs.Put(Ranges({{5, 6}}), Ranges({})), nullptr);
    // One mapping object is stored under two addresses. The Delay entry goes in first, and that
    // order is what the key comparison after a round trip checks.
    EXPECT_NE(geometry.doubleMappings.Put(kDelay, mapping), nullptr);
    EXPECT_NE(geometry.doubleMappings.Put(kInputLevel, mapping), nullptr);

    MessageRef message = ObtainMessage(3);
    EXPECT_OK(message->AddInt32(String("x"), 1));
    EXPECT_NE(geometry.singleValueRangeMappings.Put(kInputLevel, ConstRef<Message>(message)), nullptr);

    ConstRef<DoubleValueRangeMapping> valueRanges(new DoubleValueRangeMapping);
    EXPECT_NE(
        const_cast<DoubleValueRangeMapping&>(*valueRanges).entries.Put(Ranges({{0, 1}}), ConstRef<Message>(message)),
        nullptr);
    EXPECT_NE(geometry.doubleValueRangeMappings.Put(kDelay, valueRanges), nullptr);
    return made;
}

// Collects the keys in the table's own iteration order, so comparing two results checks the order
// of entries as well as their presence.
template <typename Table>
std::vector<ControlPointAddress> KeysOf(const Table& table)
{
    std::vector<ControlPointAddress> keys;
    for (auto* entry = table.GetFirstEntry(); entry; entry = table.GetNextEntry(entry))
        keys.push_back(entry->GetKey());
    return keys;
}

TEST(CoreGeometry, SurvivesItsArchiveWithTheSameTablesAndHash)
{
    const ConstRef<CoreGeometry> original = PopulatedGeometry();
    Message archive;
    ASSERT_OK(original->SaveToArchive(archive));

    // Field names are the addresses in plain numbers, keywords included.
    MessageRef single;
    ASSERT_OK(archive.FindMessage(String("single"), 0, single));
    const String name = String("%1 %2 3").Arg(int32_t{KeywordToken("Input")}).Arg(int32_t{KeywordToken("Level")});
    // A set with ranges is stored as int32 words, while the empty set under address 5 has no words
    // and is stored as a bool.
    EXPECT_TRUE(single->HasName(name, kInt32TypeCode)) << name.GetCharacters();
    EXPECT_TRUE(single->HasName(String("5"), kBoolTypeCode));
    int64_t serial = 0;
    ASSERT_OK(archive.FindInt64(String("c_sn"), 0, serial));
    EXPECT_EQ(serial, 42);

    CoreGeometry restored;
    ASSERT_OK(restored.SetFromArchive(archive));
    EXPECT_EQ(restored.serialNumber, 42u);
    EXPECT_TRUE(restored.isProblematic);
    EXPECT_EQ(KeysOf(restored.singleMappings), KeysOf(original->singleMappings));
    EXPECT_EQ(KeysOf(restored.doubleMappings), KeysOf(original->doubleMappings));
    EXPECT_EQ(KeysOf(restored.singleValueRangeMappings), KeysOf(original->singleValueRangeMappings));
    EXPECT_EQ(KeysOf(restored.doubleValueRangeMappings), KeysOf(original->doubleValueRangeMappings));
    EXPECT_TRUE(*restored.singleMappings.GetValue(kInputLevel) == Ranges({{0, 3}, {7, 7}}));
    EXPECT_EQ(restored.HashCode(), original->HashCode());
    String before;
    String after;
    EXPECT_EQ(restored.ToString(after, false), original->ToString(before, false));

    ASSERT_FALSE(restored.GetSingleMapping(kInputLevel).IsNull());
    // An address without a mapping gives a null reference. That differs from address 5, which is
    // mapped to an empty set.
    EXPECT_TRUE(restored.GetSingleMapping(ControlPointAddress{9}).IsNull());
    EXPECT_EQ(restored.GetDoubleMapping(kDelay)->pairs.GetCount(), 2u);
}

TEST(CoreGeometry, EmptyGeometryArchivesFourEmptyTables)
{
    const CoreGeometry empty;
    Message archive;
    ASSERT_OK(empty.SaveToArchive(archive));
    // Exactly the four tables are written: a serial number of 0 and a false problem flag leave no
    // field behind.
    EXPECT_EQ(archive.GetNumNames(), 4u);
    for (const char* name : {"single", "double", "singlevr", "doublevr"})
    {
        MessageRef table;
        ASSERT_OK(archive.FindMessage(String(name), 0, table)) << name;
        EXPECT_EQ(table->GetNumNames(), 0u) << name;
    }
    String text;
    EXPECT_EQ(empty.ToString(text, false), "Begin CoreGeometry #0\nSingle mappings (0):\nDouble mappings (0):\n"
                                           "Single value-range mappings (0):\nDouble value-range mappings (0):\n"
                                           "End CoreGeometry");
}

TEST(CoreGeometry, RestoringSkipsWhatItCannotRead)
{
    // A name that does not parse as an address is skipped without failing the whole read. Missing
    // trailing components count as 0, so 4 and 4 0 name one address and leave a single entry.
    MessageRef single = ObtainMessage(0);
    ASSERT_OK(single->AddInt32(String("not an address"), 0x00010001));
    ASSERT_OK(single->AddInt32(String("4"), 0x00020002));
    ASSERT_OK(single->AddInt32(String("4 0"), 0x00030003)); // the same address again: the later one stays

    // Pairs are read as f0 and t0, then f1 and t1, up to the first missing number. The gap at 1
    // therefore hides f2 and t2 and leaves one pair, and a table that starts at f1 gives a mapping
    // with no pairs, yet its address is still entered.
    MessageRef gapped = ObtainMessage(0);
    ASSERT_OK(gapped->AddInt32(String("f0"), 1));
    ASSERT_OK(gapped->AddInt32(String("t0"), 2));
    ASSERT_OK(gapped->AddInt32(String("f2"), 3));
    ASSERT_OK(gapped->AddInt32(String("t2"), 4));
    MessageRef withoutFirst = ObtainMessage(0);
    ASSERT_OK(withoutFirst->AddInt32(String("f1"), 1));
    MessageRef doubles = ObtainMessage(0);
    ASSERT_OK(doubles->AddMessage(String("6"), gapped));
    ASSERT_OK(doubles->AddMessage(String("7"), withoutFirst));

    Message archive;
    ASSERT_OK(archive.AddMessage(String("single"), single));
    ASSERT_OK(archive.AddMessage(String("double"), doubles));
    ASSERT_OK(archive.AddInt32(String("c_sn"), 5)); // another type reads as no serial number

    CoreGeometry geometry;
    // A nonzero start value shows that reading resets the serial number when the archive has no
    // usable one.
    geometry.serialNumber = 77;
    ASSERT_OK(geometry.SetFromArchive(archive));
    EXPECT_EQ(geometry.serialNumber, 0u);
    ASSERT_EQ(geometry.singleMappings.GetCount(), 1u);
    EXPECT_TRUE(*geometry.singleMappings.GetValue(ControlPointAddress{4}) == Ranges({{3, 3}}));
    ASSERT_EQ(geometry.doubleMappings.GetCount(), 2u);
    EXPECT_EQ(geometry.GetDoubleMapping(ControlPointAddress{6})->pairs.GetCount(), 1u);
    EXPECT_EQ(geometry.GetDoubleMapping(ControlPointAddress{7})->pairs.GetCount(), 0u);
}

TEST(CoreGeometry, CompactTextLeavesOutHeadersValueRangesAndHiddenPoints)
{
    String text;
    PopulatedGeometry()->ToString(text, true);
    // Ranges print one-based, so the stored 0-3 and 7 become 1-4,8, while the numbers in addresses
    // stay as they are. An empty set prints as a star, also inside a pair. The double mapping
    // under Input Delay 1 is in the geometry but left out of the compact text, as are both
    // value-range tables.
    EXPECT_EQ(text, "Begin CoreGeometry #42 (PROBLEMATIC!)\n"
                    "Input Level 3 -> 1-4,8\n"
                    "5 -> *\n"
                    "Input Level 3 -> (2)->(3-5) (6-7)->(*)\n"
                    "End CoreGeometry");
}

TEST(CoreGeometry, TravelsInsideAValue)
{
    const ConstRef<CoreGeometry> geometry = PopulatedGeometry();
    ControlPointValue value;
    value.SetGeometry(geometry);
    value.ts = 3;
    // The buffer has exactly the announced size, so an understated size fails the writer's status
    // and an overstated one fails the position check.
    std::vector<uint8_t> bytes(value.FlattenedSize());
    ByteWriter out(bytes.data(), bytes.size());
    value.Flatten(out);
    ASSERT_OK(out.GetStatus());
    ASSERT_EQ(out.GetPosition(), bytes.size());
    EXPECT_EQ(bytes[0], 0x67);

    ControlPointValue read;
    uint32_t consumed = 0;
    ASSERT_OK(read.Unflatten(bytes.data(), static_cast<uint32_t>(bytes.size()), &consumed));
    EXPECT_EQ(consumed, bytes.size());
    ASSERT_FALSE(read.GetGeometry().IsNull());
    // Reading builds a new geometry object. Its content and hash match, but == on values compares
    // references by identity, so the value that was read is not equal to the one written.
    EXPECT_NE(read.GetGeometry().GetItemPointer(), geometry.GetItemPointer());
    EXPECT_EQ(read.GetGeometry()->HashCode(), geometry->HashCode());
    EXPECT_EQ(read.HashCode(), value.HashCode());
    EXPECT_FALSE(read == value); // by identity
}

} // namespace
} // namespace zentcommon
