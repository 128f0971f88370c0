/*
 * Implements a text string that keeps short texts inside the object and longer ones in a heap
 * block, with a zero byte after the last character. Assign and EnsureBufferSize obtain blocks;
 * SetLength fixes the length and the zero byte once the characters are in place. Changing methods
 * work on this storage, while the copying ones build a new string, many of them through Joined,
 * and the Arg family fills numbered tokens in a template. Running out of memory does not throw:
 * depending on the method it gives an error status or -1, or a text left unchanged, cut or empty.
 */
#include "ostrum/text/String.h"

#include "ostrum/base/Ascii.h"
#include "ostrum/text/FormatText.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <utility>

namespace ostrum
{
namespace
{

/// Storage goes through the non-throwing `operator new`, which reports failure as null.
char* AllocateBlock(uint32_t size)
{
    return static_cast<char*>(::operator new(size, std::nothrow));
}

void FreeBlock(char* block)
{
    ::operator delete(block);
}

/// Growth keeps to whole pages less this much, the heap's own bookkeeping, once blocks get that large.
constexpr uint64_t kPageSize = 4096;
constexpr uint64_t kPageSlack = 12;

bool EqualIgnoringCase(std::string_view a, std::string_view b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return ToAsciiLower(x) == ToAsciiLower(y); });
}

bool IsTrimmed(char c)
{
    return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

/// The smallest "%N" of a template, or nothing, passing over the places where the token `filled` begins, as they hold
/// its value once it is filled. Numbers too large for 32 bits read as the largest, whose text then matches nothing.
std::optional<uint32_t> LowestTokenNumber(std::string_view text, std::string_view filled = {})
{
    std::optional<uint32_t> lowest;
    for (size_t at = text.find('%'); at != text.npos; at = text.find('%', at + 1))
    {
        uint64_t number = 0;
        size_t digitAt = at + 1;
        // Replace puts the value wherever the token's characters occur, inside longer numbers too.
        // So with "%1" as `filled`, "%1 %10 %2" gives 2: the place of "%10" counts as filled.
        if (digitAt >= text.size() || !IsAsciiDigit(text[digitAt]) ||
            (!filled.empty() && text.substr(at).starts_with(filled)))
            continue;
        for (; digitAt < text.size() && IsAsciiDigit(text[digitAt]); ++digitAt)
            number = std::min<uint64_t>(number * 10 + static_cast<uint64_t>(text[digitAt] - '0'), UINT32_MAX);
        lowest = std::min(lowest.value_or(UINT32_MAX), static_cast<uint32_t>(number));
    }
    return lowest;
}

/// The text of the token "%N".
struct TokenText
{
    std::array<char, 16> chars{};
    size_t length = 0;

    explicit TokenText(uint32_t number) : length(FormatText(chars, "%%%u", number)) {}

    std::string_view View() const { return {chars.data(), length}; }
};

/// Compares the runs of digits that start at `a` and `b`; 0 when they are equal.
int32_t CompareDigitRuns(const char* a, const char* b)
{
    // A run that starts with '0' reads like the digits after a decimal point: digit by digit.
    const bool fractionLike = *a == '0' || *b == '0';
    int32_t firstDifference = 0;
    for (;; ++a, ++b)
    {
        const bool aEnded = !IsAsciiDigit(*a);
        const bool bEnded = !IsAsciiDigit(*b);
        // Without a leading '0' the longer run is the larger number, whatever the first difference
        // was: "12" against "9" gives 1. With equal lengths the first difference decides. "05"
        // against "5" has already returned -1 at its first digit.
        if (aEnded || bEnded)
            return aEnded && bEnded ? firstDifference : aEnded ? -1 : 1;
        if (*a != *b && firstDifference == 0)
        {
            firstDifference = *a < *b ? -1 : 1;
            if (fractionLike)
                return firstDifference;
        }
    }
}

/// The Levenshtein distance with one row of cells over the shorter text, which the caller provides.
uint32_t EditDistance(std::string_view row, std::string_view column, uint32_t maxResult, uint32_t* cells)
{
    // The row for an empty column text: k characters take k edits. `cells` needs row.size() + 1
    // places.
    for (uint32_t k = 0; k <= row.size(); ++k)
        cells[k] = k;
    for (uint32_t i = 1; i <= column.size(); ++i)
    {
        // cells[k] still holds the previous row's value until it is overwritten; `diagonal` saves
        // the one to its left in that row, which the substitution needs.
        uint32_t diagonal = cells[0];
        cells[0] = i;
        uint32_t rowMinimum = cells[0];
        for (uint32_t k = 1; k <= row.size(); ++k)
        {
            const uint32_t above = cells[k];
            const uint32_t substitution = diagonal + (column[i - 1] == row[k - 1] ? 0 : 1);
            cells[k] = std::min({cells[k - 1] + 1, substitution, above + 1});
            diagonal = above;
            rowMinimum = std::min(rowMinimum, cells[k]);
        }
        // No cell of a later row can be below the smallest of this one, so the distance has reached the limit.
        if (rowMinimum >= maxResult)
            return maxResult;
    }
    return std::min(cells[row.size()], maxResult);
}

} // namespace

