/*
 * Reads the decimal number at the front of a text. TakeSign strips blanks and one sign for the
 * Parse functions; the integer ones then add up LeadingDigits, and ParseDouble hands the rest to
 * std::from_chars. StringToInt64 stands apart, with a sign rule of its own and wrapping
 * arithmetic.
 */
#include "ostrum/text/Numbers.h"

#include "ostrum/base/Arithmetic.h"
#include "ostrum/base/Ascii.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace ostrum
{
namespace
{

/// Takes white space and a sign off the front. True for a minus.
bool TakeSign(std::string_view& text)
{
    while (!text.empty() && IsAsciiSpace(text.front()))
        text.remove_prefix(1);
    const bool negative = text.starts_with('-');
    if (negative || text.starts_with('+'))
        text.remove_prefix(1);
    return negative;
}

std::string_view LeadingDigits(std::string_view text)
{
    return text.substr(0, text.find_first_not_of("0123456789"));
}

/// For a decimal number that no double can hold: whether it is too large, as against too small.
bool IsTooLarge(std::string_view number)
{
    const size_t exponentAt = number.find_first_of("eE");
    const int64_t exponent = exponentAt == number.npos ? 0 : ParseInt32(number.substr(exponentAt + 1));
    const auto pointAt = static_cast<int64_t>(LeadingDigits(number).size());
    const auto firstDigitAt = static_cast<int64_t>(number.find_first_of("123456789"));
    // The decimal position of the first non-zero digit: "1e999" gives 1 - 0 + 999, too large;
    // "0.001e-400" gives 1 - 4 - 400, too small.
    return pointAt - firstDigitAt + exponent > 0;
}

} // namespace

int32_t ParseInt32(std::string_view text)
{
    return SaturatingCast<int32_t>(ParseInt64(text));
}

int64_t ParseInt64(std::string_view text)
{
    const int sign = TakeSign(text) ? -1 : 1;
    int64_t value = 0;
    // Each digit carries the sign, so a negative number can reach the int64 minimum, whose
    // magnitude has no positive int64.
    for (const char digit : LeadingDigits(text))
        value = SaturatingAdd(SaturatingMultiply(value, 10), sign * (digit - '0'));
    return value;
}

double ParseDouble(std::string_view text)
{
    const bool negative = TakeSign(text);
    // std::from_chars takes a '-' itself, so without this test "--5" would be read as 5.
    if (text.empty() || text.starts_with('-'))
        return 0.0;

    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // std::from_chars leaves `value` alone here and does not say which way the number went.
    if (error == std::errc::result_out_of_range)
        value = IsTooLarge({text.data(), end}) ? HUGE_VAL : 0.0;
    else if (error != std::errc() || std::isnan(value))
        return 0.0;
    return negative ? -value : value;
}

int64_t StringToInt64(std::string_view text)
{
    const size_t numSigns = std::min(text.find_first_not_of('-'), text.size());
    int64_t value = 0;
    for (const char digit : LeadingDigits(text.substr(numSigns)))
        value = WrappingAdd(WrappingMultiply(value, 10), digit - '0');
    return numSigns % 2 == 1 ? WrappingNegate(value) : value;
}

} // namespace ostrum
