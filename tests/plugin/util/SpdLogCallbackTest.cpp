#include "util/Logging.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

namespace
{

using ::testing::ElementsAre;
using ::testing::IsEmpty;

/// Makes the default logger write "level text file:line" into a buffer while it lives.
class DefaultLoggerBuffer
{
public:
    DefaultLoggerBuffer() : mPrevious(spdlog::default_logger())
    {
        auto logger = std::make_shared<spdlog::logger>("buffer", mSink);
        logger->set_formatter(
            std::make_unique<spdlog::pattern_formatter>("%l %v %s:%#", spdlog::pattern_time_type::utc, std::string()));
        logger->set_level(spdlog::level::trace);
        spdlog::set_default_logger(std::move(logger));
    }
    ~DefaultLoggerBuffer() { spdlog::set_default_logger(mPrevious); }

    std::vector<std::string> lines() const { return mSink->last_formatted(); }

private:
    std::shared_ptr<spdlog::logger> mPrevious;
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> mSink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(64);
};

void logLine(ostrum::LogCallback& callback, ostrum::LogLevel level, const char* text)
{
    ostrum::LogRecord record;
    record.severity = level;
    record.sourceFile = "libs/net/Session.cpp";
    record.sourceFunction = "Run";
    record.sourceLine = 42;
    record.text = text;
    callback.Log(record);
}

TEST(SpdLogCallback, PassesOnLinesUpToInfoWithTheirLevelAndSourceAndNothingOnceDetached)
{
    DefaultLoggerBuffer buffer;
    const ostrum::Ref<SpdLogCallback> callback(new SpdLogCallback);
    logLine(*callback, ostrum::LogLevel::Critical, "down\n");
    logLine(*callback, ostrum::LogLevel::Error, "no route {0} to {1}\n");
    logLine(*callback, ostrum::LogLevel::Warning, "slow\n");
    logLine(*callback, ostrum::LogLevel::Info, "up\n");
    logLine(*callback, ostrum::LogLevel::Debug, "detail\n");
    logLine(*callback, ostrum::LogLevel::Trace, "more detail\n");
    EXPECT_THAT(buffer.lines(), ElementsAre("critical down Session.cpp:42", "error no route {0} to {1} Session.cpp:42",
                                            "warning slow Session.cpp:42", "info up Session.cpp:42"));

    // Pools torn down after the set-up may still log through the callback.
    callback->detach();
    DefaultLoggerBuffer afterwards;
    logLine(*callback, ostrum::LogLevel::Error, "late\n");
    EXPECT_THAT(afterwards.lines(), IsEmpty());
}

} // namespace
