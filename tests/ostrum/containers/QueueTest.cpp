/*
 * Runs random operations on a queue and on a std::deque side by side, and checks sorting, storage
 * growth, failed allocations and arguments that lie in the queue itself in fixed scenarios.
 * ItemTraits supplies the values and the order of an item type, and QueueModel holds the random
 * engine and a set of shared objects. Step applies one operation to a queue and its model, after
 * which ExpectSame compares the two. ExpectNoStrayReferences derives reference counts from the
 * models, so it means something only once that comparison has passed.
 */
#include "ostrum/containers/Queue.h"

#include "Tracked.h"
#include "ostrum/text/String.h"
#include "support/AllocationCounter.h"
#include "support/StatusMatchers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <compare>
#include <cstddef>
#include <deque>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace containers_test
{
namespace
{

using ostrum::Queue;

// What the model run needs of each item type: random values with many duplicates, a three-way order in which distinct
// items can be equal (so that stability shows), and what a moved-from item holds.
template <typename T>
struct ItemTraits;

template <>
struct ItemTraits<bool>
{
    static bool Make(std::mt19937& rng, const std::vector<TrackedRef>&) { return rng() % 2 == 1; }
    static int Compare(bool a, bool b) { return int(a) - int(b); }
    // Moving a bool copies it, so the source keeps its value.
    static bool MovedFrom(bool item) { return item; }
};

template <>
struct ItemTraits<int16_t>
{
    static int16_t Make(std::mt19937& rng, const std::vector<TrackedRef>&)
    {
        // One value in eight is the smallest int16_t; the others run from -4 to 4. The remainder
        // becomes signed before 4 is taken off, so 0 gives -4 and 8 gives 4.
        return rng() % 8 == 0 ? int16_t(-32768) : int16_t(int32_t(rng() % 9) - 4);
    }
    // The subtraction is done in int, where -32768 - 4 = -32772 still fits.
    static int Compare(int16_t a, int16_t b) { return int(a) - int(b); }
    static int16_t MovedFrom(int16_t item) { return item; }
};

template <>
struct ItemTraits<std::string>
{
    static std::string Make(std::mt19937& rng, const std::vector<TrackedRef>&)
    {
        // The mix covers the empty text, short texts and one too long for the string object's own
        // buffer, so both kinds of storage get moved about in the slots.
        static const char* const kTexts[] = {"", "a", "b", "ab", "a text long enough to need a heap buffer of its own"};
        return kTexts[rng() % std::size(kTexts)];
    }
    static int Compare(const std::string& a, const std::string& b) { return a.compare(b) < 0 ? -1 : a == b ? 0 : 1; }
    // The model expects a slot whose string was moved out to read as empty.
    static std::string MovedFrom(const std::string&) { return {}; }
};

template <>
struct ItemTraits<ostrum::String>
{
    static ostrum::String Make(std::mt19937& rng, const std::vector<TrackedRef>&)
    {
        static const char* const kTexts[] = {"", "a", "b", "seven c", "a text long enough to need a heap buffer"};
        return kTexts[rng() % std::size(kTexts)];
    }
    static int Compare(const ostrum::String& a, const ostrum::String& b)
    {
        const auto order = a <=> b;
        // std::is_lt and std::is_gt accept each of the standard ordering categories, so this does
        // not depend on which one the string's operator returns.
        return std::is_lt(order) ? -1 : std::is_gt(order) ? 1 : 0;
    }
    static ostrum::String MovedFrom(const ostrum::String&) { return {}; }
};

// Items with equal keys are distinct objects, so a sort that is not stable shows.
template <>
struct ItemTraits<TrackedRef>
{
    static TrackedRef Make(std::mt19937& rng, const std::vector<TrackedRef>& universe)
    {
        // One more outcome than there are objects: with 8 objects, a pick of 8 stands for a null
        // reference, so nulls turn up among the items about once in nine.
        const uint32_t pick = rng() % (universe.size() + 1);
        return pick < universe.size() ? universe[pick] : TrackedRef();
    }
    // Null gets a key below those of the objects, which are 0 to 2, and so sorts to the front.
    static int KeyOf(const TrackedRef& item) { return item.IsNull() ? -1 : item->GetKey(); }
    static int Compare(const TrackedRef& a, const TrackedRef& b) { return KeyOf(a) - KeyOf(b); }
    static TrackedRef MovedFrom(const TrackedRef&) { return {}; }
};

template <typename T>
class QueueModel : public testing::Test
{
protected:
    using Traits = ItemTraits<T>;
    using Model = std::deque<T>;

    QueueModel()
    {
        // Eight objects share three keys (0, 1, 2, 0, 1, 2, 0, 1). The vector holds one reference
        // to each, which keeps them alive for the whole test whatever the queues drop.
        for (int32_t i = 0; i < 8; ++i)
            universe.emplace_back(new Tracked(i % 3));
    }

    T Make() { return Traits::Make(rng, universe); }
    // Gives a value from 0 to limit - 1, or 0 for a limit of 0, where the remainder would divide
    // by zero. Callers that index with the result must rule out an empty queue themselves.
    uint32_t Below(uint32_t limit) { return limit == 0 ? 0 : uint32_t(rng() % limit); }

    // An argument for an adding or removing operation: a fresh value, or, half of the time, an item of the queue.
    const T& Argument(const Queue<T>& queue, T& fresh)
    {
        // The result refers either to `fresh` or to a slot of the queue, so `fresh` has to outlive
        // it, and callers copy the value before an operation that may move or overwrite that slot.
        // An empty queue is ruled out first because it has no item to pick.
        fresh = Make();
        return queue.IsEmpty() || rng() % 2 ? fresh : queue[Below(queue.GetNumItems())];
    }

    void ExpectSame(const Queue<T>& queue, const Model& model)
    {
        // The counts are compared first so that the loop below indexes only items that both sides
        // have.
        ASSERT_EQ(queue.GetNumItems(), model.size());
        for (uint32_t i = 0; i < model.size(); ++i)
            ASSERT_TRUE(queue[i] == model[i]) << "at index " << i;
        ASSERT_LE(queue.GetNumItems(), queue.GetNumAllocatedItemSlots());
        // Ties the two queries together: a queue reports its inline array exactly when its slot
        // count is the inline count, so a heap array of that same size would fail here.
        ASSERT_EQ(queue.UsesInlineArray(), queue.GetNumAllocatedItemSlots() == Queue<T>::kNumInlineItems);
    }

    // Each object is held once by the universe and once per item of the models and of the queues; a slot that kept
    // a reference after its item left would show here.
    void ExpectNoStrayReferences(const Model& a, const Model& b)
    {
        if constexpr (std::is_same_v<T, TrackedRef>)
        {
            for (const TrackedRef& object : universe)
            {
                // Counts occurrences of the object itself, not of its key; an object may be in a
                // model several times.
                const auto inModels = std::count(a.begin(), a.end(), object) + std::count(b.begin(), b.end(), object);
                // An object that is twice in one model and once in the other must have 1 + 2 * 3 =
                // 7 references. This holds only between steps, when the local copies made by Step
                // are gone.
                ASSERT_EQ(object->GetRefCount(), uint32_t(1 + 2 * inModels));
            }
        }
    }

    // Applies one random operation to `q` and the same change to `m`; `other` serves as a second
    // source or as a swap partner. A failed assertion returns early and can leave queue and model
    // out of step, so the caller must stop at once.
    void Step(Queue<T>& q, Model& m, Queue<T>& other, Model& otherModel);

    // Reseeded at the start of each run. Each random choice draws from it, so adding or reordering
    // draws changes all the steps that follow.
    std::mt19937 rng;
    // Kept outside Step so that the test can name the operation when a later comparison fails.
    uint32_t lastOperation = 0;
    std::vector<TrackedRef> universe;
};

template <typename T>
void QueueModel<T>::Step(Queue<T>& q, Model& m, Queue<T>& other, Model& otherModel)
{
    const auto compare = [](const T& a, const T& b) { return Traits::Compare(a, b); };
    // The count before the operation; the cases below judge index limits and expected results by
    // it even after `q` has changed.
    const uint32_t count = q.GetNumItems();
    // Lives for the whole step because Argument may hand back a reference to it.
    T fresh;
    // Adding and removing at the ends take two numbers each and so come up twice as often; 19
    // falls to the default case.
    lastOperation = rng() % 20;
    switch (lastOperation)
    {
        case 0:
        case 1:
        {
            const T& item = Argument(q, fresh);
            // `item` may be a slot of `q`, and storing it can shift items or replace the array.
            // The copy keeps the value that the stored item and the model must get.
            const T copy = item;
            const bool atBack = rng() % 2;
            T* stored = atBack ? q.Append(item) : q.Prepend(item);
            ASSERT_NE(stored, nullptr);
            ASSERT_TRUE(*stored == copy);
            atBack ? m.push_back(copy) : m.push_front(copy);
            break;
        }
        case 2:
        {
            // The move forms, with an item of the queue itself that is left moved-from.
            const bool fromQueue = count > 0 && rng() % 2;
            // Below(0) gives 0 for an empty queue, but `fromQueue` is false then, so the index
            // goes unused.
            const uint32_t index = Below(count);
            T& item = fromQueue ? q[index] : (fresh = Make());
            const T copy = item;
            const bool atBack = rng() % 2;
            ASSERT_NE(atBack ? q.Append(std::move(item)) : q.Prepend(std::move(item)), nullptr);
            // Must come before the push: a push_front moves the item at `index` to `index + 1`,
            // and the wrong model item would be marked as moved-from.
            if (fromQueue)
                m[index] = Traits::MovedFrom(copy);
            atBack ? m.push_back(copy) : m.push_front(copy);
            break;
        }
        case 3:
        {
            // Reaches from 0 to count + 1. With 3 items, index 3 inserts at the end and index 4
            // must be refused without changing the queue.
            const uint32_t index = Below(count + 2);
            const T& item = Argument(q, fresh);
            const T copy = item;
            const ostrum::status_t status = q.InsertItemAt(index, item);
            if (index > count)
                ASSERT_EQ(status, ostrum::kBadArgument);
            else
            {
                ASSERT_OK(status);
                m.insert(m.begin() + index, copy);
            }
            break;
        }
        case 4:
        case 5:
        {
            // One removal in four is at the front, the rest at the back; each end is tried with
            // and without handing the removed item out.
            const bool first = rng() % 4 == 0;
            const bool handOut = rng() % 2;
            T removed{};
            const ostrum::status_t status = first ? (handOut ? q.RemoveFirst(removed) : q.RemoveFirst())
                                                  : (handOut ? q.RemoveLast(removed) : q.RemoveLast());
            // `m` has not been changed yet, so it still tells whether there was anything to
            // remove.
            if (m.empty())
                ASSERT_EQ(status, ostrum::kDataNotFound);
            else
            {
                ASSERT_OK(status);
                if (handOut)
                {
                    // Compared before the pop below, while the model still has the item.
                    ASSERT_TRUE(removed == (first ? m.front() : m.back()));
                }
                first ? m.pop_front() : m.pop_back();
            }
            break;
        }
        case 6:
        {
            // An index equal to the count is valid for inserting but not for removing, so here it
            // must be refused.
            const uint32_t index = Below(count + 1);
            T removed;
            const bool handOut = rng() % 2;
            const ostrum::status_t status = handOut ? q.RemoveItemAt(index, removed) : q.RemoveItemAt(index);
            if (index == count)
                ASSERT_EQ(status, ostrum::kBadArgument);
            else
            {
                ASSERT_OK(status);
                if (handOut)
                {
                    ASSERT_TRUE(removed == m[index]);
                }
                m.erase(m.begin() + index);
            }
            break;
        }
        case 7:
        {
            // For fewer than three items this can ask for more than there are: with 2 items n may
            // be 3, and the call must remove and report 2.
            const uint32_t n = Below(count / 2 + 3);
            ASSERT_EQ(q.RemoveLastItems(n), std::min(n, count));
            m.resize(m.size() - std::min<size_t>(n, m.size()));
            break;
        }
        case 8:
        {
            const T& item = Argument(q, fresh);
            // The argument can be one of the items about to be removed, so its value is saved for
            // the model.
            const T copy = item;
            // Counted before the removal, and checked against the number that the queue reports.
            const auto expected = std::count(m.begin(), m.end(), copy);
            ASSERT_EQ(q.RemoveAllEqual(item), uint32_t(expected));
            m.erase(std::remove(m.begin(), m.end(), copy), m.end());
            break;
        }
        case 9:
        {
            const bool fromSelf = rng() % 2;
            const Queue<T>& source = fromSelf ? q : other;
            // A copy, not a reference: when the queue is appended to itself, the loop below would
            // otherwise read from the deque it is extending.
            const Model sourceModel = fromSelf ? m : otherModel;
            // May lie one past the end of the source, in which case nothing is appended and the
            // call still succeeds.
            const uint32_t start = Below(source.GetNumItems() + 2);
            const uint32_t n = rng() % 3 == 0 ? Queue<T>::kNoLimit : Below(source.GetNumItems() + 2);
            ASSERT_OK(q.AppendRange(source, start, n));
            // Testing `k - start < n` instead of `k < start + n` keeps a very large n from
            // wrapping the sum; k starts at `start`, so the difference cannot go below zero.
            for (uint32_t k = start; k < sourceModel.size() && k - start < n; ++k)
                m.push_back(sourceModel[k]);
            break;
        }
        case 10:
        {
            const T item = Make();
            ASSERT_OK(q.AppendIfAbsent(item));
            // The call succeeds whether or not the item was there; only the count tells the two
            // apart, and the comparison after the step checks it.
            if (std::find(m.begin(), m.end(), item) == m.end())
                m.push_back(item);
            break;
        }
        case 11:
        {
            const T item = Make();
            const uint32_t from = Below(count + 1);
            // The search begins at `from`, but the index expected below is counted from the front
            // of the queue. A `from` equal to the count finds nothing and gives -1.
            const auto found = std::find(m.begin() + std::min<size_t>(from, m.size()), m.end(), item);
            ASSERT_EQ(q.IndexOf(item, from), found == m.end() ? -1 : int32_t(found - m.begin()));
            break;
        }
        case 12:
        {
            // There is no valid index in an empty queue, and Below(0) would still return 0.
            if (count == 0)
                break;
            const uint32_t i = Below(count);
            // Can equal `i`, so swapping an item with itself is covered too.
            const uint32_t j = Below(count);
            q.Swap(i, j);
            std::swap(m[i], m[j]);
            break;
        }
        case 13:
        {
            const bool withItself = rng() % 8 == 0;
            q.SwapContents(withItself ? q : other);
            // A queue swapped with itself must stay as it was, so the models are exchanged only
            // for two different queues.
            if (!withItself)
                std::swap(m, otherModel);
            break;
        }
        case 14:
        {
            // The model is left alone, so the comparison after the step also shows that making the
            // items contiguous keeps their order.
            const std::span<T> items = q.GetContiguousItems();
            ASSERT_EQ(items.size(), m.size());
            ASSERT_TRUE(std::equal(items.begin(), items.end(), m.begin()));
            break;
        }
        case 15:
        {
            // `from` and `to` are drawn independently, so the range can be empty or reversed. With
            // 5 items, from 4 and to 2 must sort nothing, and to 7 must be cut to 5.
            const uint32_t from = rng() % 4 ? 0 : Below(count + 1);
            const uint32_t to = rng() % 2 ? Queue<T>::kNoLimit : Below(count + 3);
            q.Sort(compare, from, to);
            const size_t end = std::min<size_t>(to, m.size());
            if (from < end)
                std::stable_sort(m.begin() + from, m.begin() + end,
                                 [](const T& a, const T& b) { return Traits::Compare(a, b) < 0; });
            break;
        }
        case 16:
        {
            const uint32_t n = Below(count + 6);
            // The model grows by value-initialized items, so the queue's new items must be false,
            // 0, empty or null too. A slot that still had the value of an item removed earlier
            // would show in the comparison.
            ASSERT_OK(q.SetNumItems(n));
            m.resize(n);
            break;
        }
        case 17:
        {
            if (rng() % 3)
                break; // keeps the queues long enough to reach the heap
            // Either value of the flag must leave the queue empty.
            q.Clear(rng() % 2);
            m.clear();
            break;
        }
        case 18:
        {
            switch (rng() % 4)
            {
                case 0:
                    q = other;
                    m = otherModel;
                    break;
                // Self-assignment: the model stays as it is, so a lost item would show after the
                // step.
                case 1: q = static_cast<const Queue<T>&>(q); break;
                case 2:
                {
                    // Sends the contents through a copy, a move construction and a move assignment
                    // back into `q`; the model does not change.
                    Queue<T> copy(q);
                    ExpectSame(copy, m);
                    ASSERT_TRUE(copy == q);
                    if (!m.empty())
                    {
                        // Shortens the copy, which must then differ from `q`, and puts the same
                        // item back. This also shows that the copy has slots of its own, since `q`
                        // still has its last item.
                        ASSERT_OK(copy.RemoveLast());
                        ASSERT_FALSE(copy == q);
                        ASSERT_NE(copy.Append(q.Last()), nullptr);
                    }
                    Queue<T> moved(std::move(copy));
                    ExpectSame(moved, m);
                    ASSERT_TRUE(copy.IsEmpty()); // NOLINT(bugprone-use-after-move): a moved-from queue is empty
                    q = std::move(moved);
                    break;
                }
                default:
                {
                    // Moves the contents out and copies them back, so a queue that was moved from
                    // is shown to be usable as the target of an assignment.
                    Queue<T> moved(std::move(q));
                    ASSERT_TRUE(q.IsEmpty()); // NOLINT(bugprone-use-after-move): a moved-from queue is empty
                    q = moved;
                    break;
                }
            }
            break;
        }
        default:
        {
            const uint32_t wanted = Below(count + 8);
            const bool setCount = rng() % 2;
            // With `setCount` the queue ends with exactly `wanted` items, cut or filled up;
            // without it the items stay. With 10 items and a `wanted` of 3, the first form leaves
            // 3 and the second all 10.
            ASSERT_OK(q.EnsureCapacity(wanted, setCount, Below(4), rng() % 2));
            if (setCount)
                m.resize(wanted);
            ASSERT_GE(q.GetNumAllocatedItemSlots(), setCount ? wanted : count);
            break;
        }
    }
}

using ItemTypes = testing::Types<bool, int16_t, std::string, ostrum::String, TrackedRef>;
// The types cover plain values, strings with buffers of their own and counted references, and with
// them several item sizes.
TYPED_TEST_SUITE(QueueModel, ItemTypes);

TYPED_TEST(QueueModel, EveryOperationMatchesADeque)
{
    // Fixed seeds make a failing step repeat in the next run.
    for (const uint32_t seed : {1u, 2u, 3u, 4u})
    {
        this->rng.seed(seed);
        Queue<TypeParam> q;
        Queue<TypeParam> other;
        std::deque<TypeParam> m;
        std::deque<TypeParam> otherModel;
        for (int32_t step = 0; step < 4000; ++step)
        {
            SCOPED_TRACE(testing::Message() << "seed " << seed << ", step " << step);
            // One step in three exchanges the roles, so the second queue also goes through the
            // operations and is not just a source.
            const bool onFirst = this->rng() % 3 != 0;
            // A fatal failure inside Step only returns from Step; the macro ends the test as well,
            // before the next steps run on a model that no longer matches. `this->` is needed
            // because the fixture is a dependent base class in a typed test.
            ASSERT_NO_FATAL_FAILURE(onFirst ? this->Step(q, m, other, otherModel)
                                            : this->Step(other, otherModel, q, m));
            // Set up after Step has run, since only then does lastOperation name the operation
            // whose result is being compared.
            SCOPED_TRACE(testing::Message() << "operation " << this->lastOperation);
            ASSERT_NO_FATAL_FAILURE(this->ExpectSame(q, m));
            ASSERT_NO_FATAL_FAILURE(this->ExpectSame(other, otherModel));
            ASSERT_NO_FATAL_FAILURE(this->ExpectNoStrayReferences(m, otherModel));
        }
    }
}

// Sorting looks at `key` alone while equality covers both fields, so two items with equal keys
// that changed places are noticed through `sequence`.
struct Keyed
{
    int32_t key;
    int32_t sequence;
    bool operator==(const Keyed&) const = default;
};

int CompareKeys(const Keyed& a, const Keyed& b)
{
    // The keys used with it run from 0 to 4, so the difference cannot overflow.
    return a.key - b.key;
}

// Fills a queue whose items wrap around the end of its array when `wrapped` is set.
Queue<Keyed> MakeKeyed(const std::vector<Keyed>& items, bool wrapped)
{
    Queue<Keyed> queue;
    for (size_t i = 0; i < items.size(); ++i)
    {
        // The first half is prepended from its last item down to its first, then the rest is
        // appended, so the order equals that of `items`. With 6 items the calls store 2, 1, 0 in
        // front and then 3, 4, 5 behind.
        const bool atFront = wrapped && i < items.size() / 2;
        // EXPECT rather than ASSERT, because a fatal assertion needs a function that returns void.
        EXPECT_NE(atFront ? queue.Prepend(items[items.size() / 2 - 1 - i]) : queue.Append(items[i]), nullptr);
    }
    return queue;
}

TEST(QueueSort, EqualsAStableSortOfAnyRange)
{
    std::mt19937 rng(7);
    for (const uint32_t size : {0u, 1u, 2u, 11u, 12u, 13u, 24u, 57u, 300u})
    {
        for (const bool wrapped : {false, true})
        {
            std::vector<Keyed> items;
            for (uint32_t i = 0; i < size; ++i)
                items.push_back({int32_t(rng() % 5), int32_t(i)});
            // The check on the size also keeps size / 4 from being zero as a divisor. For 57 items
            // `from` lies between 0 and 13.
            const uint32_t from = size > 4 ? uint32_t(rng() % (size / 4)) : 0;
            // Ends at the count, inside the queue, beyond it and without a limit; for 12 items
            // these are 12, 8, 17 and kNoLimit.
            for (const uint32_t to : {size, size - size / 3, size + 5, Queue<Keyed>::kNoLimit})
            {
                SCOPED_TRACE(testing::Message()
                             << size << " items, wrapped " << wrapped << ", [" << from << ", " << to << ")");
                // Built anew for each range because the sort changes the queue.
                Queue<Keyed> queue = MakeKeyed(items, wrapped);
                queue.Sort(CompareKeys, from, to);
                std::vector<Keyed> expected = items;
                const size_t end = std::min<size_t>(to, size);
                if (from < end)
                    std::stable_sort(expected.begin() + static_cast<std::ptrdiff_t>(from),
                                     expected.begin() + static_cast<std::ptrdiff_t>(end),
                                     [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
                ASSERT_EQ(queue.GetNumItems(), size);
                // Looks at the whole queue, so items outside the range must not have moved.
                for (uint32_t i = 0; i < size; ++i)
                    ASSERT_EQ(queue[i], expected[i]) << "at " << i;
            }
        }
    }

    Queue<int32_t> plain;
    for (const int32_t value : {5, -1, 3, 3, 0})
        ASSERT_NE(plain.Append(value), nullptr);
    // Without arguments the sort uses the natural order of the items and covers the whole queue.
    plain.Sort();
    EXPECT_EQ(std::vector<int32_t>(plain.begin(), plain.end()), (std::vector<int32_t>{-1, 0, 3, 3, 5}));
}

TEST(QueueSort, MovesItemsWithoutAllocating)
{
    std::mt19937 rng(5);
    Queue<std::string> queue;
    // The leading numbers come from 0 to 49, so 200 items contain duplicates. Each text is long
    // enough that copying it would allocate.
    for (int32_t i = 0; i < 200; ++i)
        ASSERT_NE(queue.Append(std::to_string(rng() % 50) + " and a text long enough to need a heap buffer"), nullptr);
    std::vector<std::string> expected(queue.begin(), queue.end());
    std::sort(expected.begin(), expected.end());

    // Created after the expected order is ready, so only what the sort allocates is counted.
    support::AllocationCounter counter;
    queue.Sort();
    EXPECT_EQ(counter.GetCount(), 0u);
    EXPECT_TRUE(std::equal(queue.begin(), queue.end(), expected.begin(), expected.end()));
}

// The comparisons contradict themselves, so no particular order is expected. The sort must still
// end, stay within the array and keep each item exactly once.
TEST(QueueSort, AnInconsistentComparisonKeepsEveryItemInPlace)
{
    std::mt19937 rng(11);
    // std::function lets lambdas of different types share one array. The last one answers -1 in
    // both directions as soon as a key is 2, so each of two items claims to come first.
    const std::function<int(const Keyed&, const Keyed&)> comparisons[] = {
        [&rng](const Keyed&, const Keyed&) { return int(rng() % 3) - 1; },
        [](const Keyed&, const Keyed&) { return -1; }, [](const Keyed&, const Keyed&) { return 1; },
        [](const Keyed& a, const Keyed& b) { return a.key == 2 || b.key == 2 ? -1 : a.key - b.key; }, // like NaN
    };
    for (const auto& comparison : comparisons)
    {
        for (const uint32_t size : {2u, 12u, 13u, 100u, 513u})
        {
            std::vector<Keyed> items;
            for (uint32_t i = 0; i < size; ++i)
                items.push_back({int32_t(rng() % 4), int32_t(i)});
            Queue<Keyed> queue = MakeKeyed(items, true);
            queue.Sort(comparison);
            std::vector<int32_t> sequences;
            for (const Keyed& item : queue)
                sequences.push_back(item.sequence);
            // Once sorted, the sequence numbers must be 0, 1, 2 and so on; an item that was lost
            // or doubled would leave a gap or a repeat.
            std::sort(sequences.begin(), sequences.end());
            ASSERT_EQ(sequences.size(), size);
            for (uint32_t i = 0; i < size; ++i)
                ASSERT_EQ(sequences[i], int32_t(i));
        }
    }
}

// Empty, but typed tests need a class template that takes the item type.
template <typename T>
class QueueStorage : public testing::Test
{
};

using StorageTypes = testing::Types<bool, int16_t, int32_t, std::string, TrackedRef>;
TYPED_TEST_SUITE(QueueStorage, StorageTypes);

TYPED_TEST(QueueStorage, UpToTheInlineCountUseNoHeapAndGrowthDoubles)
{
    // One-byte items get 8 inline slots, two-byte items 4 and the larger types of this list 3.
    constexpr uint32_t kExpectedInline = sizeof(TypeParam) == 1 ? 8 : sizeof(TypeParam) == 2 ? 4 : 3;
    static_assert(Queue<TypeParam>::kNumInlineItems == kExpectedInline);
    static_assert(Queue<int32_t>::kNumInlineItems == 3 && Queue<int16_t>::kNumInlineItems == 4);

    // A default item, even an empty string, needs no buffer when copied, so the counters below see
    // only the arrays of the queue.
    const TypeParam item{};
    Queue<TypeParam> queue;
    {
        support::AllocationCounter counter;
        for (uint32_t i = 0; i < kExpectedInline; ++i)
            ASSERT_NE(i % 2 ? queue.Append(item) : queue.Prepend(item), nullptr);
        // Frees a slot at the front and fills one at the back while the array is full, which must
        // reuse the inline slots instead of growing.
        ASSERT_OK(queue.RemoveFirst());
        ASSERT_NE(queue.Append(item), nullptr);
        queue.Clear(true);
        for (uint32_t i = 0; i < kExpectedInline; ++i)
            ASSERT_NE(queue.Append(item), nullptr);
        EXPECT_EQ(counter.GetCount(), 0u);
        EXPECT_TRUE(queue.UsesInlineArray());
    }

    uint32_t expectedSlots = kExpectedInline;
    for (int32_t growth = 0; growth < 3; ++growth)
    {
        // Three inline slots grow to 8, 18 and 38, four to 10, 22 and 46, eight to 18, 38 and 78.
        expectedSlots = 2 * (expectedSlots + 1);
        support::AllocationCounter counter;
        // Fills the free slots first, which must not allocate; the one append after the loop
        // accounts for the single allocation.
        while (queue.GetNumItems() < queue.GetNumAllocatedItemSlots())
            ASSERT_NE(queue.Append(item), nullptr);
        ASSERT_NE(queue.Append(item), nullptr);
        EXPECT_EQ(counter.GetCount(), 1u);
        EXPECT_EQ(queue.GetNumAllocatedItemSlots(), expectedSlots);
    }
}

TEST(QueueStorage, AFailedGrowthLeavesTheQueueAsItWas)
{
    std::atomic<int32_t> numDestroyed = 0;
    Queue<TrackedRef> queue;
    // Three references fill the inline array, so each operation below that adds an item has to
    // allocate.
    for (int32_t i = 0; i < 3; ++i)
        ASSERT_NE(queue.Append(TrackedRef(new Tracked(i, &numDestroyed))), nullptr);
    Queue<TrackedRef> bigger(queue);
    // Now holds six items, each object twice, too many for the inline array of a copy.
    ASSERT_OK(bigger.AppendRange(queue));
    const Queue<TrackedRef> before(queue);

    support::AllocationCounter counter;
    // From here on, growing must fail and leave the items alone, including when the argument is
    // one of them.
    counter.FailAfter(0);
    EXPECT_EQ(queue.Append(queue[0]), nullptr);
    EXPECT_EQ(queue.Prepend(TrackedRef(new Tracked(9, &numDestroyed))), nullptr);
    EXPECT_EQ(queue.InsertItemAt(1, queue[2]), ostrum::kOutOfMemory);
    EXPECT_EQ(queue.AppendRange(queue, 1), ostrum::kOutOfMemory);
    EXPECT_EQ(queue.EnsureCapacity(10), ostrum::kOutOfMemory);
    EXPECT_EQ(queue.SetNumItems(4), ostrum::kOutOfMemory);
    // Assignment and copy construction return no status. When they cannot allocate, the target of
    // the assignment keeps its old items and the new copy is empty.
    queue = bigger;
    Queue<TrackedRef> copy(bigger);

    EXPECT_TRUE(copy.IsEmpty());
    ASSERT_EQ(queue.GetNumItems(), 3u);
    EXPECT_TRUE(queue.UsesInlineArray());
    for (uint32_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(queue[i], before[i]);
        EXPECT_EQ(queue[i]->GetRefCount(), 4u); // queue, before and twice in bigger
    }
    EXPECT_EQ(numDestroyed, 1); // the item that could not be prepended
}

TEST(Queue, AnExactResizeBelowTheCountKeepsTheFirstItems)
{
    Queue<std::string> queue;
    // Items of 40 equal characters, from 'a' to 'j', so the first items can be told from the last
    // after a resize.
    for (int32_t i = 0; i < 10; ++i)
        ASSERT_NE(queue.Append(std::string(40, char('a' + i))), nullptr);

    ASSERT_OK(queue.EnsureCapacity(2, false, 0, true)); // without the count, never fewer slots than items
    EXPECT_EQ(queue.GetNumItems(), 10u);
    EXPECT_GE(queue.GetNumAllocatedItemSlots(), 10u);

    // Setting the count drops the last five items and leaves exactly five slots. A count of 2 then
    // fits the inline array, so the remaining items must move back out of the heap.
    ASSERT_OK(queue.EnsureCapacity(5, true, 0, true));
    EXPECT_EQ(queue.GetNumAllocatedItemSlots(), 5u);
    ASSERT_OK(queue.EnsureCapacity(2, true, 0, true));
    EXPECT_TRUE(queue.UsesInlineArray());
    ASSERT_EQ(queue.GetNumItems(), 2u);
    EXPECT_EQ(queue[0], std::string(40, 'a'));
    EXPECT_EQ(queue[1], std::string(40, 'b'));
}

TEST(Queue, SwappingInlineQueuesMovesTheirItemsWithoutAllocating)
{
    const std::string longText(60, 'x'); // each item holds a heap buffer
    Queue<std::string> one;
    Queue<std::string> three;
    ASSERT_NE(one.Append(longText + '1'), nullptr);
    for (const char c : {'a', 'b', 'c'})
        ASSERT_NE(three.Append(longText + c), nullptr);
    // Remembered so that the check below can tell a moved string from a copied one: only a move
    // keeps the same buffer.
    const char* const lastBuffer = three[2].data();

    support::AllocationCounter counter;
    // The queues hold 1 and 3 items, so besides exchanging a pair, the swap has to carry two items
    // over to the side that has none for them.
    one.SwapContents(three);
    Queue<std::string> moved(std::move(one));
    EXPECT_EQ(counter.GetCount(), 0u);

    EXPECT_TRUE(moved.UsesInlineArray());
    EXPECT_TRUE(three.UsesInlineArray());
    EXPECT_TRUE(one.IsEmpty()); // NOLINT(bugprone-use-after-move): a moved-from queue is empty
    ASSERT_EQ(moved.GetNumItems(), 3u);
    EXPECT_EQ(moved[0], longText + 'a');
    EXPECT_EQ(moved[1], longText + 'b');
    EXPECT_EQ(moved[2].data(), lastBuffer);
    ASSERT_EQ(three.GetNumItems(), 1u);
    EXPECT_EQ(three[0], longText + '1');
}

TEST(Queue, AppendingARangeGrowsToExactlyTheNewCount)
{
    Queue<int32_t> queue;
    for (int32_t i = 0; i < 8; ++i)
        ASSERT_NE(queue.Append(i), nullptr);
    ASSERT_EQ(queue.GetNumAllocatedItemSlots(), 8u); // full
    // The source is the queue itself and the array is full, so the items 2 to 6 must survive the
    // growth that their own append causes. 8 + 5 gives 13 slots, where a single append would have
    // grown to 18.
    ASSERT_OK(queue.AppendRange(queue, 2, 5));
    EXPECT_EQ(queue.GetNumAllocatedItemSlots(), 13u);
    EXPECT_EQ(std::vector<int32_t>(queue.begin(), queue.end()),
              (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 2, 3, 4, 5, 6}));
    // A start equal to the count selects nothing and still succeeds.
    ASSERT_OK(queue.AppendRange(queue, 13));
    EXPECT_EQ(queue.GetNumItems(), 13u);
}

TEST(Queue, RemoveAllEqualTakesItsArgumentFromAnySlot)
{
    // Five items in slots 6, 7, 0, 1, 2 of an array of 8: the first one lies beyond slot count - 1.
    Queue<int32_t> queue;
    for (int32_t i = 0; i < 8; ++i)
        ASSERT_NE(queue.Append(0), nullptr);
    ASSERT_EQ(queue.GetNumAllocatedItemSlots(), 8u);
    EXPECT_EQ(queue.RemoveLastItems(0), 0u);
    // Leaves two items in slots 6 and 7; the three appended below go on in slots 0, 1 and 2.
    for (int32_t i = 0; i < 6; ++i)
        ASSERT_OK(queue.RemoveFirst());
    queue[0] = 7;
    queue[1] = 1;
    for (const int32_t value : {7, 2, 7})
        ASSERT_NE(queue.Append(value), nullptr);
    // The first item has a higher address than the last, which proves that the items really wrap.
    ASSERT_GT(&queue[0], &queue[4]);

    // The items are 7, 1, 7, 2, 7 and the argument is the first 7. If the kept items moved down
    // over that slot while it was still being compared with, the value looked for would turn into
    // 1.
    EXPECT_EQ(queue.RemoveAllEqual(queue[0]), 3u);
    EXPECT_EQ(std::vector<int32_t>(queue.begin(), queue.end()), (std::vector<int32_t>{1, 2}));
}

} // namespace
} // namespace containers_test
