#pragma once

/// Character classes of plain ASCII. The host owns the process's locale, so nothing of ours may ask it.
namespace ostrum
{

constexpr bool IsAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}

constexpr bool IsAsciiUpper(char c)
{
    return c >= 'A' && c <= 'Z';
}

constexpr bool IsAsciiLower(char c)
{
    return c >= 'a' && c <= 'z';
}

constexpr bool IsAsciiLetter(char c)
{
    return IsAsciiUpper(c) || IsAsciiLower(c);
}

/// Blank, tab, line feed, vertical tab, form feed or carriage return.
constexpr bool IsAsciiSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

constexpr char ToAsciiLower(char c)
{
    return IsAsciiUpper(c) ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr char ToAsciiUpper(char c)
{
    return IsAsciiLower(c) ? static_cast<char>(c - 'a' + 'A') : c;
}

} // namespace ostrum
