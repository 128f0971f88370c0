/*
 * Checks that iterators stay valid while their hash table is changed, cleared, swapped, moved or
 * destroyed under them. A registered iterator is known to its table, which moves it on when its
 * entry goes and leaves it a private copy to show until it advances. A long random run drives many
 * such iterators at once, and short tests then pin down single cases with known keys. The last
 * tests cover threads: registration is held by one thread at a time, and iterators made elsewhere
 * meanwhile go unregistered.
 */
#include "ostrum/containers/Hashtable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{

using Table = ostrum::Hashtable<int32_t, std::string>;
using Iterator = Table::Iterator;

// The text follows from the key alone, so a check can tell a wrong or stale value without a record
// of what was stored.
std::string ValueOf(int32_t key)
{
    return "the value that belongs to key " + std::to_string(key);
}

/// An iterator under test with what it has met so far.
struct Walker
{
    // Takes the keys present at this moment with a second, unregistered walk, which leaves the
    // table's registration count alone, and then records the entry that the new iterator already
    // stands on.
    Walker(Table& table, uint32_t flags) : iterator(table, flags)
    {
        for (auto it = table.GetIterator(ostrum::kIterateWithoutRegistering); it.HasData(); it.Advance())
            mustMeet.insert(it.GetKey());
        Visit();
    }

    // Records the entry under the iterator and is to be called once after each step. The random
    // test does not use a key twice within a round, so a failed insert means that the walk came
    // back to an entry, not that a key was put again.
    void Visit()
    {
        if (!iterator.HasData())
            return;
        EXPECT_EQ(iterator.GetValue(), ValueOf(iterator.GetKey()));
        EXPECT_TRUE(met.insert(iterator.GetKey()).second) << "met twice: " << iterator.GetKey();
    }

    Iterator iterator;
    std::set<int32_t> met;
    std::set<int32_t> mustMeet; // present when the walk began and not removed since
};

