#pragma once

#include "ostrum/base/FourCC.h"
#include "zentcommon/catalogue/ControlPointAddressInfo.h"
#include "zentcommon/controlpoints/ControlPointAddress.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string_view>

/// The rows of the address information catalogue: an address pattern and the record that addresses matching it get.
/// Rows are written as constant data in the text of the processor's own tables and turned into patterns by the
/// compiler, so a misspelt keyword does not build. Used by the catalogue, and by tests that walk every row.
namespace zentcommon::catalogue
{

namespace detail
{
/// Never defined: reaching it during constant evaluation stops the compilation.
void MalformedCatalogueKey();

/// Likewise, for a first keyword that the rows of two groups begin with.
void KeywordStartsTwoGroups();

consteval std::string_view Trim(std::string_view text)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

/// A keyword name or a decimal number.
consteval int16_t ParseKeyValue(std::string_view word)
{
    if (word.empty())
        MalformedCatalogueKey();
    if (word.front() < '0' || word.front() > '9')
        return KeywordToken(word);
    int value = 0;
    for (const char digit : word)
    {
        if (digit < '0' || digit > '9' || value > 3276)
            MalformedCatalogueKey();
        value = value * 10 + (digit - '0');
    }
    return static_cast<int16_t>(value);
}
} // namespace detail

/// What one address component must be.
struct ComponentTest
{
    enum class Kind : uint8_t
    {
        Any,
        OneOf,
        NoneOf,
        PlainNumber, ///< 0 to 32767
    };

    static constexpr size_t kMaxValues = 4;

    Kind kind = Kind::Any;
    uint8_t count = 0;
    std::array<int16_t, kMaxValues> values{};

    constexpr bool Matches(int16_t component) const
    {
        const bool listed = std::find(values.begin(), values.begin() + count, component) != values.begin() + count;
        switch (kind)
        {
            case Kind::Any: return true;
            case Kind::OneOf: return listed;
            case Kind::NoneOf: return !listed;
            case Kind::PlainNumber: return component >= 0;
        }
        return false;
    }

    /// "A, B, ...": keyword names or decimal numbers.
    consteval void AddValues(std::string_view list)
    {
        while (!list.empty())
        {
            const size_t comma = std::min(list.find(','), list.size());
            if (count == kMaxValues)
                detail::MalformedCatalogueKey();
            values[count++] = detail::ParseKeyValue(detail::Trim(list.substr(0, comma)));
            list.remove_prefix(std::min(comma + 1, list.size()));
        }
    }
};

/// An address pattern, one entry per component from the first, separated by blanks:
/// - a keyword name or a decimal number: the component equals it;
/// - {A, B, ...}: the component is any of these;
/// - #: the component is not examined;
/// - #(not A, B): the component is anything but these;
/// - n: the component is a number of 0 to 32767;
/// - b: a band number, not examined, that chooses among the row's records.
/// Components after the pattern's end are never examined.
struct Key
{
    std::array<ComponentTest, ControlPointAddress::kNumComponents> tests{};
    uint8_t length = 0;
    int8_t bandAt = -1;

    constexpr Key() = default;

    consteval Key(const char* pattern)
    {
        std::string_view rest = pattern;
        while (!(rest = detail::Trim(rest)).empty())
        {
            if (length == tests.size())
                detail::MalformedCatalogueKey();
            ComponentTest& test = tests[length];
            size_t end = std::min(rest.find(' '), rest.size());
            if (rest.starts_with('{') || rest.starts_with("#(not "))
            {
                const bool anyOf = rest.starts_with('{');
                end = rest.find(anyOf ? '}' : ')') + 1;
                test.kind = anyOf ? ComponentTest::Kind::OneOf : ComponentTest::Kind::NoneOf;
                test.AddValues(rest.substr(anyOf ? 1 : 6, end - (anyOf ? 2 : 7)));
            }
            else if (const std::string_view word = rest.substr(0, end); word == "#" || word == "b")
                bandAt = word == "b" ? static_cast<int8_t>(length) : bandAt;
            else if (word == "n")
                test.kind = ComponentTest::Kind::PlainNumber;
            else
            {
                test.kind = ComponentTest::Kind::OneOf;
                test.AddValues(word);
            }
            rest.remove_prefix(end);
            ++length;
        }
    }

    constexpr bool Matches(const ControlPointAddress& address) const
    {
        for (size_t i = 0; i < length; ++i)
            if (!tests[i].Matches(address[i]))
                return false;
        return true;
    }
};

/// A WinType as its four characters, "qnw0" to "qnwY".
struct WinTypeCode
{
    uint32_t code = 0;

    constexpr WinTypeCode() = default;
    consteval WinTypeCode(const char (&text)[5]) : code(FourCC(text)) {}
};

/// One or two keyword names joined by '+'; the empty text for none. Missing slots are Unknown.
struct Isolation
{
    std::array<int16_t, 2> tokens{KeywordToken("Unknown"), KeywordToken("Unknown")};

    constexpr Isolation() = default;

