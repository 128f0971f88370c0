#pragma once

#include "ostrum/base/Arithmetic.h"
#include "ostrum/base/Assert.h"
#include "ostrum/base/Compiler.h"
#include "ostrum/base/Status.h"
#include "ostrum/containers/CopyFailure.h"
#include "ostrum/containers/DefaultValue.h"
#include "ostrum/containers/HashKeyTraits.h"
#include "ostrum/containers/Void.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <new>
#include <optional>
#include <type_traits>
#include <utility>

/// A hash table that keeps its entries in insertion order: message fields, subscriber tables, address and value sets.
///
/// Storage. All entries live in one slot array, which the table allocates on first use and replaces when it grows; the
/// table allocates nothing else, ever. An entry never moves to another slot while the array lives, so an `Entry*` and
/// pointers to its key and value stay valid until the entry is removed, the table is cleared or the table grows. Link
/// indices are 8 bits wide up to 254 slots, 16 bits up to 65534 and 32 bits beyond. A full table doubles its size
/// before it takes a new key; a table never shrinks unless asked (`Resize` with `allowShrink`, `Clear(true)`).
///
/// Cost. Lookup, insertion and removal take constant time on average; removal also makes one pass over the registered
/// iterators. Keys are hashed once per keyed call by the table's `KeyTraits` (HashKeyTraits.h), or by the caller who
/// passes the hash to the `...WithHash` forms. Stored hashes are reused when entries move, so growth and copies never
/// hash.
///
/// Order. New keys go to the end; replacing a value keeps the entry's place and its stored key object. `MoveToFront`
/// and `SortByKey` change the order.
///
/// Threads. No lock: one thread changes a table at a time, and its owner guards a table that several threads share.
/// Iterators register with their table, and registration belongs to one thread at a time: an iterator made on another
/// thread while iterators of the first are alive walks unregistered, without the protection below.
///
/// Iterators. A registered iterator survives every change of its table: when the entry under it is removed it keeps a
/// private copy of the entry's key and value until its next `Advance`, which goes on with the entry that followed; when
/// the table grows it moves to the entry's new slot; when the table is cleared or destroyed its walk ends and it
/// forgets the table; `SwapContents` takes it along to the table that now holds its entry. Iterators may be destroyed
/// in any order, before or after their table.
///
/// Memory. When a slot array cannot be had, the operation fails ("Out of Memory", or a null entry) and the table keeps
/// what it had. A key or value whose copy can run out of memory says so through `CopyFailed` (CopyFailure.h): the
/// failed insertion gives its slot back and reports the failure like a failed allocation.
///
/// Keys and values. Both need a default constructor that allocates nothing (a free slot holds default objects), copy
/// and move assignment, and a destructor that neither throws nor, when it touches this table, expects a removed entry
/// to still be there. Removal hands what an entry held to destructors only after the entry is gone, so those
/// destructors may use the table. A value replaced by a copying Put is let go inside the value's own assignment; code
/// run then must leave this table alone, or the entry that Put returns may be gone.
namespace ostrum
{

template <typename K, typename V, typename KeyTraits>
class Hashtable;
template <typename K, typename V, typename KeyTraits>
class HashtableIterator;
template <typename K, typename V, typename KeyTraits>
class ConstHashtableIterator;

/// Bits of an iterator's flags. Other bits are kept and mean nothing.
inline constexpr uint32_t kIterateBackwards = 1u << 0;
/// For walks that leave the table unchanged (flattening, checksums): saves the registration.
inline constexpr uint32_t kIterateWithoutRegistering = 1u << 1;

namespace hashtable_detail
{

inline constexpr uint32_t kNoIndex = 0xFFFFFFFF;
inline constexpr uint32_t kDefaultCapacity = 7;

/// 0, 1 or 2 for 8-, 16- or 32-bit links. 255 and 65535 slots already need the wider links, because the largest
/// value of each width means "none".
constexpr int32_t IndexWidthFor(uint32_t tableSize)
{
    return (tableSize >= 255 ? 1 : 0) + (tableSize >= 65535 ? 1 : 0);
}

/// The upper 64 bits of the product of a 64-bit number and one of at most 32 bits.
constexpr uint64_t UpperHalfOfProduct(uint64_t a, uint64_t b)
{
#if defined(__SIZEOF_INT128__)
    __extension__ using Wide = unsigned __int128;
    return static_cast<uint64_t>((static_cast<Wide>(a) * b) >> 64);
#else
    // The 96-bit product from two 64-bit products.
    const uint64_t low = ((a & 0xFFFFFFFFu) * b) >> 32;
    return ((a >> 32) * b + low) >> 32;
#endif
}

/// The remainder of a division by a divisor that stays the same for many divisions, by multiplication: exact for
/// every 32-bit dividend and divisor but 0, and several times faster than a hardware division. The method is
/// Lemire's: the multiplier is the divisor's reciprocal in 64-bit fixed point, rounded up, and its product with the
/// dividend holds the remainder's fraction in its low 64 bits.
class Remainder
{
public:
    constexpr explicit Remainder(uint32_t divisor) : mMultiplier(UINT64_MAX / divisor + 1), mDivisor(divisor) {}

    constexpr uint32_t Of(uint32_t dividend) const
    {
        return static_cast<uint32_t>(UpperHalfOfProduct(mMultiplier * dividend, mDivisor));
    }

    constexpr uint32_t GetDivisor() const { return static_cast<uint32_t>(mDivisor); }

private:
    uint64_t mMultiplier;
    uint64_t mDivisor;
};

/// A number of the calling thread: never 0, distinct for every thread this module has seen.
inline uint32_t CurrentThreadMark()
{
    static std::atomic<uint32_t> lastMark{0};
    thread_local const uint32_t mark = []
    {
        uint32_t next = lastMark.fetch_add(1) + 1;
        while (next == 0)
            next = lastMark.fetch_add(1) + 1;
        return next;
    }();
    return mark;
}

/// What iterators of all key and value types share: registration, position and the private copy.
template <typename K, typename V, typename KeyTraits>
class IteratorCore
{
public:
    using Table = Hashtable<K, V, KeyTraits>;
    using Entry = typename Table::Entry;

    IteratorCore(const Table& table, uint32_t flags);
    IteratorCore(const IteratorCore& other);
    IteratorCore& operator=(const IteratorCore&) = delete;
    ~IteratorCore();

    /// False once the walk is over.
    bool HasData() const { return mCurrentKey != nullptr; }

    /// Valid while `HasData`.
    const K& GetKey() const { return *mCurrentKey; }

    /// Steps to the next entry in the iterator's direction, or, after the entry under it was removed, to the entry
    /// that had followed it.
    void Advance();

    bool IsBackwards() const { return (mFlags & kIterateBackwards) != 0; }

    /// False for iterators that asked not to register and those that another thread's iterators kept out.
    bool IsRegistered() const { return mTable && (mFlags & kIterateWithoutRegistering) == 0; }

    /// True while the iterator shows the key and value of an entry that was removed under it.
    bool HoldsPrivateCopy() const { return mCopyKey.has_value(); }

protected:
    V* CurrentValue() const { return mCurrentValue; }

private:
    friend Table;

    void UpdateKeyAndValuePointers();
    void TakePrivateCopy(const Entry& entry);
    void DropPrivateCopy();

    Entry* mPendingEntry = nullptr; // only meaningful while the table is being resized
    Entry* mCurrentEntry = nullptr;
    const K* mCurrentKey = nullptr;
    V* mCurrentValue = nullptr;
    uint32_t mFlags = 0;
    IteratorCore* mPrevIterator = nullptr;
    IteratorCore* mNextIterator = nullptr;
    const Table* mTable = nullptr;
    std::optional<K> mCopyKey;
    std::optional<V> mCopyValue;
    bool mOwnsThreadMark = false;
};

} // namespace hashtable_detail

template <typename K, typename V, typename KeyTraits = HashKeyTraits<K>>
class Hashtable
{
public:
    /// One key and its value, as stored in a slot.
    class Entry
    {
    public:
        const K& GetKey() const { return mKey; }
        V& GetValue() { return mValue; }
        const V& GetValue() const { return mValue; }

        /// The table hash stored with the key.
        uint32_t GetHash() const { return mHash; }

    protected:
        Entry() = default;
        ~Entry() = default;

    private:
        friend Hashtable;
        friend hashtable_detail::IteratorCore<K, V, KeyTraits>;

        uint32_t mHash = kFreeSlotHash;
        K mKey{};
        V mValue{};
    };

    using Iterator = HashtableIterator<K, V, KeyTraits>;
    using ConstIterator = ConstHashtableIterator<K, V, KeyTraits>;

    static constexpr uint32_t kDefaultCapacity = hashtable_detail::kDefaultCapacity;

    /// Allocates nothing; the slot array comes with the first entry.
    Hashtable() = default;

