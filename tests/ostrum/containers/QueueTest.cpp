#include "ostrum/containers/Queue.h"

#include "Tracked.h"
#include "support/AllocationCounter.h"
#include "support/StatusMatchers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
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
    static bool MovedFrom(bool item) { return item; }
};

template <>
struct ItemTraits<int16_t>
{
    static int16_t Make(std::mt19937& rng, const std::vector<TrackedRef>&)
    {
        return rng() % 8 == 0 ? int16_t(-32768) : int16_t(int32_t(rng() % 9) - 4);
    }
    static int Compare(int16_t a, int16_t b) { return int(a) - int(b); }
    static int16_t MovedFrom(int16_t item) { return item; }
};

template <>
struct ItemTraits<std::string>
{
    static std::string Make(std::mt19937& rng, const std::vector<TrackedRef>&)
    {
        static const char* const kTexts[] = {"", "a", "b", "ab", "a text long enough to need a heap buffer of its own"};
        return kTexts[rng() % std::size(kTexts)];
    }
    static int Compare(const std::string& a, const std::string& b) { return a.compare(b) < 0 ? -1 : a == b ? 0 : 1; }
    static std::string MovedFrom(const std::string&) { return {}; }
};

// Items with equal keys are distinct objects, so a sort that is not stable shows.
template <>
struct ItemTraits<TrackedRef>
{
    static TrackedRef Make(std::mt19937& rng, const std::vector<TrackedRef>& universe)
    {
        const uint32_t pick = rng() % (universe.size() + 1);
        return pick < universe.size() ? universe[pick] : TrackedRef();
    }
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
        for (int32_t i = 0; i < 8; ++i)
            universe.emplace_back(new Tracked(i % 3));
    }

    T Make() { return Traits::Make(rng, universe); }
    uint32_t Below(uint32_t limit) { return limit == 0 ? 0 : uint32_t(rng() % limit); }

    // An argument for an adding or removing operation: a fresh value, or, half of the time, an item of the queue.
    const T& Argument(const Queue<T>& queue, T& fresh)
    {
        fresh = Make();
        return queue.IsEmpty() || rng() % 2 ? fresh : queue[Below(queue.GetNumItems())];
    }

    void ExpectSame(const Queue<T>& queue, const Model& model)
    {
        ASSERT_EQ(queue.GetNumItems(), model.size());
        for (uint32_t i = 0; i < model.size(); ++i)
            ASSERT_TRUE(queue[i] == model[i]) << "at index " << i;
        ASSERT_LE(queue.GetNumItems(), queue.GetNumAllocatedItemSlots());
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
                const auto inModels = std::count(a.begin(), a.end(), object) + std::count(b.begin(), b.end(), object);
                ASSERT_EQ(object->GetRefCount(), uint32_t(1 + 2 * inModels));
            }
        }
    }

    void Step(Queue<T>& q, Model& m, Queue<T>& other, Model& otherModel);

    std::mt19937 rng;
    uint32_t lastOperation = 0;
    std::vector<TrackedRef> universe;
};

