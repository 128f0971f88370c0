#pragma once

#include <string_view>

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

/// Whether the two texts are equal when ASCII letters are compared without their case.
constexpr bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
    {
        if (ToAsciiLower(a[i]) != ToAsciiLower(b[i]))
            return false;
    }
    return true;
}

/// Whether `text` begins with `prefix` when ASCII letters are compared without their case.
constexpr bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix)
{
    return prefix.size() <= text.size() && EqualsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

} // namespace ostrum
