#pragma once

#include "ostrum/base/Assert.h"
#include "ostrum/base/Status.h"
#include "ostrum/containers/DefaultValue.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <new>
#include <numeric>
#include <span>
#include <type_traits>
#include <utility>

namespace ostrum
{

/// The sequence container: a ring buffer that grows and shrinks at both ends, indexed from 0 at the head. A few items
/// (kNumInlineItems: 8 of one byte, 4 of two, 3 of any other size) live inside the queue object, so short queues touch
/// no heap; longer ones live in a heap array that at least doubles when it grows. The inline array is never freed.
///
/// Costs: adding or removing at either end is O(1) amortised; removing or inserting inside moves the shorter side.
/// Growth moves items (a reference or a text changes places, nothing is copied) and allocates with the non-throwing
/// `new`; when that fails the operation reports it ("Out of Memory", or null) and the queue is unchanged.
///
/// Every slot that holds no item holds the item type's default value (GetDefaultValue) for class types, so a reference
/// is released, and a text buffer freed, the moment its item leaves the queue. Slots of built-in types keep old bits.
///
/// An item argument may lie inside the queue itself. Pointers and references to items stay valid until the queue
/// next changes its item count or array. No lock: one thread at a time, or its owner's mutex held around every call.
template <typename ItemType>
class Queue
{
public:
    // NOLINTNEXTLINE(bugprone-sizeof-expression): the item's own size, whatever it is; a pointer's for pointers
    static constexpr uint32_t kNumInlineItems = sizeof(ItemType) == 1 ? 8 : sizeof(ItemType) == 2 ? 4 : 3;

    /// As a count or an end index: up to the end.
    static constexpr uint32_t kNoLimit = UINT32_MAX;

    Queue() = default;

    /// As assignment: a copy that could not get its array is empty.
    Queue(const Queue& other) { *this = other; }

    /// Takes the other's items over and leaves it empty.
    Queue(Queue&& other) noexcept { SwapContents(other); }

    ~Queue()
    {
        if (!UsesInlineArray())
            delete[] mItems;
    }

    /// Replaces the items by copies of the other's. When the array cannot grow, the queue stays as it was (compare
    /// the counts to tell). Assigning an empty queue gives a heap array back.
    Queue& operator=(const Queue& other);

    /// Exchanges the contents.
    Queue& operator=(Queue&& other) noexcept
    {
        SwapContents(other);
        return *this;
    }

    /// Equal when both hold equal items in the same order.
    bool operator==(const Queue& other) const
    {
        if (mCount != other.mCount)
            return false;
        for (uint32_t i = 0; i < mCount; ++i)
        {
            if (!((*this)[i] == other[i]))
                return false;
        }
        return true;
    }

    uint32_t GetNumItems() const { return mCount; }
    bool IsEmpty() const { return mCount == 0; }
    bool HasItems() const { return mCount > 0; }

    /// Slots in the current array: 0 before the first growth, kNumInlineItems while the inline array is in use.
    uint32_t GetNumAllocatedItemSlots() const { return mSize; }
    bool UsesInlineArray() const { return mItems == mInline; }

    /// The item at `index`, which must be below the count (a fatal assertion otherwise).
    ItemType& operator[](uint32_t index)
    {
        OSTRUM_ASSERT(index < mCount, "Invalid index to Queue::[]");
        return mItems[SlotOf(index)];
    }

    const ItemType& operator[](uint32_t index) const
    {
        OSTRUM_ASSERT(index < mCount, "Invalid index to Queue::[]");
        return mItems[SlotOf(index)];
    }

    /// The item at `index`, or null when there is none.
    ItemType* GetItemPointer(uint32_t index) { return index < mCount ? &mItems[SlotOf(index)] : nullptr; }
    const ItemType* GetItemPointer(uint32_t index) const { return index < mCount ? &mItems[SlotOf(index)] : nullptr; }

