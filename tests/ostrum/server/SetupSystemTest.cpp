/*
 * Checks what a CompleteSetupSystem object provides while it lives: the shared set-up mutex, the
 * identity of the main thread, the release of idle pool slabs and the choice between single and
 * multi-threaded locking. The first object creates the shared state and the last one removes it,
 * so the tests depend on how many such objects exist and need none left over from elsewhere.
 * Choices that last for the whole process are tried in a child process. The last test checks the
 * log output of LogBuildFlags.
 */
#include "ostrum/server/SetupSystem.h"

#include "ostrum/containers/ObjectPool.h"
#include "ostrum/log/LogCallback.h"
#include "support/LogCallRecorder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace ostrum
{
namespace
{

using support::LogCallRecorder;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

/// A pooled object that is big enough for a slab to hold only a few.
class Pooled : public RefCountable
{
public:
    uint8_t payload[500] = {};
};

TEST(SetupSystem, TheSetupMutexLivesFromTheFirstObjectToTheLastInAnyOrder)
{
    // Holds only while no set-up object exists in the process.
    EXPECT_EQ(GetSetupMutex(), nullptr);
    auto first = std::make_unique<CompleteSetupSystem>();
    Mutex* mutex = GetSetupMutex();
    ASSERT_NE(mutex, nullptr);
    EXPECT_TRUE(mutex->IsEnabled());
    auto second = std::make_unique<CompleteSetupSystem>();
    EXPECT_EQ(GetSetupMutex(), mutex);

    // Destroys the creator of the mutex first; the same mutex must survive because the second
    // object still counts.
    first.reset();
    ASSERT_EQ(GetSetupMutex(), mutex);
    {
        // Locking it proves that the mutex still works, beyond its address being unchanged.
        const MutexGuard guard(*mutex);
    }
    second.reset();
    EXPECT_EQ(GetSetupMutex(), nullptr);

    // After the count has fallen to zero, a new object must set things up again.
    const CompleteSetupSystem again;
    EXPECT_NE(GetSetupMutex(), nullptr);
}

TEST(SetupSystem, EveryObjectDropsTheIdleSlabsOfAllPoolsWhenDestroyed)
{
    ObjectPool<Pooled> first;
    ObjectPool<Pooled> second;
    auto outer = std::make_unique<CompleteSetupSystem>();
    // Held to the end of the test, so the slab of the first pool is never idle and must survive
    // each cleanup.
    const Ref<Pooled> kept = first.ObtainRef();
    (void)second.ObtainRef(); // comes straight back, leaving an idle slab
    ASSERT_EQ(second.GetNumSlabs(), 1u);
    {
        // Destroyed at the closing brace, which triggers the cleanup while outer still lives.
        const CompleteSetupSystem inner;
    }
    EXPECT_EQ(second.GetNumSlabs(), 0u); // while another set-up object still lives
    EXPECT_EQ(first.GetNumSlabs(), 1u);  // a slab in use stays

    (void)second.ObtainRef();
    outer.reset();
    EXPECT_EQ(second.GetNumSlabs(), 0u);
}

TEST(SetupSystem, TheMainThreadIsTheOneThatBuiltTheFirstObject)
{
    const CompleteSetupSystem setup;
    EXPECT_TRUE(IsCurrentThreadMainThread());
    // Starts as true, so a false result can only come from the thread's own call; the join makes
    // it ready to read.
    bool onOtherThread = true;
    std::thread([&] { onOtherThread = IsCurrentThreadMainThread(); }).join();
    EXPECT_FALSE(onOtherThread);
}

/// Hands lines on to standard error, where a death test looks for them.
class EchoToStandardError : public LogLineCallback
{
protected:
    void LogLine(const LogRecord& record) override { std::fprintf(stderr, "echo: %s\n", record.text); }
};

TEST(SetupSystemDeathTest, AskingForTheMainThreadWithoutSetupIsFatal)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // No set-up object is created in the child. The callback is added first, so that the assertion
    // text reaches standard error, where the pattern is matched.
    EXPECT_DEATH(
        {
            (void)AddLogCallback(Ref<LogCallback>(new EchoToStandardError));
            (void)IsCurrentThreadMainThread();
        },
        "echo: ASSERTION FAILED: \\(.*SetupSystem\\.cpp:.*\\) IsCurrentThreadMainThread\\(\\) cannot be called "
        "unless "
        "there is a CompleteSetupSystem object on the stack!");
}

TEST(SetupSystemDeathTest, TheFirstObjectDecidesForGoodThatTheProcessIsSingleThreaded)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe"); // a fresh process, in which no set-up object existed yet
    // The mutex built before any set-up object stays enabled. The first object, given true,
    // disables those built later, and a second object given false does not bring locking back,
    // even though the first is gone. The child reports the combined outcome through its exit code,
    // 0 for success.
    EXPECT_EXIT(
        {
            const Mutex before;
            auto setup = std::make_unique<CompleteSetupSystem>(true);
            const Mutex after;
            const bool setupMutexDisabled = !GetSetupMutex()->IsEnabled();
            setup.reset();
            const CompleteSetupSystem multiThreaded(false);
            const Mutex later;
            const bool ok = before.IsEnabled() && !after.IsEnabled() && setupMutexDisabled && !later.IsEnabled() &&
                            !GetSetupMutex()->IsEnabled();
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(LogBuildFlags, WritesNothingAboveTheLogsLevelAndEveryFlagInOrderOtherwise)
{
    const Ref<LogCallRecorder> recorder(new LogCallRecorder);
    ASSERT_EQ(AddLogCallback(recorder), kSuccess);
    const LogLevel oldLevel = GetConsoleLogLevel();

    SetConsoleLogLevel(LogLevel::Info);
    recorder->recording = true;
    // Debug lines lie beyond the Info level, so the recorder must receive nothing.
    LogBuildFlags(LogLevel::Debug);
    EXPECT_THAT(recorder->lines, IsEmpty());

    SetConsoleLogLevel(LogLevel::Debug);
    ::testing::internal::CaptureStdout(); // keeps the lines off the test's output
    recorder->lines.clear();
    LogBuildFlags(LogLevel::Debug);
    (void)::testing::internal::GetCapturedStdout();
    recorder->recording = false;
    // Puts the level back, since it is shared with the tests that run later in this process.
    SetConsoleLogLevel(oldLevel);

    const std::string prefix = "OSTRUM code was compiled with preprocessor flag -D";
    // The matcher compares text, order and number of lines, so a change to a flag, its value or
    // its place must be repeated here. The first value is the largest unsigned 64-bit number, 2^64
    // - 1.
    const std::vector<std::string> expected = {
        prefix + "OSTRUM_MAX_ASYNC_CONNECT_DELAY_MICROSECONDS=18446744073709551615\n",
        prefix + "OSTRUM_64_BIT_PLATFORM\n",
        prefix + "OSTRUM_NO_EXCEPTIONS\n",
        prefix + "OSTRUM_ENABLE_ZLIB_ENCODING\n",
        prefix + "OSTRUM_HASHTABLE_DEFAULT_CAPACITY=7\n",
        prefix + "SMALL_QUEUE_SIZE=3\n",
        prefix + "SMALL_OSTRUM_STRING_LENGTH=7\n",
        prefix + "OSTRUM_INCLUDE_SOURCE_LOCATION_IN_LOGTIME\n",
        prefix + "OSTRUM_LOG_VERBOSE_SOURCE_LOCATIONS\n",
    };
    EXPECT_THAT(recorder->lines, ElementsAreArray(expected));
}

} // namespace
} // namespace ostrum
