/*
 * Checks the lookup that gives each data type number its shared value normalizer, first against a
 * table of expected classes, types, ranges and keys, then for increments, caching, logging and
 * allocations. AllNormalizers collects what the lookup returns for 0 to 120, and the later tests
 * run the same properties over that whole set: monotonic conversion, round trips, cloning,
 * archiving and extreme input. Returned objects are shared, so tests that change a normalizer work
 * on a clone. The last test covers the conversion of samples to nanoseconds.
 */
#include "zentcommon/normalizers/NormalizerLookup.h"

#include "ostrum/log/LogCallback.h"
#include "support/AllocationCounter.h"
#include "support/LogCallRecorder.h"
#include "support/NormalizerTestValues.h"
#include "support/StatusMatchers.h"
#include "zentcommon/controlpoints/ControlPointKeywords.h"
#include "zentcommon/normalizers/FloatNormalizers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <vector>

namespace zentcommon
{
namespace
{

using test::AsNumber;
using test::Float;

// These numbers are arguments for NormalizerTypeCode; the value that TypeCode() returns is
// compared with its result, not with the enumerator itself.
enum Code : uint32_t
{
    kLin = 0,
    kExp = 1,
    kLog = 2,
    kPreamp = 25,
    kAnalog = 26,
    kUdp = 47,
    kDetail = 53,
};

// Limits are doubles so that one column can hold both float and int64 ranges; the largest entry,
// 10000000000, is still exact. Float limits without an exact binary form need the f suffix in the
// table: 0.7f widened to double equals the stored float, while 0.7 would not. A key of -1 stands
// for no key, and several rows carry another type's key, such as 83 to 86 with 7.
struct Expected
{
    uint32_t dataType;
    uint32_t codeNumber;
    uint8_t type;
    double minimum;
    double maximum;
    int32_t key;
};

constexpr uint8_t B = CPV_TYPE_BOOL;
constexpr uint8_t F = CPV_TYPE_FLOAT;
constexpr uint8_t I = CPV_TYPE_INT32;
constexpr uint8_t L = CPV_TYPE_INT64;

// Every data type that has a value normaliser; all others from 0 to 120 have none.
const std::vector<Expected> kExpected = {
    {3, kLin, B, 0, 1, 3},
    {4, kLin, F, -1, 1, 4},
    {5, kLin, F, 1, 20, 5},
    {6, kExp, F, 0.5, 10, 6},
    {7, kExp, F, 10, 20000, 7},
    {8, kLin, F, -100, 100, 8},
    {9, kLin, F, -360, 360, 9},
    {11, kLin, F, -18, 18, 11},
    {12, kLog, F, -90, 10, 12},
    {15, kLin, F, 0, 1, 15},
    {17, kLin, I, 0, 999990, 17},
    {18, kLin, F, 0, 100, 18},
    {19, kLin, L, 200000000, 10000000000, 19},
    {20, kLin, F, 0.7f, 0.99f, 20},
    {21, kLin, F, 2, 20, 21},
    {22, kLin, L, 0, 682656250, 22},
    {24, kLin, L, 0, 2000000000, 24},
    {25, kLin, I, -1, 576, 25},
    {26, kPreamp, F, 10, 65, -1},
    {27, kAnalog, F, 16, 26, -1},
    {28, kLin, F, -1, 1000, 28},
    {31, kLin, I, 0, 1, 31},
    {33, kLin, F, -1, 1, 33},
    {35, kLin, L, 200000, 5000000000, 35},
    {37, kLin, I, 0, 3, 37},
    {38, kLin, I, -512, 512, 38},
    {41, kLin, I, 0, 3, 41},
    {43, kLog, F, -90, 50, 43},
    {44, kLin, L, 0, 5000000000, 44},
    {47, kLin, I, 0, 2, 47},
    {48, kLin, F, -10000, 10000, 48},
    {49, kLin, F, -10000, 10000, 49},
    {53, kLin, F, 0.1f, 1, 53},
    {55, kLin, I, 0, 3, 55},
    {57, kLin, F, 0, 5, 57},
    {60, kLin, I, 0, 1, 60},
    {63, kLin, I, 0, 4, 63},
    {64, kLin, I, 0, 3, 64},
    {68, kUdp, I, 0, 134217728, -1},
    {69, kLin, I, 0, 2591999, 69},
    {70, kLin, I, -1, 31, 70},
    {73, kLin, I, -1, 96000, 73},
    {74, kLin, I, 0, 13, 74},
    {76, kDetail, F, -1000, 1000, -1},
    {78, kLin, L, 0, 500000000, 78},
    {79, kLin, L, 0, 500000000, 79},
    {80, kLin, F, -15, 15, 80},
    {83, kExp, F, 20, 2500, 7},
    {84, kExp, F, 40, 5000, 7},
    {85, kExp, F, 80, 10000, 7},
    {86, kExp, F, 160, 20000, 7},
    {87, kLin, L, -500000000, 500000000, 87},
    {88, kLin, L, -2000000000, 2000000000, 88},
    {89, kLin, I, 0, 4, 89},
    {90, kLin, I, 0, 5, 90},
    {91, kLin, I, 1, 16, 91},
    {92, kLin, I, 0, 14, 92},
    {94, kLin, I, 0, 2, 94},
    {95, kLin, I, 0, 4, 95},
    {96, kLin, F, 0, 45, 96},
    {97, kLin, F, 0, 150, 97},
    {98, kLin, F, 0, 15000, 98},
    {99, kLin, I, 0, 12, 99},
    {100, kExp, F, 32, 20000, 100},
    {101, kLin, I, 0, 12, 101},
    {102, kExp, F, 16, 10000, 102},
    {104, kLin, F, 10, 99, 104},
    {105, kLin, I, 0, 1, 105},
    {106, kLin, I, 1, 2, 106},
    {107, kLin, I, 8, 32, 107},
    {108, kLin, I, 1, 32, 108},
    {109, kLin, I, 1, 16, 109},
    {110, kLin, I, 0, 8, 110},
    {111, kLog, F, -90, 20, 111},
    {113, kExp, F, 0.5, 10, 6},
    {114, kLin, L, -500000000, 500000000, 114},
    {115, kLin, L, 250000, 2000000, 115},
    {117, kLin, F, 1414.2135f, 1414.2135f, 117},
    {118, kLin, F, -180, 180, 118},
};

// Gives null for an empty reference or for another class. The pointer owns nothing: tests pass
// temporary references and go on using the result, which works because the lookup keeps its
// objects alive.
const FloatControlPointValueNormalizer* AsFloat(const NormalizerRef& ref)
{
    return dynamic_cast<const FloatControlPointValueNormalizer*>(ref.GetItemPointer());
}

/// Every normaliser that the lookup gives, by data type.
std::map<uint32_t, NormalizerRef> AllNormalizers()
{
    // Types without a normalizer are skipped, so loops over this map need no null check. The
    // references are held as long as the map lives.
    std::map<uint32_t, NormalizerRef> all;
    for (uint32_t dataType = 0; dataType <= 120; ++dataType)
        if (NormalizerRef ref = GetNormalizerForDataType(dataType))
            all.emplace(dataType, ref);
    return all;
}

TEST(NormalizerLookup, GivesEveryDataTypeItsNormalizer)
{
    std::map<uint32_t, Expected> expected;
    for (const Expected& row : kExpected)
        expected.emplace(row.dataType, row);

    // Runs past the last row, 118, so that numbers beyond the table are also shown to give an
    // empty reference.
    for (uint32_t dataType = 0; dataType <= 125; ++dataType)
    {
        SCOPED_TRACE(dataType);
        const NormalizerRef ref = GetNormalizerForDataType(dataType);
        const auto row = expected.find(dataType);
        if (row == expected.end())
        {
            EXPECT_TRUE(ref.IsNull());
            continue;
        }
        ASSERT_FALSE(ref.IsNull());
        const FloatControlPointValueNormalizer* normalizer = AsFloat(ref);
        // Fatal, because each check below dereferences the pointer.
        ASSERT_NE(normalizer, nullptr);
        EXPECT_EQ(normalizer->TypeCode(), NormalizerTypeCode(row->second.codeNumber));
        EXPECT_TRUE(normalizer->MatchesDataTypeKey(row->second.key));
        EXPECT_EQ(normalizer->GetMinimum().GetType(), row->second.type);
        EXPECT_EQ(normalizer->GetMaximum().GetType(), row->second.type);
        // Type 117 is compared with a minimum of 0 instead of its table row, where both limits
        // hold the same number.
        if (dataType != 117)
            EXPECT_EQ(AsNumber(normalizer->GetMinimum()), row->second.minimum);
        else
            EXPECT_EQ(AsNumber(normalizer->GetMinimum()), 0.0);
        EXPECT_EQ(AsNumber(normalizer->GetMaximum()), row->second.maximum);
        EXPECT_EQ(normalizer->GetNormalizedLow(), 0.0f);
        EXPECT_EQ(normalizer->GetNormalizedHigh(), 1.0f);
    }
    // The largest possible number must be turned away like any unknown type and not be used as an
    // index.
    EXPECT_EQ(GetNormalizerForDataType(UINT32_MAX), nullptr);
}

TEST(NormalizerLookup, ConfiguresIncrementsDefaultsQuantaAndDecimals)
{
    const auto* pan = AsFloat(GetNormalizerForDataType(4));
    // The quantum is 2 / 201, and the increment is the same number, so one step moves by exactly
    // one snapping interval.
    EXPECT_EQ(pan->GetQuantum(), Float(0.0099502485f));
    EXPECT_EQ(pan->GetIncrement(), Float(0.0099502485f));
    const auto* frequency = AsFloat(GetNormalizerForDataType(7));
    EXPECT_EQ(frequency->GetIncrement(), Float(10.0f));
    EXPECT_EQ(frequency->GetDefault(), Float(2000.0f));
    const auto* gain = AsFloat(GetNormalizerForDataType(26));
    EXPECT_EQ(gain->GetDecimalPlaces(), 0u);
    EXPECT_EQ(gain->GetQuantum(), Float(1.0f));
    EXPECT_EQ(AsFloat(GetNormalizerForDataType(28))->GetDecimalPlaces(), 2u);
    EXPECT_EQ(AsFloat(GetNormalizerForDataType(17))->GetIncrement(), test::Int32(100));
    EXPECT_EQ(AsFloat(GetNormalizerForDataType(115))->GetDefault(), test::Int64(2000000));
    EXPECT_EQ(AsFloat(GetNormalizerForDataType(22))->LimitValue(0), test::Int64(682656250));
    // Positions are floats, and near 682656250 neighbouring floats lie 64 apart, so the top
    // position gives 682656256. LimitValue does not take that route and keeps the exact limit.
    EXPECT_EQ(AsFloat(GetNormalizerForDataType(22))->DenormalizeValue(Float(1.0f), 0), test::Int64(682656256));

    const auto* level = AsFloat(GetNormalizerForDataType(12));
    EXPECT_EQ(level->GetDecimalPlaces(), 3u);
    EXPECT_EQ(level->GetDefault(), Float(0.0f));
    EXPECT_EQ(level->GetIncrement(), Float(1.0f)); // no bug-fix marker in the test's settings folder
    EXPECT_EQ(AsFloat(GetLevelNormalizer(true))->GetIncrement(), Float(0.1f));
    EXPECT_EQ(AsFloat(GetMakeupGainNormalizer(false))->GetIncrement(), Float(1.0f));
    // The unit differs from the levels: coarse delay steps are 1000000 and fine ones 100000, both
    // as int64.
    EXPECT_EQ(AsFloat(GetDelayNormalizerForCategory(KeywordToken("Input"), false))->GetIncrement(),
              test::Int64(1000000));
    EXPECT_EQ(AsFloat(GetDelayTrimNormalizerForCategory(KeywordToken("Output"), true))->GetIncrement(),
              test::Int64(100000));
}

TEST(NormalizerLookup, SharesAndCachesObjects)
{
    // Type 113 is served by the very object of type 6, which is why its table row carries key 6.
    EXPECT_EQ(GetNormalizerForDataType(6), GetNormalizerForDataType(113));
    // The four types 83 to 86 share key 7 but have different ranges, so they need separate
    // objects.
    EXPECT_NE(GetNormalizerForDataType(83), GetNormalizerForDataType(86));
    EXPECT_EQ(GetNormalizerForDataType(31), GetNormalizerForDataType(31));
    EXPECT_NE(GetNormalizerForDataType(31), GetNormalizerForDataType(60));
    // Two kinds of object come back: type 31 gives a counted reference, type 7 an uncounted one to
    // a shared instance.
    EXPECT_TRUE(GetNormalizerForDataType(31).IsRefCounting());
    EXPECT_FALSE(GetNormalizerForDataType(7).IsRefCounting());
    EXPECT_EQ(GetNormalizerForDataType(12), GetLevelNormalizer(false));
    EXPECT_NE(GetLevelNormalizer(true), GetLevelNormalizer(false));

    // Equal hashes, different keys.
    const NormalizerRef a = GetLinearNormalizer(1, 1, 0);
    // A cache that compared hashes alone would hand back the first object here. Asking for the
    // first key again below shows that the second entry did not displace it.
    const NormalizerRef b = GetLinearNormalizer(14, 0, 0);
    EXPECT_NE(a, b);
    EXPECT_EQ(a, GetLinearNormalizer(1, 1, 0));
    EXPECT_EQ(GetLinearNormalizerWithIncrement(5, 20), GetLinearNormalizerWithIncrement(5, 20));
    // The second argument is the maximum. The object carries key 17, the same key as the
    // normalizer of data type 17.
    EXPECT_EQ(AsNumber(AsFloat(GetLinearNormalizerWithIncrement(5, 20))->GetMaximum()), 20.0);
    EXPECT_TRUE(GetLinearNormalizerWithIncrement(5, 20)->MatchesDataTypeKey(17));
}

TEST(NormalizerLookup, DelaysOfAnotherCategoryAreLoggedAndAbsent)
{
    const Ref<support::LogCallRecorder> log(new support::LogCallRecorder);
    ASSERT_OK(AddLogCallback(log));
    // Raised only around the three lookups, so that the recorded lines can be compared as a
    // complete list.
    log->recording = true;
    const NormalizerRef delay = GetDelayNormalizerForCategory(KeywordToken("Aux"), false);
    const NormalizerRef trim = GetDelayTrimNormalizerForCategory(KeywordToken("Aux"), true);
    // A supported category must succeed without a log line, which is why the expected list holds
    // two entries for three calls.
    const NormalizerRef input = GetDelayTrimNormalizerForCategory(KeywordToken("Input"), false);
    log->recording = false;

    EXPECT_TRUE(delay.IsNull());
    EXPECT_TRUE(trim.IsNull());
    EXPECT_FALSE(input.IsNull());
    const std::vector<std::string> expected = {
        "GetDelayNormalizerForCategory:  Unsupported category [Aux]\n",
        "GetDelayTrimNormalizerForCategory:  Unsupported category [Aux]\n",
    };
    EXPECT_EQ(log->lines, expected);
}

// The first pass fills the caches and keeps a reference to each object; the counts are then read
// with those references in place. Later passes must return the same pointers without allocating,
// and must leave the counts as they were.
TEST(NormalizerLookup, AllocatesNothingAndCountsNoSharedInstanceAfterTheFirstCall)
{
    const std::map<uint32_t, NormalizerRef> all = AllNormalizers();
    std::map<uint32_t, uint32_t> counts;
    for (const auto& [dataType, ref] : all)
        counts[dataType] = ref->GetRefCount();
    {
        // Created after both maps are filled, since their insertions allocate. The count is read
        // inside this block, while the counter still exists.
        support::AllocationCounter allocations;
        for (int round = 0; round < 3; ++round)
            for (uint32_t dataType = 0; dataType <= 120; ++dataType)
            {
                // Released at the end of each turn, so a counted object must come back to its
                // earlier number; a leaked reference would show in the comparison after the loops.
                const NormalizerRef again = GetNormalizerForDataType(dataType);
                const auto known = all.find(dataType);
                EXPECT_EQ(again.GetItemPointer(), known == all.end() ? nullptr : known->second.GetItemPointer());
            }
        EXPECT_EQ(allocations.GetCount(), 0u);
    }
    for (const auto& [dataType, ref] : all)
        EXPECT_EQ(ref->GetRefCount(), counts[dataType]) << dataType;

    // Releasing an uncounted reference never ends the shared instance; a clone is independent.
    const IControlPointValueNormalizer* shared = GetNormalizerForDataType(7).GetItemPointer();
    // The temporary reference that supplied this pointer is gone by now, yet the object remains
    // usable and its count has not moved.
    EXPECT_EQ(shared->GetRefCount(), counts[7]);
    {
        // The reference takes over the raw clone and is its sole holder, hence a count of 1
        // whatever the original's count is.
        NormalizerRef clone(shared->Clone());
        EXPECT_EQ(clone->GetRefCount(), 1u);
        EXPECT_EQ(clone->CalculateChecksum(), shared->CalculateChecksum());
    }
}

// Adds up what a round trip may lose: a small share of the span for float error, one unit of the
// last kept decimal, one quantum, and 1 for types that hold whole numbers. For data type 26 this
// is 55 * 1e-5 + 1 + 1 = 2.00055.
double Tolerance(const FloatControlPointValueNormalizer& normalizer)
{
    const double span = std::fabs(AsNumber(normalizer.GetMaximum()) - AsNumber(normalizer.GetMinimum()));
    double tolerance = span * 1e-5;
    if (normalizer.GetDecimalPlaces() < kNoDecimalRounding)
        tolerance += std::pow(10.0, -static_cast<double>(normalizer.GetDecimalPlaces()));
    if (normalizer.GetQuantum().GetType() != CPV_TYPE_UNSET)
        tolerance += AsNumber(normalizer.GetQuantum());
    if (normalizer.GetMinimum().GetType() != CPV_TYPE_FLOAT)
        tolerance += 1.0;
    return tolerance;
}

TEST(NormalizerLookup, EveryNormalizerIsMonotonicReachesItsEndsAndKeepsItsValues)
{
    for (const auto& [dataType, ref] : AllNormalizers())
    {
        SCOPED_TRACE(dataType);
        const FloatControlPointValueNormalizer& normalizer = *AsFloat(ref);
        // The limits are narrowed to float because the conversion passes through float. The int64
        // limit 682656250 and the result 682656256 become the same float, while as doubles they
        // would differ.
        const float minimum = static_cast<float>(AsNumber(normalizer.GetMinimum()));
        const float maximum = static_cast<float>(AsNumber(normalizer.GetMaximum()));
        EXPECT_EQ(static_cast<float>(AsNumber(normalizer.DenormalizeValue(Float(0.0f), 0))), minimum);
        EXPECT_EQ(static_cast<float>(AsNumber(normalizer.DenormalizeValue(Float(1.0f), 0))), maximum);

        const double tolerance = Tolerance(normalizer);
        // Both starting values lie below anything the loop can produce, so the first step needs no
        // special case.
        double previousValue = -std::numeric_limits<double>::infinity();
        float previousPosition = -1.0f;
        for (int step = 0; step <= 1000; ++step)
        {
            const ControlPointValue value = normalizer.DenormalizeValue(Float(static_cast<float>(step) / 1000), 0);
            ASSERT_EQ(value.GetType(), normalizer.GetMinimum().GetType());
            // Equal neighbours are allowed: a range of 0 to 1 in int32 has two values for 1001
            // positions. Only a step backwards fails.
            EXPECT_GE(AsNumber(value), previousValue);
            previousValue = AsNumber(value);

            const ControlPointValue position = normalizer.NormalizeValue(value, 0);
            ASSERT_EQ(position.GetType(), CPV_TYPE_FLOAT);
            EXPECT_GE(position.GetFloat(), previousPosition);
            previousPosition = position.GetFloat();
            // Compares values, not positions, because rounding maps many positions to one value
            // and the original position cannot be recovered.
            EXPECT_NEAR(AsNumber(normalizer.DenormalizeValue(position, 0)), AsNumber(value), tolerance)
                << "at position " << step / 1000.0;
        }
    }
}

TEST(NormalizerLookup, EveryNormalizerSurvivesCloneAndArchive)
{
    for (const auto& [dataType, ref] : AllNormalizers())
    {
        SCOPED_TRACE(dataType);
        // Clone returns an object that the caller owns; here a unique_ptr deletes it without any
        // reference counting.
        const std::unique_ptr<IControlPointValueNormalizer> clone(ref->Clone());
        ASSERT_NE(clone, nullptr);
        EXPECT_EQ(clone->TypeCode(), ref->TypeCode());
        EXPECT_EQ(clone->CalculateChecksum(), ref->CalculateChecksum());

        Message archive;
        ASSERT_OK(ref->SaveToArchive(archive));
        // The buffer gets its full size before writing starts. The writer's status is checked
        // afterwards, so a size that does not match the data shows up before the bytes are read
        // back.
        ByteBuffer bytes(archive.FlattenedSize());
        ByteWriter out(bytes.GetBytes());
        archive.Flatten(out);
        ASSERT_OK(out.GetStatus());
        Message copy;
        ASSERT_OK(copy.Unflatten(bytes.GetBuffer(), bytes.GetNumBytes()));

        // A fresh object of the same class, configured differently, takes the archive over.
        const std::unique_ptr<IControlPointValueNormalizer> target(ref->Clone());
        auto* floatTarget = dynamic_cast<FloatControlPointValueNormalizer*>(target.get());
        // Key 999 and five decimals are there to be overwritten. For normalizers without a key,
        // such as that of type 26, the target must also drop its own key, or the checksums would
        // differ.
        floatTarget->SetDataTypeKey(999);
        floatTarget->SetDecimalPlaces(5);
        ASSERT_OK(target->SetFromArchive(copy));
        EXPECT_EQ(target->CalculateChecksum(), ref->CalculateChecksum());
        // A point inside the range shows that the restored object also computes the same results,
        // beyond having an equal checksum.
        const ControlPointValue middle = ref->DenormalizeValue(Float(0.37f), 0);
        EXPECT_EQ(target->DenormalizeValue(Float(0.37f), 0), middle);
        EXPECT_EQ(target->NormalizeValue(middle, 0), ref->NormalizeValue(middle, 0));

        // Any other class refuses it and stays as it was.
        LinearFloatControlPointValueNormalizer linear(Float(-2.0f), Float(2.0f));
        LogarithmicFloatControlPointValueNormalizer logarithmic(80.0f, Float(-2.0f), Float(2.0f));
        AnalogScaleNormalizer analog(Float(16.0f), Float(26.0f));
        SpacePositionDetailNormalizer detail(Float(-2.0f), Float(2.0f));
        // The element type has to be spelled out, since it cannot be deduced from pointers to four
        // different classes.
        for (IControlPointValueNormalizer* other :
             std::initializer_list<IControlPointValueNormalizer*>{&linear, &logarithmic, &analog, &detail})
        {
            // An object of the same class would rightly accept the archive, so it is left out.
            if (other->TypeCode() == ref->TypeCode())
                continue;
            other->SetDataTypeKey(5);
            const uint32_t before = other->CalculateChecksum();
            EXPECT_EQ(other->SetFromArchive(copy), kTypeMismatch);
            EXPECT_EQ(other->CalculateChecksum(), before);
            EXPECT_TRUE(other->MatchesDataTypeKey(5));
        }
    }
}

// Feeds the same list of values in as native values, as positions and as the start of a step,
// under all four combinations of the two lowest flag bits. Results must be unset or lie within the
// range, and positions must not be NaN.
TEST(NormalizerLookup, EveryNormalizerTakesHostileValuesWithEveryFlag)
{
    constexpr float kInf = std::numeric_limits<float>::infinity();
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    std::vector<ControlPointValue> values;
    // A default-constructed value is unset, so the list starts with the case of no value at all.
    values.emplace_back();
    // Covers both zeros, both infinities, NaN, the largest finite numbers and 1e-45f, which
    // becomes the smallest positive subnormal float.
    for (float f : {0.0f, -0.0f, 0.5f, 1.0f, -1.0f, 1e30f, -1e30f, kInf, -kInf, kNaN, 1e-45f,
                    std::numeric_limits<float>::max(), std::numeric_limits<float>::lowest()})
        values.push_back(Float(f));
    for (int32_t i : {0, 1, -1, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()})
        values.push_back(test::Int32(i));
    for (int64_t i : {int64_t{0}, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max()})
        values.push_back(test::Int64(i));
    values.push_back(test::Bool(true));
    values.push_back(test::Bool(false));
    ControlPointValue text;
    ASSERT_OK(text.SetString("a text of more than seven characters"));
    values.push_back(text);
    ControlPointValue point;
    point.SetPoint(kNaN, kInf);
    values.push_back(point);

    for (const auto& [dataType, ref] : AllNormalizers())
    {
        SCOPED_TRACE(dataType);
        const FloatControlPointValueNormalizer& normalizer = *AsFloat(ref);
        // Ordered explicitly, so the bounds below also hold for a normalizer whose minimum is the
        // larger number.
        const double low = std::min(AsNumber(normalizer.GetMinimum()), AsNumber(normalizer.GetMaximum()));
        const double high = std::max(AsNumber(normalizer.GetMinimum()), AsNumber(normalizer.GetMaximum()));
        const double slack = (high - low) * 1e-6; // the float that stands for the maximum may lie above it
        // Exponential ranges may give positions above 1 for values beyond the maximum, so they are
        // checked only for NaN.
        const bool clampsPositions = normalizer.TypeCode() != NormalizerTypeCode(kExp);
        for (uint32_t flags = 0; flags < 4; ++flags)
            for (const ControlPointValue& value : values)
            {
                const ControlPointValue position = normalizer.NormalizeValue(value, flags);
                // Values that cannot be normalized, such as text, come back unset and have no
                // position to check.
                if (position.GetType() == CPV_TYPE_FLOAT)
                {
                    EXPECT_FALSE(std::isnan(position.GetFloat()));
                    if (clampsPositions)
                    {
                        EXPECT_GE(position.GetFloat(), 0.0f);
                        EXPECT_LE(position.GetFloat(), 1.0f);
                    }
                }
                const ControlPointValue native = normalizer.DenormalizeValue(value, flags);
                // Only floats count as positions. The analog scale is the exception: it answers
                // any type with one of its two values, so it goes on to the range checks.
                if (value.GetType() != CPV_TYPE_FLOAT && normalizer.TypeCode() != NormalizerTypeCode(kAnalog))
                {
                    EXPECT_EQ(native.GetType(), CPV_TYPE_UNSET);
                    continue;
                }
                ASSERT_NE(native.GetType(), CPV_TYPE_UNSET);
                EXPECT_GE(AsNumber(native), low - slack) << value.ToString().GetCharacters();
                EXPECT_LE(AsNumber(native), high + slack) << value.ToString().GetCharacters();
                // The lowest flag bit doubles as the direction, so each value is stepped both up
                // and down.
                const ControlPointValue stepped = normalizer.CombineValues(value, (flags & 1) != 0);
                // A result of another type than the minimum has no place in the range and is not
                // compared with it.
                if (stepped.GetType() == normalizer.GetMinimum().GetType())
                {
                    EXPECT_GE(AsNumber(stepped), low - slack);
                    EXPECT_LE(AsNumber(stepped), high + slack);
                }
            }
    }
}

TEST(NormalizerLookup, SamplesBecomeNanosecondsRoundedToTheNearest)
{
    struct Case
    {
        int64_t samples;
        int64_t nanos;
    };
    // The rows imply 96000 samples per second: one sample is 1000000000 / 96000 = 10416.67
    // nanoseconds, rounded to 10417, and negative counts mirror the positive ones. Results too
    // large for int64 saturate; the smallest input gives minus the largest int64, not the
    // smallest, so the two ends stay symmetric.
    const Case cases[] = {
        {48000, 500000000},
        {192000, 2000000000},
        {1, 10417},
        {345600000, 3600000000000},
        {-1, -10417},
        {0, 0},
        {std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::max()},
        {std::numeric_limits<int64_t>::max() - 1, std::numeric_limits<int64_t>::max()},
        {std::numeric_limits<int64_t>::min(), -std::numeric_limits<int64_t>::max()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SamplesToNanoseconds(c.samples), c.nanos) << c.samples;
}

} // namespace
} // namespace zentcommon
