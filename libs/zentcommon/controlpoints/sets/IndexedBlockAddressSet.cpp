/*
 * Derives the size, hash, first and last address, wire form and walk of a block straight from its
 * ranges, without listing addresses. The cursor keeps a range position and a value for each of the
 * first eight components; GetNextAddress hands out the prepared address and uses Advance and
 * Restart to prepare the one after it. ValuesWalked counts by the same rules as Advance, so the
 * two must change together, or the iteration limit would go by a wrong number. Flatten,
 * FlattenedSize and Unflatten likewise share one layout: a count, then a length and the ranges for
 * each component.
 */
#include "zentcommon/controlpoints/sets/IndexedBlockAddressSet.h"

#include "ostrum/base/Arithmetic.h"
#include "ostrum/base/Assert.h"
#include "ostrum/base/ByteReader.h"
#include "ostrum/base/Log.h"

#include <algorithm>
#include <cstdio>
#include <new>

namespace zentcommon
{

namespace
{

// A component at this value cannot step, so its walk ends there.
constexpr int16_t kLastSteppableIndex = 32766;

// Cannot be a real position: a 32-bit item count puts the last item at UINT32_MAX - 1 at most.
constexpr uint32_t kNoRange = UINT32_MAX;

// The position of the first range from `from` on that holds an index, or kNoRange.
uint32_t FirstRangeWithIndex(const IndexRangeSet& component, uint32_t from = 0)
{
    for (uint32_t i = from; i < component.ranges.GetNumItems(); ++i)
    {
        if (!component.ranges[i].IsInverted())
            return i;
    }
    return kNoRange;
}

uint32_t LastRangeWithIndex(const IndexRangeSet& component)
{
    for (uint32_t i = component.ranges.GetNumItems(); i-- > 0;)
    {
        if (!component.ranges[i].IsInverted())
            return i;
    }
    return kNoRange;
}

// How many values the cursor gives one component before it carries: the ranges in order, up to the one that reaches
// the last index that can step.
uint64_t ValuesWalked(const IndexRangeSet& component)
{
    uint64_t count = 0;
    for (const IndexRange& range : component.ranges)
    {
        if (range.IsInverted())
            continue;
        // Later ranges are out of reach, since Advance wraps once the value is at 32766 or above.
        // Ranges 5-7, 32765-32767 and 1-2 give 3 + 2 = 5; a range of 32767 alone still yields its
        // one value before the wrap.
        if (range.maximum >= kLastSteppableIndex)
            return count + (range.minimum <= kLastSteppableIndex ? kLastSteppableIndex - range.minimum + 1 : 1);
        count += range.GetNumIndices();
    }
    return count;
}

uint32_t NumAddressedComponents(const Queue<IndexRangeSet>& components)
{
    // The queue is public and can be filled beyond eight, so the cut keeps indexes into an address
    // and into the cursor's arrays in range.
    return std::min<uint32_t>(components.GetNumItems(), ControlPointAddress::kNumComponents);
}

} // namespace

IndexedBlockAddressSet& IndexedBlockAddressSet::operator=(const IndexedBlockAddressSet& other)
{
    components = other.components;
    return *this;
}

bool IndexedBlockAddressSet::HasEmptyComponent() const
{
    // False for a set without any components, which is why the cursor's constructor tests for that
    // case separately.
    return std::any_of(components.begin(), components.end(),
                       [](const IndexRangeSet& component) { return FirstRangeWithIndex(component) == kNoRange; });
}

uint32_t IndexedBlockAddressSet::GetSize() const
{
    if (components.IsEmpty())
        return 0;
    uint32_t size = 1;
    for (const IndexRangeSet& component : components)
    {
        // Widened before multiplying; the check after each factor keeps the size within 32 bits.
        // 65536 × 65536 gives 4294967296, one more than fits, so the answer is 0.
        const uint64_t product = uint64_t{size} * component.GetNumIndices();
        if (product > UINT32_MAX)
        {
            OSTRUM_LOG(LogLevel::Error, "IndexedBlockAddressSet::GetSize():  multiplication overflow error!\n");
            return 0;
        }
        size = static_cast<uint32_t>(product);
    }
    return size;
}

uint64_t IndexedBlockAddressSet::GetNumAddressesToIterate() const
{
    if (components.IsEmpty())
        return 0;
    // Saturates where GetSize gives 0, so a set too large to count still exceeds the iteration
    // limit.
    uint64_t size = 1;
    for (const IndexRangeSet& component : components)
        size = SaturatingMultiply(size, ValuesWalked(component));
    return size;
}

void IndexedBlockAddressSet::PrintToStream() const
{
    std::printf("%s\n", ToString(true, true).GetCharacters());
}

uint32_t IndexedBlockAddressSet::HashCode() const
{
    // A plain sum that may wrap: the same components in another order hash alike.
    uint32_t hash = TypeCode();
    for (const IndexRangeSet& component : components)
        hash += component.SumOfPackedRanges();
    return hash;
}

// A component without an index stays 0; the others are filled even then.
ControlPointAddress IndexedBlockAddressSet::GetFirstAddress() const
{
    ControlPointAddress address;
    for (uint32_t i = 0; i < NumAddressedComponents(components); ++i)
    {
        if (const uint32_t first = FirstRangeWithIndex(components[i]); first != kNoRange)
            address[i] = components[i].ranges[first].minimum;
    }
    return address;
}

ControlPointAddress IndexedBlockAddressSet::GetLastAddress() const
{
    ControlPointAddress address;
    for (uint32_t i = 0; i < NumAddressedComponents(components); ++i)
    {
        // Last in stored order, not greatest: ranges 5-9 and 1-2 give 2.
        if (const uint32_t last = LastRangeWithIndex(components[i]); last != kNoRange)
            address[i] = components[i].ranges[last].maximum;
    }
    return address;
}

AddressSetIterator IndexedBlockAddressSet::CreateIteratorImplementation() const
{
    auto* cursor = new (std::nothrow) IndexedBlockAddressSetIteratorImplementation(*this);
    if (!cursor)
        OSTRUM_WARN_OUT_OF_MEMORY();
    return AddressSetIterator(cursor);
}

// Must equal what Flatten writes: 4 bytes for the count, then for each component 4 bytes of length
// besides its ranges. A set without components takes 4 bytes.
uint32_t IndexedBlockAddressSet::FlattenedSize() const
{
    uint32_t size = sizeof(uint32_t);
    for (const IndexRangeSet& component : components)
        size += sizeof(uint32_t) + component.FlattenedSize();
    return size;
}

void IndexedBlockAddressSet::Flatten(ByteWriter& out) const
{
    out.Write(components.GetNumItems());
    for (const IndexRangeSet& component : components)
    {
        out.Write(component.FlattenedSize());
        component.Flatten(out);
    }
}

status_t IndexedBlockAddressSet::Unflatten(const uint8_t* bytes, uint32_t numBytes)
{
    if (numBytes < sizeof(uint32_t))
    {
        components.Clear(true);
        return kSuccess;
    }
    ByteReader in(bytes, numBytes);
    uint32_t count = 0;
    OSTRUM_RETURN_ON_ERROR(in.Read(count));
    // Checked before SetNumItems, so that a bad count neither allocates nor alters the set.
    if (count > ControlPointAddress::kNumComponents)
        return kBadData;
    OSTRUM_RETURN_ON_ERROR(components.SetNumItems(count));
    for (IndexRangeSet& component : components)
    {
        uint32_t length = 0;
        std::span<const uint8_t> ranges;
        OSTRUM_RETURN_ON_ERROR(in.Read(length));
        OSTRUM_RETURN_ON_ERROR(in.ReadView(length, ranges));
        OSTRUM_RETURN_ON_ERROR(component.Unflatten(ranges.data(), length));
    }
    return kSuccess;
}

String IndexedBlockAddressSet::ToString(bool emptyAsStar, bool oneBased) const
{
    String text;
    for (const IndexRangeSet& component : components)
    {
        if (!text.IsEmpty())
            text += ' ';
        text += component.ToString(emptyAsStar, oneBased);
    }
    return text;
}

// ---------------------------------------------------------------------------------------------------------------------

IndexedBlockAddressSetIteratorImplementation::IndexedBlockAddressSetIteratorImplementation(
    const IndexedBlockAddressSet& set)
    : mSet(&set), mFinished(set.components.IsEmpty() || set.HasEmptyComponent())
{
    // An empty component has no range to start on: Restart would index its ranges with kNoRange.
    if (mFinished)
        return;
    for (uint32_t i = 0; i < NumAddressedComponents(set.components); ++i)
        Restart(i);
}

AddressSetIterator IndexedBlockAddressSetIteratorImplementation::Clone() const
{
    auto* cursor = new (std::nothrow) IndexedBlockAddressSetIteratorImplementation(*this);
    if (!cursor)
        OSTRUM_WARN_OUT_OF_MEMORY();
    return AddressSetIterator(cursor);
}

void IndexedBlockAddressSetIteratorImplementation::Restart(uint32_t i)
{
    const IndexRangeSet& component = mSet->components[i];
    mRangePosition[i] = FirstRangeWithIndex(component);
    mNext[i] = component.ranges[mRangePosition[i]].minimum;
}

bool IndexedBlockAddressSetIteratorImplementation::Advance(uint32_t i)
{
    const IndexRangeSet& component = mSet->components[i];
    const int16_t value = mNext[i];
    // At 32766 or above the component wraps even when further ranges follow; this also keeps value
    // + 1 within int16.
    if (value < kLastSteppableIndex)
    {
        if (value < component.ranges[mRangePosition[i]].maximum)
        {
            mNext[i] = static_cast<int16_t>(value + 1);
            return true;
        }
        const uint32_t next = FirstRangeWithIndex(component, mRangePosition[i] + 1);
        if (next != kNoRange)
        {
            mRangePosition[i] = next;
            mNext[i] = component.ranges[next].minimum;
            return true;
        }
    }
    Restart(i);
    return false;
}

const ControlPointAddress* IndexedBlockAddressSetIteratorImplementation::GetNextAddress()
{
    if (mFinished)
        return nullptr;
    // mNext is one address ahead, so the one to return is copied first; the pointer refers to
    // mLast, which the next successful call overwrites. With ranges 1-2 and 5-6 the walk is (1,5),
    // (1,6), (2,5), (2,6): after (1,6) component 1 wraps to 5 and component 0 steps to 2.
    mLast = mNext;
    // Components beyond the eighth are never part of an address.
    for (uint32_t i = NumAddressedComponents(mSet->components); i-- > 0;)
    {
        if (Advance(i))
            return &mLast;
    }
    // All components wrapped, so this address is the last; it is still returned, and the next call
    // answers null.
    mFinished = true;
    return &mLast;
}

} // namespace zentcommon
