/*
 * Pins down how ControlPointValue stores, compares, orders, combines, blends and prints a payload
 * together with the extras ts, clp and subcue. Small builders at the top make values of one type,
 * and the larger tests run tables of them through one loop. Equality ignores the extras, but
 * interpolation reads ts as the time of a list entry, so the builders used for list entries take
 * it as a parameter. Reference payloads compare by object identity.
 */
#include "zentcommon/controlpoints/ControlPointValue.h"

#include "QueueValueSet.h"
#include "ostrum/base/Hashing.h"
#include "support/StatusMatchers.h"
#include "zentcommon/controlpoints/IControlPointValueNormalizer.h"
#include "zentcommon/controlpoints/sets/ListValueSet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

namespace zentcommon
{
namespace
{

constexpr int32_t kMinInt32 = std::numeric_limits<int32_t>::min();
constexpr int64_t kMinInt64 = std::numeric_limits<int64_t>::min();
constexpr int64_t kMaxInt64 = std::numeric_limits<int64_t>::max();

ControlPointValue Bool(bool b)
{
    ControlPointValue v;
    v.SetBool(b);
    return v;
}

ControlPointValue Float(float f, int64_t ts = 0)
{
    ControlPointValue v;
    v.SetFloat(f);
    v.ts = ts;
    return v;
}

ControlPointValue Int32(int32_t i, int64_t ts = 0)
{
    ControlPointValue v;
    v.SetInt32(i);
    v.ts = ts;
    return v;
}

ControlPointValue Int64(int64_t i)
{
    ControlPointValue v;
    v.SetInt64(i);
    return v;
}

ControlPointValue Text(const char* s, int64_t ts = 0)
{
    ControlPointValue v;
    EXPECT_OK(v.SetString(String(s)));
    v.ts = ts;
    return v;
}

ControlPointValue PointValue(float x, float y)
{
    ControlPointValue v;
    v.SetPoint(x, y);
    return v;
}

ControlPointValue Address(ControlPointAddress a)
{
    ControlPointValue v;
    v.SetAddress(a);
    return v;
}

// A ts of 0 and a clp or subcue of -1 mean unset, so a subcue of 0 counts as set. The extras
// outlive the payload: SetInt32 replaces the text and leaves them alone.
TEST(ControlPointValue, StartsUnsetWithoutExtrasAndKeepsExtrasAcrossTypeChanges)
{
    ControlPointValue value;
    EXPECT_EQ(value.GetType(), CPV_TYPE_UNSET);
    EXPECT_EQ(value.ts, 0);
    EXPECT_EQ(value.GetClp(), -1);
    EXPECT_EQ(value.subcue, -1);
    EXPECT_FALSE(value.HasExtras());

    ASSERT_OK(value.SetString(String("a text longer than the inline buffer")));
    value.ts = 5;
    value.SetClp(7);
    value.subcue = 2;
    value.SetInt32(4);
    EXPECT_EQ(value.GetInt32(), 4);
    EXPECT_EQ(value.GetString(), "");
    EXPECT_EQ(value.ts, 5);
    EXPECT_EQ(value.GetClp(), 7);
    EXPECT_EQ(value.subcue, 2);

    // SetClp clamps instead of failing: 5000 is stored as 4094, and -7 as -1, which means no clp.
    value.SetClp(5000);
    EXPECT_EQ(value.GetClp(), 4094);
    value.SetClp(-7);
    EXPECT_EQ(value.GetClp(), -1);
}

TEST(ControlPointValue, GettersNeverConvert)
{
    // A type mismatch returns the fallback passed in. GetInt64(-9) is the telling case, since
    // converting the int32 would give 3. The reference getters further down answer with a null
    // reference instead.
    const ControlPointValue integer = Int32(3);
    EXPECT_EQ(integer.GetFloat(0.0f), 0.0f);
    EXPECT_EQ(integer.GetInt64(-9), -9);
    EXPECT_FALSE(integer.GetBool(false));
    EXPECT_EQ(Float(1.5f).GetString(), "");
    EXPECT_EQ(Float(1.5f).GetPoint(), (Point{0, 0}));
    EXPECT_EQ(Float(1.5f).GetAddress(), ControlPointAddress());
    EXPECT_TRUE(Float(1.5f).GetMessage().IsNull());
    EXPECT_TRUE(Float(1.5f).GetListValueSet().IsNull());
}

TEST(ControlPointValue, CopiesShareReferencedObjects)
{
    MessageRef message = ObtainMessage(7);
    ControlPointValue value;
    value.SetMessage(message);
    value.ts = 3;
    const ControlPointValue copy(value);
    EXPECT_EQ(copy.GetMessage().GetItemPointer(), message.GetItemPointer());
    // The holders are message, value and copy; a deep copy would leave the count at 2. Clear then
    // gives up one reference but leaves ts in place.
    EXPECT_EQ(message->GetRefCount(), 3u);
    EXPECT_TRUE(copy.IsIdenticalTo(value));

    value.Clear();
    EXPECT_EQ(message->GetRefCount(), 2u);
    EXPECT_EQ(value.ts, 3);
}

TEST(ControlPointValue, EqualityComparesPayloadsAndReferencesByIdentity)
{
    MessageRef first = ObtainMessage(1);
    MessageRef second = ObtainMessage(1);
    ControlPointValue a;
    a.SetMessage(first);
    ControlPointValue b;
    b.SetMessage(second);
    ControlPointValue aCopy(a);
    ControlPointValue clock;
    clock.SetTimeBase(TimeBaseRef(new TrajectoryPlaybackTimeBase));
    ControlPointValue equalClock;
    equalClock.SetTimeBase(TimeBaseRef(new TrajectoryPlaybackTimeBase));
    ControlPointValue sameClock(clock);
    const float nan = std::numeric_limits<float>::quiet_NaN();

    struct Case
    {
        const char* name;
        ControlPointValue left;
        ControlPointValue right;
        bool equal;
    };
    // Floats compare by number, not by bits, so 0.0 equals -0.0 and NaN differs from NaN. Int32(1)
    // and Int64(1) are unequal although both hold 1, because the types must match first.
    const Case cases[] = {
        {"zero and minus zero", Float(0.0f), Float(-0.0f), true},
        {"NaN", Float(nan), Float(nan), false},
        {"extras are ignored", Float(1.0f, 10), Float(1.0f, 11), true},
        {"types differ", Int32(1), Int64(1), false},
        {"texts", Text("ab"), Text("ab"), true},
        {"texts by case", Text("ab"), Text("AB"), false},
        {"equal Messages of distinct identity", a, b, false},
        {"copies of one Message value", a, aCopy, true},
        {"equal time bases of distinct identity", clock, equalClock, false},
        {"copies of one time-base value", clock, sameClock, true},
        {"addresses", Address({1, 2}), Address({1, 2}), true},
        {"unset", ControlPointValue(), ControlPointValue(), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.left == c.right, c.equal) << c.name;

    // An object equals itself even when it holds NaN, unlike the two separate NaN values in the
    // table, so comparing the floats alone would not be enough.
    const ControlPointValue same = Float(nan);
    EXPECT_TRUE(same == same);
    // Equal values must hash alike, and the two zeros differ in their sign bit, so hashing the raw
    // float bits would break this. The reverse is looser: ts enters the hash although == ignores
    // it, so values equal under == can hash apart.
    EXPECT_EQ(Float(0.0f).HashCode(), Float(-0.0f).HashCode());
    EXPECT_NE(Float(1.0f, 10).HashCode(), Float(1.0f, 11).HashCode());
}

TEST(ControlPointValue, OrdersByTypeThenPayload)
{
    struct Case
    {
        const char* name;
        ControlPointValue left;
        ControlPointValue right;
        bool less;
        bool greater;
    };
    // Points compare by distance from the origin: 4.9 is below the 5 of (3, 4), while (3, 4) and
    // (4, 3) tie and neither is less. Natural order reads digits as numbers, so ch 9 precedes ch
    // 10, which plain character order would reverse. Taken as an unsigned 16-bit number, -5 would
    // be 65531 and sort after 3.
    const Case cases[] = {
        {"types by number", Text("a"), Int32(5), false, true},
        {"points by distance", PointValue(0, 4.9f), PointValue(3, 4), true, false},
        {"points at the same distance", PointValue(3, 4), PointValue(4, 3), false, false},
        {"texts in natural order", Text("ch 9"), Text("ch 10"), true, false},
        {"addresses by signed components", Address({-5}), Address({3}), true, false},
        {"bools", Bool(false), Bool(true), true, false},
        {"int64", Int64(kMinInt64), Int64(0), true, false},
        {"unset", ControlPointValue(), ControlPointValue(), false, false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.left < c.right, c.less) << c.name;
        EXPECT_EQ(c.left > c.right, c.greater) << c.name;
    }
}

TEST(ControlPointValue, ArithmeticWrapsAndNeverTraps)
{
    using Operation = std::function<void(ControlPointValue&, const ControlPointValue&)>;
    const Operation divide = [](ControlPointValue& a, const ControlPointValue& b) { a /= b; };
    const Operation add = [](ControlPointValue& a, const ControlPointValue& b) { a += b; };
    const Operation subtract = [](ControlPointValue& a, const ControlPointValue& b) { a -= b; };
    const Operation multiply = [](ControlPointValue& a, const ControlPointValue& b) { a *= b; };
    struct Case
    {
        const char* name;
        ControlPointValue left;
        Operation operation;
        ControlPointValue right;
        ControlPointValue expected;
    };
    // The quotient -2147483648 / -1 does not fit an int32; C++ leaves that division undefined and
    // it can trap, so it must be caught before dividing. A zero divisor gives 0, for addresses per
    // component: {5, 6} / {5, 0} is {1, 0}. Subtracting a text cuts out its last occurrence, so
    // abXabX loses the ab at index 3. Operands of different types leave the left side unchanged.
    const Case cases[] = {
        {"smallest int32 / -1", Int32(kMinInt32), divide, Int32(-1), Int32(kMinInt32)},
        {"smallest int64 / -1", Int64(kMinInt64), divide, Int64(-1), Int64(kMinInt64)},
        {"int32 / 0", Int32(7), divide, Int32(0), Int32(0)},
        {"int64 / 0", Int64(7), divide, Int64(0), Int64(0)},
        {"int32 / -1", Int32(7), divide, Int32(-1), Int32(-7)},
        {"address per component, 0 where the divisor is 0", Address({5, 6}), divide, Address({5, 0}), Address({1})},
        {"int32 sum wraps", Int32(std::numeric_limits<int32_t>::max()), add, Int32(1), Int32(kMinInt32)},
        {"int64 product wraps", Int64(kMinInt64), multiply, Int64(-1), Int64(kMinInt64)},
        {"address components wrap at 16 bits", Address({32767}), add, Address({1}), Address({-32768})},
        {"bool or", Bool(true), add, Bool(false), Bool(true)},
        {"bool minus", Bool(true), subtract, Bool(true), Bool(false)},
        {"bool and", Bool(true), multiply, Bool(false), Bool(false)},
        {"text joined", Text("ab"), add, Text("cd"), Text("abcd")},
        {"text loses its last occurrence", Text("abXabX"), subtract, Text("ab"), Text("abXX")},
        {"text minus itself", Text("ab"), subtract, Text("ab"), Text("")},
        {"text minus a missing text", Text("ab"), subtract, Text("zz"), Text("ab")},
        {"mixed types leave the value", Int32(4), add, Float(1.0f), Int32(4)},
        {"point per coordinate", PointValue(1, 2), multiply, PointValue(3, 4), PointValue(3, 8)},
    };
    for (const Case& c : cases)
    {
        ControlPointValue result = c.left;
        c.operation(result, c.right);
        EXPECT_TRUE(result == c.expected) << c.name << ": " << result.ToString().GetCharacters();
    }

    struct NegationCase
    {
        ControlPointValue value;
        ControlPointValue expected;
    };
    // The lowest integer has no positive counterpart, so its negation wraps back to itself.
    const NegationCase negations[] = {
        {Int32(kMinInt32), Int32(kMinInt32)},
        {Int64(kMinInt64), Int64(kMinInt64)},
        {Int32(-1), Int32(1)},
        {PointValue(1, -2), PointValue(-1, 2)},
    };
    for (const NegationCase& n : negations)
        EXPECT_TRUE(-n.value == n.expected) << n.value.ToString().GetCharacters();
}

TEST(ControlPointValue, NegationDropsTheExtrasOfNumbersOnly)
{
    ControlPointValue address = Address({1, 2});
    // Negation passes an address through whole, ts included, while a float yields a new value with
    // ts back at 0. The product further down keeps the ts of its left factor.
    address.ts = 9;
    EXPECT_TRUE((-address).IsIdenticalTo(address));
    const ControlPointValue negated = -Float(2.0f, 9);
    EXPECT_EQ(negated.GetFloat(), -2.0f);
    EXPECT_EQ(negated.ts, 0);

    const ControlPointValue product = Float(2.0f, 9) * Float(3.0f);
    EXPECT_EQ(product.GetFloat(), 6.0f);
    EXPECT_EQ(product.ts, 9);
}

// Makes integers blendable: the interpolation can turn both neighbours into floats, blend those
// and convert the result back. Input of another type normalises to an unset value.
class ScalingNormalizer : public IControlPointValueNormalizer
{
public:
    uint32_t TypeCode() const override { return NormalizerTypeCode(0); }
    ScalingNormalizer* Clone() const override { return new ScalingNormalizer(*this); }

    // Integers 0 to 100 to floats 0 to 1, and back.
    ControlPointValue NormalizeValue(const ControlPointValue& value, const uint32_t&) const override
    {
        ControlPointValue normalized;
        if (value.GetType() == CPV_TYPE_INT32)
            normalized.SetFloat(static_cast<float>(value.GetInt32()) / 100.0f);
        return normalized;
    }
    ControlPointValue DenormalizeValue(const ControlPointValue& normalized, const uint32_t&) const override
    {
        ControlPointValue value;
        // Rounding comes before the cast because float arithmetic may land just under a whole
        // number; the cast alone would turn 19.999998 into 19.
        value.SetInt32(static_cast<int32_t>(std::lround(normalized.GetFloat() * 100.0f)));
        return value;
    }
};

// Refills storage and returns a value that refers to it, so storage must outlive the list, and the
// next call changes what an earlier list sees. The reference is made with false because it must
// not manage an object that sits on the caller's stack.
ControlPointValue ListOf(std::initializer_list<ControlPointValue> entries, QueueValueSet& storage)
{
    storage.mValues.Clear();
    for (const ControlPointValue& entry : entries)
        (void)storage.mValues.Append(entry);
    ControlPointValue list;
    list.SetListValueSet(ConstRef<IControlPointValueSet>(&storage, false));
    return list;
}

TEST(ControlPointValue, InterpolatesTimedListsAndHoldsWhatCannotBlend)
{
    QueueValueSet storage;
    const ScalingNormalizer normalizer;
    struct Case
    {
        const char* name;
        // An initializer_list only points at its elements. Their arrays live as long as the cases
        // array because that is brace-initialised in place; a Case copied out to live longer would
        // dangle.
        std::initializer_list<ControlPointValue> entries;
        int64_t t;
        const IControlPointValueNormalizer* normalizer;
        ControlPointValue expected;
        bool interpolated;
    };
    // At 150 between 100 and 200 the fraction is 50 / 100 = 0.5. Pairs that cannot blend hold the
    // earlier entry. The two extreme times lie 2^64 - 1 apart, so a signed difference would
    // overflow. Through the normaliser 10 and 30 become 0.1 and 0.3, meet at 0.2 and return as 20.
    // The flag does not prove a blend: it is also true for held pairs and before the first of two
    // entries.
    const Case cases[] = {
        {"between two floats", {Float(0, 100), Float(1, 200)}, 150, nullptr, Float(0.5f), true},
        {"before the first entry", {Float(0, 100), Float(1, 200)}, 50, nullptr, Float(0), true},
        {"after the last entry", {Float(0, 100), Float(1, 200)}, 250, nullptr, Float(1), false},
        {"a float and an int32", {Float(0, 100), Int32(7, 200)}, 150, nullptr, Float(0), true},
        {"two int32 are not added", {Int32(10, 100), Int32(20, 200)}, 150, nullptr, Int32(10), true},
        {"two texts are not joined", {Text("ab", 100), Text("cd", 200)}, 150, nullptr, Text("ab"), true},
        {"the earliest and latest times", {Float(0, kMinInt64), Float(1, kMaxInt64)}, 0, nullptr, Float(0.5f), true},
        {"a first entry at the end of time", {Float(3, kMaxInt64)}, 5, nullptr, Float(3), false},
        {"through a normaliser", {Int32(10, 100), Int32(30, 200)}, 150, &normalizer, Int32(20), true},
        {"an empty list", {}, 5, nullptr, ControlPointValue(), false},
    };
    for (const Case& c : cases)
    {
        const ControlPointValue list = ListOf(c.entries, storage);
        // Starts as the opposite of the expected flag, so a call that does not write it is caught.
        bool interpolated = !c.interpolated;
        const ControlPointValue result = list.InterpolateListAtTime(c.t, c.normalizer, interpolated);
        EXPECT_TRUE(result == c.expected) << c.name << ": " << result.ToString().GetCharacters();
        EXPECT_EQ(interpolated, c.interpolated) << c.name;
    }

    bool interpolated = true;
    EXPECT_TRUE(Int32(4).InterpolateListAtTime(0, nullptr, interpolated) == Int32(4));
    EXPECT_FALSE(interpolated);
}

TEST(ControlPointValue, AReceivedListEndsWithItsStoredEntriesWhateverItsCursorRepeats)
{
    // A received list repeats its last value without end by default, or stands for more values than it holds.
    const struct
    {
        int32_t loopIndex;
        int32_t reportedSize;
    } cases[] = {{ListValueSet::kDefaultLoopIndex, ListValueSet::kListLength}, {0, INT32_MAX}};
    for (const auto& c : cases)
    {
        auto* stored = new ListValueSet;
        ASSERT_NE(stored->GetValues().Append(Float(0, 100)), nullptr);
        ASSERT_NE(stored->GetValues().Append(Float(1, 200)), nullptr);
        stored->SetLoopIndex(c.loopIndex);
        stored->SetReportedSize(c.reportedSize);
        ControlPointValue list;
        list.SetListValueSet(ConstRef<IControlPointValueSet>(stored));
        bool interpolated = true;
        // Time 250 lies past the last stored entry at 200. The search for a later entry has to
        // stop after the two stored ones; following the repeating cursor or a size of INT32_MAX
        // would go on endlessly or for billions of steps.
        EXPECT_TRUE(list.InterpolateListAtTime(250, nullptr, interpolated) == Float(1));
        EXPECT_FALSE(interpolated);
    }
}

TEST(ControlPointValue, PrintsItsTypeAndExtras)
{
    // One extra that is set brings out all three in the text, here with ts and clp at their
    // defaults.
    ControlPointValue subcued = Float(2.0f);
    subcued.subcue = 0;
    EXPECT_EQ(subcued.ToString(), "value(f)=2.000000 (ts=0 clp=-1 subcue=0)");
    EXPECT_EQ(ControlPointValue().ToString(), "unset");
    EXPECT_EQ(Text("hi").ToString(), "value(s)=hi");
    EXPECT_EQ(Int64(-3).ToString(), "value(L)=-3");

    ControlPointValue list;
    list.SetListValueSet(nullptr);
    EXPECT_EQ(list.ToString(), "value(v)=NULL");
    ControlPointValue buffer;
    buffer.SetByteBuffer(ObtainByteBuffer(2, reinterpret_cast<const uint8_t*>("\x0a\xff")));
    EXPECT_EQ(buffer.ToString(true), "value(B)=(0a ff)");
    ControlPointValue timeBase;
    timeBase.SetTimeBase(nullptr);
    EXPECT_EQ(timeBase.ToString(), "value(T)=NULL");
    timeBase.SetTimeBase(TimeBaseRef(&TrajectoryPlaybackTimeBase::GetDefaultTimeBase(), false));
    String timeBaseText;
    EXPECT_EQ(std::string(timeBase.ToString().GetCharacters()),
              "value(T)=" + std::string(TrajectoryPlaybackTimeBase().ToString(timeBaseText).GetCharacters()));
    // The expected hash is a plain sum, so a change in how the type, the payload or the extras
    // enter it shows here. The length 8 is passed because the literal consists of zero bytes,
    // which would end a C string at once.
    EXPECT_EQ(timeBase.HashCode(),
              CPV_TYPE_TIMEBASE + TrajectoryPlaybackTimeBase().HashCode() - 2 + HashBytes("\0\0\0\0\0\0\0\0", 8));
    ControlPointValue unknown;
    unknown.SetType(14);
    EXPECT_EQ(unknown.ToString(), "type=14???");

    // Capturing must start before the first print. PrintToStream puts the extras in front of the
    // payload and ends with a newline, whereas ToString puts them behind and adds none. Both leave
    // them out when none is set.
    testing::internal::CaptureStdout();
    Float(1.5f, 7).PrintToStream();
    ControlPointValue().PrintToStream();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "CPV (@ts=7 clp=-1 subcue=-1) value(f)=1.500000\nCPV unset\n");
}

} // namespace
} // namespace zentcommon
