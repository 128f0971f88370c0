/*
 * Checks the comparison and the prefix test that ignore the case of ASCII letters, the first from
 * a table of pairs and the second by single calls.
 */
#include "ostrum/base/Ascii.h"

#include <gtest/gtest.h>

#include <string_view>

namespace ostrum
{
namespace
{

TEST(AsciiCase, ComparesLettersWithoutTheirCaseAndEveryOtherByteAsItIs)
{
    struct Case
    {
        std::string_view a;
        std::string_view b;
        bool equal;
    };
    // "@" and "`" differ by 0x20 just as "A" and "a" do, so a comparison that merely masked that
    // bit would fail here. The last pair states its length of 3, since a view made from the bare
    // literal would end at the NUL.
    const Case cases[] = {
        {"", "", true},
        {"Frames", "fRAMES", true},
        {"Frames", "Frame", false},
        {"a1-B", "A1-b", true},
        {"@", "`", false}, // neighbours of the letters do not fold
        {"[", "{", false},
        {"\xC3\xA9", "\xC3\x89", false}, // bytes above 127 are not letters
        {std::string_view("a\0b", 3), std::string_view("A\0B", 3), true},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(EqualsIgnoringCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
        // The swapped order must give the same answer, which matters most where one text is
        // shorter.
        EXPECT_EQ(EqualsIgnoringCase(c.b, c.a), c.equal) << c.b << " / " << c.a;
    }
}

TEST(AsciiCase, APrefixIsMatchedWithoutItsCaseAndNeverLongerThanTheText)
{
    EXPECT_TRUE(StartsWithIgnoringCase("Drop frame", "DROP"));
    EXPECT_TRUE(StartsWithIgnoringCase("Drop", ""));
    EXPECT_TRUE(StartsWithIgnoringCase("Drop", "drop"));
    EXPECT_FALSE(StartsWithIgnoringCase("Dro", "drop"));
    EXPECT_FALSE(StartsWithIgnoringCase("Drip", "dro"));
}

} // namespace
} // namespace ostrum
