#include "ostrum/base/Assert.h"
#include "ostrum/containers/ObjectPool.h"
#include "ostrum/log/LogCallback.h"

#include "support/AllocationCounter.h"
#include "support/FakeClock.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace ostrum
{
namespace
{

using ::testing::HasSubstr;
using ::testing::Not;

std::string WarnAndCapture(int32_t line)
{
    ::testing::internal::CaptureStdout();
    WarnOutOfMemory("/src/Pool.cpp", line);
    return ::testing::internal::GetCapturedStdout();
}

TEST(WarnOutOfMemory, LogsEveryFailureAndATraceAtMostEveryFiveSeconds)
{
    support::FakeClock clock;
    clock.Advance(5 * kMicrosPerSecond); // past any trace of an earlier test

    const std::string first = WarnAndCapture(12);
    EXPECT_THAT(first, HasSubstr("ERROR--MEMORY ALLOCATION FAILURE!  (-1 bytes at /src/Pool.cpp:12)\n"));
    const size_t traceAt = first.find("--Stack trace follows:\n");
    const size_t endAt = first.find("--End Stack trace\n");
    ASSERT_NE(traceAt, std::string::npos);
    ASSERT_NE(endAt, std::string::npos);
    // The frames of the warning's caller stand between the two markers, one indented line each.
    EXPECT_THAT(first.substr(traceAt, endAt - traceAt), HasSubstr("\n  "));

    clock.Advance(5 * kMicrosPerSecond - kMicrosPerMilli);
    const std::string soon = WarnAndCapture(13);
    EXPECT_THAT(soon, HasSubstr("(-1 bytes at /src/Pool.cpp:13)"));
    EXPECT_THAT(soon, Not(HasSubstr("Stack trace")));

    clock.Advance(kMicrosPerMilli);
    EXPECT_THAT(WarnAndCapture(14), HasSubstr("--Stack trace follows:\n"));
}

struct Pooled : RefCountable
{
};

TEST(WarnOutOfMemory, NamesTheFailingSourceByItsPathInTheRepository)
{
    ObjectPool<Pooled> pool;
    ::testing::internal::CaptureStdout();
    {
        support::AllocationCounter counter;
        counter.FailAfter(0);
        EXPECT_EQ(pool.ObtainObject(), nullptr);
    }
    EXPECT_THAT(::testing::internal::GetCapturedStdout(),
                HasSubstr("(-1 bytes at libs/ostrum/containers/ObjectPool.h:"));
}

/// Runs into another out-of-memory failure while it handles the line of one, as a sink that allocates might.
class FailingSink : public LogCallback
{
public:
    void Log(const LogRecord& record) override
    {
        // The trace may log lookups of its own at the debug level; only warnings count here.
        if (!armed || record.severity != LogLevel::Critical)
            return;
        ++numLines;
        if (numLines == 1)
            WarnOutOfMemory("/src/Sink.cpp", 99);
    }

    bool armed = false;
    int numLines = 0;
};

TEST(WarnOutOfMemory, AWarningInsideAWarningReachesNoSink)
{
    const Ref<FailingSink> sink(new FailingSink);
    ASSERT_EQ(AddLogCallback(sink), kSuccess);
    support::FakeClock clock;
    clock.Advance(5 * kMicrosPerSecond);

    sink->armed = true;
    const std::string printed = WarnAndCapture(20);
    sink->armed = false;

    EXPECT_EQ(sink->numLines, 1);
    EXPECT_THAT(printed, HasSubstr("/src/Pool.cpp:20"));
    EXPECT_THAT(printed, Not(HasSubstr("/src/Sink.cpp")));
    EXPECT_FALSE(IsOutOfMemoryWarningNested());
}

} // namespace
} // namespace ostrum