// Lifetime and setting.

String::String(const char* text, uint32_t maxLength) : String()
{
    static_cast<void>(SetFromCString(text, maxLength));
}

String::String(const String& other) : String()
{
    static_cast<void>(SetFromString(other));
}

String& String::operator=(const String& other)
{
    // After a failed copy the string is emptied, so the old text cannot pass for the new one.
    if (this != &other && SetFromString(other).IsError())
        BecomeEmpty();
    return *this;
}

String& String::operator=(const char* text)
{
    if (SetFromCString(text).IsError())
        BecomeEmpty();
    return *this;
}

// Exchanges the storage itself, inline characters or block, and allocates nothing, so it cannot
// fail. Replace uses it to put a finished result in place.
void String::SwapContents(String& other) noexcept
{
    std::swap(mChars, other.mChars);
    std::swap(mBufferSize, other.mBufferSize);
    std::swap(mLength, other.mLength);
}

// A null text counts as empty, and Assign does not read from it then. No zero byte is needed
// within the first `maxLength` characters.
status_t String::SetFromCString(const char* text, uint32_t maxLength)
{
    uint32_t count = 0;
    if (text)
        while (count < maxLength && text[count] != '\0')
            ++count;
    return Assign(text, count);
}

// Takes the characters from `firstChar` up to but not including `afterLastChar`, cut to the
// source's end. The source may be this string, since Assign copes with overlap. An empty range
// also gives the heap block back.
status_t String::SetFromString(const String& source, uint32_t firstChar, uint32_t afterLastChar)
{
    const uint32_t end = std::min(afterLastChar, source.mLength);
    if (firstChar >= end)
    {
        BecomeEmpty();
        return kSuccess;
    }
    return Assign(source.GetCharacters() + firstChar, end - firstChar);
}

// Sets the text to `count` characters, and reuses the buffer when it is large enough. When no
// memory can be had, the old text stays.
status_t String::Assign(const char* source, uint32_t count)
{
    // Strictly less, as the zero byte needs a place too. The text may be part of our own
    // characters, hence memmove.
    if (count < mBufferSize)
    {
        if (count > 0)
            std::memmove(Characters(), source, count);
    }
    else
    {
        if (count == kNoLimit)
        {
            OSTRUM_WARN_OUT_OF_MEMORY();
            return kOutOfMemory;
        }
        const uint32_t size = ChooseBufferSize(count + 1);
        char* block = AllocateBlock(size);
        if (!block)
        {
            OSTRUM_WARN_OUT_OF_MEMORY();
            return kOutOfMemory;
        }
        // The source may lie in the old block, so that goes only after the copy.
        std::memcpy(block, source, count);
        ReleaseStorage();
        mChars.heapChars = block;
        mBufferSize = size;
    }
    SetLength(count);
    return kSuccess;
}