    /// Room for `capacity` entries before the first growth; still nothing is allocated. 0 means the default.
    explicit Hashtable(uint32_t capacity);

    /// A copy in the source's order, with the source's capacity. When memory runs out the copy is empty; compare
    /// counts, or use `CopyFrom`, to tell.
    Hashtable(const Hashtable& source);

    /// Takes the other's entries and registered iterators; leaves it empty. Allocates nothing.
    Hashtable(Hashtable&& other) noexcept;

    ~Hashtable() { Clear(true); }

    /// A copy of the source; empty when memory runs out (see `CopyFrom`).
    Hashtable& operator=(const Hashtable& source);

    /// Exchanges contents and registered iterators with the other table.
    Hashtable& operator=(Hashtable&& other) noexcept
    {
        SwapContents(other);
        return *this;
    }

    /// Makes this table a copy of the source, in its order. On failure ("Out of Memory") this table is empty.
    [[nodiscard]] status_t CopyFrom(const Hashtable& source);

    // Size.

    uint32_t GetCount() const { return mCount; }
    bool IsEmpty() const { return mCount == 0; }
    bool HasItems() const { return mCount > 0; }

    /// Slots in the array, or that the array will have when it is allocated.
    uint32_t GetTableSize() const { return mTableSize; }

    /// Gives the table `newTableSize` slots, or keeps its size when that is smaller and `allowShrink` is false; never
    /// fewer than it has entries. Keeps the order and the iterators' places. A table without entries gives its array
    /// back. "Out of Memory" leaves the table unchanged.
    [[nodiscard]] status_t Resize(uint32_t newTableSize, bool allowShrink = false);

    // Lookup.

    /// The table hash of a key: what the `...WithHash` forms expect.
    static uint32_t HashOf(const K& key) { return ToTableHash(KeyTraits::Hash(key)); }

    Entry* FindEntry(const K& key) { return FindEntryWithHash(HashOf(key), key); }
    const Entry* FindEntry(const K& key) const { return FindEntryWithHash(HashOf(key), key); }
    Entry* FindEntryWithHash(uint32_t hash, const K& key) { return LookUp(hash, key); }
    const Entry* FindEntryWithHash(uint32_t hash, const K& key) const { return LookUp(hash, key); }

    bool ContainsKey(const K& key) const { return FindEntry(key) != nullptr; }

    /// The stored value, or null.
    V* GetValue(const K& key);
    const V* GetValue(const K& key) const;

    /// The stored value, or a default value that belongs to no table.
    const V& ValueOrDefault(const K& key) const;

    // Storing. Each Put replaces the value of a present key in place, or adds the key at the end. It returns the entry
    // that holds the key, or null when memory ran out; then the table is as it was. `oldValueOut` receives a copy of
    // a replaced value; `replacedOut` tells whether a value was replaced. Arguments may lie in the table itself. The
    // moving forms take over what their arguments hold and leave them with whatever the slot held before (a free
    // slot's default).

    [[nodiscard]] Entry* Put(const K& key, const V& value, V* oldValueOut = nullptr, bool* replacedOut = nullptr)
    {
        return PutEntry(HashOf(key), key, value, oldValueOut, replacedOut);
    }
    [[nodiscard]] Entry* Put(const K& key, V&& value, V* oldValueOut = nullptr, bool* replacedOut = nullptr)
    {
        return PutEntry(HashOf(key), key, std::move(value), oldValueOut, replacedOut);
    }
    [[nodiscard]] Entry* Put(K&& key, const V& value, V* oldValueOut = nullptr, bool* replacedOut = nullptr)
    {
        const uint32_t hash = HashOf(key);
        return PutEntry(hash, std::move(key), value, oldValueOut, replacedOut);
    }
    [[nodiscard]] Entry* Put(K&& key, V&& value, V* oldValueOut = nullptr, bool* replacedOut = nullptr)
    {
        const uint32_t hash = HashOf(key);
        return PutEntry(hash, std::move(key), std::move(value), oldValueOut, replacedOut);
    }

    /// The same, with the key's table hash computed by the caller (`HashOf`, or a rule of the caller's own that agrees
    /// with the key equality). The hash must not be `kFreeSlotHash`.
    [[nodiscard]] Entry* PutWithHash(uint32_t hash, const K& key, const V& value, V* oldValueOut = nullptr,
                                     bool* replacedOut = nullptr)
    {
        return PutEntry(hash, key, value, oldValueOut, replacedOut);
    }
    [[nodiscard]] Entry* PutWithHash(uint32_t hash, const K& key, V&& value, V* oldValueOut = nullptr,
                                     bool* replacedOut = nullptr)
    {
        return PutEntry(hash, key, std::move(value), oldValueOut, replacedOut);
    }
    [[nodiscard]] Entry* PutWithHash(uint32_t hash, K&& key, const V& value, V* oldValueOut = nullptr,
                                     bool* replacedOut = nullptr)
    {
        return PutEntry(hash, std::move(key), value, oldValueOut, replacedOut);
    }
    [[nodiscard]] Entry* PutWithHash(uint32_t hash, K&& key, V&& value, V* oldValueOut = nullptr,
                                     bool* replacedOut = nullptr)
    {
        return PutEntry(hash, std::move(key), std::move(value), oldValueOut, replacedOut);
    }

    /// Adds a key with the default value, as sets do; a present key stays as it is. "Out of Memory" on failure.
    [[nodiscard]] status_t AddKey(const K& key);

    /// Moves the value in and returns where it is stored now, or null.
    [[nodiscard]] V* PutReturningValue(const K& key, V&& value);

    /// The stored value, or, for an absent key, a new entry's default value; null when memory ran out.
    [[nodiscard]] V* FindOrInsert(const K& key);

    /// Puts every entry of the source into this table, in the source's order, replacing the values of present keys.
    /// Grows at most once. "Out of Memory" stops it; the entries added so far stay.
    [[nodiscard]] status_t PutAll(const Hashtable& source);

    // Removal. None of these allocates.

    /// "Data not Found" when the key is absent. `removedValue` receives a copy of the removed value.
    [[nodiscard]] status_t Remove(const K& key, V* removedValue = nullptr)
    {
        return RemoveWithHash(HashOf(key), key, removedValue);
    }
    [[nodiscard]] status_t RemoveWithHash(uint32_t hash, const K& key, V* removedValue = nullptr);

    /// Removes the first entry of the order; "Data not Found" when there is none.
    [[nodiscard]] status_t RemoveFirst(V* removedValue = nullptr);

    /// Removes an entry of this table.
    void RemoveEntry(Entry* entry, V* removedValue = nullptr);

    /// Removes every entry and ends the walks of all registered iterators. With `freeSlotArray` the array goes too,
    /// and the capacity returns to the default.
    void Clear(bool freeSlotArray = false);

    // Order.

    Entry* GetFirstEntry() { return EntryAt(mIterHead); }
    const Entry* GetFirstEntry() const { return EntryAt(mIterHead); }
    Entry* GetLastEntry() { return EntryAt(mIterTail); }
    const Entry* GetLastEntry() const { return EntryAt(mIterTail); }
    Entry* GetNextEntry(const Entry* entry) { return IterationNeighbour(entry, false); }
    const Entry* GetNextEntry(const Entry* entry) const { return IterationNeighbour(entry, false); }
    Entry* GetPreviousEntry(const Entry* entry) { return IterationNeighbour(entry, true); }
    const Entry* GetPreviousEntry(const Entry* entry) const { return IterationNeighbour(entry, true); }

    /// Makes an entry the first of the order. Iterators standing on it move on as if it had been removed.
    void MoveToFront(Entry* entry);

    /// Puts the entries in ascending key order, stably, by relinking: nothing is copied or allocated. Registered
    /// iterators keep their entries, so a walk across a sort may miss entries or meet them twice.
    template <typename Less = std::less<K>>
    void SortByKey(Less less = Less());

    Iterator GetIterator(uint32_t flags = 0) { return Iterator(*this, flags); }
    ConstIterator GetIterator(uint32_t flags = 0) const { return ConstIterator(*this, flags); }

    // Whole tables.

    /// Exchanges contents and registered iterators with the other table, so that each iterator stays with its entries.
    /// Allocates nothing.
    void SwapContents(Hashtable& other);

    /// The same keys with equal values, in any order.
    bool operator==(const Hashtable& other) const;

    // For tests and diagnostics.

    /// A description of the first broken invariant of the storage and the iterator list, or null when all hold.
    /// Takes time in proportion to the table's size.
    const char* FindBrokenInvariant() const;

    int32_t GetIndexWidth() const { return mIndexWidth; }
    bool HasSlotArray() const { return mSlots != nullptr; }
    uint32_t GetRegisteredIteratorCount() const { return mIteratorCount.load(); }

protected:
    template <typename KeyArg, typename ValueArg>
    Entry* PutEntry(uint32_t hash, KeyArg&& key, ValueArg&& value, V* oldValueOut, bool* replacedOut);