TEST(HashtableIterator, WalksMeetEverySurvivingEntryOnceWhileTheTableChanges)
{
    std::mt19937 random(7);
    // Gives a number from 0 to below - 1. A bound of 0 would divide by zero, so callers check that
    // their list is not empty or add 1.
    const auto pick = [&random](uint32_t below) { return static_cast<uint32_t>(random() % below); };

    for (int32_t round = 0; round < 40; ++round)
    {
        auto table = std::make_unique<Table>();
        auto spare = std::make_unique<Table>();
        int32_t nextKey = 0;
        std::vector<int32_t> keys;
        for (uint32_t i = pick(30); i > 0; --i, ++nextKey)
        {
            ASSERT_NE(table->Put(nextKey, ValueOf(nextKey)), nullptr);
            keys.push_back(nextKey);
        }

        std::vector<std::unique_ptr<Walker>> walkers;
        for (int32_t step = 0; step < 400; ++step)
        {
            const uint32_t choice = pick(100);
            // A choice whose condition fails falls through to the next branch that fits. With
            // eight walkers, a choice under 10 lets one go instead of adding another; without
            // walkers, a choice under 50 ends in a removal, or in a put if there are no keys
            // either.
            if (choice < 10 && walkers.size() < 8)
                walkers.push_back(std::make_unique<Walker>(*table, pick(2) ? ostrum::kIterateBackwards : 0));
            else if (choice < 15 && !walkers.empty())
                walkers.erase(walkers.begin() + pick(static_cast<uint32_t>(walkers.size())));
            else if (choice < 50 && !walkers.empty())
            {
                Walker& walker = *walkers[pick(static_cast<uint32_t>(walkers.size()))];
                walker.iterator.Advance();
                walker.Visit();
            }
            else if (choice < 70 && !keys.empty())
            {
                // Often the entry that some iterator stands on.
                const size_t at = pick(static_cast<uint32_t>(keys.size()));
                const int32_t key = (pick(2) && !walkers.empty() && walkers[0]->iterator.HasData())
                                        ? walkers[0]->iterator.GetKey()
                                        : keys[at];
                // The first walker may be showing the private copy of an entry that is already
                // gone; the removal then fails and the records must stay as they are.
                if (table->Remove(key).IsSuccess())
                {
                    keys.erase(std::find(keys.begin(), keys.end(), key));
                    for (auto& walker : walkers)
                        walker->mustMeet.erase(key);
                }
            }
            else if (choice < 90)
            {
                // New keys grow the table now and then.
                ASSERT_NE(table->Put(nextKey, ValueOf(nextKey)), nullptr);
                keys.push_back(nextKey++);
            }
            else if (choice < 95)
            {
                // The entries go to the other table object and the pointers are then exchanged, so
                // `table` still names the filled one and `keys` stays right. Registered iterators
                // must follow the entries to their new owner.
                table->SwapContents(*spare);
                std::swap(table, spare);
            }
            else
                ASSERT_TRUE(table->Resize(pick(3 * static_cast<uint32_t>(keys.size()) + 1), pick(2) != 0).IsSuccess());
            // Both tables are checked after every step, so a broken link is reported at the step
            // that made it rather than at some later walk.
            ASSERT_EQ(table->FindBrokenInvariant(), nullptr) << "step " << step;
            ASSERT_EQ(spare->FindBrokenInvariant(), nullptr) << "step " << step;
        }

        // Walk every iterator to its end, then end the table in one of the three ways and let the iterators go in a
        // random order: those made since still see the end.
        for (auto& walker : walkers)
        {
            while (walker->iterator.HasData())
            {
                walker->iterator.Advance();
                walker->Visit();
            }
            // A walker may have met more than this, such as entries put after it began or removed
            // after it passed them, but it may not have missed one that stayed throughout.
            for (int32_t key : walker->mustMeet)
                EXPECT_TRUE(walker->met.contains(key)) << "missed " << key;
        }
        // The walkers so far have reached their end. These two stand on the first and the last
        // entry, if there are any, so the table ends with iterators in the middle of a walk.
        walkers.push_back(std::make_unique<Walker>(*table, 0));
        walkers.push_back(std::make_unique<Walker>(*table, ostrum::kIterateBackwards));
        switch (pick(3))
        {
            case 0: table->Clear(pick(2) != 0); break;
            case 1: table.reset(); break;
            default: spare->SwapContents(*table); break;
        }
        std::shuffle(walkers.begin(), walkers.end(), random);
        while (!walkers.empty())
        {
            // Advancing comes first, because an iterator whose table was cleared or destroyed must
            // cope with a step as well as with its own destruction.
            walkers.back()->iterator.Advance();
            walkers.pop_back();
        }
        if (table)
        {
            EXPECT_EQ(table->GetRegisteredIteratorCount(), 0u);
        }
        // In the swapping case the entries and their iterators went to the spare table, so its
        // count shows whether they signed off there.
        EXPECT_EQ(spare->GetRegisteredIteratorCount(), 0u);
    }
}

TEST(HashtableIterator, ShowsARemovedEntryUntilItAdvances)
{
    Table table;
    for (int32_t key = 0; key < 5; ++key)
        ASSERT_NE(table.Put(key, ValueOf(key)), nullptr);
    Iterator forwards(table);
    forwards.Advance(); // on 1
    Iterator backwards(table, ostrum::kIterateBackwards);
    backwards.Advance();
    backwards.Advance();
    backwards.Advance(); // on 1 as well

    // Both iterators now show a copy of 1. Behind it the forwards one waits on 2 and the backwards
    // one on 0.
    ASSERT_TRUE(table.Remove(1).IsSuccess());
    ASSERT_TRUE(table.Remove(2).IsSuccess()); // the entry the forwards iterator moved on to
    ASSERT_NE(table.Put(5, ValueOf(5)), nullptr);
    // Going from 7 to 300 slots builds a new array with wider links, so the waiting positions must
    // be carried over too.
    ASSERT_TRUE(table.Resize(300).IsSuccess());

    for (Iterator* iterator : {&forwards, &backwards})
    {
        EXPECT_TRUE(iterator->HoldsPrivateCopy());
        EXPECT_EQ(iterator->GetKey(), 1);
        EXPECT_EQ(iterator->GetValue(), ValueOf(1));
    }
    // A copy takes over the private copy and the waiting position, and registers in its own right,
    // which makes three.
    Iterator copy(forwards);
    EXPECT_TRUE(copy.IsRegistered());
    EXPECT_EQ(copy.GetKey(), 1);
    EXPECT_EQ(table.GetRegisteredIteratorCount(), 3u);

    forwards.Advance();
    // The step drops the private copy and lands on the waiting entry. That was 2 until 2 was
    // removed as well, so it is 3 now, and no entry is skipped.
    EXPECT_EQ(forwards.GetKey(), 3);
    copy.Advance();
    EXPECT_EQ(copy.GetKey(), 3);
    backwards.Advance();
    EXPECT_EQ(backwards.GetKey(), 0);
    backwards.Advance();
    EXPECT_FALSE(backwards.HasData());
}

