#pragma once

#include "ostrum/containers/Queue.h"
#include "zentcommon/controlpoints/sets/IControlPointAddressSet.h"
#include "zentcommon/synthesis/CallbackRecord.h"

/// An address set that views a queue of callback records owned by its creator and yields the records' addresses in
/// queue order; the gateway hands it upstream to withdraw the records it released. It shares the list code "csi1"
/// and travels as an address list, but it cannot be rebuilt from that form, and the set utilities treat it as a
/// set of unknown class, through its cursor. The queue must outlive the set and its cursors and stay unchanged
/// while they are used. Cursors come from a pool with its own lock.
namespace zentcommon
{

class CallbackRecordListAddressSet : public IControlPointAddressSet
{
public:
    /// Over no queue: an empty set.
    CallbackRecordListAddressSet() = default;
    explicit CallbackRecordListAddressSet(const Queue<CallbackRecordRef>* records) : mRecords(records) {}

    uint32_t GetSize() const override { return mRecords ? mRecords->GetNumItems() : 0; }
    const char* GetClassName() const override { return "CallbackRecordListAddressSet"; }
    uint32_t HashCode() const override;

    /// The all-zero address when the queue is empty or absent.
    ControlPointAddress GetFirstAddress() const override;
    ControlPointAddress GetLastAddress() const override;
    AddressSetIterator CreateIteratorImplementation() const override;

    /// "Unimplemented": the records belong to someone else.
    [[nodiscard]] status_t SetFromArchive(const Message&) override { return kUnimplemented; }

    uint32_t TypeCode() const override { return FourCC("csi1"); }
    uint32_t FlattenedSize() const override { return AddressListFlattenedSize(*this); }
    void Flatten(ByteWriter& out) const override { FlattenAddressList(*this, out); }
    [[nodiscard]] status_t Unflatten(const uint8_t*, uint32_t) override { return kUnimplemented; }

private:
    const Queue<CallbackRecordRef>* mRecords = nullptr;
};

/// Walks the records of one queue; null once past the end, and while idle in its pool.
class CallbackRecordListAddressSetIteratorImplementation : public IControlPointAddressSetIteratorImplementation
{
public:
    AddressSetIterator Clone() const override;
    const ControlPointAddress* GetNextAddress() override;

    const Queue<CallbackRecordRef>* mRecords = nullptr;
    uint32_t mNext = 0;
};

} // namespace zentcommon