// Makes room for `newBufferSize` characters, the zero byte included. With `allowShrink` no spare
// room is added and the buffer may get smaller; otherwise ChooseBufferSize may enlarge the
// request. Without `retainValue` the text is dropped if the storage changes, but it stays when the
// buffer already suffices. A failed allocation leaves everything as it was.
status_t String::EnsureBufferSize(uint32_t newBufferSize, bool retainValue, bool allowShrink)
{
    if (allowShrink ? newBufferSize == mBufferSize : newBufferSize <= mBufferSize)
        return kSuccess;

    const uint32_t size = allowShrink ? newBufferSize : ChooseBufferSize(newBufferSize);
    // A size that the inline characters can hold needs no block; with nothing to keep, the string
    // just goes back to its empty state.
    if (size == 0 || (size <= kInlineSize && !retainValue))
    {
        BecomeEmpty();
        return kSuccess;
    }
    if (size <= kInlineSize)
    {
        if (!IsInline())
        {
            char* block = mChars.heapChars;
            std::memcpy(mChars.inlineChars, block, size);
            FreeBlock(block);
            mBufferSize = kInlineSize;
        }
        // Text longer than the new size is cut to leave a place for the zero byte: size 8 keeps 7
        // characters.
        SetLength(std::min(mLength, size - 1));
        return kSuccess;
    }

    char* block = AllocateBlock(size);
    if (!block)
    {
        OSTRUM_WARN_OUT_OF_MEMORY();
        return kOutOfMemory;
    }
    if (retainValue)
        std::memcpy(block, GetCharacters(), std::min(mLength + 1, size));
    else
        mLength = 0;
    ReleaseStorage();
    mChars.heapChars = block;
    mBufferSize = size;
    // A shrunken block may have cut the text.
    SetLength(std::min(mLength, size - 1));
    return kSuccess;
}

// Picks a buffer size with spare room, so that repeated appending need not allocate each time. An
// empty inline string gets just what it asks for. Otherwise, above kInlineSize, less than 32 gets
// 7 more; 100 gives bit_ceil(198) = 256; 2000 reaches 4096 and is set to 4084; 5000 gives 1 * 4096
// + 4084 = 8180.
uint32_t String::ChooseBufferSize(uint32_t wanted) const
{
    if (wanted <= kInlineSize || (mLength == 0 && IsInline()))
        return wanted;
    uint64_t chosen = uint64_t{wanted} + 7;
    if (wanted >= 32)
    {
        chosen = std::bit_ceil(2 * uint64_t{wanted} - 2);
        if (chosen >= kPageSize - kPageSlack)
            chosen = (wanted + kPageSlack) / kPageSize * kPageSize + kPageSize - kPageSlack;
    }
    return chosen <= kNoLimit ? static_cast<uint32_t>(chosen) : wanted;
}

void String::Clear()
{
    SetLength(0);
}

// Frees the block but leaves mChars and mBufferSize as they were, so the caller must set both
// before the string is used again.
void String::ReleaseStorage()
{
    if (!IsInline())
        FreeBlock(mChars.heapChars);
}

void String::BecomeEmpty()
{
    ReleaseStorage();
    mChars = {};
    mBufferSize = kInlineSize;
    mLength = 0;
}

// `length` must be below mBufferSize, for the zero byte is written at that index. The characters
// before it are the caller's business.
void String::SetLength(uint32_t length)
{
    mLength = length;
    Characters()[length] = '\0';
}

bool String::PointsIntoCharacters(const char* pointer) const
{
    const char* begin = GetCharacters();
    // std::less orders unrelated pointers too, where the built-in '<' promises nothing.
    const std::less<const char*> less;
    return !less(pointer, begin) && less(pointer, begin + mBufferSize);
}

// Appending and removing.

String& String::operator+=(const String& other)
{
    return Append(other.GetCharacters(), other.mLength);
}

String& String::operator+=(const char* text)
{
    return text ? Append(text, std::strlen(text)) : *this;
}

String& String::operator+=(char character)
{
    return Append(&character, 1);
}

