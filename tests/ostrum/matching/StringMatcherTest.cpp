/*
 * Pins down how StringMatcher reads patterns and how EscapePatternCharacters undoes their special
 * meaning. One table of patterns, texts and answers is run twice, in the locale the process
 * already has and in a UTF-8 one, so a row that depends on the locale fails in one of them.
 * Separate tests cover what the table cannot show: the status of SetPattern, the parsed ranges,
 * the state after copying, swapping, resetting and pooling, and matching from several threads. The
 * last test joins both halves, since a random text once escaped must match itself and nothing one
 * edit away.
 */
#include "ostrum/matching/StringMatcher.h"

#include "support/StatusMatchers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <clocale>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace ostrum
{
namespace
{

constexpr bool kSimple = true;
constexpr bool kRegex = false;

// One table row: the first two fields build a StringMatcher, the third goes to Match, and the last
// is the expected answer.
struct PatternCase
{
    // In simple mode a leading '~' negates the answer, a leading '`' makes the rest a raw
    // expression, and a whole pattern in '<' and '>' is a list of numeric ranges. In regex mode
    // '~' is an ordinary character, so "~foo" is found in "a~foob".
    const char* pattern;
    // Simple patterns must cover the whole text, while regex ones may match anywhere inside it:
    // "(a|b)c" is found in "xbcx", but a simple "[ab]c" would need the text to be just "ac" or
    // "bc".
    bool isSimple;
    const char* text;
    bool matches;
};

// The answers every build gives, whatever the platform and the locale.
constexpr PatternCase kPatternCases[] = {
    {"", kSimple, "", true},
    {"", kSimple, "a", false},
    {"*", kSimple, "", true},
    {"*", kSimple, "any text", true},
    {"*", kSimple, "\xFF\xFE", true},
    {"*", kSimple, "line\nbreak", true},
    {"a?c", kSimple, "abc", true},
    {"a?c", kSimple, "ac", false},
    {"a?c", kSimple,
     "a\xFF"
     "c",
     true},
    {"a?c", kSimple, "a\nc", true},
    {"a.b", kSimple, "a.b", true},
    {"a.b", kSimple, "axb", false},
    {"a+", kSimple, "a+", true},
    {"a+", kSimple, "aa", false},
    {"x,y", kSimple, "x", true},
    {"x,y", kSimple, "y", true},
    {"x,y", kSimple, "x,y", false},
    {"x\\,y", kSimple, "x,y", true},
    {"x\\,y", kSimple, "x", false},
    {"a\\*", kSimple, "a*", true},
    {"a\\*", kSimple, "ab", false},
    {"a\\", kSimple, "a\\", true},
    {"a\\w", kSimple, "aw", true},
    {"a\\<b", kSimple, "a<b", true},
    {"[ab]c", kSimple, "ac", true},
    {"[ab]c", kSimple, "bc", true},
    {"[ab]c", kSimple, "cc", false},
    {"ABC", kSimple, "abc", false},
    {"abc", kRegex, "xABCx", false},
    {"~foo", kSimple, "foo", false},
    {"~foo", kSimple, "bar", true},
    {"~foo", kSimple, "", true},
    {"~foo", kRegex, "a~foob", true},
    {"~foo", kRegex, "foo", false},
    {"(a|b)c", kRegex, "xbcx", true},
    // Numeric ranges, by the value that a text begins with.
    {"<5-10>", kSimple, "5", true},
    {"<5-10>", kSimple, "07", true},
    {"<5-10>", kSimple, "10", true},
    {"<5-10>", kSimple, "7abc", true},
    {"<5-10>", kSimple, "11", false},
    {"<5-10>", kSimple, "abc", false},
    {"<5-10>", kSimple, "", false},
    {"<5-10>", kSimple, " 7", false},
    {"<5->", kSimple, "4294967295", true},
    {"<5->", kSimple, "4", false},
    {"<-5>", kSimple, "0", true},
    {"<-5>", kSimple, "6", false},
    {"<10-5>", kSimple, "7", true},
    {"<10-5>", kSimple, "4", false},
    {"<1,3,5-7>", kSimple, "3", true},
    {"<1,3,5-7>", kSimple, "2", false},
    {"<1,3,5-7>", kSimple, "6", true},
    {"<1,3,5-7>", kSimple, "8", false},
    {"<>", kSimple, "123x", true},
    {"<>", kSimple, "x1", false},
    {"<x>", kSimple, "0", true},
    {"<x>", kSimple, "1", false},
    {"<1a2-3b4>", kSimple, "12", true},
    {"<1a2-3b4>", kSimple, "34", true},
    {"<1a2-3b4>", kSimple, "35", false},
    // A number too large saturates; it never wraps around to a small one.
    {"<5>", kSimple, "4294967301", false},
    {"<2147483647>", kSimple, "99999999999", true},
    {"<1-5", kSimple, "<1-5", true},
    {"<1-5", kSimple, "3", false},
    {"<1-5>x", kSimple, "<1-5>x", true},
    {"<1-5>x", kSimple, "3", false},
    {"\\<1-5>", kSimple, "<1-5>", true},
    {"\\<1-5>", kSimple, "3", false},
    {"~<1-5>", kSimple, "3", false},
    {"~<1-5>", kSimple, "9", true},
    {"~<1-5>", kSimple, "abc", true},
    // Raw expressions: nothing anchored or translated.
    {"`^a.*z$", kSimple, "abcz", true},
    {"`^a.*z$", kSimple, "abczx", false},
    {"`b", kSimple, "abc", true},
    // The dialect: a backslash always makes the next character literal, by bytes, anchors only at the ends.
    {"`\\w", kSimple, "w", true},
    {"`\\w", kSimple, "a", false},
    {"`\\1", kSimple, "1", true},
    {"`(a)\\1", kSimple, "aa", false},
    {"`\\<a", kSimple, "<a", true},
    {"`\\<a", kSimple, "a", false},
    {"`a\\`b", kSimple, "a`b", true},
    {"`[\\]]", kSimple, "]", true},
    {"`[[:digit:]]", kSimple, "5", true},
    {"`a$", kSimple, "a\n", false},
    {"`^.$", kSimple, "\xFF", true},
    {"`^.$", kSimple, "\xC3\xA9", false},
    // Failed patterns answer false, or true when negated.
    {"(", kRegex, "(", false},
    {"`(", kSimple, "(", false},
    {"~`(", kSimple, "anything", true},
};

// Shared by both locale tests. It uses EXPECT, so a wrong row is reported and the remaining rows
// still run; the UTF-8 test also relies on control coming back here so that it can restore the
// locale.
void ExpectPatternTableAnswers()
{
    for (const PatternCase& c : kPatternCases)
    {
        // The constructor hands back no status, so a row whose pattern does not compile, such as
        // "(", still yields a matcher that can be asked for an answer.
        const StringMatcher matcher(c.pattern, c.isSimple);
        EXPECT_EQ(matcher.Match(c.text), c.matches)
            << "pattern '" << c.pattern << "' (" << (c.isSimple ? "simple" : "regex") << ") against '" << c.text << "'";
    }
}

TEST(StringMatcher, PatternTableAnswers)
{
    ExpectPatternTableAnswers();
}

// Matching goes by bytes even when the locale treats several bytes as one character: "`^.$" must
// still refuse "\xC3\xA9", which is a single character in UTF-8 but two bytes.
TEST(StringMatcher, PatternTableAnswersAlikeUnderUtf8Locale)
{
    // A null name only queries the locale. The result is copied into a string because later
    // setlocale calls may overwrite the buffer it points to.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    const char* chosen = nullptr;
    // Platforms spell the UTF-8 locale differently, so the first name accepted wins. A refused
    // name returns null and leaves the locale unchanged.
    for (const char* name : {"C.UTF-8", "en_US.UTF-8", ".UTF-8", ".UTF8", ".65001"})
    {
        if ((chosen = std::setlocale(LC_ALL, name)) != nullptr)
            break;
    }
    // The skip leaves the test here, with nothing to restore because no setlocale call has
    // succeeded.
    if (!chosen)
        GTEST_SKIP() << "no UTF-8 locale on this system";
    ExpectPatternTableAnswers();
    std::setlocale(LC_ALL, previous.c_str());
}

// Negation does not hide a failure: "~`(" answers true to any text in the table, yet SetPattern
// reports kBadArgument. An empty expression is refused as a regex and after '`', but an empty
// simple pattern is valid and matches the empty text.
TEST(StringMatcher, SetPatternReportsWhatDoesNotCompile)
{
    const struct
    {
        const char* pattern;
        bool isSimple;
        status_t status;
    } cases[] = {
        {"(", kRegex, kBadArgument},     {"`(", kSimple, kBadArgument},     {"~`(", kSimple, kBadArgument},
        {"", kRegex, kBadArgument},      {"`", kSimple, kBadArgument},      {"a\\", kRegex, kBadArgument},
        {"(?i)a", kRegex, kBadArgument}, {"(*UTF)a", kRegex, kBadArgument}, {"[[:alpha:", kRegex, kBadArgument},
        {"<1-5>", kSimple, kSuccess},    {"*", kSimple, kSuccess},          {"", kSimple, kSuccess},
        {"a(?b)", kSimple, kSuccess},
    };
    for (const auto& c : cases)
    {
        StringMatcher matcher;
        EXPECT_EQ(matcher.SetPattern(c.pattern, c.isSimple), c.status) << c.pattern;
        EXPECT_EQ(matcher.GetPattern(), c.pattern) << "the pattern is kept, compiled or not";
    }
}

TEST(StringMatcher, RangesAreParsedInPatternOrder)
{
    using R = StringMatcher::IDRange;
    constexpr uint32_t kMax = UINT32_MAX;
    const struct
    {
        const char* pattern;
        // Both ends are inclusive. A missing end becomes 0 or the maximum, reversed ends are
        // swapped, so "<10-5>" gives {5, 10}, and other characters are dropped from numbers, so
        // "1a2" reads as 12. An oversized number saturates at 2147483647.
        std::vector<R> ranges;
    } cases[] = {
        {"<5->", {{5, kMax}}},     {"<-5>", {{0, 5}}},
        {"<10-5>", {{5, 10}}},     {"<1,3,5-7>", {{1, 1}, {3, 3}, {5, 7}}},
        {"<>", {{0, kMax}}},       {"<,>", {{0, 0}, {0, kMax}}},
        {"<x>", {{0, 0}}},         {"<+4>", {{4, 4}}},
        {"<1a2-3b4>", {{12, 34}}}, {"~<99999999999->", {{2147483647, kMax}}},
    };
    for (const auto& c : cases)
    {
        const StringMatcher matcher(c.pattern, kSimple);
        // A range pattern is answered from its ranges alone, with no expression compiled for it.
        EXPECT_FALSE(matcher.HasExpression()) << c.pattern;
        EXPECT_THAT(std::vector<R>(matcher.GetRanges().begin(), matcher.GetRanges().end()),
                    ::testing::ElementsAreArray(c.ranges))
            << c.pattern;
    }
}

TEST(StringMatcher, ResetCopyAndSwapKeepEachMatcherWhole)
{
    // Held on the heap so that it can be destroyed before its copies are used; a copy that shared
    // its compiled expression without owning it would then fail.
    auto source = std::make_unique<StringMatcher>("ab*", kSimple);
    StringMatcher copy(*source);
    StringMatcher assigned;
    assigned = *source;
    source.reset();
    EXPECT_TRUE(copy.Match("abc"));
    EXPECT_TRUE(assigned.Match("abc"));
    EXPECT_FALSE(copy.Match("xabc"));

    StringMatcher ranges("~<1-5>", kSimple);
    // The negation must travel with the ranges: 9 lies outside 1-5, so only a negated matcher
    // accepts it.
    copy.SwapContents(ranges);
    EXPECT_TRUE(copy.Match("9"));
    EXPECT_FALSE(copy.Match("3"));
    EXPECT_TRUE(ranges.Match("abz"));
    EXPECT_EQ(ranges.GetPattern(), "ab*");

    copy.Reset();
    EXPECT_FALSE(copy.Match("9"));
    // A reset matcher refuses even the empty text, unlike one that was given "" as a simple
    // pattern.
    EXPECT_FALSE(copy.Match(""));
    EXPECT_TRUE(copy.GetPattern().IsEmpty());
    EXPECT_FALSE(copy.IsNegated());
}

TEST(StringMatcher, PooledMatchersComeBackInTheDefaultState)
{
    StringMatcher* first = nullptr;
    {
        StringMatcherRef matcher = GetStringMatcherObjectPool().ObtainRef();
        ASSERT_TRUE(matcher);
        // A negated pattern makes leftovers visible: if it survived the return to the pool, "y"
        // would match below.
        ASSERT_OK(matcher->SetPattern("~x", kSimple));
        // Kept only to compare addresses, as the reference goes out of scope with this block and
        // returns the object.
        first = matcher.GetItemPointer();
    }
    StringMatcherRef again = GetStringMatcherObjectPool().ObtainRef();
    ASSERT_EQ(again.GetItemPointer(), first) << "the pool hands the same object out again";
    EXPECT_FALSE(again->Match("y"));
    EXPECT_FALSE(again->IsNegated());
    EXPECT_TRUE(again->GetPattern().IsEmpty());
}

TEST(StringMatcher, OneMatcherAnswersRightOnManyThreadsAtOnce)
{
    // Enough backtracking that matches running side by side would overlap inside the engine.
    const StringMatcher matcher("`^(a|ab)*c(x|y)*$", kSimple);
    const std::string yes = std::string(40, 'a') + "abc" + std::string(20, 'x');
    // With 'd' in place of 'c' no split of the leading letters can succeed, so the engine has to
    // try its alternatives before it answers false. The other text matches once the group has
    // taken forty 'a' and then "ab".
    const std::string no = std::string(40, 'a') + "abd" + std::string(20, 'x');
    std::atomic<int> wrong = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back(
            [&]
            {
                for (int i = 0; i < 500; ++i)
                {
                    // Each thread only counts its wrong answers, which is why the counter is
                    // atomic; one check after the joins reports them.
                    if (!matcher.Match(yes.c_str()) || matcher.Match(no.c_str()))
                        ++wrong;
                }
            });
    }
    // The threads hold references to the locals above, so they must finish before those go out of
    // scope.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong, 0);
}

TEST(EscapePatternCharacters, EscapesTheSpecialCharacters)
{
    const struct
    {
        const char* text;
        // Null selects the default set. A given set replaces it: with "/" the text "a/b*" becomes
        // "a\/b*" and the star stays bare.
        const char* charsToEscape;
        const char* escaped;
    } cases[] = {
        {"a*b", nullptr, "a\\*b"},       {"~x", nullptr, "\\~x"},   {"x~", nullptr, "x~"},     {"a.b", nullptr, "a.b"},
        {"<1-5>", nullptr, "\\<1\\-5>"}, {"a=b", nullptr, "a\\=b"}, {"`x*", nullptr, "`x\\*"}, {"a/b*", "/", "a\\/b*"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EscapePatternCharacters(c.text, c.charsToEscape), c.escaped) << c.text;
}

// A text of random bytes, weighted towards the characters that mean something to patterns.
std::string RandomText(std::mt19937& random)
{
    static constexpr char kInteresting[] = "*?,.+\\[](){}^$|-=<>~`/ 09aZ\n";
    std::string text(std::uniform_int_distribution<size_t>(0, 12)(random), 'x');
    for (char& c : text)
    {
        // About half the characters come from the list, where the minus one leaves out its
        // terminating null. The rest lie between 1 and 255, never 0, because the text is passed on
        // as a C string and would be cut short.
        c = random() % 2 ? kInteresting[random() % (sizeof(kInteresting) - 1)] : static_cast<char>(1 + random() % 255);
    }
    // Escaping leaves a leading '`' as it is, so such a text would be read back as a raw
    // expression and could not be expected to match itself.
    if (!text.empty() && text[0] == '`')
        text[0] = 'q';
    return text;
}

// Makes one edit: inserts, erases or replaces a single byte. An empty text can only take an
// insertion, which also avoids a remainder by zero.
std::string NearMiss(const std::string& text, std::mt19937& random)
{
    std::string miss = text;
    const size_t position = text.empty() ? 0 : random() % text.size();
    switch (text.empty() ? 0 : random() % 3)
    {
        case 0: miss.insert(miss.begin() + static_cast<long>(position), static_cast<char>(1 + random() % 255)); break;
        case 1: miss.erase(position, 1); break;
        default: miss[position] = static_cast<char>(miss[position] == 'x' ? 'y' : 'x'); break;
    }
    return miss;
}

TEST(EscapePatternCharacters, EscapedTextMatchesItselfAndNoNearMiss)
{
    // The fixed seed repeats the same sequence on every run, so a failure can be reproduced.
    std::mt19937 random(20261228);
    for (int round = 0; round < 3000; ++round)
    {
        const std::string text = RandomText(random);
        const String escaped = EscapePatternCharacters(text.c_str());
        StringMatcher matcher;
        // Stops the test on failure, because a pattern that did not compile answers false and the
        // near misses would then pass for the wrong reason.
        ASSERT_OK(matcher.SetPattern(escaped, kSimple)) << "text '" << text << "'";
        EXPECT_TRUE(matcher.Match(text.c_str())) << "text '" << text << "' escaped '" << escaped.GetCharacters() << "'";
        for (int i = 0; i < 4; ++i)
        {
            const std::string miss = NearMiss(text, random);
            if (miss == text)
                continue;
            EXPECT_FALSE(matcher.Match(miss.c_str())) << "text '" << text << "' near miss '" << miss << "'";
        }
    }
}

} // namespace
} // namespace ostrum
