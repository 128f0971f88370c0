#include "ostrum/log/LogCallback.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdarg>
#include <string>
#include <vector>

namespace ostrum
{
namespace
{

using ::testing::ElementsAre;
using ::testing::IsEmpty;

struct Line
{
    std::string text;
    int32_t sourceLine;
    bool hadArguments;

    bool operator==(const Line&) const = default;
};

class Lines : public LogLineCallback
{
public:
    /// Hands one piece to the callback as the log would, with `sourceLine` telling the calls apart.
    void Feed(int32_t sourceLine, const char* format, ...)
    {
        va_list arguments;
        va_start(arguments, format);
        LogRecord record;
        record.severity = LogLevel::Info;
        record.sourceLine = sourceLine;
        record.text = format;
        record.arguments = &arguments;
        Log(record);
        va_end(arguments);
    }

    std::vector<Line> lines;

protected:
    void LogLine(const LogRecord& record) override
    {
        lines.push_back({record.text, record.sourceLine, record.arguments != nullptr});
    }
};

TEST(LogLineCallback, JoinsPiecesAndPassesLinesWithTheRecordThatEndsThem)
{
    Lines callback;
    callback.Feed(1, "%s", "abc");
    EXPECT_THAT(callback.lines, IsEmpty());
    callback.Feed(2, "def\n%s\n", "ghi");
    EXPECT_THAT(callback.lines, ElementsAre(Line{"abcdef", 2, false}, Line{"ghi", 2, false}));
}

TEST(LogLineCallback, KeepsTheUnfinishedRestForTheNextPiece)
{
    Lines callback;
    callback.Feed(1, "one\ntw");
    callback.Feed(2, "o\nthr");
    callback.Feed(3, "ee\n");
    EXPECT_THAT(callback.lines, ElementsAre(Line{"one", 1, false}, Line{"two", 2, false}, Line{"three", 3, false}));
}

TEST(LogLineCallback, TextIsFormattedOnceAndNeverAgain)
{
    Lines callback;
    callback.Feed(1, "%s|%d\n", "100% %s %n", 5);
    EXPECT_THAT(callback.lines, ElementsAre(Line{"100% %s %n|5", 1, false}));
}

TEST(LogLineCallback, AnOverlongLinePassesOnWhatFittedAndStartsAfresh)
{
    Lines callback;
    callback.Feed(1, "%s", std::string(3000, 'a').c_str());
    EXPECT_THAT(callback.lines, ElementsAre(Line{std::string(2046, 'a'), 1, false}));
    callback.Flush();
    callback.Feed(2, "next\n");
    EXPECT_THAT(callback.lines, ElementsAre(Line{std::string(2046, 'a'), 1, false}, Line{"next", 2, false}));
}

TEST(LogLineCallback, PendingTextCountsTowardsTheLimit)
{
    Lines callback;
    callback.Feed(1, "%s", std::string(46, 'p').c_str());
    callback.Feed(2, "%s\n", std::string(2100, 'q').c_str());
    ASSERT_EQ(callback.lines.size(), 1u);
    EXPECT_EQ(callback.lines[0].text, std::string(46, 'p') + std::string(2000, 'q'));
    EXPECT_EQ(callback.lines[0].sourceLine, 2);
}

TEST(LogLineCallback, ALongTextOfManyLinesIsCutOnlyAtTheLimit)
{
    Lines callback;
    std::string text;
    for (int i = 0; i < 300; ++i)
        text += "line " + std::to_string(i) + "\n"; // about 2590 characters
    callback.Feed(1, "%s", text.c_str());
    ASSERT_GT(callback.lines.size(), 200u);
    EXPECT_EQ(callback.lines[0].text, "line 0");
    size_t passed = 0;
    for (const Line& line : callback.lines)
        passed += line.text.size() + 1;
    EXPECT_EQ(passed, 2046u + 1u); // the cut rest counts one line end less, plus one for the last line
}

TEST(LogLineCallback, FlushPassesAnUnfinishedLineWithTheLastRecordOnce)
{
    Lines callback;
    callback.Flush();
    EXPECT_THAT(callback.lines, IsEmpty());
    callback.Feed(1, "par");
    callback.Feed(2, "tial");
    callback.Flush();
    callback.Flush();
    EXPECT_THAT(callback.lines, ElementsAre(Line{"partial", 2, false}));
}

} // namespace
} // namespace ostrum
