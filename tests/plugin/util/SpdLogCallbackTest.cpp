/*
 * Checks the path of a log record into spdlog and the layout of the lines that come out. The first
 * test swaps the default logger for one that writes to memory, feeds records through the callback
 * and reads the lines back. The others build formatters from Logging and run single messages
 * through them, with no logger involved.
 */
#include "util/Logging.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include <regex>
#include <string>

namespace
{

using ::testing::ElementsAre;
using ::testing::IsEmpty;

/// Makes the default logger write "level text file:line" into a buffer while it lives.
class DefaultLoggerBuffer
{
public:
    // The old logger is fetched before the body replaces it, and mSink exists by then, because
    // members are initialised ahead of the constructor body.
    DefaultLoggerBuffer() : mPrevious(spdlog::default_logger())
    {
        auto logger = std::make_shared<spdlog::logger>("buffer", mSink);
        // The empty last argument is the line ending, so the stored lines compare equal to plain
        // strings.
        logger->set_formatter(
            std::make_unique<spdlog::pattern_formatter>("%l %v %s:%#", spdlog::pattern_time_type::utc, std::string()));
        // With the logger open down to trace, a missing debug line must have been held back by the
        // callback.
        logger->set_level(spdlog::level::trace);
        spdlog::set_default_logger(std::move(logger));
    }
    // Buffers have to end in reverse order of creation: a nested one puts back the outer one's
    // logger, which then puts back the first.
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
    // The braces must come out as they are; text used as a format string would lose them or fail.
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

/// The line that `formatter` makes of `text`, logged by "default" at info level from Session.cpp:42 on thread 77.
std::string formatLine(spdlog::formatter& formatter, const std::string& text)
{
    // The message only views the text, so the text has to live until format() has returned.
    spdlog::details::log_msg message(spdlog::source_loc{"libs/net/Session.cpp", 42, "Run"}, "default",
                                     spdlog::level::info, text);
    message.thread_id = 77;
    spdlog::memory_buf_t line;
    formatter.format(message, line);
    return std::string(line.data(), line.size());
}

TEST(LogLines, TheMessageColumnIsAHundredCharactersWideAndALongerMessageIsNotCut)
{
    const auto formatter = Logging::makeLineFormatter();
    // The time is that of the call, so the stamp is checked by shape only: date, time with six
    // decimals, offset from UTC and a space.
    const std::regex stamp(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{6}[+-]\d\d:\d\d )");
    const std::string shortText = "Added plugin instance (now 1 total)";
    const std::string longText = std::string(120, '-') + " and the rest";
    // The short text has 35 characters and gets 65 spaces; the long one has 133 and stays whole.
    for (const auto& [text, column] :
         {std::pair{shortText, shortText + std::string(100 - shortText.size(), ' ')}, std::pair{longText, longText}})
    {
        const std::string line = formatLine(*formatter, text);
        const std::string rest = "tid=77 [I] " + column + " (Session.cpp:42)\r\n";
        // Stops here on a short line, as the unsigned subtraction below would wrap around.
        ASSERT_GT(line.size(), rest.size()) << line;
        EXPECT_TRUE(std::regex_match(line.substr(0, line.size() - rest.size()), stamp)) << line;
        EXPECT_EQ(line.substr(line.size() - rest.size()), rest);
    }
}

TEST(LogLines, AFlagIsPaddedAndCutToAnyWidthAsTheLibraryPadsUpToItsOwnLimit)
{
    struct Case
    {
        const char* pattern;
        std::string text;
        std::string line;
    };
    // Widths above 64 go beyond where spdlog itself stops padding. Centring "ab" in 101 leaves 99
    // spaces, 49 before and 50 after; "!" after the width cuts 80 characters to 70, and without it
    // they all stay.
    const Case cases[] = {
        {"%-100v|", "ab", "ab" + std::string(98, ' ') + "|"},
        {"%100v|", "ab", std::string(98, ' ') + "ab|"},
        {"%=101v|", "ab", std::string(49, ' ') + "ab" + std::string(50, ' ') + "|"},
        {"%-70!v|", std::string(80, 'x'), std::string(70, 'x') + "|"},
        {"%-70v|", std::string(80, 'x'), std::string(80, 'x') + "|"},
        {"%-10v|", "ab", "ab" + std::string(8, ' ') + "|"},
        {"[%-80n] %v", "ab", "[default" + std::string(73, ' ') + "] ab"},
        {"%%-100v %v", "ab", "%-100v ab"},
        // What the library writes unpadded stays so, and "!" before a character that names no flag is the function.
        {"%70%|%-70q|", "ab", "%|%q|"},
        {"[%70!] %v", "ab", "[" + std::string(67, ' ') + "Run] ab"},
    };
    for (const auto& c : cases)
    {
        const auto formatter = Logging::makePatternFormatter(c.pattern, spdlog::pattern_time_type::utc, "");
        EXPECT_EQ(formatLine(*formatter, c.text), c.line) << c.pattern;
        // A clone must carry the same widths and cuts, since spdlog gives sinks cloned formatters.
        EXPECT_EQ(formatLine(*formatter->clone(), c.text), c.line) << c.pattern << ", cloned";
    }
}

} // namespace
