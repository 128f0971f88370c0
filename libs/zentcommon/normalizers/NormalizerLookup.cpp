#include "zentcommon/normalizers/NormalizerLookup.h"

#include "ostrum/base/Arithmetic.h"
#include "ostrum/base/Assert.h"
#include "ostrum/base/ByteOrder.h"
#include "ostrum/base/Hashing.h"
#include "ostrum/base/Log.h"
#include "ostrum/containers/Hashtable.h"
#include "zentcommon/controlpoints/ControlPointAddress.h"
#include "zentcommon/controlpoints/ControlPointKeywords.h"
#include "zentcommon/normalizers/FloatNormalizers.h"
#include "zentcommon/settings/BugFixToggle.h"

#include <array>
#include <limits>
#include <new>
#include <optional>

namespace zentcommon
{

namespace
{

// ---------------------------------------------------------------------------------------------------------------------
// What each data type gets

enum class NativeType : uint8_t
{
    kBool,
    kFloat,
    kInt32,
    kInt64,
};

enum class Source : uint8_t
{
    kLinear,
    kExponential,
    kPreampGain,
    kAnalogScale,
    kUDPOutputRate,
    kSpacePositionDetail,
    kLevel,
    kExtendedLevel,
    kMakeupGain,
    kDelay,         ///< of the category `category`
    kDelayTrim,     ///< of the category `category`
    kCachedLinear,  ///< int32 minimum..maximum from the linear cache
    kCachedStepped, ///< increment `minimum`, maximum `maximum`, from the increment cache
    kSameAs,        ///< the object of data type `minimum`, listed earlier
};

/// The key that carries the data type itself.
inline constexpr int32_t kKeyOfDataType = std::numeric_limits<int32_t>::min();

struct DataTypeRow
{
    uint32_t dataType;
    Source source;
    NativeType type = NativeType::kFloat;
    double minimum = 0.0;
    double maximum = 0.0;
    std::optional<double> increment;
    std::optional<double> defaultValue;
    std::optional<double> quantum;
    uint32_t decimalPlaces = kNoDecimalRounding;
    int32_t key = kKeyOfDataType;
    int16_t category = 0;