    /// Takes an entry out of the order after stepping the registered iterators that stand on it off it.
    void UnlinkFromIterationOrder(Entry* entry);

    /// Links an entry that is out of the order right after `after`, or first when `after` is null.
    void LinkAfter(Entry* entry, Entry* after);
    void LinkAtTail(Entry* entry) { LinkAfter(entry, EntryAt(mIterTail)); }

    Entry* IterationNeighbour(const Entry* entry, bool backwards) const;

private:
    friend hashtable_detail::IteratorCore<K, V, KeyTraits>;
    using IteratorCore = hashtable_detail::IteratorCore<K, V, KeyTraits>;

    static constexpr uint32_t kNoIndex = hashtable_detail::kNoIndex;
    static constexpr bool kStoresValues = !std::is_same_v<V, Void>;
    static constexpr bool kResetsKeys = !std::is_trivially_destructible_v<K>;
    static constexpr bool kResetsValues = !std::is_trivially_destructible_v<V>;

    enum Link
    {
        kBucketPrev, // in the bucket chain, or in the free list
        kBucketNext,
        kIterPrev,
        kIterNext,
        kMappedSlot,   // of record b: the slot that heads bucket b's chain when the bucket has entries
        kMappedBucket, // of record s: the bucket whose mapped slot s is
        kNumLinks
    };

    template <typename Index>
    struct Slot : Entry
    {
        Index links[kNumLinks];
    };

    // Layout.
    Entry* SlotAt(uint32_t index) const;
    Entry* EntryAt(uint32_t index) const { return index == kNoIndex ? nullptr : SlotAt(index); }
    uint32_t IndexOfSlot(const Entry* slot) const;
    uint32_t GetLink(const Entry* slot, Link link) const;
    void SetLink(Entry* slot, Link link, uint32_t index);
    size_t GetSlotSize() const;
    bool LiesInSlotArray(const void* address) const;
    static void* NewSlotArray(int32_t indexWidth, uint32_t tableSize);
    static void DeleteSlotArray(void* slots, int32_t indexWidth);

    // Chains.
    [[nodiscard]] status_t AllocateTable();
    Entry* MappedSlotOf(uint32_t bucket) const { return SlotAt(GetLink(SlotAt(bucket), kMappedSlot)); }
    uint32_t UnlinkFromChain(Entry* slot, uint32_t headIndex);
    void SwapSlots(uint32_t bucketA, uint32_t bucketB);

    /// What a lookup learns of the key's bucket on its way: the slot mapped to it, and whether that slot heads the
    /// bucket's chain (the bucket has entries).
    struct Bucket
    {
        Entry* home = nullptr;
        bool hasEntries = false;
    };

    Entry* LookUp(uint32_t hash, const K& key, Bucket* bucketOut = nullptr) const;
    template <typename Index>
    Entry* LookUpIn(uint32_t hash, const K& key, Bucket* bucketOut) const;
    template <typename Index>
    Entry* NeighbourIn(const Entry* entry, Link link) const;
    template <typename KeyArg, typename ValueArg>
    Entry* InsertNewEntry(uint32_t hash, KeyArg&& key, ValueArg&& value);
    template <typename KeyArg, typename ValueArg>
    Entry* InsertNewEntry(uint32_t hash, const Bucket& bucket, KeyArg&& key, ValueArg&& value);
    bool HeadsBucket(const Entry* home) const;
    template <typename KeyArg, typename ValueArg>
    static bool StoreKeyAndValue(Entry& slot, KeyArg&& key, ValueArg&& value);
    static void ResetKeyAndValue(Entry& slot);
    static bool CopyValueInto(V& stored, const V& value);
    [[nodiscard]] status_t CopyEntriesFrom(const Hashtable& source);

    /// Exchanges everything but the registered iterators, which stay with their table object.
    void ExchangeStorage(Hashtable& other);

    // Parts of FindBrokenInvariant, each answering null when its rule holds.
    const char* FindBrokenIteratorList() const;
    const char* FindBrokenSlotCount() const;
    const char* FindBrokenFreeList() const;
    const char* FindBrokenMapping() const;
    const char* FindBrokenBucketChains() const;
    const char* FindBrokenIterationOrder() const;

    // Iterators.
    void RegisterIterator(IteratorCore& iterator) const;
    void UnregisterIterator(IteratorCore& iterator) const;
    void DetachIterators();

    uint32_t mCount = 0;
    uint32_t mTableSize = kDefaultCapacity;
    hashtable_detail::Remainder mBucketOf{kDefaultCapacity}; // by mTableSize
    int32_t mIndexWidth = 0;
    uint32_t mIterHead = kNoIndex;
    uint32_t mIterTail = kNoIndex;
    uint32_t mFreeHead = kNoIndex;
    void* mSlots = nullptr;

    // Iterators of const tables register too.
    mutable IteratorCore* mFirstIterator = nullptr;
    mutable std::atomic<uint32_t> mIteratingThread{0};
    mutable std::atomic<uint32_t> mIteratorCount{0};
};

/// Walks a table and may change the values it passes. Any number may walk the same table, in both directions.
template <typename K, typename V, typename KeyTraits = HashKeyTraits<K>>
class HashtableIterator : public hashtable_detail::IteratorCore<K, V, KeyTraits>
{
public:
    explicit HashtableIterator(Hashtable<K, V, KeyTraits>& table, uint32_t flags = 0)
        : hashtable_detail::IteratorCore<K, V, KeyTraits>(table, flags)
    {
    }

    /// Valid while `HasData`.
    V& GetValue() const { return *this->CurrentValue(); }
};

/// Walks a table that it leaves unchanged.
template <typename K, typename V, typename KeyTraits = HashKeyTraits<K>>
class ConstHashtableIterator : public hashtable_detail::IteratorCore<K, V, KeyTraits>
{
public:
    explicit ConstHashtableIterator(const Hashtable<K, V, KeyTraits>& table, uint32_t flags = 0)
        : hashtable_detail::IteratorCore<K, V, KeyTraits>(table, flags)
    {
    }