template <typename T>
void QueueModel<T>::Step(Queue<T>& q, Model& m, Queue<T>& other, Model& otherModel)
{
    const auto compare = [](const T& a, const T& b) { return Traits::Compare(a, b); };
    const uint32_t count = q.GetNumItems();
    T fresh;
    lastOperation = rng() % 20;
    switch (lastOperation)
    {
        case 0:
        case 1:
        {
            const T& item = Argument(q, fresh);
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
            const uint32_t index = Below(count);
            T& item = fromQueue ? q[index] : (fresh = Make());
            const T copy = item;
            const bool atBack = rng() % 2;
            ASSERT_NE(atBack ? q.Append(std::move(item)) : q.Prepend(std::move(item)), nullptr);
            if (fromQueue)
                m[index] = Traits::MovedFrom(copy);
            atBack ? m.push_back(copy) : m.push_front(copy);
            break;
        }
        case 3:
        {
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
            const bool first = rng() % 4 == 0;
            const bool handOut = rng() % 2;
            T removed;
            const ostrum::status_t status = first ? (handOut ? q.RemoveFirst(removed) : q.RemoveFirst())
                                                  : (handOut ? q.RemoveLast(removed) : q.RemoveLast());
            if (m.empty())
                ASSERT_EQ(status, ostrum::kDataNotFound);
            else
            {
                ASSERT_OK(status);
                if (handOut)
                {
                    ASSERT_TRUE(removed == (first ? m.front() : m.back()));
                }
                first ? m.pop_front() : m.pop_back();
            }
            break;
        }
        case 6:
        {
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
            const uint32_t n = Below(count / 2 + 3);
            ASSERT_EQ(q.RemoveLastItems(n), std::min(n, count));
            m.resize(m.size() - std::min<size_t>(n, m.size()));
            break;
        }
        case 8:
        {
            const T& item = Argument(q, fresh);
            const T copy = item;
            const auto expected = std::count(m.begin(), m.end(), copy);
            ASSERT_EQ(q.RemoveAllEqual(item), uint32_t(expected));
            m.erase(std::remove(m.begin(), m.end(), copy), m.end());
            break;
        }
        case 9:
        {
            const bool fromSelf = rng() % 2;
            const Queue<T>& source = fromSelf ? q : other;
            const Model sourceModel = fromSelf ? m : otherModel;
            const uint32_t start = Below(source.GetNumItems() + 2);
            const uint32_t n = rng() % 3 == 0 ? Queue<T>::kNoLimit : Below(source.GetNumItems() + 2);
            ASSERT_OK(q.AppendRange(source, start, n));
            for (uint32_t k = start; k < sourceModel.size() && k - start < n; ++k)
                m.push_back(sourceModel[k]);
            break;
        }
        case 10:
        {
            const T item = Make();
            ASSERT_OK(q.AppendIfAbsent(item));
            if (std::find(m.begin(), m.end(), item) == m.end())
                m.push_back(item);
            break;
        }
        case 11:
        {
            const T item = Make();
            const uint32_t from = Below(count + 1);
            const auto found = std::find(m.begin() + std::min<size_t>(from, m.size()), m.end(), item);
            ASSERT_EQ(q.IndexOf(item, from), found == m.end() ? -1 : int32_t(found - m.begin()));
            break;
        }
        case 12:
        {
            if (count == 0)
                break;
            const uint32_t i = Below(count);
            const uint32_t j = Below(count);
            q.Swap(i, j);
            std::swap(m[i], m[j]);
            break;
        }
        case 13:
        {
            const bool withItself = rng() % 8 == 0;
            q.SwapContents(withItself ? q : other);
            if (!withItself)
                std::swap(m, otherModel);
            break;
        }
        case 14:
        {
            const std::span<T> items = q.GetContiguousItems();
            ASSERT_EQ(items.size(), m.size());
            ASSERT_TRUE(std::equal(items.begin(), items.end(), m.begin()));
            break;
        }
        case 15:
        {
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
            ASSERT_OK(q.SetNumItems(n));
            m.resize(n);
            break;
        }
        case 17:
        {
            if (rng() % 3)
                break; // keeps the queues long enough to reach the heap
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
                case 1: q = static_cast<const Queue<T>&>(q); break;
                case 2:
                {
                    Queue<T> copy(q);
                    ExpectSame(copy, m);
                    Queue<T> moved(std::move(copy));
                    ExpectSame(moved, m);
                    ASSERT_TRUE(copy.IsEmpty());
                    q = std::move(moved);
                    break;
                }
                default:
                {
                    Queue<T> moved(std::move(q));
                    ASSERT_TRUE(q.IsEmpty());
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
            ASSERT_OK(q.EnsureCapacity(wanted, setCount, Below(4), rng() % 2));
            if (setCount)
                m.resize(wanted);
            ASSERT_GE(q.GetNumAllocatedItemSlots(), setCount ? wanted : count);
            break;
        }
    }
}

using ItemTypes = testing::Types<bool, int16_t, std::string, TrackedRef>;
TYPED_TEST_SUITE(QueueModel, ItemTypes);

TYPED_TEST(QueueModel, EveryOperationMatchesADeque)
{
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
            const bool onFirst = this->rng() % 3 != 0;
            ASSERT_NO_FATAL_FAILURE(onFirst ? this->Step(q, m, other, otherModel)
                                            : this->Step(other, otherModel, q, m));
            SCOPED_TRACE(testing::Message() << "operation " << this->lastOperation);
            ASSERT_NO_FATAL_FAILURE(this->ExpectSame(q, m));
            ASSERT_NO_FATAL_FAILURE(this->ExpectSame(other, otherModel));
            ASSERT_NO_FATAL_FAILURE(this->ExpectNoStrayReferences(m, otherModel));
        }
    }
}

} // namespace
} // namespace containers_test