TEST(HashtableIterator, ClearingEndsTheWalkAndForgetsTheArray)
{
    auto table = std::make_unique<Table>();
    for (int32_t key = 0; key < 3; ++key)
        ASSERT_NE(table->Put(key, ValueOf(key)), nullptr);
    Iterator onEntry(*table);
    onEntry.Advance();
    Iterator onCopy(*table);
    // onEntry stands on 1 and is not affected; onCopy stood on 0 and now shows a private copy.
    ASSERT_TRUE(table->Remove(0).IsSuccess());

    table->Clear(true);
    EXPECT_FALSE(onEntry.HasData()); // nothing left that points into the released array
    EXPECT_EQ(onCopy.GetKey(), 0);   // its own copy stays readable
    EXPECT_EQ(table->GetRegisteredIteratorCount(), 0u);

    Iterator later(*table);
    table.reset();
    // The table no longer exists, so this step must end the walk without reaching for it.
    onCopy.Advance();
    EXPECT_FALSE(onCopy.HasData());
    later.Advance();
    EXPECT_FALSE(later.HasData());
}

TEST(HashtableIterator, SwappingTakesRegisteredIteratorsAlong)
{
    Table a;
    Table b;
    ASSERT_NE(a.Put(1, ValueOf(1)), nullptr);
    ASSERT_NE(a.Put(2, ValueOf(2)), nullptr);
    Iterator iterator(a);

    a.SwapContents(b);
    EXPECT_EQ(b.GetRegisteredIteratorCount(), 1u);
    EXPECT_EQ(a.GetRegisteredIteratorCount(), 0u);
    // The iterator was made on `a`, but its entry is in `b` now, so it is up to `b` to notice that
    // the entry goes.
    ASSERT_TRUE(b.Remove(1).IsSuccess());
    EXPECT_TRUE(iterator.HoldsPrivateCopy()); // b moved it on
    iterator.Advance();
    EXPECT_EQ(iterator.GetKey(), 2);

    Table c(std::move(b));
    EXPECT_EQ(c.GetRegisteredIteratorCount(), 1u);
    // NOLINTNEXTLINE(bugprone-use-after-move,clang-analyzer-cplusplus.Move): a moved-from table is empty and whole
    EXPECT_EQ(b.FindBrokenInvariant(), nullptr);
    EXPECT_EQ(c.FindBrokenInvariant(), nullptr);
}

TEST(HashtableIterator, MovingAnEntryToTheFrontStepsIteratorsOffIt)
{
    Table table;
    for (int32_t key = 0; key < 4; ++key)
        ASSERT_NE(table.Put(key, ValueOf(key)), nullptr);
    Iterator iterator(table);
    iterator.Advance();
    iterator.Advance(); // on 2

    // The order becomes 2, 0, 1, 3. An iterator that stayed on the entry would go on to 0 and meet
    // 0 and 1 a second time, so it is stepped off towards 3 and shows a copy of 2.
    table.MoveToFront(table.FindEntry(2));
    EXPECT_EQ(table.GetFirstEntry()->GetKey(), 2);
    EXPECT_EQ(iterator.GetKey(), 2);
    iterator.Advance();
    EXPECT_EQ(iterator.GetKey(), 3);
    EXPECT_EQ(table.FindBrokenInvariant(), nullptr);
}

/// Runs `work` on a thread of its own and waits for it.
template <typename Work>
void OnAnotherThread(Work work)
{
    // Joining also makes what the thread wrote visible to the caller, so plain variables can carry
    // results back.
    std::thread(work).join();
}

