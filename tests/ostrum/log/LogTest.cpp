#include "ostrum/base/Log.h"
#include "ostrum/log/LogCallback.h"
#include "ostrum/log/LogFile.h"

#include "LogRecorder.h"
#include "support/LogLineCollector.h"
#include "support/StatusMatchers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace ostrum
{
namespace
{

using ::testing::ElementsAre;
using testing::LogRecorder;
using testing::RecordedLine;
using ::testing::SizeIs;

using LineCollector = support::LogLineCollector;

class Log : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Each is registered twice on purpose: the log keeps one entry per callback.
        for (int i = 0; i < 2; ++i)
        {
            ASSERT_OK(AddLogCallback(sRecorder));
            ASSERT_OK(AddLogCallback(sLines));
        }
    }

    void SetUp() override
    {
        mOldConsoleLevel = GetConsoleLogLevel();
        SetConsoleLogLevel(LogLevel::None);
        sRecorder->Start();
        sLines->Start();
    }

    void TearDown() override
    {
        sRecorder->Stop();
        sLines->Stop();
        SetConsoleLogLevel(mOldConsoleLevel);
    }

    static inline Ref<LogRecorder> sRecorder{new LogRecorder};
    static inline Ref<LineCollector> sLines{new LineCollector};

private:
    LogLevel mOldConsoleLevel = LogLevel::Info;
};

MATCHER_P4(IsLine, severity, sourceLine, function, text, "")
{
    return arg.severity == severity && arg.sourceFile == __FILE__ && arg.sourceLine == sourceLine &&
           arg.sourceFunction == function && arg.text == text;
}

TEST_F(Log, CallbacksGetEveryLineWithSourceAndLevelWhateverTheConsoleLevel)
{
    const int32_t first = __LINE__ + 1;
    OSTRUM_LOG(LogLevel::Trace, "trace %d of %s\n", 1, "two");
    OSTRUM_LOG(LogLevel::Critical, "critical %u%%\n", 100u);
    LogPlain(LogLevel::Info, "plain %s\n", "continued");

    const std::vector<RecordedLine> lines = sRecorder->Stop();
    ASSERT_THAT(lines, SizeIs(3));
    EXPECT_THAT(lines[0], IsLine(LogLevel::Trace, first, "TestBody", "trace 1 of two\n"));
    EXPECT_THAT(lines[1], IsLine(LogLevel::Critical, first + 1, "TestBody", "critical 100%\n"));
    EXPECT_EQ(lines[2].severity, LogLevel::Info);
    EXPECT_EQ(lines[2].sourceFile, "");
    EXPECT_EQ(lines[2].sourceFunction, "");
    EXPECT_EQ(lines[2].sourceLine, -1);
    EXPECT_EQ(lines[2].text, "plain continued\n");
    EXPECT_THAT(sLines->Stop(), ElementsAre("trace 1 of two", "critical 100%", "plain continued"));
}

TEST_F(Log, HighestLevelIgnoresCallbacks)
{
    EXPECT_EQ(GetHighestLogLevel(), LogLevel::None);
    SetConsoleLogLevel(LogLevel::Warning);
    EXPECT_EQ(GetHighestLogLevel(), LogLevel::Warning);
    SetConsoleLogLevel(LogLevel::None);
    const std::vector<RecordedLine> lines = sRecorder->Stop();
    ASSERT_THAT(lines, SizeIs(2));
    EXPECT_EQ(lines[0].severity, LogLevel::Debug);
    EXPECT_EQ(lines[0].text, "Console logging level set to: Warnings and Errors Only\n");
    EXPECT_EQ(lines[0].sourceFile, "libs/ostrum/log/Logger.cpp") << "named by its path in the repository";
    EXPECT_EQ(lines[1].text, "Console logging level set to: None\n");
}

TEST_F(Log, HighestLevelCountsTheProcessFileSinkOnly)
{
    // No line is logged while a level is raised, so that no file is created.
    DefaultFileLogger other;
    other.SetLogLevel(LogLevel::Trace);
    EXPECT_EQ(GetHighestLogLevel(), LogLevel::None);

    GetFileLogger().SetLogLevel(LogLevel::Info);
    EXPECT_EQ(GetHighestLogLevel(), LogLevel::Info);
    GetFileLogger().SetLogLevel(LogLevel::None);
    EXPECT_EQ(GetHighestLogLevel(), LogLevel::None);
}

TEST_F(Log, AnOverlongLineIsCutTo2046Characters)
{
    const std::string text(3000, 'x');
    OSTRUM_LOG(LogLevel::Info, "%s\n", text.c_str());
    OSTRUM_LOG(LogLevel::Info, "next\n");
    EXPECT_THAT(sLines->Stop(), ElementsAre(std::string(2046, 'x'), "next"));
    const std::vector<RecordedLine> lines = sRecorder->Stop();
    ASSERT_THAT(lines, SizeIs(2));
    EXPECT_EQ(lines[0].text.size(), 3001u); // only the line callback cuts
}

TEST_F(Log, LinesFromManyThreadsArriveWholeAndOnce)
{
    constexpr int kNumThreads = 8;
    constexpr int kLinesPerThread = 300;
    std::vector<std::thread> threads;
    for (int t = 0; t < kNumThreads; ++t)
        threads.emplace_back(
            [t]
            {
                for (int i = 0; i < kLinesPerThread; ++i)
                    OSTRUM_LOG(LogLevel::Debug, "thread %d line %d %s\n", t, i, "with a tail that makes the line long");
            });
    for (std::thread& thread : threads)
        thread.join();

    const std::regex whole("thread ([0-9]+) line ([0-9]+) with a tail that makes the line long");
    std::set<std::pair<int, int>> seen;
    for (const std::string& line : sLines->Stop())
    {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(line, match, whole)) << line;
        EXPECT_TRUE(seen.emplace(std::stoi(match[1]), std::stoi(match[2])).second) << line;
    }
    EXPECT_THAT(seen, SizeIs(kNumThreads * kLinesPerThread));
    EXPECT_THAT(sRecorder->Stop(), SizeIs(kNumThreads * kLinesPerThread));
}

