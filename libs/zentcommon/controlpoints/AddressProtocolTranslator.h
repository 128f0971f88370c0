#pragma once

#include "ostrum/text/String.h"
#include "zentcommon/controlpoints/ControlPointAddress.h"

#include <cstdint>
#include <string_view>

/// Converts keyword tokens and whole addresses to and from text. The text form and its grammar are written once, in
/// the base, on top of the two keyword conversions that a translator supplies. Translators hold no state that
/// changes: any thread may use one at any time without locks.
namespace zentcommon
{

class IAddressProtocolTranslator
{
public:
    virtual ~IAddressProtocolTranslator() = default;

    /// The token's keyword name. A failure leaves `keyword` alone.
    [[nodiscard]] status_t GetKeywordForToken(int16_t token, String& keyword) const;

    /// The token of a keyword name. A failure leaves `token` alone.
    [[nodiscard]] status_t GetTokenForKeyword(const String& keyword, int16_t& token) const;

    /// The token's keyword name, or `defaultText`.
    virtual const char* GetKeywordString(int16_t token, const char* defaultText) const;

    /// Each component up to the last non-zero one, as its keyword name or as a decimal number, separated by single
    /// blanks; the empty text when all are 0. One-based, numbers are shown one higher, and 32765 as "0" (so is -1).
    String AddressToString(bool oneBased, const ControlPointAddress& address) const;

    /// The same text, without allocating.
    AddressText AddressToText(bool oneBased, const ControlPointAddress& address) const;

    /// Reads up to eight words separated by blanks, tabs, line ends or a comma; further words are ignored, missing
    /// ones give 0. A word is a keyword in any letter case, or read as a number by its leading digits (an optional
    /// '-' first), clamped to int32 and then cut to 16 bits. One-based, 0 becomes 32765 and every other number one
    /// less. A word that starts otherwise, the empty word of a comma after a separator or at either end included,
    /// fails with "Bad Argument" and leaves `address` unchanged, as does "Out of Memory" when a long text cannot be
    /// copied for splitting. Null counts as the empty text.
    [[nodiscard]] status_t AddressFromString(bool oneBased, const char* text, ControlPointAddress& address) const;
    [[nodiscard]] status_t AddressFromString(bool oneBased, const String& text, ControlPointAddress& address) const;

protected:
    /// The token's keyword name, which stays valid as long as the translator does.
    [[nodiscard]] virtual status_t FindKeyword(int16_t token, std::string_view& keyword) const = 0;

    [[nodiscard]] virtual status_t FindToken(std::string_view keyword, int16_t& token) const = 0;
};

/// Names no keyword: every component prints as a number and only numbers parse. For addresses that must be written
/// as plain numbers.
class NullAddressProtocolTranslator : public IAddressProtocolTranslator
{
protected:
    /// "Unimplemented".
    [[nodiscard]] status_t FindKeyword(int16_t token, std::string_view& keyword) const override;

    /// "Unimplemented".
    [[nodiscard]] status_t FindToken(std::string_view keyword, int16_t& token) const override;
};

/// The processor's 210 keywords (ControlPointKeywords.h).
class CoreAddressProtocolTranslator : public NullAddressProtocolTranslator
{
public:
    const char* GetKeywordString(int16_t token, const char* defaultText) const override;

protected:
    /// "Bad Argument" for every value but 0x8000 to 0x80D1.
    [[nodiscard]] status_t FindKeyword(int16_t token, std::string_view& keyword) const override;

    /// Any letter case; "Data not Found" for a word that is no keyword.
    [[nodiscard]] status_t FindToken(std::string_view keyword, int16_t& token) const override;
};

/// The translator of the keyword table, which every address operation uses when it is given none. Lives as long as
/// the process.
const CoreAddressProtocolTranslator& GetDefaultAddressProtocolTranslator();

const NullAddressProtocolTranslator& GetNullAddressProtocolTranslator();

} // namespace zentcommon
