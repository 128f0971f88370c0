/*
 * Compares the hash table with a plain vector of pairs that is put through the same random
 * operations. Each step picks an operation, applies it to both sides and checks its results, and
 * then compares the whole content: count, order in both directions and lookups. A second table
 * with its own model takes part through swaps. The run is done once with the usual hash and once
 * with a hash that puts all keys into one bucket, and at the end it must have covered each link
 * width and the sizes at their limits.
 */
#include "ostrum/containers/Hashtable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace
{

using ostrum::Hashtable;

/// Every key in one bucket: chains, head hand-over and re-mapping get the work that spreading would save them.
struct CollidingTraits
{
    // A constant hash leaves Equal as the sole means of telling keys apart.
    static uint32_t Hash(int32_t) { return 42; }
    static bool Equal(int32_t a, int32_t b) { return a == b; }
};

/// What the table should hold: its entries in iteration order.
using Model = std::vector<std::pair<int32_t, std::string>>;

// Searches from the front and returns a position, so that callers can change, erase or rotate the
// pair it finds; an absent key gives end().
Model::iterator FindInModel(Model& model, int32_t key)
{
    return std::find_if(model.begin(), model.end(), [key](const auto& entry) { return entry.first == key; });
}

template <typename Traits>
class HashtableModel : public testing::Test
{
protected:
    using Table = Hashtable<int32_t, std::string, Traits>;

    /// Runs of both kinds of hash see many entries in few buckets or few entries in many buckets.
    static constexpr int32_t kKeyRange = std::is_same_v<Traits, CollidingTraits> ? 150 : 500;

    // Compares order, content and lookups. A fatal assertion leaves just this function, which is
    // why the callers in the main loop's end wrap it in ASSERT_NO_FATAL_FAILURE.
    void ExpectMatches(const Table& table, const Model& model, bool checkInvariants = true)
    {
        if (checkInvariants)
        {
            // The structure is checked before it is walked, so that a broken link is named rather
            // than followed.
            ASSERT_EQ(table.FindBrokenInvariant(), nullptr);
        }
        ASSERT_EQ(table.GetCount(), model.size());

        size_t position = 0;
        for (auto it = table.GetIterator(ostrum::kIterateWithoutRegistering); it.HasData(); it.Advance(), ++position)
        {
            ASSERT_LT(position, model.size());
            ASSERT_EQ(it.GetKey(), model[position].first);
            ASSERT_EQ(it.GetValue(), model[position].second);
        }
        ASSERT_EQ(position, model.size());
        // The forwards walk left position at the model's size, so counting down before each use
        // begins with the last pair.
        for (auto it = table.GetIterator(ostrum::kIterateBackwards); it.HasData(); it.Advance())
            ASSERT_EQ(it.GetKey(), model[--position].first);

        for (const auto& [key, value] : model)
        {
            const auto* entry = table.FindEntry(key);
            ASSERT_NE(entry, nullptr) << key;
            ASSERT_EQ(entry->GetValue(), value);
            // The hash kept in the entry must be the one that the table works out for the key, or
            // a later lookup or rebuild would use the wrong bucket.
            ASSERT_EQ(entry->GetHash(), Table::HashOf(key));
        }
    }

    // The running number makes each value differ from the one it replaces, even under the same
    // key, so an old value left in place is noticed.
    std::string MakeValue(int32_t key)
    {
        // Long enough to live on the heap, so that a stale view of a slot shows under the address sanitizer.
        return "value of key " + std::to_string(key) + " number " + std::to_string(mNextValue++);
    }

    /// The size that Resize promises.
    static uint32_t ExpectedSize(uint32_t tableSize, uint32_t count, uint32_t wanted, bool allowShrink)
    {
        // With 100 slots, 30 entries and a wish for 7, shrinking gives 30, because the entries
        // must fit, and not shrinking gives 100. An empty table asked for 0 with shrinking takes
        // the default capacity.
        uint32_t size = (allowShrink || wanted > tableSize) ? wanted : tableSize;
        size = std::max(size, count);
        return size == 0 ? Table::kDefaultCapacity : size;
    }

    // The fixed seed makes a failing step come back on the next run.
    std::mt19937 mRandom{20261228};
    uint32_t mNextValue = 0;
};

using TraitsKinds = testing::Types<ostrum::HashKeyTraits<int32_t>, CollidingTraits>;
TYPED_TEST_SUITE(HashtableModel, TraitsKinds);

TYPED_TEST(HashtableModel, MatchesAnOrderedModelThroughEveryOperation)
{
    using TestTable = typename TestFixture::Table;
    auto& random = this->mRandom;
    const auto pick = [&random](uint32_t below) { return static_cast<uint32_t>(random() % below); };
    const auto anyKey = [&] { return static_cast<int32_t>(pick(TestFixture::kKeyRange)); };

    TestTable table;
    TestTable other;
    Model model;
    Model otherModel;
    // What the run has reached is collected here and checked at the end, so a change to the odds
    // cannot quietly leave a link width or a limit untested.
    std::set<int32_t> widthsSeen;
    std::set<uint32_t> sizesSeen;

    for (int32_t step = 0; step < 6000; ++step)
    {
        const uint32_t choice = pick(100);
        if (choice < 40)
        {
            const int32_t key = anyKey();
            std::string value = this->MakeValue(key);
            // Copied beforehand, because the moving form of Put may leave `value` empty.
            const std::string expectedValue = value;
            // Both outputs start with the opposite of what a new key should report: the text must
            // stay as it is, and the flag must be set to false.
            std::string oldValue = "untouched";
            bool replaced = true;
            auto* entry = pick(2) ? table.Put(key, value, &oldValue, &replaced)
                                  : table.Put(key, std::move(value), &oldValue, &replaced);
            ASSERT_NE(entry, nullptr);
            ASSERT_EQ(entry->GetValue(), expectedValue);
            auto found = FindInModel(model, key);
            ASSERT_EQ(replaced, found != model.end());
            if (found != model.end())
            {
                ASSERT_EQ(oldValue, found->second);
                // A replaced entry keeps its place in the order, while a new one goes to the end.
                found->second = expectedValue;
            }
            else
            {
                ASSERT_EQ(oldValue, "untouched");
                model.emplace_back(key, expectedValue);
            }
        }
        else if (choice < 60)
        {
            const int32_t key = anyKey();
            std::string removed = "untouched";
            auto found = FindInModel(model, key);
            // The search in the model comes first, as its result decides which status and output
            // the removal has to give.
            const ostrum::status_t status = table.Remove(key, &removed);
            if (found == model.end())
            {
                ASSERT_EQ(status, ostrum::kDataNotFound);
                ASSERT_EQ(removed, "untouched");
            }
            else
            {
                ASSERT_TRUE(status.IsSuccess());
                ASSERT_EQ(removed, found->second);
                model.erase(found);
            }
        }
        else if (choice < 63)
        {
            ASSERT_EQ(table.RemoveFirst().IsSuccess(), !model.empty());
            if (!model.empty())
                model.erase(model.begin());
        }
        else if (choice < 68)
        {
            if (auto found = FindInModel(model, anyKey()); found != model.end())
            {
                table.MoveToFront(table.FindEntry(found->first));
                // Brings the found pair to the front and shifts those before it back by one: a, b,
                // c becomes c, a, b when c is moved.
                std::rotate(model.begin(), found, found + 1);
            }
        }
        else if (choice < 73)
        {
            // Sizes about the link widths' limits, small ones, and 0, which with shrinking empties nothing but the
            // array of an empty table.
            static constexpr uint32_t kSizes[] = {254, 255, 65534, 65535, 0, 1, 7, 300};
            // A large table goes back soon: checking it costs time in proportion to its size.
            const bool isLarge = table.GetTableSize() > 1000;
            // A large table gets a wish below 600 and leave to shrink. As there are at most 500
            // keys, it is small again after this one step.
            const uint32_t wanted = (isLarge || pick(3) == 0) ? pick(600) : kSizes[pick(std::size(kSizes))];
            const bool allowShrink = isLarge || pick(2) != 0;
            const uint32_t sizeBefore = table.GetTableSize();
            // Worked out before the call, since Resize changes the size it depends on.
            const uint32_t expected = this->ExpectedSize(sizeBefore, table.GetCount(), wanted, allowShrink);
            ASSERT_TRUE(table.Resize(wanted, allowShrink).IsSuccess());
            ASSERT_EQ(table.GetTableSize(), expected);
            if (expected != sizeBefore)
            {
                // A rebuilt table without entries has given its array back.
                ASSERT_EQ(table.HasSlotArray(), table.GetCount() > 0);
            }
        }
        else if (choice < 77)
        {
            TestTable copy(table);
            ASSERT_TRUE(copy == table);
            if (!model.empty())
            {
                // An empty source is left out because its copy may be smaller: a copy of an empty
                // table of 100 slots takes the default capacity.
                ASSERT_EQ(copy.GetTableSize(), table.GetTableSize());
            }
            this->ExpectMatches(copy, model);
            // The copy replaces the table either by exchange or by assignment, so later steps work
            // on a table that was built by copying.
            if (pick(2))
                table.SwapContents(copy);
            else
                table = copy;
        }
        else if (choice < 82)
        {
            TestTable source;
            Model sourceModel;
            for (uint32_t i = pick(20); i > 0; --i)
            {
                const int32_t key = anyKey();
                const std::string value = this->MakeValue(key);
                ASSERT_NE(source.Put(key, value), nullptr);
                if (auto found = FindInModel(sourceModel, key); found != sourceModel.end())
                    found->second = value;
                else
                    sourceModel.emplace_back(key, value);
            }
            // Has the effect of putting the source's entries one after another: keys that are
            // there take the new value in place, and the others follow at the end in the source's
            // order.
            ASSERT_TRUE(table.PutAll(source).IsSuccess());
            for (const auto& [key, value] : sourceModel)
            {
                if (auto found = FindInModel(model, key); found != model.end())
                    found->second = value;
                else
                    model.emplace_back(key, value);
            }
        }
        else if (choice < 86)
        {
            table.SwapContents(other);
            std::swap(model, otherModel);
        }
        else if (choice < 89)
        {
            table.SortByKey();
            // Pairs compare by key first, and keys are unique here, so the values do not influence
            // the order.
            std::sort(model.begin(), model.end());
        }
        else if (choice < 90)
        {
            const bool freeSlotArray = pick(2) != 0;
            const uint32_t sizeBefore = table.GetTableSize();
            table.Clear(freeSlotArray);
            // Clearing keeps the array and its size unless it is asked to release the array, which
            // also brings back the default capacity.
            ASSERT_EQ(table.GetTableSize(), freeSlotArray ? TestTable::kDefaultCapacity : sizeBefore);
            model.clear();
        }
        else
        {
            const int32_t key = anyKey();
            auto found = FindInModel(model, key);
            const std::string* value = table.GetValue(key);
            // The key is drawn from the whole range, so absent keys are looked up too and must
            // give null.
            ASSERT_EQ(value != nullptr, found != model.end());
            if (value)
            {
                ASSERT_EQ(*value, found->second);
            }
        }

        widthsSeen.insert(table.GetIndexWidth());
        sizesSeen.insert(table.GetTableSize());
        // The check of a large array takes long: now and then is enough there.
        const bool checkInvariants = table.GetTableSize() <= 4096 || step % 16 == 0 || (choice >= 68 && choice < 73);
        ASSERT_NO_FATAL_FAILURE(this->ExpectMatches(table, model, checkInvariants)) << "after step " << step;
    }
    ASSERT_NO_FATAL_FAILURE(this->ExpectMatches(other, otherModel));

    // Without this, a run that stayed in small tables would pass and prove little about the wider
    // links.
    EXPECT_EQ(widthsSeen, (std::set<int32_t>{0, 1, 2}));
    for (uint32_t size : {254u, 255u, 65534u, 65535u})
        EXPECT_TRUE(sizesSeen.contains(size)) << size;
}

} // namespace
