#pragma once

// Turns Google Benchmark cases into figures: a program registers its cases as usual (BENCHMARK and friends), names
// which case is ours and which is the baseline for each figure, and RunBenchmarkPairs runs them all and adds one
// figure per pair to the report.
//
// Each case runs in several repetitions, interleaved at random with the other cases, so that a slow stretch of the
// machine falls on both sides of a pair alike; a case's result is the median of its repetitions' times per
// iteration, in nanoseconds, or per entry when the case sets the counter `kEntriesCounter` to the number of entries
// one iteration handles. Command-line flags of Google Benchmark still apply and override these defaults.
//
// One thread only, once per program.

#include "support/Figures.h"

#include <string>
#include <vector>

namespace bench
{

/// The counter through which a case says how many entries (items, messages) one iteration handles.
inline constexpr const char* kEntriesCounter = "entries";

struct BenchmarkPair
{
    std::string figure;   ///< the figure's name
    std::string ours;     ///< the case that measures our code: its name and arguments, "Family/10"
    std::string baseline; ///< the case that measures the baseline, named alike
    /// The target is the baseline's time times this: 1 for "no slower", 0.5 for "twice as fast".
    double factor = 1.0;
};

/// A figure over several cases that should cost alike: the slowest case's time against the fastest's.
struct BenchmarkSpread
{
    std::string figure; ///< the figure's name; the names of the slowest and the fastest case follow it
    std::vector<std::string> cases;
    /// The target is the fastest case's time times this: 2 for "at most twice as slow".
    double factor = 2.0;
};

/// Runs every registered case (or those the command line's filter selects) and adds one figure per pair, in the
/// pairs' order, then one per spread, with the unit "ns" or "ns/entry". A pair or spread one of whose cases did not
/// run or failed gets a figure that is not a number, which misses. Returns false when Google Benchmark refused the
/// command line.
[[nodiscard]] bool RunBenchmarkPairs(int argc, char** argv, const std::vector<BenchmarkPair>& pairs,
                                     FigureReport& report, const std::vector<BenchmarkSpread>& spreads = {});

} // namespace bench
