/*
 * Tests the text form of control point addresses, written by ToText and ToString and read by
 * SetFromString. Components become keywords or numbers, trailing zeros are dropped, and one-based
 * text shows plain numbers one higher while keywords stay as they are. The table tests read
 * through Parse, which also checks that a failed read changes nothing, and the last test sends
 * random addresses through both directions. A translator decides which keywords are known: the
 * default one has the names, the null one leaves only numbers.
 */
#include "zentcommon/controlpoints/AddressProtocolTranslator.h"
#include "zentcommon/controlpoints/ControlPointKeywords.h"

#include "support/AllocationCounter.h"
#include "support/StatusMatchers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace zentcommon
{
namespace
{

constexpr int16_t kInput = KeywordToken("Input");
constexpr int16_t kMatrixRow = KeywordToken("MatrixRow");
constexpr int16_t kPosition = KeywordToken("Position");
constexpr int16_t kLongest = KeywordToken("DelayIntegration");
// A keyword token without a name, so it is written as its number, 0x80D2 - 0x10000 = -32558, and
// is shifted in one-based text like a plain number.
constexpr int16_t kUnnamed = TokenFromCode(0x80D2);

ControlPointAddress Parse(const char* text, bool oneBased, status_t expected = kSuccess)
{
    // Starts with eight non-zero components, so that one which the text does not set and the parse
    // does not clear would show.
    ControlPointAddress address{1, 2, 3, 4, 5, 6, 7, 8};
    const ControlPointAddress before = address;
    EXPECT_EQ(address.SetFromString(text, oneBased), expected) << '"' << text << '"';
    if (expected.IsError())
    {
        EXPECT_EQ(address, before) << "a failed parse changed the address: \"" << text << '"';
    }
    return address;
}

TEST(AddressText, WritesAndReadsTheseForms)
{
    struct Case
    {
        ControlPointAddress address;
        bool oneBased;
        const char* text;
    };
    // In one-based text 32765 is written as 0 instead of going up by one, and 32767 becomes 32768,
    // past the 16-bit range. The last entry has eight words of 16 letters and seven blanks, 135
    // characters in all.
    const Case cases[] = {
        {{}, false, ""},
        {{}, true, ""},
        {{kInput, 5}, false, "Input 5"},
        {{kInput, 5}, true, "Input 6"},
        {{kInput, 32765}, true, "Input 0"},
        {{kInput, 32767}, true, "Input 32768"},
        {{kInput, 0, 0, 3}, false, "Input 0 0 3"},
        {{kInput, 0, 0, 3}, true, "Input 1 1 4"},
        {{kMatrixRow, kPosition, 7}, false, "MatrixRow Position 7"},
        {{kUnnamed, 2}, false, "-32558 2"},
        {{kUnnamed, 2}, true, "-32557 3"},
        {{-32557, -2}, true, "-32556 -1"},
        {{0, 0, 0, 0, 0, 0, 0, 1}, false, "0 0 0 0 0 0 0 1"},
        {{kLongest, kLongest, kLongest, kLongest, kLongest, kLongest, kLongest, kLongest},
         false,
         "DelayIntegration DelayIntegration DelayIntegration DelayIntegration DelayIntegration DelayIntegration "
         "DelayIntegration DelayIntegration"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.address.ToText(c.oneBased).View(), c.text);
        EXPECT_EQ(Parse(c.text, c.oneBased), c.address) << '"' << c.text << '"';
    }
}

TEST(AddressText, ComesAsAStringToo)
{
    const String text = (ControlPointAddress{kMatrixRow, kPosition, 7}).ToString(true);
    EXPECT_EQ(text, "MatrixRow Position 8");
    ControlPointAddress address;
    ASSERT_OK(address.SetFromString(text, true));
    EXPECT_EQ(address, (ControlPointAddress{kMatrixRow, kPosition, 7}));

    String keyword("old");
    EXPECT_OK(GetDefaultAddressProtocolTranslator().GetKeywordForToken(kPosition, keyword));
    EXPECT_EQ(keyword, "Position");
    // The failed lookups here must leave the keyword as it was, whichever translator reports them.
    EXPECT_EQ(GetDefaultAddressProtocolTranslator().GetKeywordForToken(kUnnamed, keyword), kBadArgument);
    EXPECT_EQ(GetNullAddressProtocolTranslator().GetKeywordForToken(kPosition, keyword), kUnimplemented);
    EXPECT_EQ(keyword, "Position");

    int16_t token = 7;
    EXPECT_OK(GetDefaultAddressProtocolTranslator().GetTokenForKeyword(String("POSITION"), token));
    EXPECT_EQ(token, kPosition);
    EXPECT_EQ(GetDefaultAddressProtocolTranslator().GetTokenForKeyword(String("Positions"), token), kDataNotFound);
    EXPECT_EQ(token, kPosition);
}

TEST(AddressText, OneBasedMinusOneAndTheZeroIndexBothPrintZero)
{
    EXPECT_EQ((ControlPointAddress{kInput, -1}).ToText(true).View(), "Input 0");
    EXPECT_EQ(Parse("Input 0", true), (ControlPointAddress{kInput, 32765}));
}

TEST(AddressText, ReadsWordsTheWayTheGrammarSays)
{
    struct Case
    {
        const char* text;
        bool oneBased;
        ControlPointAddress expected;
    };
    // Numbers are cut to 16 bits: 65536 becomes 0, which one-based text reads as 32765, and 65537
    // becomes 1, so index 0. -99999999999 is first clamped to -2147483648, whose low 16 bits are
    // 0. A number ends at the first character that is no digit, and nothing after the eighth
    // component is looked at.
    const Case cases[] = {
        {"input,6", true, {kInput, 5}},
        {"  INPUT \t 6\r\n", true, {kInput, 5}},
        {"Input,  6", true, {kInput, 5}},
        {"Input, 6, ", true, {kInput, 5}}, // a blank after the last comma leaves no empty word
        {"12abc", false, {12}},
        {"-3", false, {-3}},
        {"-3", true, {-4}},
        {"-", false, {0}},
        {"65536", false, {0}},
        {"65536", true, {32765}},
        {"65537", true, {0}},
        {"32768", true, {32767}},
        {"99999999999", false, {-1}}, // clamped to the largest int32 before it is cut to 16 bits
        {"-99999999999", false, {0}},
        {"1 2 3 4 5 6 7 8 9 nonsense", false, {1, 2, 3, 4, 5, 6, 7, 8}},
        {"1 2 3 4 5 6 7 8,,", false, {1, 2, 3, 4, 5, 6, 7, 8}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Parse(c.text, c.oneBased), c.expected) << '"' << c.text << '"';
}

TEST(AddressText, RefusesWordsThatAreNeitherKeywordNorNumber)
{
    // Blanks may follow a comma but not precede it, a comma at the very end leaves an empty word,
    // and a vertical tab is no separator.
    for (const char* text :
         {"Input ,6", "Input,,6", ",Input 6", "Input 6,", ",", "Inputs 6", "Input +6", "Input x6", "Input \v6"})
        Parse(text, true, kBadArgument);
}

TEST(AddressText, ALongTextThatCannotBeCopiedIsNoEmptyAddress)
{
    const String text = String("Input").PaddedTo(200, true) + "5";
    ControlPointAddress address{kMatrixRow};
    // Armed after the text is built, because building it allocates too. An empty text is a valid
    // all-zero address, so a failed copy must not be read as one.
    support::AllocationCounter counter;
    counter.FailAfter(0);
    EXPECT_EQ(address.SetFromString(text, false), kOutOfMemory);
    EXPECT_EQ(address, ControlPointAddress{kMatrixRow});
}

TEST(AddressText, TheNullTranslatorKnowsOnlyNumbers)
{
    const auto& null = GetNullAddressProtocolTranslator();
    EXPECT_EQ((ControlPointAddress{kInput, 5}).ToText(false, &null).View(), "-32758 5");
    ControlPointAddress address;
    EXPECT_EQ(address.SetFromString("Input 5", false, &null), kBadArgument);
    EXPECT_OK(address.SetFromString("-32758 5", false, &null));
    EXPECT_EQ(address, (ControlPointAddress{kInput, 5}));

    const char* fallback = "none";
    // Compares pointers: the caller gets back the very fallback it passed in.
    EXPECT_EQ(null.GetKeywordString(kInput, fallback), fallback);
    EXPECT_STREQ(GetDefaultAddressProtocolTranslator().GetKeywordString(kInput, fallback), "Input");
    EXPECT_EQ(GetDefaultAddressProtocolTranslator().GetKeywordString(kUnnamed, fallback), fallback);
}

/// Zeros, keyword tokens (the unnamed one among them) and numbers of the whole range, in random order.
ControlPointAddress RandomAddress(std::mt19937& random)
{
    std::uniform_int_distribution<int> kind(0, 3);
    // The upper bound is inclusive, which adds the token just past the last name.
    std::uniform_int_distribution<int> keyword(0, static_cast<int>(kNumKeywordNames));
    std::uniform_int_distribution<int> number(-32768, 32767);
    ControlPointAddress address;
    const int length = std::uniform_int_distribution<int>(0, 8)(random);
    for (int i = 0; i < length; ++i)
    {
        // Kinds 2 and 3 both fall to the default, so plain numbers get half of the draws.
        switch (kind(random))
        {
            case 0: address[i] = 0; break;
            case 1: address[i] = static_cast<int16_t>(kFirstKeywordToken + keyword(random)); break;
            default: address[i] = static_cast<int16_t>(number(random)); break;
        }
    }
    return address;
}

TEST(AddressText, RandomAddressesSurviveTextInBothBases)
{
    std::mt19937 random(20261228);
    for (int round = 0; round < 20000; ++round)
    {
        const ControlPointAddress address = RandomAddress(random);
        for (const bool oneBased : {false, true})
        {
            ControlPointAddress expected = address;
            // One-based text cannot tell -1 from 32765: both are written as 0 and come back as
            // 32765.
            if (oneBased)
                std::replace(expected.components.begin(), expected.components.end(), int16_t{-1}, int16_t{32765});
            const AddressText text = address.ToText(oneBased);
            ControlPointAddress parsed;
            ASSERT_OK(parsed.SetFromString(text.CStr(), oneBased)) << text.View();
            ASSERT_EQ(parsed, expected) << text.View() << (oneBased ? " (one-based)" : "");
        }
    }
}

} // namespace
} // namespace zentcommon
