#pragma once

#include "ostrum/containers/Hashtable.h"

#include <cstdint>

namespace ostrum
{

/// A Hashtable whose iteration order follows its values, for lists that are read in rank order, such as meter senders
/// by priority. With auto-sort on, a new key goes before the first entry whose value sorts after it (so equal values
/// keep their order of arrival); with it off, at the end. A replaced value moves to its place either way.
///
/// The order is kept by this class's Put and by nothing else: copies, `PutAll`, `SortByKey` and `MoveToFront` of the
/// base table follow their own rules. Growth keeps the order. Cost, threads and iterators are the base table's; a
/// Put that has to walk the order to find the place takes time in proportion to the entries passed.
template <typename K, typename V, typename KeyTraits = HashKeyTraits<K>>
class ValueOrderedHashtable : public Hashtable<K, V, KeyTraits>
{
    using Base = Hashtable<K, V, KeyTraits>;

public:
    using Entry = typename Base::Entry;

    /// Below 0 when `a` sorts before `b`, above 0 when after, 0 when they are equal in rank.
    using Compare = int (*)(const V& a, const V& b, void* cookie);

    explicit ValueOrderedHashtable(Compare compare, void* cookie = nullptr, bool autoSort = true)
        : mCompare(compare), mCookie(cookie), mAutoSort(autoSort)
    {
    }

    void SetAutoSort(bool autoSort) { mAutoSort = autoSort; }
    bool GetAutoSort() const { return mAutoSort; }

    [[nodiscard]] Entry* Put(const K& key, const V& value, V* oldValueOut = nullptr, bool* replacedOut = nullptr)
    {
        return PutInOrder(Base::HashOf(key), key, value, oldValueOut, replacedOut);
    }
    [[nodiscard]] Entry* Put(const K& key, V&& value, V* oldValueOut = nullptr, bool* replacedOut = nullptr)
    {
        return PutInOrder(Base::HashOf(key), key, std::move(value), oldValueOut, replacedOut);
    }
    [[nodiscard]] Entry* PutWithHash(uint32_t hash, const K& key, const V& value, V* oldValueOut = nullptr,
                                     bool* replacedOut = nullptr)
    {
        return PutInOrder(hash, key, value, oldValueOut, replacedOut);
    }
    [[nodiscard]] Entry* PutWithHash(uint32_t hash, const K& key, V&& value, V* oldValueOut = nullptr,
                                     bool* replacedOut = nullptr)
    {
        return PutInOrder(hash, key, std::move(value), oldValueOut, replacedOut);
    }

private:
    bool SortsBefore(const Entry* a, const Entry* b) const
    {
        return mCompare(a->GetValue(), b->GetValue(), mCookie) < 0;
    }
    bool SortsAfter(const Entry* a, const Entry* b) const
    {
        return mCompare(a->GetValue(), b->GetValue(), mCookie) > 0;
    }

    template <typename ValueArg>
    Entry* PutInOrder(uint32_t hash, const K& key, ValueArg&& value, V* oldValueOut, bool* replacedOut)
    {
        bool replaced = false;
        Entry* entry = this->PutEntry(hash, key, std::forward<ValueArg>(value), oldValueOut, &replaced);
        if (replacedOut)
            *replacedOut = replaced;
        if (entry && replaced)
            RepositionInValueOrder(entry);
        else if (entry && mAutoSort)
            LinkInValueOrder(entry);
        return entry;
    }

    /// Moves a new entry, which Put linked last, to its place.
    void LinkInValueOrder(Entry* entry)
    {
        Entry* before = this->GetPreviousEntry(entry);
        if (!before || !SortsBefore(entry, before))
            return;
        Entry* after = this->GetFirstEntry();
        while (!SortsBefore(entry, after))
            after = this->GetNextEntry(after);
        this->UnlinkFromIterationOrder(entry);
        this->LinkAfter(entry, this->GetPreviousEntry(after));
    }

    /// Moves an entry whose value changed as far as it now has to go, towards the head or the tail.
    void RepositionInValueOrder(Entry* entry)
    {
        Entry* prev = this->GetPreviousEntry(entry);
        Entry* next = this->GetNextEntry(entry);
        if (prev && SortsBefore(entry, prev))
        {
            while (prev && SortsBefore(entry, prev))
                prev = this->GetPreviousEntry(prev);
            this->UnlinkFromIterationOrder(entry);
            this->LinkAfter(entry, prev);
        }
        else if (next && SortsAfter(entry, next))
        {
            Entry* last = next;
            while (next && SortsAfter(entry, next))
            {
                last = next;
                next = this->GetNextEntry(next);
            }
            this->UnlinkFromIterationOrder(entry);
            this->LinkAfter(entry, last);
        }
    }

    Compare mCompare;
    void* mCookie;
    bool mAutoSort;
};

} // namespace ostrum