// Text that cannot be added leaves the string unchanged, and no status is returned: Args compares
// lengths to notice it.
String& String::Append(const char* text, size_t count)
{
    if (count == 0)
        return *this;
    if (count >= kNoLimit - mLength)
    {
        OSTRUM_WARN_OUT_OF_MEMORY();
        return *this;
    }
    const auto newLength = static_cast<uint32_t>(mLength + count);
    // Growing may move our characters, and the text with them if it lies among them.
    const bool isOurs = PointsIntoCharacters(text);
    const size_t offset = isOurs ? static_cast<size_t>(text - GetCharacters()) : 0;
    if (EnsureBufferSize(newLength + 1, true, false).IsError())
        return *this;
    std::memmove(Characters() + mLength, isOurs ? GetCharacters() + offset : text, count);
    SetLength(newLength);
    return *this;
}

// Removes the last occurrence: "abcab" less "ab" is "abc". Equal texts are handled first, which
// also covers a string taken from itself.
String& String::operator-=(const String& other)
{
    if (*this == other)
    {
        Clear();
        return *this;
    }
    if (other.IsEmpty() || other.mLength > mLength)
        return *this;
    const size_t at = View().rfind(other.View());
    if (at != std::string_view::npos)
    {
        char* chars = Characters();
        std::memmove(chars + at, chars + at + other.mLength, mLength - at - other.mLength);
        SetLength(mLength - other.mLength);
    }
    return *this;
}

// Copies with a change.

String String::Joined(std::string_view first, std::string_view repeated, uint32_t count, std::string_view last)
{
    // Puts `count` copies of `repeated` between `first` and `last`, in a buffer sized beforehand.
    // An empty `repeated` would make the loop below run idle, up to four billion times.
    if (repeated.empty())
        count = 0;
    const uint64_t length = first.size() + uint64_t{count} * repeated.size() + last.size();
    String result;
    if (length >= kNoLimit)
    {
        OSTRUM_WARN_OUT_OF_MEMORY();
        return result;
    }
    if (result.EnsureBufferSize(static_cast<uint32_t>(length + 1), false, false).IsError())
        return result;
    char* out = result.Characters();
    out = std::copy(first.begin(), first.end(), out);
    for (uint32_t i = 0; i < count; ++i)
        out = std::copy(repeated.begin(), repeated.end(), out);
    std::copy(last.begin(), last.end(), out);
    result.SetLength(static_cast<uint32_t>(length));
    return result;
}

String String::WithAppended(const String& other, uint32_t count) const
{
    return Joined(View(), other.View(), count, {});
}

String String::WithAppended(const char* text, uint32_t count) const
{
    return Joined(View(), text ? text : "", count, {});
}

String String::WithPrepended(const String& other, uint32_t count) const
{
    return Joined({}, other.View(), count, View());
}

String String::WithPrepended(const char* text, uint32_t count) const
{
    return Joined({}, text ? text : "", count, View());
}

String String::AppendWithSeparator(const String& word, const char* separator) const
{
    return WithWord(word.View(), separator);
}

String String::AppendWithSeparator(const char* word, const char* separator) const
{
    return WithWord(word ? word : "", separator);
}

String String::WithWord(std::string_view word, const char* separator) const
{
    if (word.empty())
        return *this;
    const std::string_view between = separator ? separator : "";
    // The separator is added once at most: "usr/" or "usr" with "bin" and "/" both give "usr/bin".
    // An empty separator counts as present, as each text starts with it.
    const bool joinsAlready = IsEmpty() || word.starts_with(between) || View().ends_with(between);
    return Joined(View(), between, joinsAlready ? 0 : 1, word);
}

String String::PaddedTo(uint32_t minLength, bool padOnRight, char padCharacter) const
{
    if (mLength >= minLength)
        return *this;
    const std::string_view pad(&padCharacter, 1);
    const uint32_t count = minLength - mLength;
    return padOnRight ? Joined(View(), pad, count, {}) : Joined({}, pad, count, View());
}

String String::ToLowerCase() const
{
    String result(*this);
    std::transform(result.Characters(), result.Characters() + result.mLength, result.Characters(), ToAsciiLower);
    return result;
}

String String::ToUpperCase() const
{
    String result(*this);
    std::transform(result.Characters(), result.Characters() + result.mLength, result.Characters(), ToAsciiUpper);
    return result;
}

