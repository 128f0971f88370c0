/*
 * Converts addresses to words and back, with one grammar in the base class and the keyword lookup
 * left to two virtual calls. In both directions each component is tried as a keyword first and
 * treated as a number only when that lookup fails, so a translator that knows no keywords yields
 * plain numbers without code of its own. Printing writes into a fixed buffer inside the returned
 * text, and parsing fills a local address that is handed over only on success. The two shared
 * translators are built on first use.
 */
#include "zentcommon/controlpoints/AddressProtocolTranslator.h"

#include "ostrum/base/Arithmetic.h"
#include "ostrum/base/Ascii.h"
#include "ostrum/base/Immortal.h"
#include "ostrum/text/FormatText.h"
#include "ostrum/text/Numbers.h"
#include "ostrum/text/StringTokenizer.h"
#include "zentcommon/controlpoints/ControlPointKeywords.h"

#include <algorithm>

namespace zentcommon
{
namespace
{

/// The index that one-based text shows as "0".
constexpr int16_t kOneBasedZero = 32765;

/// Blanks, tabs and line ends separate words; every comma ends one, so that a comma at the start, after another
/// separator or at the very end stands for an empty word.
constexpr const char* kHardSeparators = ",";
constexpr const char* kSoftSeparators = " \t\r\n";

/// Appends to a fixed buffer, cutting the text short when it is full.
class TextBuilder
{
public:
    // The buffer must not be empty: one place is held back for the closing zero, and with size 0
    // that subtraction would wrap.
    explicit TextBuilder(std::span<char> out) : mOut(out) {}

    void Append(std::string_view text)
    {
        const size_t count = std::min(text.size(), mOut.size() - 1 - mLength);
        std::copy_n(text.begin(), count, mOut.begin() + static_cast<std::ptrdiff_t>(mLength));
        mLength += count;
        mOut[mLength] = '\0';
    }

    size_t Length() const { return mLength; }

private:
    std::span<char> mOut;
    size_t mLength = 0;
};

/// A word that is no keyword, as a number. "Bad Argument" when it does not start like one.
status_t ParseNumber(bool oneBased, std::string_view word, int16_t& component)
{
    if (word.empty() || !(IsAsciiDigit(word.front()) || word.front() == '-'))
        return kBadArgument;
    // The cast keeps the low 16 bits, so "70000" becomes 4464, and one-based 4463.
    const auto number = static_cast<int16_t>(ParseInt32(word));
    if (!oneBased)
        component = number;
    else
        component = number == 0 ? kOneBasedZero : WrappingSubtract(number, int16_t{1});
    return kSuccess;
}

/// True when the text holds a word, so that a tokenizer without tokens could not copy it.
bool HasWords(const char* text)
{
    // Commas are not skipped here, so a text of commas alone counts as having words, just as the
    // tokenizer gives empty words for it.
    return text && std::string_view(text).find_first_not_of(kSoftSeparators) != std::string_view::npos;
}

} // namespace

status_t IAddressProtocolTranslator::GetKeywordForToken(int16_t token, String& keyword) const
{
    std::string_view name;
    OSTRUM_RETURN_ON_ERROR(FindKeyword(token, name));
    return keyword.SetFromCString(name.data(), static_cast<uint32_t>(name.size()));
}

status_t IAddressProtocolTranslator::GetTokenForKeyword(const String& keyword, int16_t& token) const
{
    return FindToken(keyword.View(), token);
}

const char* IAddressProtocolTranslator::GetKeywordString(int16_t, const char* defaultText) const
{
    return defaultText;
}

String IAddressProtocolTranslator::AddressToString(bool oneBased, const ControlPointAddress& address) const
{
    return String(AddressToText(oneBased, address).CStr());
}

AddressText IAddressProtocolTranslator::AddressToText(bool oneBased, const ControlPointAddress& address) const
{
    AddressText text;
    TextBuilder builder(text.mText);
    const auto& c = address.components;
    // Searching from the back drops only trailing zeros: 5, 0, 3, 0, 0, 0, 0, 0 prints as "5 0 3".
    // When all components are 0, the result equals begin() and the loop never runs.
    const auto end = std::find_if(c.rbegin(), c.rend(), [](int16_t component) { return component != 0; }).base();
    for (auto it = c.begin(); it != end; ++it)
    {
        if (it != c.begin())
            builder.Append(" ");
        std::string_view keyword;
        if (FindKeyword(*it, keyword).IsSuccess())
            builder.Append(keyword);
        else if (oneBased && *it == kOneBasedZero)
            builder.Append("0");
        else
        {
            char number[16];
            // The sum is made in int, so one-based 32767 prints as 32768 rather than wrapping, and
            // -1 prints as "0".
            const size_t length = FormatText(number, "%i", *it + (oneBased ? 1 : 0));
            builder.Append({number, length});
        }
    }
    text.mLength = builder.Length();
    return text;
}

status_t IAddressProtocolTranslator::AddressFromString(bool oneBased, const char* text,
                                                       ControlPointAddress& address) const
{
    // Starts as all zeros, which supplies the components of missing words, and keeps the caller's
    // address intact if a later word fails.
    ControlPointAddress parsed;
    StringTokenizer words(text, kHardSeparators, kSoftSeparators);
    const char* word = words.GetNextToken();
    // A null first token means either a text without words, which parses as the empty address, or
    // a failed copy. Looking at the text itself tells them apart.
    if (!word && HasWords(text))
        return kOutOfMemory; // the tokenizer could not copy the text
    for (size_t i = 0; i < ControlPointAddress::kNumComponents && word; ++i, word = words.GetNextToken())
        if (FindToken(word, parsed[i]).IsError())
            OSTRUM_RETURN_ON_ERROR(ParseNumber(oneBased, word, parsed[i]));
    address = parsed;
    return kSuccess;
}

status_t IAddressProtocolTranslator::AddressFromString(bool oneBased, const String& text,
                                                       ControlPointAddress& address) const
{
    return AddressFromString(oneBased, text.GetCharacters(), address);
}

status_t NullAddressProtocolTranslator::FindKeyword(int16_t, std::string_view&) const
{
    // Failing for every token is what sends the base's printing to its number branch, so a keyword
    // token appears as its negative value.
    return kUnimplemented;
}

status_t NullAddressProtocolTranslator::FindToken(std::string_view, int16_t&) const
{
    return kUnimplemented;
}

status_t CoreAddressProtocolTranslator::FindKeyword(int16_t token, std::string_view& keyword) const
{
    const std::string_view name = KeywordName(token);
    if (name.empty())
        return kBadArgument;
    keyword = name;
    return kSuccess;
}

status_t CoreAddressProtocolTranslator::FindToken(std::string_view keyword, int16_t& token) const
{
    const auto found = FindKeywordToken(keyword);
    if (!found)
        return kDataNotFound;
    token = *found;
    return kSuccess;
}

const char* CoreAddressProtocolTranslator::GetKeywordString(int16_t token, const char* defaultText) const
{
    const std::string_view name = KeywordName(token);
    // The pointer leaves without its length, so the table's names must be zero-terminated.
    return name.empty() ? defaultText : name.data();
}

const CoreAddressProtocolTranslator& GetDefaultAddressProtocolTranslator()
{
    // A function-local static is initialised exactly once, even when several threads make the
    // first call together.
    static const Immortal<CoreAddressProtocolTranslator> translator;
    return *translator;
}

const NullAddressProtocolTranslator& GetNullAddressProtocolTranslator()
{
    static const Immortal<NullAddressProtocolTranslator> translator;
    return *translator;
}

} // namespace zentcommon
