/*
 * Reads the process's CPU time, memory and threads from the Linux clocks, procfs and glibc's
 * allocator, and takes quantiles of samples. No state is kept, so the cost of a stretch of work is
 * the difference of two readings. A clock or resident-set reading that fails is not a number,
 * which makes a figure miss its target, while a thread that cannot be read counts as 0.
 */
#include "support/Measures.h"

#include <malloc.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

namespace bench
{
namespace
{

double SecondsOf(clockid_t clock)
{
    timespec now{};
    if (clock_gettime(clock, &now) != 0)
        return std::numeric_limits<double>::quiet_NaN();
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

} // namespace

int CurrentThreadId()
{
    return static_cast<int>(syscall(SYS_gettid));
}

std::vector<int> ThreadIds()
{
    std::vector<int> ids;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", error))
        ids.push_back(std::stoi(entry.path().filename().string()));
    // NewThread in PluginInstances.cpp takes a set difference of two such lists, which needs them
    // sorted.
    std::sort(ids.begin(), ids.end());
    return ids;
}

double ProcessCpuSeconds()
{
    return SecondsOf(CLOCK_PROCESS_CPUTIME_ID);
}

double CurrentThreadCpuSeconds()
{
    return SecondsOf(CLOCK_THREAD_CPUTIME_ID);
}

double ThreadCpuSeconds(int threadId)
{
    // The first field is the time spent running, in nanoseconds.
    std::ifstream schedstat("/proc/self/task/" + std::to_string(threadId) + "/schedstat");
    double nanos = 0;
    return schedstat >> nanos ? nanos * 1e-9 : 0.0;
}

double ResidentBytes()
{
    std::ifstream statm("/proc/self/statm");
    double pages = 0;
    double resident = 0;
    if (!(statm >> pages >> resident))
        return std::numeric_limits<double>::quiet_NaN();
    return resident * double(sysconf(_SC_PAGESIZE));
}

double HeapInUseBytes()
{
    const struct mallinfo2 info = mallinfo2();
    // uordblks leaves out the blocks that malloc maps on their own; hblkhd adds those.
    return double(info.uordblks) + double(info.hblkhd);
}

double Quantile(std::vector<double> samples, double fraction)
{
    if (samples.empty())
        return std::numeric_limits<double>::quiet_NaN();
    std::sort(samples.begin(), samples.end());
    // Ten samples at 0.95 give rank 10, index 9; a fraction of 0 gives rank 0, which the clamp
    // raises to 1.
    const auto rank = static_cast<size_t>(std::ceil(fraction * double(samples.size())));
    return samples[std::clamp<size_t>(rank, 1, samples.size()) - 1];
}

} // namespace bench
