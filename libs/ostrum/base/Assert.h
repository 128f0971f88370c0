#pragma once

#include <cstdint>

namespace ostrum
{

/// Stops the process with the platform's breakpoint.
[[noreturn]] void Crash();

/// Logs a broken promise of our own code and stops the process.
[[noreturn]] void FailAssertion(const char* sourceFile, const char* sourceFunction, int32_t sourceLine,
                                const char* message);

/// Logs a failed allocation and, at most every five seconds, prints a stack trace. Any thread.
void WarnOutOfMemory(const char* sourceFile, int32_t sourceLine);

/// True while one out-of-memory warning runs inside another; the log then writes nothing, so that it cannot recurse.
bool IsOutOfMemoryWarningNested();

} // namespace ostrum

/// Checked in every build. For our own invariants only: input from outside is answered with a status.
#define OSTRUM_ASSERT(condition, message)                                                                              \
    ((condition) ? void() : ::ostrum::FailAssertion(__FILE__, __func__, __LINE__, message))

#define OSTRUM_WARN_OUT_OF_MEMORY() ::ostrum::WarnOutOfMemory(__FILE__, __LINE__)
