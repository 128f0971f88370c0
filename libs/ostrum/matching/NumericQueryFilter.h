#pragma once

#include "ostrum/matching/QueryFilter.h"
#include "ostrum/message/Geometry.h"
#include "ostrum/message/TypeCodes.h"

#include <cstdint>
#include <type_traits>

/// Filters that compare one numeric item of a message (a bool, an integer, a float, a point or a rectangle) with a
/// value, optionally after combining the item with a mask.
///
/// Archive (the filter's type code): the value part of ValueQueryFilter, "op" and "mop" (int8) when not 0, "val" (one
/// item of the filter's item type: the value), "msk" (the mask), and a second "val" item, the default, when
/// assumeDefault is set. "val" is required; the others are optional.
namespace ostrum
{

/// The comparison of the combined item x with the value v.
enum class NumericOperator : uint8_t
{
    kEqual,
    kLess,
    kGreater,
    kLessOrEqual,
    kGreaterOrEqual,
    kNotEqual,
    kNumOperators, ///< this and above never match
};

/// How the item is combined with the mask before comparing. Integers combine bit by bit over their width; a bool's
/// negated forms give 1 or 0 (4: x AND m is 0, 5: x OR m is 0, 6: x equals m). A float, a double, a point or a
/// rectangle is replaced by zero by every operator but kNone, whatever the mask. Operators above kNotXor leave integers
/// and bools unchanged.
enum class MaskOperator : uint8_t
{
    kNone,
    kAnd,
    kOr,
    kXor,
    kNotAnd,
    kNotOr,
    kNotXor,
};

/// The zero of a value type: every coordinate 0.0 for a point or a rectangle.
template <typename T>
constexpr T ZeroOf()
{
    if constexpr (std::is_same_v<T, Rect>)
        return Rect{0.0f, 0.0f, 0.0f, 0.0f};
    else
        return T{};
}

/// Integers compare as signed numbers of their width, a bool as an unsigned byte, floats by the floating-point rules
/// (a NaN is equal to, less and greater than nothing), points and rectangles coordinate by coordinate: equal when every
/// coordinate is, ordered by the first coordinate where one side is greater.
template <typename T, uint32_t ItemTypeCode, uint32_t FilterTypeCode>
class NumericQueryFilter : public ValueQueryFilter
{
public:
    using ValueType = T;
    static constexpr uint32_t kItemTypeCode = ItemTypeCode;

    [[nodiscard]] status_t SaveToArchive(Message& archive) const override;

    /// Clears assumeDefault first, even for an archive that is refused. "Bad Data" when "val" is not one item of the
    /// value's width.
    [[nodiscard]] status_t SetFromArchive(const Message& archive) override;

    uint32_t TypeCode() const override { return FilterTypeCode; }

    T value = ZeroOf<T>();
    T mask = ZeroOf<T>();
    uint8_t op = 0;
    uint8_t maskOp = 0;
    bool assumeDefault = false;
    T defaultValue = ZeroOf<T>();

protected:
    /// The verdict on an item; null for an absent one.
    bool MatchesItem(const T* item) const;

private:
    bool MatchesMessage(const ConstRef<Message>& message, const DataNode* node) const override;
};

using BoolQueryFilter = NumericQueryFilter<bool, kBoolTypeCode, kBoolFilterTypeCode>;
using DoubleQueryFilter = NumericQueryFilter<double, kDoubleTypeCode, kDoubleFilterTypeCode>;
using FloatQueryFilter = NumericQueryFilter<float, kFloatTypeCode, kFloatFilterTypeCode>;
using Int64QueryFilter = NumericQueryFilter<int64_t, kInt64TypeCode, kInt64FilterTypeCode>;
using Int32QueryFilter = NumericQueryFilter<int32_t, kInt32TypeCode, kInt32FilterTypeCode>;
using Int16QueryFilter = NumericQueryFilter<int16_t, kInt16TypeCode, kInt16FilterTypeCode>;
using Int8QueryFilter = NumericQueryFilter<int8_t, kInt8TypeCode, kInt8FilterTypeCode>;
using PointQueryFilter = NumericQueryFilter<Point, kPointTypeCode, kPointFilterTypeCode>;
using RectQueryFilter = NumericQueryFilter<Rect, kRectTypeCode, kRectFilterTypeCode>;

/// The int32 filter applied to the number of children of the node given to Matches (0 without a node) instead of to
/// a message item: with the default field name (empty) and index 0 the item is the count, with any other the item is
/// absent. The message is not read. Its archive is the int32 filter's, under "qflA".
class ChildCountQueryFilter : public NumericQueryFilter<int32_t, kInt32TypeCode, kChildCountFilterTypeCode>
{
private:
    bool MatchesMessage(const ConstRef<Message>& message, const DataNode* node) const override;
};

extern template class NumericQueryFilter<bool, kBoolTypeCode, kBoolFilterTypeCode>;
extern template class NumericQueryFilter<double, kDoubleTypeCode, kDoubleFilterTypeCode>;
extern template class NumericQueryFilter<float, kFloatTypeCode, kFloatFilterTypeCode>;
extern template class NumericQueryFilter<int64_t, kInt64TypeCode, kInt64FilterTypeCode>;
extern template class NumericQueryFilter<int32_t, kInt32TypeCode, kInt32FilterTypeCode>;
extern template class NumericQueryFilter<int16_t, kInt16TypeCode, kInt16FilterTypeCode>;
extern template class NumericQueryFilter<int8_t, kInt8TypeCode, kInt8FilterTypeCode>;
extern template class NumericQueryFilter<Point, kPointTypeCode, kPointFilterTypeCode>;
extern template class NumericQueryFilter<Rect, kRectTypeCode, kRectFilterTypeCode>;
extern template class NumericQueryFilter<int32_t, kInt32TypeCode, kChildCountFilterTypeCode>;

} // namespace ostrum
