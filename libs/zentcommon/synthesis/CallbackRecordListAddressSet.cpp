/*
 * Shows a queue of callback records as a set of their addresses, reading the queue in place. A set
 * holds just the queue pointer and a cursor adds the index of its next record, so starting a walk
 * and cloning one differ only in that index.
 */
#include "zentcommon/synthesis/CallbackRecordListAddressSet.h"

#include "ostrum/containers/ObjectPool.h"

namespace zentcommon
{

namespace
{

using Cursor = CallbackRecordListAddressSetIteratorImplementation;

AddressSetIterator MakeCursor(const Queue<CallbackRecordRef>* records, uint32_t next)
{
    Cursor* cursor = GetGlobalObjectPool<Cursor>().ObtainObject(); // null after the pool's warning
    if (!cursor)
        return AddressSetIterator();
    // The object comes from a pool and may have served another walk, so both fields are set here.
    cursor->mRecords = records;
    cursor->mNext = next;
    return AddressSetIterator(cursor);
}

} // namespace

uint32_t CallbackRecordListAddressSet::HashCode() const
{
    // Addition makes the hash independent of record order; an empty or absent queue hashes to the
    // type code alone.
    uint32_t hash = TypeCode();
    if (mRecords)
    {
        for (const CallbackRecordRef& record : *mRecords)
            hash += record->GetAddress().HashCode();
    }
    return hash;
}

ControlPointAddress CallbackRecordListAddressSet::GetFirstAddress() const
{
    // GetSize is 0 for a null queue too, so one test guards both cases.
    return GetSize() ? mRecords->First()->GetAddress() : ControlPointAddress();
}

ControlPointAddress CallbackRecordListAddressSet::GetLastAddress() const
{
    return GetSize() ? mRecords->Last()->GetAddress() : ControlPointAddress();
}

AddressSetIterator CallbackRecordListAddressSet::CreateIteratorImplementation() const
{
    return MakeCursor(mRecords, 0);
}

AddressSetIterator CallbackRecordListAddressSetIteratorImplementation::Clone() const
{
    return MakeCursor(mRecords, mNext);
}

const ControlPointAddress* CallbackRecordListAddressSetIteratorImplementation::GetNextAddress()
{
    if (!mRecords || mNext >= mRecords->GetNumItems())
        return nullptr;
    return &(*mRecords)[mNext++]->GetAddress();
}

} // namespace zentcommon
