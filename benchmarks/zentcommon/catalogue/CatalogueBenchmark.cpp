// The catalogue lookup of addresses that sit early and late in their groups, of unknown addresses within a group, of
// meter points and of the plug-in's subscribed points. Each case looks up one address; the figure asks the slowest
// case to take at most twice the fastest's time, since the cost should not depend on where a row sits. Addresses that
// begin with Info, Normalized, ASCII or Master are left out: they look up the rest of the address again, one level per
// removed component, by design.

#include "zentcommon/catalogue/AddressInfoCatalogue.h"
#include "zentcommon/controlpoints/ControlPointAddress.h"

#include "support/BenchmarkPairs.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{

using zentcommon::ControlPointAddress;

struct Case
{
    const char* name;
    const char* address;
    bool known;
};

constexpr Case kCases[] = {
    {"first-row", "Input VGroup 1 2", true},                   // the first row of its group
    {"last-row", "Output DelayIntegration Type 3", true},      // the last row of the largest group
    {"unknown-second", "Output Unknown 3", false},             // no row of the largest group has it
    {"unknown-third", "Output Parametric Unknown 3 4", false}, // nor this, further in
    {"deepest", "Ulvane Analog Input Phantom Enable 1 2", true},
    {"meter", "MatrixRow Meter 3", true},
    {"late-meter", "Output Dynamics Meter 3", true},
    {"subscription", "MatrixRow Trajectory Status 3", true},
    {"late-subscription", "MatrixRow PolarPosition 3", true},
};

void LookUp(benchmark::State& state, ControlPointAddress address)
{
    for ([[maybe_unused]] auto _ : state)
    {
        benchmark::DoNotOptimize(address);
        benchmark::DoNotOptimize(&zentcommon::GetControlPointAddressInfo(address));
    }
}

} // namespace

int main(int argc, char** argv)
{
    bench::BenchmarkSpread spread{"catalogue/lookup/slowest-over-fastest", {}, 2.0};
    for (const Case& c : kCases)
    {
        ControlPointAddress address;
        const bool parsed = address.SetFromString(c.address, false).IsSuccess();
        // The first lookup builds the records; the cases measure the lookups after it.
        if (!parsed || (zentcommon::GetControlPointAddressInfo(address).NumTokens != 0) != c.known)
        {
            std::fprintf(stderr, "%s is not the %s address it is meant to be\n", c.address,
                         c.known ? "known" : "unknown");
            return 2;
        }
        const std::string name = std::string("Lookup/") + c.name;
        benchmark::RegisterBenchmark(name.c_str(), LookUp, address);
        spread.cases.push_back(name);
    }

    bench::FigureReport report;
    if (!bench::RunBenchmarkPairs(argc, argv, {}, report, {spread}))
        return 2;
    return report.Print();
}
