// What one more connected instance costs while nothing moves and its editor is closed: the process's CPU over an
// idle interval with N instances and then with N + 1, without the simulated system's own thread, and the memory
// that the added instance takes once connected and settled.

#include "support/Figures.h"
#include "support/Isolation.h"
#include "support/Measures.h"
#include "support/PluginInstances.h"

#include <cstdio>

namespace
{

/// The instances already there; the first ones carry what a process pays once.
constexpr int kNumBefore = 4;
/// Time for an added instance's subscriptions and first answers to pass before it counts as idle.
constexpr double kSettleSeconds = 2.0;
constexpr double kIdleSeconds = 5.0;

/// The share of a core, in per cent, that the plug-ins use over an idle interval.
double IdleCpuPercent(bench::PluginInstances& rig)
{
    const double before = rig.pluginCpuSeconds();
    bench::PluginInstances::runMessageLoopFor(kIdleSeconds);
    return 100.0 * (rig.pluginCpuSeconds() - before) / kIdleSeconds;
}

} // namespace

int main(int argc, char** argv)
{
    support::EnterSandbox(argc, argv);
    bench::FigureReport report;
    {
        bench::PluginInstances rig;
        for (int channel = 0; channel < kNumBefore; ++channel)
        {
            if (rig.add(channel) == nullptr)
            {
                std::fprintf(stderr, "An instance did not connect\n");
                return 2;
            }
        }
        bench::PluginInstances::runMessageLoopFor(kSettleSeconds);
        const double cpuBefore = IdleCpuPercent(rig);
        const double residentBefore = bench::ResidentBytes();

        if (rig.add(kNumBefore) == nullptr)
        {
            std::fprintf(stderr, "The added instance did not connect\n");
            return 2;
        }
        bench::PluginInstances::runMessageLoopFor(kSettleSeconds);
        const double residentAfter = bench::ResidentBytes();
        const double cpuAfter = IdleCpuPercent(rig);

        constexpr double kMegabyte = 1024.0 * 1024.0;
        report.Add({"idle instance CPU", cpuAfter - cpuBefore, cpuBefore, 0.5, "% of a core"});
        report.Add({"idle instance memory", (residentAfter - residentBefore) / kMegabyte, residentBefore / kMegabyte,
                    2.0, "MB"});
    }
    return report.Print();
}
