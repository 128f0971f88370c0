/*
 * Keeps a list of values with a loop index and a reported size, answers size, hash and text
 * queries, and writes and reads the set's archive form. Values are delivered through pooled
 * cursors: a new one starts at the first value with its own copy of both parameters, but looks up
 * the set's current list at each step. Flatten and Unflatten must keep the same field order.
 */
#include "zentcommon/controlpoints/sets/ListValueSet.h"

#include "ostrum/base/Arithmetic.h"
#include "ostrum/base/Log.h"
#include "ostrum/containers/ObjectPool.h"
#include "zentcommon/controlpoints/ValueList.h"

namespace zentcommon
{

namespace
{

// Bytes of the two int32 parameters that Flatten writes ahead of the value list.
constexpr uint32_t kHeaderSize = 8;

ValueSetIterator ObtainListCursor(const ListValueSet* set, int32_t position, int32_t loopIndex, int32_t remaining)
{
    auto* cursor = GetGlobalObjectPool<ListValueSetIteratorImplementation>().ObtainObject();
    if (!cursor)
        return ValueSetIterator(); // the pool has warned
    cursor->mSet = set;
    cursor->mPosition = position;
    cursor->mLoopIndex = loopIndex;
    cursor->mRemaining = remaining;
    return ValueSetIterator(cursor);
}

} // namespace

ListValueSet& ListValueSet::operator=(const ListValueSet& other)
{
    if (this != &other)
    {
        // Queue assignment leaves the values as they were when it cannot grow, and frees the array for an empty list.
        mValues = other.mValues;
        mLoopIndex = other.mLoopIndex;
        mReportedSize = other.mReportedSize;
    }
    return *this;
}

// A reported size of 0 is answered as 0 even when values are stored; only a negative one falls
// back to the list.
status_t ListValueSet::GetSize(uint32_t& size) const
{
    size = mReportedSize < 0 ? mValues.GetNumItems() : static_cast<uint32_t>(mReportedSize);
    return kSuccess;
}

uint32_t ListValueSet::HashCode() const
{
    // A plain sum, so lists holding the same values in a different order hash alike.
    uint32_t hash = TypeCode() + static_cast<uint32_t>(mLoopIndex) + static_cast<uint32_t>(mReportedSize);
    for (const ControlPointValue& value : mValues)
        hash += value.HashCode();
    return hash;
}

String ListValueSet::ToString() const
{
    String text = String("ListValueSet(%1,%2): [").Arg(mLoopIndex).Arg(mReportedSize);
    for (uint32_t i = 0; i < mValues.GetNumItems(); ++i)
    {
        if (i > 0)
            text += ' ';
        text += String("sub%1={%2}").Arg(i).Arg(mValues[i].ToString());
    }
    text += ']';
    return text;
}

ValueSetIterator ListValueSet::CreateIteratorImplementation() const
{
    return ObtainListCursor(this, 0, mLoopIndex, mReportedSize);
}

uint32_t ListValueSet::FlattenedSize() const
{
    return kHeaderSize + ValueListFlattenedSize(mValues);
}

void ListValueSet::Flatten(ByteWriter& out) const
{
    out.Write(mLoopIndex, mReportedSize);
    (void)FlattenValueList(mValues, out);
}

status_t ListValueSet::Unflatten(const uint8_t* bytes, uint32_t numBytes)
{
    ValueReadContext context;
    return Unflatten(std::span<const uint8_t>(bytes, numBytes), context);
}

status_t ListValueSet::Unflatten(std::span<const uint8_t> bytes, ValueReadContext& context)
{
    mValues.Clear();
    ByteReader in(bytes);
    if (in.Read(mLoopIndex, mReportedSize).IsError())
    {
        // Sets both parameters, whatever the failed read left in them.
        mLoopIndex = kDefaultLoopIndex;
        mReportedSize = kListLength;
        return kSuccess;
    }
    return UnflattenValueList(mValues, in, context);
}

// ---------------------------------------------------------------------------------------------------------------------

ValueSetIterator ListValueSetIteratorImplementation::Clone() const
{
    return ObtainListCursor(mSet, mPosition, mLoopIndex, mRemaining);
}

// With three values, loop index -1 and 5 remaining, the indexes delivered are 0, 1, 2, 2, 2, then
// null. Loop index -5 becomes -2 and is raised to 0; loop index 7 is cut to 2.
const ControlPointValue* ListValueSetIteratorImplementation::GetNextValue()
{
    if (!mSet || mRemaining == 0)
        return nullptr;
    const Queue<ControlPointValue>& values = mSet->GetValues();
    // A list longer than an int32 can count is never received (the read's budget is far smaller).
    const int64_t n = values.GetNumItems();
    if (n <= 0)
        return nullptr;
    // A negative count is left alone, so it cannot run down to the 0 that ends delivery.
    if (mRemaining > 0)
        --mRemaining;

    int64_t next = mPosition;
    if (next < 0 || next >= n)
    {
        int64_t loop = mLoopIndex;
        if (loop < 0)
            loop += n;
        next = loop < 0 ? 0 : std::min(loop, n - 1);
    }
    // May equal the list's length, which sends the next call through the loop index.
    mPosition = static_cast<int32_t>(next + 1);
    return &values[static_cast<uint32_t>(next)];
}

} // namespace zentcommon
