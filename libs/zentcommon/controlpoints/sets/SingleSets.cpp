/*
 * Implements the sets of one address or one value and their pooled cursors. A set hands its
 * pointer, not a copy, to a cursor, so the address or value has to stay alive while the cursor is
 * in use, and a change made in place shows through it. The owning sets can be restored from bytes;
 * the reference sets refuse.
 */
#include "ostrum/base/Assert.h"
#include "ostrum/base/ByteReader.h"
#include "ostrum/containers/ObjectPool.h"
#include "zentcommon/controlpoints/AddressList.h"
#include "zentcommon/controlpoints/sets/SingleAddressSet.h"
#include "zentcommon/controlpoints/sets/SingleValueSet.h"

namespace zentcommon
{

namespace
{

// A pooled cursor pointing at `target`; null after the out-of-memory warning.
template <typename Cursor, typename Handle, typename Target>
Handle ObtainCursor(const Target* target)
{
    Cursor* cursor = GetGlobalObjectPool<Cursor>().ObtainObject();
    if (!cursor)
    {
        OSTRUM_WARN_OUT_OF_MEMORY();
        return Handle();
    }
    // The address cursor has mNext and the value cursor mValue; the test picks the member at
    // compile time, so one template fills both kinds.
    if constexpr (requires { cursor->mNext; })
        cursor->mNext = target;
    else
        cursor->mValue = target;
    return Handle(cursor);
}

} // namespace

AddressSetIterator SingleReferenceAddressSet::CreateIteratorImplementation() const
{
    return ObtainCursor<SingleAddressSetIteratorImplementation, AddressSetIterator>(mAddress);
}

status_t SingleReferenceAddressSet::Unflatten(const uint8_t*, uint32_t)
{
    return kUnimplemented;
}

status_t SingleAddressSet::Unflatten(const uint8_t* bytes, uint32_t numBytes)
{
    ByteReader in(bytes, numBytes);
    uint32_t count = 0;
    ControlPointAddress first;
    // A count that cannot be read, or a count of 0, leaves the address in its new state, and it is
    // stored all the same. Of a list of 3 addresses only the first is read.
    if (in.ReadCount(count, kFlattenedAddressSize).IsSuccess() && count > 0)
    {
        for (int16_t& component : first.components)
            (void)in.Read(component);
    }
    mOwnAddress = first;
    return kSuccess;
}

AddressSetIterator SingleAddressSetIteratorImplementation::Clone() const
{
    // Copies the present position: after delivery mNext is null, so the clone is at its end too.
    return ObtainCursor<SingleAddressSetIteratorImplementation, AddressSetIterator>(mNext);
}

// ---------------------------------------------------------------------------------------------------------------------

String SingleReferenceValueSet::ToString() const
{
    return mValue->ToString();
}

ValueSetIterator SingleReferenceValueSet::CreateIteratorImplementation() const
{
    return ObtainCursor<SingleValueSetIteratorImplementation, ValueSetIterator>(mValue);
}

void SingleReferenceValueSet::Flatten(ByteWriter& out) const
{
    // The size takes the 4 bytes that FlattenedSize adds to the value's own; both have to change
    // together.
    out.Write(mReportedSize);
    mValue->Flatten(out);
}

status_t SingleReferenceValueSet::Unflatten(const uint8_t*, uint32_t)
{
    return kUnimplemented;
}

status_t SingleValueSet::Unflatten(const uint8_t* bytes, uint32_t numBytes)
{
    ValueReadContext context;
    return UnflattenWithin(std::span<const uint8_t>(bytes, numBytes), context);
}

status_t SingleValueSet::UnflattenWithin(std::span<const uint8_t> bytes, ValueReadContext& context)
{
    ByteReader in(bytes);
    if (in.Read(mReportedSize).IsError())
    {
        mOwnValue = GetUnsetControlPointValue();
        return kSuccess;
    }
    return mOwnValue.Unflatten(in, context);
}

ValueSetIterator SingleValueSetIteratorImplementation::Clone() const
{
    // This cursor has no position, so a clone made at any moment delivers the same as the
    // original.
    return ObtainCursor<SingleValueSetIteratorImplementation, ValueSetIterator>(mValue);
}

} // namespace zentcommon
