/*
 * Turns a data type number into the normaliser that shows and reads its values. A compile-time
 * table describes what a data type gets: a shared instance from a getter, an instance of its own,
 * or the object of an earlier row. The first lookup walks the table once, in order, and stores the
 * results; later lookups only index them. Time code is the exception and is chosen on each call by
 * the caller's format. The stored instances live as long as the static table, which is why callers
 * get uncounted references.
 */
#include "zentcommon/display/DisplayNormalizerLookup.h"

#include "ostrum/text/FormatText.h"
#include "zentcommon/catalogue/AddressInfoStringNormalizer.h"
#include "zentcommon/display/DecibelNormalizers.h"
#include "zentcommon/display/DelayDisplayNormalizers.h"
#include "zentcommon/display/GainDisplayNormalizers.h"
#include "zentcommon/display/IdentifierDisplayNormalizers.h"
#include "zentcommon/display/LabelListDisplayNormalizers.h"
#include "zentcommon/display/LabelNormalizers.h"
#include "zentcommon/display/MapNormalizers.h"
#include "zentcommon/display/PanDisplayNormalizer.h"
#include "zentcommon/display/RateDisplayNormalizers.h"
#include "zentcommon/display/StringNormalizer.h"
#include "zentcommon/display/StructuredTextNormalizers.h"
#include "zentcommon/display/TimeCodeDisplayNormalizers.h"
#include "zentcommon/util/TimeCode.h"

#include <array>
#include <new>
#include <span>

namespace zentcommon
{

namespace
{

// ---------------------------------------------------------------------------------------------------------------------
// What each data type gets

enum class Source : uint8_t
{
    // Getters of the display family.
    kLRPan,
    kABPan,
    kEQGain,   ///< narrow when `number` is 1
    kWaitFade, ///< whole seconds when `number` is 1
    kSecondsDelay,
    kEcovaERDelay,
    kDelay,       ///< units `number`, with their suffix, a trim when `flag`
    kPreampGain,  ///< suffix `text`
    kAnalogScale, ///< suffix `text`
    kTimeCode,    ///< the nanosecond SMPTE instance of the caller's format
    kEQType,      ///< label style `number`
    kMTC,         ///< time and format name shown
    kUDPOutputRate,
    kMTCCount,
    kIndex,
    kLongAVBPathName, ///< all entries
    kAVBPathName,     ///< all entries
    kSampleRate,      ///< precise when `flag`
    kAESClockSource,
    kCueListEntryIDChord,
    kVexa3Location,
    kThreeDecimal,
    // Instances of their own.
    kText,        ///< format `text`, range `range` minimum..maximum, `scale` and `offset` when not 0
    kMap,         ///< `labels`
    kNumberedMap, ///< `number` labels made from the template `text` and their one-based number
    kBoolMap,
    kHighLowPass, ///< variant `flag`
    kDecibel,     ///< minimum..maximum
    kMakeupGain,
    kRepetitions,  ///< format `text`, minimum..maximum
    kNormFloat,    ///< format `text`, minimum..maximum, `scale`
    kDynamicsTime, ///< step `number` ns, minimum `minimum` ns
    kPoint,
    kCategory,
    kFPRXTrack,
    kRGB,
    kTimeCodeHint,
    kSerialSettings,
    kTaperType,
    kChannelTestCategory,
    kIndexSequence,
    kChannelTestAudioType,
    kChannelTestStatus,
    kInputMode,
    kMeterGeometry,
    kAddressInfo,
    kSameAs, ///< the object of data type `number`, listed earlier
};

/// The type of a text instance's bounds; none for an instance without a range.
enum class Range : uint8_t
{
    kNone,
    kFloat,
    kInt32,
    kInt64,
};

// An int32 value and the text that stands for it. NewLabelMap turns such a pair into one mapping.
struct Label
{
    int32_t value;
    const char* text;
};

// One line of the table. Which fields count depends on `source`, and the rest keep their defaults.
// The builders below fill the leading fields by position, so inserting or reordering fields here
// means changing them as well.
struct DisplayRow
{
    uint32_t dataType;
    Source source;
    int32_t number = 0;
    bool flag = false;
    const char* text = "";
    // Read only for text instances. The other sources with a minimum and maximum take them as
    // floats or, for dynamics times, the minimum as an int64.
    Range range = Range::kNone;
    // A double holds the integer bounds of the table exactly, so one pair of fields serves the
    // float, int32 and int64 ranges.
    double minimum = 0.0;
    double maximum = 0.0;
    // 0 means that no scale is set, so a scale of 0 cannot be expressed. The same holds for
    // `offset`.
    float scale = 0.0f;
    int32_t offset = 0;
    std::span<const Label> labels;

