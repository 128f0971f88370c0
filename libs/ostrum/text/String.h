#pragma once

#include "ostrum/base/Assert.h"
#include "ostrum/base/Hashing.h"
#include "ostrum/base/Status.h"

#include <compare>
#include <concepts>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>

namespace ostrum
{

/// The integers that `String::Arg` prints as numbers.
template <typename T>
concept NumberArgument = std::integral<T> && !std::same_as<T, bool>;

/// The text type of the library: field names, string items, log and status texts, templates with numbered tokens.
///
/// A value: every copy owns its characters. Text is a run of bytes ended by a NUL; no encoding is assumed, so UTF-8
/// passes through. Up to 7 characters live inside the 16-byte object and cost no allocation; longer texts live in one
/// heap block that grows with slack, so repeated appends are cheap. Case folding and blank tests are plain ASCII and
/// numbers print with a full stop, whatever the process's locale.
///
/// Memory can run out. The operations that return a status then report "Out of Memory" and leave the string as it
/// was; the in-place appends leave it as it was; the operations that return a new String return an empty one. A copy
/// (copy construction or assignment) that cannot get its storage comes out empty, so `CopyFailed` tells a failed copy
/// from a good one. Every failure writes the out-of-memory warning.
///
/// One thread at a time per String; distinct strings, copies included, are independent. Arguments may be this string
/// itself or point into its characters.
class String
{
public:
    /// As a count, position or length: no limit.
    static constexpr uint32_t kNoLimit = UINT32_MAX;

    /// Inline characters, the NUL included.
    static constexpr uint32_t kInlineSize = 8;

    String() noexcept : mChars{}, mBufferSize(kInlineSize), mLength(0) {}

    /// At most `maxLength` characters of `text`; null gives the empty string.
    String(const char* text, uint32_t maxLength = kNoLimit);

    String(const String& other);

    /// Takes the other's characters and leaves it empty. Allocates nothing.
    String(String&& other) noexcept : String() { SwapContents(other); }

    ~String() { ReleaseStorage(); }

    /// A copy; on failure this string becomes empty.
    String& operator=(const String& other);
    String& operator=(const char* text);

    /// Exchanges the texts: the other string receives this one's old text. Allocates nothing.
    String& operator=(String&& other) noexcept
    {
        SwapContents(other);
        return *this;
    }

    void SwapContents(String& other) noexcept;
    friend void swap(String& a, String& b) noexcept { a.SwapContents(b); }

    // Setting. Both accept a source that is this string or lies in it, and allocate only when the current storage is
    // too small.

    [[nodiscard]] status_t SetFromCString(const char* text, uint32_t maxLength = kNoLimit);

    /// The characters of `source` from `firstChar` up to, not including, `afterLastChar`, clamped to its length. An
    /// empty range also frees the storage.
    [[nodiscard]] status_t SetFromString(const String& source, uint32_t firstChar = 0,
                                         uint32_t afterLastChar = kNoLimit);

    /// Makes the storage hold `newBufferSize` bytes, the NUL included. Growing adds slack (+7 below 32 bytes, powers
    /// of two up to 2048, then whole 4096-byte pages less 12) unless the string is empty and inline. Without
    /// `allowShrink` the storage never gets smaller; shrinking cuts the text to fit. Without `retainValue` the text is
    /// dropped whenever the storage changes.
    [[nodiscard]] status_t EnsureBufferSize(uint32_t newBufferSize, bool retainValue, bool allowShrink);

    /// Empties the text and keeps the storage.
    void Clear();

    // Reading.

    const char* GetCharacters() const { return IsInline() ? mChars.inlineChars : mChars.heapChars; }
    std::string_view View() const { return {GetCharacters(), mLength}; }
    uint32_t Length() const { return mLength; }
    bool IsEmpty() const { return mLength == 0; }

    /// Bytes of storage, the NUL included: `kInlineSize` while the text is inline.
    uint32_t GetBufferSize() const { return mBufferSize; }

    /// An index at or beyond the length fails the assertion.
    char operator[](uint32_t index) const
    {
        VerifyIndex(index);
        return GetCharacters()[index];
    }

    void VerifyIndex(uint32_t index) const { OSTRUM_ASSERT(index < mLength, "Index Out Of Bounds Exception"); }

    /// MurmurHash2 of the characters with seed 0. Hash tables keyed by String use it.
    uint32_t HashCode() const { return HashBytes(GetCharacters(), mLength); }

    // Appending and removing in place; when memory runs out the string stays as it was.

    String& operator+=(const String& other);
    String& operator+=(const char* text);
    String& operator+=(char character);

