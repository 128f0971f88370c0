#include "ostrum/base/Assert.h"
#include "ostrum/base/Clock.h"
#include "ostrum/base/Log.h"
#include "ostrum/log/StackTracer.h"

#include <atomic>
#include <cstdio>

namespace ostrum
{
namespace
{

constexpr uint64_t kTraceIntervalMicros = 5 * kMicrosPerSecond;
constexpr uint32_t kMaxTraceFrames = 64;

std::atomic<uint32_t> warningsInProgress = 0;
std::atomic<uint64_t> lastTraceMicros = 0;

void PrintTraceIfDue()
{
    const uint64_t now = GetRunTimeMicros();
    uint64_t last = lastTraceMicros;
    // Of threads that find a trace due at once, one prints it: the trace's working state is process-wide.
    if (now - last < kTraceIntervalMicros || !lastTraceMicros.compare_exchange_strong(last, now))
        return;
    std::fputs("--Stack trace follows:\n", stdout);
    // A trace that cannot be had still leaves the warning's line and the markers.
    static_cast<void>(StackTracer(stdout).PrintCallStack(kMaxTraceFrames));
    std::fputs("--End Stack trace\n", stdout);
}

} // namespace

void WarnOutOfMemory(const char* sourceFile, int32_t sourceLine)
{
    constexpr int kUnknownSize = -1;
    const bool outermost = ++warningsInProgress == 1;
    OSTRUM_LOG(LogLevel::Critical, "ERROR--MEMORY ALLOCATION FAILURE!  (%i bytes at %s:%i)\n", kUnknownSize, sourceFile,
               sourceLine);
    if (outermost)
        PrintTraceIfDue();
    --warningsInProgress;
}

bool IsOutOfMemoryWarningNested()
{
    return warningsInProgress > 1;
}

} // namespace ostrum