    /// The first and last items; the queue must not be empty.
    ItemType& First() { return (*this)[0]; }
    const ItemType& First() const { return (*this)[0]; }
    ItemType& Last() { return (*this)[mCount - 1]; }
    const ItemType& Last() const { return (*this)[mCount - 1]; }

    /// The first and last items, or the default item when the queue is empty.
    const ItemType& FirstOrDefault() const { return mCount ? First() : DefaultItem(); }
    const ItemType& LastOrDefault() const { return mCount ? Last() : DefaultItem(); }

    /// The default item, which vacated slots hold.
    static const ItemType& DefaultItem() { return GetDefaultValue<ItemType>(); }

    /// Adds an item after the last one. Returns the stored item, or null when the array could not grow.
    [[nodiscard]] ItemType* Append(const ItemType& item) { return AddAtEnd<true>(item); }
    [[nodiscard]] ItemType* Append(ItemType&& item) { return AddAtEnd<true>(std::move(item)); }

    /// Adds an item before the first one. Returns the stored item, or null when the array could not grow.
    [[nodiscard]] ItemType* Prepend(const ItemType& item) { return AddAtEnd<false>(item); }
    [[nodiscard]] ItemType* Prepend(ItemType&& item) { return AddAtEnd<false>(std::move(item)); }

    /// Puts the item at `index`, moving the shorter side: `index` 0 prepends, the count appends, a larger one is
    /// "Bad Argument".
    [[nodiscard]] status_t InsertItemAt(uint32_t index, const ItemType& item) { return InsertAt(index, item); }
    [[nodiscard]] status_t InsertItemAt(uint32_t index, ItemType&& item) { return InsertAt(index, std::move(item)); }

    /// Appends items [start, start + count) of `other`, clamped to its end. `other` may be this queue. The array grows
    /// once, to exactly the new count.
    [[nodiscard]] status_t AppendRange(const Queue& other, uint32_t start = 0, uint32_t count = kNoLimit);

    /// Appends the item unless an equal one is present.
    [[nodiscard]] status_t AppendIfAbsent(const ItemType& item);

    /// Makes room for `wanted` items (and `extraSlots` more when the array must grow anyway). With `setCount` the
    /// count becomes `wanted`: new items at the end are default items, surplus items go from the end. With `exact`
    /// the array is re-sized to exactly wanted + extra slots (at least the inline size); without `setCount` it never
    /// gets fewer slots than there are items.
    [[nodiscard]] status_t EnsureCapacity(uint32_t wanted, bool setCount = false, uint32_t extraSlots = 0,
                                          bool exact = false);

    /// Makes the count `count`, as EnsureCapacity with `setCount`.
    [[nodiscard]] status_t SetNumItems(uint32_t count) { return EnsureCapacity(count, true); }

    /// Removes all items; with `releaseArray` a heap array is given back too.
    void Clear(bool releaseArray = false);

    /// Remove one item; "Data not Found" when the queue is empty. The forms with `removed` hand the item out.
    [[nodiscard]] status_t RemoveFirst();
    [[nodiscard]] status_t RemoveFirst(ItemType& removed);
    [[nodiscard]] status_t RemoveLast();
    [[nodiscard]] status_t RemoveLast(ItemType& removed);

    /// Removes up to `count` items from the end; returns how many went.
    uint32_t RemoveLastItems(uint32_t count);

    /// Removes the item at `index`, moving the shorter side; "Bad Argument" when there is none.
    [[nodiscard]] status_t RemoveItemAt(uint32_t index);
    [[nodiscard]] status_t RemoveItemAt(uint32_t index, ItemType& removed);

    /// Removes every item equal to `item`, keeping the order of the rest; returns how many went. References are equal
    /// when they name the same object.
    uint32_t RemoveAllEqual(const ItemType& item);

    /// The index of the first item at or after `from` equal to `item`, or -1.
    int32_t IndexOf(const ItemType& item, uint32_t from = 0) const;
    bool Contains(const ItemType& item) const { return IndexOf(item) >= 0; }