TEST_F(Log, FlushPassesOnAnUnfinishedLine)
{
    LogPlain(LogLevel::Info, "Connecting to %s: ", "host");
    EXPECT_THAT(sLines->Stop(), ::testing::IsEmpty());
    sLines->Start();
    LogFlush();
    EXPECT_THAT(sLines->Stop(), ElementsAre("Connecting to host: "));
}

TEST_F(Log, AddingANullCallbackIsRefused)
{
    EXPECT_EQ(AddLogCallback(Ref<LogCallback>()), kBadArgument);
}

TEST_F(Log, ARemovedCallbackGetsNoMoreLinesAndTheLogLetsGoOfIt)
{
    const Ref<LineCollector> removed(new LineCollector);
    ASSERT_OK(AddLogCallback(removed));
    removed->Start();
    LogPlain(LogLevel::Info, "before\n");
    RemoveLogCallback(removed);
    LogPlain(LogLevel::Info, "after\n");
    RemoveLogCallback(removed); // no longer registered: nothing happens

    EXPECT_THAT(removed->Stop(), ElementsAre("before"));
    EXPECT_EQ(removed->GetRefCount(), 1u) << "the log still holds a reference";
    EXPECT_THAT(sLines->Stop(), ElementsAre("before", "after")) << "the other callbacks stay";
}

struct PrefixCase
{
    const char* sourceFile;
    LogLevel severity;
    const char* expectedPrefix; // a regular expression
};

class LogPrefix : public ::testing::TestWithParam<PrefixCase>
{
};

TEST_P(LogPrefix, ShowsLevelTimeAndSourceOnTheConsole)
{
    const PrefixCase& c = GetParam();
    const LogLevel oldLevel = GetConsoleLogLevel();
    SetConsoleLogLevel(static_cast<LogLevel>(9)); // so that the odd level shows too
    ::testing::internal::CaptureStdout();
    WriteLogLine(c.sourceFile, "Function", 1646, c.severity, "text %d\n", 7);
    const std::string printed = ::testing::internal::GetCapturedStdout();
    SetConsoleLogLevel(oldLevel);

    const std::string time = R"(\d\d/\d\d \d\d:\d\d:\d\d)";
    const std::regex expected(std::regex_replace(c.expectedPrefix, std::regex("TIME"), time) + "text 7\n");
    EXPECT_TRUE(std::regex_match(printed, expected)) << printed;
}

INSTANTIATE_TEST_SUITE_P(
    Log, LogPrefix,
    ::testing::Values(PrefixCase{"/src/libs/Logger.cpp", LogLevel::Info, R"(\[I TIME\] \[Logger\.cpp:1646\] )"},
                      PrefixCase{"C:\\src\\lib/Pool.cpp", LogLevel::Critical, R"(\[C TIME\] \[Pool\.cpp:1646\] )"},
                      PrefixCase{"a/b\\Win.cpp", LogLevel::Warning, R"(\[W TIME\] \[Win\.cpp:1646\] )"},
                      PrefixCase{"Bare.cpp", LogLevel::Trace, R"(\[T TIME\] \[Bare\.cpp:1646\] )"},
                      PrefixCase{"", LogLevel::Error, R"(\[E TIME\] \[:1646\] )"},
                      PrefixCase{"/x/ABCDEFGHIJKLMNOPQRSTUVWXYZ0123.cpp", LogLevel::Debug,
                                 R"(\[D TIME\] \[ABCDEFGHIJKLMNOPQRSTUVWXYZ0:1646\] )"},
                      PrefixCase{"Odd.cpp", static_cast<LogLevel>(9), R"(\[\? TIME\] \[Odd\.cpp:1646\] )"}));

/// Hands lines on to standard error, where a death test looks for them.
class EchoToStandardError : public LogLineCallback
{
protected:
    void LogLine(const LogRecord& record) override { std::fprintf(stderr, "echo: %s\n", record.text); }
};

/// Built at load, before the log is first used, and so destroyed after it would be, were it ever destroyed.
struct LogsWhenDestroyed
{
    ~LogsWhenDestroyed()
    {
        if (armed)
            OSTRUM_LOG(LogLevel::Warning, "a static that outlived the %s\n", "log's first use");
    }
    bool armed = false;
} gLogsWhenDestroyed;

TEST(LogAtUnload, StaticsDestroyedLastStillReachTheCallbacks)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            if (AddLogCallback(Ref<LogCallback>(new EchoToStandardError)).IsError())
                std::exit(1);
            OSTRUM_LOG(LogLevel::Info, "registered\n");
            gLogsWhenDestroyed.armed = true;
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "echo: a static that outlived the log's first use");
}

TEST(LogConsole, PrintsNothingAboveItsLevel)
{
    const LogLevel oldLevel = GetConsoleLogLevel();
    SetConsoleLogLevel(LogLevel::Info);
    ::testing::internal::CaptureStdout();
    OSTRUM_LOG(LogLevel::Debug, "hidden\n");
    LogPlain(LogLevel::Debug, "hidden too\n");
    LogPlain(LogLevel::Info, "shown %s\n", "plainly");
    const std::string printed = ::testing::internal::GetCapturedStdout();
    SetConsoleLogLevel(oldLevel);
    EXPECT_EQ(printed, "shown plainly\n");
}

} // namespace
} // namespace ostrum