    // Returns a changed copy, so that it can be chained to a builder inside the constant table, as
    // in Float(...).Scale(100.0f).
    constexpr DisplayRow Scale(float value) const
    {
        DisplayRow row = *this;
        row.scale = value;
        return row;
    }
    constexpr DisplayRow Offset(int32_t value) const
    {
        DisplayRow row = *this;
        row.offset = value;
        return row;
    }
};

constexpr DisplayRow Row(uint32_t dataType, Source source, int32_t number = 0, bool flag = false)
{
    return DisplayRow{dataType, source, number, flag};
}

// The suffix travels in `text`, the field that holds the format for text instances. Resolve passes
// it on to the getter.
constexpr DisplayRow Suffixed(uint32_t dataType, Source source, const char* suffix)
{
    return DisplayRow{dataType, source, 0, false, suffix};
}

// Stores the other data type in `number`. That type needs a row of its own further up, or this one
// gets a null reference. Type 30 cannot be shared, because its slot in the table stays null.
constexpr DisplayRow SameAs(uint32_t dataType, uint32_t shared)
{
    return Row(dataType, Source::kSameAs, static_cast<int32_t>(shared));
}

// Without a range the bounds are ignored, and NewText uses the constructor that takes only the
// format.
constexpr DisplayRow Text(uint32_t dataType, const char* format, Range range = Range::kNone, double minimum = 0.0,
                          double maximum = 0.0)
{
    return DisplayRow{dataType, Source::kText, 0, false, format, range, minimum, maximum};
}

constexpr DisplayRow Float(uint32_t dataType, const char* format, double minimum, double maximum)
{
    return Text(dataType, format, Range::kFloat, minimum, maximum);
}

constexpr DisplayRow Int32(uint32_t dataType, const char* format, double minimum, double maximum)
{
    return Text(dataType, format, Range::kInt32, minimum, maximum);
}

// For the decibel, repetition and float classes with constructors of their own. NewInstance hands
// them the bounds as floats without looking at `range`.
constexpr DisplayRow Ranged(uint32_t dataType, Source source, const char* format, double minimum, double maximum)
{
    return DisplayRow{dataType, source, 0, false, format, Range::kFloat, minimum, maximum};
}

// The row keeps only a view of the labels, so they must outlive it. The arrays below are constants
// at namespace scope.
constexpr DisplayRow Map(uint32_t dataType, std::span<const Label> labels)
{
    DisplayRow row = Row(dataType, Source::kMap);
    row.labels = labels;
    return row;
}

// A count of 150 gives the values 0 to 149. The template needs one %i for the one-based number.
constexpr DisplayRow Numbered(uint32_t dataType, const char* labelTemplate, int32_t count)
{
    return DisplayRow{dataType, Source::kNumberedMap, count, false, labelTemplate};
}

// The step goes into `number` and the minimum into `minimum`, both in nanoseconds. Data type 35
// thus has steps of 0.1 ms from 0.2 ms on.
constexpr DisplayRow Dynamics(uint32_t dataType, int32_t stepNanos, double minimumNanos)
{
    DisplayRow row = Row(dataType, Source::kDynamicsTime, stepNanos);
    row.minimum = minimumNanos;
    return row;
}

// The unit number of DelayDisplayNormalizer for milliseconds with three decimals, not a factor.
constexpr int32_t kMilliseconds = 1;
constexpr bool kTrim = true;
constexpr int32_t kWide = 0;
// Resolve compares against this value, and any other number selects the wide gain.
constexpr int32_t kNarrow = 1;

constexpr Label kBandLabels[] = {{0, "Low"}, {1, "Mid"}};
constexpr Label kTransportLabels[] = {{0, "Stop"}, {1, "Pause"}, {2, "Play"}, {3, "Record"}};
constexpr Label kRunLabels[] = {{0, "Stop"}, {1, "Run"}, {2, "Restart"}};
constexpr Label kAcousticsLabels[] = {{0, "Disabled"}, {1, "ER"}, {2, "Ecova-16"}, {3, "Ecova-32"}};
// The values count steps of 6 dB per octave, so 8 is 48. There is no 7, which means that a value
// is not an index into this array.
constexpr Label kSlopeLabels[] = {{1, "6 dB/Oct"},  {2, "12 dB/Oct"}, {3, "18 dB/Oct"}, {4, "24 dB/Oct"},
                                  {5, "30 dB/Oct"}, {6, "36 dB/Oct"}, {8, "48 dB/Oct"}};
constexpr Label kBrightnessLabels[] = {{0, "Dim"}, {1, "Normal"}, {2, "Bright"}};
constexpr Label kColourLabels[] = {{0, "Green"}, {1, "Blue"}, {2, "Yellow"}, {3, "Cyan"}, {4, "Magenta"}};
constexpr Label kBeamLabels[] = {{0, "Beam Spread"}, {1, "Steer Up"}};

// The first three entries, so everything but "Record". The order of the array decides what this
// view contains.
constexpr std::span<const Label> kPlayLabels = std::span(kTransportLabels).first(3);
// Ends at 36 dB per octave. An entry inserted before that would push the last one out of this
// view.
constexpr std::span<const Label> kSixSlopeLabels = std::span(kSlopeLabels).first(6);

/// 1000 times the square root of 2, in single precision.
constexpr double kDiagonalOfThousand = 1000.0f * 1.41421356f;

// Rows must ascend by data type without duplicates, which the assertion below checks. Numbers may
// be skipped: 0, 2 and 29, for example, have no row, and a lookup of them gives a null reference.
constexpr DisplayRow kDisplayRows[] = {
    Text(1, "%i"),
    Row(3, Source::kBoolMap),
    Row(4, Source::kLRPan),
    Float(5, "%.2f", 1, 20),
    Float(6, "%.02f", 0.5, 10),
    Float(7, "%.0fHz", 20, 20480),
    Float(8, "%.0f%%", -1000, 1000).Scale(100.0f),
    Float(9, "%.2f", -360, 360),
    Int32(10, "%i", -1, 9999),
    Row(11, Source::kEQGain, kWide),
    Ranged(12, Source::kDecibel, "", -90, 10),
    Row(13, Source::kPoint),
    Float(14, "%.2f", -10000, 10000),
    Ranged(15, Source::kNormFloat, "%.2f%%", 0, 1).Scale(100.0f),
    Text(16, "%s"),
    Row(17, Source::kWaitFade, 0),
    Float(18, "%.2f%%", 0, 100),
    Row(19, Source::kSecondsDelay),
    Float(20, "%.2f", 0.7, 0.99),
    Float(21, "%.2f", 2, 20),
    Row(22, Source::kEcovaERDelay),
    Row(23, Source::kCategory),
    Row(24, Source::kDelay, kMilliseconds, !kTrim),
    Int32(25, "%i", -1, 576).Offset(1),
    Suffixed(26, Source::kPreampGain, "dBu"),
    Suffixed(27, Source::kAnalogScale, "dB"),
    Ranged(28, Source::kRepetitions, "%.02f", -1, 1000),
    Row(30, Source::kTimeCode),
    Map(31, kBandLabels),
    Row(33, Source::kABPan),
    Row(34, Source::kEQType, 1),
    Dynamics(35, 100000, 200000),
    Row(36, Source::kFPRXTrack),
    Map(37, kTransportLabels),
    Int32(38, "%ims", -512, 512),
    Row(40, Source::kMTC),
    Map(41, kRunLabels),
    Row(43, Source::kMakeupGain),
    Dynamics(44, 100000, 0),
    Map(47, kPlayLabels),
    SameAs(48, 14),
    SameAs(49, 14),
    Row(50, Source::kAddressInfo),
    Row(51, Source::kRGB),
    Text(52, "%lli"),
    Float(53, "%.2f", 0.1, 1),
    Row(54, Source::kTimeCodeHint),
    Map(55, kAcousticsLabels),
    Float(57, "%.03fv", 0, 5),
    Row(58, Source::kSerialSettings),
    Row(60, Source::kTaperType),
    Row(61, Source::kChannelTestCategory),
    Row(62, Source::kIndexSequence),
    Row(63, Source::kChannelTestAudioType),
    Row(64, Source::kChannelTestStatus),
    Row(68, Source::kUDPOutputRate),
    Row(69, Source::kMTCCount),
    Row(70, Source::kIndex),
    Row(71, Source::kLongAVBPathName),
    Row(72, Source::kAVBPathName),
    Row(73, Source::kSampleRate, 0, false),
    Row(74, Source::kAESClockSource),
    Row(75, Source::kCueListEntryIDChord),
    Row(76, Source::kThreeDecimal),
    SameAs(78, 24),
    SameAs(79, 24),
    Row(80, Source::kEQGain, kNarrow),
    Map(81, kSlopeLabels),
    Map(82, kSixSlopeLabels),
    SameAs(83, 7),
    SameAs(84, 7),
    SameAs(85, 7),
    SameAs(86, 7),
    Row(87, Source::kDelay, kMilliseconds, kTrim),
    SameAs(88, 87),
    Row(89, Source::kInputMode),
    Row(90, Source::kVexa3Location),
    Int32(91, "%i", 1, 16),
    Int32(92, "%i", 0, 14),
    Row(93, Source::kMeterGeometry),
    Map(94, kBrightnessLabels),
    Map(95, kColourLabels),
    Float(96, "%.1fC", 0, 45),
    Float(97, "%.1fm", 0, 150),
    Float(98, "%.1fm", 0, 15000),
    Row(99, Source::kHighLowPass, 0, false),
    Float(100, "%.2fHz", 32, 20000),
    Row(101, Source::kHighLowPass, 0, true),
    Float(102, "%.2fHz", 16, 10000),
    Numbered(103, "Preset %i", 150),
    Float(104, "%.2f", 10, 99),
    Map(105, kBeamLabels),
    Int32(106, "%i", 1, 2),
    Int32(107, "%i", 8, 32),
    Int32(108, "%i", 1, 32),
    Int32(109, "%i", 1, 16),
    Numbered(110, "Family %i", 9),
    Ranged(111, Source::kDecibel, "", -90, 20),
    SameAs(113, 6),
    SameAs(114, 87),
    Text(115, "%llins", Range::kInt64, 250000, 2000000),
    SameAs(116, 13),
    Float(117, "%.2f", 0, kDiagonalOfThousand),
    Float(118, "%.2f", -180, 180),
};

/// Data types 0 to 118 have rows; everything from 119 on has none.
constexpr uint32_t kNumDataTypes = 119;

// Runs at compile time, so a misplaced row stops the build. The range check also keeps the row's
// data type inside the arrays that BuildLookupTable indexes with it.
constexpr bool RowsAreOrderedAndShareEarlierRows()
{
    // Starting at 0 with a strict comparison rejects a row for data type 0 as well as a repeated
    // number.
    uint32_t previous = 0;
    for (const DisplayRow& row : kDisplayRows)
    {
        if (row.dataType <= previous || row.dataType >= kNumDataTypes)
            return false;
        // A row may share only a smaller number, because the table is filled in ascending order
        // and a later slot would still be null. A negative number turns into a large unsigned one
        // and fails too.
        if (row.source == Source::kSameAs && static_cast<uint32_t>(row.number) >= row.dataType)
            return false;
        previous = row.dataType;
    }
    return true;
}
static_assert(RowsAreOrderedAndShareEarlierRows(), "rows ascend by data type, and a shared row precedes its users");

// Must stay the number of the row with Source::kTimeCode. The lookup catches it before it reads
// the table, where that slot is null.
constexpr uint32_t kTimeCodeDataType = 30;

// ---------------------------------------------------------------------------------------------------------------------
// Making the instances

ControlPointValue Bound(Range range, double number)
{
    ControlPointValue value;
    switch (range)
    {
        case Range::kFloat: value.SetFloat(static_cast<float>(number)); break;
        case Range::kInt32: value.SetInt32(static_cast<int32_t>(number)); break;
        case Range::kInt64: value.SetInt64(static_cast<int64_t>(number)); break;
        case Range::kNone: break;
    }
    return value;
}

ControlPointValue LabelValue(const char* label)
{
    ControlPointValue value;
    (void)value.SetString(String(label));
    return value;
}

ControlPointValue IntValue(int32_t number)
{
    ControlPointValue value;
    value.SetInt32(number);
    return value;
}

// The caller owns the result, which is null when memory runs out. For that reason the steps after
// the allocation test `made` first.
StringControlPointValueNormalizer* NewText(const DisplayRow& row)
{
    const String format(row.text);
    auto* made = row.range == Range::kNone ? new (std::nothrow) StringControlPointValueNormalizer(format)
                                           : new (std::nothrow) StringControlPointValueNormalizer(
                                                 format, Bound(row.range, row.minimum), Bound(row.range, row.maximum));
    // Scale and offset are set only when the row has them; otherwise the instance keeps what its
    // constructor gave it. Data type 25 is a row with an offset of 1.
    if (made && row.scale != 0.0f)
    {
        ControlPointValue scale;
        scale.SetFloat(row.scale);
        made->SetScale(scale);
    }
    if (made && row.offset != 0)
        made->SetOffset(0, IntValue(row.offset));
    return made;
}

/// A map whose labels are compared without regard to case, with the unset value as the empty text first.
MapControlPointValueNormalizer* NewMap()
{
    auto* made = new (std::nothrow) MapControlPointValueNormalizer(false);
    // The three map builders start from this map. If even the first mapping fails, the map is
    // deleted, so a caller sees either null or a map that already has its empty entry.
    if (made && made->AddMapping(ControlPointValue(), LabelValue("")).IsError())
    {
        delete made;
        return nullptr;
    }
    return made;
}

IControlPointValueNormalizer* NewLabelMap(std::span<const Label> labels)
{
    MapControlPointValueNormalizer* made = NewMap();
    // The loop condition tests `made` again on each round. It covers both a failed NewMap and a
    // failure inside the loop.
    for (size_t i = 0; made && i < labels.size(); ++i)
    {
        if (made->AddMapping(IntValue(labels[i].value), LabelValue(labels[i].text)).IsError())
        {
            delete made;
            // Clearing the pointer after the delete ends the loop and makes null the result, so a
            // map with only some of its labels is not handed on.
            made = nullptr;
        }
    }
    return made;
}

IControlPointValueNormalizer* NewNumberedMap(const char* labelTemplate, int32_t count)
{
    MapControlPointValueNormalizer* made = NewMap();
    for (int32_t value = 0; made && value < count; ++value)
    {
        // The longest label of the table, "Preset 150", takes 10 characters and the terminator. A
        // longer template has to fit into 32 as well.
        std::array<char, 32> label;
        // Values count from 0 and labels from 1: value 0 is "Preset 1" and value 149 is "Preset
        // 150".
        FormatText(label, labelTemplate, value + 1);
        if (made->AddMapping(IntValue(value), LabelValue(label.data())).IsError())
        {
            delete made;
            made = nullptr;
        }
    }
    return made;
}

/// True shows as "true" and false as "false"; all six words read back.
IControlPointValueNormalizer* NewBoolMap()
{
    MapControlPointValueNormalizer* made = NewMap();
    // True when the mapping was added. It also tests `made`, so it can be called without a map.
    const auto add = [&](bool flag, const char* word)
    {
        ControlPointValue value;
        value.SetBool(flag);
        return made && !made->AddMapping(value, LabelValue(word)).IsError();
    };
    // The chain stops at the first mapping that fails, and the whole map is then dropped. For both
    // flags the word to be shown comes after its two short forms; keep that order when adding
    // words.
    if (made && !(add(true, "t") && add(true, "1") && add(true, "true") && add(false, "f") && add(false, "0") &&
                  add(false, "false")))
    {
        delete made;
        made = nullptr;
    }
    return made;
}

/// A new instance of a row with an instance of its own; null for the rows served by getters.
IControlPointValueNormalizer* NewInstance(const DisplayRow& row)
{
    // Converted once for the classes that take float bounds. NewText converts its bounds itself
    // through Bound, and the dynamics time reads the minimum as an integer.
    const auto lowest = static_cast<float>(row.minimum);
    const auto highest = static_cast<float>(row.maximum);
    switch (row.source)
    {
        case Source::kText: return NewText(row);
        case Source::kMap: return NewLabelMap(row.labels);
        case Source::kNumberedMap: return NewNumberedMap(row.text, row.number);
        case Source::kBoolMap: return NewBoolMap();
        case Source::kHighLowPass: return new (std::nothrow) HighLowPassMapControlPointValueNormalizer(row.flag);
        case Source::kDecibel: return new (std::nothrow) DecibelStringNormalizer(lowest, highest);
        case Source::kMakeupGain: return new (std::nothrow) MakeupGainDecibelStringNormalizer();
        case Source::kRepetitions:
            return new (std::nothrow) RepetitionsDisplayNormalizer(String(row.text), lowest, highest);
        case Source::kNormFloat:
            return new (std::nothrow)
                NormFloatStringControlPointValueNormalizer(String(row.text), lowest, highest, row.scale);
        case Source::kDynamicsTime:
            return new (std::nothrow) DynamicsTimeDisplayNormalizer(row.number, static_cast<int64_t>(row.minimum));
        case Source::kPoint: return new (std::nothrow) PointStringNormalizer();
        case Source::kCategory: return new (std::nothrow) CategoryControlPointValueNormalizer();
        case Source::kFPRXTrack: return new (std::nothrow) FPRXTrackStringNormalizer();
        case Source::kRGB: return new (std::nothrow) RGBStringNormalizer();
        case Source::kTimeCodeHint: return new (std::nothrow) TimeCodeHintStringNormalizer();
        case Source::kSerialSettings: return new (std::nothrow) SerialSettingsStringNormalizer();
        case Source::kTaperType: return new (std::nothrow) TaperTypeStringNormalizer();
        case Source::kChannelTestCategory: return new (std::nothrow) ChannelTestCategoryStringNormalizer();
        case Source::kIndexSequence: return new (std::nothrow) IndexSequenceStringNormalizer();
        case Source::kChannelTestAudioType: return new (std::nothrow) ChannelTestAudioTypeStringNormalizer();
        case Source::kChannelTestStatus: return new (std::nothrow) ChannelTestStatusStringNormalizer();
        case Source::kInputMode: return new (std::nothrow) InputModeDisplayNormalizer();
        case Source::kMeterGeometry: return new (std::nothrow) MeterGeometryDisplayNormalizer();
        case Source::kAddressInfo: return new (std::nothrow) AddressInfoStringNormalizer();
        // A new source needs a case here or in Resolve. Without one its row ends here, and Resolve
        // answers with an out-of-memory warning and a null reference.
        default: return nullptr;
    }
}

// ---------------------------------------------------------------------------------------------------------------------
// Building the table once

struct LookupTable
{
    // Where a getter returns an uncounted static instance, the slot holds that reference as it is.
    // Data types without a row keep a null one.
    std::array<NormalizerRef, kNumDataTypes> owned;     ///< counted references that keep the instances alive
    std::array<NormalizerRef, kNumDataTypes> handedOut; ///< what each data type gets, uncounted
};

// Reads the table while it is still being filled, which works because a shared row points to a
// smaller data type. Sources with a getter are answered in the switch; the others fall through to
// NewInstance.
NormalizerRef Resolve(const DisplayRow& row, const LookupTable& table)
{
    switch (row.source)
    {
        case Source::kLRPan: return GetLRPanDisplayNormalizer();
        case Source::kABPan: return GetABPanDisplayNormalizer();
        case Source::kEQGain: return GetEQGainDisplayNormalizer(row.number == kNarrow);
        case Source::kWaitFade: return GetWaitFadeDisplayNormalizer(row.number != 0);
        case Source::kSecondsDelay: return GetSecondsDelayDisplayNormalizer();
        case Source::kEcovaERDelay: return GetEcovaERDelayDisplayNormalizer();
        // The suffix is always shown here. Data type 24 gets the delay of 0 to 2 s and 87 the trim
        // of -2 to 2 s, both from the getter's cache, so other callers asking for the same
        // combination share the object.
        case Source::kDelay: return GetDelayDisplayNormalizer(row.number, true, row.flag);
        case Source::kPreampGain: return GetPreampGainDisplayNormalizer(row.text);
        case Source::kAnalogScale: return GetAnalogScaleDisplayNormalizer(row.text);
        case Source::kTimeCode: return NormalizerRef(); // chosen by the caller's format on each call
        case Source::kEQType: return GetEQTypeDisplayNormalizer(row.number);
        case Source::kMTC: return GetMTCDisplayNormalizer(true, true);
        case Source::kUDPOutputRate: return GetUDPOutputRateDisplayNormalizer();
        case Source::kMTCCount: return GetMTCCountDisplayNormalizer();
        case Source::kIndex: return GetIndexDisplayNormalizer();
        case Source::kLongAVBPathName:
            return GetLongAVBPathNameDisplayNormalizer(AVBPathNameDisplayNormalizer::kNoLimit);
        case Source::kAVBPathName: return GetAVBPathNameDisplayNormalizer(AVBPathNameDisplayNormalizer::kNoLimit);
        case Source::kSampleRate: return GetSampleRateDisplayNormalizer(row.flag);
        case Source::kAESClockSource: return GetAESClockSourceDisplayNormalizer();
        case Source::kCueListEntryIDChord: return GetCueListEntryIDChordDisplayNormalizer();
        case Source::kVexa3Location: return GetVexa3LocationDisplayNormalizer();
        case Source::kThreeDecimal: return GetThreeDecimalStringNormalizer();
        // Takes the earlier slot's reference, so both data types end up with the same object and
        // not with two equal ones.
        case Source::kSameAs: return table.owned[static_cast<uint32_t>(row.number)];
        default: break;
    }
    IControlPointValueNormalizer* made = NewInstance(row);
    // A failure costs only this data type and those that share it. Building goes on, and their
    // lookups give null from then on, since the table is not built again.
    if (!made)
        OSTRUM_WARN_OUT_OF_MEMORY();
    return NormalizerRef(made);
}

LookupTable BuildLookupTable()
{
    LookupTable table;
    for (const DisplayRow& row : kDisplayRows)
    {
        table.owned[row.dataType] = Resolve(row, table);
        // Needs the slot in `owned` to be filled first, because it wraps the same pointer without
        // counting. The pointer stays valid when the table is returned, since the table holds
        // references and not the instances themselves.
        table.handedOut[row.dataType] = NormalizerRef(table.owned[row.dataType].GetItemPointer(), false);
    }
    return table;
}

} // namespace

NormalizerRef GetThreeDecimalStringNormalizer()
{
    // Built by a function called on the spot, because the bounds are set by statements and the
    // instance itself is constant. The range is -1000 to 1000.
    static const StringControlPointValueNormalizer shared = []
    {
        ControlPointValue minimum;
        ControlPointValue maximum;
        minimum.SetFloat(-1000.0f);
        maximum.SetFloat(1000.0f);
        return StringControlPointValueNormalizer(String("%.03f"), minimum, maximum);
    }();
    // Uncounted, because the instance has static storage and must not be deleted when the last
    // reference goes.
    return NormalizerRef(&shared, false);
}

NormalizerRef GetDisplayNormalizerForDataType(uint32_t dataType, uint32_t timeCodeFormat)
{
    // The first call builds the whole table. It runs the delay getter, whose cache is for one
    // thread at a time, so it must not overlap with other callers of that getter. Handed-out
    // references must not be used after this static object is destroyed at exit.
    static const LookupTable table = BuildLookupTable();
    // The only data type for which `timeCodeFormat` matters. A format out of range is replaced by
    // 30 drop frame, so the getter is not asked for an unknown one.
    if (dataType == kTimeCodeDataType)
        return GetNanosecondSMPTEDisplayNormalizer(timeCodeFormat < kNumTimeCodeFormats ? timeCodeFormat
                                                                                        : kTimeCodeFormat30DropFrame);
    // The bound is tested before indexing. A null reference comes back for numbers from 119 on,
    // for gaps in the table and for rows whose instance could not be made, so callers have to
    // check for it.
    return dataType < kNumDataTypes ? table.handedOut[dataType] : NormalizerRef();
}

} // namespace zentcommon
