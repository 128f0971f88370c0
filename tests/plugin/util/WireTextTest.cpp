/*
 * Checks that text from the wire becomes valid UTF-8, with well-formed sequences kept and each
 * byte outside them replaced by U+FFFD, which is EF BF BD in UTF-8.
 */
#include "util/WireText.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace
{

TEST(WireText, ReplacesEveryByteOutsideAWellFormedSequence)
{
    struct Case
    {
        std::string_view bytes;
        std::string_view utf8;
    };
    using namespace std::string_view_literals;
    // Replacement goes byte by byte, so the three bytes of the surrogate give three marks. The row
    // with the zero byte needs the sv suffix, as a plain literal would end at that byte.
    static constexpr Case kCases[] = {
        {"Stage left", "Stage left"},
        {"B\xC3\xBChne", "B\xC3\xBChne"},                                         // two-byte form
        {"\xE2\x82\xAC 5 \xF0\x9F\x8E\xB5", "\xE2\x82\xAC 5 \xF0\x9F\x8E\xB5"},   // three and four bytes
        {"B\xFChne", "B\xEF\xBF\xBDhne"},                                         // Latin-1
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                                 // overlong '/'
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},                 // a surrogate
        {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}, // beyond U+10FFFF
        {"end\xE2\x82", "end\xEF\xBF\xBD\xEF\xBF\xBD"},                           // cut short
        {"a\0b"sv, "a\xEF\xBF\xBD"
                   "b"},
    };
    for (const Case& c : kCases)
    {
        const juce::String text = textFromWire(c.bytes);
        EXPECT_EQ(std::string(text.toRawUTF8()), std::string(c.utf8)) << c.bytes;
        // The -1 sets no length limit, so the check runs to the terminator.
        EXPECT_TRUE(juce::CharPointer_UTF8::isValidString(text.toRawUTF8(), -1));
    }
}

} // namespace
