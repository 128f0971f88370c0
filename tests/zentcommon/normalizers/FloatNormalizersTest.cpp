/*
 * Pins down how the float normalizers turn native control values into positions, nominally 0 to 1,
 * and turn positions back. The tests build a normalizer from a minimum and a maximum, optionally
 * set its quantum, increment, decimal places or key, and compare both directions, mostly through
 * two small helpers. Archive tests save a normalizer to a Message, read it into a differently
 * configured object and compare checksums to show that the state was taken over. Where an archive
 * must be refused, the checksum is taken before the read, so that an unchanged object can be
 * proved.
 */
#include "zentcommon/normalizers/FloatNormalizers.h"

#include "ostrum/base/FourCC.h"
#include "ostrum/message/ByteBuffer.h"
#include "support/NormalizerTestValues.h"
#include "support/StatusMatchers.h"
#include "zentcommon/controlpoints/ValueList.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace zentcommon
{
namespace
{

using test::Bool;
using test::Float;
using test::Int32;

constexpr uint32_t kNoFlags = 0;

// The type check is non-fatal, so the float is read even after a mismatch. Inputs that should give
// an unset result call NormalizeValue directly instead.
float Normalized(const IControlPointValueNormalizer& normalizer, const ControlPointValue& value)
{
    const ControlPointValue result = normalizer.NormalizeValue(value, kNoFlags);
    EXPECT_EQ(result.GetType(), CPV_TYPE_FLOAT);
    return result.GetFloat();
}

// Wraps the position as a float value; a position of another type, such as Int32(1), has to go to
// DenormalizeValue directly.
ControlPointValue Denormalized(const IControlPointValueNormalizer& normalizer, float position)
{
    return normalizer.DenormalizeValue(Float(position), kNoFlags);
}

// Scale 80, range -90 to 10, results rounded to three decimals. The scale matters to the archive
// test at the end, which expects 80 to be left out of the archive.
LogarithmicFloatControlPointValueNormalizer DecibelLevels()
{
    LogarithmicFloatControlPointValueNormalizer levels(80.0f, Float(-90.0f), Float(10.0f));
    levels.SetDecimalPlaces(3);
    return levels;
}

TEST(FloatNormalizers, LinearRangesConvertBothWaysInTheMinimumsType)
{
    const LinearFloatControlPointValueNormalizer floats(Float(0.0f), Float(5.0f));
    EXPECT_FLOAT_EQ(Normalized(floats, Float(2.5f)), 0.5f);
    EXPECT_EQ(Normalized(floats, Float(7.0f)), 1.0f);
    EXPECT_EQ(Normalized(floats, Float(-1.0f)), 0.0f);
    // An integer is accepted on a float range: 3 / 5 = 0.6.
    EXPECT_FLOAT_EQ(Normalized(floats, Int32(3)), 0.6f);
    EXPECT_EQ(Denormalized(floats, 0.5f), Float(2.5f));

    const LinearFloatControlPointValueNormalizer integers(Int32(0), Int32(3));
    EXPECT_EQ(Denormalized(integers, 0.5f), Int32(2)); // 1.5 rounds away from zero
    // Positions outside 0 to 1 give the end values and are not extrapolated; unclamped, 1.7 would
    // be 5.1.
    EXPECT_EQ(Denormalized(integers, -0.2f), Int32(0));
    EXPECT_EQ(Denormalized(integers, 1.7f), Int32(3));

    const LinearFloatControlPointValueNormalizer switches(Bool(false), Bool(true));
    EXPECT_EQ(Normalized(switches, Bool(true)), 1.0f);
    EXPECT_EQ(Normalized(switches, Bool(false)), 0.0f);
    // Exactly half still counts as off, so a position must exceed 0.5 to switch on.
    EXPECT_EQ(Denormalized(switches, 0.5f), Bool(false));
    EXPECT_EQ(Denormalized(switches, 0.51f), Bool(true));

    // Equal ends leave no span to divide by, so the point acts as a threshold: below 4 gives 0,
    // while 4 and above give 1.
    const LinearFloatControlPointValueNormalizer point(Float(4.0f), Float(4.0f));
    EXPECT_EQ(Normalized(point, Float(3.0f)), 0.0f);
    EXPECT_EQ(Normalized(point, Float(4.0f)), 1.0f);
    EXPECT_EQ(Normalized(point, Float(5.0f)), 1.0f);

    ControlPointValue text;
    ASSERT_OK(text.SetString("5"));
    // Text is not parsed as a number, and an integer is not taken as a position; both give an
    // unset value rather than an end of the range.
    EXPECT_EQ(floats.NormalizeValue(text, kNoFlags).GetType(), CPV_TYPE_UNSET);
    EXPECT_EQ(floats.DenormalizeValue(Int32(1), kNoFlags).GetType(), CPV_TYPE_UNSET);
}

TEST(FloatNormalizers, LogarithmicLevelsFollowTheFaderLawAndRoundToThousandths)
{
    const LogarithmicFloatControlPointValueNormalizer levels = DecibelLevels();
    EXPECT_NEAR(Normalized(levels, Float(-90.0f)), 0.0f, 1e-6);
    EXPECT_NEAR(Normalized(levels, Float(10.0f)), 1.0f, 1e-6);
    // The expected numbers agree with (10^(v/80) - 10^(-90/80)) / (10^(10/80) - 10^(-90/80)). For
    // v = 0 that is (1 - 0.07499) / (1.33352 - 0.07499) = 0.7350.
    EXPECT_NEAR(Normalized(levels, Float(0.0f)), 0.7350f, 1e-4);
    EXPECT_NEAR(Normalized(levels, Float(-20.0f)), 0.3872f, 1e-4);
    EXPECT_NEAR(Normalized(levels, Float(-6.0f)), 0.6090f, 1e-4);
    EXPECT_NEAR(Denormalized(levels, 0.5f).GetFloat(), -12.182f, 1e-3);
    // Rounding to thousandths a second time must change nothing. The comparison is exact, so
    // leftover digits would fail it.
    EXPECT_EQ(Denormalized(levels, 0.75f).GetFloat(), std::round(Denormalized(levels, 0.75f).GetFloat() * 1000) / 1000);
    EXPECT_NEAR(Denormalized(levels, 0.75f).GetFloat(), 0.65f, 1e-3);
}

TEST(FloatNormalizers, ExponentialRangesAreUnclampedOnlyTowardsPositions)
{
    const ExponentialFloatControlPointValueNormalizer frequencies(Float(10.0f), Float(20000.0f));
    EXPECT_NEAR(Normalized(frequencies, Float(10.0f)), 0.0f, 1e-6);
    // The position is log(v / minimum) / log(maximum / minimum): log10(100) / log10(2000) = 2 /
    // 3.30103 = 0.6059.
    EXPECT_NEAR(Normalized(frequencies, Float(1000.0f)), 0.6059f, 1e-4);
    EXPECT_NEAR(Normalized(frequencies, Float(20000.0f)), 1.0f, 1e-6);
    // Half way lies at the geometric mean, sqrt(10 * 20000) = 447.21, not at the arithmetic one.
    EXPECT_NEAR(Denormalized(frequencies, 0.5f).GetFloat(), 447.21f, 0.01);
    // Zero and negative values have no logarithm, so they are expected at the low end instead of
    // as NaN or minus infinity.
    EXPECT_EQ(Normalized(frequencies, Float(0.0f)), 0.0f);
    EXPECT_EQ(Normalized(frequencies, Float(-3.0f)), 0.0f);
    EXPECT_EQ(Denormalized(frequencies, 1.2f), Float(20000.0f));
    // Values above the maximum run past 1: log10(4000) / log10(2000) = 1.091. The opposite
    // direction stops at 20000.
    EXPECT_NEAR(Normalized(frequencies, Float(40000.0f)), 1.091f, 1e-3);
    EXPECT_EQ(frequencies.ApplyCurve(0.25f), 0.25f);
    EXPECT_EQ(frequencies.InvertCurve(0.25f), 0.25f);

    const ExponentialFloatControlPointValueNormalizer ratios(Float(0.5f), Float(10.0f));
    EXPECT_NEAR(ratios.LimitValue(0).GetFloat(), 2.2361f, 1e-4); // the geometric mean
}

TEST(FloatNormalizers, QuantumSnapsValuesBeforeTheyAreNormalised)
{
    LinearFloatControlPointValueNormalizer pan(Float(-1.0f), Float(1.0f));
    pan.SetQuantum(Float(2.0f / 201.0f));
    // 0.5 / (2 / 201) = 50.25 snaps to 50 steps, or 0.49751, and (0.49751 + 1) / 2 = 0.74876.
    // Without the quantum the result would be 0.75.
    EXPECT_NEAR(Normalized(pan, Float(0.5f)), 0.74876f, 1e-5);
    EXPECT_EQ(Normalized(pan, Float(0.5f)), Normalized(pan, Float(50 * (2.0f / 201.0f))));
}

TEST(FloatNormalizers, LargeNumbersAndNaNStayInsideTheRange)
{
    PreampGainNormalizer gain(Float(10.0f), Float(65.0f));
    gain.SetQuantum(Float(1.0f));
    gain.SetDecimalPlaces(0);
    EXPECT_EQ(Normalized(gain, Float(1e30f)), 1.0f); // the quotient no longer overflows to the low end
    EXPECT_EQ(Normalized(gain, Float(-1e30f)), 0.0f);
    // NaN fails every ordered comparison, so an ordinary clamp can let it through. Both directions
    // are expected to put it at the low end.
    EXPECT_EQ(Normalized(gain, Float(std::numeric_limits<float>::quiet_NaN())), 0.0f);
    EXPECT_EQ(Denormalized(gain, std::numeric_limits<float>::quiet_NaN()), Float(10.0f));

    LinearFloatControlPointValueNormalizer fine(Float(0.0f), Float(100.0f));
    fine.SetDecimalPlaces(8);
    EXPECT_EQ(Denormalized(fine, 0.5f), Float(50.0f)); // 5e9 does not fit 32 bits
    EXPECT_FLOAT_EQ(Denormalized(fine, 0.999f).GetFloat(), 99.9f);

    LinearFloatControlPointValueNormalizer centred(Float(-1.0f), Float(1.0f));
    centred.SetDecimalPlaces(2);
    // -1 + 2 * 0.4999 = -0.0002, which rounds to zero at two decimals. Since -0.0f == 0.0f, only
    // the signbit check can tell whether the minus sign was dropped.
    const float nearZero = Denormalized(centred, 0.4999f).GetFloat();
    EXPECT_EQ(nearZero, 0.0f);
    EXPECT_FALSE(std::signbit(nearZero));

    const LinearFloatControlPointValueNormalizer wide(Int32(std::numeric_limits<int32_t>::min()),
                                                      Int32(std::numeric_limits<int32_t>::max()));
    // The largest int32, 2147483647, becomes 2147483648 as a float, one more than the type holds,
    // so a plain cast back would be undefined.
    EXPECT_EQ(Denormalized(wide, 1.0f), Int32(std::numeric_limits<int32_t>::max())); // float(max) saturates
    EXPECT_EQ(Denormalized(wide, 0.0f), Int32(std::numeric_limits<int32_t>::min()));
}

TEST(FloatNormalizers, CombineValuesStepsAndClamps)
{
    const LinearFloatControlPointValueNormalizer integers(Int32(0), Int32(3));
    EXPECT_EQ(integers.CombineValues(Int32(3), true), Int32(3));
    EXPECT_EQ(integers.CombineValues(Int32(0), false), Int32(0));
    EXPECT_EQ(integers.CombineValues(Int32(1), true), Int32(2));

    const LinearFloatControlPointValueNormalizer floats(Float(0.0f), Float(5.0f));
    // With no increment set, the step here is 0.05, a hundredth of the span of 5; the integer
    // range above moves by a whole 1.
    EXPECT_FLOAT_EQ(floats.CombineValues(Float(1.0f), true).GetFloat(), 1.05f);
    EXPECT_FLOAT_EQ(floats.CombineValues(Float(1.0f), false).GetFloat(), 0.95f);
    EXPECT_EQ(floats.CombineValues(Float(std::numeric_limits<float>::quiet_NaN()), true), Float(0.0f));
}

TEST(FloatNormalizers, AnalogScaleIsATwoPositionSwitch)
{
    const AnalogScaleNormalizer scale(Float(16.0f), Float(26.0f));
    EXPECT_EQ(Normalized(scale, Float(19.9f)), 0.0f);
    // The switch point is 20, not the middle of the range, which would be 21.
    EXPECT_EQ(Normalized(scale, Float(20.0f)), 1.0f);
    EXPECT_EQ(Normalized(scale, Float(26.0f)), 1.0f);
    EXPECT_EQ(Normalized(scale, Int32(30)), 0.0f); // not a float: counts as -1
    EXPECT_EQ(Denormalized(scale, 0.49f), Float(16.0f));
    // Half already selects the upper value, unlike the linear bool range, where 0.5 is still
    // false.
    EXPECT_EQ(Denormalized(scale, 0.5f), Float(26.0f));
    ControlPointValue text;
    ASSERT_OK(text.SetString("x"));
    // Anything that is not a float position falls to the lower value here, where a linear range
    // would return unset.
    EXPECT_EQ(scale.DenormalizeValue(text, kNoFlags), Float(16.0f));
    // Only the direction counts: stepping up gives 26 and stepping down gives 16, even from values
    // outside the range.
    EXPECT_EQ(scale.CombineValues(Float(0.0f), true), Float(26.0f));
    EXPECT_EQ(scale.CombineValues(Float(30.0f), false), Float(16.0f));
    EXPECT_EQ(scale.LimitValue(-1), Float(16.0f));
    EXPECT_EQ(scale.LimitValue(1), Float(26.0f));
    EXPECT_EQ(scale.LimitValue(0), Float(26.0f));
}

TEST(FloatNormalizers, PreampGainSnapsAndRoundsToWholeDecibels)
{
    PreampGainNormalizer gain(Float(10.0f), Float(65.0f));
    gain.SetIncrement(Float(1.0f));
    gain.SetQuantum(Float(1.0f));
    gain.SetDecimalPlaces(0);
    // The quantum of 1 turns 37.4 into 37, hence (37 - 10) / 55. In the other direction 10 + 27.5
    // = 37.5 rounds to 38.
    EXPECT_NEAR(Normalized(gain, Float(37.4f)), 27.0f / 55.0f, 1e-6);
    EXPECT_EQ(Denormalized(gain, 0.5f), Float(38.0f));

    const UDPOutputRateNormalizer rate(Int32(0), Int32(134217728));
    EXPECT_EQ(Denormalized(rate, 0.5f), Int32(67108864));
    EXPECT_EQ(Denormalized(rate, 1.2f), Int32(134217728));
}

TEST(FloatNormalizers, PreampGainArchiveHoldsTheseFields)
{
    PreampGainNormalizer gain(Float(10.0f), Float(65.0f));
    gain.SetIncrement(Float(1.0f));
    gain.SetQuantum(Float(1.0f));
    gain.SetDecimalPlaces(0);
    Message archive;
    ASSERT_OK(gain.SaveToArchive(archive));

    EXPECT_EQ(archive.what, 0x6E6F7286u);
    // No key was set, so none is written. Together with the count of three names, this fixes the
    // archive to "fn_v", "fn_f" and "fn_msd".
    EXPECT_FALSE(archive.HasName("_dtk"));
    EXPECT_EQ(archive.GetNumNames(), 3u);
    const void* data = nullptr;
    uint32_t numBytes = 0;
    ASSERT_OK(archive.FindFieldData("fn_v", FourCC("cvi1"), 0, data, numBytes));
    Queue<ControlPointValue> values;
    ASSERT_OK(UnflattenValueList(values, static_cast<const uint8_t*>(data), numBytes));
    ASSERT_EQ(values.GetNumItems(), 5u);
    // The order of the list is part of the format: minimum and maximum come first, items 2 and 4
    // carry the increment and quantum, both 1 here, and item 3 is unset because no default was
    // given.
    EXPECT_EQ(*values.GetItemPointer(0), Float(10.0f));
    EXPECT_EQ(*values.GetItemPointer(1), Float(65.0f));
    EXPECT_EQ(*values.GetItemPointer(2), Float(1.0f));
    EXPECT_EQ(values.GetItemPointer(3)->GetType(), CPV_TYPE_UNSET);
    EXPECT_EQ(*values.GetItemPointer(4), Float(1.0f));
    // Starts at a value that neither bound has, so a read that left the variable untouched would
    // be noticed.
    float low = -1.0f;
    float high = -1.0f;
    ASSERT_OK(archive.FindFloat("fn_f", 0, low));
    ASSERT_OK(archive.FindFloat("fn_f", 1, high));
    EXPECT_EQ(low, 0.0f);
    EXPECT_EQ(high, 1.0f);
    int32_t places = -1;
    ASSERT_OK(archive.FindInt32("fn_msd", 0, places));
    EXPECT_EQ(places, 0);

    PreampGainNormalizer restored(Float(0.0f), Float(1.0f));
    ASSERT_OK(restored.SetFromArchive(archive));
    EXPECT_EQ(restored.CalculateChecksum(), gain.CalculateChecksum());
    LinearFloatControlPointValueNormalizer other(Float(0.0f), Float(1.0f));
    other.SetDataTypeKey(12);
    const uint32_t before = other.CalculateChecksum();
    // A refused archive must leave the target as it was, hence the checksum taken beforehand and
    // the check that key 12 is still in place.
    EXPECT_EQ(other.SetFromArchive(archive), kTypeMismatch);
    EXPECT_EQ(other.CalculateChecksum(), before);
    EXPECT_TRUE(other.MatchesDataTypeKey(12));
}

TEST(FloatNormalizers, ArchiveReadersTakeDefaultsAndRefuseOtherCodes)
{
    LinearFloatControlPointValueNormalizer target(Float(0.0f), Float(5.0f));
    target.SetDataTypeKey(12);
    Message archive(NormalizerTypeCode(0));
    // A place count of 25 is not kept: it reads back as kNoDecimalRounding. The fields that this
    // archive lacks do not keep the target's old settings, so key 12 becomes -1 and the minimum
    // becomes unset.
    ASSERT_OK(archive.AddInt32("fn_msd", 25));
    ASSERT_OK(target.SetFromArchive(archive));
    EXPECT_EQ(target.GetDecimalPlaces(), kNoDecimalRounding);
    EXPECT_TRUE(target.MatchesDataTypeKey(-1));
    EXPECT_FALSE(target.MatchesDataTypeKey(12));
    EXPECT_EQ(target.GetMinimum().GetType(), CPV_TYPE_UNSET);
    EXPECT_EQ(target.GetNormalizedHigh(), 1.0f);

    // The base part of the checksum is the type code plus the key.
    const LinearFloatControlPointValueNormalizer keyless(Float(0.0f), Float(1.0f));
    LinearFloatControlPointValueNormalizer keyed(Float(0.0f), Float(1.0f));
    keyed.SetDataTypeKey(12);
    // A missing key counts as -1, so key 12 adds 12 - (-1) = 13.
    EXPECT_EQ(keyed.CalculateChecksum() - keyless.CalculateChecksum(), 13u);
    // A bound of -0.0 sums like +0.0; another bound does not.
    EXPECT_EQ(LinearFloatControlPointValueNormalizer(Float(0.0f), Float(1.0f), -0.0f, 1.0f).CalculateChecksum(),
              keyless.CalculateChecksum());
    EXPECT_NE(LinearFloatControlPointValueNormalizer(Float(0.0f), Float(1.0f), 0.0f, 2.0f).CalculateChecksum(),
              keyless.CalculateChecksum());

    Message exponentialArchive;
    ASSERT_OK(ExponentialFloatControlPointValueNormalizer(Float(1.0f), Float(2.0f)).SaveToArchive(exponentialArchive));
    LogarithmicFloatControlPointValueNormalizer levels = DecibelLevels();
    const uint32_t before = levels.CalculateChecksum();
    EXPECT_EQ(levels.SetFromArchive(exponentialArchive), kTypeMismatch);
    EXPECT_EQ(levels.CalculateChecksum(), before);
}

TEST(FloatNormalizers, LogarithmicScaleTravelsWhenItIsNotTheDefault)
{
    LogarithmicFloatControlPointValueNormalizer steep(40.0f, Float(-60.0f), Float(0.0f));
    Message archive;
    ASSERT_OK(steep.SaveToArchive(archive));
    float scale = 0.0f;
    ASSERT_OK(archive.FindFloat("lf_ls", 0, scale));
    EXPECT_EQ(scale, 40.0f);
    // The target starts with scale 80, another range and three decimals, so equal checksums need
    // each of these to be replaced.
    LogarithmicFloatControlPointValueNormalizer restored = DecibelLevels();
    ASSERT_OK(restored.SetFromArchive(archive));
    EXPECT_EQ(restored.CalculateChecksum(), steep.CalculateChecksum());
    EXPECT_EQ(Normalized(restored, Float(-20.0f)), Normalized(steep, Float(-20.0f)));

    Message plain;
    ASSERT_OK(DecibelLevels().SaveToArchive(plain));
    EXPECT_FALSE(plain.HasName("lf_ls"));
}

} // namespace
} // namespace zentcommon