    /// Exchanges items i and j, both below the count, by moving.
    void Swap(uint32_t i, uint32_t j);

    /// Exchanges the contents of two queues. O(1) when neither uses its inline array; otherwise inline items move.
    /// Allocates nothing.
    void SwapContents(Queue& other) noexcept;

    /// Makes the items one run in the array, so that they can be handed out as one plain array.
    void Normalize();

    /// The items as one plain array (normalised first).
    std::span<ItemType> GetContiguousItems()
    {
        Normalize();
        return mCount ? std::span<ItemType>(&mItems[mHead], mCount) : std::span<ItemType>();
    }

    /// Stable in-place sort of items [from, min(to, count)) with a three-way comparison: negative when the first
    /// argument goes first, 0 when equal. Allocates nothing; O(n log^2 n). Stays inside the range whatever the
    /// comparison answers.
    template <typename Compare>
    requires std::is_invocable_r_v<int, Compare&, const ItemType&, const ItemType&>
    void Sort(Compare compare, uint32_t from = 0, uint32_t to = kNoLimit);

    /// As above, by the items' own operator<.
    void Sort(uint32_t from = 0, uint32_t to = kNoLimit)
    {
        Sort([](const ItemType& a, const ItemType& b) { return a < b ? -1 : (b < a ? 1 : 0); }, from, to);
    }

    template <bool IsConst>
    class Iterator;
    Iterator<false> begin() { return {this, 0}; }
    Iterator<false> end() { return {this, mCount}; }
    Iterator<true> begin() const { return {this, 0}; }
    Iterator<true> end() const { return {this, mCount}; }

private:
    // Built-in items keep their old bits in vacated slots; anything else is reset to the default at once.
    static constexpr bool kResetsSlots = !std::is_scalar_v<ItemType>;

    static void ResetSlot(ItemType& slot)
    {
        if constexpr (kResetsSlots)
            slot = GetDefaultValue<ItemType>();
    }

    uint32_t SlotOf(uint32_t index) const { return index < mSize - mHead ? mHead + index : index - (mSize - mHead); }
    uint32_t NextSlot(uint32_t slot) const { return slot + 1 == mSize ? 0 : slot + 1; }
    uint32_t PrevSlot(uint32_t slot) const { return slot == 0 ? mSize - 1 : slot - 1; }

    bool LiesInArray(const ItemType* item) const
    {
        return mItems && !std::less<const ItemType*>()(item, mItems) &&
               std::less<const ItemType*>()(item, mItems + mSize);
    }

    // The index of the item in `slot`, which must be a slot of a live item.
    uint32_t IndexOfItemAt(const ItemType* slot) const
    {
        const uint32_t slotIndex = static_cast<uint32_t>(slot - mItems);
        return slotIndex >= mHead ? slotIndex - mHead : slotIndex + (mSize - mHead);
    }

    template <bool AtBack, typename Item>
    ItemType* AddAtEnd(Item&& item);

    template <typename Item>
    status_t InsertAt(uint32_t index, Item&& item);

    status_t MoveToNewArray(uint64_t wantedSlots, uint32_t numToKeep);

    template <typename Compare>
    void SortRange(Compare& compare, uint32_t from, uint32_t end);
    template <typename Compare>
    void MergeInPlace(Compare& compare, uint32_t first, uint32_t pivot, uint32_t last, uint32_t len1, uint32_t len2);
    template <typename Compare>
    uint32_t LowerBound(Compare& compare, uint32_t from, uint32_t to, const ItemType& key);
    template <typename Compare>
    uint32_t UpperBound(Compare& compare, uint32_t from, uint32_t to, const ItemType& key);
    void Rotate(uint32_t from, uint32_t middle, uint32_t to);

