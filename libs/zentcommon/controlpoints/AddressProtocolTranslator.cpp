#include "zentcommon/controlpoints/AddressProtocolTranslator.h"

#include "ostrum/base/Arithmetic.h"
#include "ostrum/base/Ascii.h"
#include "ostrum/base/Immortal.h"
#include "ostrum/text/FormatText.h"
#include "ostrum/text/Numbers.h"
#include "zentcommon/controlpoints/ControlPointKeywords.h"

#include <algorithm>

namespace zentcommon
{
namespace
{

/// The index that one-based text shows as "0".
constexpr int16_t kOneBasedZero = 32765;

/// Appends to a fixed buffer, cutting the text short when it is full.
class TextBuilder
{
public:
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

/// Splits text into the words of an address: runs of blanks, tabs and line ends separate words, and every comma ends
/// one, so that a comma at the start, after a separator or at the very end stands for an empty word.
// TODO: use ostrum's StringTokenizer (hard separator ",", soft " \t\r\n") once it exists.
class WordReader
{
public:
    explicit WordReader(std::string_view text) : mRest(text.substr(0, text.find('\0'))) {}

    bool Next(std::string_view& word)
    {
        mRest.remove_prefix(std::min(mRest.find_first_not_of(kSoft), mRest.size()));
        if (mRest.empty() && !mEmptyWordDue)
            return false;
        mEmptyWordDue = false;
        const size_t end = std::min(mRest.find_first_of(kSeparators), mRest.size());
        word = mRest.substr(0, end);
        if (end < mRest.size())
        {
            const bool hard = mRest[end] == ',';
            mRest.remove_prefix(end + 1);
            mEmptyWordDue = hard && mRest.empty();
        }
        else
            mRest = {};
        return true;
    }

private:
    static constexpr std::string_view kSoft = " \t\r\n";
    static constexpr std::string_view kSeparators = ", \t\r\n";

    std::string_view mRest;
    bool mEmptyWordDue = false;
};

status_t ParseComponent(const IAddressProtocolTranslator& translator, bool oneBased, std::string_view word,
                        int16_t& component)
{
    if (translator.GetTokenForKeyword(word, component).IsSuccess())
        return kSuccess;
    if (word.empty() || !(IsAsciiDigit(word.front()) || word.front() == '-'))
        return kBadArgument;
    const auto number = static_cast<int16_t>(ParseInt32(word));
    if (!oneBased)
        component = number;
    else
        component = number == 0 ? kOneBasedZero : WrappingSubtract(number, int16_t{1});
    return kSuccess;
}

} // namespace

const char* IAddressProtocolTranslator::GetKeywordString(int16_t, const char* defaultText) const
{
    return defaultText;
}

AddressText IAddressProtocolTranslator::AddressToText(bool oneBased, const ControlPointAddress& address) const
{
    AddressText text;
    TextBuilder builder(text.mText);
    const auto& c = address.components;
    const auto end = std::find_if(c.rbegin(), c.rend(), [](int16_t component) { return component != 0; }).base();
    for (auto it = c.begin(); it != end; ++it)
    {
        if (it != c.begin())
            builder.Append(" ");
        std::string_view keyword;
        if (GetKeywordForToken(*it, keyword).IsSuccess())
            builder.Append(keyword);
        else if (oneBased && *it == kOneBasedZero)
            builder.Append("0");
        else
        {
            char number[16];
            const size_t length = FormatText(number, "%i", *it + (oneBased ? 1 : 0));
            builder.Append({number, length});
        }
    }
    text.mLength = builder.Length();
    return text;
}

status_t IAddressProtocolTranslator::AddressFromString(bool oneBased, std::string_view text,
                                                       ControlPointAddress& address) const
{
    ControlPointAddress parsed;
    WordReader words(text);
    std::string_view word;
    for (size_t i = 0; i < ControlPointAddress::kNumComponents && words.Next(word); ++i)
        OSTRUM_RETURN_ON_ERROR(ParseComponent(*this, oneBased, word, parsed[i]));
    address = parsed;
    return kSuccess;
}

status_t NullAddressProtocolTranslator::GetKeywordForToken(int16_t, std::string_view&) const
{
    return kUnimplemented;
}

status_t NullAddressProtocolTranslator::GetTokenForKeyword(std::string_view, int16_t&) const
{
    return kUnimplemented;
}

status_t CoreAddressProtocolTranslator::GetKeywordForToken(int16_t token, std::string_view& keyword) const
{
    const std::string_view name = KeywordName(token);
    if (name.empty())
        return kBadArgument;
    keyword = name;
    return kSuccess;
}

status_t CoreAddressProtocolTranslator::GetTokenForKeyword(std::string_view keyword, int16_t& token) const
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
    return name.empty() ? defaultText : name.data();
}

const CoreAddressProtocolTranslator& GetDefaultAddressProtocolTranslator()
{
    static const Immortal<CoreAddressProtocolTranslator> translator;
    return *translator;
}

const NullAddressProtocolTranslator& GetNullAddressProtocolTranslator()
{
    static const Immortal<NullAddressProtocolTranslator> translator;
    return *translator;
}

} // namespace zentcommon
