#include "support/BenchmarkPairs.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <map>
#include <set>
#include <utility>

namespace bench
{
namespace
{

// Seven repetitions give a median that one disturbed repetition cannot move; a twentieth of a second each keeps a
// program of a few dozen cases well under a minute.
constexpr const char* kDefaultFlags[] = {
    "--benchmark_repetitions=7",
    "--benchmark_min_time=0.05",
    "--benchmark_enable_random_interleaving=true",
};

/// What a case measured: the median time per iteration, or per entry.
struct Median
{
    double nanos = std::numeric_limits<double>::quiet_NaN();
    bool perEntry = false;
};

/// A case's name without what Google Benchmark adds to it ("/manual_time", "/repeats:7"), as pairs name it.
std::string CaseName(const benchmark::BenchmarkReporter::Run& run)
{
    return run.run_name.args.empty() ? run.run_name.function_name
                                     : run.run_name.function_name + "/" + run.run_name.args;
}

double ToNanos(double value, benchmark::TimeUnit unit)
{
    switch (unit)
    {
        case benchmark::kNanosecond: return value;
        case benchmark::kMicrosecond: return value * 1e3;
        case benchmark::kMillisecond: return value * 1e6;
        case benchmark::kSecond: return value * 1e9;
    }
    return std::numeric_limits<double>::quiet_NaN();
}

/// Shows every run on the standard error, as Google Benchmark's console does, and keeps the medians.
class MedianCollector : public benchmark::ConsoleReporter
{
public:
    // Plain lines: the output goes to a log more often than to a terminal.
    MedianCollector() : benchmark::ConsoleReporter(OO_None)
    {
        SetOutputStream(&std::cerr);
        SetErrorStream(&std::cerr);
    }

    void ReportRuns(const std::vector<Run>& runs) override
    {
        benchmark::ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
        {
            if (run.error_occurred)
                mFailed.insert(CaseName(run));
            if (run.run_type != Run::RT_Aggregate || run.aggregate_name != "median")
                continue;
            Median median{ToNanos(run.GetAdjustedRealTime(), run.time_unit), false};
            if (const auto entries = run.counters.find(kEntriesCounter);
                entries != run.counters.end() && entries->second.value > 0)
            {
                median.nanos /= entries->second.value;
                median.perEntry = true;
            }
            mMedians[CaseName(run)] = median;
        }
    }

    Median Find(const std::string& name) const
    {
        const auto found = mMedians.find(name);
        return found == mMedians.end() || mFailed.contains(name) ? Median{} : found->second;
    }

private:
    std::map<std::string, Median> mMedians;
    std::set<std::string> mFailed; ///< a case that failed in any repetition has no result
};

/// The slowest of the spread's cases against the fastest, named after both.
void AddSpread(const BenchmarkSpread& spread, const MedianCollector& collector, FigureReport& report)
{
    std::vector<Median> medians;
    for (const std::string& name : spread.cases)
        medians.push_back(collector.Find(name));
    // A case that did not run, or times per iteration beside times per entry, leave no figure.
    const bool complete = !medians.empty() &&
                          std::all_of(medians.begin(), medians.end(),
                                      [&](const Median& median)
                                      { return !std::isnan(median.nanos) && median.perEntry == medians[0].perEntry; });
    if (!complete)
    {
        report.AddRelative(spread.figure, Median{}.nanos, Median{}.nanos, spread.factor, "ns");
        return;
    }
    const auto byTime = [](const Median& a, const Median& b) { return a.nanos < b.nanos; };
    const auto slowest = std::max_element(medians.begin(), medians.end(), byTime) - medians.begin();
    const auto fastest = std::min_element(medians.begin(), medians.end(), byTime) - medians.begin();
    report.AddRelative(spread.figure + " (" + spread.cases[static_cast<size_t>(slowest)] + " over " +
                           spread.cases[static_cast<size_t>(fastest)] + ")",
                       medians[static_cast<size_t>(slowest)].nanos, medians[static_cast<size_t>(fastest)].nanos,
                       spread.factor, medians[0].perEntry ? "ns/entry" : "ns");
}

} // namespace

bool RunBenchmarkPairs(int argc, char** argv, const std::vector<BenchmarkPair>& pairs, FigureReport& report,
                       const std::vector<BenchmarkSpread>& spreads)
{
    // The defaults go first, so that the command line's flags override them.
    std::vector<char*> arguments;
    arguments.push_back(argc > 0 ? argv[0] : const_cast<char*>("benchmark"));
    for (const char* flag : kDefaultFlags)
        arguments.push_back(const_cast<char*>(flag));
    for (int i = 1; i < argc; ++i)
        arguments.push_back(argv[i]);
    int numArguments = static_cast<int>(arguments.size());
    arguments.push_back(nullptr);

    benchmark::Initialize(&numArguments, arguments.data());
    if (benchmark::ReportUnrecognizedArguments(numArguments, arguments.data()))
        return false;

    MedianCollector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    benchmark::Shutdown();

    for (const BenchmarkPair& pair : pairs)
    {
        const Median ours = collector.Find(pair.ours);
        const Median baseline = collector.Find(pair.baseline);
        // Times per iteration and per entry are not to be compared with each other.
        const bool comparable = ours.perEntry == baseline.perEntry;
        report.AddRelative(pair.figure, comparable ? ours.nanos : std::numeric_limits<double>::quiet_NaN(),
                           baseline.nanos, pair.factor, ours.perEntry ? "ns/entry" : "ns");
    }
    for (const BenchmarkSpread& spread : spreads)
        AddSpread(spread, collector, report);
    return true;
}

} // namespace bench
