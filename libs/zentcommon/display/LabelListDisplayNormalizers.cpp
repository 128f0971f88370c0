/*
 * Shows int32 values that stand for entries of fixed lists as labels, and finds the entry that a
 * typed text means. The label tables and constants at the top tie each value to its text;
 * NormalizeValue looks a value up there, and DenormalizeValue searches in a set order in which the
 * first match wins. GetPossibleValues offers values through one shared helper and may leave out
 * values that still show and read normally. The only setting is the EQ label style, which is
 * archived and enters the checksum.
 */
#include "zentcommon/display/LabelListDisplayNormalizers.h"

#include "ostrum/base/Ascii.h"
#include "ostrum/text/Numbers.h"
#include "zentcommon/display/DisplayText.h"

#include <algorithm>
#include <array>
#include <span>
#include <string_view>

namespace zentcommon
{

using namespace display_detail;

namespace
{

const String kStyleField("eqt_v");

constexpr size_t kNumEQTypes = 14;

/// The labels of each EQ type in the styles 3, 2, 1 and 0.
struct EQTypeLabels
{
    std::array<std::string_view, EQTypeDisplayNormalizer::kNumStyles> byWidth; ///< style 3 first
};

// The row number is the type's value, so rows must not be moved. Row order also settles ambiguous
// typing, since DenormalizeValue takes the first row that matches.
constexpr std::array<EQTypeLabels, kNumEQTypes> kEQTypeLabels{{
    {{"Old Band Pass", "OldBandPass", "OldBnd", "BNDPAS"}},
    {{"Old Low Shelf", "OldLowShelf", "OldLo", "CLOSHF"}},
    {{"Old High Shelf", "OldHighShelf", "OldHi", "CHISHF"}},
    {{"Low Pass", "LowPass", "LoPass", "LOPASS"}},
    {{"High Pass", "HighPass", "HiPass", "HIPASS"}},
    {{"Constant Skirt", "ConstSkirt", "Const", "CONSKT"}},
    {{"Band Pass", "BandPass", "Band", "BANDPS"}},
    {{"Notch", "Notch", "Notch", "NOTCH"}},
    {{"Parametric", "Parametric", "Paramt", "PARAMT"}},
    {{"Low Shelf", "LowShelf", "LoShlf", "LOSHLF"}},
    {{"High Shelf", "HighShelf", "HiShlf", "HISHLF"}},
    {{"1st Order Low Pass", "1stLowPass", "1stLow", "1LOPSS"}},
    {{"1st Order High Pass", "1stHighPass", "1stHi", "1HIPSS"}},
    {{"Unknown Parametric Type", "Unknown", "Unknwn", "UNKNWN"}},
}};

// The order here is the order of the offer. Types 0, 1, 2, 5 and 11 to 13 are left out but still
// show and can be typed.
constexpr std::array<int32_t, 7> kCommonEQTypes{8, 9, 10, 7, 3, 4, 6};

// The position is the value. Position 3 has to stay although it is not offered, or "Output Post
// EQ" and the entry after it would change their numbers.
constexpr std::array<std::string_view, 6> kVexa3Locations{
    "Input Post Source Select", "Input Post Processing", "Output Post Matrix",
    "Output Pre Delay",         "Output Post EQ",        "Output Post Processing",
};

/// Value 3 is never offered.
constexpr std::array<int32_t, 5> kOfferedVexa3Locations{0, 1, 2, 4, 5};

// Pairs take the values 0 to 11, so the internal clock's 12 follows directly; another pair would
// collide with it.
constexpr int32_t kNumAESPairs = 12;
constexpr int32_t kInternalClock = 12;
constexpr int32_t kExternalClock = 13;
constexpr int32_t kNumClockSources = 14;
constexpr int32_t kInternalClockKilohertz = 96;

/// The label of an EQ type in a style; empty for a style outside 0..3 or a type outside 0..13.
std::string_view EQTypeLabel(int32_t style, uint32_t type)
{
    // `style` is tested from below as well because it is signed and can come unchecked from an
    // archive. `type` is unsigned, so one comparison is enough.
    if (style < 0 || style >= EQTypeDisplayNormalizer::kNumStyles || type >= kNumEQTypes)
        return {};
    // The labels are stored widest first, so the style counts from the end: style 3 reads column 0
    // and style 0 reads column 3. Type 9 in style 0 gives "LOSHLF".
    return kEQTypeLabels[type].byWidth[static_cast<size_t>(EQTypeDisplayNormalizer::kNumStyles - 1 - style)];
}

/// Lower case without blanks, for matching Vexa3 locations.
String Folded(std::string_view text)
{
    String folded;
    // The room is reserved up front so that the appends below need not grow the buffer. If that
    // fails the result is empty, which a caller sees as no text.
    if (folded.EnsureBufferSize(static_cast<uint32_t>(text.size()) + 1, false, false).IsError())
        return folded;
    for (const char c : text)
    {
        if (c != ' ')
            folded += ToAsciiLower(c);
    }
    return folded;
}

/// Appends values while the list holds fewer than `maxCount`.
status_t AppendUpTo(uint32_t maxCount, std::span<const int32_t> candidates, Queue<ControlPointValue>& values)
{
    for (const int32_t candidate : candidates)
    {
        // The count includes items that were in the list before the call: with `maxCount` 5 and
        // three items present, two are added.
        if (values.GetNumItems() >= maxCount)
            break;
        if (!values.Append(Int32Value(candidate)))
            return kOutOfMemory;
    }
    return kSuccess;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------------
// EQ type

ControlPointValue EQTypeDisplayNormalizer::NormalizeValue(const ControlPointValue& value, const uint32_t&) const
{
    if (value.GetType() != CPV_TYPE_INT32)
        return ControlPointValue();
    // A negative value becomes a very large unsigned type, so it takes the same out-of-range path
    // as 14 and above and shows as unset.
    const std::string_view label = EQTypeLabel(mStyle, static_cast<uint32_t>(value.GetInt32()));
    return label.empty() ? ControlPointValue() : TextValue(label);
}

ControlPointValue EQTypeDisplayNormalizer::DenormalizeValue(const ControlPointValue& normalized, const uint32_t&) const
{
    const std::string_view typed = Trimmed(TextOf(normalized));
    if (typed.empty())
        return ControlPointValue();
    for (uint32_t type = 0; type < kNumEQTypes; ++type)
    {
        const std::string_view label = EQTypeLabel(mStyle, type);
        // The typed text only has to begin the label. In style 3, "low" gives 3 (Low Pass) and
        // "low s" is needed for 9 (Low Shelf). The test for an empty label covers a style out of
        // range.
        if (!label.empty() && StartsWithIgnoringCase(label, typed))
            return Int32Value(static_cast<int32_t>(type));
    }
    return Int32Value(-1);
}

status_t EQTypeDisplayNormalizer::GetPossibleValues(uint32_t maxCount, Queue<ControlPointValue>& values) const
{
    return AppendUpTo(maxCount, kCommonEQTypes, values);
}

status_t EQTypeDisplayNormalizer::SaveToArchive(Message& archive) const
{
    OSTRUM_RETURN_ON_ERROR(IControlPointValueNormalizer::SaveToArchive(archive));
    // Style 0 is left out of the archive, and SetFromArchive reads a missing field as 0, so both
    // ends must keep the same default.
    return mStyle != 0 ? archive.AddInt32(kStyleField, mStyle) : kSuccess;
}

status_t EQTypeDisplayNormalizer::SetFromArchive(const Message& archive)
{
    OSTRUM_RETURN_ON_ERROR(IControlPointValueNormalizer::SetFromArchive(archive));
    int32_t style = 0;
    // The style is taken without a range check; EQTypeLabel copes with any number by giving no
    // label.
    mStyle = archive.FindInt32(kStyleField, 0, style).IsError() ? 0 : style;
    return kSuccess;
}

uint32_t EQTypeDisplayNormalizer::CalculateChecksum() const
{
    // The style changes the text shown, so two objects that differ only in style need different
    // checksums.
    return IControlPointValueNormalizer::CalculateChecksum() + static_cast<uint32_t>(mStyle);
}

EQTypeDisplayNormalizer* EQTypeDisplayNormalizer::Clone() const
{
    return CloneOf(*this);
}

// ---------------------------------------------------------------------------------------------------------------------
// Vexa3 location

ControlPointValue Vexa3LocationDisplayNormalizer::NormalizeValue(const ControlPointValue& value, const uint32_t&) const
{
    if (value.GetType() != CPV_TYPE_INT32)
        return ControlPointValue();
    const auto location = static_cast<uint32_t>(value.GetInt32());
    return TextValue(location < kVexa3Locations.size() ? kVexa3Locations[location] : "???");
}

ControlPointValue Vexa3LocationDisplayNormalizer::DenormalizeValue(const ControlPointValue& normalized,
                                                                   const uint32_t&) const
{
    // Folding makes the match blind to case and spaces, so "post eq" becomes "posteq" and finds 4.
    // Text that folds to nothing must stop here, because an empty text is found in every label and
    // would give 0.
    const String typed = Folded(Trimmed(TextOf(normalized)));
    if (typed.IsEmpty())
        return ControlPointValue();
    for (size_t location = 0; location < kVexa3Locations.size(); ++location)
    {
        // The first label containing the text wins: "processing" gives 1, and 5 needs "output post
        // processing".
        if (Folded(kVexa3Locations[location]).View().find(typed.View()) != std::string_view::npos)
            return Int32Value(static_cast<int32_t>(location));
    }
    return Int32Value(-1);
}

status_t Vexa3LocationDisplayNormalizer::GetPossibleValues(uint32_t maxCount, Queue<ControlPointValue>& values) const
{
    return AppendUpTo(maxCount, kOfferedVexa3Locations, values);
}

Vexa3LocationDisplayNormalizer* Vexa3LocationDisplayNormalizer::Clone() const
{
    return CloneOf(*this);
}

// ---------------------------------------------------------------------------------------------------------------------
// AES clock source

AESClockSourceDisplayNormalizer::AESClockSourceDisplayNormalizer()
{
    SetDataTypeKey(kDataTypeKey);
}

ControlPointValue AESClockSourceDisplayNormalizer::NormalizeValue(const ControlPointValue& value, const uint32_t&) const
{
    if (value.GetType() != CPV_TYPE_INT32)
        return ControlPointValue();
    const int32_t source = value.GetInt32();
    // Pairs are numbered from 1 for the reader, so value 0 shows as "AES Input Pair 1" and 11 as
    // "AES Input Pair 12".
    if (source >= 0 && source < kNumAESPairs)
        return FormattedTextValue("AES Input Pair %i", source + 1);
    if (source == kInternalClock)
        return TextValue("Internal 96kHz");
    if (source == kExternalClock)
        return TextValue("External (local)");
    return ControlPointValue();
}

ControlPointValue AESClockSourceDisplayNormalizer::DenormalizeValue(const ControlPointValue& normalized,
                                                                    const uint32_t&) const
{
    const std::string_view text = Trimmed(TextOf(normalized));
    if (text.empty())
        return ControlPointValue();
    // A number decides before any word does, which lets the labels read back: "AES Input Pair 5"
    // gives 4 and "Internal 96kHz" gives 12 through its 96.
    if (const std::string_view number = FromFirstDigit(text); !number.empty())
    {
        const int32_t pairOrRate = ParseInt32(number);
        if (pairOrRate == kInternalClockKilohertz)
            return Int32Value(kInternalClock);
        if (pairOrRate >= 1 && pairOrRate <= kNumAESPairs)
            return Int32Value(pairOrRate - 1);
        // A number that fits neither rule ends the search, so "External 48" gives an unset value
        // and its word is not looked at.
        return ControlPointValue();
    }
    // "Internal" holds an 'e' as well, so its first letter is tested before the letters anywhere.
    if (ToAsciiLower(text.front()) == 'i')
        return Int32Value(kInternalClock);
    // Reached only by text without digits whose first letter is not 'i': "ext" gives 13, as does
    // "External (local)".
    if (ContainsIgnoringCase(text, 'e'))
        return Int32Value(kExternalClock);
    // What remains has no 'e', so an 'i' further inside the text still picks the internal clock.
    if (ContainsIgnoringCase(text, 'i'))
        return Int32Value(kInternalClock);
    return ControlPointValue();
}

status_t AESClockSourceDisplayNormalizer::GetPossibleValues(uint32_t maxCount, Queue<ControlPointValue>& values) const
{
    // The values run from 0 to 13 without gaps, so the candidates are simply counted up, pairs
    // first and then the two clocks.
    std::array<int32_t, kNumClockSources> sources{};
    for (int32_t i = 0; i < kNumClockSources; ++i)
        sources[static_cast<size_t>(i)] = i;
    return AppendUpTo(maxCount, sources, values);
}

AESClockSourceDisplayNormalizer* AESClockSourceDisplayNormalizer::Clone() const
{
    return CloneOf(*this);
}

// ---------------------------------------------------------------------------------------------------------------------
// Shared instances

NormalizerRef GetEQTypeDisplayNormalizer(int32_t style)
{
    // The position in the array has to equal the style, because the getter indexes it with the
    // clamped style.
    static const std::array<EQTypeDisplayNormalizer, EQTypeDisplayNormalizer::kNumStyles> shared{
        EQTypeDisplayNormalizer(0), EQTypeDisplayNormalizer(1), EQTypeDisplayNormalizer(2), EQTypeDisplayNormalizer(3)};
    // A style of -5 gives the object for 0 and 9 gives the one for 3, so a caller cannot get an
    // object that shows nothing.
    return Uncounted(shared[static_cast<size_t>(std::clamp(style, 0, EQTypeDisplayNormalizer::kNumStyles - 1))]);
}

NormalizerRef GetVexa3LocationDisplayNormalizer()
{
    static const Vexa3LocationDisplayNormalizer shared;
    return Uncounted(shared);
}

NormalizerRef GetAESClockSourceDisplayNormalizer()
{
    static const AESClockSourceDisplayNormalizer shared;
    return Uncounted(shared);
}

} // namespace zentcommon