    constexpr DataTypeRow Step(double value) const { return With(&DataTypeRow::increment, value); }
    constexpr DataTypeRow Default(double value) const { return With(&DataTypeRow::defaultValue, value); }
    constexpr DataTypeRow Quantum(double value) const { return With(&DataTypeRow::quantum, value); }
    constexpr DataTypeRow Decimals(uint32_t places) const
    {
        DataTypeRow row = *this;
        row.decimalPlaces = places;
        return row;
    }
    constexpr DataTypeRow Key(int32_t value) const
    {
        DataTypeRow row = *this;
        row.key = value;
        return row;
    }

private:
    constexpr DataTypeRow With(std::optional<double> DataTypeRow::*field, double value) const
    {
        DataTypeRow row = *this;
        row.*field = value;
        return row;
    }
};

constexpr DataTypeRow Make(uint32_t dataType, Source source, NativeType type, double minimum, double maximum)
{
    return DataTypeRow{dataType, source, type, minimum, maximum};
}
constexpr DataTypeRow Linear(uint32_t dataType, NativeType type, double minimum, double maximum)
{
    return Make(dataType, Source::kLinear, type, minimum, maximum);
}
constexpr DataTypeRow Exponential(uint32_t dataType, double minimum, double maximum)
{
    return Make(dataType, Source::kExponential, NativeType::kFloat, minimum, maximum);
}
constexpr DataTypeRow Routed(uint32_t dataType, Source source, int16_t category = 0)
{
    DataTypeRow row{dataType, source};
    row.category = category;
    return row;
}
constexpr DataTypeRow Cached(uint32_t dataType, int32_t minimum, int32_t maximum)
{
    return Make(dataType, Source::kCachedLinear, NativeType::kInt32, minimum, maximum);
}

constexpr NativeType kBool = NativeType::kBool;
constexpr NativeType kFloat = NativeType::kFloat;
constexpr NativeType kInt32 = NativeType::kInt32;
constexpr NativeType kInt64 = NativeType::kInt64;

/// 201 steps across -1..1.
constexpr double kPanStep = 2.0 / 201.0;
/// 1000 times the square root of 2, in single precision (1414.2135).
constexpr float kSingleRootTwo = 1.41421356f;
constexpr double kDiagonalOfThousand = 1000.0f * kSingleRootTwo;

constexpr int16_t kInputToken = KeywordToken("Input");
constexpr int16_t kOutputToken = KeywordToken("Output");
constexpr int16_t kMatrixRowToken = KeywordToken("MatrixRow");

constexpr DataTypeRow kDataTypeRows[] = {
    Linear(3, kBool, 0, 1),
    Linear(4, kFloat, -1, 1).Step(kPanStep).Quantum(kPanStep),
    Linear(5, kFloat, 1, 20).Step(0.1),
    Exponential(6, 0.5, 10),
    Exponential(7, 10, 20000).Step(10).Default(2000),
    Linear(8, kFloat, -100, 100).Step(0.1),
    Linear(9, kFloat, -360, 360).Step(1),
    Linear(11, kFloat, -18, 18).Step(1).Default(0),
    Routed(12, Source::kLevel),
    Linear(15, kFloat, 0, 1).Step(0.01),
    Make(17, Source::kCachedStepped, kInt32, 100, -1),
    Linear(18, kFloat, 0, 100),
    Linear(19, kInt64, 200000000, 10000000000).Step(1000000),
    Linear(20, kFloat, 0.7, 0.99),
    Linear(21, kFloat, 2, 20),
    Linear(22, kInt64, 0, 682656250).Step(1000000).Default(682656250),
    Routed(24, Source::kDelay, kOutputToken),
    Cached(25, -1, 576),
    Make(26, Source::kPreampGain, kFloat, 10, 65).Step(1).Quantum(1).Decimals(0).Key(-1),
    Make(27, Source::kAnalogScale, kFloat, 16, 26).Key(-1),
    Linear(28, kFloat, -1, 1000).Step(1).Default(500).Decimals(2),
    Cached(31, 0, 1),
    Linear(33, kFloat, -1, 1).Step(kPanStep).Quantum(kPanStep),
    Linear(35, kInt64, 200000, 5000000000).Step(100000),
    Cached(37, 0, 3),
    Cached(38, -512, 512),
    Cached(41, 0, 3),
    Routed(43, Source::kMakeupGain),
    Linear(44, kInt64, 0, 5000000000).Step(100000),
    Cached(47, 0, 2),
    Linear(48, kFloat, -10000, 10000).Step(10),
    Linear(49, kFloat, -10000, 10000).Step(0.01),
    Linear(53, kFloat, 0.1, 1).Step(0.01),
    Cached(55, 0, 3),
    Linear(57, kFloat, 0, 5).Step(0.01),
    Cached(60, 0, 1),
    Cached(63, 0, 4),
    Cached(64, 0, 3),
    Make(68, Source::kUDPOutputRate, kInt32, 0, 134217728).Key(-1),
    Cached(69, 0, 2591999),
    Cached(70, -1, 31),
    Cached(73, -1, 96000),
    Cached(74, 0, 13),
    Make(76, Source::kSpacePositionDetail, kFloat, -1000, 1000).Key(-1),
    Routed(78, Source::kDelay, kMatrixRowToken),
    Routed(79, Source::kDelay, kInputToken),
    Linear(80, kFloat, -15, 15).Step(1).Default(0),
    // The four frequency ranges share the key of data type 7.
    Exponential(83, 20, 2500).Step(10).Default(2000).Key(7),
    Exponential(84, 40, 5000).Step(10).Default(2000).Key(7),
    Exponential(85, 80, 10000).Step(10).Default(2000).Key(7),
    Exponential(86, 160, 20000).Step(10).Default(2000).Key(7),
    Routed(87, Source::kDelayTrim, kInputToken),
    Routed(88, Source::kDelayTrim, kOutputToken),
    Cached(89, 0, 4),
    Cached(90, 0, 5),
    Cached(91, 1, 16),
    Cached(92, 0, 14),
    Cached(94, 0, 2),
    Cached(95, 0, 4),
    Linear(96, kFloat, 0, 45).Step(1),
    Linear(97, kFloat, 0, 150).Step(1),
    Linear(98, kFloat, 0, 15000).Step(100),
    Cached(99, 0, 12),
    Exponential(100, 32, 20000).Step(1).Default(10000),
    Cached(101, 0, 12),
    Exponential(102, 16, 10000).Step(1).Default(5000),
    Linear(104, kFloat, 10, 99).Step(1).Default(45),
    Cached(105, 0, 1),
    Linear(106, kInt32, 1, 2),
    Linear(107, kInt32, 8, 32),
    Linear(108, kInt32, 1, 32),
    Linear(109, kInt32, 1, 16),
    Cached(110, 0, 8),
    Routed(111, Source::kExtendedLevel),
    Make(113, Source::kSameAs, kFloat, 6, 0),
    Routed(114, Source::kDelayTrim, kMatrixRowToken),
    Linear(115, kInt64, 250000, 2000000).Step(100000).Default(2000000),
    Linear(117, kFloat, 0, kDiagonalOfThousand).Step(1),
    Linear(118, kFloat, -180, 180).Step(1),
};

/// Data types 0 to 120; the rows above name the ones that have a normaliser.
constexpr uint32_t kNumDataTypes = 121;

constexpr bool RowsAreOrderedAndInRange()
{
    uint32_t previous = 0;
    for (const DataTypeRow& row : kDataTypeRows)
    {
        if (row.dataType <= previous || row.dataType >= kNumDataTypes)
            return false;
        previous = row.dataType;
    }
    return true;
}
static_assert(RowsAreOrderedAndInRange(), "rows ascend by data type, and a shared row precedes its users");

// ---------------------------------------------------------------------------------------------------------------------
// Making the instances

ControlPointValue MakeValue(NativeType type, double number)
{
    ControlPointValue value;
    switch (type)
    {
        case NativeType::kBool: value.SetBool(number != 0.0); break;
        case NativeType::kFloat: value.SetFloat(static_cast<float>(number)); break;
        case NativeType::kInt32: value.SetInt32(static_cast<int32_t>(number)); break;
        case NativeType::kInt64: value.SetInt64(static_cast<int64_t>(number)); break;
    }
    return value;
}

FloatControlPointValueNormalizer* NewFloatNormalizer(const DataTypeRow& row)
{
    const ControlPointValue minimum = MakeValue(row.type, row.minimum);
    const ControlPointValue maximum = MakeValue(row.type, row.maximum);
    switch (row.source)
    {
        case Source::kLinear: return new (std::nothrow) LinearFloatControlPointValueNormalizer(minimum, maximum);
        case Source::kExponential:
            return new (std::nothrow) ExponentialFloatControlPointValueNormalizer(minimum, maximum);
        case Source::kPreampGain: return new (std::nothrow) PreampGainNormalizer(minimum, maximum);
        case Source::kAnalogScale: return new (std::nothrow) AnalogScaleNormalizer(minimum, maximum);
        case Source::kUDPOutputRate: return new (std::nothrow) UDPOutputRateNormalizer(minimum, maximum);
        case Source::kSpacePositionDetail: return new (std::nothrow) SpacePositionDetailNormalizer(minimum, maximum);
        default: return nullptr;
    }
}

/// A counted reference to a new, fully configured instance of the row; empty after an out-of-memory warning.
NormalizerRef MakeSharedNormalizer(const DataTypeRow& row)
{
    FloatControlPointValueNormalizer* made = NewFloatNormalizer(row);
    if (!made)
    {
        OSTRUM_WARN_OUT_OF_MEMORY();
        return NormalizerRef();
    }
    made->SetDataTypeKey(row.key == kKeyOfDataType ? static_cast<int32_t>(row.dataType) : row.key);
    if (row.increment)
        made->SetIncrement(MakeValue(row.type, *row.increment));
    if (row.defaultValue)
        made->SetDefault(MakeValue(row.type, *row.defaultValue));
    if (row.quantum)
        made->SetQuantum(MakeValue(row.type, *row.quantum));
    made->SetDecimalPlaces(row.decimalPlaces);
    return NormalizerRef(made);
}

/// The same object, handed out without a count.
NormalizerRef Uncounted(const NormalizerRef& owner)
{
    return NormalizerRef(owner.GetItemPointer(), false);
}

struct LookupTable
{
    std::array<NormalizerRef, kNumDataTypes> owned;     ///< the shared instances that the table made
    std::array<NormalizerRef, kNumDataTypes> handedOut; ///< what each data type gets
};

NormalizerRef ResolveRow(const DataTypeRow& row, LookupTable& table)
{
    switch (row.source)
    {
        case Source::kLevel: return GetLevelNormalizer(false);
        case Source::kExtendedLevel: return GetExtendedLevelNormalizer(false);
        case Source::kMakeupGain: return GetMakeupGainNormalizer(false);
        case Source::kDelay: return GetDelayNormalizerForCategory(row.category, false);
        case Source::kDelayTrim: return GetDelayTrimNormalizerForCategory(row.category, false);
        case Source::kCachedLinear:
            return GetLinearNormalizer(static_cast<int32_t>(row.dataType), static_cast<int32_t>(row.minimum),
                                       static_cast<int32_t>(row.maximum));
        case Source::kCachedStepped:
            return GetLinearNormalizerWithIncrement(static_cast<int32_t>(row.minimum),
                                                    static_cast<int32_t>(row.maximum));
        case Source::kSameAs: return table.handedOut[static_cast<uint32_t>(row.minimum)];
        default: table.owned[row.dataType] = MakeSharedNormalizer(row); return Uncounted(table.owned[row.dataType]);
    }
}

LookupTable BuildLookupTable()
{
    LookupTable table;
    for (const DataTypeRow& row : kDataTypeRows)
        table.handedOut[row.dataType] = ResolveRow(row, table);
    return table;
}

// ---------------------------------------------------------------------------------------------------------------------
// Levels and delays

struct SharedPair
{
    NormalizerRef coarse;
    NormalizerRef fine;

