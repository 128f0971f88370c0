/*
 * Tests a pool that hands out reference-counted objects from slabs of N and takes them back for
 * reuse. Objects reach a test in two ways: as a Ref, whose last release sends the object back
 * through ReturnObject, or as a bare pointer that the test must pass to ReleaseObject itself.
 * CheckingPool wraps the first way and checks the object's state and life counter at both ends.
 * Later tests cover the process-wide list of recyclers, several threads on one pool, and process
 * exit and misuse, which run in child processes.
 */
#include "ostrum/containers/ObjectPool.h"

#include "ostrum/containers/Queue.h"
#include "support/AllocationCounter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace containers_test
{
namespace
{

using ostrum::ObjectPool;
using ostrum::Ref;

// A pooled object with content that holds memory and a reference, and a life counter that is not content: the pool's
// reset leaves it alone, so it shows whether an object was handed out or returned twice.
class Pooled : public ostrum::RefCountable
{
public:
    Pooled() = default;
    // Written by hand because the atomic counter cannot be copied. A copy starts with lives at 0,
    // whatever the source holds.
    Pooled(const Pooled& other) : RefCountable(other), value(other.value), text(other.text), child(other.child) {}
    // Copies the content alone. If lives were assigned too, resetting an object from a default one
    // would clear it and hide a double hand-out.
    Pooled& operator=(const Pooled& other)
    {
        value = other.value;
        text = other.text;
        child = other.child;
        return *this;
    }

    bool IsInDefaultState() const { return value == 0 && text.empty() && child.IsNull() && child.IsRefCounting(); }

    int32_t value = 0;
    std::string text;
    Ref<Pooled> child;
    std::atomic<int32_t> lives = 0;
};

using PooledPool = ObjectPool<Pooled>;
constexpr uint32_t N = PooledPool::kNumObjectsPerSlab;
// The tests need two objects from one slab and divide by N - 1, so a slab of one object would not
// do.
static_assert(N >= 2);

// Checks every hand-out and every return of an object.
class CheckingPool : public PooledPool
{
public:
    Ref<Pooled> Obtain()
    {
        Pooled* object = ObtainObject();
        EXPECT_NE(object, nullptr);
        EXPECT_TRUE(object->IsInDefaultState());
        // The exchange reads and sets the counter in one step, so if two threads got the same
        // object, one of them would see 1 here.
        EXPECT_EQ(object->lives.exchange(1), 0);
        ++numObtained;
        return Ref<Pooled>(object);
    }

    void ReturnObject(ostrum::RefCountable* object) override
    {
        // The counter must drop to 0 before the base class takes the object back: from then on
        // another thread may obtain it and expects to find 0.
        EXPECT_EQ(static_cast<Pooled*>(object)->lives.exchange(0), 1);
        ++numReturned;
        PooledPool::ReturnObject(object);
    }

    // Atomic because the threaded test obtains and returns objects from several threads at once.
    std::atomic<int32_t> numObtained = 0;
    std::atomic<int32_t> numReturned = 0;
};

TEST(ObjectPool, HandsOutFromTheFrontSlabAndRecyclesInTheDefaultState)
{
    CheckingPool pool;
    {
        support::AllocationCounter counter;
        // Makes the first allocation fail. ObtainObject is called directly because Obtain expects
        // an object, and the scope ends the failure before the vector below has to allocate.
        counter.FailAfter(0);
        EXPECT_EQ(pool.ObtainObject(), nullptr);
    }
    EXPECT_EQ(pool.GetNumSlabs(), 0u);
    std::vector<Ref<Pooled>> objects;
    objects.push_back(pool.Obtain());
    EXPECT_EQ(pool.GetNumSlabs(), 1u);
    EXPECT_EQ(pool.GetNumFreeObjects(), N - 1);
    objects.push_back(pool.Obtain());
    EXPECT_TRUE(std::less<Pooled*>()(objects[1].GetItemPointer(), objects[0].GetItemPointer())); // N-1, then N-2

    Pooled* const first = objects[0].GetItemPointer();
    first->value = 5;
    first->text = "a text long enough to need a heap buffer of its own";
    // Three objects are now in use. Resetting objects[0] gives back the parent and, through its
    // child reference, this one, which leaves objects[1] alone. The next hand-out must then be the
    // parent's slot, not the child's.
    first->child = pool.Obtain();
    objects[0].Reset(); // returns the child too
    EXPECT_EQ(pool.GetNumObjectsInUse(), 1u);
    objects[0] = pool.Obtain();
    EXPECT_EQ(objects[0].GetItemPointer(), first);

    // One object more than a slab holds, which forces a second slab.
    while (objects.size() < N + 1)
        objects.push_back(pool.Obtain());
    EXPECT_EQ(pool.GetNumSlabs(), 2u);
    Pooled* const released = objects[3].GetItemPointer();
    objects[3].Reset(); // back into the full first slab, which moves to the front
    objects[3] = pool.Obtain();
    EXPECT_EQ(objects[3].GetItemPointer(), released);
    pool.ReleaseObject(nullptr);

    objects.clear();
    EXPECT_EQ(pool.numObtained, pool.numReturned);
    EXPECT_EQ(pool.GetNumObjectsInUse(), 0u);
}

TEST(ObjectPool, AnEmptiedSlabIsFreedOnlyBeyondTheSpareLimitPlusOneSlab)
{
    PooledPool pool;
    const uint32_t limit = pool.GetMaxSpareObjects() + N;
    // Rounds limit / (N - 1) up, since a slab can give back N - 1 objects and still keep one in
    // use, then adds two slabs so that the last one is still full when it is needed. With N = 8
    // and a spare limit of 8, say, limit is 16 and the result is 22 / 7 + 2 = 5.
    const uint32_t numSlabs = (limit + N - 2) / (N - 1) + 2;
    std::vector<std::vector<Pooled*>> slabs(numSlabs);
    // Relies on a fresh pool filling one slab before it starts the next, so that each inner vector
    // holds the objects of a single slab.
    for (std::vector<Pooled*>& slab : slabs)
    {
        for (uint32_t i = 0; i < N; ++i)
            slab.push_back(pool.ObtainObject());
    }
    ASSERT_EQ(pool.GetNumSlabs(), numSlabs);
    const auto release = [&pool](std::vector<Pooled*>& slab)
    {
        pool.ReleaseObject(slab.back());
        slab.pop_back();
    };

    // Free objects up to one below the limit, leaving at least one object in use in every slab.
    for (uint32_t s = 0; pool.GetNumFreeObjects() < limit - 1; ++s)
    {
        while (slabs[s].size() > 1 && pool.GetNumFreeObjects() < limit - 1)
            release(slabs[s]);
    }
    // limit - 1 is at least N - 1, so the loop has taken the first slab down to its last object.
    // With the numbers above, 15 objects are free: 7, 7 and 1 from the first three slabs.
    ASSERT_EQ(slabs[0].size(), 1u);

    Pooled* const last = slabs[0].back();
    release(slabs[0]); // empties a slab and leaves exactly limit free objects: the slab stays
    EXPECT_EQ(pool.GetNumSlabs(), numSlabs);
    EXPECT_EQ(pool.GetNumFreeObjects(), limit);

    slabs[0].push_back(pool.ObtainObject());
    EXPECT_EQ(slabs[0].back(), last); // the emptied slab went to the front
    release(slabs.back());            // a slab that keeps objects in use frees nothing
    EXPECT_EQ(pool.GetNumFreeObjects(), limit);
    release(slabs[0]); // limit + 1: the emptied slab goes
    EXPECT_EQ(pool.GetNumSlabs(), numSlabs - 1);
    // The freed slab takes its N free slots with it. In the example, 17 free objects become 9.
    EXPECT_EQ(pool.GetNumFreeObjects(), limit + 1 - N);

    // Bare pointers do not return themselves, and a pool must not be destroyed while objects are
    // in use.
    for (std::vector<Pooled*>& slab : slabs)
    {
        while (!slab.empty())
            release(slab);
    }
    EXPECT_EQ(pool.GetNumObjectsInUse(), 0u);
}

TEST(ObjectPool, AWarmPoolAllocatesNothing)
{
    PooledPool pool;
    const uint32_t count = N + pool.GetMaxSpareObjects() / 2;
    std::vector<Ref<Pooled>> objects;
    // Reserved before counting starts, so that growth of the vector is not mistaken for an
    // allocation by the pool.
    objects.reserve(count);
    for (uint32_t round = 0; round < 2; ++round)
    {
        support::AllocationCounter counter;
        for (uint32_t i = 0; i < count; ++i)
            objects.push_back(pool.ObtainRef());
        objects.clear();
        // The first round warms the pool and may allocate. The second must be served entirely from
        // what the first gave back.
        if (round == 1)
        {
            EXPECT_EQ(counter.GetCount(), 0u);
        }
    }
}

TEST(ObjectPool, DropCachedObjectsFreesEveryIdleSlab)
{
    PooledPool pool(1000);
    std::vector<Ref<Pooled>> objects;
    for (uint32_t i = 0; i < 4 * N; ++i)
        objects.push_back(pool.ObtainRef());
    objects.resize(1);
    // The result counts objects, not slabs. The one remaining reference pins its slab, so three of
    // the four slabs go.
    EXPECT_EQ(pool.DropCachedObjects(), 3 * N);
    EXPECT_EQ(pool.DropCachedObjects(), 0u);
    EXPECT_EQ(pool.GetNumSlabs(), 1u);
    EXPECT_EQ(pool.GetNumFreeObjects(), N - 1);
}

TEST(ObjectPool, PrintsItsStatisticsWithAFullStop)
{
    PooledPool pool;
    const std::string prefix = std::string("ObjectPool<") + typeid(Pooled).name() + "> contains ";
    testing::internal::CaptureStdout();
    pool.PrintStatistics();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              prefix + "0 " + std::to_string(N) +
                  "-slot slabs, with 0 total items in use (0.0% loading, 0 total bytes).   LightestSlab=0, "
                  "HeaviestSlab=0 (" +
                  std::to_string(sizeof(Pooled)) + " bytes per item)\n");

    std::vector<Ref<Pooled>> objects;
    objects.reserve(10);
    for (int32_t i = 0; i < 10; ++i)
        objects.push_back(pool.ObtainRef());
    // The loading in tenths of a percent, rounded, for ten objects in one slab. With N = 64, say,
    // 156.25 becomes 156 and prints as 15.6.
    const uint32_t tenths = uint32_t(std::lround(1000.0 / N * 10));
    testing::internal::CaptureStdout();
    pool.PrintStatistics();
    EXPECT_THAT(testing::internal::GetCapturedStdout(),
                testing::HasSubstr("1 " + std::to_string(N) + "-slot slabs, with 10 total items in use (" +
                                   std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + "% loading, "));
}

TEST(ObjectPool, TheRecyclerListHoldsTheNewestFirst)
{
    // Other recyclers may already be registered, so the test compares with the head it found
    // instead of expecting an empty list.
    const ostrum::AbstractObjectRecycler* const before = ostrum::AbstractObjectRecycler::GetFirstRecycler();
    {
        PooledPool older;
        {
            PooledPool newer;
            EXPECT_EQ(ostrum::AbstractObjectRecycler::GetFirstRecycler(), &newer);
            EXPECT_EQ(newer.GetNextRecycler(), &older);
            EXPECT_EQ(older.GetNextRecycler(), before);
        }
        EXPECT_EQ(ostrum::AbstractObjectRecycler::GetFirstRecycler(), &older);
    }
    EXPECT_EQ(ostrum::AbstractObjectRecycler::GetFirstRecycler(), before);
}

// Answers DropCachedObjects from a script and notes each call in a shared log.
class ScriptedRecycler : public ostrum::AbstractObjectRecycler
{
public:
    // The log is borrowed and must outlive the recycler.
    ScriptedRecycler(char name, std::vector<uint32_t> answers, std::string* calls)
        : mName(name), mAnswers(std::move(answers)), mCalls(calls)
    {
    }

    void ReturnObject(ostrum::RefCountable*) override {}
    uint32_t DropCachedObjects() override
    {
        *mCalls += mName;
        // Once the script has run out the answer is 0, so a drain that repeats until nothing is
        // freed comes to an end.
        const uint32_t answer = mNext < mAnswers.size() ? mAnswers[mNext] : 0;
        ++mNext;
        return answer;
    }
    void PrintStatistics() const override {}

private:
    char mName;
    std::vector<uint32_t> mAnswers;
    std::string* mCalls;
    size_t mNext = 0;
};

TEST(ObjectPool, TheDrainStartsOverUntilAWholePassFreesNothing)
{
    std::string calls;
    ScriptedRecycler older('a', {3, 0}, &calls);
    ScriptedRecycler newer('b', {0, 2, 0}, &calls);
    // The walk goes b 0, a 3, restart, b 2, restart, b 0, a 0, which adds up to 5. Any other
    // registered recycler must have nothing to drop, or the sum would differ.
    EXPECT_EQ(ostrum::AbstractObjectRecycler::DropAllCachedObjects(), 5u);
    EXPECT_EQ(calls, "babba"); // newest first; each non-zero answer restarts the walk
}

TEST(ObjectPool, ThreadsShareAndDropObjectsWhileAnotherDrainsThePools)
{
    CheckingPool pool;
    constexpr int32_t kNumWorkers = 4;
    constexpr int32_t kStepsPerWorker = 20000;
    std::mutex exchangeLock;
    std::vector<Ref<Pooled>> exchange;
    std::atomic<int32_t> numWorkersLeft = kNumWorkers;

    const auto work = [&](uint32_t seed)
    {
        // Fixed seeds make each worker's choices repeatable, though not the way the threads
        // interleave.
        std::mt19937 rng(seed);
        std::vector<Ref<Pooled>> mine;
        for (int32_t step = 0; step < kStepsPerWorker; ++step)
        {
            Ref<Pooled> object = pool.Obtain();
            object->value = step + 1;
            if (rng() % 4 == 0)
                object->text = "a text long enough to need a heap buffer of its own";
            if (rng() % 3 == 0)
                object->child = pool.Obtain();
            // Keeps a second reference before the first is moved into the exchange. The content is
            // complete by then, because other threads can reach the object from there on.
            mine.push_back(object);
            {
                std::lock_guard<std::mutex> guard(exchangeLock);
                exchange.push_back(std::move(object));
                if (exchange.size() > 64)
                {
                    // Overwriting a random entry drops a reference that any worker may have put
                    // there, so an object's last reference can go on a thread that did not obtain
                    // it.
                    exchange[rng() % exchange.size()] = exchange.back();
                    exchange.pop_back();
                }
            }
            if (mine.size() > 16 || rng() % 2)
                mine.erase(mine.begin() + static_cast<std::ptrdiff_t>(rng() % mine.size()));
        }
        // Lets the drain stop. The worker's own references go after this, when the lambda returns,
        // so the totals can be compared only after the joins.
        --numWorkersLeft;
    };
    const auto drain = [&]
    {
        while (numWorkersLeft > 0)
        {
            (void)pool.DropCachedObjects();
            (void)ostrum::AbstractObjectRecycler::DropAllCachedObjects();
            std::this_thread::yield();
        }
    };

    std::vector<std::thread> threads;
    threads.reserve(kNumWorkers + 1);
    for (int32_t i = 0; i < kNumWorkers; ++i)
        threads.emplace_back(work, uint32_t(i + 1));
    threads.emplace_back(drain);
    for (std::thread& thread : threads)
        thread.join();
    // Needs no lock, as all threads have been joined. The references still held here must go
    // before the counts are compared.
    exchange.clear();

    EXPECT_EQ(pool.numReturned, pool.numObtained);
    EXPECT_EQ(pool.GetNumObjectsInUse(), 0u);
}

// Its own type, so that it has a process-wide pool of its own.
class HeldByStatics : public Pooled
{
};

TEST(ObjectPoolDeathTest, AProgramWithFilledStaticPoolsExitsCleanly)
{
    EXPECT_EXIT(
        {
            // Built before the pool, so that it is destroyed after any pool that a static could hold.
            static ostrum::Queue<Ref<HeldByStatics>> holders;
            ostrum::ObjectPool<HeldByStatics>& pool = ostrum::GetGlobalObjectPool<HeldByStatics>();
            (void)pool.ObtainRef(); // its return builds the default object after the holders
            for (int32_t i = 0; i < 1000; ++i)
            {
                Ref<HeldByStatics> object = pool.ObtainRef();
                object->text = "a text long enough to need a heap buffer of its own";
                // An abort is not an exit with code 0, so a failed Append cannot pass for a clean
                // exit.
                if (!holders.Append(object))
                    std::abort();
            }
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}

// Ends the process with a code of its own when it is destroyed.
struct EndsTheProcessWhenDestroyed
{
    // If a destructor ran during std::exit, the child would end with 3 instead of the expected 0.
    ~EndsTheProcessWhenDestroyed() { std::_Exit(3); }
};

TEST(DefaultValueDeathTest, DefaultObjectsAreNeverDestroyed)
{
    // The statics that pools and containers reset from may still be needed by other statics' destructors at exit.
    EXPECT_EXIT(
        {
            (void)ostrum::GetDefaultValue<EndsTheProcessWhenDestroyed>();
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}

TEST(ObjectPoolDeathTest, MisuseFailsAnAssertion)
{
    // The block ends with an object still in use, so the pool's destructor has to fail. The empty
    // pattern accepts any message.
    EXPECT_DEATH(
        {
            PooledPool pool;
            (void)pool.ObtainObject();
        },
        "");
    EXPECT_DEATH(
        {
            PooledPool one;
            PooledPool other;
            other.ReleaseObject(one.ObtainObject());
        },
        "");
}

} // namespace
} // namespace containers_test
