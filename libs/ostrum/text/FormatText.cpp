/*
 * Formats printf-style text into a caller's buffer by itself, without the C library's printf.
 * FormatText gathers its arguments for FormatTextV, which runs a Formatter over its own copy of
 * the list. Format copies plain text and, at a '%', has TakeConversion parse what follows into a
 * Conversion; PutArgument then picks by its letter the method that takes the argument and passes
 * sign, zeros and body to PutField. The text ends up in Put, which counts it all and stores what
 * fits. Arguments are taken in the order of the format, a '*' before the value it applies to.
 */
#include "ostrum/text/FormatText.h"

#include "ostrum/base/Arithmetic.h"
#include "ostrum/base/Ascii.h"
#include "ostrum/text/Numbers.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <optional>
#include <string_view>

namespace ostrum
{
namespace
{

// Limits width and precision so that a number fits a buffer of fixed size: the largest double
// under "%.400f" takes 309 + 1 + 400 = 710 of the 720 characters.
constexpr int kMaxWidth = 400;

/// Room for the 309 digits of the largest double, a point and the longest precision.
using DigitBuffer = std::array<char, 320 + kMaxWidth>;

/// One "%..." of a format.
struct Conversion
{
    std::string_view flags;
    bool leftAligned = false;
    size_t width = 0;
    // Empty without a '.' or with a negative '*' argument. That differs from 0: "%d" prints 0 as
    // "0", "%.0d" prints nothing for it.
    std::optional<size_t> precision;
    std::string_view length;
    // Stays zero when the format ends inside the conversion; PutArgument does not know it, so the
    // piece is printed as it stands.
    char letter = '\0';

    bool HasFlag(char flag) const { return flags.find(flag) != flags.npos; }

    std::string_view Sign(bool negative) const { return negative ? "-" : HasFlag('+') ? "+" : HasFlag(' ') ? " " : ""; }
};

std::string_view TakeWhile(std::string_view& text, std::string_view characters)
{
    const std::string_view taken = text.substr(0, text.find_first_not_of(characters));
    text.remove_prefix(taken.size());
    return taken;
}

bool TakeCharacter(std::string_view& text, char character)
{
    const bool found = text.starts_with(character);
    text.remove_prefix(found ? 1 : 0);
    return found;
}

/// The characters written so far, in the case of the conversion's letter.
std::string_view Finish(DigitBuffer& buffer, char* end, const Conversion& conversion)
{
    if (IsAsciiUpper(conversion.letter))
        std::transform(buffer.data(), end, buffer.data(), ToAsciiUpper);
    return {buffer.data(), end};
}

class Formatter
{
public:
    // va_copy leaves the caller's list where it was, which lets String::FormattedV format the same
    // arguments twice. The destructor's va_end pairs with it.
    Formatter(std::span<char> out, va_list arguments) : mOut(out) { va_copy(mArguments, arguments); }
    Formatter(const Formatter&) = delete;
    Formatter& operator=(const Formatter&) = delete;
    ~Formatter() { va_end(mArguments); }

    size_t Format(std::string_view format)
    {
        for (size_t percentAt = 0; (percentAt = format.find('%')) != format.npos;)
        {
            Put(format.substr(0, percentAt));
            const std::string_view start = format.substr(percentAt);
            format = start.substr(1);
            // TakeConversion has moved `format` past the conversion, so the difference of the
            // sizes is the length of its raw text: an unknown "%5q" is put back as those three
            // characters.
            if (!PutArgument(TakeConversion(format)))
                Put(start.substr(0, start.size() - format.size()));
        }
        Put(format);
        // A text that does not fit loses one more character to the zero byte: with 8 places and 10
        // characters, 7 remain.
        if (!mOut.empty())
            mOut[std::min(mLength, mOut.size() - 1)] = '\0';
        return mLength;
    }

private:
    Conversion TakeConversion(std::string_view& format)
    {
        Conversion conversion;
        conversion.flags = TakeWhile(format, "-+ #0");
        const int width = TakeSize(format);
        // A negative width can come from '*' alone, as a '-' in the format is taken as a flag: -5
        // means 5 places, left-aligned.
        conversion.leftAligned = width < 0 || conversion.HasFlag('-');
        conversion.width = Magnitude(width);
        if (const int precision = TakeCharacter(format, '.') ? TakeSize(format) : -1; precision >= 0)
            conversion.precision = static_cast<size_t>(precision);
        conversion.length = TakeWhile(format, "hljztL");
        if (!format.empty())
        {
            conversion.letter = format.front();
            format.remove_prefix(1);
        }
        return conversion;
    }

    int TakeSize(std::string_view& format)
    {
        const int size =
            TakeCharacter(format, '*') ? va_arg(mArguments, int) : ParseInt32(TakeWhile(format, "0123456789"));
        // ParseInt32 saturates and reads no digits as 0, so "%99999999999d" gets width 400 and
        // "%.f" precision 0.
        return std::clamp(size, -kMaxWidth, kMaxWidth);
    }

    /// The next argument as the signed or unsigned integer of the conversion's length.
    template <typename Char, typename Short, typename Int, typename Long, typename LongLong>
    LongLong TakeInteger(std::string_view length)
    {
        if (length == "l")
            return va_arg(mArguments, Long);
        if (!length.empty() && length.front() != 'h')
            return va_arg(mArguments, LongLong);
        // Variadic calls widen char and short to int, so they are read as Int and cut back: 258
        // under "%hhu" prints as 2.
        const Int value = va_arg(mArguments, Int);
        return length == "hh" ? static_cast<Char>(value) : length == "h" ? static_cast<Short>(value) : value;
    }