String String::Trim() const
{
    const std::string_view text = View();
    const auto first = std::find_if_not(text.begin(), text.end(), IsTrimmed);
    // The backward search stops at `first`, so for a text of blanks alone both ends meet and the
    // result is empty.
    const auto afterLast = std::find_if_not(text.rbegin(), std::make_reverse_iterator(first), IsTrimmed).base();
    String result;
    static_cast<void>(result.SetFromString(*this, static_cast<uint32_t>(first - text.begin()),
                                           static_cast<uint32_t>(afterLast - text.begin())));
    return result;
}

String String::WithoutSuffix(char character, uint32_t maxToRemove) const
{
    // 0 means no limit. With '0' and a limit of 2, "a000" becomes "a0".
    if (maxToRemove == 0)
        maxToRemove = kNoLimit;
    uint32_t length = mLength;
    while (length > 0 && mLength - length < maxToRemove && GetCharacters()[length - 1] == character)
        --length;
    String result;
    static_cast<void>(result.SetFromString(*this, 0, length));
    return result;
}

String String::ReplacedAll(const String& replaceMe, const String& withMe, uint32_t maxReplaceCount,
                           uint32_t fromIndex) const
{
    String result(*this);
    // When Replace itself runs out of memory, the result is the unchanged copy.
    if (!CopyFailed(result, *this))
        result.Replace(replaceMe, withMe, maxReplaceCount, fromIndex);
    return result;
}

// Searching and comparing.

int32_t String::IndexOfIgnoreCase(const String& pattern, uint32_t fromIndex) const
{
    return IndexOfIgnoreCase(pattern.View(), fromIndex);
}

int32_t String::IndexOfIgnoreCase(const char* pattern, uint32_t fromIndex) const
{
    return IndexOfIgnoreCase(std::string_view(pattern ? pattern : ""), fromIndex);
}

int32_t String::IndexOfIgnoreCase(std::string_view pattern, uint32_t fromIndex) const
{
    // The first test keeps the subtraction from wrapping. An empty pattern is found at
    // `fromIndex`, but not in an empty text, where -1 comes first.
    if (fromIndex >= mLength || pattern.size() > mLength - fromIndex)
        return -1;
    const std::string_view text = View();
    for (size_t at = fromIndex; at + pattern.size() <= text.size(); ++at)
        if (EqualIgnoringCase(text.substr(at, pattern.size()), pattern))
            return static_cast<int32_t>(at);
    return -1;
}

int32_t String::IndexOfIgnoreCase(char character, uint32_t fromIndex) const
{
    if (fromIndex >= mLength)
        return -1;
    const char lower = ToAsciiLower(character);
    const char upper = ToAsciiUpper(character);
    const std::string_view text = View();
    const auto found =
        std::find_if(text.begin() + fromIndex, text.end(), [=](char c) { return c == lower || c == upper; });
    return found == text.end() ? -1 : static_cast<int32_t>(found - text.begin());
}

uint32_t String::CountOccurrences(char character, uint32_t fromIndex) const
{
    if (fromIndex >= mLength)
        return 0;
    const std::string_view text = View().substr(fromIndex);
    return static_cast<uint32_t>(std::count(text.begin(), text.end(), character));
}

uint32_t String::CountOccurrences(const String& other, uint32_t fromIndex) const
{
    if (other.IsEmpty())
        return 0;
    uint32_t count = 0;
    const std::string_view text = View();
    for (size_t at = text.find(other.View(), fromIndex); at != text.npos; at = text.find(other.View(), at))
    {
        ++count;
        // Goes on after the match, so occurrences do not overlap: "aaaa" holds "aa" twice. Replace
        // counts on the same steps when it sizes its result.
        at += other.mLength;
    }
    return count;
}

bool String::StartsWith(const String& prefix) const
{
    return View().starts_with(prefix.View());
}

bool String::EndsWith(const String& suffix) const
{
    return View().ends_with(suffix.View());
}

bool String::EqualsIgnoreCase(const String& other) const
{
    return EqualIgnoringCase(View(), other.View());
}

