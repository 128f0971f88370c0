/*
 * Implements the value set over an address-keyed table, together with its cursor. Walks follow the
 * table's own entry order, both in the cursor and in the hash and text. Writing produces the list
 * value set's form, and both ways of restoring are refused.
 */
#include "zentcommon/controlpoints/sets/TableSets.h"

#include "zentcommon/controlpoints/ValueList.h"

namespace zentcommon
{

ValueSetIterator TableValueSetIteratorImplementation::Clone() const
{
    // The copy constructor takes over the iterator and the last value, so the clone goes on from
    // the same entry and returns pointers into its own copy.
    auto* clone = new (std::nothrow) TableValueSetIteratorImplementation(*this);
    if (!clone)
        OSTRUM_WARN_OUT_OF_MEMORY();
    return ValueSetIterator(clone);
}

const ControlPointValue* TableValueSetIteratorImplementation::GetNextValue()
{
    if (!mIterator.HasData())
        return nullptr;
    // A copy, since advancing drops the iterator's own copy of an entry that was removed under it.
    mLast = mIterator.GetValue();
    mIterator.Advance();
    return &mLast;
}

TableValueSet& TableValueSet::operator=(const TableValueSet& other)
{
    if (this == &other)
        return *this;
    // Reads through the other's pointer, which may lead to someone else's table. This set then
    // leaves any table it was viewing and works on its own copy.
    mOwnTable = *other.mTable;
    mTable = &mOwnTable;
    return *this;
}

status_t TableValueSet::SaveToArchive(Message& archive) const
{
    const status_t status = IControlPointValueSet::SaveToArchive(archive);
    // Set after the base call, so that this code stands whatever the base wrote.
    archive.what = FourCC("cvi1");
    return status;
}

status_t TableValueSet::SetFromArchive(const Message&)
{
    return kUnimplemented;
}

uint32_t TableValueSet::HashCode() const
{
    uint32_t hash = TypeCode();
    // Addresses are left out and a sum ignores order, so the same values under other addresses
    // hash alike.
    for (const auto* entry = mTable->GetFirstEntry(); entry; entry = mTable->GetNextEntry(entry))
        hash += entry->GetValue().HashCode();
    return hash;
}

String TableValueSet::ToString() const
{
    String text = String("TableValueSet(%1): [").Arg(mTable->GetCount());
    uint32_t i = 0;
    for (const auto* entry = mTable->GetFirstEntry(); entry; entry = mTable->GetNextEntry(entry), ++i)
    {
        if (i > 0)
            text += ' ';
        // Two entries give "TableValueSet(2): [sub0={...} sub1={...}]"; the number is the position
        // in the walk, not the address.
        text += String("sub%1={%2}").Arg(i).Arg(entry->GetValue().ToString());
    }
    text += ']';
    return text;
}

ValueSetIterator TableValueSet::CreateIteratorImplementation() const
{
    auto* cursor = new (std::nothrow) TableValueSetIteratorImplementation(*mTable);
    if (!cursor)
        OSTRUM_WARN_OUT_OF_MEMORY();
    return ValueSetIterator(cursor);
}

uint32_t TableValueSet::FlattenedSize() const
{
    // The 8 bytes are the two int32 parameters that Flatten writes ahead of the list.
    return 8 + ValueListFlattenedSize(*this);
}

void TableValueSet::Flatten(ByteWriter& out) const
{
    out.Write(int32_t{-1}, int32_t{-1});
    (void)FlattenValueList(*this, out);
}

status_t TableValueSet::Unflatten(const uint8_t*, uint32_t)
{
    return kUnimplemented;
}

} // namespace zentcommon
