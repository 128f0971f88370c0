#include "ostrum/text/ScaledDecimal.h"

#include "ostrum/base/Arithmetic.h"
#include "ostrum/base/Ascii.h"

#include <limits>

namespace ostrum
{
namespace
{

/// Far beyond the nineteen digits of an int64, and far from overflowing the position arithmetic.
constexpr int64_t kExponentLimit = 100000;

std::string_view TakeDigits(std::string_view& text)
{
    size_t count = 0;
    while (count < text.size() && IsAsciiDigit(text[count]))
        ++count;
    const std::string_view digits = text.substr(0, count);
    text.remove_prefix(count);
    return digits;
}

bool StartsWithInfinity(std::string_view text)
{
    constexpr std::string_view kInf = "inf";
    if (text.size() < kInf.size())
        return false;
    for (size_t i = 0; i < kInf.size(); ++i)
    {
        if (ToAsciiLower(text[i]) != kInf[i])
            return false;
    }
    return true;
}

/// The exponent after 'e' or 'E' when one follows with at least one digit; else 0 and nothing taken.
int64_t TakeExponent(std::string_view& text)
{
    if (text.empty() || ToAsciiLower(text.front()) != 'e')
        return 0;
    std::string_view rest = text.substr(1);
    const bool negative = rest.starts_with('-');
    if (negative || rest.starts_with('+'))
        rest.remove_prefix(1);
    const std::string_view digits = TakeDigits(rest);
    if (digits.empty())
        return 0;
    int64_t exponent = 0;
    for (const char digit : digits)
        exponent = exponent < kExponentLimit ? exponent * 10 + (digit - '0') : kExponentLimit;
    text = rest;
    return negative ? -exponent : exponent;
}

} // namespace

int64_t ParseScaledDecimal(std::string_view text, uint32_t decimals)
{
    while (!text.empty() && IsAsciiSpace(text.front()))
        text.remove_prefix(1);
    const bool negative = text.starts_with('-');
    if (negative || text.starts_with('+'))
        text.remove_prefix(1);

    // The magnitude may reach one beyond the int64 maximum, which only a negative number can hold.
    const uint64_t limit = uint64_t{std::numeric_limits<int64_t>::max()} + (negative ? 1 : 0);
    const auto signedResult = [negative](uint64_t magnitude)
    { return negative ? WrappingNegate(static_cast<int64_t>(magnitude)) : static_cast<int64_t>(magnitude); };

    if (StartsWithInfinity(text))
        return signedResult(limit);
    const std::string_view whole = TakeDigits(text);
    std::string_view fraction;
    if (text.starts_with('.'))
    {
        text.remove_prefix(1);
        fraction = TakeDigits(text);
    }
    if (whole.empty() && fraction.empty())
        return 0;
    const int64_t exponent = TakeExponent(text);

    // The digits of whole and fraction in a row; the scaled number is the part before `pointAt`.
    const int64_t pointAt = static_cast<int64_t>(whole.size()) + exponent + decimals;
    const auto numWhole = static_cast<int64_t>(whole.size());
    const int64_t numDigits = numWhole + static_cast<int64_t>(fraction.size());
    const auto digitAt = [&](int64_t i)
    {
        if (i >= numDigits)
            return 0u;
        const char c = i < numWhole ? whole[static_cast<size_t>(i)] : fraction[static_cast<size_t>(i - numWhole)];
        return static_cast<unsigned>(c - '0');
    };
    uint64_t magnitude = 0;
    for (int64_t i = 0; i < pointAt; ++i)
    {
        const unsigned digit = digitAt(i);
        if (magnitude > (limit - digit) / 10)
            return signedResult(limit);
        magnitude = magnitude * 10 + digit;
        if (i >= numDigits && magnitude == 0)
            break; // only zeros follow
    }
    return signedResult(magnitude);
}

} // namespace ostrum
