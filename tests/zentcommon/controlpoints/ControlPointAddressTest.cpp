/*
 * Tests the keyword tokens and the address type built on them. An address is eight 16-bit
 * components, and a component counts as a keyword or as an index by its value alone, with the
 * keyword tokens at the bottom of the negative range. Compare, GetIndex and KeywordsMatch rest on
 * that split, while the functions that shift, insert and remove move components without regard to
 * their kind.
 */
#include "zentcommon/controlpoints/ControlPointAddress.h"

#include "zentcommon/controlpoints/ControlPointKeywords.h"

#include <gtest/gtest.h>

#include <limits>

namespace zentcommon
{
namespace
{

constexpr int16_t kInput = KeywordToken("Input");
constexpr int16_t kOutput = KeywordToken("Output");
constexpr int16_t kLevel = KeywordToken("Level");
constexpr int16_t kUnnamed = TokenFromCode(0x80D2);

TEST(ControlPointKeywords, TokensAreNegativeAndFoundInAnyLetterCase)
{
    static_assert(kInput == TokenFromCode(0x800A) && CodeOfToken(kInput) == 0x800A);
    static_assert(KeywordToken("Angle") == TokenFromCode(0x80D1));
    EXPECT_EQ(FindKeywordToken("mAtRiXrOw"), TokenFromCode(0x80AA));
    EXPECT_EQ(FindKeywordToken("MINIMUM"), kFirstKeywordToken);
    EXPECT_EQ(FindKeywordToken("Inputs"), std::nullopt);
    EXPECT_EQ(FindKeywordToken(""), std::nullopt);
    EXPECT_EQ(KeywordName(kUnnamed), "");
    EXPECT_EQ(KeywordName(0), "");
    // 0x80D2 has no name but still counts as a keyword; the value after it, -32557, is a plain
    // number.
    EXPECT_TRUE(IsKeywordToken(kUnnamed));
    EXPECT_FALSE(IsKeywordToken(kUnnamed + 1));

    // A token is the first token plus the name's position in the table, so reordering the names
    // would change the tokens.
    for (size_t i = 0; i < kNumKeywordNames; ++i)
        EXPECT_EQ(FindKeywordToken(ControlPointKeywordNames[i]), kFirstKeywordToken + static_cast<int>(i)) << i;
}

TEST(ControlPointAddress, OrdersBySecondIndexThenFirstWithinASharedKeywordPrefix)
{
    struct Case
    {
        ControlPointAddress a, b;
        int expected;
    };
    // In the last entry the indices are 1, 9 against 2, 3, and 9 > 3 decides. Were the unnamed
    // token taken as a number, it would be the first index, and 1 against 2 would give -1.
    const Case cases[] = {
        {{kInput, 1, 9}, {kInput, 2, 3}, 1},       // the second index decides first
        {{kInput, 2, 3}, {kInput, 1, 3}, 1},       // then the first
        {{kInput, 1, 2, 3}, {kInput, 1, 2, 4}, 0}, // a third index is not looked at
        {{kInput, 5}, {kInput, kLevel, 5}, 1},     // prefixes differ: component by component
        {{kInput, 5}, {kOutput, 0}, -1},           // keyword tokens compare as negative numbers
        {{kInput, -3}, {kInput, 0}, -1},           // negative indices are numbers
        {{1, 9}, {2, 3}, 1},                       // no keyword prefix: still index 1 before index 0
        {{kInput, kLevel, kInput, kLevel, kInput, kLevel, kInput, 1},
         {kInput, kLevel, kInput, kLevel, kInput, kLevel, kInput, 2},
         -1},
        {{kUnnamed, 1, 9}, {kUnnamed, 2, 3}, 1}, // 0x80D2 counts as a keyword
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.a.Compare(c.b), c.expected) << c.a.ToText(false).View() << " / " << c.b.ToText(false).View();
        EXPECT_EQ(c.b.Compare(c.a), -c.expected) << c.a.ToText(false).View() << " / " << c.b.ToText(false).View();
    }
    // Compare gives 0 for these two although they differ, so a 0 from it must not be taken for
    // equality.
    EXPECT_NE((ControlPointAddress{kInput, 1, 2, 3}), (ControlPointAddress{kInput, 1, 2, 4}));
}

TEST(ControlPointAddress, ClassifiesKeywordsAndIndices)
{
    const ControlPointAddress inputFive{kInput, 5};
    EXPECT_EQ(inputFive.GetNumKeywords(), 1);
    EXPECT_EQ(inputFive.GetIndex(0), 5);
    EXPECT_EQ(inputFive.GetIndex(1, -7), 0); // trailing zeros are indices
    EXPECT_EQ(inputFive.GetIndex(6, -7), 0);
    // One keyword leaves seven indices, 0 to 6, so asking for index 7 gives the fallback.
    EXPECT_EQ(inputFive.GetIndex(7, -7), -7);
    EXPECT_EQ((ControlPointAddress{3, kInput, 4}).GetIndex(1), 4); // indices are found wherever they stand
    EXPECT_EQ((ControlPointAddress{kInput, kUnnamed, -32557}).GetNumKeywords(), 2);

    ControlPointAddress allKeywords;
    allKeywords.components.fill(kLevel);
    EXPECT_EQ(allKeywords.GetNumKeywords(), 8);
    EXPECT_EQ(allKeywords.GetIndex(0, 42), 42);

    EXPECT_TRUE((ControlPointAddress{kInput, kLevel, 1}).KeywordsMatch({kInput, kLevel, 7, 3}));
    EXPECT_FALSE((ControlPointAddress{kInput, kLevel, 1}).KeywordsMatch({kInput, 1}));
    EXPECT_FALSE((ControlPointAddress{kInput, kLevel}).KeywordsMatch({kInput, kUnnamed}));
    EXPECT_TRUE((ControlPointAddress{1, 2}).KeywordsMatch({}));

    // The hash is the plain sum of the components as an unsigned number, so -1 and 1 cancel out.
    EXPECT_EQ((ControlPointAddress{-1, 1}).HashCode(), 0u);
    EXPECT_EQ((ControlPointAddress{kInput, 5}).HashCode(), static_cast<uint32_t>(-32758 + 5));
}

TEST(ControlPointAddress, ShiftsInsertsAndRemovesComponents)
{
    const ControlPointAddress full{1, 2, 3, 4, 5, 6, 7, 8};
    struct Case
    {
        int shiftLeft;
        ControlPointAddress expected;
    };
    const Case shifts[] = {
        {0, full},  {1, {2, 3, 4, 5, 6, 7, 8, 0}},  {7, {8}}, {8, {}},
        {1000, {}}, {-2, {0, 0, 1, 2, 3, 4, 5, 6}}, {-8, {}}, {std::numeric_limits<int>::min(), {}},
    };
    for (const Case& c : shifts)
    {
        EXPECT_EQ(ControlPointAddress::ShiftedCopy(full, c.shiftLeft), c.expected) << c.shiftLeft;
        // Negating the smallest int overflows, so the mirrored call is left out here and
        // ShiftRight gets that value directly below.
        if (c.shiftLeft == std::numeric_limits<int>::min())
            continue;
        ControlPointAddress right = full;
        right.ShiftRight(-c.shiftLeft);
        EXPECT_EQ(right, c.expected) << c.shiftLeft;
    }
    ControlPointAddress right = full;
    right.ShiftRight(std::numeric_limits<int>::min());
    EXPECT_EQ(right, ControlPointAddress{});

    // Takes a position, then a value; the component pushed past the end is lost, and position 8
    // lies outside and changes nothing.
    EXPECT_EQ(full.WithComponentInserted(0, 9), (ControlPointAddress{9, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(full.WithComponentInserted(7, 9), (ControlPointAddress{1, 2, 3, 4, 5, 6, 7, 9}));
    EXPECT_EQ(full.WithComponentInserted(8, 9), full);
    // Takes a value and not a position: 3 removes the component that equals 3, not the one at
    // position 3, which is 4. Only the first match goes, and a value that is absent changes
    // nothing.
    EXPECT_EQ(full.WithComponentRemoved(3), (ControlPointAddress{1, 2, 4, 5, 6, 7, 8, 0}));
    EXPECT_EQ(full.WithComponentRemoved(8), (ControlPointAddress{1, 2, 3, 4, 5, 6, 7, 0}));
    EXPECT_EQ(full.WithComponentRemoved(9), full);
    EXPECT_EQ((ControlPointAddress{kInput, kLevel, kLevel}).WithComponentRemoved(kLevel),
              (ControlPointAddress{kInput, kLevel}));
}

} // namespace
} // namespace zentcommon
