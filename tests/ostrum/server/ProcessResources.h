#pragma once

#include <cstdint>

/// What the server tests measure of their own process, with a source for each platform.
namespace ostrum::testing_support
{

/// Lets the process hold at least `count` open descriptors; false when the system does not allow it.
bool AllowOpenDescriptors(uint32_t count);

/// The processor time the process has used so far, user and system, in microseconds.
uint64_t GetProcessCPUMicros();

} // namespace ostrum::testing_support
