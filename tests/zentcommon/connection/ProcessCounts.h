#pragma once

#include <optional>

/// What the connection tests count of their own process, with a source for each platform.
namespace zentcommon::testing_support
{

/// The process's open descriptors and its threads; empty where the platform's source cannot tell.
std::optional<int> CountOpenDescriptors();
std::optional<int> CountThreads();

} // namespace zentcommon::testing_support
