#pragma once

#include "ostrum/base/Clock.h"
#include "ostrum/server/ServerThread.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

/// What the connection tests count of their own process, with a source for each platform.
namespace zentcommon::testing_support
{

/// The process's open descriptors and its threads; empty where the platform's source cannot tell.
std::optional<int> CountOpenDescriptors();
std::optional<int> CountThreads();

/// The counts of the process when it is made, for a test that starts and stops things to see afterwards that they
/// left nothing behind.
struct ProcessCounts
{
    std::optional<int> descriptors = CountOpenDescriptors();
    std::optional<int> threads = CountThreads();
};

/// Waits, up to `patienceMicros`, until the process is back at `before`; a count that stays off fails the test. A
/// count that the platform cannot take is not compared.
inline void ExpectBackAt(const ProcessCounts& before, uint64_t patienceMicros = 8 * ostrum::kMicrosPerSecond)
{
    using ostrum::testing_support::WaitUntil;
    if (before.descriptors)
    {
        EXPECT_TRUE(WaitUntil([&] { return CountOpenDescriptors() == before.descriptors; }, patienceMicros))
            << "open descriptors: " << CountOpenDescriptors().value_or(-1) << ", before: " << *before.descriptors;
    }
    if (before.threads)
    {
        EXPECT_TRUE(WaitUntil([&] { return CountThreads() == before.threads; }, patienceMicros))
            << "threads: " << CountThreads().value_or(-1) << ", before: " << *before.threads;
    }
}

} // namespace zentcommon::testing_support
