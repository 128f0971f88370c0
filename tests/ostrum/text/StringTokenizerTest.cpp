/*
 * Checks the splitting of a text at two kinds of separators. Each hard separator ends a token,
 * even an empty one, while runs of soft separators are skipped. The tokenizer works on its own
 * copy, inline or on the heap, and hands out one token per call until it returns null.
 */
#include "ostrum/text/StringTokenizer.h"

#include "support/AllocationCounter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ostrum
{
namespace
{

using support::AllocationCounter;
using ::testing::ElementsAreArray;

std::vector<std::string> Tokens(const char* text, const char* hard, const char* soft)
{
    StringTokenizer tokenizer(text, hard, soft);
    std::vector<std::string> tokens;
    // An empty token is still a valid pointer, so null alone ends the loop.
    while (const char* token = tokenizer.GetNextToken())
        tokens.emplace_back(token);
    EXPECT_EQ(tokenizer.GetNextToken(), nullptr); // and stays at the end
    return tokens;
}

TEST(StringTokenizer, EndsATokenAtEveryHardSeparatorAndSkipsSoftOnes)
{
    // A soft separator can end a token too: in " a , b " the blank ends a, and the comma then ends
    // an empty token before b.
    const struct
    {
        const char* text;
        const char* hard;
        const char* soft;
        std::vector<std::string> expected;
    } cases[] = {
        {"a,b", ",", nullptr, {"a", "b"}},
        {"a,", ",", nullptr, {"a", ""}},
        {",a", ",", nullptr, {"", "a"}},
        {"a,,b", ",", nullptr, {"a", "", "b"}},
        {",", ",", nullptr, {"", ""}},
        {"a, b", ",", " ", {"a", "b"}},
        {" a , b ", ",", " ", {"a", "", "b"}},
        {"a  b", nullptr, " ", {"a", "b"}},
        {"   ", nullptr, " ", {}},
        {"", ",", " ", {}},
        {nullptr, ",", " ", {}},
        {"x:y;z", ":;", nullptr, {"x", "y", "z"}},
        {"/a//b/", "/", nullptr, {"", "a", "", "b", ""}},
        {"no separators", nullptr, nullptr, {"no separators"}},
    };
    for (const auto& c : cases)
        EXPECT_THAT(Tokens(c.text, c.hard, c.soft), ElementsAreArray(c.expected)) << (c.text ? c.text : "(null)");
}

TEST(StringTokenizer, CopiesTheTextAndNeedsTheHeapOnlyForLongTexts)
{
    const std::string text = "first, second";
    {
        AllocationCounter counter;
        StringTokenizer tokenizer(text.c_str(), ",", " ");
        EXPECT_STREQ(tokenizer.GetNextToken(), "first");
        EXPECT_STREQ(tokenizer.GetNextToken(), "second");
        EXPECT_EQ(counter.GetCount(), 0u);
    }
    EXPECT_EQ(text, "first, second");

    std::string longText;
    std::vector<std::string> words;
    for (int i = 0; i < 60; ++i)
    {
        words.push_back("w" + std::to_string(i));
        longText += words.back() + (i % 2 ? ";" : ";  ");
    }
    // The last word is followed by a semicolon too, which leaves an empty token behind it.
    words.emplace_back();
    ASSERT_GT(longText.size(), 200u);
    EXPECT_THAT(Tokens(longText.c_str(), ";", " "), ElementsAreArray(words));
}

TEST(StringTokenizer, HasNoTokensWithoutStorage)
{
    const std::string longText(200, 'x');
    AllocationCounter counter;
    counter.FailAfter(0);
    // 200 characters do not fit inline, so the copy fails and the tokenizer acts as if at its end.
    StringTokenizer tokenizer(longText.c_str(), ",", nullptr);
    EXPECT_EQ(tokenizer.GetNextToken(), nullptr);
}

} // namespace
} // namespace ostrum
