/*
 * Pins down the hash table's contract case by case, with small keys and exact expected sizes,
 * orders and counts. The tests go from storage and growth through replacing, lookups, key hashing
 * and sorting to the harder ground: values whose release calls back into the table, arguments that
 * lie inside it, and allocations that fail. Several depend on the default capacity of 7, filling
 * the table exactly so that the next new key forces a larger array. An allocation counter shows
 * how often memory is taken and can make it run out after a chosen number of successes.
 * FindBrokenInvariant closes many of the tests, since a table can give right answers and still be
 * damaged inside.
 */
#include "ostrum/containers/Hashtable.h"
#include "ostrum/containers/RefKeyTraits.h"
#include "ostrum/containers/ValueOrderedHashtable.h"

#include "HeapText.h"
#include "support/AllocationCounter.h"
#include "support/StatusMatchers.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace
{

using hashtable_test::HeapText;
using ostrum::Hashtable;
using support::AllocationCounter;

// Lists the keys in iteration order, which is what most order checks here compare.
template <typename K, typename V, typename T>
std::vector<K> KeysInOrder(const Hashtable<K, V, T>& table)
{
    std::vector<K> keys;
    for (auto it = table.GetIterator(); it.HasData(); it.Advance())
        keys.push_back(it.GetKey());
    return keys;
}

// Storage and sizes.

TEST(Hashtable, BucketRemainderEqualsTheDivisionsRemainder)
{
    // The sizes a table takes by default and by doubling, the link widths' limits, and the extremes.
    const uint32_t divisors[] = {1, 2, 3, 7, 14, 254, 255, 65534, 65535, 65536, 1835008, 0x7FFFFFFF, UINT32_MAX};
    std::mt19937 random(7);
    for (const uint32_t divisor : divisors)
    {
        const ostrum::hashtable_detail::Remainder remainder(divisor);
        // The values next to the divisor are where a remainder is most easily off by one. For the
        // largest divisor, divisor + 1 wraps to 0, which is still a valid dividend.
        std::vector<uint32_t> dividends = {0, 1, divisor - 1, divisor, divisor + 1, UINT32_MAX - 1, UINT32_MAX};
        for (int i = 0; i < 1000; ++i)
            dividends.push_back(random());
        for (const uint32_t dividend : dividends)
            ASSERT_EQ(remainder.Of(dividend), dividend % divisor) << dividend << " % " << divisor;
    }
}

TEST(Hashtable, LinkWidthsChangeAt255And65535Slots)
{
    struct Case
    {
        uint32_t tableSize;
        int32_t indexWidth;
    };
    // The pairs lie on both sides of each limit: 254 slots still use width 0 and 255 use width 1,
    // 65534 use width 1 and 65535 use width 2.
    for (const Case& c : {Case{7, 0}, Case{254, 0}, Case{255, 1}, Case{65534, 1}, Case{65535, 2}, Case{70000, 2}})
    {
        Hashtable<int32_t, int32_t> table(c.tableSize);
        EXPECT_EQ(table.GetIndexWidth(), c.indexWidth) << c.tableSize;
        ASSERT_NE(table.Put(-1, 1), nullptr);
        ASSERT_NE(table.Put(static_cast<int32_t>(c.tableSize), 2), nullptr);
        EXPECT_EQ(table.GetTableSize(), c.tableSize);
        EXPECT_EQ(table.FindBrokenInvariant(), nullptr) << c.tableSize;

        // A table that grows into a width reports it too.
        Hashtable<int32_t, int32_t> resized;
        // Before its first entry a table just notes the size, so the width must follow from that
        // number without an array to look at.
        ASSERT_TRUE(resized.Resize(c.tableSize).IsSuccess());
        EXPECT_EQ(resized.GetIndexWidth(), c.indexWidth) << c.tableSize;
        EXPECT_FALSE(resized.HasSlotArray());
    }
}

TEST(Hashtable, CopiesTakeTheSourcesCapacityAndAssignmentsKeepTheirs)
{
    // Uses EXPECT and not ASSERT, because a fatal assertion cannot return from a function that
    // gives back a value.
    const auto filled = [](uint32_t tableSize, int32_t count)
    {
        Hashtable<int32_t, int32_t> table(tableSize);
        for (int32_t key = 0; key < count; ++key)
            EXPECT_NE(table.Put(key, key * 10), nullptr);
        return table;
    };
    struct Case
    {
        uint32_t sourceSize;
        int32_t sourceCount;
        uint32_t targetSize; // 0: copy construction
        uint32_t expectedSize;
        bool expectArray;
    };
    // An empty source of 100 slots is copied at the default 7, one of 5 keeps its 5. Twenty
    // entries put into 7 slots grow the source to 28: a target of 100 keeps its size, while one of
    // 7 takes 20, just enough for the entries. Assigning an empty source to 8 slots goes back to 7
    // and drops the array; a target that already has 7 keeps its array.
    const Case cases[] = {
        {100, 0, 0, 7, false}, {5, 0, 0, 5, false}, {300, 3, 0, 300, true}, {7, 20, 100, 100, true},
        {7, 20, 7, 20, true},  {7, 0, 8, 7, false}, {7, 0, 7, 7, true},
    };
    for (const Case& c : cases)
    {
        const Hashtable<int32_t, int32_t> source = filled(c.sourceSize, c.sourceCount);
        Hashtable<int32_t, int32_t> target =
            c.targetSize == 0 ? Hashtable<int32_t, int32_t>(source) : filled(c.targetSize, 3);
        if (c.targetSize != 0)
            target = source;
        EXPECT_EQ(target.GetTableSize(), c.expectedSize) << c.sourceSize << " " << c.targetSize;
        EXPECT_EQ(target.HasSlotArray(), c.expectArray) << c.sourceSize << " " << c.targetSize;
        // The largest size among the cases is 300, so the third width cannot occur.
        EXPECT_EQ(target.GetIndexWidth(), c.expectedSize >= 255 ? 1 : 0);
        EXPECT_EQ(KeysInOrder(target), KeysInOrder(source));
        EXPECT_TRUE(target == source);
        EXPECT_EQ(target.FindBrokenInvariant(), nullptr);
    }
}

TEST(Hashtable, GrowsByDoublingOnlyWhenFull)
{
    Hashtable<int32_t, int32_t> table;
    std::vector<uint32_t> sizes;
    for (int32_t key = 0; key < 30; ++key)
    {
        ASSERT_NE(table.Put(key, key), nullptr);
        // Notes a size just when it changes, which leaves one number for each growth.
        if (sizes.empty() || sizes.back() != table.GetTableSize())
            sizes.push_back(table.GetTableSize());
    }
    // The 8th, 15th and 29th keys each find the table full and double it.
    EXPECT_EQ(sizes, (std::vector<uint32_t>{7, 14, 28, 56}));

    // Shrinking stops at the count: the table is then full and the next new key doubles it.
    ASSERT_TRUE(table.Resize(5, true).IsSuccess());
    EXPECT_EQ(table.GetTableSize(), 30u);
    // The table holds 30 entries in 30 slots, so this key takes it to 60.
    ASSERT_NE(table.Put(99, 99), nullptr);
    EXPECT_EQ(table.GetTableSize(), 60u);
    ASSERT_TRUE(table.Resize(1000, false).IsSuccess());
    // A smaller wish without leave to shrink succeeds and changes nothing.
    ASSERT_TRUE(table.Resize(100, false).IsSuccess());
    EXPECT_EQ(table.GetTableSize(), 1000u);
}

// Storing and replacing.

TEST(Hashtable, ReplacingKeepsTheEntryItsPlaceAndItsKeyObject)
{
    // Pointers to equal texts are one key when the table compares what they point to, two when it compares addresses.
    const HeapText first("alpha");
    const HeapText second("alpha");
    const HeapText other("beta");
    Hashtable<const HeapText*, int32_t, ostrum::PointeeKeyTraits<const HeapText>> byText;
    Hashtable<const HeapText*, int32_t> byAddress;

    auto* entry = byText.Put(&first, 1);
    ASSERT_NE(byText.Put(&other, 2), nullptr);
    int32_t oldValue = 0;
    bool replaced = false;
    // The text equals that of the first key, so the same entry comes back with a new value. It
    // goes on holding the pointer to `first`, so a caller must keep the first key object alive,
    // not the latest one.
    EXPECT_EQ(byText.Put(&second, 3, &oldValue, &replaced), entry);
    EXPECT_TRUE(replaced);
    EXPECT_EQ(oldValue, 1);
    EXPECT_EQ(entry->GetKey(), &first);
    EXPECT_EQ(entry->GetValue(), 3);
    EXPECT_EQ(KeysInOrder(byText), (std::vector<const HeapText*>{&first, &other}));

    oldValue = -5;
    ASSERT_NE(byText.Put(&other, 4, &oldValue, &replaced), nullptr);
    // Null is a key of its own here. Being new, it clears the flag and leaves oldValue at the 2
    // from the put before.
    ASSERT_NE(byText.Put(nullptr, 5, &oldValue, &replaced), nullptr);
    EXPECT_FALSE(replaced);
    EXPECT_EQ(oldValue, 2);
    EXPECT_EQ(byText.GetCount(), 3u);

    ASSERT_NE(byAddress.Put(&first, 1), nullptr);
    // Without the pointee traits the two addresses are two keys, although the texts are equal.
    ASSERT_NE(byAddress.Put(&second, 2), nullptr);
    EXPECT_EQ(byAddress.GetCount(), 2u);
}

TEST(Hashtable, SetsStoreKeysOnly)
{
    Hashtable<int64_t, ostrum::Void> set;
    EXPECT_OK(set.AddKey(int64_t{1} << 40));
    // Adding a key that is already there succeeds too; a caller who needs to know the difference
    // has to use Put and its flag.
    EXPECT_OK(set.AddKey(int64_t{1} << 40));
    bool replaced = false;
    ASSERT_NE(set.Put(-3, ostrum::Void(), nullptr, &replaced), nullptr);
    EXPECT_FALSE(replaced);
    ASSERT_NE(set.Put(-3, ostrum::Void(), nullptr, &replaced), nullptr);
    EXPECT_TRUE(replaced);
    EXPECT_EQ(set.GetCount(), 2u);
    EXPECT_TRUE(set.ContainsKey(int64_t{1} << 40));

    // On a table with values, a key that is there keeps its value.
    Hashtable<int32_t, std::string> table;
    ASSERT_NE(table.Put(1, "kept"), nullptr);
    EXPECT_OK(table.AddKey(1));
    EXPECT_OK(table.AddKey(2));
    EXPECT_EQ(*table.GetValue(1), "kept");
    // A key added without a value gets a default one, here an empty string.
    EXPECT_EQ(*table.GetValue(2), "");
}

TEST(Hashtable, LookupHelpersFindOrMakeValues)
{
    Hashtable<int16_t, std::string> table;
    // Asking for a missing key neither stores it nor makes the array.
    EXPECT_EQ(table.ValueOrDefault(4), "");
    EXPECT_EQ(table.GetCount(), 0u);
    EXPECT_FALSE(table.HasSlotArray());

    std::string value = "moved in";
    std::string* stored = table.PutReturningValue(4, std::move(value));
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(*stored, "moved in");
    // The key exists, so the stored value comes back and nothing is inserted.
    EXPECT_EQ(table.FindOrInsert(4), stored);
    std::string* made = table.FindOrInsert(-1);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(*made, "");
    EXPECT_EQ(table.ValueOrDefault(4), "moved in");
    EXPECT_EQ(KeysInOrder(table), (std::vector<int16_t>{4, -1}));
    // Replacing assigns in place, so the pointer from the first put still leads to the value.
    EXPECT_EQ(table.PutReturningValue(4, "again"), stored);
    EXPECT_EQ(*stored, "again");

    EXPECT_EQ(table.Remove(7), ostrum::kDataNotFound);
    std::string removed;
    EXPECT_OK(table.RemoveFirst(&removed));
    // Key 4 was put first and its replacement did not move it, so it is the first to go.
    EXPECT_EQ(removed, "again");
    EXPECT_OK(table.RemoveFirst());
    EXPECT_EQ(table.RemoveFirst(), ostrum::kDataNotFound);
}

TEST(Hashtable, NarrowKeysWidenWithTheirSign)
{
    Hashtable<int32_t, uint32_t> counts;
    // Widening must give -1 and not 65535, or the lookup with a plain -1 would miss the entry.
    ASSERT_NE(counts.Put(int16_t{-1}, 1u), nullptr);
    EXPECT_EQ(counts.GetFirstEntry()->GetKey(), -1);
    EXPECT_TRUE(counts.ContainsKey(-1));
}

TEST(Hashtable, EqualityIgnoresOrder)
{
    Hashtable<int32_t, std::string> a;
    Hashtable<int32_t, std::string> b;
    for (int32_t key : {1, 2, 3})
        ASSERT_NE(a.Put(key, std::to_string(key)), nullptr);
    for (int32_t key : {3, 1, 2})
        ASSERT_NE(b.Put(key, std::to_string(key)), nullptr);
    EXPECT_TRUE(a == b);
    // The three ways to differ in turn: first one value with equal keys, then the number of
    // entries.
    ASSERT_NE(b.Put(2, "two"), nullptr);
    EXPECT_FALSE(a == b);
    ASSERT_TRUE(b.Remove(2).IsSuccess());
    EXPECT_FALSE(a == b);
}

/// A counted object for reference keys and values.
class Counted : public ostrum::RefCountable
{
};

// Follows the counts of two objects through put, growth, replacement and removal. Each object has
// one count from its holder outside the table, so 2 means that the table, or a reference handed
// out by it, holds it as well.
TEST(Hashtable, ReferencesMoveWithoutCountingAndCopiesCountOnce)
{
    const ostrum::ConstRef<Counted> refA(new Counted);
    const ostrum::ConstRef<Counted> refB(new Counted);
    const Counted& a = *refA;
    const Counted& b = *refB;
    {
        Hashtable<int32_t, ostrum::ConstRef<Counted>> table;
        ASSERT_NE(table.Put(1, refA), nullptr);
        EXPECT_EQ(a.GetRefCount(), 2u);

        // Growth moves the references it carries.
        for (int32_t key = 2; key < 20; ++key)
            ASSERT_NE(table.Put(key, ostrum::ConstRef<Counted>()), nullptr);
        // Nineteen entries take the table from 7 to 28 slots, and the reference carried along
        // twice still counts once.
        EXPECT_EQ(a.GetRefCount(), 2u);

        // The old value passes to the caller; the new one gains the table's count.
        ostrum::ConstRef<Counted> old;
        ASSERT_NE(table.Put(1, refB, &old), nullptr);
        EXPECT_EQ(old, refA);
        // The table has let go of the object, but `old` has taken over that count, so it is still
        // 2 until `old` is reset.
        EXPECT_EQ(a.GetRefCount(), 2u);
        EXPECT_EQ(b.GetRefCount(), 2u);
        old.Reset();

        // A removed value is let go at once.
        ASSERT_TRUE(table.Remove(1).IsSuccess());
        EXPECT_EQ(b.GetRefCount(), 1u);
        // Key 5 held a null reference until now. The table then ends with this reference inside
        // it, and its destruction must give the count back.
        ASSERT_NE(table.Put(5, refA), nullptr);
    }
    EXPECT_EQ(a.GetRefCount(), 1u);
}

TEST(HashKeyTraits, ReferencesAreKnownByTheirObject)
{
    const ostrum::ConstRef<Counted> holder(new Counted);
    const Counted& object = *holder;
    Hashtable<ostrum::ConstRef<Counted>, int32_t> table;
    ASSERT_NE(table.Put(ostrum::ConstRef<Counted>(&object), 1), nullptr);
    ASSERT_NE(table.Put(ostrum::ConstRef<Counted>(), 2), nullptr);
    bool replaced = false;
    // A second reference to the same object is the same key, so this replaces the value and keeps
    // the stored key.
    ASSERT_NE(table.Put(ostrum::ConstRef<Counted>(&object, false), 3, nullptr, &replaced), nullptr);
    EXPECT_TRUE(replaced);
    EXPECT_EQ(table.GetCount(), 2u);
    EXPECT_EQ(table.HashOf(ostrum::ConstRef<Counted>(&object, false)),
              ostrum::HashKeyTraits<const Counted*>::Hash(&object));
    EXPECT_EQ(*table.GetValue(ostrum::ConstRef<Counted>()), 2);
    // The holder and the stored key make 2; the references made for lookups and for the replacing
    // put have left no count behind.
    EXPECT_EQ(object.GetRefCount(), 2u);
    table.Clear();
    EXPECT_EQ(object.GetRefCount(), 1u);
}

// Keys.

template <typename Integer>
uint32_t HashOfLittleEndianBytes(Integer value)
{
    uint8_t bytes[sizeof value];
    // Taking the bytes by shifts gives the same order on any machine: 0x01020304 becomes 04 03 02
    // 01, and an int16_t of -2 becomes FE FF.
    for (size_t i = 0; i < sizeof value; ++i)
        bytes[i] = static_cast<uint8_t>(static_cast<uint64_t>(value) >> (8 * i));
    return ostrum::HashBytes(bytes, sizeof bytes);
}

TEST(HashKeyTraits, HashIntegersAndAddressesOverTheirLittleEndianBytes)
{
    EXPECT_EQ(ostrum::HashKeyTraits<uint8_t>::Hash(0xAB), HashOfLittleEndianBytes(uint8_t{0xAB}));
    EXPECT_EQ(ostrum::HashKeyTraits<int16_t>::Hash(-2), HashOfLittleEndianBytes(int16_t{-2}));
    EXPECT_EQ(ostrum::HashKeyTraits<uint32_t>::Hash(0x01020304), HashOfLittleEndianBytes(uint32_t{0x01020304}));
    EXPECT_EQ(ostrum::HashKeyTraits<int64_t>::Hash(-5), HashOfLittleEndianBytes(int64_t{-5}));
    // The width of long differs between platforms; both sides go by its size, so this holds for
    // four bytes and for eight.
    EXPECT_EQ(ostrum::HashKeyTraits<long>::Hash(7L), HashOfLittleEndianBytes(static_cast<long>(7)));
    EXPECT_EQ(ostrum::HashKeyTraits<long long>::Hash(7LL), HashOfLittleEndianBytes(7LL));

    int object = 0;
    // The address is widened to 64 bits first, so eight bytes are hashed even where pointers are
    // shorter.
    const uint64_t address = reinterpret_cast<uintptr_t>(&object);
    EXPECT_EQ(ostrum::HashKeyTraits<int*>::Hash(&object), HashOfLittleEndianBytes(address));
    EXPECT_EQ(ostrum::HashObjectAddress(&object), HashOfLittleEndianBytes(address));
    EXPECT_EQ(ostrum::HashKeyTraits<HeapText>::Hash(HeapText()), 0u);
}

TEST(HashKeyTraits, AHashOfAllOnesIsStoredAsZero)
{
    struct AllOnes
    {
        // Key 1 hashes to the value that marks a free slot, which an entry must not carry, or its
        // slot would look empty. Stored as 0 it shares its hash with key 2, and Equal has to tell
        // the two apart.
        static uint32_t Hash(int32_t key) { return key == 1 ? ostrum::kFreeSlotHash : 0; }
        static bool Equal(int32_t a, int32_t b) { return a == b; }
    };
    Hashtable<int32_t, int32_t, AllOnes> table;
    EXPECT_EQ(table.HashOf(1), 0u);
    ASSERT_NE(table.Put(1, 10), nullptr);
    ASSERT_NE(table.Put(2, 20), nullptr);
    EXPECT_EQ(table.FindEntry(1)->GetHash(), 0u);
    EXPECT_EQ(*table.GetValue(1), 10);
    EXPECT_EQ(*table.GetValue(2), 20);
    EXPECT_EQ(table.FindBrokenInvariant(), nullptr);
}

// Order.

TEST(Hashtable, SortsStablyByRelinkingAlone)
{
    Hashtable<int32_t, int32_t> table;
    for (int32_t key : {59, 41, 52, 30, 47, 13, 8, 55, 11})
        ASSERT_NE(table.Put(key, key), nullptr);
    const auto* entryOf41 = table.FindEntry(41);
    auto iterator = table.GetIterator();
    iterator.Advance(); // on 41

    // Made after the table is filled, so that it counts what the sort allocates and nothing from
    // before.
    AllocationCounter counter;
    // Compares tens alone, so 59, 52 and 55 are equal to it and must stay in the order in which
    // they were put.
    table.SortByKey([](int32_t a, int32_t b) { return a / 10 < b / 10; });
    EXPECT_EQ(counter.GetCount(), 0u);
    EXPECT_EQ(KeysInOrder(table), (std::vector<int32_t>{8, 13, 11, 30, 41, 47, 59, 52, 55}));
    // Sorting changes links and leaves the entries where they are, so pointers to them stay good.
    EXPECT_EQ(table.FindEntry(41), entryOf41);
    iterator.Advance();
    // The iterator stays on its entry and follows the new order: after 41 comes 47, where the old
    // order had 52.
    EXPECT_EQ(iterator.GetKey(), 47);

    table.SortByKey();
    EXPECT_EQ(KeysInOrder(table), (std::vector<int32_t>{8, 11, 13, 30, 41, 47, 52, 55, 59}));
    ASSERT_NE(table.Put(1, 1), nullptr);
    // Sorting is done once and not kept up, so a later key goes to the end whatever its value.
    EXPECT_EQ(table.GetLastEntry()->GetKey(), 1);
    EXPECT_EQ(table.FindBrokenInvariant(), nullptr);
}

TEST(ValueOrderedHashtable, KeepsItsEntriesInValueOrder)
{
    // Gives a negative, zero or positive number for less, equal or greater; the third argument is
    // not used here.
    const auto byValue = [](const int32_t& a, const int32_t& b, void*) { return a < b ? -1 : (a > b ? 1 : 0); };
    ostrum::ValueOrderedHashtable<int32_t, int32_t> table(byValue);
    for (const auto& [key, value] : {std::pair{1, 5}, {2, 3}, {3, 5}, {4, 4}, {5, 9}, {6, 0}})
        ASSERT_NE(table.Put(key, value), nullptr);
    EXPECT_EQ(KeysInOrder(table), (std::vector<int32_t>{6, 2, 4, 1, 3, 5})); // equal values keep their arrival

    auto iterator = table.GetIterator();
    iterator.Advance(); // on 2
    // With 7 in place of 3, key 2 moves from behind 6 to between 3, whose value is 5, and 5, whose
    // value is 9.
    ASSERT_NE(table.Put(2, 7), nullptr);
    EXPECT_EQ(KeysInOrder(table), (std::vector<int32_t>{6, 4, 1, 3, 2, 5}));
    EXPECT_EQ(iterator.GetKey(), 2); // moved off its entry like a removal
    iterator.Advance();
    // When its entry moved, the iterator was set on the one that followed, so it goes on with 4
    // and does not jump to the new place of 2.
    EXPECT_EQ(iterator.GetKey(), 4);
    ASSERT_NE(table.Put(5, -1), nullptr);
    EXPECT_EQ(KeysInOrder(table), (std::vector<int32_t>{5, 6, 4, 1, 3, 2}));

    // Growth keeps the order; without auto-sort new keys go last, while replaced values still move.
    table.SetAutoSort(false);
    for (int32_t key = 10; key < 20; ++key)
        ASSERT_NE(table.Put(key, 100 - key), nullptr);
    // Sixteen entries no longer fit into 14 slots, so the table has grown twice from 7.
    EXPECT_EQ(table.GetTableSize(), 28u);
    // The new value 1 places key 19 between 6 with 0 and 4 with 4, although the keys behind them
    // stand in no order of value.
    ASSERT_NE(table.Put(19, 1), nullptr);
    EXPECT_EQ(KeysInOrder(table), (std::vector<int32_t>{5, 6, 19, 4, 1, 3, 2, 10, 11, 12, 13, 14, 15, 16, 17, 18}));
    EXPECT_EQ(table.FindBrokenInvariant(), nullptr);
}

// Re-entry and aliasing.

/// Holds something whose release runs code, as the last reference to an object does: when a Rebound is destroyed,
/// or is assigned another while holding an action, it runs the action after taking on the new state. Copies hold no
/// action; moves exchange. As a key it is known by its number.
class Rebound
{
public:
    Rebound() = default;
    Rebound(int32_t id, std::function<void()> onRelease = {}) : mId(id), mOnRelease(std::move(onRelease)) {}
    // The action stays with the original; if copies had it too, it would run more than once.
    Rebound(const Rebound& other) : mId(other.mId) {}
    Rebound(Rebound&& other) noexcept { Swap(other); }
    Rebound& operator=(const Rebound& other)
    {
        // Takes the old state and its action away first. It is destroyed on return, after mId is
        // set, so the action runs when this object already has its new state.
        Rebound released(std::move(*this));
        mId = other.mId;
        return *this;
    }
    Rebound& operator=(Rebound&& other) noexcept
    {
        // The old state goes to the source, and an action in it runs when the source is destroyed,
        // not here.
        Swap(other);
        return *this;
    }
    ~Rebound()
    {
        if (mOnRelease)
            mOnRelease();
    }

    // Hash and equality go by the number alone, so a plain Rebound(3) finds the key that carries
    // an action.
    uint32_t HashCode() const { return ostrum::HashKeyTraits<int32_t>::Hash(mId); }
    bool operator==(const Rebound& other) const { return mId == other.mId; }
    int32_t GetId() const { return mId; }

private:
    void Swap(Rebound& other) noexcept
    {
        std::swap(mId, other.mId);
        std::swap(mOnRelease, other.mOnRelease);
    }

    int32_t mId = 0;
    std::function<void()> mOnRelease;
};

TEST(Hashtable, KeysWhoseReleasePutsIntoTheirTableLeaveItIntact)
{
    using Table = Hashtable<Rebound, std::string>;
    Table table;
    // Makes actions that put a run of keys into the table. The numbers are captured by value
    // because the action runs long after this call; the table is captured by reference and has to
    // exist whenever an action runs.
    const auto putting = [&table](int32_t firstKey, int32_t numKeys)
    {
        return [&table, firstKey, numKeys]
        {
            for (int32_t key = firstKey; key < firstKey + numKeys; ++key)
                EXPECT_NE(table.Put(Rebound(key), "put on release of a neighbour"), nullptr);
        };
    };
    // The key is a temporary and has to be moved in: a copy would be stored without the action,
    // which would then run as soon as the temporary dies.
    for (int32_t key = 0; key < 7; ++key)
        ASSERT_NE(table.Put(key == 3 ? Rebound(3, putting(100, 3)) : Rebound(key), "a value long enough for the heap"),
                  nullptr);
    ASSERT_EQ(table.GetTableSize(), 7u);

    // Two of the three new keys need a larger table, built while the removal is still under way; the first lands in
    // the slot that the removal has just freed.
    ASSERT_TRUE(table.Remove(Rebound(3)).IsSuccess());
    EXPECT_EQ(table.FindBrokenInvariant(), nullptr);
    std::vector<int32_t> ids;
    for (auto it = table.GetIterator(); it.HasData(); it.Advance())
    {
        ids.push_back(it.GetKey().GetId());
        EXPECT_FALSE(it.GetValue().empty());
    }
    // The removed key is gone, the others keep their order, and the keys put during the removal
    // follow in the order they were put.
    EXPECT_EQ(ids, (std::vector<int32_t>{0, 1, 2, 4, 5, 6, 100, 101, 102}));
    EXPECT_EQ(table.GetTableSize(), 14u);

    // Clearing goes on until the entries put on the way are gone too; so does destruction.
    ASSERT_NE(table.Put(Rebound(200, putting(201, 2)), "x"), nullptr);
    table.Clear();
    EXPECT_EQ(table.GetCount(), 0u);
    EXPECT_EQ(table.FindBrokenInvariant(), nullptr);
    // Nothing clears this entry, so its action runs during the table's destruction and puts twenty
    // more keys, which have to be released as well.
    ASSERT_NE(table.Put(Rebound(300, putting(301, 20)), "x"), nullptr);
}

TEST(Hashtable, ValuesWhoseReleasePutsIntoTheirTableLeaveItIntact)
{
    using Table = Hashtable<int32_t, Rebound>;
    Table table;
    const auto putting = [&table](int32_t firstKey, int32_t numKeys)
    {
        return [&table, firstKey, numKeys]
        {
            for (int32_t key = firstKey; key < firstKey + numKeys; ++key)
                EXPECT_NE(table.Put(key, Rebound()), nullptr);
        };
    };
    for (int32_t key = 0; key < 7; ++key)
        ASSERT_NE(table.Put(key, key == 3 ? Rebound(0, putting(100, 3)) : Rebound()), nullptr);
    // As with the keys, releasing the value puts three entries into a full table while its removal
    // is still going on.
    ASSERT_TRUE(table.Remove(3).IsSuccess());
    EXPECT_EQ(table.FindBrokenInvariant(), nullptr);
    EXPECT_EQ(KeysInOrder(table), (std::vector<int32_t>{0, 1, 2, 4, 5, 6, 100, 101, 102}));

    // A replaced value is released after the new one is in place.
    ASSERT_NE(table.Put(5, Rebound(0, putting(200, 9))), nullptr);
    // Assigning over the value runs its action, which puts nine keys and makes the table grow from
    // 14 to 28 slots in the middle of this Put.
    ASSERT_NE(table.Put(5, Rebound()), nullptr);
    EXPECT_EQ(table.FindBrokenInvariant(), nullptr);
    // Nine entries from before and nine from the action; the replacement itself adds none.
    EXPECT_EQ(table.GetCount(), 18u);
}

TEST(Hashtable, APutWhoseArgumentLiesInTheFullTableCopiesItAside)
{
    Hashtable<int32_t, int32_t> numbers;
    for (int32_t key = 0; key < 7; ++key)
        ASSERT_NE(numbers.Put(key, 100 + key), nullptr);
    // Both arguments are the table's own stored values, 103 and 105. The new key needs a larger
    // array, so the values must be copied before the old one goes, or the arguments would refer to
    // released memory.
    ASSERT_NE(numbers.Put(numbers.FindEntry(3)->GetValue(), numbers.FindEntry(5)->GetValue()), nullptr);
    EXPECT_EQ(*numbers.GetValue(103), 105);
    EXPECT_EQ(*numbers.GetValue(3), 103);
    EXPECT_EQ(*numbers.GetValue(5), 105);

    Hashtable<HeapText, HeapText> texts;
    for (int32_t key = 0; key < 7; ++key)
        ASSERT_NE(texts.Put(HeapText("key " + std::to_string(key)), HeapText("value " + std::to_string(key))), nullptr);
    const auto* source = texts.FindEntry(HeapText("key 2"));
    // The same with texts on the heap and with key and value exchanged, where a stale argument
    // would lead to a freed text.
    ASSERT_NE(texts.Put(source->GetValue(), source->GetKey()), nullptr);
    EXPECT_EQ(texts.GetTableSize(), 14u);
    EXPECT_EQ(texts.GetValue(HeapText("value 2"))->View(), "key 2");
    // The source entry keeps its texts, so they were copied and not moved out.
    EXPECT_EQ(texts.GetValue(HeapText("key 2"))->View(), "value 2");
    EXPECT_EQ(texts.FindBrokenInvariant(), nullptr);
}

TEST(Hashtable, TablesHeldAsValuesMoveWithTheirIterators)
{
    using Inner = Hashtable<int32_t, int32_t>;
    Hashtable<int32_t, Inner> outer;
    Inner inner;
    ASSERT_NE(inner.Put(1, 10), nullptr);
    ASSERT_NE(inner.Put(2, 20), nullptr);
    for (int32_t key = 0; key < 7; ++key)
        ASSERT_NE(outer.Put(key, inner), nullptr);
    // Registers with the copy of the table stored under 3, not with `inner` itself.
    Inner::Iterator walk(*outer.GetValue(3));

    // Growth moves every inner table, and the walk along with its table; removal ends it.
    ASSERT_NE(outer.Put(7, std::move(inner)), nullptr);
    // NOLINTNEXTLINE(bugprone-use-after-move): what a moved-from table holds is part of the contract
    EXPECT_TRUE(inner.IsEmpty());
    EXPECT_EQ(outer.GetTableSize(), 14u);
    // The inner table now lies in another slot array, and its iterator is registered with it
    // there.
    EXPECT_EQ(outer.GetValue(3)->GetRegisteredIteratorCount(), 1u);
    walk.Advance();
    EXPECT_EQ(walk.GetKey(), 2);
    EXPECT_EQ(walk.GetValue(), 20);
    ASSERT_TRUE(outer.Remove(3).IsSuccess());
    // Removing the entry destroys the inner table, which must end the walk rather than leave it on
    // released memory.
    EXPECT_FALSE(walk.HasData());
    EXPECT_EQ(*outer.GetValue(7), *outer.GetValue(0));
    EXPECT_EQ(outer.FindBrokenInvariant(), nullptr);
}

// Memory.

TEST(Hashtable, AllocatesOnlyWholeSlotArrays)
{
    // Counts from before the table exists, so an allocation by an empty table would show as well.
    AllocationCounter counter;
    Hashtable<int32_t, int32_t> table;
    for (int32_t key = 0; key < 1000; ++key)
        ASSERT_NE(table.Put(key, key), nullptr);
    // Doubling eight times from 7 gives 1792, the first size that holds 1000 entries, since 896 is
    // too small.
    EXPECT_EQ(counter.GetCount(), 9u); // 7, 14, ... 1792 slots

    auto iterator = table.GetIterator(ostrum::kIterateBackwards);
    // The iterator starts on 999, the first key removed, so it gets its private copy here without
    // taking memory from the heap.
    for (int32_t key = 999; key >= 0; key -= 2)
        ASSERT_TRUE(table.Remove(key).IsSuccess());
    // The array is kept, so the next 1000 entries fit without a new allocation.
    table.Clear();
    for (int32_t key = 0; key < 1000; ++key)
        ASSERT_NE(table.Put(key, key), nullptr);
    Hashtable<int32_t, int32_t> other;
    table.SwapContents(other);
    table.SortByKey();
    EXPECT_EQ(counter.GetCount(), 9u);
    other.Clear(true);
    EXPECT_EQ(counter.GetCount(), 9u);
}

TEST(Hashtable, ATableWithoutMemoryKeepsWhatItHad)
{
    AllocationCounter counter;
    Hashtable<int32_t, int32_t> table;
    // With no successes allowed, the next allocation fails.
    counter.FailAfter(0);
    bool replaced = true;
    EXPECT_EQ(table.Put(1, 1, nullptr, &replaced), nullptr);
    // A failed put clears the flag as well, so a caller cannot take it for a replacement.
    EXPECT_FALSE(replaced);
    EXPECT_FALSE(table.HasSlotArray());
    EXPECT_OK(table.Resize(20)); // a table without an array only notes its new size
    EXPECT_EQ(table.GetTableSize(), 20u);
    EXPECT_OK(table.Resize(7, true));

    // Lifts the limit, so that the table can be filled to its 7 slots.
    counter.FailAfter(SIZE_MAX);
    for (int32_t key = 0; key < 7; ++key)
        ASSERT_NE(table.Put(key, key), nullptr);
    auto iterator = table.GetIterator();
    iterator.Advance();
    // The address is kept to show later that the failed calls left the entries in their old array.
    const int32_t* valueSeen = &iterator.GetValue();

    Hashtable<int32_t, int32_t> more;
    // Filled while memory can still be had, because PutAll needs a source with a new key.
    ASSERT_NE(more.Put(50, 50), nullptr);
    counter.FailAfter(0);
    // An eighth key needs a larger array; when that cannot be had, the old one stays in use.
    EXPECT_EQ(table.Put(7, 7, nullptr, &replaced), nullptr);
    EXPECT_FALSE(replaced);
    EXPECT_EQ(table.Resize(100), ostrum::kOutOfMemory);
    EXPECT_EQ(table.PutAll(more), ostrum::kOutOfMemory);
    EXPECT_NE(table.Put(3, 33), nullptr); // replacing needs nothing
    EXPECT_EQ(table.GetTableSize(), 7u);
    EXPECT_EQ(KeysInOrder(table), (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(&iterator.GetValue(), valueSeen);

    Hashtable<int32_t, int32_t> copy(table);
    EXPECT_TRUE(copy.IsEmpty());
    // A constructor has no status to return, so the failure is found by looking at the copy
    // together with its source.
    EXPECT_TRUE(ostrum::CopyFailed(copy, table));
    Hashtable<int32_t, int32_t> assigned;
    assigned = table;
    EXPECT_TRUE(assigned.IsEmpty());
    // CopyFrom is the form that reports the failure, where plain assignment just leaves an empty
    // table.
    EXPECT_EQ(assigned.CopyFrom(table), ostrum::kOutOfMemory);
    EXPECT_EQ(table.FindBrokenInvariant(), nullptr);

    counter.FailAfter(SIZE_MAX);
    ASSERT_NE(table.Put(7, 7), nullptr);
    // The failures have done no lasting harm: the same put succeeds and doubles the table.
    EXPECT_EQ(table.GetTableSize(), 14u);
}

TEST(Hashtable, AKeyOrValueThatCannotBeCopiedGivesItsSlotBack)
{
    AllocationCounter counter;
    Hashtable<HeapText, HeapText> table;
    ASSERT_NE(table.Put(HeapText("present"), HeapText("value")), nullptr);
    const HeapText key("absent key");
    const HeapText value("absent value");
    const HeapText present("present");
    // These texts are made beforehand, since making one takes memory and would fail under the
    // limits set below.
    const HeapText lookedUp("key 1");

    for (size_t numSuccesses : {0u, 1u}) // the key's copy fails, then the value's
    {
        counter.FailAfter(numSuccesses);
        EXPECT_EQ(table.Put(key, value), nullptr);
        // The slot for the new entry is taken before the copies are made, so a failure must hand
        // it back, or the count would include an entry that does not exist.
        EXPECT_EQ(table.GetCount(), 1u);
        EXPECT_EQ(table.FindEntry(key), nullptr);
        EXPECT_EQ(table.FindBrokenInvariant(), nullptr);
    }
    counter.FailAfter(0);
    EXPECT_EQ(table.Put(present, value), nullptr); // the replacement's copy fails: reported, and the old value stays
    EXPECT_EQ(table.GetValue(present)->View(), "value");

    // A full table copies an argument of its own aside, and that copy can fail too.
    counter.FailAfter(SIZE_MAX);
    // Six more entries beside "present" fill the 7 slots.
    for (int32_t i = 1; i < 7; ++i)
        ASSERT_NE(table.Put(HeapText("key " + std::to_string(i)), HeapText("v")), nullptr);
    counter.FailAfter(0);
    // The key argument is a value stored in the table, so it is copied aside before the table
    // grows, and it is this copy that fails.
    EXPECT_EQ(table.Put(table.FindEntry(lookedUp)->GetValue(), value), nullptr);
    EXPECT_EQ(table.GetCount(), 7u);
    EXPECT_EQ(table.FindBrokenInvariant(), nullptr);
}

// Shows two ways of failing half way: PutAll keeps the entries it has already put, while copy
// construction and assignment leave an empty table rather than a part of the source.
TEST(Hashtable, CopiesStopWhereAnEntryCannotBeCopied)
{
    AllocationCounter counter;
    Hashtable<HeapText, HeapText> source;
    for (int32_t i = 0; i < 5; ++i)
        ASSERT_NE(source.Put(HeapText("key " + std::to_string(i)), HeapText("value " + std::to_string(i))), nullptr);
    // Fifty slots leave room for all entries, so the allocations counted below go to texts and not
    // to a larger array.
    Hashtable<HeapText, HeapText> target(50);
    ASSERT_NE(target.Put(HeapText("own"), HeapText("entry")), nullptr);

    counter.FailAfter(4); // two entries of two texts each
    EXPECT_EQ(target.PutAll(source), ostrum::kOutOfMemory);
    EXPECT_EQ(KeysInOrder(target), (std::vector<HeapText>{HeapText("own"), HeapText("key 0"), HeapText("key 1")}));
    EXPECT_EQ(target.FindBrokenInvariant(), nullptr);

    counter.FailAfter(3); // the slot array and one entry
    Hashtable<HeapText, HeapText> copy(source);
    EXPECT_TRUE(copy.IsEmpty());
    EXPECT_EQ(copy.FindBrokenInvariant(), nullptr);
    // The array is large enough already, so two successes copy one entry before the next fails.
    // The target's own entries are gone by then, too.
    counter.FailAfter(2);
    target = source;
    EXPECT_TRUE(target.IsEmpty());

    counter.FailAfter(SIZE_MAX);
    // An assignment that failed leaves the target usable, so the same assignment can simply be
    // tried again.
    target = source;
    EXPECT_TRUE(target == source);
}

} // namespace