    ItemType* mItems = nullptr;
    uint32_t mSize = 0;
    uint32_t mCount = 0;
    uint32_t mHead = 0;
    uint32_t mTail = 0;
    ItemType mInline[kNumInlineItems]{};
};

/// Walks a queue by index from the head.
template <typename ItemType>
template <bool IsConst>
class Queue<ItemType>::Iterator
{
public:
    using QueueType = std::conditional_t<IsConst, const Queue, Queue>;
    using value_type = ItemType;
    using reference = std::conditional_t<IsConst, const ItemType&, ItemType&>;
    using difference_type = std::ptrdiff_t;

    Iterator() = default;
    Iterator(QueueType* queue, uint32_t index) : mQueue(queue), mIndex(index) {}

    reference operator*() const { return (*mQueue)[mIndex]; }
    auto operator->() const { return &(*mQueue)[mIndex]; }
    Iterator& operator++()
    {
        ++mIndex;
        return *this;
    }
    Iterator operator++(int)
    {
        Iterator before = *this;
        ++mIndex;
        return before;
    }
    bool operator==(const Iterator& other) const { return mIndex == other.mIndex; }

private:
    QueueType* mQueue = nullptr;
    uint32_t mIndex = 0;
};

// ---------------------------------------------------------------------------------------------------------------------

template <typename ItemType>
Queue<ItemType>& Queue<ItemType>::operator=(const Queue& other)
{
    if (this == &other)
        return *this;
    if (other.IsEmpty())
    {
        Clear(true);
        return *this;
    }
    if (EnsureCapacity(other.mCount, true).IsError())
        return *this;
    for (uint32_t i = 0; i < mCount; ++i)
        (*this)[i] = other[i];
    return *this;
}

template <typename ItemType>
status_t Queue<ItemType>::MoveToNewArray(uint64_t wantedSlots, uint32_t numToKeep)
{
    const uint64_t numSlots = std::max<uint64_t>(wantedSlots, kNumInlineItems);
    ItemType* items = nullptr;
    uint32_t size = kNumInlineItems;
    if (!UsesInlineArray() && numSlots <= kNumInlineItems)
        items = mInline;
    else
    {
        if (numSlots <= UINT32_MAX)
            items = new (std::nothrow) ItemType[numSlots]();
        if (!items)
        {
            OSTRUM_WARN_OUT_OF_MEMORY();
            return kOutOfMemory;
        }
        size = static_cast<uint32_t>(numSlots);
    }

    for (uint32_t i = 0; i < numToKeep; ++i)
        items[i] = std::move(mItems[SlotOf(i)]);

    ItemType* const oldItems = mItems;
    const bool oldWasInline = UsesInlineArray();
    mItems = items;
    mSize = size;
    mCount = numToKeep;
    mHead = 0;
    mTail = numToKeep ? numToKeep - 1 : 0;

    // Items that were not kept go with the old array, after the queue is consistent again.
    if (oldWasInline)
    {
        for (ItemType& slot : mInline)
            ResetSlot(slot);
    }
    else
        delete[] oldItems;
    return kSuccess;
}

template <typename ItemType>
status_t Queue<ItemType>::EnsureCapacity(uint32_t wanted, bool setCount, uint32_t extraSlots, bool exact)
{
    uint64_t wantedSlots = uint64_t(wanted) + extraSlots;
    if (!setCount)
        wantedSlots = std::max<uint64_t>(wantedSlots, mCount);
    const uint64_t targetSize = std::max<uint64_t>(wantedSlots, kNumInlineItems);
    const bool needsNewArray = !mItems || (exact ? mSize != targetSize : mSize < wanted);
    if (needsNewArray)
        OSTRUM_RETURN_ON_ERROR(MoveToNewArray(wantedSlots, std::min<uint64_t>(mCount, targetSize)));

    if (setCount)
    {
        if (wanted > mCount)
        {
            const uint32_t oldCount = mCount;
            mCount = wanted;
            mTail = SlotOf(wanted - 1);
            if constexpr (!kResetsSlots)
            {
                for (uint32_t i = oldCount; i < wanted; ++i)
                    (*this)[i] = ItemType();
            }
        }
        else
            RemoveLastItems(mCount - wanted);
    }
    return kSuccess;
}

template <typename ItemType>
template <bool AtBack, typename Item>
ItemType* Queue<ItemType>::AddAtEnd(Item&& item)
{
    if (mCount == mSize)
    {
        // Growth moves the items; an argument taken from this queue moves with them, and is found again by its index.
        const bool fromHere = LiesInArray(&item);
        const uint32_t itemIndex = fromHere ? IndexOfItemAt(&item) : 0;
        if (EnsureCapacity(mCount + 1, false, mCount + 1).IsError())
            return nullptr;
        if (fromHere)
            return AddAtEnd<AtBack>(std::forward<Item>((*this)[itemIndex]));
    }

    uint32_t slot;
    if (mCount == 0)
        slot = mHead = mTail = 0;
    else if constexpr (AtBack)
        slot = mTail = NextSlot(mTail);
    else
        slot = mHead = PrevSlot(mHead);
    ++mCount;
    mItems[slot] = std::forward<Item>(item);
    return &mItems[slot];
}

template <typename ItemType>
template <typename Item>
status_t Queue<ItemType>::InsertAt(uint32_t index, Item&& item)
{
    if (index > mCount)
        return kBadArgument;
    if (index == mCount)
        return Append(std::forward<Item>(item)) ? kSuccess : kOutOfMemory;
    if (index == 0)
        return Prepend(std::forward<Item>(item)) ? kSuccess : kOutOfMemory;

    // Grow first, so that nothing has moved when growth fails; then an argument taken from this queue, which the
    // shifting below would overwrite, is set aside.
    const bool fromHere = LiesInArray(&item);
    const uint32_t itemIndex = fromHere ? IndexOfItemAt(&item) : 0;
    if (mCount == mSize)
        OSTRUM_RETURN_ON_ERROR(EnsureCapacity(mCount + 1, false, mCount + 1));
    if (fromHere)
    {
        ItemType aside(std::forward<Item>((*this)[itemIndex]));
        return InsertAt(index, std::move(aside));
    }

    // There is room now, so the first or last item can be added again without failing.
    if (index < mCount - index)
    {
        (void)Prepend(std::move((*this)[0]));
        for (uint32_t i = 1; i < index; ++i)
            (*this)[i] = std::move((*this)[i + 1]);
    }
    else
    {
        (void)Append(std::move((*this)[mCount - 1]));
        for (uint32_t i = mCount - 2; i > index; --i)
            (*this)[i] = std::move((*this)[i - 1]);
    }
    (*this)[index] = std::forward<Item>(item);
    return kSuccess;
}

template <typename ItemType>
status_t Queue<ItemType>::AppendRange(const Queue& other, uint32_t start, uint32_t count)
{
    const uint32_t available = start < other.mCount ? other.mCount - start : 0;
    const uint32_t numToAdd = std::min(count, available);
    if (numToAdd == 0)
        return kSuccess;
    const uint64_t newCount = uint64_t(mCount) + numToAdd;
    if (newCount > UINT32_MAX)
    {
        OSTRUM_WARN_OUT_OF_MEMORY();
        return kOutOfMemory;
    }

    // Growing this queue would move the items that are to be read.
    if (&other == this && mSize < newCount)
    {
        Queue range;
        OSTRUM_RETURN_ON_ERROR(range.AppendRange(*this, start, numToAdd));
        return AppendRange(range);
    }

    const uint32_t oldCount = mCount;
    OSTRUM_RETURN_ON_ERROR(EnsureCapacity(static_cast<uint32_t>(newCount), true));
    for (uint32_t k = 0; k < numToAdd; ++k)
        (*this)[oldCount + k] = other[start + k];
    return kSuccess;
}

template <typename ItemType>
status_t Queue<ItemType>::AppendIfAbsent(const ItemType& item)
{
    if (Contains(item))
        return kSuccess;
    return Append(item) ? kSuccess : kOutOfMemory;
}

template <typename ItemType>
void Queue<ItemType>::Clear(bool releaseArray)
{
    if (releaseArray && mItems && !UsesInlineArray())
    {
        ItemType* const items = mItems;
        mItems = nullptr;
        mSize = mCount = mHead = mTail = 0;
        delete[] items;
        return;
    }
    if constexpr (kResetsSlots)
    {
        while (mCount > 0)
        {
            const uint32_t slot = mTail;
            mTail = PrevSlot(mTail);
            --mCount;
            ResetSlot(mItems[slot]);
        }
    }
    mCount = mHead = mTail = 0;
}

template <typename ItemType>
status_t Queue<ItemType>::RemoveFirst()
{
    if (mCount == 0)
        return kDataNotFound;
    const uint32_t slot = mHead;
    mHead = NextSlot(mHead);
    --mCount;
    ResetSlot(mItems[slot]);
    return kSuccess;
}

template <typename ItemType>
status_t Queue<ItemType>::RemoveFirst(ItemType& removed)
{
    if (mCount == 0)
        return kDataNotFound;
    removed = std::move(First());
    return RemoveFirst();
}

template <typename ItemType>
status_t Queue<ItemType>::RemoveLast()
{
    if (mCount == 0)
        return kDataNotFound;
    const uint32_t slot = mTail;
    mTail = PrevSlot(mTail);
    --mCount;
    ResetSlot(mItems[slot]);
    return kSuccess;
}

template <typename ItemType>
status_t Queue<ItemType>::RemoveLast(ItemType& removed)
{
    if (mCount == 0)
        return kDataNotFound;
    removed = std::move(Last());
    return RemoveLast();
}

template <typename ItemType>
uint32_t Queue<ItemType>::RemoveLastItems(uint32_t count)
{
    const uint32_t numToRemove = std::min(count, mCount);
    if (numToRemove == mCount)
        Clear();
    else
    {
        for (uint32_t i = 0; i < numToRemove; ++i)
            (void)RemoveLast();
    }
    return numToRemove;
}

template <typename ItemType>
status_t Queue<ItemType>::RemoveItemAt(uint32_t index)
{
    if (index >= mCount)
        return kBadArgument;
    uint32_t slot = SlotOf(index);
    uint32_t vacated;
    if (index < mCount / 2)
    {
        for (; slot != mHead; slot = PrevSlot(slot))
            mItems[slot] = std::move(mItems[PrevSlot(slot)]);
        vacated = mHead;
        mHead = NextSlot(mHead);
    }
    else
    {
        for (; slot != mTail; slot = NextSlot(slot))
            mItems[slot] = std::move(mItems[NextSlot(slot)]);
        vacated = mTail;
        mTail = PrevSlot(mTail);
    }
    --mCount;
    ResetSlot(mItems[vacated]);
    return kSuccess;
}

template <typename ItemType>
status_t Queue<ItemType>::RemoveItemAt(uint32_t index, ItemType& removed)
{
    if (index >= mCount)
        return kBadArgument;
    removed = std::move((*this)[index]);
    return RemoveItemAt(index);
}

template <typename ItemType>
uint32_t Queue<ItemType>::RemoveAllEqual(const ItemType& item)
{
    // The pass below overwrites slots, so an argument taken from this queue is set aside first.
    if (mCount > 0 && LiesInArray(&item))
    {
        const ItemType aside(item);
        return RemoveAllEqual(aside);
    }
    uint32_t kept = 0;
    for (uint32_t j = 0; j < mCount; ++j)
    {
        if ((*this)[j] == item)
            continue;
        if (kept < j)
            (*this)[kept] = std::move((*this)[j]);
        ++kept;
    }
    return RemoveLastItems(mCount - kept);
}

template <typename ItemType>
int32_t Queue<ItemType>::IndexOf(const ItemType& item, uint32_t from) const
{
    for (uint32_t i = from; i < mCount; ++i)
    {
        if ((*this)[i] == item)
            return static_cast<int32_t>(i);
    }
    return -1;
}

template <typename ItemType>
void Queue<ItemType>::Swap(uint32_t i, uint32_t j)
{
    ItemType& a = (*this)[i];
    ItemType& b = (*this)[j];
    if (&a == &b)
        return;
    ItemType aside(std::move(a));
    a = std::move(b);
    b = std::move(aside);
}

template <typename ItemType>
void Queue<ItemType>::SwapContents(Queue& other) noexcept
{
    if (&other == this)
        return;
    const bool thisInline = UsesInlineArray();
    const bool otherInline = other.UsesInlineArray();
    if (!thisInline && !otherInline)
    {
        std::swap(mItems, other.mItems);
        std::swap(mSize, other.mSize);
        std::swap(mCount, other.mCount);
        std::swap(mHead, other.mHead);
        std::swap(mTail, other.mTail);
    }
    else if (thisInline != otherInline)
    {
        Queue& inlineOne = thisInline ? *this : other;
        Queue& heapOne = thisInline ? other : *this;
        const uint32_t numInline = inlineOne.mCount;
        for (uint32_t i = 0; i < numInline; ++i)
        {
            using std::swap;
            swap(heapOne.mInline[i], inlineOne.mItems[inlineOne.SlotOf(i)]);
        }
        inlineOne.mItems = heapOne.mItems;
        inlineOne.mSize = heapOne.mSize;
        inlineOne.mHead = heapOne.mSize ? heapOne.mHead : 0;
        inlineOne.mTail = heapOne.mSize ? heapOne.mTail : 0;
        heapOne.mItems = numInline ? heapOne.mInline : nullptr;
        heapOne.mSize = numInline ? kNumInlineItems : 0;
        heapOne.mHead = 0;
        heapOne.mTail = numInline ? numInline - 1 : 0;
        std::swap(inlineOne.mCount, heapOne.mCount);
    }
    else
    {
        // Both are inline, so the bigger one's surplus fits the smaller one's inline array. It moves across like the
        // rest: a copy could need memory, and a move must neither allocate nor fail.
        Queue& small = mCount <= other.mCount ? *this : other;
        Queue& big = mCount <= other.mCount ? other : *this;
        const uint32_t numShared = small.mCount;
        for (uint32_t i = numShared; i < big.mCount; ++i)
            (void)small.Append(std::move(big[i]));
        big.RemoveLastItems(big.mCount - numShared);
        for (uint32_t i = 0; i < numShared; ++i)
        {
            using std::swap;
            swap(small[i], big[i]);
        }
    }
}

template <typename ItemType>
void Queue<ItemType>::Normalize()
{
    if (mCount == 0 || mHead <= mTail)
        return;
    if (mSize < uint64_t(mCount) * 2)
    {
        // Too little room beside the items: rotate the whole array in place.
        std::rotate(mItems, mItems + mHead, mItems + mSize);
        mHead = 0;
        mTail = mCount - 1;
        return;
    }
    // The free run after the tail takes all items.
    const uint32_t oldTail = mTail;
    for (uint32_t i = 0; i < mCount; ++i)
    {
        ItemType& from = mItems[SlotOf(i)];
        mItems[oldTail + 1 + i] = std::move(from);
        ResetSlot(from);
    }
    mHead = oldTail + 1;
    mTail = oldTail + mCount;
}

// Sorting: a merge sort that needs no memory beyond one item. Ranges under 12 items are sorted by insertion; longer
// ones are halved and the sorted halves merged in place by binary search and rotation. Equal items keep their order.

template <typename ItemType>
template <typename Compare>
requires std::is_invocable_r_v<int, Compare&, const ItemType&, const ItemType&>
void Queue<ItemType>::Sort(Compare compare, uint32_t from, uint32_t to)
{
    const uint32_t end = std::min(to, mCount);
    if (from < end)
        SortRange(compare, from, end);
}

template <typename ItemType>
template <typename Compare>
void Queue<ItemType>::SortRange(Compare& compare, uint32_t from, uint32_t end)
{
    constexpr uint32_t kMinItemsToMerge = 12;
    if (end - from >= kMinItemsToMerge)
    {
        const uint32_t middle = from + (end - from) / 2;
        SortRange(compare, from, middle);
        SortRange(compare, middle, end);
        MergeInPlace(compare, from, middle, end, middle - from, end - middle);
        return;
    }
    for (uint32_t i = from + 1; i < end; ++i)
    {
        for (uint32_t c = i; c > from && compare((*this)[c], (*this)[c - 1]) < 0; --c)
            Swap(c, c - 1);
    }
}

template <typename ItemType>
template <typename Compare>
void Queue<ItemType>::MergeInPlace(Compare& compare, uint32_t first, uint32_t pivot, uint32_t last, uint32_t len1,
                                   uint32_t len2)
{
    while (len1 > 0 && len2 > 0)
    {
        if (len1 + len2 == 2)
        {
            if (compare((*this)[pivot], (*this)[first]) < 0)
                Swap(pivot, first);
            return;
        }
        uint32_t cut1;
        uint32_t cut2;
        uint32_t len11;
        uint32_t len22;
        if (len1 > len2)
        {
            len11 = len1 / 2;
            cut1 = first + len11;
            cut2 = LowerBound(compare, pivot, last, (*this)[cut1]);
            len22 = cut2 - pivot;
        }
        else
        {
            len22 = len2 / 2;
            cut2 = pivot + len22;
            cut1 = UpperBound(compare, first, pivot, (*this)[cut2]);
            len11 = cut1 - first;
        }
        Rotate(cut1, pivot, cut2);
        const uint32_t newPivot = cut1 + len22;
        MergeInPlace(compare, first, cut1, newPivot, len11, len22);
        first = newPivot;
        pivot = cut2;
        len1 -= len11;
        len2 -= len22;
    }
}

template <typename ItemType>
template <typename Compare>
uint32_t Queue<ItemType>::LowerBound(Compare& compare, uint32_t from, uint32_t to, const ItemType& key)
{
    uint32_t pos = from;
    for (uint32_t n = to - from; n > 0;)
    {
        const uint32_t half = n / 2;
        if (compare((*this)[pos + half], key) < 0)
        {
            pos += half + 1;
            n -= half + 1;
        }
        else
            n = half;
    }
    return pos;
}

template <typename ItemType>
template <typename Compare>
uint32_t Queue<ItemType>::UpperBound(Compare& compare, uint32_t from, uint32_t to, const ItemType& key)
{
    uint32_t pos = from;
    for (uint32_t n = to - from; n > 0;)
    {
        const uint32_t half = n / 2;
        if (!(compare(key, (*this)[pos + half]) < 0))
        {
            pos += half + 1;
            n -= half + 1;
        }
        else
            n = half;
    }
    return pos;
}

// Puts items [middle, to) before items [from, middle), moving each item once along gcd(total, shift) cycles.
template <typename ItemType>
void Queue<ItemType>::Rotate(uint32_t from, uint32_t middle, uint32_t to)
{
    if (from == middle || middle == to)
        return;
    const uint32_t shift = middle - from;
    const uint32_t numCycles = std::gcd(to - from, shift);
    for (uint32_t start = from + numCycles; start-- > from;)
    {
        ItemType saved(std::move((*this)[start]));
        uint32_t j = start;
        uint32_t k = start + shift;
        while (k != start)
        {
            (*this)[j] = std::move((*this)[k]);
            j = k;
            k = shift < to - k ? k + shift : k - (to - middle);
        }
        (*this)[j] = std::move(saved);
    }
}

} // namespace ostrum
