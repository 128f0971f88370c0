#include "ostrum/base/Assert.h"
#include "ostrum/log/LogCallback.h"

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
    EXPECT_THAT(first, HasSubstr("--Stack trace follows:\n"));
    EXPECT_THAT(first, HasSubstr("--End Stack trace\n"));

    clock.Advance(5 * kMicrosPerSecond - kMicrosPerMilli);
    const std::string soon = WarnAndCapture(13);
    EXPECT_THAT(soon, HasSubstr("(-1 bytes at /src/Pool.cpp:13)"));
    EXPECT_THAT(soon, Not(HasSubstr("Stack trace")));

    clock.Advance(kMicrosPerMilli);
    EXPECT_THAT(WarnAndCapture(14), HasSubstr("--Stack trace follows:\n"));
}

/// Runs into another out-of-memory failure while it handles the line of one, as a sink that allocates might.
class FailingSink : public LogCallback
{
public:
    void Log(const LogRecord&) override
    {
        if (!armed)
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
