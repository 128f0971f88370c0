/*
 * Checks address sets and value sets that read from an address table, through their cursors,
 * flattened bytes and message archives. Cases fill a small table with Put, build sets over it and
 * compare what the cursors yield with the table's own order. A set built from a table is a live
 * view of it, while assigning to an existing set copies the entries into a table of its own.
 * Archives are turned back into sets by the factories, because TableValueSet and
 * PointerTableAddressSet answer kUnimplemented when asked to read one.
 */
#include "SetTestSupport.h"

#include "zentcommon/controlpoints/ControlPointKeywords.h"
#include "zentcommon/controlpoints/sets/ListValueSet.h"
#include "zentcommon/controlpoints/sets/SetFactories.h"
#include "zentcommon/controlpoints/sets/TableSets.h"

#include <initializer_list>

namespace zentcommon
{
namespace
{

using support::Bytes;
using support::Hex;
using test::AddressesOf;
using test::Flattened;

// The pointer-key test hashes {k, 4} as bytes that begin 0B 80 04 00, so this token fills the
// first two bytes of an address and the number the next two, low byte first.
const int16_t k = KeywordToken("Output");

ControlPointValue Int(int32_t n)
{
    ControlPointValue value;
    value.SetInt32(n);
    return value;
}

// Copies the integers out during the walk, because the cursor refills one slot and kept pointers
// would not give a list of separate values. A null pointer ends the walk, so an empty set gives an
// empty vector.
std::vector<int32_t> ValuesOf(const IControlPointValueSet& set)
{
    std::vector<int32_t> values;
    ValueSetIterator cursor;
    // EXPECT is used because an ASSERT returns without a value, which a function returning a
    // vector cannot do.
    EXPECT_OK(set.GetIterator(cursor));
    while (const ControlPointValue* value = cursor->GetNextValue())
        values.push_back(value->GetInt32());
    return values;
}

TEST(TableSets, AddressAndValueSetsOverOneTablePairInTableOrder)
{
    AddressTable<ControlPointValue> table;
    for (const int16_t n : std::initializer_list<int16_t>{3, 1, 2})
        ASSERT_TRUE(table.Put(ControlPointAddress{k, n}, Int(n * 10)));
    const TableAddressSet<ControlPointValue> addresses(table);
    const TableValueSet values(table);
    EXPECT_EQ(AddressesOf(addresses), (std::vector<ControlPointAddress>{{k, 3}, {k, 1}, {k, 2}}));
    EXPECT_EQ(ValuesOf(values), (std::vector<int32_t>{30, 10, 20}));

    // Removing 3 and putting it back moves it to the end: 3, 1, 2 becomes 1, 2, 3, now with the
    // value 31. Both sets were built before the change and show it without being rebuilt.
    ASSERT_OK(table.Remove(ControlPointAddress{k, 3}));
    ASSERT_TRUE(table.Put(ControlPointAddress{k, 3}, Int(31)));
    EXPECT_EQ(AddressesOf(addresses), (std::vector<ControlPointAddress>{{k, 1}, {k, 2}, {k, 3}}));
    EXPECT_EQ(ValuesOf(values), (std::vector<int32_t>{10, 20, 31}));
    EXPECT_EQ(addresses.GetFirstAddress(), (ControlPointAddress{k, 1}));
    EXPECT_EQ(addresses.GetLastAddress(), (ControlPointAddress{k, 3}));
}

TEST(TableSets, CursorsKeepWhatTheyReturnedAcrossRemovals)
{
    AddressTable<ControlPointValue> table;
    for (const int16_t n : std::initializer_list<int16_t>{1, 2, 3})
        ASSERT_TRUE(table.Put(ControlPointAddress{k, n}, Int(n)));
    const TableAddressSet<ControlPointValue> addresses(table);
    const TableValueSet values(table);
    AddressSetIterator addressCursor;
    ValueSetIterator valueCursor;
    ASSERT_OK(addresses.GetIterator(addressCursor));
    ASSERT_OK(values.GetIterator(valueCursor));

    const ControlPointAddress* first = addressCursor->GetNextAddress();
    const ControlPointValue* firstValue = valueCursor->GetNextValue();
    // Both cursors have returned entry 1 and stand before entry 2, so the removals hit the entry
    // already handed out and the one due next. The returned pointers are read before the cursors
    // move on, since the next call refills the value slot.
    ASSERT_OK(table.Remove(ControlPointAddress{k, 1}));
    ASSERT_OK(table.Remove(ControlPointAddress{k, 2}));
    EXPECT_EQ(*first, (ControlPointAddress{k, 1}));
    EXPECT_EQ(firstValue->GetInt32(), 1);

    // The entry each stood before was removed: it still comes, then the one after it.
    EXPECT_EQ(*addressCursor->GetNextAddress(), (ControlPointAddress{k, 2}));
    EXPECT_EQ(valueCursor->GetNextValue()->GetInt32(), 2);
    EXPECT_EQ(*addressCursor->GetNextAddress(), (ControlPointAddress{k, 3}));
    EXPECT_EQ(valueCursor->GetNextValue()->GetInt32(), 3);
    EXPECT_EQ(addressCursor->GetNextAddress(), nullptr);
    EXPECT_EQ(valueCursor->GetNextValue(), nullptr);
}

// A copy owns its entries: later changes to the source table do not reach it. A set given a view over its own
// table keeps the entries, and an empty source gives a large table's storage back.
TEST(TableSets, AssignmentCopiesTheEntriesIntoTheOwnTable)
{
    AddressTable<ControlPointValue> table;
    for (const int16_t n : std::initializer_list<int16_t>{3, 1, 2})
        ASSERT_TRUE(table.Put(ControlPointAddress{k, n}, Int(n * 10)));
    TableAddressSet<ControlPointValue> addresses;
    TableValueSet values;
    // The temporary is a view, but the assignment copies its entries. Clearing the source
    // therefore leaves 3, 1, 2 and 30, 10, 20 readable, where a set built directly on the table
    // would turn empty.
    addresses = TableAddressSet<ControlPointValue>(table);
    values = TableValueSet(table);
    table.Clear();
    EXPECT_EQ(AddressesOf(addresses), (std::vector<ControlPointAddress>{{k, 3}, {k, 1}, {k, 2}}));
    EXPECT_EQ(ValuesOf(values), (std::vector<int32_t>{30, 10, 20}));
    EXPECT_NE(&values.GetTable(), &table);

    // Source and target share one table here. Emptying the target before copying would lose the
    // source's entries as well.
    addresses = TableAddressSet<ControlPointValue>(addresses.GetTable());
    values = TableValueSet(values.GetTable());
    EXPECT_EQ(AddressesOf(addresses), (std::vector<ControlPointAddress>{{k, 3}, {k, 1}, {k, 2}}));
    EXPECT_EQ(ValuesOf(values), (std::vector<int32_t>{30, 10, 20}));

    // Sixteen entries join the three already there, 19 in total, which takes the table size beyond
    // 7. Assigning an empty set must then bring the size back to 7, not just drop the entries.
    for (int16_t n = 4; n < 20; ++n)
        ASSERT_TRUE(values.GetTable().Put(ControlPointAddress{k, n}, Int(n)));
    ASSERT_GE(values.GetTable().GetTableSize(), 8u);
    values = TableValueSet();
    EXPECT_TRUE(ValuesOf(values).empty());
    EXPECT_EQ(values.GetTable().GetTableSize(), 7u);
}

TEST(TableSets, AddressSetsTravelAsAddressListsAndDropRepeats)
{
    const TableAddressSet<Void> empty;
    EXPECT_EQ(empty.GetSize(), 0u);
    EXPECT_EQ(empty.GetFirstAddress(), ControlPointAddress());
    // With no address to hash, the result is the characters "csi3" read as one number, 63 73 69
    // 33, the same code the archive below carries.
    EXPECT_EQ(empty.HashCode(), 0x63736933u);
    EXPECT_EQ(Flattened(empty), Hex("00 00 00 00"));

    // A count of 3, then three 16-byte addresses that start with 1, 2 and 1, make 52 bytes.
    // Reading drops the second 1 and keeps the order of first appearance, so the set flattens
    // again to a count of 2 and 36 bytes.
    const Bytes twice = Hex("03 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
                            "02 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
                            "01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00");
    Message archive(FourCC("csi3"));
    ByteBufferRef buffer = ObtainByteBuffer(static_cast<uint32_t>(twice.size()), twice.data());
    ASSERT_OK(archive.AddFlattenable(String("cpas"), buffer));
    const Ref<IControlPointAddressSet> received = GetControlPointAddressSetFactory().GetControlPointAddressSet(archive);
    ASSERT_TRUE(received);
    EXPECT_STREQ(received->GetClassName(), "TableAddressSet");
    EXPECT_EQ(AddressesOf(*received), (std::vector<ControlPointAddress>{{1}, {2}}));
    EXPECT_EQ(Flattened(*received), Hex("02 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
                                        "02 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"));
}

TEST(TableSets, PointerKeyedSetsShowTheAddressesTheKeysPointTo)
{
    // Built without a table, the set still answers as an empty one.
    const PointerTableAddressSet<Void> none;
    EXPECT_EQ(none.GetSize(), 0u);
    EXPECT_EQ(none.HashCode(), FourCC("csi3"));
    EXPECT_TRUE(AddressesOf(none).empty());

    const ControlPointAddress first{k, 4};
    const ControlPointAddress second{k, 9};
    AddressPointerTable<Void> table;
    // The table keeps pointers as keys, so both addresses have to outlive the table and the set
    // over it.
    ASSERT_OK(table.AddKey(&first));
    ASSERT_OK(table.AddKey(&second));
    // A key is the address it points to, hashed over its 16 bytes.
    const ControlPointAddress firstAgain = first;
    bool replaced = false;
    // The pointer is new but the address behind it is equal, so Put replaces the first entry and
    // the count stays 2. Comparing the pointers themselves would give 3.
    ASSERT_NE(table.Put(&firstAgain, Void(), nullptr, &replaced), nullptr);
    EXPECT_TRUE(replaced);
    EXPECT_EQ(table.GetCount(), 2u);
    EXPECT_EQ(table.HashOf(&firstAgain), HashBytes(Hex("0B 80 04 00 00 00 00 00 00 00 00 00 00 00 00 00").data(), 16));
    const PointerTableAddressSet<Void> set(&table);
    // The set holds two addresses, yet its hash is expected to equal that of the first one alone.
    EXPECT_EQ(set.HashCode(), first.HashCode());
    EXPECT_EQ(AddressesOf(set), (std::vector<ControlPointAddress>{first, second}));
    EXPECT_EQ(set.GetLastAddress(), second);

    Message archive;
    ASSERT_OK(set.SaveToArchive(archive));
    PointerTableAddressSet<Void> restored;
    // The set cannot read its own archive in place. The archive is still complete: the factory
    // rebuilds the same addresses in the same order from it.
    EXPECT_EQ(restored.SetFromArchive(archive), kUnimplemented);
    const Ref<IControlPointAddressSet> received = GetControlPointAddressSetFactory().GetControlPointAddressSet(archive);
    ASSERT_TRUE(received);
    EXPECT_EQ(AddressesOf(*received), AddressesOf(set));
}

TEST(TableSets, ValueSetsTravelAsListValueSets)
{
    AddressTable<ControlPointValue> table;
    ASSERT_TRUE(table.Put(ControlPointAddress{1}, Int(7)));
    ASSERT_TRUE(table.Put(ControlPointAddress{2}, Int(7)));
    TableValueSet values(table);
    // After eight leading bytes comes the count 2, then 23 with the four bytes of the first 7. The
    // second 7 repeats it and takes the single byte 80.
    EXPECT_EQ(Flattened(values), Hex("FF FF FF FF FF FF FF FF 02 00 00 00 23 07 00 00 00 80"));

    Message archive;
    ASSERT_OK(values.SaveToArchive(archive));
    EXPECT_EQ(archive.what, FourCC("cvi1"));
    EXPECT_EQ(values.SetFromArchive(archive), kUnimplemented);
    const Ref<IControlPointValueSet> received = GetControlPointValueSetFactory().GetControlPointValueSet(archive);
    // The received set has another class than the saved one, so the comparison goes through the
    // flattened bytes.
    ASSERT_NE(dynamic_cast<const ListValueSet*>(received.GetItemPointer()), nullptr);
    EXPECT_EQ(Flattened(*received), Flattened(values));

    // Only the what code changes while the fields stay readable, so the empty result shows that
    // the factory goes by the code.
    archive.what = FourCC("cvi2");
    EXPECT_FALSE(GetControlPointValueSetFactory().GetControlPointValueSet(archive));
}

TEST(TableSets, ValueSetsRepeatOnlyValuesIdenticalToTheOneBefore)
{
    // The cursor hands out one slot that it refills, so the writer must not compare a value with itself.
    AddressTable<ControlPointValue> table;
    ASSERT_TRUE(table.Put(ControlPointAddress{1}, Int(7)));
    ASSERT_TRUE(table.Put(ControlPointAddress{2}, Int(8)));
    ASSERT_TRUE(table.Put(ControlPointAddress{3}, Int(8)));
    ASSERT_TRUE(table.Put(ControlPointAddress{4}, Int(7)));
    const TableValueSet values(table);
    // The values are 7, 8, 8, 7. Only the third equals the one before it and shrinks to 80; the
    // last 7 is written in full although 7 came earlier. The sizes 8 + 4 + 5 + 5 + 1 + 5 add up to
    // 28, which FlattenedSize must give in advance.
    const Bytes expected = Hex("FF FF FF FF FF FF FF FF 04 00 00 00 23 07 00 00 00 23 08 00 00 00 80 23 07 00 00 00");
    EXPECT_EQ(values.FlattenedSize(), expected.size());
    EXPECT_EQ(Flattened(values), expected);
}

} // namespace
} // namespace zentcommon
