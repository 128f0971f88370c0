#include "../ProcessCounts.h"

namespace zentcommon::testing_support
{

// Wine's handle and thread counts include its own helpers, which come and go as they please.
std::optional<int> CountOpenDescriptors()
{
    return std::nullopt;
}

std::optional<int> CountThreads()
{
    return std::nullopt;
}

} // namespace zentcommon::testing_support
