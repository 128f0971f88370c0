/*
 * Raises the descriptor limit and measures processor time through the POSIX resource calls.
 */
#include "../ProcessResources.h"

#include <sys/resource.h>

namespace ostrum::testing_support
{

bool AllowOpenDescriptors(uint32_t count)
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return false;
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < count)
    {
        if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < count)
            return false;
        // Only the soft limit changes, and never beyond the hard one, so no privilege is needed.
        limit.rlim_cur = count;
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0)
            return false;
    }
    return true;
}

uint64_t GetProcessCPUMicros()
{
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0)
        return 0;
    const auto micros = [](const timeval& time)
    { return static_cast<uint64_t>(time.tv_sec) * 1000000 + static_cast<uint64_t>(time.tv_usec); };
    // User plus system time; 2 s and 500 us give 2000500.
    return micros(usage.ru_utime) + micros(usage.ru_stime);
}

} // namespace ostrum::testing_support
