/*
 * Gives address sets and value sets the behaviour they share on top of what a concrete set
 * supplies: creating cursors, saving to and restoring from a message, printing, and writing
 * addresses as a list. Saving and restoring run through two templates that need just a set's type
 * code, size and byte form, so FlattenedSize has to match what Flatten writes. Walking goes
 * through GetIterator, which replaces the caller's cursor once a new one exists. Errors met while
 * writing are kept in the ByteWriter and checked after the last byte, before a buffer is added to
 * a message.
 */
#include "zentcommon/controlpoints/AddressList.h"
#include "zentcommon/controlpoints/ControlPointValue.h"
#include "zentcommon/controlpoints/sets/IControlPointAddressSet.h"
#include "zentcommon/controlpoints/sets/IControlPointValueSet.h"

#include "ostrum/base/Assert.h"
#include "ostrum/base/Log.h"
#include "ostrum/message/ByteBuffer.h"

#include <algorithm>
#include <cstdio>

namespace zentcommon
{

namespace
{

// Flattens the set into a new buffer and adds it under `fieldName`, only once all of its bytes are written.
template <typename Set>
status_t SaveSetToArchive(const Set& set, Message& archive, const char* fieldName)
{
    // Set before anything can fail, so `what` is changed even when the save does not succeed.
    archive.what = set.TypeCode();
    ByteBufferRef buffer = ObtainByteBuffer(set.FlattenedSize());
    if (!buffer)
    {
        OSTRUM_WARN_OUT_OF_MEMORY();
        return kOutOfMemory;
    }
    ByteWriter out(buffer->GetBytes());
    set.Flatten(out);
    // Flatten returns nothing, so this is where a refused cursor in FlattenAddressList or a full
    // buffer comes to light.
    OSTRUM_RETURN_ON_ERROR(out.GetStatus());
    return archive.AddFlattenable(String(fieldName), buffer);
}

// The type code is compared before the set is touched. A missing field is handed to Unflatten as
// zero bytes, which a negate value set, for one, reads as having no source. `notABuffer` is the
// answer for a field that holds some other object: address sets and value sets report that case
// differently.
template <typename Set>
status_t RestoreSetFromArchive(Set& set, const Message& archive, const char* fieldName, status_t notABuffer)
{
    if (archive.what != set.TypeCode())
        return kTypeMismatch;
    Ref<FlatCountable> item;
    if (archive.FindFlattenable(String(fieldName), 0, item).IsError())
        return set.Unflatten(nullptr, 0);
    const auto* buffer = dynamic_cast<const ByteBuffer*>(item.GetItemPointer());
    if (!buffer)
        return notABuffer;
    // `item` still holds its reference here, so the bytes stay alive for the whole read.
    return set.Unflatten(buffer->GetBuffer(), buffer->GetNumBytes());
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------------

status_t IControlPointAddressSet::GetIterator(AddressSetIterator& iterator) const
{
    // Uses the 64-bit count rather than GetSize, because a block of 2^32 addresses reports a
    // GetSize of 0 and would pass the limit.
    const uint64_t size = GetNumAddressesToIterate();
    if (size > kMaxIterableAddresses)
    {
        OSTRUM_LOG(
            LogLevel::Error,
            "%s::GetIterator:  AddressSet size (%u) is too large to iterate over, GetIterator() failing to avoid "
            "denial of service!\n",
            GetClassName(), static_cast<unsigned>(std::min<uint64_t>(size, UINT32_MAX)));
        return kTimedOut;
    }
    AddressSetIterator created = CreateIteratorImplementation();
    if (!created)
        return kOutOfMemory;
    iterator = std::move(created);
    return kSuccess;
}

status_t IControlPointAddressSet::SaveToArchive(Message& archive) const
{
    return SaveSetToArchive(*this, archive, "cpas");
}

status_t IControlPointAddressSet::SetFromArchive(const Message& archive)
{
    return RestoreSetFromArchive(*this, archive, "cpas", kTypeMismatch);
}

void IControlPointAddressSet::PrintToStream() const
{
    const uint32_t size = GetSize();
    std::printf("%s %p:  contains %u addresses.", GetClassName(), static_cast<const void*>(this), size);
    if (size == 0)
    {
        std::printf("\n");
        return;
    }
    std::printf(" Addresses are:\n");
    AddressSetIterator cursor;
    if (GetIterator(cursor).IsError())
    {
        std::printf("Error, could not get iterator!\n");
        return;
    }
    for (const ControlPointAddress* address = cursor->GetNextAddress(); address; address = cursor->GetNextAddress())
    {
        std::fflush(stdout);
        address->PrintToStream(false);
    }
}

// The count comes from GetSize and the addresses from the cursor, so the two must agree for the
// list to be readable. Components go out in index order, two bytes each: one address makes 4 + 8 *
// 2 = 20 bytes. When the cursor is refused, nothing is written and the writer takes over the
// status.
void FlattenAddressList(const IControlPointAddressSet& set, ByteWriter& out)
{
    AddressSetIterator cursor;
    if (const status_t status = set.GetIterator(cursor); status.IsError())
    {
        out.Fail(status);
        return;
    }
    out.Write(set.GetSize());
    for (const ControlPointAddress* address = cursor->GetNextAddress(); address; address = cursor->GetNextAddress())
    {
        for (const int16_t component : address->components)
            out.Write(component);
    }
}

uint32_t AddressListFlattenedSize(const IControlPointAddressSet& set)
{
    return static_cast<uint32_t>(kAddressListHeaderSize + kFlattenedAddressSize * uint64_t{set.GetSize()});
}

status_t SaveAddressSetToMessage(const IControlPointAddressSet& set, Message& message)
{
    // Reckoned in 64 bits because 2^28 addresses need 4 + 2^32 bytes, which 32 bits would wrap to
    // 4. A size beyond 32 bits gets a null buffer and ends as out of memory.
    const uint64_t size = kAddressListHeaderSize + kFlattenedAddressSize * uint64_t{set.GetSize()};
    ByteBufferRef buffer = size <= UINT32_MAX ? ObtainByteBuffer(static_cast<uint32_t>(size)) : ByteBufferRef();
    if (!buffer)
    {
        OSTRUM_WARN_OUT_OF_MEMORY();
        return kOutOfMemory;
    }
    ByteWriter out(buffer->GetBytes());
    FlattenAddressList(set, out);
    OSTRUM_RETURN_ON_ERROR(out.GetStatus());
    return message.AddFlattenable(String("a_n"), buffer);
}

// ---------------------------------------------------------------------------------------------------------------------

status_t IControlPointValueSet::GetIterator(ValueSetIterator& iterator) const
{
    // No size limit applies here, unlike for address sets; the caller's cursor is kept when
    // creation fails.
    ValueSetIterator created = CreateIteratorImplementation();
    if (!created)
    {
        OSTRUM_WARN_OUT_OF_MEMORY();
        return kOutOfMemory;
    }
    iterator = std::move(created);
    return kSuccess;
}

status_t IControlPointValueSet::SaveToArchive(Message& archive) const
{
    return SaveSetToArchive(*this, archive, "cpvs");
}

status_t IControlPointValueSet::SetFromArchive(const Message& archive)
{
    return RestoreSetFromArchive(*this, archive, "cpvs", kBadData);
}

void IControlPointValueSet::PrintToStream() const
{
    std::printf("%s %p: ", GetClassName(), static_cast<const void*>(this));
    uint32_t size = 0;
    if (GetSize(size).IsError())
    {
        std::printf("Contains an unknown number of values\n");
        // Keeps the loop below from running, whatever the failed GetSize left in the variable.
        size = 0;
    }
    else
        std::printf("Contains %u values:\n", size);
    ValueSetIterator cursor;
    if (GetIterator(cursor).IsError())
    {
        std::printf("Could not iterate over the values!\n");
        return;
    }
    for (uint32_t i = 0; i < size; ++i)
    {
        // The cursor may end before the reported size. Indexes start at 0, so three values print
        // as 0/3, 1/3 and 2/3.
        const ControlPointValue* value = cursor->GetNextValue();
        if (!value)
            break;
        std::printf("Value %u/%u: ", i, size);
        std::fflush(stdout);
        value->PrintToStream();
    }
    std::fflush(stdout);
}

} // namespace zentcommon
