/*
 * Checks that decimal text becomes an integer scaled by a power of ten, without the rounding error
 * of a double. One test runs a table of signs, exponents, surplus digits, overflow and unreadable
 * text; the other prints a long run of thousandths and reads them back.
 */
#include "ostrum/text/ScaledDecimal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <limits>

namespace ostrum
{
namespace
{

TEST(ScaledDecimal, ReadsTheDigitsExactly)
{
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    // The value is cut towards zero and clamped to the int64_t range, and text without a number
    // gives 0. "25e-1x" is 2.5, so one decimal makes it 25.
    const struct
    {
        const char* text;
        uint32_t decimals;
        int64_t scaled;
    } cases[] = {
        {"2.01", 3, 2010}, // a double times 1000 gives 2009.9999...
        {"0.29", 3, 290},
        {"2.0019", 3, 2001}, // further digits are cut
        {"-2.0019", 3, -2001},
        {"  +7.5s", 2, 750},
        {".5", 1, 5},
        {"5.", 1, 50},
        {"1.5e3", 0, 1500},
        {"1.5E-1", 3, 150},
        {"25e-1x", 1, 25},
        {"1e", 2, 100}, // an exponent without digits is not read
        {"12", 0, 12},
        {"0000000000000000000000000001.5", 1, 15},
        {"9223372036854775807", 0, kMax},
        {"9223372036854775808", 0, kMax},
        {"-9223372036854775808", 0, kMin},
        {"999999999999999999999999999999", 3, kMax},
        {"-999999999999999999999999999999", 3, kMin},
        {"1e999", 0, kMax},
        {"1e-999", 3, 0},
        {"0e99999999999", 3, 0},
        {"inf", 3, kMax},
        {"-Infinity", 3, kMin},
        {"nan", 3, 0},
        {"", 3, 0},
        {".", 3, 0},
        {"-", 3, 0},
        {"--5", 3, 0},
        {"x5", 3, 0},
        {"\xC3\xA9", 3, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseScaledDecimal(c.text, c.decimals), c.scaled) << c.text;
}

TEST(ScaledDecimal, EveryThousandthOfAThousandSecondsReadsBackExactly)
{
    char text[32];
    for (int64_t millis = 0; millis <= 1000000; ++millis)
    {
        std::snprintf(text, sizeof text, "%lld.%03lld", static_cast<long long>(millis / 1000),
                      static_cast<long long>(millis % 1000));
        // Stops at the first mismatch, since a broken parser could otherwise report a million of
        // them.
        ASSERT_EQ(ParseScaledDecimal(text, 3), millis) << text;
    }
}

} // namespace
} // namespace ostrum