    /// Valid while `HasData`.
    const V& GetValue() const { return *this->CurrentValue(); }
};

/// A copy of a table that ran out of memory is emptier than its original.
template <typename K, typename V, typename KeyTraits>
bool CopyFailed(const Hashtable<K, V, KeyTraits>& copy, const Hashtable<K, V, KeyTraits>& original)
{
    return copy.GetCount() != original.GetCount();
}

// ---------------------------------------------------------------------------------------------------------------------
// Table bodies.

template <typename K, typename V, typename KeyTraits>
Hashtable<K, V, KeyTraits>::Hashtable(uint32_t capacity)
    : mTableSize(capacity > 0 ? capacity : kDefaultCapacity),
      mBucketOf(mTableSize),
      mIndexWidth(hashtable_detail::IndexWidthFor(mTableSize))
{
}

template <typename K, typename V, typename KeyTraits>
Hashtable<K, V, KeyTraits>::Hashtable(const Hashtable& source)
    : mTableSize(source.mTableSize),
      mBucketOf(source.mTableSize),
      mIndexWidth(hashtable_detail::IndexWidthFor(source.mTableSize))
{
    static_cast<void>(CopyFrom(source));
}

template <typename K, typename V, typename KeyTraits>
Hashtable<K, V, KeyTraits>::Hashtable(Hashtable&& other) noexcept
{
    SwapContents(other);
}

template <typename K, typename V, typename KeyTraits>
Hashtable<K, V, KeyTraits>& Hashtable<K, V, KeyTraits>::operator=(const Hashtable& source)
{
    if (&source != this)
        static_cast<void>(CopyFrom(source));
    return *this;
}

template <typename K, typename V, typename KeyTraits>
status_t Hashtable<K, V, KeyTraits>::CopyFrom(const Hashtable& source)
{
    if (&source == this)
        return kSuccess;
    // An empty source leaves a small array for reuse and gives a large one back.
    Clear(source.mCount == 0 && mTableSize > kDefaultCapacity);
    if (source.mCount == 0)
        return kSuccess;

    status_t status = Resize(source.mCount, false);
    if (status.IsSuccess())
        status = AllocateTable();
    if (status.IsSuccess())
        status = CopyEntriesFrom(source);
    if (status.IsError())
        Clear(false);
    return status;
}

template <typename K, typename V, typename KeyTraits>
status_t Hashtable<K, V, KeyTraits>::Resize(uint32_t newTableSize, bool allowShrink)
{
    uint32_t newSize = newTableSize;
    if (!allowShrink && newSize < mTableSize)
        newSize = mTableSize;
    if (newSize < mCount)
        newSize = mCount;
    if (newSize == mTableSize)
        return kSuccess;
    if (newSize == 0)
    {
        Clear(true);
        return kSuccess;
    }
    if (!mSlots)
    {
        // Nothing to move: the size is all there is to change, and the array comes with the first entry.
        mTableSize = newSize;
        mBucketOf = hashtable_detail::Remainder(newSize);
        mIndexWidth = hashtable_detail::IndexWidthFor(newSize);
        return kSuccess;
    }

    Hashtable rebuilt(newSize);
    if (mCount > 0)
    {
        OSTRUM_RETURN_ON_ERROR(rebuilt.AllocateTable());
        for (IteratorCore* iterator = mFirstIterator; iterator; iterator = iterator->mNextIterator)
            iterator->mPendingEntry = nullptr;

        // Each entry's bucket record, and then the slot mapped to it, lie anywhere in the new array. In an array too
        // large for the caches (32-bit links), two walks ahead of the moving one ask for them in time, so that the
        // moves do not wait for memory one after the other; a smaller array is left to the caches.
        constexpr uint32_t kLookAhead = 8;
        Entry* recordAhead = rebuilt.mIndexWidth == 2 ? EntryAt(mIterHead) : nullptr;
        Entry* homeAhead = nullptr;
        for (uint32_t i = 0; i < 2 * kLookAhead && recordAhead; ++i)
        {
            if (i == kLookAhead)
                homeAhead = recordAhead;
            OSTRUM_PREFETCH(rebuilt.SlotAt(rebuilt.mBucketOf.Of(recordAhead->mHash)));
            recordAhead = IterationNeighbour(recordAhead, false);
        }

        // The new array has room for every entry and moves cannot fail, so nothing below can.
        for (Entry* entry = EntryAt(mIterHead); entry; entry = IterationNeighbour(entry, false))
        {
            if (recordAhead)
            {
                OSTRUM_PREFETCH(rebuilt.SlotAt(rebuilt.mBucketOf.Of(recordAhead->mHash)));
                recordAhead = IterationNeighbour(recordAhead, false);
            }
            if (homeAhead)
            {
                OSTRUM_PREFETCH(rebuilt.MappedSlotOf(rebuilt.mBucketOf.Of(homeAhead->mHash)));
                homeAhead = IterationNeighbour(homeAhead, false);
            }
            Entry* moved = rebuilt.InsertNewEntry(entry->mHash, std::move(entry->mKey), std::move(entry->mValue));
            OSTRUM_ASSERT(moved, "Moving a table entry failed");
            rebuilt.LinkAtTail(moved);
            ++rebuilt.mCount;
            for (IteratorCore* iterator = mFirstIterator; iterator; iterator = iterator->mNextIterator)
                if (iterator->mCurrentEntry == entry)
                    iterator->mPendingEntry = moved;
        }
    }

    ExchangeStorage(rebuilt);
    if (mCount > 0)
    {
        for (IteratorCore* iterator = mFirstIterator; iterator; iterator = iterator->mNextIterator)
        {
            iterator->mCurrentEntry = iterator->mPendingEntry;
            iterator->UpdateKeyAndValuePointers();
        }
    }
    // `rebuilt` now holds the old array and what the moved entries left behind. Nothing is left to unlink there, so it
    // forgets its entries and its destructor only gives the array back, destroying the husks with it.
    rebuilt.mCount = 0;
    rebuilt.mIterHead = kNoIndex;
    rebuilt.mIterTail = kNoIndex;
    return kSuccess;
}

template <typename K, typename V, typename KeyTraits>
V* Hashtable<K, V, KeyTraits>::GetValue(const K& key)
{
    Entry* entry = FindEntry(key);
    return entry ? &entry->mValue : nullptr;
}

template <typename K, typename V, typename KeyTraits>
const V* Hashtable<K, V, KeyTraits>::GetValue(const K& key) const
{
    const Entry* entry = FindEntry(key);
    return entry ? &entry->mValue : nullptr;
}

template <typename K, typename V, typename KeyTraits>
const V& Hashtable<K, V, KeyTraits>::ValueOrDefault(const K& key) const
{
    const Entry* entry = FindEntry(key);
    return entry ? entry->mValue : GetDefaultValue<V>();
}

template <typename K, typename V, typename KeyTraits>
status_t Hashtable<K, V, KeyTraits>::AddKey(const K& key)
{
    return FindOrInsert(key) ? kSuccess : kOutOfMemory;
}

template <typename K, typename V, typename KeyTraits>
V* Hashtable<K, V, KeyTraits>::PutReturningValue(const K& key, V&& value)
{
    Entry* entry = PutEntry(HashOf(key), key, std::move(value), nullptr, nullptr);
    return entry ? &entry->mValue : nullptr;
}

template <typename K, typename V, typename KeyTraits>
V* Hashtable<K, V, KeyTraits>::FindOrInsert(const K& key)
{
    const uint32_t hash = HashOf(key);
    Entry* entry = LookUp(hash, key);
    if (!entry)
        entry = PutEntry(hash, key, V(), nullptr, nullptr);
    return entry ? &entry->mValue : nullptr;
}

template <typename K, typename V, typename KeyTraits>
status_t Hashtable<K, V, KeyTraits>::PutAll(const Hashtable& source)
{
    if (&source == this || source.mCount == 0)
        return kSuccess;
    const uint32_t wanted = SaturatingAdd(mCount, source.mCount);
    if (wanted == UINT32_MAX)
        return kOutOfMemory;
    OSTRUM_RETURN_ON_ERROR(Resize(wanted, false));
    OSTRUM_RETURN_ON_ERROR(AllocateTable());
    return CopyEntriesFrom(source);
}

template <typename K, typename V, typename KeyTraits>
status_t Hashtable<K, V, KeyTraits>::CopyEntriesFrom(const Hashtable& source)
{
    // Room for every source entry is there already. An empty table needs no lookups: the source's keys are distinct.
    const bool mayHoldKeys = mCount > 0;
    for (const Entry* from = source.EntryAt(source.mIterHead); from; from = source.IterationNeighbour(from, false))
    {
        if (mayHoldKeys)
        {
            if (Entry* present = LookUp(from->mHash, from->mKey))
            {
                if (!CopyValueInto(present->mValue, from->mValue))
                    return kOutOfMemory;
                continue;
            }
        }
        Entry* added = InsertNewEntry(from->mHash, from->mKey, from->mValue);
        if (!added)
            return kOutOfMemory;
        LinkAtTail(added);
        ++mCount;
    }
    return kSuccess;
}

template <typename K, typename V, typename KeyTraits>
template <typename KeyArg, typename ValueArg>
auto Hashtable<K, V, KeyTraits>::PutEntry(uint32_t hash, KeyArg&& key, ValueArg&& value, V* oldValueOut,
                                          bool* replacedOut) -> Entry*
{
    if (replacedOut)
        *replacedOut = false;
    if (AllocateTable().IsError())
        return nullptr;

    Bucket bucket;
    if (Entry* present = LookUp(hash, key, &bucket))
    {
        if constexpr (kStoresValues)
        {
            if (oldValueOut)
                *oldValueOut = present->mValue;
        }
        if (replacedOut)
            *replacedOut = true;
        if constexpr (kStoresValues)
        {
            if constexpr (std::is_lvalue_reference_v<ValueArg>)
            {
                if (!CopyValueInto(present->mValue, value))
                    return nullptr;
            }
            else
                present->mValue = std::forward<ValueArg>(value);
        }
        return present;
    }

    if (mCount < mTableSize)
    {
        Entry* added = InsertNewEntry(hash, bucket, std::forward<KeyArg>(key), std::forward<ValueArg>(value));
        if (!added)
            return nullptr;
        LinkAtTail(added);
        ++mCount;
        return added;
    }

    if (!LiesInSlotArray(&key) && !LiesInSlotArray(&value))
    {
        const uint32_t doubled = SaturatingMultiply(mTableSize, 2u);
        if (doubled == mTableSize || Resize(doubled, false).IsError())
            return nullptr;
        return PutEntry(hash, std::forward<KeyArg>(key), std::forward<ValueArg>(value), oldValueOut, replacedOut);
    }

    // Growing would free the argument under our feet: carry copies across instead.
    K keyCopy(key);
    V valueCopy(value);
    if (IsFailedCopy(keyCopy, static_cast<const K&>(key)) || IsFailedCopy(valueCopy, static_cast<const V&>(value)))
        return nullptr;
    return PutEntry(hash, std::move(keyCopy), std::move(valueCopy), oldValueOut, replacedOut);
}

template <typename K, typename V, typename KeyTraits>
status_t Hashtable<K, V, KeyTraits>::RemoveWithHash(uint32_t hash, const K& key, V* removedValue)
{
    Entry* entry = LookUp(hash, key);
    if (!entry)
        return kDataNotFound;
    RemoveEntry(entry, removedValue);
    return kSuccess;
}

template <typename K, typename V, typename KeyTraits>
status_t Hashtable<K, V, KeyTraits>::RemoveFirst(V* removedValue)
{
    if (mIterHead == kNoIndex)
        return kDataNotFound;
    RemoveEntry(SlotAt(mIterHead), removedValue);
    return kSuccess;
}

template <typename K, typename V, typename KeyTraits>
void Hashtable<K, V, KeyTraits>::RemoveEntry(Entry* entry, V* removedValue)
{
    UnlinkFromIterationOrder(entry);
    if constexpr (kStoresValues)
    {
        if (removedValue)
            *removedValue = entry->mValue;
    }

    const uint32_t prev = GetLink(entry, kBucketPrev);
    const uint32_t next = GetLink(entry, kBucketNext);
    if (prev != kNoIndex)
    {
        SetLink(SlotAt(prev), kBucketNext, next);
        if (next != kNoIndex)
            SetLink(SlotAt(next), kBucketPrev, prev);
    }
    else if (next != kNoIndex)
    {
        // The follower becomes the bucket's head where it is; the bucket it was mapped to, empty, gets this slot.
        Entry* follower = SlotAt(next);
        SetLink(follower, kBucketPrev, kNoIndex);
        SwapSlots(GetLink(entry, kMappedBucket), GetLink(follower, kMappedBucket));
    }
    --mCount;

    const uint32_t index = IndexOfSlot(entry);
    SetLink(entry, kBucketPrev, kNoIndex);
    SetLink(entry, kBucketNext, mFreeHead);
    if (mFreeHead != kNoIndex)
        SetLink(SlotAt(mFreeHead), kBucketPrev, index);
    mFreeHead = index;
    entry->mHash = kFreeSlotHash;

    // Last, since releasing what the entry held may run code that uses this table.
    ResetKeyAndValue(*entry);
}

template <typename K, typename V, typename KeyTraits>
void Hashtable<K, V, KeyTraits>::Clear(bool freeSlotArray)
{
    DetachIterators();
    while (mIterHead != kNoIndex)
        RemoveEntry(SlotAt(mIterHead), nullptr);

    if (freeSlotArray)
    {
        // The table is reset before the slots are destroyed, so code run by their destructors finds it empty.
        void* slots = std::exchange(mSlots, nullptr);
        const int32_t indexWidth = mIndexWidth;
        mFreeHead = kNoIndex;
        mTableSize = kDefaultCapacity;
        mBucketOf = hashtable_detail::Remainder(kDefaultCapacity);
        mIndexWidth = 0;
        if (slots)
            DeleteSlotArray(slots, indexWidth);
    }
}

template <typename K, typename V, typename KeyTraits>
void Hashtable<K, V, KeyTraits>::MoveToFront(Entry* entry)
{
    if (IndexOfSlot(entry) == mIterHead)
        return;
    UnlinkFromIterationOrder(entry);
    LinkAfter(entry, nullptr);
}

template <typename K, typename V, typename KeyTraits>
template <typename Less>
void Hashtable<K, V, KeyTraits>::SortByKey(Less less)
{
    // Bottom-up merge sort of the iteration order: runs of 1, 2, 4 ... merged pairwise until a pass merges once.
    if (mIterHead == kNoIndex)
        return;

    const auto append = [this](Entry* entry)
    {
        const uint32_t index = IndexOfSlot(entry);
        if (mIterTail == kNoIndex)
            mIterHead = index;
        else
            SetLink(SlotAt(mIterTail), kIterNext, index);
        SetLink(entry, kIterPrev, mIterTail);
        mIterTail = index;
    };

    for (uint32_t runLength = 1;; runLength = SaturatingMultiply(runLength, 2u))
    {
        Entry* left = SlotAt(mIterHead);
        mIterHead = kNoIndex;
        mIterTail = kNoIndex;
        uint32_t numMerges = 0;
        while (left)
        {
            ++numMerges;
            Entry* right = left;
            uint32_t leftSize = 0;
            while (leftSize < runLength && right)
            {
                ++leftSize;
                right = IterationNeighbour(right, false);
            }
            uint32_t rightSize = runLength;
            while (leftSize > 0 || (rightSize > 0 && right))
            {
                Entry* chosen;
                if (leftSize == 0 || (rightSize > 0 && right && less(right->mKey, left->mKey)))
                {
                    chosen = right;
                    right = IterationNeighbour(right, false);
                    --rightSize;
                }
                else
                {
                    chosen = left;
                    left = IterationNeighbour(left, false);
                    --leftSize;
                }
                append(chosen);
            }
            left = right;
        }
        SetLink(SlotAt(mIterTail), kIterNext, kNoIndex);
        if (numMerges <= 1)
            return;
    }
}

template <typename K, typename V, typename KeyTraits>
void Hashtable<K, V, KeyTraits>::ExchangeStorage(Hashtable& other)
{
    std::swap(mCount, other.mCount);
    std::swap(mTableSize, other.mTableSize);
    std::swap(mBucketOf, other.mBucketOf);
    std::swap(mIndexWidth, other.mIndexWidth);
    std::swap(mSlots, other.mSlots);
    std::swap(mIterHead, other.mIterHead);
    std::swap(mIterTail, other.mIterTail);
    std::swap(mFreeHead, other.mFreeHead);
}

template <typename K, typename V, typename KeyTraits>
void Hashtable<K, V, KeyTraits>::SwapContents(Hashtable& other)
{
    if (&other == this)
        return;
    ExchangeStorage(other);
    std::swap(mFirstIterator, other.mFirstIterator);
    const uint32_t count = mIteratorCount.load();
    mIteratorCount.store(other.mIteratorCount.load());
    other.mIteratorCount.store(count);
    const uint32_t thread = mIteratingThread.load();
    mIteratingThread.store(other.mIteratingThread.load());
    other.mIteratingThread.store(thread);
    for (IteratorCore* iterator = mFirstIterator; iterator; iterator = iterator->mNextIterator)
        iterator->mTable = this;
    for (IteratorCore* iterator = other.mFirstIterator; iterator; iterator = iterator->mNextIterator)
        iterator->mTable = &other;
}

template <typename K, typename V, typename KeyTraits>
bool Hashtable<K, V, KeyTraits>::operator==(const Hashtable& other) const
{
    if (&other == this)
        return true;
    if (mCount != other.mCount)
        return false;
    for (const Entry* entry = EntryAt(mIterHead); entry; entry = IterationNeighbour(entry, false))
    {
        const Entry* match = other.LookUp(entry->mHash, entry->mKey);
        if (!match || !(match->mValue == entry->mValue))
            return false;
    }
    return true;
}

// Layout and chains.

template <typename K, typename V, typename KeyTraits>
auto Hashtable<K, V, KeyTraits>::SlotAt(uint32_t index) const -> Entry*
{
    switch (mIndexWidth)
    {
        case 0: return static_cast<Slot<uint8_t>*>(mSlots) + index;
        case 1: return static_cast<Slot<uint16_t>*>(mSlots) + index;
        default: return static_cast<Slot<uint32_t>*>(mSlots) + index;
    }
}

template <typename K, typename V, typename KeyTraits>
uint32_t Hashtable<K, V, KeyTraits>::IndexOfSlot(const Entry* slot) const
{
    switch (mIndexWidth)
    {
        case 0:
            return static_cast<uint32_t>(static_cast<const Slot<uint8_t>*>(slot) - static_cast<Slot<uint8_t>*>(mSlots));
        case 1:
            return static_cast<uint32_t>(static_cast<const Slot<uint16_t>*>(slot) -
                                         static_cast<Slot<uint16_t>*>(mSlots));
        default:
            return static_cast<uint32_t>(static_cast<const Slot<uint32_t>*>(slot) -
                                         static_cast<Slot<uint32_t>*>(mSlots));
    }
}

template <typename K, typename V, typename KeyTraits>
uint32_t Hashtable<K, V, KeyTraits>::GetLink(const Entry* slot, Link link) const
{
    // The largest value of each width reads as "none".
    switch (mIndexWidth)
    {
        case 0:
        {
            const uint8_t index = static_cast<const Slot<uint8_t>*>(slot)->links[link];
            return index == UINT8_MAX ? kNoIndex : index;
        }
        case 1:
        {
            const uint16_t index = static_cast<const Slot<uint16_t>*>(slot)->links[link];
            return index == UINT16_MAX ? kNoIndex : index;
        }
        default: return static_cast<const Slot<uint32_t>*>(slot)->links[link];
    }
}

template <typename K, typename V, typename KeyTraits>
void Hashtable<K, V, KeyTraits>::SetLink(Entry* slot, Link link, uint32_t index)
{
    // "None" keeps its low bits, which are the narrow widths' "none".
    switch (mIndexWidth)
    {
        case 0: static_cast<Slot<uint8_t>*>(slot)->links[link] = static_cast<uint8_t>(index); break;
        case 1: static_cast<Slot<uint16_t>*>(slot)->links[link] = static_cast<uint16_t>(index); break;
        default: static_cast<Slot<uint32_t>*>(slot)->links[link] = index; break;
    }
}

template <typename K, typename V, typename KeyTraits>
size_t Hashtable<K, V, KeyTraits>::GetSlotSize() const
{
    switch (mIndexWidth)
    {
        case 0: return sizeof(Slot<uint8_t>);
        case 1: return sizeof(Slot<uint16_t>);
        default: return sizeof(Slot<uint32_t>);
    }
}

template <typename K, typename V, typename KeyTraits>
bool Hashtable<K, V, KeyTraits>::LiesInSlotArray(const void* address) const
{
    if (!mSlots || !address)
        return false;
    const uintptr_t begin = reinterpret_cast<uintptr_t>(mSlots);
    const uintptr_t at = reinterpret_cast<uintptr_t>(address);
    return at >= begin && at - begin < size_t{mTableSize} * GetSlotSize();
}

template <typename K, typename V, typename KeyTraits>
void* Hashtable<K, V, KeyTraits>::NewSlotArray(int32_t indexWidth, uint32_t tableSize)
{
    switch (indexWidth)
    {
        case 0: return new (std::nothrow) Slot<uint8_t>[tableSize];
        case 1: return new (std::nothrow) Slot<uint16_t>[tableSize];
        default: return new (std::nothrow) Slot<uint32_t>[tableSize];
    }
}

template <typename K, typename V, typename KeyTraits>
void Hashtable<K, V, KeyTraits>::DeleteSlotArray(void* slots, int32_t indexWidth)
{
    switch (indexWidth)
    {
        case 0: delete[] static_cast<Slot<uint8_t>*>(slots); break;
        case 1: delete[] static_cast<Slot<uint16_t>*>(slots); break;
        default: delete[] static_cast<Slot<uint32_t>*>(slots); break;
    }
}

template <typename K, typename V, typename KeyTraits>
status_t Hashtable<K, V, KeyTraits>::AllocateTable()
{
    if (mSlots)
        return kSuccess;
    void* slots = NewSlotArray(mIndexWidth, mTableSize);
    if (!slots)
    {
        OSTRUM_WARN_OUT_OF_MEMORY();
        return kOutOfMemory;
    }
    mSlots = slots;
    for (uint32_t i = 0; i < mTableSize; ++i)
    {
        Entry* slot = SlotAt(i);
        SetLink(slot, kBucketPrev, i == 0 ? kNoIndex : i - 1);
        SetLink(slot, kBucketNext, i + 1 == mTableSize ? kNoIndex : i + 1);
        SetLink(slot, kIterPrev, kNoIndex);
        SetLink(slot, kIterNext, kNoIndex);
        SetLink(slot, kMappedSlot, i);
        SetLink(slot, kMappedBucket, i);
    }
    mFreeHead = 0;
    return kSuccess;
}

template <typename K, typename V, typename KeyTraits>
uint32_t Hashtable<K, V, KeyTraits>::UnlinkFromChain(Entry* slot, uint32_t headIndex)
{
    const uint32_t prev = GetLink(slot, kBucketPrev);
    const uint32_t next = GetLink(slot, kBucketNext);
    if (next != kNoIndex)
        SetLink(SlotAt(next), kBucketPrev, prev);
    if (prev != kNoIndex)
        SetLink(SlotAt(prev), kBucketNext, next);
    SetLink(slot, kBucketPrev, kNoIndex);
    SetLink(slot, kBucketNext, kNoIndex);
    return headIndex == IndexOfSlot(slot) ? next : headIndex;
}

template <typename K, typename V, typename KeyTraits>
void Hashtable<K, V, KeyTraits>::SwapSlots(uint32_t bucketA, uint32_t bucketB)
{
    Entry* recordA = SlotAt(bucketA);
    Entry* recordB = SlotAt(bucketB);
    const uint32_t slotOfA = GetLink(recordA, kMappedSlot);
    const uint32_t slotOfB = GetLink(recordB, kMappedSlot);
    SetLink(recordA, kMappedSlot, slotOfB);
    SetLink(recordB, kMappedSlot, slotOfA);
    SetLink(SlotAt(slotOfB), kMappedBucket, bucketA);
    SetLink(SlotAt(slotOfA), kMappedBucket, bucketB);
}

template <typename K, typename V, typename KeyTraits>
OSTRUM_ALWAYS_INLINE auto Hashtable<K, V, KeyTraits>::LookUp(uint32_t hash, const K& key, Bucket* bucketOut) const
    -> Entry*
{
    if (mCount == 0)
    {
        if (bucketOut)
        {
            bucketOut->home = MappedSlotOf(mBucketOf.Of(hash));
            bucketOut->hasEntries = false;
        }
        return nullptr;
    }
    switch (mIndexWidth)
    {
        case 0: return LookUpIn<uint8_t>(hash, key, bucketOut);
        case 1: return LookUpIn<uint16_t>(hash, key, bucketOut);
        default: return LookUpIn<uint32_t>(hash, key, bucketOut);
    }
}

template <typename K, typename V, typename KeyTraits>
template <typename Index>
OSTRUM_ALWAYS_INLINE auto Hashtable<K, V, KeyTraits>::LookUpIn(uint32_t hash, const K& key, Bucket* bucketOut) const
    -> Entry*
{
    // The hottest path of the table, so it reads the links of one width directly.
    constexpr Index kNone = std::numeric_limits<Index>::max();
    auto* const slots = static_cast<Slot<Index>*>(mSlots);
    Slot<Index>* entry = slots + slots[mBucketOf.Of(hash)].links[kMappedSlot];
    // A bucket has entries when the slot mapped to it holds one of them: its head. An equal hash is of this bucket.
    // Otherwise an entry heads a chain when it has no predecessor in it, and the chain it heads is that of the bucket
    // mapped to its slot, so no second remainder is needed to tell.
    const uint32_t headHash = entry->mHash;
    const bool hasEntries = headHash == hash || (headHash != kFreeSlotHash && entry->links[kBucketPrev] == kNone);
    if (bucketOut)
    {
        bucketOut->home = entry;
        bucketOut->hasEntries = hasEntries;
    }
    if (!hasEntries)
        return nullptr;
    for (;;)
    {
        if (entry->mHash == hash && KeyTraits::Equal(entry->mKey, key))
            return entry;
        const Index next = entry->links[kBucketNext];
        if (next == kNone)
            return nullptr;
        entry = slots + next;
    }
}

template <typename K, typename V, typename KeyTraits>
template <typename KeyArg, typename ValueArg>
auto Hashtable<K, V, KeyTraits>::InsertNewEntry(uint32_t hash, KeyArg&& key, ValueArg&& value) -> Entry*
{
    Entry* home = MappedSlotOf(mBucketOf.Of(hash));
    return InsertNewEntry(hash, Bucket{home, HeadsBucket(home)}, std::forward<KeyArg>(key),
                          std::forward<ValueArg>(value));
}

template <typename K, typename V, typename KeyTraits>
bool Hashtable<K, V, KeyTraits>::HeadsBucket(const Entry* home) const
{
    // See LookUpIn: an entry without a predecessor in its chain heads the bucket mapped to its slot.
    return home->mHash != kFreeSlotHash && GetLink(home, kBucketPrev) == kNoIndex;
}

template <typename K, typename V, typename KeyTraits>
template <typename KeyArg, typename ValueArg>
auto Hashtable<K, V, KeyTraits>::InsertNewEntry(uint32_t hash, const Bucket& bucket, KeyArg&& key, ValueArg&& value)
    -> Entry*
{
    // A new entry takes the first free slot, so that a table filled in order lies in memory in that order and a walk
    // reads the array from the front. The key and value go in while the slot is still free, so that a copy that fails
    // leaves every chain as it was.
    Entry* const home = bucket.home;
    const bool bucketHasEntries = bucket.hasEntries;
    Entry* slot = SlotAt(mFreeHead);
    if (!StoreKeyAndValue(*slot, std::forward<KeyArg>(key), std::forward<ValueArg>(value)))
        return nullptr;
    slot->mHash = hash;

    if (bucketHasEntries)
    {
        // New entries follow the head, which never changes on insertion.
        mFreeHead = UnlinkFromChain(slot, mFreeHead);
        const uint32_t index = IndexOfSlot(slot);
        const uint32_t afterHead = GetLink(home, kBucketNext);
        SetLink(slot, kBucketPrev, IndexOfSlot(home));
        SetLink(slot, kBucketNext, afterHead);
        if (afterHead != kNoIndex)
            SetLink(SlotAt(afterHead), kBucketPrev, index);
        SetLink(home, kBucketNext, index);
        return slot;
    }
    if (slot != home)
    {
        // The bucket is mapped to our slot instead, and the empty bucket that our slot was mapped to takes the slot
        // that was the bucket's, whatever it holds.
        SwapSlots(GetLink(home, kMappedBucket), GetLink(slot, kMappedBucket));
    }
    mFreeHead = UnlinkFromChain(slot, mFreeHead);
    return slot;
}

template <typename K, typename V, typename KeyTraits>
template <typename KeyArg, typename ValueArg>
bool Hashtable<K, V, KeyTraits>::StoreKeyAndValue(Entry& slot, KeyArg&& key, ValueArg&& value)
{
    bool failed = false;
    if constexpr (std::is_lvalue_reference_v<KeyArg>)
    {
        slot.mKey = key;
        failed = IsFailedCopy(slot.mKey, static_cast<const K&>(key));
    }
    else
        slot.mKey = std::forward<KeyArg>(key);

    if constexpr (kStoresValues)
    {
        if (!failed)
        {
            if constexpr (std::is_lvalue_reference_v<ValueArg>)
            {
                slot.mValue = value;
                failed = IsFailedCopy(slot.mValue, static_cast<const V&>(value));
            }
            else
                slot.mValue = std::forward<ValueArg>(value);
        }
    }
    if (failed)
        ResetKeyAndValue(slot);
    return !failed;
}

template <typename K, typename V, typename KeyTraits>
bool Hashtable<K, V, KeyTraits>::CopyValueInto(V& stored, const V& value)
{
    if constexpr (ReportsCopyFailure<V>)
    {
        // A copy that can fail is made aside, so that a failure leaves the stored value as it was.
        V copy(value);
        if (IsFailedCopy(copy, value))
            return false;
        using std::swap;
        swap(stored, copy);
    }
    else
        stored = value;
    return true;
}

template <typename K, typename V, typename KeyTraits>
void Hashtable<K, V, KeyTraits>::ResetKeyAndValue(Entry& slot)
{
    // The slot takes default objects first and writes nothing afterwards; what it held dies with these locals, so
    // code run by those destructors may change the table, grow it included.
    if constexpr (kResetsKeys)
    {
        K oldKey{};
        using std::swap;
        swap(oldKey, slot.mKey);
        if constexpr (kResetsValues)
        {
            V oldValue{};
            swap(oldValue, slot.mValue);
        }
    }
    else if constexpr (kResetsValues)
    {
        V oldValue{};
        using std::swap;
        swap(oldValue, slot.mValue);
    }
}

// Order.

template <typename K, typename V, typename KeyTraits>
OSTRUM_ALWAYS_INLINE auto Hashtable<K, V, KeyTraits>::IterationNeighbour(const Entry* entry, bool backwards) const
    -> Entry*
{
    // Every step of a walk comes here, so each width reads its link directly.
    const Link link = backwards ? kIterPrev : kIterNext;
    switch (mIndexWidth)
    {
        case 0: return NeighbourIn<uint8_t>(entry, link);
        case 1: return NeighbourIn<uint16_t>(entry, link);
        default: return NeighbourIn<uint32_t>(entry, link);
    }
}

template <typename K, typename V, typename KeyTraits>
template <typename Index>
OSTRUM_ALWAYS_INLINE auto Hashtable<K, V, KeyTraits>::NeighbourIn(const Entry* entry, Link link) const -> Entry*
{
    const auto* const slot = static_cast<const Slot<Index>*>(entry);
    auto* const slots = static_cast<Slot<Index>*>(mSlots);
    const Index index = slot->links[link];
    // A table filled in order holds each entry's successor in the next slot. Going there on a test of the index,
    // rather than through the index, lets a walk run ahead of its reads instead of waiting for each link. The next
    // slot's index is at most the table size, which is below "none" but for the 32-bit width, whose "none" a table
    // of 2^32 - 1 slots could reach; that width tests for "none" first.
    constexpr Index kNone = std::numeric_limits<Index>::max();
    if (sizeof(Index) == sizeof(uint32_t) && index == kNone)
        return nullptr;
    Slot<Index>* const following = slots + (slot - slots) + 1;
    if (link == kIterNext && static_cast<size_t>(following - slots) == index) [[likely]]
        return following;
    if (index == kNone)
        return nullptr;
    return slots + index;
}

template <typename K, typename V, typename KeyTraits>
void Hashtable<K, V, KeyTraits>::LinkAfter(Entry* entry, Entry* after)
{
    const uint32_t index = IndexOfSlot(entry);
    const uint32_t prev = after ? IndexOfSlot(after) : kNoIndex;
    const uint32_t next = after ? GetLink(after, kIterNext) : mIterHead;
    SetLink(entry, kIterPrev, prev);
    SetLink(entry, kIterNext, next);
    if (prev != kNoIndex)
        SetLink(SlotAt(prev), kIterNext, index);
    else
        mIterHead = index;
    if (next != kNoIndex)
        SetLink(SlotAt(next), kIterPrev, index);
    else
        mIterTail = index;
}

template <typename K, typename V, typename KeyTraits>
void Hashtable<K, V, KeyTraits>::UnlinkFromIterationOrder(Entry* entry)
{
    for (IteratorCore* iterator = mFirstIterator; iterator; iterator = iterator->mNextIterator)
    {
        if (iterator->mCurrentEntry != entry)
            continue;
        if (!iterator->HoldsPrivateCopy())
            iterator->TakePrivateCopy(*entry);
        iterator->mCurrentEntry = IterationNeighbour(entry, iterator->IsBackwards());
        iterator->UpdateKeyAndValuePointers();
    }

    const uint32_t prev = GetLink(entry, kIterPrev);
    const uint32_t next = GetLink(entry, kIterNext);
    if (prev != kNoIndex)
        SetLink(SlotAt(prev), kIterNext, next);
    else
        mIterHead = next;
    if (next != kNoIndex)
        SetLink(SlotAt(next), kIterPrev, prev);
    else
        mIterTail = prev;
    SetLink(entry, kIterPrev, kNoIndex);
    SetLink(entry, kIterNext, kNoIndex);
}

// Iterator registration.

template <typename K, typename V, typename KeyTraits>
void Hashtable<K, V, KeyTraits>::RegisterIterator(IteratorCore& iterator) const
{
    iterator.mPrevIterator = nullptr;
    iterator.mNextIterator = nullptr;
    if (iterator.mFlags & kIterateWithoutRegistering)
        return;

    // The count goes up before the mark is looked at, and the mark is given back before the count goes down, so a
    // thread never registers beside another thread's iterators.
    const uint32_t thread = hashtable_detail::CurrentThreadMark();
    if (mIteratorCount.fetch_add(1) == 0)
    {
        mIteratingThread.store(thread);
        iterator.mOwnsThreadMark = true;
    }
    else if (mIteratingThread.load() != thread)
    {
        iterator.mFlags |= kIterateWithoutRegistering;
        mIteratorCount.fetch_sub(1);
        return;
    }

    iterator.mNextIterator = mFirstIterator;
    if (mFirstIterator)
        mFirstIterator->mPrevIterator = &iterator;
    mFirstIterator = &iterator;
}

template <typename K, typename V, typename KeyTraits>
void Hashtable<K, V, KeyTraits>::UnregisterIterator(IteratorCore& iterator) const
{
    if (iterator.mPrevIterator)
        iterator.mPrevIterator->mNextIterator = iterator.mNextIterator;
    if (iterator.mNextIterator)
        iterator.mNextIterator->mPrevIterator = iterator.mPrevIterator;
    if (mFirstIterator == &iterator)
        mFirstIterator = iterator.mNextIterator;
    iterator.mPrevIterator = nullptr;
    iterator.mNextIterator = nullptr;

    // The mark stays with the thread while any of its iterators lives.
    if (std::exchange(iterator.mOwnsThreadMark, false))
    {
        if (mFirstIterator)
            mFirstIterator->mOwnsThreadMark = true;
        else
            mIteratingThread.store(0);
    }
    mIteratorCount.fetch_sub(1);
}

template <typename K, typename V, typename KeyTraits>
void Hashtable<K, V, KeyTraits>::DetachIterators()
{
    while (IteratorCore* iterator = mFirstIterator)
    {
        mFirstIterator = iterator->mNextIterator;
        iterator->mTable = nullptr;
        iterator->mCurrentEntry = nullptr;
        iterator->mPrevIterator = nullptr;
        iterator->mNextIterator = nullptr;
        // The array may be about to go; only a private copy stays readable.
        iterator->UpdateKeyAndValuePointers();
        if (std::exchange(iterator->mOwnsThreadMark, false))
            mIteratingThread.store(0);
        mIteratorCount.fetch_sub(1);
    }
}

template <typename K, typename V, typename KeyTraits>
const char* Hashtable<K, V, KeyTraits>::FindBrokenInvariant() const
{
    if (mIndexWidth != hashtable_detail::IndexWidthFor(mTableSize))
        return "link width does not follow the table size";
    if (mTableSize == 0)
        return "table size is 0";
    if (mBucketOf.GetDivisor() != mTableSize)
        return "buckets are not counted by the table size";
    if (const char* broken = FindBrokenIteratorList())
        return broken;
    if (!mSlots)
    {
        if (mCount != 0 || mIterHead != kNoIndex || mIterTail != kNoIndex || mFreeHead != kNoIndex)
            return "table without array claims entries or free slots";
        return nullptr;
    }
    for (const auto check :
         {&Hashtable::FindBrokenSlotCount, &Hashtable::FindBrokenFreeList, &Hashtable::FindBrokenMapping,
          &Hashtable::FindBrokenBucketChains, &Hashtable::FindBrokenIterationOrder})
    {
        if (const char* broken = (this->*check)())
            return broken;
    }
    return nullptr;
}

template <typename K, typename V, typename KeyTraits>
const char* Hashtable<K, V, KeyTraits>::FindBrokenIteratorList() const
{
    // Registered iterators of this table only, counted, with one owner of the thread mark.
    uint32_t numIterators = 0;
    uint32_t numMarkOwners = 0;
    for (const IteratorCore* iterator = mFirstIterator; iterator; iterator = iterator->mNextIterator)
    {
        ++numIterators;
        numMarkOwners += iterator->mOwnsThreadMark ? 1 : 0;
        if (iterator->mTable != this || (iterator->mFlags & kIterateWithoutRegistering))
            return "an iterator in the list does not belong to this table";
        if (iterator->mNextIterator && iterator->mNextIterator->mPrevIterator != iterator)
            return "iterator list links disagree";
        if (iterator->mCurrentEntry &&
            (!mSlots || !LiesInSlotArray(iterator->mCurrentEntry) || iterator->mCurrentEntry->mHash == kFreeSlotHash))
            return "an iterator stands on no entry of this table";
    }
    if (mFirstIterator && mFirstIterator->mPrevIterator)
        return "first iterator has a predecessor";
    if (numIterators != mIteratorCount.load())
        return "iterator count differs from the list";
    if (numIterators > 0 && (numMarkOwners != 1 || mIteratingThread.load() == 0))
        return "registered iterators without exactly one owner of the thread mark";
    return nullptr;
}

template <typename K, typename V, typename KeyTraits>
const char* Hashtable<K, V, KeyTraits>::FindBrokenSlotCount() const
{
    uint32_t numInUse = 0;
    for (uint32_t i = 0; i < mTableSize; ++i)
        numInUse += SlotAt(i)->mHash != kFreeSlotHash ? 1 : 0;
    if (numInUse != mCount)
        return "count differs from the slots in use";
    return nullptr;
}

template <typename K, typename V, typename KeyTraits>
const char* Hashtable<K, V, KeyTraits>::FindBrokenFreeList() const
{
    uint32_t numFree = 0;
    for (uint32_t index = mFreeHead, prev = kNoIndex; index != kNoIndex;
         prev = index, index = GetLink(SlotAt(index), kBucketNext))
    {
        if (index >= mTableSize || ++numFree > mTableSize - mCount)
            return "free list runs out of the array or loops";
        const Entry* slot = SlotAt(index);
        if (slot->mHash != kFreeSlotHash)
            return "free list holds an entry";
        if (GetLink(slot, kBucketPrev) != prev)
            return "free list back link is wrong";
        if (GetLink(slot, kIterPrev) != kNoIndex || GetLink(slot, kIterNext) != kNoIndex)
            return "free slot is linked in the order";
    }
    if (numFree != mTableSize - mCount)
        return "free list misses free slots";
    return nullptr;
}

template <typename K, typename V, typename KeyTraits>
const char* Hashtable<K, V, KeyTraits>::FindBrokenMapping() const
{
    for (uint32_t bucket = 0; bucket < mTableSize; ++bucket)
    {
        const uint32_t mapped = GetLink(SlotAt(bucket), kMappedSlot);
        if (mapped >= mTableSize || GetLink(SlotAt(mapped), kMappedBucket) != bucket)
            return "bucket mapping is not a permutation with its inverse";
    }
    return nullptr;
}

template <typename K, typename V, typename KeyTraits>
const char* Hashtable<K, V, KeyTraits>::FindBrokenBucketChains() const
{
    uint32_t numChained = 0;
    for (uint32_t bucket = 0; bucket < mTableSize; ++bucket)
    {
        const Entry* head = MappedSlotOf(bucket);
        if (head->mHash == kFreeSlotHash || head->mHash % mTableSize != bucket)
            continue;
        if (GetLink(head, kBucketPrev) != kNoIndex)
            return "bucket head has a predecessor";
        for (uint32_t index = IndexOfSlot(head), prev = kNoIndex; index != kNoIndex;
             prev = index, index = GetLink(SlotAt(index), kBucketNext))
        {
            if (index >= mTableSize || ++numChained > mCount)
                return "bucket chain runs out of the array or loops";
            const Entry* entry = SlotAt(index);
            if (entry->mHash == kFreeSlotHash || entry->mHash % mTableSize != bucket)
                return "bucket chain holds a slot of another bucket";
            if (GetLink(entry, kBucketPrev) != prev)
                return "bucket chain back link is wrong";
        }
    }
    if (numChained != mCount)
        return "an entry is in no bucket chain";
    return nullptr;
}

template <typename K, typename V, typename KeyTraits>
const char* Hashtable<K, V, KeyTraits>::FindBrokenIterationOrder() const
{
    uint32_t numOrdered = 0;
    uint32_t last = kNoIndex;
    for (uint32_t index = mIterHead; index != kNoIndex; last = index, index = GetLink(SlotAt(index), kIterNext))
    {
        if (index >= mTableSize || ++numOrdered > mCount)
            return "iteration order runs out of the array or loops";
        const Entry* entry = SlotAt(index);
        if (entry->mHash == kFreeSlotHash)
            return "iteration order holds a free slot";
        if (GetLink(entry, kIterPrev) != last)
            return "iteration order back link is wrong";
    }
    if (numOrdered != mCount || last != mIterTail)
        return "iteration order misses entries or ends elsewhere";
    return nullptr;
}

// ---------------------------------------------------------------------------------------------------------------------
// Iterator bodies.

namespace hashtable_detail
{

template <typename K, typename V, typename KeyTraits>
IteratorCore<K, V, KeyTraits>::IteratorCore(const Table& table, uint32_t flags) : mFlags(flags), mTable(&table)
{
    table.RegisterIterator(*this);
    mCurrentEntry = table.EntryAt(IsBackwards() ? table.mIterTail : table.mIterHead);
    UpdateKeyAndValuePointers();
}

template <typename K, typename V, typename KeyTraits>
IteratorCore<K, V, KeyTraits>::IteratorCore(const IteratorCore& other) : mFlags(other.mFlags), mTable(other.mTable)
{
    if (other.HoldsPrivateCopy())
    {
        mCopyKey.emplace(*other.mCopyKey);
        mCopyValue.emplace(*other.mCopyValue);
    }
    if (mTable)
        mTable->RegisterIterator(*this);
    mCurrentEntry = other.mCurrentEntry;
    UpdateKeyAndValuePointers();
}

template <typename K, typename V, typename KeyTraits>
IteratorCore<K, V, KeyTraits>::~IteratorCore()
{
    if (IsRegistered())
        mTable->UnregisterIterator(*this);
}

template <typename K, typename V, typename KeyTraits>
void IteratorCore<K, V, KeyTraits>::Advance()
{
    if (HoldsPrivateCopy())
    {
        // After a removal the iterator already stands on the entry that followed.
        DropPrivateCopy();
        UpdateKeyAndValuePointers();
        return;
    }
    // The plain step of every walk, kept short: an iterator that stands on an entry has a table.
    mCurrentEntry = mTable && mCurrentEntry ? mTable->IterationNeighbour(mCurrentEntry, IsBackwards()) : nullptr;
    mCurrentKey = mCurrentEntry ? &mCurrentEntry->mKey : nullptr;
    mCurrentValue = mCurrentEntry ? &mCurrentEntry->mValue : nullptr;
}

template <typename K, typename V, typename KeyTraits>
void IteratorCore<K, V, KeyTraits>::UpdateKeyAndValuePointers()
{
    if (HoldsPrivateCopy())
    {
        mCurrentKey = &*mCopyKey;
        mCurrentValue = &*mCopyValue;
    }
    else if (mCurrentEntry && mTable)
    {
        mCurrentKey = &mCurrentEntry->mKey;
        mCurrentValue = &mCurrentEntry->mValue;
    }
    else
    {
        mCurrentKey = nullptr;
        mCurrentValue = nullptr;
    }
}

template <typename K, typename V, typename KeyTraits>
void IteratorCore<K, V, KeyTraits>::TakePrivateCopy(const Entry& entry)
{
    mCopyKey.emplace(entry.mKey);
    mCopyValue.emplace(entry.mValue);
}

template <typename K, typename V, typename KeyTraits>
void IteratorCore<K, V, KeyTraits>::DropPrivateCopy()
{
    mCopyValue.reset();
    mCopyKey.reset();
}

} // namespace hashtable_detail

} // namespace ostrum