    /// Removes the last occurrence of `other`; removes everything when both are equal.
    String& operator-=(const String& other);

    // Copies with a change.

    /// This string followed by `count` copies of `other`.
    [[nodiscard]] String WithAppended(const String& other, uint32_t count = 1) const;
    [[nodiscard]] String WithAppended(const char* text, uint32_t count = 1) const;

    /// `count` copies of `other` followed by this string.
    [[nodiscard]] String WithPrepended(const String& other, uint32_t count = 1) const;
    [[nodiscard]] String WithPrepended(const char* text, uint32_t count = 1) const;

    /// This string, `separator` and `word`. The separator is left out when this string is empty, already ends with
    /// it, or the word begins with it; an empty word gives a plain copy; a null separator counts as empty.
    [[nodiscard]] String AppendWithSeparator(const String& word, const char* separator) const;
    [[nodiscard]] String AppendWithSeparator(const char* word, const char* separator) const;

    /// Pads with `padCharacter` to at least `minLength` characters, on the left unless `padOnRight`.
    [[nodiscard]] String PaddedTo(uint32_t minLength, bool padOnRight = false, char padCharacter = ' ') const;

    /// ASCII letters only.
    [[nodiscard]] String ToLowerCase() const;
    [[nodiscard]] String ToUpperCase() const;

    /// Without leading and trailing blanks, tabs, carriage returns and line feeds. Vertical tabs and form feeds stay.
    [[nodiscard]] String Trim() const;

    /// Removes `character` from the end while it is the last one, at most `maxToRemove` times; 0 means no limit.
    [[nodiscard]] String WithoutSuffix(char character, uint32_t maxToRemove = kNoLimit) const;

    /// A copy to which `Replace` was applied; when that runs out of memory, the unchanged copy.
    [[nodiscard]] String ReplacedAll(const String& replaceMe, const String& withMe, uint32_t maxReplaceCount = kNoLimit,
                                     uint32_t fromIndex = 0) const;

    // Searching and comparing; ASCII case folding.

    /// The first position at or after `fromIndex` where `pattern` matches ignoring case, or -1. An empty (or null)
    /// pattern matches at `fromIndex` if that lies inside the text.
    int32_t IndexOfIgnoreCase(const String& pattern, uint32_t fromIndex = 0) const;
    int32_t IndexOfIgnoreCase(const char* pattern, uint32_t fromIndex = 0) const;
    int32_t IndexOfIgnoreCase(char character, uint32_t fromIndex = 0) const;

    uint32_t CountOccurrences(char character, uint32_t fromIndex = 0) const;

    /// Non-overlapping occurrences, searched left to right; 0 for an empty `other`.
    uint32_t CountOccurrences(const String& other, uint32_t fromIndex = 0) const;

    bool StartsWith(const String& prefix) const;
    bool EndsWith(const String& suffix) const;
    bool EndsWith(char character) const { return mLength > 0 && GetCharacters()[mLength - 1] == character; }
    bool EqualsIgnoreCase(const String& other) const;
    bool StartsWithIgnoreCase(const String& prefix) const;

    bool operator==(const String& other) const { return this == &other || View() == other.View(); }
    bool operator==(const char* text) const { return View() == std::string_view(text ? text : ""); }

    /// Byte by byte, unsigned; a prefix comes first.
    std::strong_ordering operator<=>(const String& other) const { return View() <=> other.View(); }

    /// The Levenshtein distance (single-byte insertions, deletions and substitutions), or `maxResult` when that is
    /// smaller. Texts over 255 characters need a heap row; without one the result is `maxResult`.
    uint32_t EditDistanceTo(const String& other, uint32_t maxResult = kNoLimit) const;

    // Replacing in place.

    /// Replaces up to `maxReplaceCount` non-overlapping occurrences, left to right from `fromIndex`, and returns how
    /// many; replaced text is not searched again. -1 when a longer text cannot get its storage (the string is then
    /// unchanged).
    int32_t Replace(const String& replaceMe, const String& withMe, uint32_t maxReplaceCount = kNoLimit,
                    uint32_t fromIndex = 0);

    /// Replaces a byte by another and returns how many were replaced.
    uint32_t Replace(char replaceMe, char withMe, uint32_t maxReplaceCount = kNoLimit, uint32_t fromIndex = 0);

    // Template filling. Each form finds the lowest-numbered token ("%1" before "%2"), replaces every occurrence of
    // its text by the value's text, and returns the result; without a token, a plain copy. The replacement is
    // textual: "%1" also matches the start of "%10", and "%01" is never filled.

    [[nodiscard]] String Arg(const String& value) const;
    [[nodiscard]] String Arg(const char* value) const;