    consteval Isolation(const char* text)
    {
        const std::string_view names = text;
        if (names.empty())
            return;
        const size_t plus = names.find('+');
        tokens[0] = KeywordToken(names.substr(0, plus));
        if (plus != names.npos)
            tokens[1] = KeywordToken(names.substr(plus + 1));
    }
};

/// How many records a row has and how an address picks one.
enum class Variants : uint8_t
{
    One,
    ParametricFrequencyBand, ///< default by band: 11 records
    AllPassFrequencyBand,    ///< default by band: 3 records
    VorlishFrequencyBand,    ///< value category by band: 4 records
    VorlishSlopeBand,        ///< value category by band: 2 records
    Tail,                    ///< by the token count n of the rest of the address, 1 to 7; NumTokens n + 1
    MasterTail,              ///< by the keyword count k, 1 to 8; NumTokens k
};

inline constexpr float kFloatMax = std::numeric_limits<float>::max();

struct Row
{
    Key key;
    WinTypeCode winType;
    int32_t valueCat = 0;
    uint8_t numTokens = 0;
    Isolation isolateCat;
    uint8_t isolateIdx = 0;
    int32_t setP = 0;
    int32_t synP = 0;
    CPFlags flags;
    DefaultValueData defaultValue = default_values::kOfCategory;
    Variants variants = Variants::One;
};

namespace bands
{
inline constexpr std::array<float, 11> kParametricFrequencyDefaults = {62,   125,  250,   500,   1000, 2000,
                                                                       4000, 8000, 12000, 16000, 20};
inline constexpr std::array<float, 3> kAllPassFrequencyDefaults = {32, 64, 128};
inline constexpr std::array<int32_t, 4> kVorlishFrequencyCategories = {83, 84, 85, 86};
inline constexpr std::array<int32_t, 2> kVorlishSlopeCategories = {81, 82};
} // namespace bands

constexpr size_t CountRecords(Variants variants)
{
    switch (variants)
    {
        case Variants::One: return 1;
        case Variants::ParametricFrequencyBand: return bands::kParametricFrequencyDefaults.size();
        case Variants::AllPassFrequencyBand: return bands::kAllPassFrequencyDefaults.size();
        case Variants::VorlishFrequencyBand: return bands::kVorlishFrequencyCategories.size();
        case Variants::VorlishSlopeBand: return bands::kVorlishSlopeCategories.size();
        case Variants::Tail: return 7;
        case Variants::MasterTail: return 8;
    }
    return 1;
}

/// The record of a band row for the band number `band`; any number, keyword tokens included.
constexpr size_t BandVariant(Variants variants, int16_t band)
{
    const auto inRange = [band](size_t count, size_t otherwise)
    { return band >= 0 && static_cast<size_t>(band) < count ? static_cast<size_t>(band) : otherwise; };
    switch (variants)
    {
        case Variants::ParametricFrequencyBand: return inRange(10, 10);
        case Variants::AllPassFrequencyBand: return inRange(2, 2);
        case Variants::VorlishFrequencyBand: return inRange(4, 0);
        case Variants::VorlishSlopeBand: return band < 2 ? 0 : 1;
        default: return 0;
    }
}

/// The record that `variant` of the row stands for, with the shared default value that the row names.
inline ControlPointAddressInfo MakeRecord(const Row& row, size_t variant)
{
    int32_t valueCat = row.valueCat;
    auto numTokens = row.numTokens;
    DefaultValueData defaultValue = row.defaultValue;
    switch (row.variants)
    {
        case Variants::One: break;
        case Variants::ParametricFrequencyBand:
            defaultValue = default_values::Float(bands::kParametricFrequencyDefaults[variant]);
            break;
        case Variants::AllPassFrequencyBand:
            defaultValue = default_values::Float(bands::kAllPassFrequencyDefaults[variant]);
            break;
        case Variants::VorlishFrequencyBand: valueCat = bands::kVorlishFrequencyCategories[variant]; break;
        case Variants::VorlishSlopeBand: valueCat = bands::kVorlishSlopeCategories[variant]; break;
        case Variants::Tail: numTokens = static_cast<uint8_t>(variant + 2); break;
        case Variants::MasterTail: numTokens = static_cast<uint8_t>(variant + 1); break;
    }
    if (defaultValue.kind == DefaultValueData::Kind::OfCategory)
        defaultValue = GetDefaultDataForCategory(valueCat);
    return {row.winType.code,         row.setP,       row.synP, row.flags, row.isolateCat.tokens[0],
            row.isolateCat.tokens[1], row.isolateIdx, valueCat, numTokens, defaultValue};
}

/// Every row of the catalogue, group by group; within a group, in the order that decides between two rows that both
/// match an address: the first wins. Constant data; any thread.
std::span<const Row> GetRows();

/// The row that `address` matches, as an index into GetRows(): one of the Select rows when the first component is
/// negative and not Master and they match, else the first row of the first component's group whose key matches; none
/// when no row matches. A recursive row is answered as it stands, without looking up the rest of the address. Any
/// thread; no lock, no allocation.
std::optional<size_t> FindRow(const ControlPointAddress& address);

} // namespace zentcommon::catalogue
