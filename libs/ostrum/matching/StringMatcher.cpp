/*
 * Turns a pattern into either a list of numeric ranges or one compiled expression, and tests texts
 * against it. SetPattern drops the earlier state, strips the prefixes of simple syntax, then fills
 * the ranges or compiles the expression; Match asks the ranges first and applies the negation
 * last. Copying goes back through SetPattern instead of sharing the compiled form, while
 * SwapContents exchanges it. The escaping functions have to agree with the characters that the
 * translation and the prefix checks treat specially.
 */
#include "ostrum/matching/StringMatcher.h"

#include "ostrum/base/Arithmetic.h"
#include "ostrum/base/Ascii.h"
#include "ostrum/text/Numbers.h"
#include "ostrum/text/StringTokenizer.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace ostrum
{

namespace
{

// Above any number read from digits, which stops at 2147483647, so an open end takes in every
// value a text can give.
constexpr uint32_t kNoUpperBound = UINT32_MAX;

// The digits of [begin, end) as one number, every other character dropped; `none` when there are no digits. Like
// every number of a range, it saturates at the largest int32 and is then read as unsigned.
uint32_t ReadDigitsOnly(std::string_view text, uint32_t none)
{
    bool anyDigit = false;
    int32_t value = 0;
    for (const char c : text)
    {
        if (!IsAsciiDigit(c))
            continue;
        anyDigit = true;
        value = SaturatingAdd(SaturatingMultiply(value, 10), c - '0');
    }
    return anyDigit ? static_cast<uint32_t>(value) : none;
}

// A missing side of the dash becomes 0 or no upper bound, and swapped ends are put in order:
// "10-5" gives {5, 10}, "7->" gives {7, UINT32_MAX}. The last token still carries the group's
// closing ">", which ReadDigitsOnly drops.
StringMatcher::IDRange ParseRange(const char* token)
{
    const std::string_view text(token);
    if (const size_t dash = text.find('-'); dash != std::string_view::npos)
    {
        const uint32_t low = ReadDigitsOnly(text.substr(0, dash), 0);
        const uint32_t high = ReadDigitsOnly(text.substr(dash + 1), kNoUpperBound);
        return {std::min(low, high), std::max(low, high)};
    }
    // Only the closing bracket is left, as in "<>", which therefore takes every number.
    if (text.starts_with('>'))
        return {0, kNoUpperBound};
    const auto value = static_cast<uint32_t>(ParseInt32(text));
    return {value, value};
}

} // namespace

StringMatcher::StringMatcher(const String& pattern, bool isSimple)
{
    (void)SetPattern(pattern, isSimple);
}

StringMatcher::StringMatcher(const StringMatcher& other) : RefCountable(other)
{
    (void)SetPattern(other.mPattern, other.mIsSimple);
}

StringMatcher& StringMatcher::operator=(const StringMatcher& other)
{
    if (this != &other)
        (void)SetPattern(other.mPattern, other.mIsSimple);
    return *this;
}

status_t StringMatcher::SetPattern(const String& pattern, bool isSimple)
{
    // The caller may pass this matcher's own GetPattern(); the text then stays in place and only
    // the rest is rebuilt.
    if (&pattern != &mPattern)
    {
        mPattern = pattern;
        if (CopyFailed(mPattern, pattern))
        {
            Reset();
            return kOutOfMemory;
        }
    }
    mIsSimple = isSimple;
    mNegated = false;
    mRanges.Clear();
    mExpression.Release();

    const char* cursor = mPattern.GetCharacters();
    const char* toCompile = cursor;
    String translated;
    if (isSimple)
    {
        // The tilde is taken off before the other prefixes are looked at, so it combines with
        // them: "~<1-5>" negates a range list and "~`ab" a raw expression.
        if (*cursor == '~')
        {
            mNegated = true;
            ++cursor;
        }
        if (*cursor == '`')
            toCompile = cursor + 1;
        else
        {
            if (*cursor == '<')
            {
                // The first ">" must also be the last character: "<5>" is a range list, while
                // "<5>a" goes on as a glob.
                const char* closing = std::strchr(cursor, '>');
                if (closing && closing[1] == '\0')
                    ParseRanges(cursor + 1);
            }
            if (mRanges.HasItems())
                return kSuccess;
            OSTRUM_RETURN_ON_ERROR(TranslateSimplePattern(cursor, translated));
            toCompile = translated.GetCharacters();
        }
    }
    const status_t status = mExpression.Compile(toCompile);
    if (status == kOutOfMemory)
        OSTRUM_WARN_OUT_OF_MEMORY();
    return status;
}

void StringMatcher::ParseRanges(const char* rangeText)
{
    StringTokenizer tokens(rangeText, ",");
    while (const char* token = tokens.GetNextToken())
        (void)mRanges.Append(ParseRange(token));
}

status_t StringMatcher::TranslateSimplePattern(const char* cursor, String& expression) const
{
    // Escaping the "<" has already kept SetPattern from reading a range list, and the dialect
    // needs no backslash before it: "\<5>" becomes "^(<5>)$".
    if (cursor[0] == '\\' && cursor[1] == '<')
        ++cursor;
    const auto length = static_cast<uint32_t>(std::strlen(cursor));
    // Each character takes at most two, the anchored group four, and a trailing backslash one more.
    OSTRUM_RETURN_ON_ERROR(
        expression.EnsureBufferSize(SaturatingAdd(SaturatingMultiply(length, 2u), 6u), false, false));
    // The group makes both anchors hold for every alternative: "a,b" becomes "^(a|b)$", whereas
    // "^a|b$" would also match "ax".
    expression += "^(";
    for (; *cursor; ++cursor)
    {
        switch (*cursor)
        {
            case '*': expression += ".*"; break;
            case '?': expression += '.'; break;
            case ',': expression += '|'; break;
            case '.': expression += "\\."; break;
            case '+': expression += "\\+"; break;
            // Takes the escaped character along, so that it skips the cases above. At the end of
            // the pattern the cursor must not advance, or the loop's own step would carry it past
            // the terminator.
            case '\\':
                expression += '\\';
                // A trailing backslash escapes nothing, so it stands for itself.
                expression += cursor[1] == '\0' ? '\\' : *++cursor;
                break;
            default: expression += *cursor; break;
        }
    }
    expression += ")$";
    return kSuccess;
}

bool StringMatcher::Match(const char* text) const
{
    if (!text)
        text = "";
    bool matched = false;
    if (mRanges.HasItems())
        matched = MatchesRanges(text);
    else if (mExpression.IsHeld())
        matched = mExpression.Matches(text);
    // Without ranges or an expression `matched` stays false, so a pattern that failed to compile
    // answers with its negation alone.
    return matched != mNegated;
}

bool StringMatcher::MatchesRanges(const char* text) const
{
    // A text that does not begin with a digit, "-5" or the empty one among them, lies in no range;
    // under "~<1-5>" it therefore matches.
    if (!IsAsciiDigit(*text))
        return false;
    const auto value = static_cast<uint32_t>(ParseInt32(text));
    return std::any_of(mRanges.begin(), mRanges.end(),
                       [value](const IDRange& range) { return range.low <= value && value <= range.high; });
}

void StringMatcher::Reset()
{
    mExpression.Release();
    mNegated = false;
    mIsSimple = false;
    mRanges.Clear();
    mPattern.Clear();
}

void StringMatcher::SwapContents(StringMatcher& other) noexcept
{
    if (this == &other)
        return;
    // The pattern, its flags and what was built from them move together, so neither side has to
    // compile again.
    std::swap(mNegated, other.mNegated);
    std::swap(mIsSimple, other.mIsSimple);
    mPattern.SwapContents(other.mPattern);
    mExpression.SwapContents(other.mExpression);
    mRanges.SwapContents(other.mRanges);
}

ObjectPool<StringMatcher>& GetStringMatcherObjectPool()
{
    return GetGlobalObjectPool<StringMatcher>();
}

bool IsPatternSpecialChar(char c, bool isFirstChar)
{
    switch (c)
    {
        case '$':
        case '(':
        case ')':
        case '*':
        case '+':
        case ',':
        case '-':
        case '=':
        case '?':
        case '[':
        case '\\':
        case ']':
        case '^':
        case '{':
        case '|':
        case '}': return true;
        // SetPattern gives these two a meaning only at the start of a pattern.
        case '<':
        case '~': return isFirstChar;
        default: return false;
    }
}

String EscapePatternCharacters(const String& text, const char* charsToEscape)
{
    String escaped;
    if (escaped.EnsureBufferSize(SaturatingAdd(SaturatingMultiply(text.Length(), 2u), 1u), false, false).IsError())
        return escaped;
    const char* chars = text.GetCharacters();
    for (uint32_t i = 0; i < text.Length(); ++i)
    {
        const char c = chars[i];
        // strchr also finds the terminator of the set, so a NUL inside the text has to be ruled
        // out first.
        const bool special =
            charsToEscape ? c != '\0' && std::strchr(charsToEscape, c) != nullptr : IsPatternSpecialChar(c, i == 0);
        if (special)
            escaped += '\\';
        escaped += c;
    }
    return escaped;
}

} // namespace ostrum
