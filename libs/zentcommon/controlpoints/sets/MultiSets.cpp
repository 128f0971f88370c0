/*
 * Presents a queue of address sets or value sets as one set. Sizes, hashes, text and archive forms
 * are gathered by asking each subset in turn, and templates shared by both kinds do the record
 * reading and writing. A cursor walks the queue by holding a cursor of the current subset and
 * moving to the next when that one is finished; the value cursor also moves on once the subset's
 * reported size has been delivered. Since a subset may itself be such a set, these calls can
 * recurse, and reading passes one context down to bound the depth.
 */
#include "zentcommon/controlpoints/sets/MultiSets.h"

#include "ostrum/base/Arithmetic.h"
#include "ostrum/base/ByteReader.h"
#include "ostrum/base/Log.h"
#include "ostrum/containers/ObjectPool.h"
#include "zentcommon/controlpoints/sets/SetFactories.h"

#include <cstdio>

namespace zentcommon
{

namespace
{

// The length and the type code, a uint32 each, that come before each subset's bytes.
constexpr uint32_t kRecordHeaderSize = 8;

// The unnamed pointer only selects the overload for the template's interface type; it is passed as
// null and never read.
Ref<IControlPointAddressSet> ObtainEmptySet(uint32_t typeCode, const IControlPointAddressSet*)
{
    return GetControlPointAddressSetFactory().GetEmptyControlPointAddressSet(typeCode);
}

Ref<IControlPointValueSet> ObtainEmptySet(uint32_t typeCode, const IControlPointValueSet*)
{
    return GetControlPointValueSetFactory().GetEmptyControlPointValueSet(typeCode);
}

uint32_t RecordTypeCodeOf(const IControlPointAddressSet& set)
{
    return set.TypeCode();
}

// Value sets may travel under a code other than their own TypeCode, so the record must ask for the
// wire code.
uint32_t RecordTypeCodeOf(const IControlPointValueSet& set)
{
    return WireTypeCodeOf(set);
}

// Subsets of 12 and 20 bytes give 8 + 12 + 8 + 20 = 48. This must agree with what FlattenRecords
// writes, because an enclosing set puts the result in its own record header.
template <typename Interface>
uint32_t RecordsFlattenedSize(const Queue<Ref<Interface>>& subsets)
{
    uint32_t size = 0;
    for (const Ref<Interface>& subset : subsets)
        size += kRecordHeaderSize + subset->FlattenedSize();
    return size;
}

template <typename Interface>
void FlattenRecords(const Queue<Ref<Interface>>& subsets, ByteWriter& out)
{
    for (const Ref<Interface>& subset : subsets)
    {
        // The length goes out before the body, so a subset's FlattenedSize has to match what its
        // Flatten writes; otherwise the reader would look for the next header in the wrong place.
        out.Write(subset->FlattenedSize(), RecordTypeCodeOf(*subset));
        subset->Flatten(out);
    }
}

// Reads the records into `subsets`, each subset one level below this set. The depth is checked before the subset is
// made, so that no received form recurses or allocates past the limit.
template <typename Interface>
status_t UnflattenRecords(Queue<Ref<Interface>>& subsets, std::span<const uint8_t> bytes, ValueReadContext& context)
{
    subsets.Clear();
    ByteReader in(bytes);
    // Each pass consumes at least the 8 header bytes, so the loop ends even when the bodies are
    // empty. No bytes at all is success with no subsets.
    while (!in.IsAtEnd())
    {
        uint32_t length = 0;
        uint32_t typeCode = 0;
        if (in.Read(length, typeCode).IsError())
            return kBadData;
        // Held until the end of this pass, so the nested read below runs while this level is
        // counted.
        const ValueReadNesting level(context);
        if (level.IsTooDeep())
            return kBadData;
        Ref<Interface> subset = ObtainEmptySet(typeCode, static_cast<const Interface*>(nullptr));
        // The subset sees only its own L bytes and cannot read into the next record.
        std::span<const uint8_t> body;
        if (!subset || in.ReadView(length, body).IsError())
            return kBadData;
        OSTRUM_RETURN_ON_ERROR(subset->UnflattenWithin(body, context));
        // Appended only after its read succeeded, so the queue never holds a half-read subset.
        if (!subsets.Append(std::move(subset)))
            return kOutOfMemory;
    }
    return kSuccess;
}

// Adding makes the result independent of the subsets' order; the type code keeps an empty set's
// hash from being 0.
template <typename Interface>
uint32_t SumOfHashCodes(uint32_t typeCode, const Queue<Ref<Interface>>& subsets)
{
    uint32_t hash = typeCode;
    for (const Ref<Interface>& subset : subsets)
        hash += subset->HashCode();
    return hash;
}

template <typename Set>
void PrintSubsets(const Set& set, const char* className)
{
    std::printf("%s %p:  contains %u subsets.  Subsets are:\n", className, static_cast<const void*>(&set),
                set.subsets.GetNumItems());
    for (uint32_t i = 0; i < set.subsets.GetNumItems(); ++i)
    {
        std::printf("Subset %u: ", i);
        // Pushes the label out before the subset prints itself, which may not go through the same
        // buffer.
        std::fflush(stdout);
        set.subsets[i]->PrintToStream();
    }
    std::printf("End %s %p\n", className, static_cast<const void*>(&set));
    std::fflush(stdout);
}

// Asks for the true count rather than GetSize, whose 32-bit sum can wrap: a nested set of exactly
// 2^32 addresses would report 0 and be taken for empty.
bool HoldsAddresses(const Ref<IControlPointAddressSet>& subset)
{
    return subset->GetNumAddressesToIterate() > 0;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------------

MultiAddressSet& MultiAddressSet::operator=(const MultiAddressSet& other)
{
    if (this != &other)
    {
        // Copies references, not sets, so a later change to a subset shows in both queues.
        subsets = other.subsets;
        if (subsets.IsEmpty())
            subsets.Clear(true);
    }
    return *this;
}

uint32_t MultiAddressSet::GetSize() const
{
    uint32_t size = 0;
    for (const Ref<IControlPointAddressSet>& subset : subsets)
        size += subset->GetSize();
    return size;
}

uint64_t MultiAddressSet::GetNumAddressesToIterate() const
{
    uint64_t size = 0;
    // A sum past the 64-bit range stays at the maximum instead of wrapping to a small number that
    // would look acceptable.
    for (const Ref<IControlPointAddressSet>& subset : subsets)
        size = SaturatingAdd(size, subset->GetNumAddressesToIterate());
    return size;
}

void MultiAddressSet::PrintToStream() const
{
    PrintSubsets(*this, "MultiAddressSet");
}

uint32_t MultiAddressSet::HashCode() const
{
    return SumOfHashCodes(TypeCode(), subsets);
}

ControlPointAddress MultiAddressSet::GetFirstAddress() const
{
    for (const Ref<IControlPointAddressSet>& subset : subsets)
    {
        if (HoldsAddresses(subset))
            return subset->GetFirstAddress();
    }
    return ControlPointAddress();
}

ControlPointAddress MultiAddressSet::GetLastAddress() const
{
    // Counts down with the test before the decrement, so the unsigned index is correct for an
    // empty queue too.
    for (uint32_t i = subsets.GetNumItems(); i-- > 0;)
    {
        if (HoldsAddresses(subsets[i]))
            return subsets[i]->GetLastAddress();
    }
    return ControlPointAddress();
}

AddressSetIterator MultiAddressSet::CreateIteratorImplementation() const
{
    auto* cursor = GetGlobalObjectPool<MultiAddressSetIteratorImplementation>().ObtainObject();
    if (!cursor)
        return AddressSetIterator(); // the pool has warned
    // Only the set is filled in; the walk relies on the other fields being at their defaults, with
    // next subset 0 and no current cursor.
    cursor->mSet = this;
    return AddressSetIterator(cursor);
}

uint32_t MultiAddressSet::FlattenedSize() const
{
    return RecordsFlattenedSize(subsets);
}

void MultiAddressSet::Flatten(ByteWriter& out) const
{
    FlattenRecords(subsets, out);
}

status_t MultiAddressSet::Unflatten(const uint8_t* bytes, uint32_t numBytes)
{
    ValueReadContext context;
    return UnflattenWithin(std::span<const uint8_t>(bytes, numBytes), context);
}

status_t MultiAddressSet::UnflattenWithin(std::span<const uint8_t> bytes, ValueReadContext& context)
{
    return UnflattenRecords(subsets, bytes, context);
}

AddressSetIterator MultiAddressSetIteratorImplementation::Clone() const
{
    auto* cursor = GetGlobalObjectPool<MultiAddressSetIteratorImplementation>().ObtainObject();
    if (!cursor)
        return AddressSetIterator();
    // The iterator takes the cursor before anything can fail, so the early return below does not
    // leave it without an owner.
    AddressSetIterator clone(cursor);
    cursor->mSet = mSet;
    cursor->mNextSubset = mNextSubset;
    if (mCurrent)
    {
        // The subset cursor is cloned too, since sharing it would make each iterator advance the
        // other.
        cursor->mCurrent = mCurrent->Clone();
        if (!cursor->mCurrent)
            return AddressSetIterator(); // a clone that lost its place would pair the addresses wrongly
    }
    return clone;
}

const ControlPointAddress* MultiAddressSetIteratorImplementation::GetNextAddress()
{
    if (!mSet)
        return nullptr;
    // Loops rather than returning at the first exhausted subset, so empty subsets in the middle
    // are skipped within one call.
    for (;;)
    {
        if (mCurrent)
        {
            if (const ControlPointAddress* address = mCurrent->GetNextAddress())
                return address;
        }
        if (mNextSubset >= mSet->subsets.GetNumItems())
            return nullptr;
        // A subset that gives no cursor (none to be had) contributes nothing; the exhausted one stays.
        (void)mSet->subsets[mNextSubset++]->GetIterator(mCurrent);
    }
}

// ---------------------------------------------------------------------------------------------------------------------

MultiValueSet& MultiValueSet::operator=(const MultiValueSet& other)
{
    if (this != &other)
    {
        subsets = other.subsets;
        if (subsets.IsEmpty())
            subsets.Clear(true);
    }
    return *this;
}

// The sum is built aside, so the caller's size is untouched when a subset fails.
status_t MultiValueSet::GetSize(uint32_t& size) const
{
    uint32_t sum = 0;
    for (uint32_t i = subsets.GetNumItems(); i-- > 0;)
    {
        uint32_t subsetSize = 0;
        OSTRUM_RETURN_ON_ERROR(subsets[i]->GetSize(subsetSize));
        sum += subsetSize;
    }
    size = sum;
    return kSuccess;
}

void MultiValueSet::PrintToStream() const
{
    PrintSubsets(*this, "MultiValueSet");
}

uint32_t MultiValueSet::HashCode() const
{
    return SumOfHashCodes(TypeCode(), subsets);
}

String MultiValueSet::ToString() const
{
    String text("MultiValueSet: [");
    for (uint32_t i = 0; i < subsets.GetNumItems(); ++i)
    {
        if (i > 0)
            text += ' ';
        text += String("sub%1={%2}").Arg(i).Arg(subsets[i]->ToString());
    }
    text += ']';
    return text;
}

ValueSetIterator MultiValueSet::CreateIteratorImplementation() const
{
    auto* cursor = GetGlobalObjectPool<MultiValueSetIteratorImplementation>().ObtainObject();
    if (!cursor)
        return ValueSetIterator(); // the pool has warned
    // As for addresses, the remaining fields must be at their defaults; with no current cursor,
    // the first call opens subset 0.
    cursor->mSet = this;
    return ValueSetIterator(cursor);
}

uint32_t MultiValueSet::FlattenedSize() const
{
    return RecordsFlattenedSize(subsets);
}

void MultiValueSet::Flatten(ByteWriter& out) const
{
    FlattenRecords(subsets, out);
}

status_t MultiValueSet::Unflatten(const uint8_t* bytes, uint32_t numBytes)
{
    ValueReadContext context;
    return UnflattenWithin(std::span<const uint8_t>(bytes, numBytes), context);
}

status_t MultiValueSet::UnflattenWithin(std::span<const uint8_t> bytes, ValueReadContext& context)
{
    return UnflattenRecords(subsets, bytes, context);
}

ValueSetIterator MultiValueSetIteratorImplementation::Clone() const
{
    auto* cursor = GetGlobalObjectPool<MultiValueSetIteratorImplementation>().ObtainObject();
    if (!cursor)
        return ValueSetIterator();
    ValueSetIterator clone(cursor);
    cursor->mSet = mSet;
    cursor->mNextSubset = mNextSubset;
    // The limit and the count taken belong to the place in the current subset; without them the
    // clone could deliver too many or too few of its values.
    cursor->mLimit = mLimit;
    cursor->mTaken = mTaken;
    if (mCurrent)
    {
        cursor->mCurrent = mCurrent->Clone();
        if (!cursor->mCurrent)
            return ValueSetIterator(); // a clone that lost its place would pair the values wrongly
    }
    return clone;
}

// Take a subset of size 1 whose cursor repeats its value, followed by one of size 2. The first
// call delivers the single value and sets the count to 1; the second finds 1 < 1 false, opens the
// next subset and delivers its first value.
const ControlPointValue* MultiValueSetIteratorImplementation::GetNextValue()
{
    if (!mSet)
        return nullptr;
    for (;;)
    {
        // A subset of size 0 fails this test at once and is passed over, even if its cursor has
        // values to give.
        if (mCurrent && (mLimit < 0 || mTaken < mLimit))
        {
            if (const ControlPointValue* value = mCurrent->GetNextValue())
            {
                ++mTaken;
                return value;
            }
        }
        if (mNextSubset >= mSet->subsets.GetNumItems())
            return nullptr;
        const Ref<IControlPointValueSet>& subset = mSet->subsets[mNextSubset++];
        // The old cursor may have been stopped by its limit with values left. Dropping it first
        // ensures that, if the new subset gives no cursor, those values are not delivered in its
        // place.
        mCurrent.Reset();
        (void)subset->GetIterator(mCurrent);
        mTaken = 0;
        uint32_t size = 0;
        // Widened to 64 bits so that every uint32 size fits beside the -1 that stands for no
        // limit.
        mLimit = subset->GetSize(size).IsSuccess() ? int64_t{size} : -1;
    }
}

} // namespace zentcommon
