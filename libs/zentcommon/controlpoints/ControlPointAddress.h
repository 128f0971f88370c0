#pragma once

#include "ostrum/base/Assert.h"
#include "ostrum/base/Status.h"
#include "ostrum/text/String.h"
#include "zentcommon/UsingOstrum.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

/// The name of one control point of a processor system: eight int16 components, keyword tokens first (what kind of
/// point: Input, Level, ...), numeric indices after them (which channel, map or row), unused trailing components 0.
/// Nothing enforces that layout; each operation says what it does with any other. A plain 16-byte value, copied,
/// compared and hashed by value, with no synchronisation of its own; its operations allocate nothing but ToString.
namespace zentcommon
{

class IAddressProtocolTranslator;

/// The text form of one address, held without allocation. Long enough for any address of the keyword table; a
/// translator with longer names is cut short.
class AddressText
{
public:
    static constexpr size_t kCapacity = 8 * 16 + 7;

    std::string_view View() const { return {mText.data(), mLength}; }
    const char* CStr() const { return mText.data(); }

private:
    friend class IAddressProtocolTranslator;

    std::array<char, kCapacity + 1> mText{};
    size_t mLength = 0;
};

struct ControlPointAddress
{
    static constexpr size_t kNumComponents = 8;

    std::array<int16_t, kNumComponents> components{};

    /// The empty address: all components 0.
    constexpr ControlPointAddress() = default;

    /// The leading components as given, the rest 0. At most eight.
    constexpr ControlPointAddress(std::initializer_list<int16_t> leading)
    {
        OSTRUM_ASSERT(leading.size() <= kNumComponents, "an address has eight components");
        size_t i = 0;
        for (const int16_t component : leading)
            components[i++] = component;
    }

    constexpr int16_t operator[](size_t i) const { return components[i]; }
    constexpr int16_t& operator[](size_t i) { return components[i]; }

    /// All eight components equal. The only equality for keys; `Compare` is an ordering that ignores components.
    friend constexpr bool operator==(const ControlPointAddress&, const ControlPointAddress&) = default;

    /// The sum of the eight components, each sign-extended.
    uint32_t HashCode() const;

    /// -1, 0 or 1. With a keyword prefix of at most six keywords that the other address shares, only the second index
    /// and then the first decide, so two addresses that differ in a third index compare 0; otherwise all eight
    /// components in order. Keyword tokens are negative and sort before every number.
    int Compare(const ControlPointAddress& other) const;

    /// Both have the same number of leading keyword tokens, and those are equal. Numbers are ignored.
    bool KeywordsMatch(const ControlPointAddress& other) const;

    /// The number of leading keyword tokens, 0 to 8.
    int GetNumKeywords() const;

    /// The n-th component (from 0) that is no keyword token, wherever it stands, zeros included; else `defaultValue`.
    int16_t GetIndex(uint8_t n, int16_t defaultValue = 0) const;

    /// Moves the components n places toward the front and fills the end with 0; a negative n shifts the other way.
    void ShiftLeft(int n);

    /// Moves the components n places toward the end and fills the front with 0; a negative n shifts the other way.
    void ShiftRight(int n);

    static ControlPointAddress ShiftedCopy(const ControlPointAddress& address, int n);

    /// A copy with `value` at `index` and the components from there one place further on (the last one drops).
    /// An index of 8 or more gives an unchanged copy.
    ControlPointAddress WithComponentInserted(unsigned index, int16_t value) const;

    /// A copy without the first component equal to `token`, the later ones one place nearer the front and a 0 at the
    /// end; an unchanged copy when there is none.
    ControlPointAddress WithComponentRemoved(int16_t token) const;

    /// Keyword names and numbers separated by blanks, up to the last non-zero component; the empty text for the
    /// empty address. One-based text counts indices from 1 and shows 32765 as "0". Without a translator, the
    /// default one (keyword table) is used.
    String ToString(bool oneBased, const IAddressProtocolTranslator* translator = nullptr) const;

    /// The same text, without allocating.
    AddressText ToText(bool oneBased, const IAddressProtocolTranslator* translator = nullptr) const;

    /// Parses the text form. "Bad Argument" for a word that is neither a keyword nor a number, and then this address
    /// is unchanged.
    [[nodiscard]] status_t SetFromString(const char* text, bool oneBased,
                                         const IAddressProtocolTranslator* translator = nullptr);
    [[nodiscard]] status_t SetFromString(const String& text, bool oneBased,
                                         const IAddressProtocolTranslator* translator = nullptr);

    /// Writes "CPA <location>: <text>" and a line end to standard output.
    void PrintToStream(bool oneBased, const IAddressProtocolTranslator* translator = nullptr) const;
};

static_assert(sizeof(ControlPointAddress) == 16);

} // namespace zentcommon
