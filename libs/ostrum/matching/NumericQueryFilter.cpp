/*
 * Decides whether one numeric item passes a comparison, and carries the filter's settings to and
 * from an archive. MatchesMessage fetches the item, then MatchesItem substitutes the default for
 * an absent one, applies the mask through Combine and judges the result with Compare. The
 * child-count filter joins that path at MatchesItem with a count in place of a message item. The
 * settings are plain fields read without a lock, so they must be in place before matching begins.
 */
#include "ostrum/matching/NumericQueryFilter.h"

#include <array>
#include <cstring>

namespace ostrum
{

namespace
{

constexpr const char* kOperatorField = "op";
constexpr const char* kMaskOperatorField = "mop";
constexpr const char* kValueField = "val";
constexpr const char* kMaskField = "msk";

template <typename T>
constexpr bool kIsGeometric = std::is_same_v<T, Point> || std::is_same_v<T, Rect>;

// Copies the bytes because they need not be aligned for T. The caller must have checked the width
// first.
template <typename T>
T ReadItem(const void* bytes)
{
    // A byte other than 0 or 1 is no valid bool, so it is tested rather than copied into one: 2
    // reads as true.
    if constexpr (std::is_same_v<T, bool>)
    {
        uint8_t byte = 0;
        std::memcpy(&byte, bytes, 1);
        return byte != 0;
    }
    else
    {
        T item;
        std::memcpy(&item, bytes, sizeof(T));
        return item;
    }
}

// The item's bytes when the field holds item `index` of the value's width.
template <typename T>
bool FindItem(const Message& message, const String& name, uint32_t typeCode, uint32_t index, T& item)
{
    const void* bytes = nullptr;
    uint32_t numBytes = 0;
    // An item of another width counts as absent, and the output is left untouched.
    if (message.FindFieldData(name, typeCode, index, bytes, numBytes).IsError() || numBytes != sizeof(T))
        return false;
    item = ReadItem<T>(bytes);
    return true;
}

// A missing operator reads as 0, which is why SaveToArchive may leave 0 out. The cast keeps the
// bits: an archived -1 becomes 255, which as a comparison never matches.
uint8_t FindOperator(const Message& archive, const char* name)
{
    int8_t archived = 0;
    return archive.FindInt8(name, 0, archived).IsSuccess() ? static_cast<uint8_t>(archived) : 0;
}

// MatchesItem skips this call when maskOp is 0. Floats and geometric items depend on that, since
// they become zero here whatever the operator.
template <typename T>
T Combine(T x, T m, uint8_t maskOp)
{
    using enum MaskOperator;
    if constexpr (std::is_floating_point_v<T> || kIsGeometric<T>)
    {
        // The peer defines no bit operations on these types: every mask operator gives zero.
        (void)x;
        (void)m;
        return ZeroOf<T>();
    }
    else if constexpr (std::is_same_v<T, bool>)
    {
        switch (static_cast<MaskOperator>(maskOp))
        {
            case kAnd: return x && m;
            case kOr: return x || m;
            case kXor: return x != m;
            case kNotAnd: return !(x && m);
            case kNotOr: return !(x || m);
            case kNotXor: return x == m;
            default: return x;
        }
    }
    else
    {
        using Bits = std::make_unsigned_t<T>;
        // Narrow types are promoted to int by the operators, so each result is cut back to Bits
        // before it becomes a T. For int8 with x = 15 and m = 60, kNotAnd inverts 12 to 0xF3,
        // which is -13.
        const auto a = static_cast<Bits>(x);
        const auto b = static_cast<Bits>(m);
        switch (static_cast<MaskOperator>(maskOp))
        {
            case kAnd: return static_cast<T>(static_cast<Bits>(a & b));
            case kOr: return static_cast<T>(static_cast<Bits>(a | b));
            case kXor: return static_cast<T>(static_cast<Bits>(a ^ b));
            case kNotAnd: return static_cast<T>(static_cast<Bits>(~(a & b)));
            case kNotOr: return static_cast<T>(static_cast<Bits>(~(a | b)));
            case kNotXor: return static_cast<T>(static_cast<Bits>(~(a ^ b)));
            default: return x;
        }
    }
}

std::array<float, 2> Coordinates(const Point& p)
{
    return {p.x, p.y};
}

std::array<float, 4> Coordinates(const Rect& r)
{
    return {r.left, r.top, r.right, r.bottom};
}

// Scalars: the language's comparisons, under which a NaN is neither equal, less nor greater.
template <typename T>
bool CompareScalars(T x, T v, NumericOperator op)
{
    using enum NumericOperator;
    switch (op)
    {
        case kEqual: return x == v;
        case kLess: return x < v;
        case kGreater: return x > v;
        case kLessOrEqual: return x <= v;
        case kGreaterOrEqual: return x >= v;
        case kNotEqual: return x != v;
        default: return false;
    }
}

// Equality needs every pair, while order needs only the first unequal one. Item (1, 5) is less
// than value (2, 3), because the first pair decides and the second is not consulted.
template <typename T>
bool CompareCoordinates(const T& item, const T& value, NumericOperator op)
{
    using enum NumericOperator;
    const auto x = Coordinates(item);
    const auto v = Coordinates(value);
    bool allEqual = true;
    int decided = 0; // 1: the item's coordinate is the greater, -1: the value's
    for (size_t i = 0; i < x.size(); ++i)
    {
        allEqual = allEqual && x[i] == v[i];
        // A pair holding a NaN decides nothing and leaves the order to later pairs. If none
        // decides, kLessOrEqual and kGreaterOrEqual hold even though allEqual is false.
        if (decided == 0)
            decided = x[i] > v[i] ? 1 : v[i] > x[i] ? -1 : 0;
    }
    switch (op)
    {
        case kEqual: return allEqual;
        case kNotEqual: return !allEqual;
        case kLess: return decided < 0;
        case kGreater: return decided > 0;
        case kLessOrEqual: return decided <= 0;
        case kGreaterOrEqual: return decided >= 0;
        default: return false;
    }
}

// Bools are compared as bytes, so kLess holds only for a false item against a true value.
template <typename T>
bool Compare(const T& x, const T& v, uint8_t op)
{
    const auto numericOperator = static_cast<NumericOperator>(op);
    if constexpr (kIsGeometric<T>)
        return CompareCoordinates(x, v, numericOperator);
    else if constexpr (std::is_same_v<T, bool>)
        return CompareScalars<uint8_t>(x, v, numericOperator);
    else
        return CompareScalars(x, v, numericOperator);
}

} // namespace

template <typename T, uint32_t ItemTypeCode, uint32_t FilterTypeCode>
status_t NumericQueryFilter<T, ItemTypeCode, FilterTypeCode>::SaveToArchive(Message& archive) const
{
    OSTRUM_RETURN_ON_ERROR(ValueQueryFilter::SaveToArchive(archive));
    if (op != 0)
        OSTRUM_RETURN_ON_ERROR(archive.AddInt8(kOperatorField, static_cast<int8_t>(op)));
    if (maskOp != 0)
        OSTRUM_RETURN_ON_ERROR(archive.AddInt8(kMaskOperatorField, static_cast<int8_t>(maskOp)));
    OSTRUM_RETURN_ON_ERROR(archive.AddData(kValueField, ItemTypeCode, &value, sizeof(T)));
    OSTRUM_RETURN_ON_ERROR(archive.AddData(kMaskField, ItemTypeCode, &mask, sizeof(T)));
    // Must come after the first "val": SetFromArchive takes item 0 as the value and item 1 as the
    // default.
    if (assumeDefault)
        OSTRUM_RETURN_ON_ERROR(archive.AddData(kValueField, ItemTypeCode, &defaultValue, sizeof(T)));
    return kSuccess;
}

// The width of "val" is checked before the operators, value and mask are touched, so a refused
// archive leaves those as they were. The base class may already have changed index and fieldName.
template <typename T, uint32_t ItemTypeCode, uint32_t FilterTypeCode>
status_t NumericQueryFilter<T, ItemTypeCode, FilterTypeCode>::SetFromArchive(const Message& archive)
{
    assumeDefault = false;
    OSTRUM_RETURN_ON_ERROR(ValueQueryFilter::SetFromArchive(archive));
    const void* bytes = nullptr;
    uint32_t numBytes = 0;
    OSTRUM_RETURN_ON_ERROR(archive.FindFieldData(kValueField, ItemTypeCode, 0, bytes, numBytes));
    if (numBytes != sizeof(T))
        return kBadData;
    op = FindOperator(archive, kOperatorField);
    value = ReadItem<T>(bytes);
    maskOp = FindOperator(archive, kMaskOperatorField);
    if (!FindItem(archive, kMaskField, ItemTypeCode, 0, mask))
        mask = ZeroOf<T>();
    // A default of the wrong width counts as missing, as the mask does above, and does not refuse
    // the archive.
    assumeDefault = FindItem(archive, kValueField, ItemTypeCode, 1, defaultValue);
    return kSuccess;
}

// A default goes through the mask and comparison like a real item. With kAnd, mask 15, kEqual and
// value 5, item 53 (0x35) is reduced to 5 and matches.
template <typename T, uint32_t ItemTypeCode, uint32_t FilterTypeCode>
bool NumericQueryFilter<T, ItemTypeCode, FilterTypeCode>::MatchesItem(const T* item) const
{
    if (!item)
    {
        if (!assumeDefault)
            return false;
        item = &defaultValue;
    }
    const T combined = maskOp == 0 ? *item : Combine(*item, mask, maskOp);
    return Compare(combined, value, op);
}

template <typename T, uint32_t ItemTypeCode, uint32_t FilterTypeCode>
bool NumericQueryFilter<T, ItemTypeCode, FilterTypeCode>::MatchesMessage(const ConstRef<Message>& message,
                                                                         const DataNode*) const
{
    // Stays uninitialised when FindItem fails; passing null then keeps it from being read.
    T item;
    return MatchesItem(FindItem(*message, fieldName, ItemTypeCode, index, item) ? &item : nullptr);
}

bool ChildCountQueryFilter::MatchesMessage(const ConstRef<Message>&, const DataNode* node) const
{
    // The count stands as the first item of a field without a name.
    const auto count = static_cast<int32_t>(node ? node->GetNumChildren() : 0);
    return MatchesItem(fieldName.IsEmpty() && index == 0 ? &count : nullptr);
}

// The member templates are defined in this source file, so each combination used elsewhere needs a
// line here and its extern twin in the header. The last one shares the int32 item type but is a
// separate class because of its filter code.
template class NumericQueryFilter<bool, kBoolTypeCode, kBoolFilterTypeCode>;
template class NumericQueryFilter<double, kDoubleTypeCode, kDoubleFilterTypeCode>;
template class NumericQueryFilter<float, kFloatTypeCode, kFloatFilterTypeCode>;
template class NumericQueryFilter<int64_t, kInt64TypeCode, kInt64FilterTypeCode>;
template class NumericQueryFilter<int32_t, kInt32TypeCode, kInt32FilterTypeCode>;
template class NumericQueryFilter<int16_t, kInt16TypeCode, kInt16FilterTypeCode>;
template class NumericQueryFilter<int8_t, kInt8TypeCode, kInt8FilterTypeCode>;
template class NumericQueryFilter<Point, kPointTypeCode, kPointFilterTypeCode>;
template class NumericQueryFilter<Rect, kRectTypeCode, kRectFilterTypeCode>;
template class NumericQueryFilter<int32_t, kInt32TypeCode, kChildCountFilterTypeCode>;

} // namespace ostrum
