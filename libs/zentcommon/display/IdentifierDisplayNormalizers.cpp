/*
 * Converts three kinds of identifier between control-point values and display text: zero-based
 * indices, comma-separated lists of dotted path names, and pairs of 16-bit numbers packed into one
 * int32. NormalizeValue goes from value to text and DenormalizeValue from text to value, both
 * leaning on the display_detail helpers and the splitting helpers below. Conversions only read the
 * object's settings; SetFromArchive replaces them, so it must not run while another thread
 * converts. The getters at the end hand out shared objects, either function-local statics or
 * entries of caches that take no lock.
 */
#include "zentcommon/display/IdentifierDisplayNormalizers.h"

#include "ostrum/base/Ascii.h"
#include "ostrum/containers/Hashtable.h"
#include "ostrum/text/Numbers.h"
#include "zentcommon/display/DisplayText.h"

namespace zentcommon
{

using namespace display_detail;

namespace
{

const String kPrefixField("id_pf");
const String kMaxEntriesField("ap_mc");
const String kMaxSegmentsField("ap_ms");

constexpr int32_t kNoIndex = -1;
constexpr int32_t kUnsetChord = -1;

/// Splits `text` at `separator` and calls `take` with each piece, at most `maxPieces` of them.
template <typename Take>
void ForEachPiece(std::string_view text, char separator, uint32_t maxPieces, Take take)
{
    // With `maxPieces` 0 nothing is taken. Otherwise an empty text still gives one empty piece,
    // and "a," gives "a" and then "".
    for (uint32_t taken = 0; taken < maxPieces; ++taken)
    {
        const size_t end = text.find(separator);
        take(text.substr(0, end));
        if (end == text.npos)
            return;
        text.remove_prefix(end + 1);
    }
}

/// The text from just past its first number's digits to its next digit; empty when none follows.
std::string_view NextNumber(std::string_view fromFirstDigit)
{
    size_t at = 0;
    // The whole first number has to be passed; stepping over one digit of "12,5" would find "2" as
    // the next number.
    while (at < fromFirstDigit.size() && IsAsciiDigit(fromFirstDigit[at]))
        ++at;
    return FromFirstDigit(fromFirstDigit.substr(at));
}

/// The number that a text of digits begins with, cut to 16 bits as the processor stores it.
int16_t ChordHalf(std::string_view digits)
{
    // The unsigned steps wrap modulo 65536: 65539 becomes 3, while 40000 becomes -25536, which
    // DenormalizeValue then treats as no valid entry number.
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(ParseInt32(digits))));
}

