#pragma once

/// Sets the process up (on Windows, starts the socket library) before the first test of a program
/// runs, and takes it down after the last. Any source of a test program that includes this header
/// registers the set-up; it is registered once however many sources include it.

#include "ostrum/server/SetupSystem.h"

#include <gtest/gtest.h>

#include <optional>

namespace support
{

class SystemSetupEnvironment : public testing::Environment
{
public:
    void SetUp() override { mSetup.emplace(); }
    void TearDown() override { mSetup.reset(); }

private:
    std::optional<ostrum::CompleteSetupSystem> mSetup;
};

inline testing::Environment* const kSystemSetup = testing::AddGlobalTestEnvironment(new SystemSetupEnvironment);

} // namespace support