bool String::StartsWithIgnoreCase(const String& prefix) const
{
    return prefix.mLength <= mLength && EqualIgnoringCase(View().substr(0, prefix.mLength), prefix.View());
}

uint32_t String::EditDistanceTo(const String& other, uint32_t maxResult) const
{
    // The distance is the same both ways, so the shorter text becomes the row, which needs one
    // cell per character and one more.
    const bool thisIsShorter = mLength <= other.mLength;
    const std::string_view row = thisIsShorter ? View() : other.View();
    const std::string_view column = thisIsShorter ? other.View() : View();

    constexpr size_t kCellsOnStack = 256;
    if (row.size() < kCellsOnStack)
    {
        std::array<uint32_t, kCellsOnStack> cells;
        return EditDistance(row, column, maxResult, cells.data());
    }
    const std::unique_ptr<uint32_t[]> cells(new (std::nothrow) uint32_t[row.size() + 1]);
    if (!cells)
    {
        OSTRUM_WARN_OUT_OF_MEMORY();
        return maxResult;
    }
    return EditDistance(row, column, maxResult, cells.get());
}

// Walks both texts together, skipping white space and comparing runs of digits as numbers, so
// "file9" comes before "file10". Null reads as empty. Texts that differ in white space alone, like
// "a b" and "ab", tie in the walk and are settled by strcmp.
int32_t CompareNumericAware(const char* a, const char* b, bool ignoreCase)
{
    a = a ? a : "";
    b = b ? b : "";
    for (const char *atA = a, *atB = b;; ++atA, ++atB)
    {
        while (IsAsciiSpace(*atA))
            ++atA;
        while (IsAsciiSpace(*atB))
            ++atB;
        // Equal runs fall through and are passed digit by digit; the rest of an equal run compares
        // equal again.
        if (IsAsciiDigit(*atA) && IsAsciiDigit(*atB))
            if (const int32_t runs = CompareDigitRuns(atA, atB); runs != 0)
                return runs;
        if (*atA == '\0' && *atB == '\0')
            break;
        const auto ca = static_cast<signed char>(ignoreCase ? ToAsciiUpper(*atA) : *atA);
        const auto cb = static_cast<signed char>(ignoreCase ? ToAsciiUpper(*atB) : *atB);
        // If one text has ended here the characters differ, so the walk returns before it steps
        // past a zero byte. As signed values, bytes above 127 come before ASCII.
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    // Equal in natural order: the bytes decide, as unsigned numbers.
    const int byBytes = std::strcmp(a, b);
    return byBytes < 0 ? -1 : byBytes > 0 ? 1 : 0;
}

// Replacing.

int32_t String::Replace(const String& replaceMe, const String& withMe, uint32_t maxReplaceCount, uint32_t fromIndex)
{
    // Returns the number of replacements, or -1 without memory, the text then being unchanged. An
    // empty pattern matches nowhere.
    if (maxReplaceCount == 0 || fromIndex >= mLength || replaceMe.IsEmpty())
        return 0;
    if (replaceMe == withMe)
        return static_cast<int32_t>(std::min(maxReplaceCount, CountOccurrences(replaceMe, fromIndex)));
    // The pattern is this very text, so it occurs once, at the start, and a later `fromIndex`
    // finds nothing.
    if (&replaceMe == this)
    {
        if (fromIndex != 0)
            return 0;
        return SetFromString(withMe).IsSuccess() ? 1 : -1;
    }
    if (&withMe == this)
    {
        // The in-place writes below could change the replacement while it is read.
        const String replacement(withMe);
        return CopyFailed(replacement, withMe) ? -1 : Replace(replaceMe, replacement, maxReplaceCount, fromIndex);
    }

    const std::string_view text = View();
    const std::string_view pattern = replaceMe.View();
    const std::string_view replacement = withMe.View();
    if (replacement.size() > pattern.size())
    {
        // A longer replacement is counted out first: "a-b-c" with "-" to "::" has 2 matches and
        // needs 5 + 2 * (2 - 1) = 7 characters.
        const uint32_t count = std::min(CountOccurrences(replaceMe, fromIndex), maxReplaceCount);
        if (count == 0)
            return 0;
        const uint64_t length = text.size() + uint64_t{count} * (replacement.size() - pattern.size());
        String result;
        if (length >= kNoLimit)
            OSTRUM_WARN_OUT_OF_MEMORY();
        if (length >= kNoLimit || result.EnsureBufferSize(static_cast<uint32_t>(length + 1), true, false).IsError())
            return -1;
        char* out = std::copy_n(text.begin(), fromIndex, result.Characters());
        size_t readAt = fromIndex;
        for (uint32_t i = 0; i < count; ++i)
        {
            const size_t found = text.find(pattern, readAt);
            out = std::copy(text.begin() + readAt, text.begin() + found, out);
            out = std::copy(replacement.begin(), replacement.end(), out);
            readAt = found + pattern.size();
        }
        std::copy(text.begin() + readAt, text.end(), out);
        result.SetLength(static_cast<uint32_t>(length));
        // `text` views the old characters, so they are given up after the last copy.
        SwapContents(result);
        return static_cast<int32_t>(count);
    }

    // The text keeps its size or shrinks, so the writes never overtake the search.
    char* chars = Characters();
    size_t readAt = fromIndex;
    size_t writeAt = fromIndex;
    uint32_t count = 0;
    for (size_t found; count < maxReplaceCount && (found = text.find(pattern, readAt)) != text.npos; ++count)
    {
        std::memmove(chars + writeAt, chars + readAt, found - readAt);
        writeAt += found - readAt;
        std::memcpy(chars + writeAt, replacement.data(), replacement.size());
        writeAt += replacement.size();
        readAt = found + pattern.size();
    }
    // Closes the gap behind the last match. Without a match both positions still equal `fromIndex`
    // and the tail stays where it is.
    std::memmove(chars + writeAt, chars + readAt, text.size() - readAt);
    SetLength(static_cast<uint32_t>(writeAt + text.size() - readAt));
    return static_cast<int32_t>(count);
}

uint32_t String::Replace(char replaceMe, char withMe, uint32_t maxReplaceCount, uint32_t fromIndex)
{
    if (replaceMe == withMe || fromIndex >= mLength)
        return 0;
    uint32_t count = 0;
    char* chars = Characters();
    for (uint32_t i = fromIndex; i < mLength && count < maxReplaceCount; ++i)
        if (chars[i] == replaceMe)
        {
            chars[i] = withMe;
            ++count;
        }
    return count;
}

// Template filling.

String String::FilledWith(const String& valueText) const
{
    // The lowest number is filled, not the first in the text: "%2 of %1" takes the value at "%1",
    // and a further call fills "%2".
    const std::optional<uint32_t> number = LowestTokenNumber(View());
    if (!number)
        return *this;
    const TokenText token(*number);
    String result(*this);
    // Failure gives an empty string, so a template left unfilled cannot pass for the result.
    if (CopyFailed(result, *this) || result.Replace(String(token.chars.data()), valueText) < 0)
        return String();
    return result;
}

// Fills the two lowest tokens together. With two calls of Arg, a first value of "%2" would be
// filled by the second call; here values are not looked at again. With one token number in the
// template, `second` is not used.
String String::Args(const String& first, const String& second) const
{
    const std::optional<uint32_t> firstNumber = LowestTokenNumber(View());
    if (!firstNumber)
        return *this;
    const TokenText firstToken(*firstNumber);
    const std::optional<uint32_t> secondNumber = LowestTokenNumber(View(), firstToken.View());
    if (!secondNumber)
        return FilledWith(first);
    const TokenText secondToken(*secondNumber);

    // One pass over the template alone: what a token's place receives is never searched again.
    const std::string_view text = View();
    String result;
    uint64_t length = 0;
    for (size_t at = 0; at < text.size();)
    {
        const size_t percent = std::min(text.find('%', at), text.size());
        result.Append(text.data() + at, percent - at);
        length += percent - at;
        at = percent;
        if (at == text.size())
            break;
        const std::string_view rest = text.substr(at);
        const bool isFirst = rest.starts_with(firstToken.View());
        if (isFirst || rest.starts_with(secondToken.View()))
        {
            const String& value = isFirst ? first : second;
            result += value;
            length += value.Length();
            at += isFirst ? firstToken.length : secondToken.length;
        }
        else
        {
            // A '%' that begins neither token is kept, and the search goes on right after it.
            result += '%';
            ++length;
            ++at;
        }
    }
    // Append reports no failure, so the expected length is added up alongside; a shortfall gives
    // an empty string.
    return result.Length() == length ? result : String();
}

String String::Arg(const String& value) const
{
    return FilledWith(value);
}

String String::Arg(const char* value) const
{
    return FilledWith(String(value));
}

String String::Arg(bool value, const char* format) const
{
    if (!format || std::strstr(format, "%s"))
        return FilledWith(String(value ? "true" : "false"));
    return FormattedArg(format, value ? 1u : 0u);
}

String String::Arg(double value, uint32_t minDigitsAfterDecimal, uint32_t maxDigitsAfterDecimal) const
{
    constexpr uint32_t kMostDigits = 400;
    String text = maxDigitsAfterDecimal == kNoLimit
                      ? Formatted("%f", value)
                      : Formatted("%.*f", static_cast<int>(std::min(maxDigitsAfterDecimal, kMostDigits)), value);

    std::string_view digits = text.View();
    // Zeros are dropped only behind a point, or "100" would become "1". With "%f", 2.5 goes from
    // "2.500000" to "2.5".
    if (digits.find('.') != digits.npos)
        while (digits.ends_with('0'))
            digits.remove_suffix(1);
    const size_t pointAt = digits.rfind('.');
    text.SetLength(static_cast<uint32_t>(digits.size()));

    if (minDigitsAfterDecimal > 0)
    {
        // For "2.5" this is 3 - 1 - 1 = 1; a minimum of 3 then adds two zeros: "2.500".
        const size_t digitsAfter = pointAt == digits.npos ? 0 : digits.size() - pointAt - 1;
        if (pointAt == digits.npos)
            text += '.';
        if (digitsAfter < minDigitsAfterDecimal)
        {
            String padded =
                text.PaddedTo(text.Length() + (minDigitsAfterDecimal - static_cast<uint32_t>(digitsAfter)), true, '0');
            if (!padded.IsEmpty())
                text.SwapContents(padded);
        }
    }
    else if (text.EndsWith('.'))
        text.SetLength(text.Length() - 1);
    return FilledWith(text);
}

String String::FormattedArg(const char* format, ...) const
{
    va_list arguments;
    va_start(arguments, format);
    const String valueText = FormattedV(format ? format : "", arguments);
    va_end(arguments);
    return FilledWith(valueText);
}

String String::Formatted(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    String text = FormattedV(format, arguments);
    va_end(arguments);
    return text;
}

// Formats onto the stack first, which also yields the full length; 256 characters or more are
// formatted again into a buffer of that length. The second pass is possible because FormatTextV
// leaves `arguments` unread.
String String::FormattedV(const char* format, va_list arguments)
{
    std::array<char, 256> buffer;
    const size_t length = FormatTextV(buffer, format, arguments);
    String text;
    if (length < buffer.size() || length >= kNoLimit ||
        text.EnsureBufferSize(static_cast<uint32_t>(length + 1), false, false).IsError())
    {
        // Without room for the whole text, the part that fitted.
        static_cast<void>(text.Assign(buffer.data(), static_cast<uint32_t>(std::min(length, buffer.size() - 1))));
        return text;
    }
    // The size includes the zero byte; with `length` alone the last character would be cut.
    FormatTextV({text.Characters(), length + 1}, format, arguments);
    text.SetLength(static_cast<uint32_t>(length));
    return text;
}

// Concatenation.

String operator+(const String& a, const String& b)
{
    return a.WithAppended(b);
}

String operator+(const String& a, const char* b)
{
    return a.WithAppended(b);
}

String operator+(const char* a, const String& b)
{
    return b.WithPrepended(a);
}

String operator+(const String& a, char b)
{
    // A zero character makes an empty text, so it adds nothing.
    const char text[] = {b, '\0'};
    return a.WithAppended(text);
}

} // namespace ostrum