    /// Fills two tokens at once, the lowest-numbered with `first` and the next with `second`, as
    /// `Arg(first).Arg(second)` does, except that neither value's text is searched for tokens: a "%1" or "%2" in it
    /// stays as it is.
    [[nodiscard]] String Args(const String& first, const String& second) const;

    /// "true" or "false" when the format contains "%s", else the format applied to 0 or 1.
    [[nodiscard]] String Arg(bool value, const char* format = "%s") const;

    /// The value printed with a printf format that matches its width: "%i", "%u", "%02i", "%llu" and the like.
    /// Without a format, in plain decimal.
    template <NumberArgument Integer>
    [[nodiscard]] String Arg(Integer value, const char* format) const;

    template <NumberArgument Integer>
    [[nodiscard]] String Arg(Integer value) const;

    /// "%f", or as many digits after the point as `maxDigitsAfterDecimal` says, then without trailing zeros, but with
    /// at least `minDigitsAfterDecimal` digits after the point, and without a bare point: 1.5 gives "1.5", 2.0 gives
    /// "2". A float widens to double.
    [[nodiscard]] String Arg(double value, uint32_t minDigitsAfterDecimal = 0,
                             uint32_t maxDigitsAfterDecimal = kNoLimit) const;

private:
    union Storage
    {
        char inlineChars[kInlineSize];
        char* heapChars;
    };

    bool IsInline() const { return mBufferSize <= kInlineSize; }
    char* Characters() { return IsInline() ? mChars.inlineChars : mChars.heapChars; }

    void ReleaseStorage();
    void BecomeEmpty();
    void SetLength(uint32_t length);
    uint32_t ChooseBufferSize(uint32_t wanted) const;
    bool PointsIntoCharacters(const char* pointer) const;
    status_t Assign(const char* source, uint32_t count);
    String& Append(const char* text, size_t count);
    String WithWord(std::string_view word, const char* separator) const;
    int32_t IndexOfIgnoreCase(std::string_view pattern, uint32_t fromIndex) const;
    String FilledWith(const String& valueText) const;
    String FormattedArg(const char* format, ...) const;

    /// `first`, then `count` copies of `repeated`, then `last`; empty when there is no room for that.
    static String Joined(std::string_view first, std::string_view repeated, uint32_t count, std::string_view last);

    /// As much of the formatted text as fits in memory; no fixed limit.
    static String Formatted(const char* format, ...);
    static String FormattedV(const char* format, va_list arguments);

    Storage mChars;
    uint32_t mBufferSize;
    uint32_t mLength;
};

static_assert(sizeof(String) == 16, "Field names of every Message are Strings: they stay small on every target");

/// Whether a copy of `original` failed for lack of memory, which leaves the copy empty.
inline bool CopyFailed(const String& copy, const String& original)
{
    return copy.Length() != original.Length();
}

[[nodiscard]] String operator+(const String& a, const String& b);
[[nodiscard]] String operator+(const String& a, const char* b);
[[nodiscard]] String operator+(const char* a, const String& b);
[[nodiscard]] String operator+(const String& a, char b);

/// Natural order: blanks are skipped and runs of digits compare as numbers, so "file9" comes before "file10". A run
/// that starts with '0' compares digit by digit, like a fraction. Texts equal in this order are ordered by their bytes,
/// so only identical texts give 0. Other bytes compare as signed 8-bit values. Returns -1, 0 or 1; null counts as "".
int32_t CompareNumericAware(const char* a, const char* b, bool ignoreCase = false);

// Template bodies.

template <NumberArgument Integer>
String String::Arg(Integer value, const char* format) const
{
    if (!format)
        return Arg(value);
    // The value goes on as the type its printf conversion reads: narrow types widen as C promotes them (uint8 and
    // uint16 with zeros, int16 with its sign), 64-bit ones as long long, which is what "%lli" and "%llu" read.
    if constexpr (sizeof(Integer) < sizeof(int))
        return FormattedArg(format, static_cast<int>(value));
    else if constexpr (sizeof(Integer) == sizeof(int))
        return FormattedArg(format, static_cast<std::conditional_t<std::is_signed_v<Integer>, int, unsigned>>(value));
    else if constexpr (std::is_signed_v<Integer>)
        return FormattedArg(format, static_cast<long long>(value));
    else
        return FormattedArg(format, static_cast<unsigned long long>(value));
}

template <NumberArgument Integer>
String String::Arg(Integer value) const
{
    if constexpr (std::is_signed_v<Integer>)
        return Arg(static_cast<long long>(value), "%lli");
    else
        return Arg(static_cast<unsigned long long>(value), "%llu");
}

} // namespace ostrum
