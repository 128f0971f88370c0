/*
 * Turns a failed OSTRUM_ASSERT into a critical log line and a stopped process.
 */
#include "ostrum/base/Assert.h"

#include "ostrum/base/Log.h"

namespace ostrum
{

void FailAssertion(const char* sourceFile, const char* sourceFunction, int32_t sourceLine, const char* message)
{
    WriteLogLine(sourceFile, sourceFunction, sourceLine, LogLevel::Critical, "ASSERTION FAILED: (%s:%i) %s\n",
                 sourceFile, sourceLine, message);
    // Comes after the logging because it never returns.
    Crash();
}

} // namespace ostrum
