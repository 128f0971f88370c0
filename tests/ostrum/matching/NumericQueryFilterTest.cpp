/*
 * Runs the numeric filters and the child-count filter against small Messages and against their own
 * archived form. The comparison cases put a filter and an item under the same field name "v" and
 * ask Verdict for a yes or no, so an absent item, an item of another type and a failed comparison
 * all come out as false. The archive cases save a filter into a Message, look at its fields and
 * read them back. Some rows use operator bytes that no enumerator has, because a filter holds its
 * operators as plain numbers.
 */
#include "ostrum/matching/NumericQueryFilter.h"

#include "FilterTestSupport.h"
#include "support/StatusMatchers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>

namespace ostrum
{
namespace
{

using ::testing::ElementsAre;

// The casts let a caller pass operator bytes outside the enums. index, assumeDefault and
// defaultValue are not touched, so a case that needs them sets them afterwards.
template <typename Filter>
Filter MakeFilter(typename Filter::ValueType value, NumericOperator op, MaskOperator maskOp = MaskOperator::kNone,
                  typename Filter::ValueType mask = ZeroOf<typename Filter::ValueType>())
{
    Filter filter;
    filter.fieldName = "v";
    filter.value = value;
    filter.op = static_cast<uint8_t>(op);
    filter.maskOp = static_cast<uint8_t>(maskOp);
    filter.mask = mask;
    return filter;
}

// Stores the item's bytes as they lie in memory, so T has to be the type that typeCode stands for;
// an int16_t brings 2 bytes, an int32_t 4.
template <typename T>
Message MessageWith(uint32_t typeCode, const T& item)
{
    Message message;
    EXPECT_OK(message.AddData("v", typeCode, &item, sizeof(T)));
    return message;
}

TEST(NumericQueryFilter, IntegersCompareSignedAfterTheMask)
{
    using enum NumericOperator;
    auto lessThanTen = MakeFilter<Int32QueryFilter>(10, kLess);
    EXPECT_TRUE(Verdict(lessThanTen, MessageWith(kInt32TypeCode, int32_t{9})));
    EXPECT_FALSE(Verdict(lessThanTen, MessageWith(kInt32TypeCode, int32_t{10})));
    EXPECT_FALSE(Verdict(lessThanTen, Message()));
    EXPECT_FALSE(Verdict(lessThanTen, MessageWith(kInt16TypeCode, int16_t{9}))) << "another type is no item";
    // The default is compared like an item: the Message is empty, 3 takes the item's place, and 3
    // < 10 holds.
    lessThanTen.assumeDefault = true;
    lessThanTen.defaultValue = 3;
    EXPECT_TRUE(Verdict(lessThanTen, Message()));

    EXPECT_FALSE(Verdict(MakeFilter<Int8QueryFilter>(-1, kGreater), MessageWith(kInt8TypeCode, int8_t{-2})));
    EXPECT_TRUE(Verdict(MakeFilter<Int64QueryFilter>(-1, kLess), MessageWith(kInt64TypeCode, INT64_MIN)));

    // Each row gives the item after masking. For kNotAnd, 0x1234 & 0x00FF is 0x0034 and its
    // complement is 0xFFCB. Operator 7 is unknown and leaves the item as it was. The casts are
    // needed because 0xFFCB does not fit an int16_t inside braces.
    const struct
    {
        MaskOperator maskOp;
        int16_t item;
        int16_t mask;
        int16_t combined;
    } masks[] = {
        {MaskOperator::kAnd, 0x1234, 0x00FF, 0x0034},
        {MaskOperator::kOr, 0x1200, 0x0034, 0x1234},
        {MaskOperator::kXor, 0x00FF, 0x0F0F, 0x0FF0},
        {MaskOperator::kNotAnd, 0x1234, 0x00FF, static_cast<int16_t>(0xFFCB)},
        {MaskOperator::kNotOr, 0x1200, 0x0034, static_cast<int16_t>(0xEDCB)},
        {MaskOperator::kNotXor, 0x00FF, 0x0F0F, static_cast<int16_t>(0xF00F)},
        {static_cast<MaskOperator>(7), 0x1234, 0x00FF, 0x1234},
    };
    for (const auto& m : masks)
    {
        // Only the item goes through the mask, not the filter's value. Masking the value 0xFFCB by
        // kNotAnd as well would turn it into 0xFF34, and the row would fail.
        const auto filter = MakeFilter<Int16QueryFilter>(m.combined, kEqual, m.maskOp, m.mask);
        EXPECT_TRUE(Verdict(filter, MessageWith(kInt16TypeCode, m.item))) << int(m.maskOp);
    }
    // Item and value are both 0, yet operator 6 gives no match: an unknown comparison is refused
    // instead of being taken as equality.
    EXPECT_FALSE(Verdict(MakeFilter<Int32QueryFilter>(0, static_cast<NumericOperator>(6)),
                         MessageWith(kInt32TypeCode, int32_t{0})));
}

TEST(NumericQueryFilter, BoolsCombineToOneOrZero)
{
    using enum MaskOperator;
    // The negated operators have to negate logically. In the last row true xor false is 1; a
    // bitwise complement would give -2, which converts back to true, while the row expects false.
    const struct
    {
        MaskOperator maskOp;
        bool item;
        bool mask;
        bool combined;
    } cases[] = {
        {kAnd, true, false, false},    {kOr, false, true, true},     {kXor, true, true, false},
        {kNotAnd, true, false, true},  {kNotOr, false, false, true}, {kNotXor, true, true, true},
        {kNotXor, true, false, false},
    };
    for (const auto& c : cases)
    {
        const auto filter = MakeFilter<BoolQueryFilter>(c.combined, NumericOperator::kEqual, c.maskOp, c.mask);
        EXPECT_TRUE(Verdict(filter, MessageWith(kBoolTypeCode, c.item))) << int(c.maskOp);
    }
    // Bools are ordered with false below true.
    EXPECT_TRUE(
        Verdict(MakeFilter<BoolQueryFilter>(false, NumericOperator::kGreater), MessageWith(kBoolTypeCode, true)));
}

TEST(NumericQueryFilter, FloatsFollowTheFloatingPointRules)
{
    using enum NumericOperator;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Message nanItem = MessageWith(kDoubleTypeCode, nan);
    // NaN differs from every number, so kNotEqual is the one operator that accepts it; the five in
    // the loop below refuse it.
    EXPECT_TRUE(Verdict(MakeFilter<DoubleQueryFilter>(1.0, kNotEqual), nanItem));
    for (NumericOperator op : {kEqual, kLess, kGreater, kLessOrEqual, kGreaterOrEqual})
        EXPECT_FALSE(Verdict(MakeFilter<DoubleQueryFilter>(1.0, op), nanItem)) << int(op);

    // Any mask operator replaces a float by zero, whatever the mask.
    auto zeroed = MakeFilter<FloatQueryFilter>(0.0f, kEqual, MaskOperator::kOr, 5.0f);
    EXPECT_TRUE(Verdict(zeroed, MessageWith(kFloatTypeCode, 123.0f)));
    // The mask works on an item that was found. It does not make a zero out of an absent one.
    EXPECT_FALSE(Verdict(zeroed, Message()));
    zeroed.assumeDefault = true;
    EXPECT_TRUE(Verdict(zeroed, Message()));
    // For floats even an unknown mask operator gives zero, unlike the integers, where operator 7
    // leaves the item alone.
    zeroed.maskOp = 200;
    EXPECT_TRUE(Verdict(zeroed, MessageWith(kFloatTypeCode, 123.0f)));
}

TEST(NumericQueryFilter, PointsAndRectanglesCompareCoordinateByCoordinate)
{
    using enum NumericOperator;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Rows are compared with the point (1, 5). x decides unless neither side is less: (0.5, 9) is
    // less although 9 > 5, and (1, 4) is decided by y. A NaN x is neither less nor greater, so
    // (NaN, 4) falls through to 4 < 5 and counts as less, while equality with a NaN still fails.
    const struct
    {
        NumericOperator op;
        Point item;
        bool matches;
    } cases[] = {
        {kLess, {0.5f, 9.0f}, true},         {kLess, {1.0f, 5.0f}, false},           {kLess, {1.0f, 4.0f}, true},
        {kLessOrEqual, {1.0f, 5.0f}, true},  {kGreaterOrEqual, {1.0f, 5.0f}, true},  {kGreater, {1.0f, 5.0f}, false},
        {kLessOrEqual, {2.0f, 0.0f}, false}, {kGreaterOrEqual, {0.0f, 9.0f}, false}, {kLess, {nan, 4.0f}, true},
        {kEqual, {1.0f, 5.0f}, true},        {kEqual, {nan, 5.0f}, false},           {kNotEqual, {nan, 5.0f}, true},
    };
    for (const auto& c : cases)
    {
        const auto filter = MakeFilter<PointQueryFilter>({1.0f, 5.0f}, c.op);
        EXPECT_EQ(Verdict(filter, MessageWith(kPointTypeCode, c.item)), c.matches)
            << int(c.op) << " (" << c.item.x << ", " << c.item.y << ")";
    }

    const auto rectangle = MakeFilter<RectQueryFilter>({1, 2, 3, 4}, kEqual);
    EXPECT_TRUE(Verdict(rectangle, MessageWith(kRectTypeCode, Rect{1, 2, 3, 4})));
    EXPECT_FALSE(Verdict(rectangle, MessageWith(kRectTypeCode, Rect{1, 2, 3, 5})));
    const auto zeroed = MakeFilter<RectQueryFilter>({0, 0, 0, 0}, kEqual, MaskOperator::kAnd);
    EXPECT_TRUE(Verdict(zeroed, MessageWith(kRectTypeCode, Rect{1, 2, 3, 4}))) << "a rectangle's zero is all 0.0";
}

TEST(NumericQueryFilter, ArchiveHoldsTheValueAndOnlyWhatIsSet)
{
    // Index 0, the operator and the mask operator are left out at their initial values, but "val"
    // and "msk" are written even when the mask is 0.
    Int32QueryFilter plain;
    plain.fieldName = "n";
    plain.value = 7;
    Message expected(kInt32FilterTypeCode);
    ASSERT_OK(expected.AddString("fn", "n"));
    ASSERT_OK(expected.AddInt32("val", 7));
    ASSERT_OK(expected.AddInt32("msk", 0));
    EXPECT_EQ(SavedArchive(plain), expected);

    PointQueryFilter full;
    full.index = 3;
    full.value = {1, 2};
    full.mask = {3, 4};
    full.op = 4;
    full.maskOp = 2;
    full.assumeDefault = true;
    full.defaultValue = {5, 6};
    const Message archive = SavedArchive(full);
    EXPECT_THAT(FieldNames(archive), ElementsAre("idx", "fn", "op", "mop", "val", "msk"));
    // The default has no field of its own: it is the second item of "val", and its presence is
    // what turns assumeDefault back on when the archive is read.
    Point item;
    ASSERT_OK(archive.FindPoint("val", 1, item));
    EXPECT_EQ(item, (Point{5, 6}));

    PointQueryFilter rebuilt;
    ASSERT_OK(rebuilt.SetFromArchive(archive));
    EXPECT_EQ(SavedArchive(rebuilt), archive);
    EXPECT_TRUE(rebuilt.assumeDefault);
    EXPECT_EQ(rebuilt.defaultValue, (Point{5, 6}));
}

TEST(NumericQueryFilter, RefusedArchivesStillClearTheAssumedDefault)
{
    // assumeDefault is cleared before the type code is checked, so even a refused archive changes
    // the filter.
    Int32QueryFilter filter;
    filter.assumeDefault = true;
    EXPECT_EQ(filter.SetFromArchive(Message(kInt16FilterTypeCode)), kTypeMismatch);
    EXPECT_FALSE(filter.assumeDefault);

    Message shortValue(kInt32FilterTypeCode);
    ASSERT_OK(shortValue.AddString("fn", "n"));
    // A 16-bit item is not widened; for an Int32 filter it counts as a missing "val".
    ASSERT_OK(shortValue.AddInt16("val", 7));
    EXPECT_EQ(filter.SetFromArchive(shortValue), kDataNotFound);
}

TEST(ChildCountQueryFilter, CountsTheNodesChildren)
{
    // The item is the child count of the node handed to Verdict, not something in the Message,
    // which stays empty throughout.
    ChildCountQueryFilter filter;
    EXPECT_TRUE(Verdict(filter, Message())) << "no node has 0 children";
    const FixedChildCount three(3);
    EXPECT_FALSE(Verdict(filter, Message(), &three));
    filter.value = 3;
    EXPECT_TRUE(Verdict(filter, Message(), &three));
    filter.fieldName = "other";
    EXPECT_FALSE(Verdict(filter, Message(), &three)) << "another field name makes the item absent";
    filter.assumeDefault = true;
    filter.defaultValue = 3;
    EXPECT_TRUE(Verdict(filter, Message(), &three));
    EXPECT_EQ(SavedArchive(filter).what, kChildCountFilterTypeCode);
}

} // namespace
} // namespace ostrum
