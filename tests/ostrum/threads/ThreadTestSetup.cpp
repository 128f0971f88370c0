#include "ostrum/server/SetupSystem.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{

/// Sockets need the process set up (on Windows the socket library started) before the first test opens one.
class NetworkTestSetup : public testing::Environment
{
public:
    void SetUp() override { mSetup.emplace(); }
    void TearDown() override { mSetup.reset(); }

private:
    std::optional<ostrum::CompleteSetupSystem> mSetup;
};

[[maybe_unused]] testing::Environment* const kSetup = testing::AddGlobalTestEnvironment(new NetworkTestSetup);

} // namespace
