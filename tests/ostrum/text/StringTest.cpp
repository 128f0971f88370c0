/*
 * Checks a string class that keeps up to seven characters inline and longer texts on the heap. The
 * first tests fix when it allocates, how much slack it takes and when a block is kept or released.
 * Others pass the string itself or its own characters as arguments, or make allocations fail to
 * see what is left behind. The rest are mostly tables of inputs and results for searching,
 * replacing, comparing and template filling. Tests that force failures build their long texts
 * before they arm the counter.
 */
#include "ostrum/text/String.h"

#include "support/AllocationCounter.h"
#include "support/CommaLocale.h"
#include "support/StatusMatchers.h"
#include "support/TextPrinters.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>

namespace ostrum
{

namespace
{

using support::AllocationCounter;

constexpr uint32_t kNoLimit = String::kNoLimit;

/// A text of `length` characters that differ from their neighbours, so that a misplaced copy shows.
String Sample(uint32_t length)
{
    // Built in a std::string and copied over once, so that the sample does not depend on the
    // appending under test.
    std::string text;
    for (uint32_t i = 0; i < length; ++i)
        text += static_cast<char>('a' + i % 26);
    return String(text.c_str());
}

// Storage.

TEST(String, StaysInlineUpToSevenCharactersAndThenGrowsWithSlack)
{
    // Seven appends, a copy and an assignment must not touch the heap: seven characters and the
    // terminator fill the 8 inline bytes.
    AllocationCounter counter;
    String text;
    for (char c = 'a'; c < 'h'; ++c)
        text += c;
    const String copy(text);
    String assigned;
    assigned = copy;
    EXPECT_EQ(counter.GetCount(), 0u);
    EXPECT_EQ(text.GetBufferSize(), 8u);
    EXPECT_EQ(assigned, "abcdefg");

    // The eighth character needs 9 bytes and gets 16. The next growth comes with the sixteenth,
    // which needs 17 bytes and gets 24, so the eight appends below cost one more allocation.
    text += 'h';
    EXPECT_EQ(text.GetBufferSize(), 16u);
    for (char c = 'i'; c <= 'p'; ++c)
        text += c;
    EXPECT_EQ(text.GetBufferSize(), 24u);
    EXPECT_EQ(text, "abcdefghijklmnop");
    EXPECT_EQ(counter.GetCount(), 2u);
}

TEST(String, GrowsByTheSlackRule)
{
    // The rows fit three ranges. Up to 31 bytes, a request gets 7 more: 10 gives 17. From 32 to
    // 1025 it becomes the smallest power of two not below 2 * (request - 1): 33 gives 64, while 34
    // needs 66 and gives 128. From 1026 on it is a multiple of 4096 less 12 that is larger than
    // the request, so 4083 gives 4084 but 4084 gives 8180.
    const struct
    {
        uint32_t requested;
        uint32_t expected;
    } cases[] = {{9, 16},      {10, 17},     {31, 38},     {32, 64},     {33, 64},     {34, 128},    {64, 128},
                 {1024, 2048}, {1025, 2048}, {1026, 4084}, {4083, 4084}, {4084, 8180}, {8180, 12276}};
    for (const auto& c : cases)
    {
        String text("x");
        // The second argument keeps the text and the third permits a smaller buffer. The string
        // holds a character because an empty one would get no slack.
        ASSERT_OK(text.EnsureBufferSize(c.requested, true, false));
        EXPECT_EQ(text.GetBufferSize(), c.expected) << c.requested;
        EXPECT_EQ(text, "x");
    }

    // An empty inline string gets exactly what it asks for.
    String empty;
    ASSERT_OK(empty.EnsureBufferSize(100, true, false));
    EXPECT_EQ(empty.GetBufferSize(), 100u);
}

TEST(String, ShrinkingCutsTheTextAndItsLength)
{
    String heap = Sample(26);
    // Shrinking takes the size as given, without slack: 10 bytes hold 9 characters and the
    // terminator.
    ASSERT_OK(heap.EnsureBufferSize(10, true, true));
    EXPECT_EQ(heap.GetBufferSize(), 10u);
    EXPECT_EQ(heap.Length(), 9u);
    EXPECT_EQ(heap, "abcdefghi");
    // Appending shows that the stored length was cut along with the text; with a stale length the
    // Z would land behind the old end.
    heap += 'Z';
    EXPECT_EQ(heap, "abcdefghiZ");

    // 5 bytes fit inline, so the buffer becomes the 8 inline ones, yet the text is cut to the 4
    // characters that 5 bytes can hold.
    ASSERT_OK(heap.EnsureBufferSize(5, true, true));
    EXPECT_EQ(heap.GetBufferSize(), 8u);
    EXPECT_EQ(heap, "abcd");

    String dropped = Sample(20);
    ASSERT_OK(dropped.EnsureBufferSize(64, false, false));
    EXPECT_EQ(dropped, "");
    ASSERT_OK(dropped.EnsureBufferSize(0, false, true));
    EXPECT_EQ(dropped.GetBufferSize(), 8u);
}

TEST(String, SetsFromPartsOfTexts)
{
    String text;
    ASSERT_OK(text.SetFromCString("abcdef", 3));
    EXPECT_EQ(text, "abc");
    // The range is half open, from 2 up to but not including 4. One that ends before it begins
    // gives an empty text.
    ASSERT_OK(text.SetFromString(String("abcdef"), 2, 4));
    EXPECT_EQ(text, "cd");
    ASSERT_OK(text.SetFromString(String("abcdef"), 4, 2));
    EXPECT_EQ(text, "");
    ASSERT_OK(text.SetFromString(String("abcdef"), 4));
    EXPECT_EQ(text, "ef");

    // Emptying by a C string keeps the block; an empty range releases it.
    String heap = Sample(30);
    ASSERT_OK(heap.SetFromCString(nullptr));
    EXPECT_EQ(heap, "");
    // 30 characters and the terminator; making a string from a C string takes no slack.
    EXPECT_EQ(heap.GetBufferSize(), 31u);
    ASSERT_OK(heap.SetFromCString("abc", 0));
    EXPECT_EQ(heap.GetBufferSize(), 31u);
    ASSERT_OK(heap.SetFromString(heap, 3, 3));
    EXPECT_EQ(heap.GetBufferSize(), 8u);
}

TEST(String, MovesBySwapping)
{
    const String original = Sample(20);
    String a = original;
    String b("short");
    AllocationCounter counter;
    // b takes the long text and leaves "short" in a. Then c starts empty and swaps with b, which
    // ends up empty. The heap block only changes hands, so nothing is allocated.
    b = std::move(a);
    const String c(std::move(b));
    EXPECT_EQ(counter.GetCount(), 0u);
    // NOLINTNEXTLINE(bugprone-use-after-move,clang-analyzer-cplusplus.Move): a move swaps, which is the test
    EXPECT_EQ(a.View(), "short");
    // NOLINTNEXTLINE(bugprone-use-after-move,clang-analyzer-cplusplus.Move): a move swaps, which is the test
    EXPECT_EQ(b.View(), "");
    EXPECT_EQ(c, original);
}

// Arguments that are the string itself or lie in it.

TEST(String, AcceptsItselfAndItsOwnCharactersAsArguments)
{
    // 3 characters lie inline and 20 on the heap, so the cases built on the sample run against
    // both kinds of storage.
    for (const uint32_t length : {3u, 20u})
    {
        const String original = Sample(length);
        // Expected results come from this separate std::string, which no change to the text can
        // reach.
        const std::string expected(original.View());
        SCOPED_TRACE(length);

        String text = original;
        text += text;
        EXPECT_EQ(text.View(), expected + expected);

        text = original;
        text += text.GetCharacters() + 1; // grows, which moves the characters
        EXPECT_EQ(text.View(), expected + expected.substr(1));

        text = original;
        // Source and target overlap: the characters move to the front of the buffer they are read
        // from.
        ASSERT_OK(text.SetFromCString(text.GetCharacters() + 2));
        EXPECT_EQ(text.View(), expected.substr(2));

        text = original;
        ASSERT_OK(text.SetFromString(text, 1, 3));
        EXPECT_EQ(text.View(), expected.substr(1, 2));

        text = original;
        text = text;
        EXPECT_EQ(text, original);

        text = original;
        text -= text;
        EXPECT_EQ(text, "");

        text = original;
        EXPECT_EQ(text.WithAppended(text, 2).View(), expected + expected + expected);
        EXPECT_EQ(text.WithPrepended(text.GetCharacters() + 1).View(), expected.substr(1) + expected);
        EXPECT_EQ(text.AppendWithSeparator(text, ", ").View(), expected + ", " + expected);

        EXPECT_EQ(text.Replace(text, String("new")), 1);
        EXPECT_EQ(text, "new");

        text = String("a-a");
        // The replacement counts as it was before the call: a, then a-a for the hyphen, then a
        // gives aa-aa.
        EXPECT_EQ(text.Replace(String("-"), text), 1);
        EXPECT_EQ(text, "aa-aa");

        text = String("[%1]");
        EXPECT_EQ(text.Arg(text), "[[%1]]");
    }
}

// Out of memory.

TEST(String, ReportsEveryFailedAllocationAndKeepsItsText)
{
    const String longText = Sample(40);
    const String original = Sample(20);
    const std::string shrunk = "-" + std::string(original.View().substr(3));
    String text("keep me");
    String heap = original;
    AllocationCounter counter;
    // From here on the very next allocation fails, so everything that needs the heap is built
    // above.
    counter.FailAfter(0);

    EXPECT_EQ(text.SetFromCString(longText.GetCharacters()), kOutOfMemory);
    EXPECT_EQ(text.SetFromString(longText, 1), kOutOfMemory);
    EXPECT_EQ(text.EnsureBufferSize(100, true, false), kOutOfMemory);
    // A failed append shows here only in the text staying as it was. The removal further down
    // needs no storage and goes through, which is why the text ends as "keep ".
    text += longText;
    text += "an appended text";
    heap += '!';
    text -= String("me");
    EXPECT_EQ(text, "keep ");
    EXPECT_EQ(heap, original);

    // -1 tells a failed replacement from 0, which means that nothing was replaced.
    EXPECT_EQ(heap.Replace(String("a"), String("xyz")), -1);
    EXPECT_EQ(heap, original);
    EXPECT_EQ(heap.Replace(String("abc"), String("-")), 1); // shrinking needs no storage
    EXPECT_EQ(heap.View(), shrunk);

    // Copies come out empty, and say so.
    const String copy(longText);
    EXPECT_TRUE(CopyFailed(copy, longText));
    String assigned("old");
    // Unlike SetFromString, which kept the old text above, a failed assignment empties its target.
    assigned = longText;
    EXPECT_EQ(assigned, "");
    EXPECT_EQ(longText.WithAppended("x"), "");
    EXPECT_EQ(longText + longText, "");
    EXPECT_EQ(longText.ToUpperCase(), "");
    EXPECT_EQ(String("%1").Arg(longText), "");
    EXPECT_EQ(String("%1%2").Args(longText, String("b")), "");
    // Short texts stay inline, so their copies succeed even now.
    EXPECT_FALSE(CopyFailed(String("short"), String("short")));
}

TEST(String, GivesTheLimitAsDistanceWithoutStorageForItsRow)
{
    const String longText = Sample(300);
    AllocationCounter counter;
    counter.FailAfter(0);
    // The two texts are equal and so 0 apart, but without storage the answer falls back to the
    // limit.
    EXPECT_EQ(longText.EditDistanceTo(longText, 7), 7u);
}

TEST(String, ReplacedAllGivesTheUnchangedCopyWhenTheResultDoesNotFit)
{
    const String text = Sample(20);
    AllocationCounter counter;
    // One allocation goes through, for the copy of the 20 characters; the next, for the 22 of the
    // result, fails.
    counter.FailAfter(1);
    EXPECT_EQ(text.ReplacedAll(String("a"), String("xyz")), text);
}

// Appending, removing, copies with a change.

TEST(String, RemovesTheLastOccurrence)
{
    // A text to remove that is empty, absent or longer than the string changes nothing. When it
    // lies in the middle, as in xaby, the rest closes up.
    const struct
    {
        const char* text;
        const char* removed;
        const char* expected;
    } cases[] = {{"abXab", "ab", "abX"}, {"ab", "ab", ""},     {"ab", "abc", "ab"},
                 {"ab", "", "ab"},       {"xaby", "ab", "xy"}, {"abc", "d", "abc"}};
    for (const auto& c : cases)
    {
        String text(c.text);
        text -= String(c.removed);
        EXPECT_EQ(text, c.expected) << c.text << " - " << c.removed;
    }
}

TEST(String, JoinsWithASeparatorOnlyWhereNeeded)
{
    // No separator is added when the left side already ends with it or the word begins with it in
    // full. A lone comma is just part of ", ", so "," and "x" give ",, x".
    const struct
    {
        const char* text;
        const char* word;
        const char* expected;
    } cases[] = {{"", "x", "x"},       {"a", "x", "a, x"}, {"a, ", "x", "a, x"},
                 {"a", ", x", "a, x"}, {"a", "", "a"},     {",", "x", ",, x"}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(String(c.text).AppendWithSeparator(c.word, ", "), c.expected) << c.text << " + " << c.word;
        EXPECT_EQ(String(c.text).AppendWithSeparator(String(c.word), ", "), c.expected);
    }
    // A null word leaves the text alone, and a null separator joins the two directly.
    EXPECT_EQ(String("a").AppendWithSeparator(nullptr, ", "), "a");
    EXPECT_EQ(String("a").AppendWithSeparator("b", nullptr), "ab");
}

TEST(String, MakesChangedCopies)
{
    // The flag picks the side: false pads in front, true behind. A text longer than the width is
    // not cut.
    EXPECT_EQ(String("42").PaddedTo(5, false, '0'), "00042");
    EXPECT_EQ(String("42").PaddedTo(4, true), "42  ");
    EXPECT_EQ(String("123456").PaddedTo(5, false, '0'), "123456");
    EXPECT_EQ(String("ab").WithPrepended("-", 3), "---ab");
    EXPECT_EQ(String("ab").WithAppended(String("12"), 0), "ab");
    EXPECT_EQ(String("ab").WithAppended(nullptr, 4), "ab");
    // Case changes touch ASCII letters and leave other bytes alone; 0xC4 and 0xE4 would be a pair
    // in Latin-1.
    EXPECT_EQ(String("Mixed Case 9\xC4").ToLowerCase(), "mixed case 9\xC4");
    EXPECT_EQ(String("Mixed Case 9\xE4").ToUpperCase(), "MIXED CASE 9\xE4");
    EXPECT_EQ(String("ab") + String("cd") + "ef" + 'g', "abcdefg");
    EXPECT_EQ("<" + String("x"), "<x");
}

TEST(String, TrimsBlanksTabsAndLineEndsOnly)
{
    // Vertical tab and form feed stay, though isspace counts them as white space.
    const struct
    {
        const char* text;
        const char* expected;
    } cases[] = {{" \t\r\nab c\r\n ", "ab c"}, {" \t\n\r ", ""}, {"", ""}, {"\vx\f", "\vx\f"}, {"x", "x"}};
    for (const auto& c : cases)
        EXPECT_EQ(String(c.text).Trim(), c.expected) << c.text;
}

TEST(String, RemovesASuffixCharacterUpToALimit)
{
    const String path("dir\\\\");
    EXPECT_EQ(path.WithoutSuffix('\\', 1), "dir\\");
    // A limit of 0 means no limit here, whereas a maxCount of 0 makes Replace change nothing.
    EXPECT_EQ(path.WithoutSuffix('\\', 0), "dir");
    EXPECT_EQ(path.WithoutSuffix('\\'), "dir");
    EXPECT_EQ(String("\\\\").WithoutSuffix('\\'), "");
    EXPECT_EQ(path.WithoutSuffix('r'), path);
}

// Searching, replacing, comparing.

TEST(String, FindsAndCountsIgnoringCase)
{
    const String hello("hello");
    EXPECT_EQ(hello.IndexOfIgnoreCase("LO"), 3);
    EXPECT_EQ(hello.IndexOfIgnoreCase(String("LO"), 4), -1);
    EXPECT_EQ(hello.IndexOfIgnoreCase("LO", 5), -1);
    // An empty text is found at the index where the search starts; a null one is not found.
    EXPECT_EQ(hello.IndexOfIgnoreCase("", 2), 2);
    EXPECT_EQ(hello.IndexOfIgnoreCase(nullptr, 5), -1);
    EXPECT_EQ(hello.IndexOfIgnoreCase("hellos"), -1);
    EXPECT_EQ(hello.IndexOfIgnoreCase('L'), 2);
    EXPECT_EQ(hello.IndexOfIgnoreCase('L', 4), -1);
    EXPECT_EQ(String("a.b").IndexOfIgnoreCase('.'), 1);

    // Occurrences do not overlap: aaaa holds aa at 0 and 2, and from index 1 on just once. An
    // empty text counts 0.
    EXPECT_EQ(String("aaaa").CountOccurrences(String("aa")), 2u);
    EXPECT_EQ(String("aaaa").CountOccurrences(String("aa"), 1), 1u);
    EXPECT_EQ(String("aaaa").CountOccurrences(String("")), 0u);
    EXPECT_EQ(String("abcabc").CountOccurrences('b', 2), 1u);
    EXPECT_EQ(String("abc").CountOccurrences('b', 3), 0u);

    EXPECT_TRUE(String("Name").EqualsIgnoreCase(String("nAME")));
    EXPECT_FALSE(String("Name").EqualsIgnoreCase(String("Names")));
    EXPECT_TRUE(String("Name").StartsWithIgnoreCase(String("NA")));
    EXPECT_FALSE(String("Na").StartsWithIgnoreCase(String("NAME")));
    EXPECT_TRUE(String("path/").EndsWith('/'));
    // The terminator behind the last character is not part of the text.
    EXPECT_FALSE(String("").EndsWith('\0'));
    EXPECT_TRUE(String("abc").StartsWith(String("ab")));
    EXPECT_TRUE(String("abc").EndsWith(String("bc")));
}

TEST(String, ReplacesOccurrencesLeftToRight)
{
    // maxCount caps the replacements and fromIndex skips a prefix: aaa from index 1 keeps its
    // first a and becomes axyzxyz. A start at the end of the text, or an empty text to replace,
    // changes nothing.
    const struct
    {
        const char* text;
        const char* replaceMe;
        const char* withMe;
        uint32_t maxCount;
        uint32_t fromIndex;
        int32_t expectedCount;
        const char* expected;
    } cases[] = {
        {"aaaa", "aa", "b", kNoLimit, 0, 2, "bb"},
        {"aaa", "a", "xyz", 1, 0, 1, "xyzaa"},
        {"aaa", "a", "xyz", kNoLimit, 1, 2, "axyzxyz"},
        {"aaa", "a", "b", 0, 0, 0, "aaa"},
        {"aaa", "a", "b", kNoLimit, 3, 0, "aaa"},
        {"a-b-c", "-", "", kNoLimit, 0, 2, "abc"},
        {"one two two", "two", "2", kNoLimit, 0, 2, "one 2 2"},
        {"xyx", "x", "xx", kNoLimit, 0, 2, "xxyxx"}, // replaced text is not searched again
        {"abc", "b", "b", kNoLimit, 0, 1, "abc"},
        {"abc", "", "z", kNoLimit, 0, 0, "abc"},
        {"a long text with a b c", "a", "AAAA", kNoLimit, 0, 2, "AAAA long text with AAAA b c"},
    };
    for (const auto& c : cases)
    {
        String text(c.text);
        EXPECT_EQ(text.Replace(String(c.replaceMe), String(c.withMe), c.maxCount, c.fromIndex), c.expectedCount)
            << c.text << ": " << c.replaceMe << " -> " << c.withMe;
        EXPECT_EQ(text, c.expected);
        // The copying form has to agree with Replace on the text, though it gives no count.
        EXPECT_EQ(String(c.text).ReplacedAll(String(c.replaceMe), String(c.withMe), c.maxCount, c.fromIndex),
                  c.expected);
    }

    String bytes("a.b.c");
    EXPECT_EQ(bytes.Replace('.', '/', 1), 1u);
    EXPECT_EQ(bytes, "a/b.c");
    // Replacing a character with itself counts 0 here, whereas the String form above counts b for
    // b as 1.
    EXPECT_EQ(bytes.Replace('.', '.'), 0u);
    EXPECT_EQ(bytes.Replace('a', 'x', kNoLimit, 1), 0u);
}

TEST(String, ComparesAndHashesItsBytes)
{
    // An emptied string that once held a long text must equal one that never did, so the storage
    // does not enter the comparison.
    String heapEmpty = Sample(30);
    heapEmpty.Clear();
    EXPECT_EQ(heapEmpty, String());
    EXPECT_EQ(String(), "");
    EXPECT_EQ(String(), nullptr);
    EXPECT_NE(String("ab"), String("abc"));
    EXPECT_LT(String("ab"), String("abc"));
    // Bytes compare unsigned: 0xE0 is 224 and sorts after a, which is 97. CompareNumericAware puts
    // such bytes first instead.
    EXPECT_LT(String("a"), String("\xE0"));

    const String text = Sample(30);
    EXPECT_EQ(text.HashCode(), HashBytes(text.GetCharacters(), 30));
    EXPECT_EQ(String().HashCode(), HashBytes("", 0));
    // 29 % 26 is 3, which gives the fourth letter.
    EXPECT_EQ(text[29], 'd');
}

TEST(StringDeathTest, RefusesAnIndexAtTheEnd)
{
    const String text("abc");
    EXPECT_EQ(text[2], 'c');
    // Index 3 equals the length; the terminator cannot be read this way, and the attempt ends the
    // program.
    EXPECT_DEATH(static_cast<void>(text[3]), "");
}

TEST(CompareNumericAware, OrdersNumbersByValue)
{
    // Runs of digits compare as numbers, so 9 sorts before 10, unless a run starts with 0: in
    // v1.05 against v1.5 the digit 0 meets 5 and decides. Where two texts are equal in that order,
    // their plain bytes break the tie.
    const struct
    {
        const char* a;
        const char* b;
        bool ignoreCase;
        int32_t expected;
    } cases[] = {
        {"file9", "file10", false, -1},
        {"a2", "a10", false, -1},
        {"a", "b", false, -1},
        {"x1", "x01", false, 1},  // a run that starts with 0 compares digit by digit
        {"x 1", "x1", false, -1}, // equal in natural order; the blank decides
        {"ABC", "abc", true, -1}, // equal ignoring case; 'A' is the smaller byte
        {"ABC", "abd", true, -1},
        {"abc", "ABC", false, 1},
        {"abc", "abc", false, 0},
        {"a12b3", "a12b20", false, -1}, // equal runs go on to what follows
        {"a123", "a124", false, -1},
        {"a124", "a123x", false, 1},
        {"v1.05", "v1.5", false, -1},
        {"a\xE0", "a~", false, -1}, // other bytes compare signed
        {"", "", false, 0},
        {nullptr, "a", false, -1},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(CompareNumericAware(c.a, c.b, c.ignoreCase), c.expected) << c.a << " vs " << c.b;
        // Swapping the arguments has to flip the sign, as sorting by this order requires.
        EXPECT_EQ(CompareNumericAware(c.b, c.a, c.ignoreCase), -c.expected) << c.b << " vs " << c.a;
    }
}

TEST(String, MeasuresTheEditDistanceUpToALimit)
{
    // The result is the smaller of distance and limit: book to back takes 2 changes, but a limit
    // of 1 gives 1.
    const struct
    {
        const char* a;
        const char* b;
        uint32_t limit;
        uint32_t expected;
    } cases[] = {
        {"book", "back", kNoLimit, 2}, {"book", "back", 1, 1}, {"", "abc", kNoLimit, 3}, {"abc", "", 2, 2},
        {"abc", "xxabc", 4, 2},        {"abc", "xxabc", 3, 2}, {"abc", "xxabc", 2, 2},   {"kitten", "sitting", 99, 3},
        {"same", "same", 0, 0},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(String(c.a).EditDistanceTo(String(c.b), c.limit), c.expected) << c.a << " to " << c.b;
        EXPECT_EQ(String(c.b).EditDistanceTo(String(c.a), c.limit), c.expected) << c.b << " to " << c.a;
    }

    // Long texts take their row from the heap.
    const String longText = Sample(300);
    EXPECT_EQ(longText.EditDistanceTo(longText.WithAppended("xyz")), 3u);
    // No character matches, so one is replaced and 299 are removed.
    EXPECT_EQ(longText.EditDistanceTo(String("#")), 300u);
}

// Template filling.

TEST(String, FillsTheLowestToken)
{
    // One call fills the lowest number present, wherever its text occurs: in "%1 %10" the value a
    // also replaces the start of %10 and leaves a0. %01 and a lone % stay as they are.
    const struct
    {
        const char* pattern;
        const char* value;
        const char* expected;
    } cases[] = {
        {"%2 %1", "x", "%2 x"}, {"%2 x", "y", "y x"},         {"no token", "x", "no token"},
        {"%1%1", "ab", "abab"}, {"%1 %10", "a", "a a0"},      {"%01 %1", "z", "%01 z"},
        {"100%", "x", "100%"},  {"%3 and %2", "", "%3 and "}, {"%99999999999 %5", "x", "%99999999999 x"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(String(c.pattern).Arg(c.value), c.expected) << c.pattern;
        EXPECT_EQ(String(c.pattern).Arg(String(c.value)), c.expected) << c.pattern;
    }
    EXPECT_EQ(String("[%1]").Arg(static_cast<const char*>(nullptr)), "[]");

    // One template filled in turn.
    EXPECT_EQ(String("Name=[%1] Enabled=%2 Count=%3").Arg("eth0").Arg(true).Arg(7u),
              "Name=[eth0] Enabled=true Count=7");
}

TEST(String, FillsTwoTokensAtOnceWithoutReadingTheValues)
{
    // The values go to the two lowest numbers present, so %3 and %5 take them in that order, and a
    // value without a token is dropped. The row with %01 is an exception: its %2 stays unfilled,
    // just as with two fills in turn.
    const struct
    {
        const char* pattern;
        const char* first;
        const char* second;
        const char* expected;
    } cases[] = {
        // As two fills in turn, where the values hold no token.
        {"%1-%2", "a", "b", "a-b"},
        {"%2 %1 %2", "x", "y", "y x y"},
        {"%3 and %5", "", "b", " and b"},
        {"%1 %10 %2", "a", "b", "a a0 b"},
        {"%01 %1 %2", "z", "y", "%01 z %2"},
        {"100% %1 %", "a", "b", "100% a %"},
        {"only %1", "a", "b", "only a"},
        {"no token", "a", "b", "no token"},
        // A token in a value stays as it is.
        {"-%1,%2", "%1:6", "%1:12", "-%1:6,%1:12"},
        {"%1 %2", "%2", "%1", "%2 %1"},
        {"[%1]", "%1", "b", "[%1]"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(String(c.pattern).Args(String(c.first), String(c.second)), c.expected) << c.pattern;
        // Filling in turn agrees only while the values hold no token. Filling "-%1,%2" with "%1:6"
        // gives "-%1:6,%2", and the second fill would then replace the %1 that came from the
        // value.
        if (std::string_view(c.first).find('%') == std::string_view::npos &&
            std::string_view(c.second).find('%') == std::string_view::npos)
        {
            EXPECT_EQ(String(c.pattern).Arg(c.first).Arg(c.second), c.expected) << c.pattern;
        }
    }
    String text("%1%2");
    EXPECT_EQ(text.Args(text, text), "%1%2%1%2");
}

TEST(String, FillsNumbersOfEveryWidth)
{
    const String t("<%1>");
    // For a bool, "%s" prints the word while "%i" prints the number.
    EXPECT_EQ(t.Arg(true, "%s"), "<true>");
    EXPECT_EQ(t.Arg(false), "<false>");
    EXPECT_EQ(t.Arg(true, "%i"), "<1>");
    EXPECT_EQ(t.Arg(uint8_t{200}, "%u"), "<200>");
    EXPECT_EQ(t.Arg(int16_t{-5}, "%i"), "<-5>");
    EXPECT_EQ(t.Arg(uint16_t{65535}, "%u"), "<65535>");
    // The width counts the minus sign, so -7 already fills the two places and gets no zero.
    EXPECT_EQ(t.Arg(int32_t{-7}, "%02i"), "<-7>");
    EXPECT_EQ(t.Arg(int32_t{7}, "%06i"), "<000007>");
    EXPECT_EQ(t.Arg(std::numeric_limits<int32_t>::min(), "%i"), "<-2147483648>");
    EXPECT_EQ(t.Arg(UINT32_MAX, "%u"), "<4294967295>");
    EXPECT_EQ(t.Arg(std::numeric_limits<int64_t>::min(), "%lli"), "<-9223372036854775808>");
    EXPECT_EQ(t.Arg(UINT64_MAX, "%llu"), "<18446744073709551615>");

    // Without a format, whatever the integer type is called on this platform.
    EXPECT_EQ(t.Arg(-12), "<-12>");
    // int64_t is long on some platforms and long long on others, so both are tried besides the
    // fixed-width names.
    EXPECT_EQ(t.Arg(12L), "<12>");
    EXPECT_EQ(t.Arg(-12LL), "<-12>");
    EXPECT_EQ(t.Arg(12UL), "<12>");
    EXPECT_EQ(t.Arg(uint64_t{1} << 40), "<1099511627776>");
    EXPECT_EQ(t.Arg(int64_t{-1}), "<-1>");
    EXPECT_EQ(t.Arg(size_t{3}), "<3>");
    EXPECT_EQ(t.Arg(uint8_t{255}), "<255>");
    EXPECT_EQ(t.Arg(int16_t{-3}), "<-3>");
    EXPECT_EQ(t.Arg(5, nullptr), "<5>");
}

TEST(String, FillsFloatingPointNumbersWithoutTrailingZeros)
{
    // The value is rounded to maxDigits, then trailing zeros go until minDigits are left: 1.0004
    // with at most 3 digits is 1.000, which ends as 1, or as 1.0 when one digit is required. 1e-7
    // comes out as 0, not in exponent form.
    const struct
    {
        double value;
        uint32_t minDigits;
        uint32_t maxDigits;
        const char* expected;
    } cases[] = {
        {1.5, 0, kNoLimit, "1.5"},     {3.0, 0, kNoLimit, "3"},
        {2.5, 0, kNoLimit, "2.5"},     {0.25, 0, kNoLimit, "0.25"},
        {-90.5, 0, kNoLimit, "-90.5"}, {3.0, 2, kNoLimit, "3.00"},
        {1.25, 3, kNoLimit, "1.250"},  {1.23456, 0, 3, "1.235"},
        {1.0004, 0, 3, "1"},           {1.0004, 1, 3, "1.0"},
        {100.0, 0, kNoLimit, "100"},   {0.0, 0, kNoLimit, "0"},
        {1e-7, 0, kNoLimit, "0"},      {7.0, 0, 0, "7"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(String("%1").Arg(c.value, c.minDigits, c.maxDigits), c.expected) << c.value;
    EXPECT_EQ(String("%1").Arg(1.5f), "1.5");
}

TEST(String, FillsHugeNumbersInFull)
{
    const String text = String("[%1]").Arg(1e300);
    // 301 digits and the two brackets.
    ASSERT_EQ(text.Length(), 303u);
    EXPECT_EQ(text.View().substr(0, 5), "[1000");
    EXPECT_EQ(text.View().substr(301), "0]");

    const String padded = String("%1").Arg(1.0, 1000);
    // The digit 1, the point and 1000 zeros.
    EXPECT_EQ(padded.Length(), 1002u);
    EXPECT_EQ(padded.CountOccurrences('0'), 1000u);
}

TEST(String, PrintsAFullStopUnderAnyLocale)
{
    String text;
    String lower;
    {
        const support::CommaLocale comma;
        // Without such a locale the checks would pass and prove nothing, so the test is skipped.
        if (!comma.IsActive())
            GTEST_SKIP() << "no locale with a decimal comma can be had";
        // Both texts are made while the comma locale is alive and compared after its scope. Plain
        // printf would write 1,5 here.
        text = String("%1").Arg(1.5);
        lower = String("\xC4Q").ToLowerCase();
    }
    EXPECT_EQ(text, "1.5");
    EXPECT_EQ(lower, "\xC4q");
}

} // namespace
} // namespace ostrum
