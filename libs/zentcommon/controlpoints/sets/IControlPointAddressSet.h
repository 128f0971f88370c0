#pragma once

#include "ostrum/base/ByteWriter.h"
#include "ostrum/base/Status.h"
#include "ostrum/containers/Ref.h"
#include "ostrum/containers/RefCountable.h"
#include "ostrum/message/FlatCountable.h"
#include "ostrum/message/Message.h"
#include "zentcommon/UsingOstrum.h"
#include "zentcommon/controlpoints/ControlPointAddress.h"
#include "zentcommon/controlpoints/ValueReadContext.h"

#include <cstdint>
#include <span>

/// A set of control-point addresses, named by every subscription, request and reply; a value set that travels with
/// it pairs its n-th value with the n-th address. Sets are counted and flattenable; one shared by reference is
/// read-only, and one thread at a time uses a set and its cursors. A cursor points into its set without counting
/// it, so the set must outlive every cursor taken from it.
///
/// A set travels inside a Message as its archive: what code = the set's type code, one raw-data item "cpas" holding
/// the flattened set.
namespace zentcommon
{

/// A cursor over the addresses of one set.
class IControlPointAddressSetIteratorImplementation : public RefCountable
{
public:
    /// A second cursor at the same position; null when none could be had.
    virtual Ref<IControlPointAddressSetIteratorImplementation> Clone() const = 0;

    /// The next address, or null when the set is exhausted. Valid while the set is unchanged.
    virtual const ControlPointAddress* GetNextAddress() = 0;
};

using AddressSetIterator = Ref<IControlPointAddressSetIteratorImplementation>;

class IControlPointAddressSet : public FlatCountable
{
public:
    /// The most addresses that one cursor walks; larger sets get none, so that no received set can keep the
    /// receiver busy for long.
    static constexpr uint64_t kMaxIterableAddresses = 10485760;

    /// Sets the what code and adds the flattened set as the raw-data item "cpas". When the set cannot be written
    /// (no cursor), the failure is answered and no field is added.
    [[nodiscard]] virtual status_t SaveToArchive(Message& archive) const;

    /// Replaces the content from an archive of this class: "Type Mismatch" for another what code or an item that is
    /// no byte buffer; no item reads as no bytes.
    [[nodiscard]] virtual status_t SetFromArchive(const Message& archive);

    /// The number of addresses, as the set reports it.
    virtual uint32_t GetSize() const = 0;

    /// The number of addresses that a cursor would really walk, without wrapping; the iteration limit goes by it.
    virtual uint64_t GetNumAddressesToIterate() const { return GetSize(); }

    virtual void PrintToStream() const;
    virtual const char* GetClassName() const = 0;
    virtual uint32_t HashCode() const { return TypeCode(); }

    /// The all-zero address when the set is empty.
    virtual ControlPointAddress GetFirstAddress() const = 0;
    virtual ControlPointAddress GetLastAddress() const = 0;

    /// A new cursor before the first address; null when none could be had.
    virtual AddressSetIterator CreateIteratorImplementation() const = 0;

    /// A cursor before the first address. "Timed Out" (with a log line) for a set of more than
    /// kMaxIterableAddresses addresses, "Out of Memory" when none could be had; `iterator` is then unchanged.
    [[nodiscard]] status_t GetIterator(AddressSetIterator& iterator) const;

    /// Unflatten as one part of an outer read (a subset inside a multi set), within that read's limits; the caller
    /// has taken the level. A plain Unflatten starts a read of its own.
    [[nodiscard]] virtual status_t UnflattenWithin(std::span<const uint8_t> bytes, ValueReadContext& context)
    {
        (void)context;
        return Unflatten(bytes.data(), static_cast<uint32_t>(bytes.size()));
    }

    bool IsFixedSize() const override { return false; }
};

/// Writes the address-list form of any set: its size as the count, then the addresses its cursor yields. A set
/// without a cursor fails the writer with that status.
void FlattenAddressList(const IControlPointAddressSet& set, ByteWriter& out);

/// The size of that form: 4 + 16 × the set's size.
uint32_t AddressListFlattenedSize(const IControlPointAddressSet& set);

/// Adds the set in the address-list form as one more raw-data item of the field "a_n".
[[nodiscard]] status_t SaveAddressSetToMessage(const IControlPointAddressSet& set, Message& message);

} // namespace zentcommon
