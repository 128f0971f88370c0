#pragma once

#include "ostrum/base/Log.h"
#include "ostrum/containers/Hashtable.h"
#include "ostrum/containers/Void.h"
#include "zentcommon/controlpoints/AddressList.h"
#include "zentcommon/controlpoints/AddressTable.h"
#include "zentcommon/controlpoints/ControlPointValue.h"
#include "zentcommon/controlpoints/sets/IControlPointAddressSet.h"
#include "zentcommon/controlpoints/sets/IControlPointValueSet.h"

#include <new>
#include <optional>

/// Sets that present an address-keyed table without copying it: a table address set yields its keys, a table value
/// set its values, both in the table's order, so two of them over one table pair each value with its own address.
/// A set built over someone else's table is a view that must not outlive it; a set without one uses its own.
///
/// Cursors register with the table, so entries may be removed while a cursor walks: it still yields the entry it
/// stood before and goes on with the next. Each keeps a copy of what it returned last, valid until its next call.
/// The table must outlive the cursor. No lock: a set, its table and its cursors belong to one thread at a time.
///
/// A table address set travels as "csi3", the address list of its keys; a received one drops repeated addresses. A
/// table value set has the code "cvi2" but travels as a list value set ("cvi1": both parameters -1, then the value
/// list), which is what the receiver builds; it cannot be restored itself.
namespace zentcommon
{

/// Yields the keys of an address-keyed table.
template <typename V>
class TableAddressSetIteratorImplementation : public IControlPointAddressSetIteratorImplementation
{
public:
    explicit TableAddressSetIteratorImplementation(const AddressTable<V>& table) : mIterator(table) {}
    TableAddressSetIteratorImplementation(const TableAddressSetIteratorImplementation& other)
        : IControlPointAddressSetIteratorImplementation(), mIterator(other.mIterator), mLast(other.mLast)
    {
    }

    AddressSetIterator Clone() const override
    {
        auto* clone = new (std::nothrow) TableAddressSetIteratorImplementation(*this);
        if (!clone)
            OSTRUM_WARN_OUT_OF_MEMORY();
        return AddressSetIterator(clone);
    }

    const ControlPointAddress* GetNextAddress() override
    {
        if (!mIterator.HasData())
            return nullptr;
        // A copy, since advancing drops the iterator's own copy of an entry that was removed under it.
        mLast = mIterator.GetKey();
        mIterator.Advance();
        return &mLast;
    }

private:
    ConstHashtableIterator<ControlPointAddress, V, AddressKeyTraits> mIterator;
    ControlPointAddress mLast;
};

template <typename V>
class TableAddressSet : public IControlPointAddressSet
{
public:
    using Table = AddressTable<V>;

    /// Over its own, empty table.
    TableAddressSet() = default;

    /// Over `table`, which must outlive the set.
    explicit TableAddressSet(Table& table) : mTable(&table) {}

    TableAddressSet(const TableAddressSet& other) : IControlPointAddressSet() { *this = other; }

    /// Copies the entries of the other's table, in order, into the own table, which is then the one in use.
    TableAddressSet& operator=(const TableAddressSet& other)
    {
        if (this == &other)
            return *this;
        mOwnTable = *other.mTable;
        mTable = &mOwnTable;
        mDefaultValue = other.mDefaultValue;
        return *this;
    }

    Table& GetTable() const { return *mTable; }

    uint32_t GetSize() const override { return mTable->GetCount(); }
    const char* GetClassName() const override { return "TableAddressSet"; }
    uint32_t HashCode() const override
    {
        uint32_t hash = TypeCode();
        for (const auto* entry = mTable->GetFirstEntry(); entry; entry = mTable->GetNextEntry(entry))
            hash += entry->GetKey().HashCode();
        return hash;
    }
    ControlPointAddress GetFirstAddress() const override
    {
        const auto* entry = mTable->GetFirstEntry();
        return entry ? entry->GetKey() : ControlPointAddress();
    }
    ControlPointAddress GetLastAddress() const override
    {
        const auto* entry = mTable->GetLastEntry();
        return entry ? entry->GetKey() : ControlPointAddress();
    }
    AddressSetIterator CreateIteratorImplementation() const override
    {
        auto* cursor = new (std::nothrow) TableAddressSetIteratorImplementation<V>(*mTable);
        if (!cursor)
            OSTRUM_WARN_OUT_OF_MEMORY();
        return AddressSetIterator(cursor);
    }

    uint32_t TypeCode() const override { return FourCC("csi3"); }
    uint32_t FlattenedSize() const override { return AddressListFlattenedSize(*this); }
    void Flatten(ByteWriter& out) const override { FlattenAddressList(*this, out); }

    /// Replaces the keys by the addresses of an address list, each with the default value; a repeated address
    /// stays one entry. "Bad Data" leaves the table empty; "Out of Memory" with the entries put so far.
    [[nodiscard]] status_t Unflatten(const uint8_t* bytes, uint32_t numBytes) override
    {
        mTable->Clear(false);
        Queue<ControlPointAddress> addresses;
        OSTRUM_RETURN_ON_ERROR(AppendFlattenedAddresses(addresses, bytes, numBytes));
        for (const ControlPointAddress& address : addresses)
        {
            if (!mTable->Put(address, mDefaultValue))
                return kOutOfMemory;
        }
        return kSuccess;
    }

private:
    Table mOwnTable;
    Table* mTable = &mOwnTable;
    V mDefaultValue{};
};

/// Yields the addresses that the keys of a pointer-keyed table point to; at its end at once without a table.
template <typename V>
class PointerTableAddressSetIteratorImplementation : public IControlPointAddressSetIteratorImplementation
{
public:
    using Table = AddressPointerTable<V>;