template <uint32_t MaxSegments>
NormalizerRef CachedPathNames(uint32_t maxEntries)
{
    // Each value of `MaxSegments` instantiates its own table, so `maxEntries` alone is a
    // sufficient key. The table has no lock, hence the one-thread rule of the getters.
    static Hashtable<uint32_t, NormalizerRef> cache;
    if (const NormalizerRef* found = cache.GetValue(maxEntries))
        return *found;
    auto* made = new (std::nothrow) AVBPathNameDisplayNormalizer(maxEntries, MaxSegments);
    if (!made)
        return NormalizerRef();
    // The reference is made before Put, so a failed Put costs only the caching: the caller still
    // gets its object and the next call makes another.
    NormalizerRef result(made);
    (void)cache.Put(maxEntries, result);
    return result;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------------
// Index

ControlPointValue IndexDisplayNormalizer::NormalizeValue(const ControlPointValue& value, const uint32_t& flags) const
{
    const bool relative = (flags & kNormalizerFlagRelative) != 0;
    // A value of another type counts as no change when relative, which shows "0", and otherwise as
    // no index, which shows empty text.
    const int32_t index = value.GetType() == CPV_TYPE_INT32 ? value.GetInt32() : (relative ? 0 : kNoIndex);
    if (index < 0)
        return TextValue("");
    // Wider than int32, so that the largest index shows one-based too.
    const int64_t shown = int64_t{index} + (relative ? 0 : 1);
    const bool withPrefix = (flags & kNormalizerFlagPrefix) != 0;
    // The cast to long long matches %lli on platforms where int64_t is a plain long.
    return FormattedTextValue("%s%lli", withPrefix ? mPrefix.GetCharacters() : "", static_cast<long long>(shown));
}

// Undoes NormalizeValue: with the prefix "Ch ", "ch 5" loses its prefix and gives 4. The prefix
// goes before the test for empty text, so a prefix typed alone counts as no number. The sum is
// kept in 64 bits because the smallest int32 less 1 would overflow.
ControlPointValue IndexDisplayNormalizer::DenormalizeValue(const ControlPointValue& normalized,
                                                           const uint32_t& flags) const
{
    const bool relative = (flags & kNormalizerFlagRelative) != 0;
    std::string_view text = TextOf(normalized);
    if (StartsWithIgnoringCase(text, mPrefix.View()))
        text.remove_prefix(mPrefix.Length());
    int64_t index = relative ? 0 : kNoIndex;
    if (!text.empty())
        index = int64_t{ParseInt32(text)} - (relative ? 0 : 1);
    // "0" gives -1 and "-7" gives -8, which is raised to -1 so that there is a single value for no
    // index. A relative change keeps its sign and size.
    if (!relative && index < kNoIndex)
        index = kNoIndex;
    // With the default maximum of 31, "100" gives 99 and is cut to 31. Relative changes are capped
    // here as well.
    if (index > 0 && index > mMaximum)
        index = mMaximum;
    return Int32Value(SaturatingCast<int32_t>(index));
}

status_t IndexDisplayNormalizer::SaveToArchive(Message& archive) const
{
    OSTRUM_RETURN_ON_ERROR(IControlPointValueNormalizer::SaveToArchive(archive));
    return mPrefix.IsEmpty() ? kSuccess : archive.AddString(kPrefixField, mPrefix);
}

status_t IndexDisplayNormalizer::SetFromArchive(const Message& archive)
{
    OSTRUM_RETURN_ON_ERROR(IControlPointValueNormalizer::SetFromArchive(archive));
    String prefix;
    // SaveToArchive leaves out an empty prefix, so a missing field is normal and must reset the
    // prefix, not fail or keep the old one.
    if (archive.FindString(kPrefixField, 0, prefix).IsError())
        prefix.Clear();
    mPrefix = std::move(prefix);
    return kSuccess;
}

IndexDisplayNormalizer* IndexDisplayNormalizer::Clone() const
{
    auto* copy = CloneOf(*this);
    // Copying the prefix can run out of memory. The caller then gets null, not a copy that has
    // silently lost its prefix.
    if (copy && CopyFailed(copy->mPrefix, mPrefix))
    {
        delete copy;
        OSTRUM_WARN_OUT_OF_MEMORY();
        return nullptr;
    }
    return copy;
}

// ---------------------------------------------------------------------------------------------------------------------
// AVB path names

ControlPointValue AVBPathNameDisplayNormalizer::NormalizeValue(const ControlPointValue& value, const uint32_t&) const
{
    if (value.GetType() != CPV_TYPE_STRING)
        return ControlPointValue();
    String shown;
    // With two entries and two parts, "a.b.c,d.e.f,g.h" shows as "a.b, d.e". Parts are trimmed, so
    // a blank after a comma in the value does not add to the ", " put between entries.
    ForEachPiece(TextOf(value), ',', mMaxEntries,
                 [&](std::string_view entry)
                 {
                     String shortened;
                     ForEachPiece(entry, '.', mMaxSegments,
                                  [&](std::string_view part) { AppendWithSeparator(shortened, Trimmed(part), "."); });
                     AppendWithSeparator(shown, shortened.View(), ", ");
                 });
    return TextValue(shown.View());
}

ControlPointValue AVBPathNameDisplayNormalizer::DenormalizeValue(const ControlPointValue& normalized,
                                                                 const uint32_t&) const
{
    // The parts that NormalizeValue cut off cannot be recovered here: shown text that is passed
    // back unchanged gives the shortened list.
    return TextValue(TextOf(normalized));
}

status_t AVBPathNameDisplayNormalizer::SaveToArchive(Message& archive) const
{
    OSTRUM_RETURN_ON_ERROR(IControlPointValueNormalizer::SaveToArchive(archive));
    // Counts above the int32 range are stored as negative numbers; the cast back in SetFromArchive
    // restores them.
    if (mMaxEntries != kNoLimit)
        OSTRUM_RETURN_ON_ERROR(archive.AddInt32(kMaxEntriesField, static_cast<int32_t>(mMaxEntries)));
    if (mMaxSegments != kNoLimit)
        OSTRUM_RETURN_ON_ERROR(archive.AddInt32(kMaxSegmentsField, static_cast<int32_t>(mMaxSegments)));
    return kSuccess;
}

status_t AVBPathNameDisplayNormalizer::SetFromArchive(const Message& archive)
{
    OSTRUM_RETURN_ON_ERROR(IControlPointValueNormalizer::SetFromArchive(archive));
    const auto countOf = [&](const String& name)
    {
        // An absent field means no limit, because SaveToArchive writes only real limits. An
        // archived -1 converts to the same value.
        int32_t count = static_cast<int32_t>(kNoLimit);
        return archive.FindInt32(name, 0, count).IsError() ? kNoLimit : static_cast<uint32_t>(count);
    };
    mMaxEntries = countOf(kMaxEntriesField);
    mMaxSegments = countOf(kMaxSegmentsField);
    return kSuccess;
}

uint32_t AVBPathNameDisplayNormalizer::CalculateChecksum() const
{
    // The factor keeps swapped limits apart: 2 and 3 add 37, 3 and 2 add 53. Different limits can
    // still collide, as 1 and 20 also add 37, so equal checksums do not prove equal settings.
    return IControlPointValueNormalizer::CalculateChecksum() + 17u * mMaxEntries + mMaxSegments;
}

AVBPathNameDisplayNormalizer* AVBPathNameDisplayNormalizer::Clone() const
{
    return CloneOf(*this);
}

// ---------------------------------------------------------------------------------------------------------------------
// Cue-list entry chords

CueListEntryIDChordDisplayNormalizer::CueListEntryIDChordDisplayNormalizer()
{
    SetDataTypeKey(kDataTypeKey);
}

ControlPointValue CueListEntryIDChordDisplayNormalizer::NormalizeValue(const ControlPointValue& value,
                                                                       const uint32_t&) const
{
    if (value.GetType() != CPV_TYPE_INT32)
        return ControlPointValue();
    const int32_t chord = value.GetInt32();
    if (chord < 0)
        return TextValue("Unset");
    const auto bits = static_cast<uint32_t>(chord);
    // 196620 is 3 * 65536 + 12 and shows as "3,12". The high half cannot be negative here, but a
    // low half from 0x8000 up shows as a negative number.
    return FormattedTextValue("%i,%i", int{static_cast<int16_t>(bits >> 16)}, int{static_cast<int16_t>(bits & 0xFFFF)});
}

ControlPointValue CueListEntryIDChordDisplayNormalizer::DenormalizeValue(const ControlPointValue& normalized,
                                                                         const uint32_t&) const
{
    const std::string_view text = Trimmed(TextOf(normalized));
    // Empty text gives an unset value, whereas text without two numbers, such as "Unset", gives
    // -1.
    if (text.empty())
        return ControlPointValue();
    const std::string_view first = FromFirstDigit(text);
    const std::string_view second = first.empty() ? first : NextNumber(first);
    const int16_t high = first.empty() ? int16_t{-1} : ChordHalf(first);
    const int16_t low = second.empty() ? int16_t{-1} : ChordHalf(second);
    // Both halves must be non-negative before they are packed: a negative low half would
    // sign-extend to 32 bits and overwrite the high half. This also keeps the result non-negative,
    // so it cannot be mistaken for the unset chord.
    if (high < 0 || low < 0)
        return Int32Value(kUnsetChord);
    return Int32Value(static_cast<int32_t>(static_cast<uint32_t>(high) << 16 | static_cast<uint32_t>(low)));
}

CueListEntryIDChordDisplayNormalizer* CueListEntryIDChordDisplayNormalizer::Clone() const
{
    return CloneOf(*this);
}

// ---------------------------------------------------------------------------------------------------------------------
// Shared instances

NormalizerRef GetIndexDisplayNormalizer()
{
    // The returned reference is uncounted, so it relies on the static object staying alive; it
    // does so until program exit.
    static const IndexDisplayNormalizer shared;
    return Uncounted(shared);
}

NormalizerRef GetCueListEntryIDChordDisplayNormalizer()
{
    static const CueListEntryIDChordDisplayNormalizer shared;
    return Uncounted(shared);
}

NormalizerRef GetAVBPathNameDisplayNormalizer(uint32_t maxEntries)
{
    return CachedPathNames<2>(maxEntries);
}

NormalizerRef GetLongAVBPathNameDisplayNormalizer(uint32_t maxEntries)
{
    return CachedPathNames<3>(maxEntries);
}

} // namespace zentcommon
