/*
 * Maps a numeric data type to the normaliser that presents its values, through a table built on
 * the first lookup. A compile-time row list gives each supported type a kind of normaliser and its
 * parameters. Resolve turns a row into an object, and BuildLookupTable stores that object twice,
 * as a counted reference and as the uncounted one that lookups return. A row may share the object
 * of a smaller data type, so rows must be processed in ascending order. Time code bypasses the
 * table, since its result also depends on the format passed in.
 */
#include "zentcommon/normalizers/DisplayNormalizerLookup.h"

#include "zentcommon/normalizers/DelayDisplayNormalizers.h"
#include "zentcommon/normalizers/GainDisplayNormalizers.h"
#include "zentcommon/normalizers/IdentifierDisplayNormalizers.h"
#include "zentcommon/normalizers/LabelListDisplayNormalizers.h"
#include "zentcommon/normalizers/PanDisplayNormalizer.h"
#include "zentcommon/normalizers/RateDisplayNormalizers.h"
#include "zentcommon/normalizers/TimeCodeDisplayNormalizers.h"
#include "zentcommon/util/TimeCode.h"

#include <array>

namespace zentcommon
{

namespace
{

// ---------------------------------------------------------------------------------------------------------------------
// What each data type gets

enum class Source : uint8_t
{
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
    kSameAs, ///< the object of data type `number`, listed earlier
};

// The meaning of `number`, `flag` and `text` depends on `source`: Resolve reads those that the
// source needs and ignores the rest.
struct DisplayRow
{
    uint32_t dataType;
    Source source;
    int32_t number = 0;
    bool flag = false;
    const char* text = "";
};

constexpr DisplayRow Row(uint32_t dataType, Source source, int32_t number = 0, bool flag = false)
{
    return DisplayRow{dataType, source, number, flag};
}

constexpr DisplayRow Suffixed(uint32_t dataType, Source source, const char* suffix)
{
    return DisplayRow{dataType, source, 0, false, suffix};
}

// Keeps the shared data type in `number`, which Resolve uses as an index into the counted
// references. SameAs(79, 24) thus gives types 79 and 24 one object.
constexpr DisplayRow SameAs(uint32_t dataType, uint32_t shared)
{
    return Row(dataType, Source::kSameAs, static_cast<int32_t>(shared));
}

constexpr int32_t kMilliseconds = 1;
constexpr bool kTrim = true;
constexpr int32_t kWide = 0;
constexpr int32_t kNarrow = 1;

// A new row goes in at its sorted place; the static_assert below stops the build otherwise.
constexpr DisplayRow kDisplayRows[] = {
    Row(4, Source::kLRPan),
    Row(11, Source::kEQGain, kWide),
    Row(17, Source::kWaitFade, 0),
    Row(19, Source::kSecondsDelay),
    Row(22, Source::kEcovaERDelay),
    Row(24, Source::kDelay, kMilliseconds, !kTrim),
    Suffixed(26, Source::kPreampGain, "dBu"),
    Suffixed(27, Source::kAnalogScale, "dB"),
    Row(30, Source::kTimeCode),
    Row(33, Source::kABPan),
    Row(34, Source::kEQType, 1),
    Row(40, Source::kMTC),
    Row(68, Source::kUDPOutputRate),
    Row(69, Source::kMTCCount),
    Row(70, Source::kIndex),
    Row(71, Source::kLongAVBPathName),
    Row(72, Source::kAVBPathName),
    Row(73, Source::kSampleRate, 0, false),
    Row(74, Source::kAESClockSource),
    Row(75, Source::kCueListEntryIDChord),
    SameAs(78, 24),
    SameAs(79, 24),
    Row(80, Source::kEQGain, kNarrow),
    Row(87, Source::kDelay, kMilliseconds, kTrim),
    SameAs(88, 87),
    Row(90, Source::kVexa3Location),
    SameAs(114, 87),
};

/// Data types 0 to 118 have rows; everything from 119 on has none.
constexpr uint32_t kNumDataTypes = 119;

// Starting at 0 with a strict comparison rejects duplicate rows and also a row for data type 0. As
// rows ascend, a shared type smaller than its user has already been processed: 88 may refer to 87,
// but 87 referring to 88 would fail.
constexpr bool RowsAreOrderedAndShareEarlierRows()
{
    uint32_t previous = 0;
    for (const DisplayRow& row : kDisplayRows)
    {
        if (row.dataType <= previous || row.dataType >= kNumDataTypes)
            return false;
        // The cast turns a negative number into a very large one, which fails here as well.
        if (row.source == Source::kSameAs && static_cast<uint32_t>(row.number) >= row.dataType)
            return false;
        previous = row.dataType;
    }
    return true;
}
static_assert(RowsAreOrderedAndShareEarlierRows(), "rows ascend by data type, and a shared row precedes its users");

// Tested before the table is consulted, so the empty slot of row 30 is not what a lookup returns.
constexpr uint32_t kTimeCodeDataType = 30;

// ---------------------------------------------------------------------------------------------------------------------
// Building the table once

struct LookupTable
{
    // Declared before `handedOut` and therefore destroyed after it, so the uncounted references do
    // not outlive the counted ones.
    std::array<NormalizerRef, kNumDataTypes> owned;     ///< counted references that keep cached instances alive
    std::array<NormalizerRef, kNumDataTypes> handedOut; ///< what each data type gets, uncounted
};

// `table` is still being filled when this runs. The kSameAs case alone reads it and sees just the
// rows handled so far.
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
        // The shared type needs a row of its own, because its slot would otherwise still be empty.
        case Source::kSameAs: return table.owned[static_cast<uint32_t>(row.number)];
    }
    // The switch has no default label, so a compiler can warn about an enumerator without a case;
    // this return is reached only by a value outside the enum.
    return NormalizerRef();
}

LookupTable BuildLookupTable()
{
    LookupTable table;
    for (const DisplayRow& row : kDisplayRows)
    {
        // Stored before the next row is resolved, so that a later kSameAs row finds it.
        table.owned[row.dataType] = Resolve(row, table);
        // Points to the same object without adding to its count, relying on `owned` to hold it.
        // Returning the table by value moves the references, not the objects, so these pointers
        // stay valid.
        table.handedOut[row.dataType] = NormalizerRef(table.owned[row.dataType].GetItemPointer(), false);
    }
    return table;
}

} // namespace

NormalizerRef GetDisplayNormalizerForDataType(uint32_t dataType, uint32_t timeCodeFormat)
{
    // C++ runs this initialisation once, even when several threads make the first call together;
    // later calls only read the table.
    static const LookupTable table = BuildLookupTable();
    // A format outside the known ones falls back to 30 drop frame instead of giving an empty
    // reference.
    if (dataType == kTimeCodeDataType)
        return GetNanosecondSMPTEDisplayNormalizer(timeCodeFormat < kNumTimeCodeFormats ? timeCodeFormat
                                                                                        : kTimeCodeFormat30DropFrame);
    // The range test must come before the indexing. Type 5 has a slot but no row and type 200 has
    // no slot; both give an empty reference.
    return dataType < kNumDataTypes ? table.handedOut[dataType] : NormalizerRef();
}

} // namespace zentcommon
