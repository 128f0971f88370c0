#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>

/// The default value of a kind of control point, as constant data. The catalogue's rows and the table of defaults by
/// value category name their defaults this way, so that both stay plain constexpr tables; the value itself is made
/// from the description. Any thread.
namespace zentcommon
{

struct DefaultValueData
{
    enum class Kind : uint8_t
    {
        SharedUnset,     ///< the one shared unset value
        Unset,           ///< an unset value of its own (categories 0 and 29)
        PerPoint,        ///< unset; the category has one default per point and asking for it is a mistake
        OfCategory,      ///< in catalogue rows only: the default of the row's value category
        Bool,            ///< `integer` is 0 or 1
        Int32,           ///< `integer`
        Int64,           ///< `integer`
        Float,           ///< `real`
        String,          ///< `text`
        ZeroAddress,     ///< an address value, all components 0
        NullMessage,     ///< a Message value without a message
        NullGeometry,    ///< a geometry value without a geometry
        DefaultTimeBase, ///< a time-base value that refers, uncounted, to the shared default time base
        EmptyMessage,    ///< a Message value that refers, uncounted, to one constant message of what code 3, no fields
    };

    Kind kind = Kind::SharedUnset;
    int64_t integer = 0;
    float real = 0;
    const char* text = "";

    friend constexpr bool operator==(const DefaultValueData& a, const DefaultValueData& b)
    {
        return a.kind == b.kind && a.integer == b.integer && a.real == b.real &&
               std::string_view(a.text ? a.text : "") == std::string_view(b.text ? b.text : "");
    }
};

namespace default_values
{

inline constexpr DefaultValueData kSharedUnset{};
inline constexpr DefaultValueData kOfCategory{DefaultValueData::Kind::OfCategory};
inline constexpr DefaultValueData kEmptyMessage{DefaultValueData::Kind::EmptyMessage};

constexpr DefaultValueData Bool(bool value)
{
    return {DefaultValueData::Kind::Bool, value ? 1 : 0};
}

constexpr DefaultValueData Int32(int32_t value)
{
    return {DefaultValueData::Kind::Int32, value};
}

constexpr DefaultValueData Int64(int64_t value)
{
    return {DefaultValueData::Kind::Int64, value};
}

constexpr DefaultValueData Float(float value)
{
    return {DefaultValueData::Kind::Float, 0, value};
}

/// `text` must be a literal or otherwise live as long as the process.
constexpr DefaultValueData Text(const char* text)
{
    return {DefaultValueData::Kind::String, 0, 0, text ? text : ""};
}

} // namespace default_values

namespace default_values
{

inline constexpr size_t kNumCategories = 119;

inline constexpr std::array<DefaultValueData, kNumCategories> kCategoryDefaults = []
{
    using Kind = DefaultValueData::Kind;

    // Every entry is assigned, so that none relies on value-initialisation: GCC 12's optimised builds leave the
    // member initialiser of `text` out of entries that are only value-initialised in this table.
    std::array<DefaultValueData, kNumCategories> table{};
    table.fill(kSharedUnset);
    const auto set = [&](DefaultValueData value, std::initializer_list<int> categories)
    {
        for (const int category : categories)
            table[static_cast<size_t>(category)] = value;
    };
    set(Bool(false), {3, 13, 116});
    set(Int32(0), {1, 17, 31, 36, 37, 38, 40, 41, 47, 51, 54, 55, 60, 63, 64, 90, 92, 95, 105, 110});
    set(Int32(1), {81, 82, 91, 94, 103, 106, 108, 109});
    set(Int32(8), {34});
    set(Int32(12), {74, 107});
    set(Int32(96000), {73});
    set(Int32(-1), {10, 25, 68});
    set(Int32(-32765), {23, 61}); // the keyword token Unknown read as a number
    set(Int64(0), {24, 30, 39, 46, 52, 78, 79, 87, 88, 114});
    set(Int64(2000000), {115});
    set(Int64(2000000000), {19});
    set(Float(0.0f), {4, 9, 11, 14, 15, 18, 33, 43, 44, 48, 57, 80, 117, 118});
    set(Float(1.0f), {5, 6, 8, 28, 49, 53, 113});
    set(Float(10.0f), {26, 104});
    set(Float(26.0f), {27});
    set(Float(-90.0f), {12, 32, 111});
    set(Float(62.5f), {83});
    set(Float(250.0f), {84});
    set(Float(1000.0f), {85});
    set(Float(4000.0f), {86});
    set(Text(""), {16, 62});
    set(Text("38400,8N1,N"), {58});
    set({Kind::ZeroAddress}, {56});
    set({Kind::NullMessage}, {50, 77, 93});
    set({Kind::NullGeometry}, {45});
    set({Kind::DefaultTimeBase}, {112});
    set({Kind::Unset}, {0, 29});
    set({Kind::PerPoint}, {7, 20, 21, 22, 35});
    return table;
}();

} // namespace default_values

/// The default of a value category: by the category table for 0 to 118, the shared unset value for every other
/// number. Categories 7, 20, 21, 22 and 35 answer `PerPoint`, since each of their points has its own default.
constexpr DefaultValueData GetDefaultDataForCategory(int32_t category)
{
    const auto index = static_cast<uint32_t>(category);
    return index < default_values::kNumCategories ? default_values::kCategoryDefaults[index]
                                                  : default_values::kSharedUnset;
}

/// (a << 60) | (b << 30) | c of three unsigned 32-bit numbers, computed as ((a << 30 | b) << 30) | c, so that a b of
/// 2^30 or more reaches into a's bits.
constexpr uint64_t PackThreeFields(uint32_t a, uint32_t b, uint32_t c)
{
    return ((static_cast<uint64_t>(a) << 30 | b) << 30) | c;
}

} // namespace zentcommon