    explicit PointerTableAddressSetIteratorImplementation(const Table* table)
    {
        if (table)
            mIterator.emplace(*table);
    }
    PointerTableAddressSetIteratorImplementation(const PointerTableAddressSetIteratorImplementation& other)
        : IControlPointAddressSetIteratorImplementation(), mIterator(other.mIterator), mLast(other.mLast)
    {
    }

    AddressSetIterator Clone() const override
    {
        auto* clone = new (std::nothrow) PointerTableAddressSetIteratorImplementation(*this);
        if (!clone)
            OSTRUM_WARN_OUT_OF_MEMORY();
        return AddressSetIterator(clone);
    }

    const ControlPointAddress* GetNextAddress() override
    {
        if (!mIterator || !mIterator->HasData())
            return nullptr;
        mLast = *mIterator->GetKey();
        mIterator->Advance();
        return &mLast;
    }

private:
    std::optional<typename Table::ConstIterator> mIterator;
    ControlPointAddress mLast;
};

/// Presents the addresses that the keys of someone else's table point to; they belong to the table's owner. It can
/// be sent as "csi3" but not restored; the receiver builds a table address set.
template <typename V>
class PointerTableAddressSet : public IControlPointAddressSet
{
public:
    using Table = AddressPointerTable<V>;

    /// No table: an empty set.
    PointerTableAddressSet() = default;
    explicit PointerTableAddressSet(const Table* table) : mTable(table) {}

    uint32_t GetSize() const override { return mTable ? mTable->GetCount() : 0; }
    const char* GetClassName() const override { return "PointerTableAddressSet"; }

    /// The hash of the first address alone, or the type code when there is none.
    uint32_t HashCode() const override
    {
        const auto* entry = mTable ? mTable->GetFirstEntry() : nullptr;
        return entry ? entry->GetKey()->HashCode() : TypeCode();
    }
    ControlPointAddress GetFirstAddress() const override
    {
        const auto* entry = mTable ? mTable->GetFirstEntry() : nullptr;
        return entry ? *entry->GetKey() : ControlPointAddress();
    }
    ControlPointAddress GetLastAddress() const override
    {
        const auto* entry = mTable ? mTable->GetLastEntry() : nullptr;
        return entry ? *entry->GetKey() : ControlPointAddress();
    }
    AddressSetIterator CreateIteratorImplementation() const override
    {
        auto* cursor = new (std::nothrow) PointerTableAddressSetIteratorImplementation<V>(mTable);
        if (!cursor)
            OSTRUM_WARN_OUT_OF_MEMORY();
        return AddressSetIterator(cursor);
    }

    /// "Unimplemented": the addresses belong to someone else.
    [[nodiscard]] status_t SetFromArchive(const Message&) override { return kUnimplemented; }

    uint32_t TypeCode() const override { return FourCC("csi3"); }
    uint32_t FlattenedSize() const override { return AddressListFlattenedSize(*this); }
    void Flatten(ByteWriter& out) const override { FlattenAddressList(*this, out); }
    [[nodiscard]] status_t Unflatten(const uint8_t*, uint32_t) override { return kUnimplemented; }

private:
    const Table* mTable = nullptr;
};

/// Yields the values of an address-keyed table.
class TableValueSetIteratorImplementation : public IControlPointValueSetIteratorImplementation
{
public:
    explicit TableValueSetIteratorImplementation(const AddressTable<ControlPointValue>& table) : mIterator(table) {}
    TableValueSetIteratorImplementation(const TableValueSetIteratorImplementation& other)
        : IControlPointValueSetIteratorImplementation(), mIterator(other.mIterator), mLast(other.mLast)
    {
    }

    ValueSetIterator Clone() const override;
    const ControlPointValue* GetNextValue() override;

private:
    ConstHashtableIterator<ControlPointAddress, ControlPointValue, AddressKeyTraits> mIterator;
    ControlPointValue mLast;
};

class TableValueSet : public IControlPointValueSet
{
public:
    using Table = AddressTable<ControlPointValue>;

    TableValueSet() = default;
    explicit TableValueSet(Table& table) : mTable(&table) {}
    TableValueSet(const TableValueSet& other) : IControlPointValueSet() { *this = other; }
    TableValueSet& operator=(const TableValueSet& other);

    Table& GetTable() const { return *mTable; }

    /// Archived under "cvi1", as the list value set that the receiver builds.
    [[nodiscard]] status_t SaveToArchive(Message& archive) const override;

    /// "Unimplemented": a table value set is never received.
    [[nodiscard]] status_t SetFromArchive(const Message& archive) override;

    status_t GetSize(uint32_t& size) const override
    {
        size = mTable->GetCount();
        return kSuccess;
    }
    const char* GetClassName() const override { return "TableValueSet"; }
    uint32_t HashCode() const override;
    String ToString() const override;
    ValueSetIterator CreateIteratorImplementation() const override;

    uint32_t TypeCode() const override { return FourCC("cvi2"); }
    uint32_t FlattenedSize() const override;
    void Flatten(ByteWriter& out) const override;

    /// "Unimplemented".
    [[nodiscard]] status_t Unflatten(const uint8_t* bytes, uint32_t numBytes) override;

private:
    Table mOwnTable;
    Table* mTable = &mOwnTable;
};

} // namespace zentcommon
