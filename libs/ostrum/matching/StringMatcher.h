#pragma once

#include "ostrum/base/Status.h"
#include "ostrum/containers/ObjectPool.h"
#include "ostrum/containers/Queue.h"
#include "ostrum/containers/Ref.h"
#include "ostrum/containers/RefCountable.h"
#include "ostrum/matching/RegularExpression.h"
#include "ostrum/text/String.h"

#include <cstdint>

/// The pattern language of the library: database path clauses, event names, interface names and string filters are
/// all matched by a StringMatcher.
///
/// A pattern is set in one of two syntaxes:
/// - simple syntax, a glob: "*" any run of characters, "?" any one character, "," between alternatives, a backslash
///   makes the next character literal, and brackets, braces, parentheses, "^", "$" and "|" keep their meaning in the
///   regular-expression dialect (RegularExpression.h). The whole text must match. Three forms are its own: a leading
///   "~" negates the result; a leading backtick hands the rest to the dialect unchanged and unanchored; and a pattern
///   that is one "<" ... ">" group lists numeric ranges ("<5-10>", "<1,3,7->", "<-5>"), matched against the number that
///   a text begins with, not against its characters.
/// - regular-expression syntax: the pattern is compiled unchanged and may match anywhere in the text.
///
/// A pattern that fails to compile is kept; the matcher then answers false, or true when it was negated. Matching is
/// case-sensitive and by bytes, the same on every platform and under every locale.
///
/// Setting, resetting, swapping and assigning need exclusive access; a matcher that nobody changes may be matched from
/// several threads at once. Matchers are pooled (GetStringMatcherObjectPool): one that comes back is reset.
namespace ostrum
{

class StringMatcher : public RefCountable
{
public:
    /// An inclusive range of numbers, low <= high.
    struct IDRange
    {
        uint32_t low = 0;
        uint32_t high = 0;

        friend bool operator==(const IDRange&, const IDRange&) = default;
    };

    /// The default state: no pattern, nothing matches.
    StringMatcher() = default;

    /// Sets the pattern; whether it compiled is not reported.
    StringMatcher(const String& pattern, bool isSimple);

    /// The copy compiles its own expression from the source's pattern and syntax.
    StringMatcher(const StringMatcher& other);
    StringMatcher& operator=(const StringMatcher& other);

    ~StringMatcher() override { Reset(); }

    /// Replaces the whole state. "Bad Argument" when the expression does not compile (the empty one in
    /// regular-expression syntax, or after the backtick, among them), "Out of Memory" when the engine runs out of
    /// memory. A range pattern always succeeds.
    [[nodiscard]] status_t SetPattern(const String& pattern, bool isSimple);

    bool Match(const char* text) const;

    /// Back to the default state.
    void Reset();

    void SwapContents(StringMatcher& other) noexcept;

    /// The text last given to SetPattern, prefixes and all, also when it failed to compile.
    const String& GetPattern() const { return mPattern; }
    bool IsPatternSimple() const { return mIsSimple; }
    bool IsNegated() const { return mNegated; }
    bool HasExpression() const { return mExpression.IsHeld(); }
    const Queue<IDRange>& GetRanges() const { return mRanges; }

private:
    void ParseRanges(const char* rangeText);
    [[nodiscard]] status_t TranslateSimplePattern(const char* cursor, String& expression) const;
    bool MatchesRanges(const char* text) const;

    bool mNegated = false;
    bool mIsSimple = false;
    String mPattern;
    RegularExpression mExpression;
    Queue<IDRange> mRanges;
};

using StringMatcherRef = Ref<StringMatcher>;
using ConstStringMatcherRef = ConstRef<StringMatcher>;

/// The process-wide pool of matchers; never destroyed.
ObjectPool<StringMatcher>& GetStringMatcherObjectPool();

/// Whether EscapePatternCharacters puts a backslash before `c`. "<" and "~" only count at the start of a text; ".",
/// ">" and the backtick never do.
bool IsPatternSpecialChar(char c, bool isFirstChar);

/// `text` with a backslash before each special character: the characters in `charsToEscape`, or, when that is null,
/// those that IsPatternSpecialChar names. Set in simple syntax, the result matches exactly `text`, unless `text` begins
/// with a backtick, which stays a raw expression. Empty when memory runs out.
String EscapePatternCharacters(const String& text, const char* charsToEscape = nullptr);

} // namespace ostrum
