// Hashtable against the plain way to get an ordered hash map from the standard library: an unordered_map from key
// to a position in a list that keeps the insertion order. Both sides hash with the same function object, take the
// same keys in the same order and are built, searched and emptied in the same way; each figure asks for the table to
// be no slower than the baseline, with no allowance: the median of interleaved repetitions is steady enough.

#include "ostrum/containers/Hashtable.h"

#include "support/BenchmarkPairs.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <list>
#include <map>
#include <numeric>
#include <random>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace
{

using Key = uint64_t;
using Value = uint64_t;

/// The hash both sides use: the table's own hash of an integer.
struct KeyHash
{
    uint32_t operator()(Key key) const { return ostrum::HashInteger(key); }
};

struct KeyTraits
{
    static uint32_t Hash(Key key) { return KeyHash{}(key); }
    static bool Equal(Key stored, Key key) { return stored == key; }
};

using Table = ostrum::Hashtable<Key, Value, KeyTraits>;

/// The baseline: the order in a list, the lookup in an unordered_map of list positions.
class ListMap
{
public:
    void Put(Key key, Value value)
    {
        const auto [position, added] = mIndex.try_emplace(key);
        if (added)
            position->second = mOrder.emplace(mOrder.end(), key, value);
        else
            position->second->second = value;
    }

    const Value* Find(Key key) const
    {
        const auto position = mIndex.find(key);
        return position == mIndex.end() ? nullptr : &position->second->second;
    }

    bool Remove(Key key)
    {
        const auto position = mIndex.find(key);
        if (position == mIndex.end())
            return false;
        mOrder.erase(position->second);
        mIndex.erase(position);
        return true;
    }

    template <typename Visit>
    void ForEach(Visit&& visit) const
    {
        for (const auto& [key, value] : mOrder)
            visit(key, value);
    }

    size_t Size() const { return mIndex.size(); }

private:
    using Order = std::list<std::pair<Key, Value>>;
    Order mOrder;
    std::unordered_map<Key, Order::iterator, KeyHash> mIndex;
};

/// The two sides behind one interface, so that each case is written once.
struct OurSide
{
    using Map = Table;
    static void Put(Map& map, Key key, Value value)
    {
        if (!map.Put(key, value))
            std::abort();
    }
    static const Value* Find(const Map& map, Key key) { return map.GetValue(key); }
    static bool Remove(Map& map, Key key) { return map.Remove(key).IsSuccess(); }
    static Value Sum(const Map& map)
    {
        Value sum = 0;
        // Like the list's walk, this one leaves the map unchanged and so needs no registration.
        for (Table::ConstIterator it = map.GetIterator(ostrum::kIterateWithoutRegistering); it.HasData(); it.Advance())
            sum += it.GetKey() ^ it.GetValue();
        return sum;
    }
};

struct BaselineSide
{
    using Map = ListMap;
    static void Put(Map& map, Key key, Value value) { map.Put(key, value); }
    static const Value* Find(const Map& map, Key key) { return map.Find(key); }
    static bool Remove(Map& map, Key key) { return map.Remove(key); }
    static Value Sum(const Map& map)
    {
        Value sum = 0;
        map.ForEach([&](Key key, Value value) { sum += key ^ value; });
        return sum;
    }
};

/// Distinct keys spread over the whole range, in the order they are put; the same for every case of a size.
std::vector<Key> MakeKeys(size_t count)
{
    std::mt19937_64 random(count);
    std::vector<Key> keys(count);
    for (Key& key : keys)
        key = random();
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    std::shuffle(keys.begin(), keys.end(), random);
    return keys;
}

/// Made once per size: every repetition of every case of a size uses them.
const std::vector<Key>& KeysToPut(int64_t count)
{
    static std::map<int64_t, std::vector<Key>> made;
    auto [keys, added] = made.try_emplace(count);
    if (added)
        keys->second = MakeKeys(static_cast<size_t>(count));
    return keys->second;
}

/// The same keys in another order, for lookups and removals that do not follow the insertion order.
std::vector<Key> Shuffled(std::vector<Key> keys)
{
    std::mt19937_64 random(keys.size() + 1);
    std::shuffle(keys.begin(), keys.end(), random);
    return keys;
}

/// Small maps are built and emptied many at a time, so that a timed stretch is long against the clock's cost.
size_t MapsPerPass(size_t entries)
{
    constexpr size_t kEntriesPerPass = 10000;
    return std::max<size_t>(1, kEntriesPerPass / entries);
}

template <typename Side>
typename Side::Map Filled(const std::vector<Key>& keys)
{
    typename Side::Map map;
    for (const Key key : keys)
        Side::Put(map, key, key + 1);
    return map;
}

/// A full map that lookups and walks share, made once per side and size.
template <typename Side>
const typename Side::Map& FilledOnce(const std::vector<Key>& keys)
{
    static std::map<size_t, typename Side::Map> made;
    auto [map, added] = made.try_emplace(keys.size());
    if (added)
        map->second = Filled<Side>(keys);
    return map->second;
}

double SecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

/// Puts every key into new, empty maps. Destroying the maps is not timed.
template <typename Side>
void Put(benchmark::State& state)
{
    const std::vector<Key>& keys = KeysToPut(state.range(0));
    const size_t numMaps = MapsPerPass(keys.size());
    for ([[maybe_unused]] auto _ : state)
    {
        std::vector<typename Side::Map> maps(numMaps);
        const auto start = std::chrono::steady_clock::now();
        for (auto& map : maps)
            for (const Key key : keys)
                Side::Put(map, key, key + 1);
        state.SetIterationTime(SecondsSince(start));
        benchmark::DoNotOptimize(maps.data());
    }
    state.counters[bench::kEntriesCounter] = static_cast<double>(keys.size() * numMaps);
}

/// Finds every key of a full map, in an order of its own.
template <typename Side>
void Find(benchmark::State& state)
{
    const std::vector<Key>& keys = KeysToPut(state.range(0));
    const std::vector<Key> lookups = Shuffled(keys);
    const auto& map = FilledOnce<Side>(keys);
    for ([[maybe_unused]] auto _ : state)
    {
        for (const Key key : lookups)
        {
            const Value* value = Side::Find(map, key);
            benchmark::DoNotOptimize(value);
        }
    }
    state.counters[bench::kEntriesCounter] = static_cast<double>(lookups.size());
}

/// Walks a full map in its order, reading every key and value.
template <typename Side>
void Iterate(benchmark::State& state)
{
    const std::vector<Key>& keys = KeysToPut(state.range(0));
    const auto& map = FilledOnce<Side>(keys);
    for ([[maybe_unused]] auto _ : state)
        benchmark::DoNotOptimize(Side::Sum(map));
    state.counters[bench::kEntriesCounter] = static_cast<double>(keys.size());
}

/// Removes every key from full maps, in an order of their own. Filling the maps is not timed.
template <typename Side>
void Remove(benchmark::State& state)
{
    const std::vector<Key>& keys = KeysToPut(state.range(0));
    const std::vector<Key> removals = Shuffled(keys);
    const size_t numMaps = MapsPerPass(keys.size());
    for ([[maybe_unused]] auto _ : state)
    {
        std::vector<typename Side::Map> maps;
        maps.reserve(numMaps);
        for (size_t i = 0; i < numMaps; ++i)
            maps.push_back(Filled<Side>(keys));
        const auto start = std::chrono::steady_clock::now();
        for (auto& map : maps)
            for (const Key key : removals)
                benchmark::DoNotOptimize(Side::Remove(map, key));
        state.SetIterationTime(SecondsSince(start));
    }
    state.counters[bench::kEntriesCounter] = static_cast<double>(keys.size() * numMaps);
}

constexpr int64_t kSizes[] = {10, 1000, 1000000};

/// Filling a million entries takes about a second, so the largest size runs fewer repetitions, each of one pass; the
/// median of three still sets one disturbed repetition aside.
constexpr int64_t kLargeSize = 1000000;
constexpr int kLargeRepetitions = 3;

using Case = void (*)(benchmark::State&);

struct Family
{
    const char* figure;
    const char* name;
    Case ours;
    Case baseline;
    bool manualTime;
};

constexpr Family kFamilies[] = {
    {"put", "Put", Put<OurSide>, Put<BaselineSide>, true},
    {"find", "Find", Find<OurSide>, Find<BaselineSide>, false},
    {"iterate", "Iterate", Iterate<OurSide>, Iterate<BaselineSide>, false},
    {"remove", "Remove", Remove<OurSide>, Remove<BaselineSide>, true},
};

void Register(const std::string& name, Case run, int64_t size, bool manualTime)
{
    benchmark::internal::Benchmark* registered = benchmark::RegisterBenchmark(name.c_str(), run)->Arg(size);
    if (manualTime)
        registered->UseManualTime();
    if (size >= kLargeSize)
        registered->Repetitions(kLargeRepetitions);
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<bench::BenchmarkPair> pairs;
    for (const Family& family : kFamilies)
    {
        for (const int64_t size : kSizes)
        {
            const std::string ours = std::string("Hashtable/") + family.name;
            const std::string baseline = std::string("ListMap/") + family.name;
            Register(ours, family.ours, size, family.manualTime);
            Register(baseline, family.baseline, size, family.manualTime);
            const std::string suffix = "/" + std::to_string(size);
            pairs.push_back(
                {"hashtable/" + std::string(family.figure) + suffix, ours + suffix, baseline + suffix, 1.0});
        }
    }
    bench::FigureReport report;
    if (!bench::RunBenchmarkPairs(argc, argv, pairs, report))
        return 2;
    return report.Print();
}
