/*
 * Compiles expressions of the library's dialect with PCRE2's POSIX interface and matches text
 * against them. Compile translates the expression, then builds the engine's object inside the
 * instance's own byte storage. mHeld records whether that storage owns a compiled expression, and
 * Matches, Release and SwapContents rely on it. Only Matches takes the lock, so callers must keep
 * the other operations from overlapping a match.
 */
#include "ostrum/matching/RegularExpression.h"

#include "ostrum/base/Ascii.h"
#include "ostrum/text/String.h"

#include <pcre2posix.h>

#include <cstring>
#include <new>
#include <string_view>

namespace ostrum
{

namespace
{

regex_t* EngineExpression(std::byte* storage)
{
    return std::launder(reinterpret_cast<regex_t*>(storage));
}

const regex_t* EngineExpression(const std::byte* storage)
{
    return std::launder(reinterpret_cast<const regex_t*>(storage));
}

// The engine reads Perl's syntax, which the dialect differs from in a few places: an escaped letter or digit is a
// class, an assertion or a reference there, "$" also matches before a final line feed, and "(?" and "(*" open
// extensions. Each escaped letter or digit therefore becomes the byte's hexadecimal escape, which is always literal
// (an escaped punctuation character already is), and "$" becomes the end-of-text assertion. Inside a bracket
// expression the same escapes are kept, so a backslash means the same everywhere.
constexpr uint32_t kMaxEngineCharsPerChar = 4;

status_t TranslateToEngineSyntax(std::string_view expression, String& out)
{
    // Room is reserved up front because the appends below are not checked for failure. The worst
    // growth is an escaped letter, where 2 characters such as "\d" become the 4 of "\x64", so the
    // estimate always suffices.
    OSTRUM_RETURN_ON_ERROR(
        out.EnsureBufferSize(static_cast<uint32_t>(expression.size()) * kMaxEngineCharsPerChar + 1, false, false));
    constexpr char kHexDigits[] = "0123456789ABCDEF";
    bool inBrackets = false;
    size_t bracketContentStart = 0;
    for (size_t i = 0; i < expression.size(); ++i)
    {
        const char c = expression[i];
        if (c == '\\')
        {
            if (i + 1 == expression.size())
                return kBadArgument;
            const char escaped = expression[++i];
            if (IsAsciiLetter(escaped) || IsAsciiDigit(escaped))
            {
                const auto byte = static_cast<uint8_t>(escaped);
                out += "\\x";
                out += kHexDigits[byte >> 4];
                out += kHexDigits[byte & 0xF];
            }
            else
            {
                out += '\\';
                out += escaped;
            }
            continue;
        }
        if (inBrackets)
        {
            // A class name such as "[:digit:]" contains a "]" that must not end the bracket
            // expression, so it is copied whole.
            const bool opensClassName =
                c == '[' && i + 1 < expression.size() &&
                (expression[i + 1] == ':' || expression[i + 1] == '.' || expression[i + 1] == '=');
            if (opensClassName)
            {
                const char closing[] = {expression[i + 1], ']', '\0'};
                const size_t end = expression.find(closing, i + 2);
                if (end == std::string_view::npos)
                    return kBadArgument;
                // Copies up to the first character of the closing pair; the append after the loop
                // adds the "]", and the outer loop then moves past it.
                for (; i < end + 1; ++i)
                    out += expression[i];
                out += expression[i];
                continue;
            }
            // A "]" in first place is a literal: in "[]a]" the content starts at 1, so the one at
            // 1 is kept and the one at 3 closes.
            if (c == ']' && i > bracketContentStart)
                inBrackets = false;
            out += c;
            continue;
        }
        switch (c)
        {
            case '[':
                inBrackets = true;
                out += c;
                // The "^" is consumed here so that a "]" right after it still counts as first.
                if (i + 1 < expression.size() && expression[i + 1] == '^')
                    out += expression[++i];
                bracketContentStart = i + 1;
                break;
            case '$': out += "\\z"; break;
            case '(':
                // An escaped parenthesis never reaches this test, so "\(?" remains an optional
                // literal.
                if (i + 1 < expression.size() && (expression[i + 1] == '?' || expression[i + 1] == '*'))
                    return kBadArgument;
                out += c;
                break;
            default: out += c; break;
        }
    }
    return kSuccess;
}

} // namespace

status_t RegularExpression::Compile(const char* expression)
{
    static_assert(sizeof(regex_t) <= kEngineStorageBytes && alignof(regex_t) <= alignof(std::max_align_t));
    // The old expression is dropped before the new one is examined, so after a failure Matches
    // returns false.
    Release();
    if (!expression || *expression == '\0')
        return kBadArgument;
    String engineExpression;
    OSTRUM_RETURN_ON_ERROR(TranslateToEngineSyntax(expression, engineExpression));

    regex_t* compiled = ::new (static_cast<void*>(mEngineStorage)) regex_t{};
    // REG_DOTALL lets "." match a line feed as well.
    const int result = regcomp(compiled, engineExpression.GetCharacters(), REG_EXTENDED | REG_DOTALL);
    if (result == REG_ESPACE)
        return kOutOfMemory;
    if (result != 0)
        return kBadArgument;
    // Set only after success, so that Release never frees an expression that failed to compile.
    mHeld = true;
    return kSuccess;
}

bool RegularExpression::Matches(const char* text) const
{
    if (!mHeld)
        return false;
    // Lets one thread at a time match with this object; a null text is matched as the empty
    // string.
    MutexGuard guard(mMatchLock);
    return regexec(EngineExpression(mEngineStorage), text ? text : "", 0, nullptr, 0) != REG_NOMATCH;
}

void RegularExpression::Release()
{
    if (!mHeld)
        return;
    regfree(EngineExpression(mEngineStorage));
    mHeld = false;
}

// Exchanges the engine objects as raw bytes together with their ownership flags, so each compiled
// expression is still freed once. Each instance keeps its own lock.
void RegularExpression::SwapContents(RegularExpression& other) noexcept
{
    // Copying a buffer onto itself with memcpy is undefined, so a self-swap must stop here.
    if (this == &other)
        return;
    std::byte held[kEngineStorageBytes];
    std::memcpy(held, mEngineStorage, kEngineStorageBytes);
    std::memcpy(mEngineStorage, other.mEngineStorage, kEngineStorageBytes);
    std::memcpy(other.mEngineStorage, held, kEngineStorageBytes);
    std::swap(mHeld, other.mHeld);
}

} // namespace ostrum
