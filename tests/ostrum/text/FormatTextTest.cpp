/*
 * Compares FormatText with the C library's snprintf over many formats and values, then checks
 * truncation and the number parsers. ExpectAsTheCLibrary formats the same arguments both ways and
 * compares the text and the returned length. The parser table shows where ParseInt64,
 * StringToInt64 and ParseDouble differ on the same input.
 */
#include "ostrum/text/FormatText.h"
#include "ostrum/text/Numbers.h"

#include <gtest/gtest.h>

#include <array>
#include <cinttypes>
#include <climits>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>

namespace ostrum
{
namespace
{

/// The C library's text in the "C" locale, in which the tests run, is the reference.
template <typename... Arguments>
void ExpectAsTheCLibrary(const char* format, Arguments... arguments)
{
    // Large enough for the longest case: 1e300 under "%+f" takes 309 characters.
    std::array<char, 512> expected;
    const int expectedLength = std::snprintf(expected.data(), expected.size(), format, arguments...);
    std::array<char, 512> actual;
    EXPECT_EQ(FormatText(actual, format, arguments...), static_cast<size_t>(expectedLength)) << format;
    EXPECT_STREQ(actual.data(), expected.data()) << format;
}

TEST(FormatText, PrintsIntegersAsTheCLibraryDoes)
{
    for (const char* format : {"%i", "%d", "%5i", "%-5i|", "%05i", "%+i", "% i", "%.3i", "%.0i", "%02i", "%06i"})
        for (const int value : {0, 7, -7, 42, 123456, INT_MAX, INT_MIN})
            ExpectAsTheCLibrary(format, value);
    for (const char* format : {"%u", "%x", "%X", "%#x", "%o", "%#o", "%08x", "%02x"})
        for (const unsigned value : {0u, 10u, 255u, 4096u, UINT_MAX})
            ExpectAsTheCLibrary(format, value);
    for (const long long value : {0LL, -1LL, LLONG_MAX, LLONG_MIN})
        ExpectAsTheCLibrary("%lli|%20lli|%-20lli|", value, value, value);
    for (const unsigned long long value : {0ULL, ULLONG_MAX})
        ExpectAsTheCLibrary("%llu %llx", value, value);
    // The length modifiers narrow the arguments: 300 prints as 44 (300 - 256), and 70000 as 4464
    // (70000 - 65536).
    ExpectAsTheCLibrary("%hhi %hi %hu", 300, 70000, 70000);
    // Each star takes its width or precision from the argument before the value, so 6, 42 prints
    // 42 in six columns.
    ExpectAsTheCLibrary("%*i|%-*i|%.*i", 6, 42, 6, 42, 4, 42);
    ExpectAsTheCLibrary("[%c%c] %s|%8s|%-8s|%.2s|%%", 'a', 'Z', "text", "ab", "ab", "abcdef");
}

TEST(FormatText, PrintsFloatingPointAsTheCLibraryDoes)
{
    for (const char* format : {"%f", "%.0f", "%.3f", "%.03f", "%10.2f", "%-10.2f|", "%+f", "%010.3f", "%#.0f", "%e",
                               "%.2e", "%E", "%g", "%.3g", "%G", "%.10g"})
        for (const double value : {0.0, -0.0, 1.5, 2.5, 0.125, -3.25, 1e-7, 123456789.0, 1e21, 1e300, 0.1, 2.0 / 3})
            ExpectAsTheCLibrary(format, value);

    std::mt19937_64 random(2023);
    std::uniform_real_distribution<double> exponents(-30, 30);
    for (int i = 0; i < 2000; ++i)
    {
        // Random exponents spread the magnitudes from 1e-30 to 1e30, with the sign alternating;
        // the fixed seed repeats the same sequence of engine values.
        const double value = std::pow(10.0, exponents(random)) * (i % 2 ? -1 : 1);
        ExpectAsTheCLibrary("%f %.1f %.12f %e %.4e %g %.15g", value, value, value, value, value, value, value);
    }
}

TEST(FormatText, CutsToTheBufferButCountsTheWholeText)
{
    std::array<char, 4> small;
    // The whole text "abc-1234" has 8 characters, but four bytes hold only "abc" and the
    // terminator.
    EXPECT_EQ(FormatText(small, "%s-%i", "abc", 1234), 8u);
    EXPECT_STREQ(small.data(), "abc");
    // An empty buffer has no room even for a terminator, yet the length is still counted.
    EXPECT_EQ(FormatText(std::span<char>(), "%i", 5), 1u);
}

TEST(Numbers, ReadTheNumberThatATextBeginsWith)
{
    // StringToInt64 accepts neither leading spaces nor a plus, and each minus flips the sign, so
    // "---5" gives -5. On overflow ParseInt64 stops at INT64_MAX, while StringToInt64 wraps modulo
    // 2^64: 99999999999999999999 less five times 2^64 leaves 7766279631452241919.
    const struct
    {
        const char* text;
        int64_t asInt64;
        int64_t asStringToInt64;
        double asDouble;
    } cases[] = {
        {"42", 42, 42, 42.0},
        {"  -17x", -17, 0, -17.0},
        {"-12a", -12, -12, -12.0},
        {"--5", 0, 5, 0.0},
        {"---5", 0, -5, 0.0},
        {"-", 0, 0, 0.0},
        {"a12", 0, 0, 0.0},
        {"+8", 8, 0, 8.0},
        {"1.5e3", 1, 1, 1500.0},
        {"0x10", 0, 0, 0.0},
        {"99999999999999999999", INT64_MAX, static_cast<int64_t>(7766279631452241919ULL), 1e20},
        {"", 0, 0, 0.0},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(ParseInt64(c.text), c.asInt64) << c.text;
        EXPECT_EQ(StringToInt64(c.text), c.asStringToInt64) << c.text;
        EXPECT_EQ(ParseDouble(c.text), c.asDouble) << c.text;
    }
    // Values out of range are clamped to the nearest limit, not cut to their low 32 bits.
    EXPECT_EQ(ParseInt32("99999999999"), INT32_MAX);
    EXPECT_EQ(ParseInt32("-99999999999"), INT32_MIN);
    EXPECT_EQ(ParseDouble("1e999"), HUGE_VAL);
    EXPECT_EQ(ParseDouble("-1e999"), -HUGE_VAL);
    EXPECT_EQ(ParseDouble("1e-999"), 0.0);
    // The word is not read as a number, so the result is zero and not a NaN, which would compare
    // unequal to everything.
    EXPECT_EQ(ParseDouble("nan"), 0.0);
}

} // namespace
} // namespace ostrum
