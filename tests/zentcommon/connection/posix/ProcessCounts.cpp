/*
 * Counts this process's open descriptors and threads as the entries of their folders under /proc;
 * a folder that cannot be read gives no count.
 */
#include "../ProcessCounts.h"

#include <filesystem>

namespace zentcommon::testing_support
{
namespace
{

std::optional<int> CountEntries(const char* folder)
{
    std::error_code error;
    int count = 0;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        ++count;
    // A failed step ends the loop as well, so a partial count is dropped here.
    if (error)
        return std::nullopt;
    return count;
}

} // namespace

std::optional<int> CountOpenDescriptors()
{
    return CountEntries("/proc/self/fd");
}

std::optional<int> CountThreads()
{
    return CountEntries("/proc/self/task");
}

} // namespace zentcommon::testing_support