    NormalizerRef Get(bool wantFine) const { return Uncounted(wantFine ? fine : coarse); }
};

struct LevelRow
{
    float minimum;
    float maximum;
    int32_t key;
    bool coarseFollowsToggle; ///< the value-normalisation fix makes the coarse steps fine as well
};

constexpr float kLevelScale = 80.0f;
constexpr float kCoarseLevelStep = 1.0f;
constexpr float kFineLevelStep = 0.1f;
constexpr uint32_t kLevelDecimalPlaces = 3;

constexpr LevelRow kLevelRow{-90.0f, 10.0f, 12, true};
constexpr LevelRow kExtendedLevelRow{-90.0f, 20.0f, 111, true};
constexpr LevelRow kMakeupGainRow{-90.0f, 50.0f, 43, false};

NormalizerRef MakeLevelNormalizer(const LevelRow& row, float increment)
{
    ControlPointValue minimum;
    ControlPointValue maximum;
    minimum.SetFloat(row.minimum);
    maximum.SetFloat(row.maximum);
    auto* made = new (std::nothrow) LogarithmicFloatControlPointValueNormalizer(kLevelScale, minimum, maximum);
    if (!made)
    {
        OSTRUM_WARN_OUT_OF_MEMORY();
        return NormalizerRef();
    }
    ControlPointValue step;
    step.SetFloat(increment);
    ControlPointValue zero;
    zero.SetFloat(0.0f);
    made->SetDataTypeKey(row.key);
    made->SetIncrement(step);
    made->SetDefault(zero);
    made->SetDecimalPlaces(kLevelDecimalPlaces);
    return NormalizerRef(made);
}

SharedPair MakeLevelPair(const LevelRow& row)
{
    const bool fineSteps = row.coarseFollowsToggle && EvaluateBugFixToggle(kValueNormalizationToggle);
    return SharedPair{MakeLevelNormalizer(row, fineSteps ? kFineLevelStep : kCoarseLevelStep),
                      MakeLevelNormalizer(row, kFineLevelStep)};
}

enum class DelayKind : uint8_t
{
    kDelay,
    kTrim,
};

struct DelayRow
{
    DelayKind kind;
    int16_t category;
    int64_t minimum;
    int64_t maximum;
    int32_t key;
};

constexpr int64_t kCoarseDelayStepNanos = 1000000;
constexpr int64_t kFineDelayStepNanos = 100000;
constexpr int64_t kLongestInputDelayNanos = 500000000;   // 48000 samples at 96 kHz
constexpr int64_t kLongestOutputDelayNanos = 2000000000; // 192000 samples at 96 kHz

constexpr DelayRow kDelayRows[] = {
    {DelayKind::kDelay, kInputToken, 0, kLongestInputDelayNanos, 79},
    {DelayKind::kDelay, kOutputToken, 0, kLongestOutputDelayNanos, 24},
    {DelayKind::kDelay, kMatrixRowToken, 0, kLongestInputDelayNanos, 78},
    {DelayKind::kTrim, kInputToken, -kLongestInputDelayNanos, kLongestInputDelayNanos, 87},
    {DelayKind::kTrim, kOutputToken, -kLongestOutputDelayNanos, kLongestOutputDelayNanos, 88},
    {DelayKind::kTrim, kMatrixRowToken, -kLongestInputDelayNanos, kLongestInputDelayNanos, 114},
};
constexpr size_t kNumDelayRows = sizeof kDelayRows / sizeof kDelayRows[0];

NormalizerRef MakeDelayNormalizer(const DelayRow& row, int64_t increment)
{
    ControlPointValue minimum;
    ControlPointValue maximum;
    minimum.SetInt64(row.minimum);
    maximum.SetInt64(row.maximum);
    auto* made = new (std::nothrow) LinearFloatControlPointValueNormalizer(minimum, maximum);
    if (!made)
    {
        OSTRUM_WARN_OUT_OF_MEMORY();
        return NormalizerRef();
    }
    ControlPointValue step;
    step.SetInt64(increment);
    made->SetDataTypeKey(row.key);
    made->SetIncrement(step);
    return NormalizerRef(made);
}

NormalizerRef GetDelayOfKind(DelayKind kind, int16_t category, bool fine, const char* getterName)
{
    static const std::array<SharedPair, kNumDelayRows> pairs = []
    {
        std::array<SharedPair, kNumDelayRows> made;
        for (size_t i = 0; i < kNumDelayRows; ++i)
            made[i] = SharedPair{MakeDelayNormalizer(kDelayRows[i], kCoarseDelayStepNanos),
                                 MakeDelayNormalizer(kDelayRows[i], kFineDelayStepNanos)};
        return made;
    }();
    for (size_t i = 0; i < kNumDelayRows; ++i)
        if (kDelayRows[i].kind == kind && kDelayRows[i].category == category)
            return pairs[i].Get(fine);
    OSTRUM_LOG(LogLevel::Error, "%s:  Unsupported category [%s]\n", getterName,
               ControlPointAddress({category}).ToString(true).GetCharacters());
    return NormalizerRef();
}

// ---------------------------------------------------------------------------------------------------------------------
// The caches

struct LinearKey
{
    int32_t dataType;
    int32_t minimum;
    int32_t maximum;
};

struct LinearKeyTraits
{
    static uint32_t Hash(const LinearKey& key)
    {
        return static_cast<uint32_t>(key.dataType) + static_cast<uint32_t>(key.maximum) * 71u +
               static_cast<uint32_t>(key.minimum) * 13u;
    }
    static bool Equal(const LinearKey& a, const LinearKey& b)
    {
        return a.dataType == b.dataType && a.minimum == b.minimum && a.maximum == b.maximum;
    }
};

struct SteppedKey
{
    int32_t increment;
    int32_t maximum;
};

struct SteppedKeyTraits
{
    static uint32_t Hash(const SteppedKey& key)
    {
        uint8_t bytes[8];
        StoreLittleEndian(bytes, key.increment);
        StoreLittleEndian(bytes + 4, key.maximum);
        return HashBytes(bytes, sizeof bytes);
    }
    static bool Equal(const SteppedKey& a, const SteppedKey& b)
    {
        return a.increment == b.increment && a.maximum == b.maximum;
    }
};

/// The cached entry for `key`, or a new one that `make` builds and the cache keeps when it can.
template <typename Table, typename Key, typename Make>
NormalizerRef FindOrCache(Table& cache, const Key& key, Make make)
{
    if (const NormalizerRef* found = cache.GetValue(key); found && *found)
        return *found;
    NormalizerRef made = make();
    if (made)
        (void)cache.Put(key, made);
    return made;
}

constexpr int32_t kSteppedMaximumWhenNegative = 999990;
constexpr int32_t kSteppedKey = 17;

} // namespace

// ---------------------------------------------------------------------------------------------------------------------
// The getters

NormalizerRef GetNormalizerForDataType(uint32_t dataType)
{
    static const LookupTable table = BuildLookupTable();
    return dataType < kNumDataTypes ? table.handedOut[dataType] : NormalizerRef();
}

NormalizerRef GetLinearNormalizer(int32_t dataType, int32_t minimum, int32_t maximum)
{
    static Hashtable<LinearKey, NormalizerRef, LinearKeyTraits> cache;
    return FindOrCache(cache, LinearKey{dataType, minimum, maximum},
                       [&]
                       {
                           auto* made = new (std::nothrow) LinearFloatControlPointValueNormalizer(
                               MakeValue(NativeType::kInt32, minimum), MakeValue(NativeType::kInt32, maximum));
                           if (!made)
                           {
                               OSTRUM_WARN_OUT_OF_MEMORY();
                               return NormalizerRef();
                           }
                           made->SetDataTypeKey(dataType);
                           return NormalizerRef(made);
                       });
}

NormalizerRef GetLinearNormalizerWithIncrement(int32_t increment, int32_t maximum)
{
    static Hashtable<SteppedKey, NormalizerRef, SteppedKeyTraits> cache;
    return FindOrCache(cache, SteppedKey{increment, maximum},
                       [&]
                       {
                           const int32_t top = maximum < 0 ? kSteppedMaximumWhenNegative : maximum;
                           auto* made = new (std::nothrow) LinearFloatControlPointValueNormalizer(
                               MakeValue(NativeType::kInt32, 0), MakeValue(NativeType::kInt32, top));
                           if (!made)
                               return NormalizerRef();
                           made->SetDataTypeKey(kSteppedKey);
                           made->SetIncrement(MakeValue(NativeType::kInt32, increment));
                           return NormalizerRef(made);
                       });
}

NormalizerRef GetLevelNormalizer(bool fine)
{
    static const SharedPair pair = MakeLevelPair(kLevelRow);
    return pair.Get(fine);
}

NormalizerRef GetExtendedLevelNormalizer(bool fine)
{
    static const SharedPair pair = MakeLevelPair(kExtendedLevelRow);
    return pair.Get(fine);
}

NormalizerRef GetMakeupGainNormalizer(bool fine)
{
    static const SharedPair pair = MakeLevelPair(kMakeupGainRow);
    return pair.Get(fine);
}

NormalizerRef GetDelayNormalizerForCategory(int16_t categoryToken, bool fine)
{
    return GetDelayOfKind(DelayKind::kDelay, categoryToken, fine, "GetDelayNormalizerForCategory");
}

NormalizerRef GetDelayTrimNormalizerForCategory(int16_t categoryToken, bool fine)
{
    return GetDelayOfKind(DelayKind::kTrim, categoryToken, fine, "GetDelayTrimNormalizerForCategory");
}

int64_t SamplesToNanoseconds(int64_t samples)
{
    constexpr uint64_t kSamplesPerHour = 345600000;
    constexpr int64_t kNanosPerHour = 3600000000000;
    constexpr uint64_t kSampleRate = 96000;
    if (samples == std::numeric_limits<int64_t>::max())
        return samples;
    const uint64_t magnitude = Magnitude(samples);
    const auto hours = static_cast<int64_t>(magnitude / kSamplesPerHour);
    const uint64_t rest = magnitude % kSamplesPerHour;
    const auto restNanos = static_cast<int64_t>((rest * 1000000000u + kSampleRate / 2) / kSampleRate);
    const int64_t nanos = SaturatingAdd(SaturatingMultiply(hours, kNanosPerHour), restNanos);
    return samples < 0 ? -nanos : nanos;
}

} // namespace zentcommon