    /// False for a conversion that we do not know.
    bool PutArgument(const Conversion& conversion)
    {
        switch (conversion.letter)
        {
            case '%': Put("%"); return true;
            case 'c': PutCharacter(conversion); return true;
            case 's': PutString(conversion); return true;
            case 'd':
            case 'i': PutSigned(conversion); return true;
            case 'u': PutUnsigned(conversion, 10, ""); return true;
            case 'o': PutUnsigned(conversion, 8, "0"); return true;
            case 'x': PutUnsigned(conversion, 16, "0x"); return true;
            case 'X': PutUnsigned(conversion, 16, "0X"); return true;
            case 'p':
                // The prefix does not depend on the value, so null prints as "0x0".
                PutInteger(conversion, "0x", reinterpret_cast<uintptr_t>(va_arg(mArguments, void*)), 16);
                return true;
            case 'f':
            case 'F': PutFloat(conversion, std::chars_format::fixed); return true;
            case 'e':
            case 'E': PutFloat(conversion, std::chars_format::scientific); return true;
            case 'g':
            case 'G': PutFloat(conversion, std::chars_format::general); return true;
            default: return false;
        }
    }

    void PutCharacter(const Conversion& conversion)
    {
        const auto character = static_cast<char>(va_arg(mArguments, int));
        PutField(conversion, "", 0, {&character, 1});
    }

    void PutString(const Conversion& conversion)
    {
        const char* text = va_arg(mArguments, const char*);
        if (!text)
            text = "(null)";
        size_t length = 0;
        // The precision is tested before the character is read, so "%.3s" may be given three
        // characters without a zero byte.
        while (length < conversion.precision.value_or(SIZE_MAX) && text[length] != '\0')
            ++length;
        PutField(conversion, "", 0, {text, length});
    }

    void PutSigned(const Conversion& conversion)
    {
        const long long value = TakeInteger<signed char, short, int, long, long long>(conversion.length);
        // The sign goes separately from the digits so that zeros can stand between them: -42 under
        // "%05d" gives "-0042".
        PutInteger(conversion, conversion.Sign(value < 0), Magnitude(value), 10);
    }

    void PutUnsigned(const Conversion& conversion, int base, std::string_view basePrefix)
    {
        const unsigned long long value =
            TakeInteger<unsigned char, unsigned short, unsigned, unsigned long, unsigned long long>(conversion.length);
        PutInteger(conversion, conversion.HasFlag('#') && value != 0 ? basePrefix : "", value, base);
    }

    void PutInteger(const Conversion& conversion, std::string_view prefix, uint64_t value, int base)
    {
        DigitBuffer buffer;
        char* end = buffer.data();
        if (value != 0 || conversion.precision != 0u)
            end = std::to_chars(end, end + buffer.size(), value, base).ptr;
        const std::string_view digits = Finish(buffer, end, conversion);
        // A precision sets the number of digits and switches the '0' flag off: 7 under "%08.3d"
        // becomes "007" after five blanks.
        const size_t numZeros = conversion.precision ? SaturatingSubtract(*conversion.precision, digits.size())
                                                     : CountPaddingZeros(conversion, prefix.size() + digits.size());
        PutField(conversion, prefix, numZeros, digits);
    }

    void PutFloat(const Conversion& conversion, std::chars_format style)
    {
        const double value = conversion.length == "L" ? static_cast<double>(va_arg(mArguments, long double))
                                                      : va_arg(mArguments, double);
        const auto precision = static_cast<int>(conversion.precision.value_or(6));

        DigitBuffer buffer;
        // The range ends one place early, which leaves room for the '.' that '#' may add. The sign
        // is left out here and decided below, so that -0.0 keeps its minus.
        char* end = std::to_chars(buffer.data(), &buffer.back(), std::fabs(value), style, precision).ptr;
        if (conversion.HasFlag('#') && std::all_of(buffer.data(), end, IsAsciiDigit))
            *end++ = '.';
        const std::string_view digits = Finish(buffer, end, conversion);
        const std::string_view sign = conversion.Sign(std::signbit(value) && !std::isnan(value));
        // Infinity and NaN are filled up with blanks, never zeros: infinity under "%06f" gives
        // three blanks and "inf".
        PutField(conversion, sign,
                 std::isfinite(value) ? CountPaddingZeros(conversion, sign.size() + digits.size()) : 0, digits);
    }

    static size_t CountPaddingZeros(const Conversion& conversion, size_t length)
    {
        return conversion.HasFlag('0') && !conversion.leftAligned ? SaturatingSubtract(conversion.width, length) : 0;
    }

    void PutField(const Conversion& conversion, std::string_view prefix, size_t numZeros, std::string_view body)
    {
        const size_t numBlanks = SaturatingSubtract(conversion.width, prefix.size() + numZeros + body.size());
        PutRepeated(" ", conversion.leftAligned ? 0 : numBlanks);
        Put(prefix);
        PutRepeated("0", numZeros);
        Put(body);
        PutRepeated(" ", conversion.leftAligned ? numBlanks : 0);
    }

    void PutRepeated(std::string_view text, size_t count)
    {
        for (size_t i = 0; i < count; ++i)
            Put(text);
    }

    void Put(std::string_view text)
    {
        // mLength may already be past the end, where the subtraction would wrap; such text is
        // counted but not stored.
        if (mLength < mOut.size())
            text.copy(mOut.data() + mLength, mOut.size() - mLength);
        mLength += text.size();
    }

    std::span<char> mOut;
    size_t mLength = 0;
    va_list mArguments;
};

} // namespace

size_t FormatText(std::span<char> out, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const size_t length = FormatTextV(out, format, arguments);
    va_end(arguments);
    return length;
}

size_t FormatTextV(std::span<char> out, const char* format, va_list arguments)
{
    return Formatter(out, arguments).Format(format);
}

} // namespace ostrum