TEST(HashtableIterator, RegistrationBelongsToOneThreadUntilItsLastIteratorGoes)
{
    Table table;
    ASSERT_NE(table.Put(1, ValueOf(1)), nullptr);
    // Tries to register from another thread with a temporary iterator, which is gone again before
    // that thread ends and so cannot affect the next attempt.
    const auto registersElsewhere = [&table]
    {
        bool registered = false;
        OnAnotherThread([&] { registered = Iterator(table).IsRegistered(); });
        return registered;
    };

    auto first = std::make_unique<Iterator>(table);
    auto second = std::make_unique<Iterator>(table);
    EXPECT_EQ(table.GetRegisteredIteratorCount(), 2u);
    EXPECT_FALSE(registersElsewhere());
    EXPECT_EQ(table.GetRegisteredIteratorCount(), 2u);

    // The first one's mark passes to the second, which still guards its walk.
    first.reset();
    EXPECT_FALSE(registersElsewhere());
    Iterator third(table);
    EXPECT_TRUE(third.IsRegistered());
    // The third iterator joined after the first had gone, and must now hold the registration
    // alone.
    second.reset();
    EXPECT_FALSE(registersElsewhere());
    ASSERT_TRUE(table.Remove(1).IsSuccess());
    EXPECT_TRUE(third.HoldsPrivateCopy());
    EXPECT_EQ(table.FindBrokenInvariant(), nullptr);
}

TEST(HashtableIterator, AnyThreadRegistersOnceTheIteratorsAreGone)
{
    Table table;
    {
        Iterator mine(table);
    }
    bool registered = false;
    OnAnotherThread(
        [&]
        {
            Iterator theirs(table);
            registered = theirs.IsRegistered();
        });
    EXPECT_TRUE(registered);
    EXPECT_TRUE(Iterator(table).IsRegistered());
    EXPECT_FALSE(Iterator(table, ostrum::kIterateWithoutRegistering).IsRegistered());
}

// Two threads walk one unchanging table with short-lived iterators. Each keeps a count of the
// registered ones it holds and looks at the other's count whenever it gains one; both being above
// zero at once would mean that the registration was shared.
TEST(HashtableIterator, ThreadsNeverShareTheRegistration)
{
    Table table;
    for (int32_t key = 0; key < 50; ++key)
        ASSERT_NE(table.Put(key, ValueOf(key)), nullptr);
    std::atomic<int32_t> registeredBy[2] = {0, 0};
    std::atomic<bool> shared{false};
    std::atomic<int32_t> numStarted{0};

    const auto walk = [&](int32_t me)
    {
        std::mt19937 random(static_cast<uint32_t>(me));
        // Each thread waits until both have arrived, so that their rounds overlap.
        for (++numStarted; numStarted < 2;)
            std::this_thread::yield();
        for (int32_t round = 0; round < 5000; ++round)
        {
            std::vector<std::unique_ptr<Iterator>> iterators;
            for (uint32_t n = 1 + random() % 3; n > 0; --n)
            {
                iterators.push_back(std::make_unique<Iterator>(table, random() % 2 ? ostrum::kIterateBackwards : 0));
                if (iterators.back()->IsRegistered())
                {
                    // Raising the own count before reading the other's matters: if both threads
                    // hold registrations together, at least one of them then sees it.
                    ++registeredBy[me];
                    if (registeredBy[1 - me] > 0)
                        shared = true;
                }
            }
            for (auto& iterator : iterators)
                for (uint32_t steps = random() % 5; steps > 0 && iterator->HasData(); --steps)
                    iterator->Advance();
            // A random order of release makes the registration pass between a thread's own
            // iterators in different ways.
            std::shuffle(iterators.begin(), iterators.end(), random);
            while (!iterators.empty())
            {
                // The count drops before the iterator goes. Afterwards would be too late, as the
                // other thread could register in between and report a sharing that did not happen.
                if (iterators.back()->IsRegistered())
                    --registeredBy[me];
                iterators.pop_back();
            }
        }
    };
    std::thread other(walk, 1);
    walk(0);
    other.join();

    EXPECT_FALSE(shared);
    EXPECT_EQ(table.GetRegisteredIteratorCount(), 0u);
    EXPECT_EQ(table.FindBrokenInvariant(), nullptr);
}

} // namespace
