/*
 * Converts sets of inclusive index ranges to and from text, packed 32-bit words, Message fields
 * and plain index lists. Text is cut into tokens, and a token becomes a range through keyword
 * lookup and leading digits; printing goes back through the same translator. The conversions share
 * the ranges queue, whose order shows in the text, the bytes and the hash. Readers replace the
 * earlier content: Unflatten swaps in a finished queue, while the others clear first and so lose
 * the old ranges even when they fail.
 */
#include "zentcommon/controlpoints/IndexRangeSet.h"

#include "ostrum/base/Arithmetic.h"
#include "ostrum/base/Ascii.h"
#include "ostrum/base/ByteReader.h"
#include "ostrum/message/TypeCodes.h"
#include "ostrum/text/FormatText.h"
#include "ostrum/text/Numbers.h"
#include "ostrum/text/StringTokenizer.h"
#include "zentcommon/controlpoints/AddressProtocolTranslator.h"
#include "zentcommon/controlpoints/ControlPointKeywords.h"

#include <algorithm>
#include <array>

namespace zentcommon
{

namespace
{

// Also the value IndexToString falls back to when a negative index has no keyword.
constexpr int16_t kUnknownToken = TokenFromCode(0x8003);

// No keyword is longer, so a longer word needs no lookup.
constexpr size_t kLongestKeyword = []
{
    size_t longest = 0;
    for (std::string_view name : ControlPointKeywordNames)
        longest = std::max(longest, name.size());
    return longest;
}();

// The result points into the caller's text and must not outlive it.
std::string_view TrimmedView(std::string_view text)
{
    while (!text.empty() && IsAsciiSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsAsciiSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

bool FindKeywordToken(std::string_view word, int16_t& token)
{
    // The length test comes first, so that no String is built for a word too long to match.
    return word.size() <= kLongestKeyword &&
           GetDefaultAddressProtocolTranslator()
               .GetTokenForKeyword(String(word.data(), static_cast<uint32_t>(word.size())), token)
               .IsSuccess();
}

// A "-" after the first character joins two ends; one in front only signs a number.
size_t FindJoiningDash(std::string_view token)
{
    return token.size() > 1 ? token.find('-', 1) : std::string_view::npos;
}

} // namespace

IndexRange IndexRange::FromString(std::string_view token, bool oneBased)
{
    const size_t dash = FindJoiningDash(token);
    if (dash == std::string_view::npos)
    {
        const int16_t index = ParseIndex(TrimmedView(token), oneBased);
        return {index, index};
    }
    const int16_t first = ParseIndex(TrimmedView(token.substr(0, dash)), oneBased);
    const int16_t second = ParseIndex(TrimmedView(token.substr(dash + 1)), oneBased);
    // Keyword tokens are negative and numbers count from 0, so a range across the two would take
    // in unrelated indices. With equal signs the ends are put in order: "9-5" gives 5 to 9.
    if ((first < 0) != (second < 0))
        return {kUnknownToken, kUnknownToken};
    return {std::min(first, second), std::max(first, second)};
}

int16_t IndexRange::ParseIndex(std::string_view text, bool oneBased)
{
    int16_t token = 0;
    if (FindKeywordToken(text, token))
        return token;
    if (text.empty())
        return kUnknownToken;
    if (IsAsciiDigit(text.front()))
    {
        const int32_t number = ParseInt32(text);
        if (!oneBased)
            return static_cast<int16_t>(number);
        // Only the low 16 bits are tested, so 65536 gives the zero index just as 0 does.
        if ((number & 0xFFFF) == 0)
            return IndexRangeSet::kOneBasedZeroIndex;
        // Numbers whose low 16 bits have the top bit set turn negative when cut, and would
        // otherwise pass for keyword tokens: 40000 becomes -25536 and gives 0.
        if (static_cast<int16_t>(number) <= 0)
            return 0;
        // "5" gives 4, and so does "65541", since 65540 & 0x7FFF is 4.
        return static_cast<int16_t>((number - 1) & 0x7FFF);
    }
    // The whole text has already been tried, so the search starts one character shorter. Going
    // from long to short lets a longer keyword win over a shorter one that it begins with.
    for (size_t length = std::min(text.size() - 1, kLongestKeyword); length > 0; --length)
    {
        if (FindKeywordToken(text.substr(0, length), token))
            return token;
    }
    return kUnknownToken;
}

String IndexRange::ToString(bool oneBased) const
{
    String text = IndexRangeSet::IndexToString(minimum, oneBased);
    if (maximum == minimum)
        return text;
    if (minimum >= 0 || maximum >= 0)
    {
        text += "-";
        text += IndexRangeSet::IndexToString(maximum, oneBased);
        return text;
    }
    // Neighbouring tokens are separate names, so the run is spelled out: -5 to -3 prints three
    // texts. An inverted run skips the loop and prints its minimum alone.
    for (int32_t token = minimum + 1; token <= maximum; ++token)
    {
        text += ",";
        text += IndexRangeSet::IndexToString(static_cast<int16_t>(token), oneBased);
    }
    return text;
}

uint32_t IndexRangeSet::HashCode() const
{
    uint32_t hash = 0;
    // The position weight makes order count: packed words 1 and 2 give 1 + 4 = 5, but 2 and 1 give
    // 2 + 2 = 4. The range 0 to 0 packs to 0 and adds nothing, so unequal sets can share a hash.
    for (uint32_t i = 0; i < ranges.GetNumItems(); ++i)
        hash += (i + 1) * ranges[i].Packed();
    return hash == 0xFFFFFFFF ? 0 : hash;
}

uint32_t IndexRangeSet::SumOfPackedRanges() const
{
    uint32_t sum = 0;
    // Without the weight, the same ranges in another order give the same sum, unlike HashCode.
    for (const IndexRange& range : ranges)
        sum += range.Packed();
    return sum;
}

uint32_t IndexRangeSet::GetNumIndices() const
{
    uint32_t count = 0;
    // One range can hold 65536 indices, so 65536 such ranges would wrap to 0. Saturating leaves
    // UINT32_MAX instead, which GetIndices takes as too many.
    for (const IndexRange& range : ranges)
        count = SaturatingAdd(count, range.GetNumIndices());
    return count;
}

void IndexRangeSet::Flatten(ByteWriter& out) const
{
    for (const IndexRange& range : ranges)
        out.Write(range.Packed());
}

status_t IndexRangeSet::Unflatten(const uint8_t* bytes, uint32_t numBytes)
{
    if (numBytes % 4 != 0)
        return kBadData;
    // Filled apart from the set, so that a failed allocation leaves the old ranges in place.
    Queue<IndexRange> read;
    OSTRUM_RETURN_ON_ERROR(read.EnsureCapacity(numBytes / 4));
    ByteReader in(bytes, numBytes);
    uint32_t word = 0;
    // The capacity reserved above covers these appends, which is why their result is dropped.
    while (in.Read(word).IsSuccess())
        (void)read.Append(IndexRange::FromPacked(word));
    ranges.SwapContents(read);
    return kSuccess;
}

status_t IndexRangeSet::SaveToArchive(Message& archive, const String& fieldName) const
{
    // The bool keeps the field present for an empty set. SetFromArchive looks for int32 items
    // only, so it reads this field back as no ranges.
    if (ranges.IsEmpty())
        return archive.AddBool(fieldName, true);
    for (const IndexRange& range : ranges)
        OSTRUM_RETURN_ON_ERROR(archive.AddInt32(fieldName, static_cast<int32_t>(range.Packed())));
    return kSuccess;
}

status_t IndexRangeSet::SetFromArchive(const Message& archive, const String& fieldName)
{
    ranges.Clear();
    if (!archive.HasName(fieldName, kInt32TypeCode))
        return kSuccess;
    int32_t word = 0;
    for (uint32_t i = 0; archive.FindInt32(fieldName, i, word).IsSuccess(); ++i)
    {
        if (!ranges.Append(IndexRange::FromPacked(static_cast<uint32_t>(word))))
            return kOutOfMemory;
    }
    return kSuccess;
}

status_t IndexRangeSet::SetFromString(const String& text, bool oneBased)
{
    ranges.Clear();
    // "None" is stored as a range of its own, because a set without ranges is what "*" means.
    if (text.EqualsIgnoreCase(String("none")))
        return ranges.Append({kNoIndex, kNoIndex}) ? kSuccess : kOutOfMemory;
    if (text == "*")
        return kSuccess;

    String normal(text);
    if (CopyFailed(normal, text))
        return kOutOfMemory;
    // "[1:4 7]" becomes "1-4,7". Blanks turn into commas, so "1 - 4" falls into three tokens and
    // is no range.
    normal.Replace(':', '-');
    normal.Replace(' ', ',');
    (void)normal.Replace(String("["), String());
    (void)normal.Replace(String("]"), String());

    // Commas separate softly: a run of them, or one at either end, makes no empty token.
    StringTokenizer tokens(normal.GetCharacters(), "", ",");
    while (const char* token = tokens.GetNextToken())
        OSTRUM_RETURN_ON_ERROR(AppendParsedToken(token, oneBased));
    return kSuccess;
}

status_t IndexRangeSet::AppendParsedToken(std::string_view token, bool oneBased)
{
    const size_t dash = FindJoiningDash(token);
    if (oneBased && dash != std::string_view::npos)
    {
        // One-based "0" is the zero index, which lies apart from 0 (one-based 1). A range from it holds the zero
        // index and then 0 up to the other end.
        const int64_t first = ParseInt32(token);
        // 64 bits leave room to take 1 from the lowest int32 below.
        const int64_t second = ParseInt32(token.substr(dash + 1));
        if (first == 0 || second == 0)
        {
            if (!ranges.Append({kOneBasedZeroIndex, kOneBasedZeroIndex}))
                return kOutOfMemory;
            // Both ends are the zero index, as in "0-0"; going on would add index 0 as well.
            if (static_cast<int16_t>(first - 1) == static_cast<int16_t>(second - 1))
                return kSuccess;
            // The cut to 16 bits can turn the upper end negative, and the outer max then keeps the
            // range from being inverted: "0-40000" cuts 39999 to -25537 and ends at 0.
            const int16_t upper = std::max<int16_t>(static_cast<int16_t>(std::max(first, second) - 1), 0);
            return ranges.Append({0, upper}) ? kSuccess : kOutOfMemory;
        }
    }
    return ranges.Append(IndexRange::FromString(token, oneBased)) ? kSuccess : kOutOfMemory;
}

status_t IndexRangeSet::GetIndices(Queue<int16_t>& indices) const
{
    // The items already queued count too, since the capacity is for the whole queue.
    const uint32_t total = SaturatingAdd(indices.GetNumItems(), GetNumIndices());
    // A received set may claim more indices than any queue can count.
    if (total == UINT32_MAX)
        return kOutOfMemory;
    OSTRUM_RETURN_ON_ERROR(indices.EnsureCapacity(total));
    for (const IndexRange& range : ranges)
    {
        // A wider counter, so that a range ending at 32767 stops.
        for (int32_t index = range.minimum; index <= range.maximum; ++index)
        {
            if (!indices.Append(static_cast<int16_t>(index)))
                return kOutOfMemory;
        }
    }
    indices.Sort();
    return kSuccess;
}

status_t IndexRangeSet::SetFromIndices(Queue<int16_t>& indices, uint32_t first, uint32_t count)
{
    ranges.Clear();
    const uint32_t numItems = indices.GetNumItems();
    // Also catches an empty queue, so that indices[first] below exists.
    if (first >= numItems)
        return kSuccess;
    // The count is cut to what is left before it is added, so kNoLimit cannot overflow: 10 items
    // from position 4 end at 4 + 6 = 10.
    const uint32_t end = first + std::min(count, numItems - first);
    indices.Sort(first, end);

    IndexRange run{indices[first], indices[first]};
    // Sorting has put equal and consecutive values side by side, so comparing with the end of the
    // open run is enough: 5, 3, 4, 4, 9 becomes 3 to 5 and 9 to 9.
    for (uint32_t i = first + 1; i < end; ++i)
    {
        const int16_t index = indices[i];
        if (index == run.maximum)
            continue;
        if (int32_t{index} == int32_t{run.maximum} + 1)
        {
            run.maximum = index;
            continue;
        }
        if (!ranges.Append(run))
            return kOutOfMemory;
        run = {index, index};
    }
    // The last run is still open when the loop ends; a single index arrives here without entering
    // the loop.
    return ranges.Append(run) ? kSuccess : kOutOfMemory;
}

String IndexRangeSet::IndexToString(int16_t index, bool oneBased)
{
    const IAddressProtocolTranslator& translator = GetDefaultAddressProtocolTranslator();
    String keyword;
    if (translator.GetKeywordForToken(index, keyword).IsSuccess())
        return keyword;
    if (index < 0)
        return translator.GetKeywordForToken(kUnknownToken, keyword).IsSuccess() ? keyword : String("???");
    // Must come before the number is formatted, or the zero index would print as "32766".
    if (oneBased && index == kOneBasedZeroIndex)
        return String("0");
    std::array<char, 16> number{};
    // Added in 32 bits, so that 32767 prints one-based as "32768".
    FormatText(number, "%i", int32_t{index} + (oneBased ? 1 : 0));
    return String(number.data());
}

String IndexRangeSet::ToString(bool emptyAsStar, bool oneBased) const
{
    // Only a range standing alone prints as "None"; beside others it takes the ordinary path
    // below.
    if (ranges.GetNumItems() == 1 && ranges[0] == IndexRange{kNoIndex, kNoIndex})
        return String("None");
    if (ranges.IsEmpty())
        return String(emptyAsStar ? "*" : "");

    String text;
    for (uint32_t i = 0; i < ranges.GetNumItems(); ++i)
    {
        if (i > 0)
            text += ",";
        const IndexRange& range = ranges[i];
        const IndexRange* next = ranges.GetItemPointer(i + 1);
        // AppendParsedToken makes this pair of ranges from a one-based range that starts at "0",
        // so the joined text reads back as the same two ranges.
        const bool joinsNext = oneBased && range == IndexRange{kOneBasedZeroIndex, kOneBasedZeroIndex} && next &&
                               next->minimum == 0 && next->maximum != 0;
        if (!joinsNext)
        {
            text += range.ToString(oneBased);
            continue;
        }
        // The next range prints its minimum 0 as "1", and that character is swapped for "0": after
        // the zero index, 0 to 3 prints as "1-4" and comes out as "0-4". The extra step of i then
        // passes over the range already printed.
        String joined = next->ToString(oneBased);
        text += "0";
        text += joined.View().substr(1).data();
        ++i;
    }
    return text;
}

} // namespace zentcommon
