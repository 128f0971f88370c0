#pragma once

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

    /// The token's keyword name, which stays valid as long as the translator does. A failure leaves `keyword` alone.
    [[nodiscard]] virtual status_t GetKeywordForToken(int16_t token, std::string_view& keyword) const = 0;

    /// The token of a keyword name. A failure leaves `token` alone.
    [[nodiscard]] virtual status_t GetTokenForKeyword(std::string_view keyword, int16_t& token) const = 0;

    /// The token's keyword name, or `defaultText`.
    virtual const char* GetKeywordString(int16_t token, const char* defaultText) const;

    /// Each component up to the last non-zero one, as its keyword name or as a decimal number, separated by single
    /// blanks; the empty text when all are 0. One-based, numbers are shown one higher, and 32765 as "0" (so is -1).
    AddressText AddressToText(bool oneBased, const ControlPointAddress& address) const;

    /// Reads up to eight words separated by blanks, tabs, line ends or a comma; further words are ignored, missing
    /// ones give 0. A word is a keyword in any letter case, or read as a number by its leading digits (an optional
    /// '-' first), clamped to int32 and then cut to 16 bits. One-based, 0 becomes 32765 and every other number one
    /// less. A word that starts otherwise, the empty word of a comma after a separator or at either end included,
    /// fails with "Bad Argument" and leaves `address` unchanged.
    [[nodiscard]] status_t AddressFromString(bool oneBased, std::string_view text, ControlPointAddress& address) const;
};

/// Names no keyword: every component prints as a number and only numbers parse. For addresses that must be written
/// as plain numbers.
class NullAddressProtocolTranslator : public IAddressProtocolTranslator
{
public:
    /// "Unimplemented".
    [[nodiscard]] status_t GetKeywordForToken(int16_t token, std::string_view& keyword) const override;

    /// "Unimplemented".
    [[nodiscard]] status_t GetTokenForKeyword(std::string_view keyword, int16_t& token) const override;
};

/// The processor's 210 keywords (ControlPointKeywords.h).
class CoreAddressProtocolTranslator : public NullAddressProtocolTranslator
{
public:
    /// "Bad Argument" for every value but 0x8000 to 0x80D1.
    [[nodiscard]] status_t GetKeywordForToken(int16_t token, std::string_view& keyword) const override;

    /// Any letter case; "Data not Found" for a word that is no keyword.
    [[nodiscard]] status_t GetTokenForKeyword(std::string_view keyword, int16_t& token) const override;

    const char* GetKeywordString(int16_t token, const char* defaultText) const override;
};

/// The translator of the keyword table, which every address operation uses when it is given none. Lives as long as
/// the process.
const CoreAddressProtocolTranslator& GetDefaultAddressProtocolTranslator();

const NullAddressProtocolTranslator& GetNullAddressProtocolTranslator();

} // namespace zentcommon
