/*
 * Wraps other sets and changes what they deliver as it is walked, without storing the results.
 * CreateIteratorImplementation takes a pooled cursor, opens the sources' cursors through their
 * GetIterator and passes on the filters; each step then pulls from the inner cursors and skips,
 * negates or replaces what comes. Null stands for a cursor that could not be had, while a cursor
 * without inner cursors simply delivers nothing. Reading builds a new source through the set
 * factories and installs it after it was read in full, and nested value sets share one
 * ValueReadContext.
 */
#include "zentcommon/controlpoints/sets/FilterSets.h"

#include "ostrum/base/ByteReader.h"
#include "ostrum/base/Log.h"
#include "ostrum/containers/ObjectPool.h"
#include "zentcommon/controlpoints/ValueList.h"
#include "zentcommon/controlpoints/sets/ListValueSet.h"
#include "zentcommon/controlpoints/sets/SetFactories.h"

namespace zentcommon
{

namespace
{

template <typename Cursor>
Cursor* ObtainCursor()
{
    return GetGlobalObjectPool<Cursor>().ObtainObject(); // null after the pool's warning
}

constexpr int32_t kListParameter = -1;

} // namespace

// ---------------------------------------------------------------------------------------------------------------------

FilterAddressSet& FilterAddressSet::operator=(const FilterAddressSet& other)
{
    // The kept count belongs to this source and filter, so it is copied along with them; the copy
    // shares both objects rather than duplicating them.
    mSource = other.mSource;
    mFilter = other.mFilter;
    mCount = other.mCount;
    return *this;
}

void FilterAddressSet::SetSource(const ConstRef<IControlPointAddressSet>& source,
                                 const ConstRef<IControlPointAddressFilter>& filter)
{
    mSource = source;
    mFilter = filter;
    // The old count was taken for another source or filter, so the next GetSize must count again.
    mCount = kUncounted;
}

// The count is held in 64 bits so that -1 can mean "not counted" beside the full range of 32-bit
// sizes. Without a filter the source's own size is taken over and nothing is walked; with one, the
// first call walks the whole source and later calls reuse the result.
uint32_t FilterAddressSet::GetSize() const
{
    if (mCount >= 0)
        return static_cast<uint32_t>(mCount);
    if (!mFilter)
    {
        mCount = mSource ? mSource->GetSize() : 0;
        return static_cast<uint32_t>(mCount);
    }
    // The own cursor, not GetIterator, which would ask this very size; the source's cursor keeps to the limit.
    uint32_t count = 0;
    if (AddressSetIterator cursor = CreateIteratorImplementation())
    {
        while (cursor->GetNextAddress())
            ++count;
    }
    mCount = count;
    return count;
}

// GetIterator asks this before it creates a cursor, so the first walk over a filtered set goes
// through the source twice: once to count, once to deliver.
uint64_t FilterAddressSet::GetNumAddressesToIterate() const
{
    if (!mFilter)
        return mSource ? mSource->GetNumAddressesToIterate() : 0;
    return GetSize();
}

// The filter does not enter the hash: two sets over the same source with different filters get the
// same code.
uint32_t FilterAddressSet::HashCode() const
{
    return TypeCode() + (mSource ? mSource->HashCode() : 0);
}

ControlPointAddress FilterAddressSet::GetFirstAddress() const
{
    AddressSetIterator cursor;
    if (GetIterator(cursor).IsError())
        return ControlPointAddress();
    const ControlPointAddress* first = cursor->GetNextAddress();
    return first ? *first : ControlPointAddress();
}

// There is no shortcut to the last accepted address, so the whole set is walked. Each address is
// copied because the pointer belongs to the cursor; an empty or refused walk gives a default
// address.
ControlPointAddress FilterAddressSet::GetLastAddress() const
{
    AddressSetIterator cursor;
    ControlPointAddress last;
    if (GetIterator(cursor).IsSuccess())
    {
        while (const ControlPointAddress* address = cursor->GetNextAddress())
            last = *address;
    }
    return last;
}

AddressSetIterator FilterAddressSet::CreateIteratorImplementation() const
{
    auto* cursor = ObtainCursor<FilterAddressSetIteratorImplementation>();
    if (!cursor)
        return AddressSetIterator();
    // The handle takes the cursor before the source is asked. If the source refuses, for instance
    // because it is too large to iterate, the cursor is still returned, but with no inner cursor
    // it ends at once.
    AddressSetIterator iterator(cursor);
    if (mSource && mSource->GetIterator(cursor->mInner).IsSuccess())
        cursor->mFilter = mFilter;
    return iterator;
}

status_t FilterAddressSet::Unflatten(const uint8_t* bytes, uint32_t numBytes)
{
    Ref<IControlPointAddressSet> list =
        GetControlPointAddressSetFactory().GetEmptyControlPointAddressSet(FourCC("csi1"));
    if (!list)
    {
        OSTRUM_WARN_OUT_OF_MEMORY();
        return kOutOfMemory;
    }
    OSTRUM_RETURN_ON_ERROR(list->Unflatten(bytes, numBytes));
    // The list already holds the filtered result, so the old filter must go, and the old count
    // with it.
    mSource = ConstRef<IControlPointAddressSet>(std::move(list));
    mFilter.Reset();
    mCount = kUncounted;
    return kSuccess;
}

AddressSetIterator FilterAddressSetIteratorImplementation::Clone() const
{
    auto* cursor = ObtainCursor<FilterAddressSetIteratorImplementation>();
    if (!cursor)
        return AddressSetIterator();
    AddressSetIterator clone(cursor);
    if (mInner)
    {
        cursor->mInner = mInner->Clone();
        // A null answer tells the caller that cloning failed; a clone without its inner cursor
        // would look like a walk that had ended.
        if (!cursor->mInner)
            return AddressSetIterator();
    }
    cursor->mFilter = mFilter;
    return clone;
}

// Rejected addresses are skipped inside the loop, so one call may take several steps in the
// source: if just the second and fourth of four addresses pass, the first two calls take two steps
// each and the third returns null. The pointer comes straight from the inner cursor.
const ControlPointAddress* FilterAddressSetIteratorImplementation::GetNextAddress()
{
    if (!mInner)
        return nullptr;
    for (;;)
    {
        const ControlPointAddress* address = mInner->GetNextAddress();
        if (!address || !mFilter || mFilter->MatchesAddress(*address))
            return address;
    }
}

// ---------------------------------------------------------------------------------------------------------------------

status_t NegateValueSet::GetSize(uint32_t& size) const
{
    if (!mSource)
    {
        size = 0;
        return kSuccess;
    }
    return mSource->GetSize(size);
}

uint32_t NegateValueSet::HashCode() const
{
    return (mSource ? mSource->HashCode() : 0) + TypeCode();
}

String NegateValueSet::ToString() const
{
    return String("NegateValueSet: -{%1}").Arg(mSource ? mSource->ToString() : String());
}

ValueSetIterator NegateValueSet::CreateIteratorImplementation() const
{
    auto* cursor = ObtainCursor<NegateValueSetIteratorImplementation>();
    if (!cursor)
        return ValueSetIterator();
    ValueSetIterator iterator(cursor);
    if (mSource)
        (void)mSource->GetIterator(cursor->mInner); // without one the cursor delivers nothing
    return iterator;
}

uint32_t NegateValueSet::FlattenedSize() const
{
    // Four bytes hold the source's type code. Wrapping adds up: a source of 12 bytes gives 16 when
    // negated and 20 when that set is negated again.
    return mSource ? 4 + mSource->FlattenedSize() : 0;
}

void NegateValueSet::Flatten(ByteWriter& out) const
{
    if (!mSource)
        return;
    // UnflattenWithin reads this code first and asks the factory for a set of that type to read
    // the rest.
    out.Write(WireTypeCodeOf(*mSource));
    mSource->Flatten(out);
}

status_t NegateValueSet::Unflatten(const uint8_t* bytes, uint32_t numBytes)
{
    // An outermost read starts with fresh limits. Nested reads must go through UnflattenWithin
    // instead, or each level would get a full budget of its own.
    ValueReadContext context;
    return UnflattenWithin(std::span<const uint8_t>(bytes, numBytes), context);
}

// Reads the type code, then lets a new set of that type read the remaining bytes within the same
// limits. An error from the source, a spent budget included, becomes "Type Mismatch". The member
// is assigned last, which is what keeps the old source on failure.
status_t NegateValueSet::UnflattenWithin(std::span<const uint8_t> bytes, ValueReadContext& context)
{
    if (bytes.empty())
    {
        mSource.Reset();
        return kSuccess;
    }
    ByteReader in(bytes);
    uint32_t typeCode = 0;
    if (in.Read(typeCode).IsError())
        return kBadData;
    // The level is given back on each return path by the destructor. With a fresh context the
    // first source is at depth 1; depth 64 is still read and depth 65 is refused.
    const ValueReadNesting level(context);
    if (level.IsTooDeep())
        return kTypeMismatch;
    Ref<IControlPointValueSet> source = GetControlPointValueSetFactory().GetEmptyControlPointValueSet(typeCode);
    if (!source || source->UnflattenWithin(in.PeekRemaining(), context).IsError())
        return kTypeMismatch;
    mSource = ConstRef<IControlPointValueSet>(std::move(source));
    return kSuccess;
}

ValueSetIterator NegateValueSetIteratorImplementation::Clone() const
{
    auto* cursor = ObtainCursor<NegateValueSetIteratorImplementation>();
    if (!cursor)
        return ValueSetIterator();
    ValueSetIterator clone(cursor);
    if (mInner)
    {
        cursor->mInner = mInner->Clone();
        if (!cursor->mInner)
            return ValueSetIterator();
    }
    // mCurrent is not copied: the clone fills its own at its next step, and a pointer handed out
    // earlier still refers to the original cursor.
    return clone;
}

const ControlPointValue* NegateValueSetIteratorImplementation::GetNextValue()
{
    const ControlPointValue* value = mInner ? mInner->GetNextValue() : nullptr;
    if (!value)
        return nullptr;
    // Negates into the cursor's own copy, since the value pointed to belongs to the source's
    // cursor.
    mCurrent = -*value;
    return &mCurrent;
}

// ---------------------------------------------------------------------------------------------------------------------

void FilterValueSet::SetSources(const ConstRef<IControlPointAddressSet>& addressSet,
                                const ConstRef<IControlPointValueSet>& valueSet,
                                const ConstRef<IControlPointAddressFilter>& addressFilter,
                                const ConstRef<IControlPointValueFilter>& valueFilter)
{
    mAddressSet = addressSet;
    mValueSet = valueSet;
    mAddressFilter = addressFilter;
    mValueFilter = valueFilter;
}

// Three cases: without an address set the value set answers; without an address filter the number
// of addresses is the size, and the values are not looked at; with one, a cursor is run to its end
// and its values are counted. That last case calls both filters for real, so they must give the
// same answers on each pass.
status_t FilterValueSet::GetSize(uint32_t& size) const
{
    if (!mAddressSet)
        return mValueSet ? mValueSet->GetSize(size) : kBadObject;
    if (!mAddressFilter)
    {
        size = mAddressSet->GetSize();
        return kSuccess;
    }
    ValueSetIterator cursor = CreateIteratorImplementation();
    if (!cursor)
    {
        OSTRUM_WARN_OUT_OF_MEMORY();
        return kOutOfMemory;
    }
    uint32_t count = 0;
    while (cursor->GetNextValue())
        ++count;
    size = count;
    return kSuccess;
}

uint32_t FilterValueSet::HashCode() const
{
    return TypeCode() + (mAddressSet ? mAddressSet->HashCode() : 0) + (mValueSet ? mValueSet->HashCode() : 0);
}

String FilterValueSet::ToString() const
{
    return String("FilterValueSet: {%1}").Arg(mValueSet ? mValueSet->ToString() : String());
}

ValueSetIterator FilterValueSet::CreateIteratorImplementation() const
{
    auto* cursor = ObtainCursor<FilterValueSetIteratorImplementation>();
    if (!cursor)
        return ValueSetIterator();
    ValueSetIterator iterator(cursor);
    // With neither values nor a value filter there is nothing to deliver. A value filter alone is
    // enough to go on, because it can supply values for the addresses.
    if (!mValueSet && !mValueFilter)
        return iterator;
    AddressSetIterator addresses;
    ValueSetIterator values;
    if ((mAddressSet && mAddressSet->GetIterator(addresses).IsError()) ||
        (mValueSet && mValueSet->GetIterator(values).IsError()))
        return iterator;
    // Filled in after both sources gave a cursor. Values without their addresses would otherwise
    // be delivered as if no address set existed.
    cursor->mAddresses = std::move(addresses);
    cursor->mValues = std::move(values);
    cursor->mAddressFilter = mAddressFilter;
    cursor->mValueFilter = mValueFilter;
    return iterator;
}

uint32_t FilterValueSet::FlattenedSize() const
{
    // The 8 bytes are the two 32-bit parameters; a set that delivers nothing takes 8 + 4 = 12
    // bytes with its zero count. Sizing walks the set once and Flatten walks it again.
    return 8 + ValueListFlattenedSize(*this);
}

void FilterValueSet::Flatten(ByteWriter& out) const
{
    out.Write(kListParameter, kListParameter);
    (void)FlattenValueList(*this, out);
}

status_t FilterValueSet::Unflatten(const uint8_t* bytes, uint32_t numBytes)
{
    ValueReadContext context;
    return UnflattenWithin(std::span<const uint8_t>(bytes, numBytes), context);
}

status_t FilterValueSet::UnflattenWithin(std::span<const uint8_t> bytes, ValueReadContext& context)
{
    Ref<IControlPointValueSet> list = GetControlPointValueSetFactory().GetEmptyControlPointValueSet(FourCC("cvi1"));
    if (!list)
    {
        OSTRUM_WARN_OUT_OF_MEMORY();
        return kOutOfMemory;
    }
    OSTRUM_RETURN_ON_ERROR(list->UnflattenWithin(bytes, context));
    // The received values have already been through the filters, so keeping any of the old ones
    // would apply filtering a second time.
    SetSources(nullptr, list, nullptr, nullptr);
    return kSuccess;
}

ValueSetIterator FilterValueSetIteratorImplementation::Clone() const
{
    auto* cursor = ObtainCursor<FilterValueSetIteratorImplementation>();
    if (!cursor)
        return ValueSetIterator();
    ValueSetIterator clone(cursor);
    // An absent inner cursor is left absent in the clone; just a failed copy of an existing one
    // makes the whole clone fail.
    if (mAddresses && !(cursor->mAddresses = mAddresses->Clone()))
        return ValueSetIterator();
    if (mValues && !(cursor->mValues = mValues->Clone()))
        return ValueSetIterator();
    cursor->mAddressFilter = mAddressFilter;
    cursor->mValueFilter = mValueFilter;
    return clone;
}

// Addresses and values advance in step, so a rejected address takes its value with it: for
// addresses a, b, c with values 10, 20, 30 and a filter that rejects b, the calls give 10, then
// 30. Without an address filter the loop body runs once.
const ControlPointValue* FilterValueSetIteratorImplementation::GetNextValue()
{
    const ControlPointAddress* address = nullptr;
    const ControlPointValue* value = nullptr;
    const IControlPointAddressFilter* const filter = mAddressFilter.GetItemPointer();
    do
    {
        address = mAddresses ? mAddresses->GetNextAddress() : nullptr;
        // Under an address filter the end of the addresses ends the walk, even if values are left.
        if (filter != nullptr && address == nullptr)
            return nullptr;
        value = mValues ? mValues->GetNextValue() : nullptr;
    } while (filter != nullptr && address != nullptr && !filter->MatchesAddress(*address));

    // The value filter may change its argument, so it gets this copy. When the values run out
    // before the addresses, it receives an unset value and itself decides whether the walk goes
    // on.
    mCurrent = value ? *value : GetUnsetControlPointValue();
    if (address && mValueFilter)
        return mValueFilter->FilterValue(*address, mCurrent);
    // Without a value filter or an address this is the inner cursor's own pointer, not the copy,
    // and null once the values have ended.
    return value;
}

} // namespace zentcommon
