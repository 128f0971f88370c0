/*
 * Translates values both ways through two lookup tables, one from native value to label and one
 * from label back to native. AddMapping fills the tables as a pair, and NormalizeValue and
 * DenormalizeValue share one Lookup, which tries the exact key, then the fallback if there is one,
 * and for text the key at the smallest edit distance. Unless the object is case sensitive, text
 * keys are upper-cased both when stored and when looked up, and the two foldings have to agree. A
 * subclass preloads labels for filter slopes. Archiving stores both tables, and cloning checks
 * both copies for failure.
 */
#include "zentcommon/display/MapNormalizers.h"

#include "ostrum/base/Assert.h"
#include "zentcommon/normalizers/ValueListField.h"

#include <algorithm>
#include <array>
#include <limits>
#include <new>

namespace zentcommon
{

namespace
{

// Both tables go under this one name and are told apart by index alone: 0 is forward, 1 is
// reverse.
const String kTablesField("m_v");
const String kCaseSensitiveField("m_cs");

/// How often each byte occurs in a text.
using ByteCounts = std::array<uint32_t, 256>;

ByteCounts CountBytes(const String& text)
{
    ByteCounts counts{};
    // The index goes through unsigned char because a plain char may be negative for bytes above
    // 127.
    for (const char c : text.View())
        ++counts[static_cast<unsigned char>(c)];
    return counts;
}

/// No edit distance between two texts is below this: every byte of the longer text that the shorter one cannot
/// match takes an edit. It costs the label's length, where the distance costs the typed text's length times it.
uint32_t DistanceAtLeast(const ByteCounts& typed, uint32_t typedLength, const String& label)
{
    // Works on a copy, since matching uses the counts up and the caller compares the same typed
    // text with many labels. Typed "LOP" against "LOW PASS" shares L, O and P, so the bound is 8 -
    // 3 = 5.
    ByteCounts left = typed;
    uint32_t shared = 0;
    for (const char c : label.View())
    {
        uint32_t& count = left[static_cast<unsigned char>(c)];
        if (count > 0)
        {
            --count;
            ++shared;
        }
    }
    return std::max(typedLength, label.Length()) - shared;
}

ControlPointValue UpperCased(const ControlPointValue& value)
{
    if (value.GetType() != CPV_TYPE_STRING)
        return value;
    ControlPointValue upper;
    (void)upper.SetString(value.GetString().ToUpperCase());
    return upper;
}

/// The table as key, value, key, value... in insertion order.
status_t AddTableItem(Message& archive, const ValueMapTable& table)
{
    Queue<ControlPointValue> values;
    OSTRUM_RETURN_ON_ERROR(values.EnsureCapacity(table.GetCount() * 2));
    for (ValueMapTable::ConstIterator it = table.GetIterator(kIterateWithoutRegistering); it.HasData(); it.Advance())
        if (!values.Append(it.GetKey()) || !values.Append(it.GetValue()))
            return kOutOfMemory;
    return AddValueListItem(archive, kTablesField, values);
}

/// Pairs up the items of a stored table; an odd item at the end has no partner and is left out. A table that cannot
/// be read, or that finds no room, stays empty.
void ReadTableItem(const Message& archive, uint32_t index, ValueMapTable& table)
{
    // Cleared first, so that an early return leaves an empty table and not the previous mappings.
    table.Clear();
    Queue<ControlPointValue> values;
    if (!FindValueListItem(archive, kTablesField, index, values))
        return;
    const uint32_t numPairs = values.GetNumItems() / 2;
    if (table.Resize(numPairs).IsError())
        return;
    for (uint32_t k = 0; k < numPairs; ++k)
    {
        // Keys go in as stored, without folding, because AddMapping folded them before they were
        // saved.
        if (!table.Put(values[2 * k], values[2 * k + 1]))
        {
            table.Clear();
            return;
        }
    }
}

// A plain sum that wraps at 32 bits, so two tables with the same entries in a different order give
// the same checksum.
uint32_t TableChecksum(const ValueMapTable& table)
{
    uint32_t sum = 0;
    for (ValueMapTable::ConstIterator it = table.GetIterator(kIterateWithoutRegistering); it.HasData(); it.Advance())
        sum += it.GetKey().HashCode() + it.GetValue().HashCode();
    return sum;
}

ControlPointValue Int32Value(int32_t value)
{
    ControlPointValue result;
    result.SetInt32(value);
    return result;
}

ControlPointValue StringValue(const char* text)
{
    ControlPointValue result;
    (void)result.SetString(String(text));
    return result;
}

struct SlopeLabel
{
    int32_t native;
    const char* label;
};

// For 1 to 8 the slope is 6 dB per octave times the number, so 4 is 24 dB; 9 and 10 start again at
// 12 and 24 dB.
constexpr std::array<SlopeLabel, 10> kButterworthAndLinkwitzSlopes{{
    {1, "Butterworth 6dB/Oct"},
    {2, "Butterworth 12dB/Oct"},
    {3, "Butterworth 18dB/Oct"},
    {4, "Butterworth 24dB/Oct"},
    {5, "Butterworth 30dB/Oct"},
    {6, "Butterworth 36dB/Oct"},
    {7, "Butterworth 42dB/Oct"},
    {8, "Butterworth 48dB/Oct"},
    {9, "Linkwitz-Reily 12dB/Oct"},
    {10, "Linkwitz-Reily 24dB/Oct"},
}};

} // namespace

MapControlPointValueNormalizer::MapControlPointValueNormalizer(bool caseSensitive) : mCaseSensitive(caseSensitive) {}

// A constructor has no status to return, so a table copy that runs out of memory goes unreported
// here; Clone has to check for it.
MapControlPointValueNormalizer::MapControlPointValueNormalizer(const MapControlPointValueNormalizer& other)
    : IControlPointValueNormalizer(other),
      mForward(other.mForward),
      mReverse(other.mReverse),
      mFallback(other.mFallback),
      mCaseSensitive(other.mCaseSensitive)
{
}

ControlPointValue MapControlPointValueNormalizer::KeyFor(const ControlPointValue& value) const
{
    return mCaseSensitive ? value : UpperCased(value);
}

// Folds as KeyFor does, but reports failure, so that AddMapping never stores a mapping under a
// damaged key.
status_t MapControlPointValueNormalizer::MakeKey(const ControlPointValue& value, ControlPointValue& key) const
{
    if (mCaseSensitive || value.GetType() != CPV_TYPE_STRING)
        return key.CopyFrom(value);
    const String upper = value.GetString().ToUpperCase();
    // ToUpperCase returns no status; a result of another length is taken to mean that it found no
    // memory.
    if (upper.Length() != value.GetString().Length())
        return kOutOfMemory;
    return key.SetString(upper);
}

// Only the keys are folded, while the values keep their spelling: without case sensitivity, "low"
// to "Low Pass" is stored as LOW to "Low Pass" and LOW PASS to "low". Mapping a native value again
// replaces its label, but the earlier label still leads back to it, so several labels can share
// one native value.
status_t MapControlPointValueNormalizer::AddMapping(const ControlPointValue& native,
                                                    const ControlPointValue& normalized)
{
    ControlPointValue forwardKey;
    ControlPointValue reverseKey;
    OSTRUM_RETURN_ON_ERROR(MakeKey(native, forwardKey));
    OSTRUM_RETURN_ON_ERROR(MakeKey(normalized, reverseKey));
    ControlPointValue oldForward;
    bool replaced = false;
    if (!mForward.Put(forwardKey, normalized, &oldForward, &replaced))
        return kOutOfMemory;
    if (mReverse.Put(reverseKey, native))
        return kSuccess;
    // The reverse entry found no room, so the forward table is put back as it was; otherwise a
    // value would show a label that could not be read back.
    if (replaced)
        (void)mForward.Put(forwardKey, oldForward);
    else
        (void)mForward.Remove(forwardKey);
    return kOutOfMemory;
}

ControlPointValue MapControlPointValueNormalizer::Lookup(const ControlPointValue& value, const uint32_t& flags,
                                                         const ValueMapTable& table, bool normalizing, bool fuzzy) const
{
    // A stored value is returned even if it is itself unset, without asking the fallback.
    if (const ControlPointValue* stored = table.GetValue(KeyFor(value)))
        return *stored;

    ControlPointValue result;
    if (mFallback)
    {
        const uint32_t flagsCopy = flags;
        result =
            normalizing ? mFallback->NormalizeValue(value, flagsCopy) : mFallback->DenormalizeValue(value, flagsCopy);
    }
    // Near matches are tried only when the fallback has no answer either, so a fallback result
    // wins over a similar label.
    if (!fuzzy || result.GetType() != CPV_TYPE_UNSET || value.GetType() != CPV_TYPE_STRING)
        return result;

    // The whole text counts. The distance keeps one row of cells over the shorter of the two texts, so a long typed
    // text costs time in proportion to its length times the labels' lengths, and memory only for its key.
    // A label that cannot come nearer than the nearest so far is passed over (the first of equals wins), and a
    // distance is followed only as far as it can still win.
    const ControlPointValue typedKey = KeyFor(value);
    const String& typed = typedKey.GetString();
    const ByteCounts typedCounts = CountBytes(typed);
    const ControlPointValue* nearest = nullptr;
    // Starting at the maximum means there is no cut-off: text far from every label still resolves
    // to the nearest one.
    uint32_t nearestDistance = std::numeric_limits<uint32_t>::max();
    for (ValueMapTable::ConstIterator it = table.GetIterator(kIterateWithoutRegistering); it.HasData(); it.Advance())
    {
        if (it.GetKey().GetType() != CPV_TYPE_STRING)
            continue;
        const ControlPointValue labelKey = KeyFor(it.GetKey());
        const String& label = labelKey.GetString();
        if (DistanceAtLeast(typedCounts, typed.Length(), label) >= nearestDistance)
            continue;
        const uint32_t distance = typed.EditDistanceTo(label, nearestDistance);
        if (distance < nearestDistance)
        {
            nearestDistance = distance;
            nearest = &it.GetKey();
        }
    }
    // Looks up the winning key with fuzzy off, so the recursion goes one level deep at most.
    return nearest ? Lookup(*nearest, flags, table, normalizing, false) : result;
}

ControlPointValue MapControlPointValueNormalizer::NormalizeValue(const ControlPointValue& value,
                                                                 const uint32_t& flags) const
{
    return Lookup(value, flags, mForward, true, true);
}

ControlPointValue MapControlPointValueNormalizer::DenormalizeValue(const ControlPointValue& normalized,
                                                                   const uint32_t& flags) const
{
    return Lookup(normalized, flags, mReverse, false, true);
}

status_t MapControlPointValueNormalizer::CompleteTextEntry(String& text, const String& typed) const
{
    return mFallback ? mFallback->CompleteTextEntry(text, typed) : kBadObject;
}

uint32_t MapControlPointValueNormalizer::CalculateChecksum() const
{
    return IControlPointValueNormalizer::CalculateChecksum() + TableChecksum(mReverse) + TableChecksum(mForward) +
           (mCaseSensitive ? 1u : 0u);
}

// Lists the native values, in the order they were added. The limit counts what the queue already
// holds and is tested after each append: with 2 items present and maxCount 5, up to 3 are added,
// and with maxCount 0 one still is.
status_t MapControlPointValueNormalizer::GetPossibleValues(uint32_t maxCount, Queue<ControlPointValue>& values) const
{
    for (ValueMapTable::ConstIterator it = mForward.GetIterator(kIterateWithoutRegistering); it.HasData(); it.Advance())
    {
        if (!values.Append(it.GetKey()))
            return kOutOfMemory;
        if (values.GetNumItems() >= maxCount)
            break;
    }
    return kSuccess;
}

status_t MapControlPointValueNormalizer::SaveToArchive(Message& archive) const
{
    OSTRUM_RETURN_ON_ERROR(IControlPointValueNormalizer::SaveToArchive(archive));
    // Forward has to be added before reverse, since SetFromArchive reads them back by position.
    OSTRUM_RETURN_ON_ERROR(AddTableItem(archive, mForward));
    OSTRUM_RETURN_ON_ERROR(AddTableItem(archive, mReverse));
    if (mCaseSensitive)
        OSTRUM_RETURN_ON_ERROR(archive.AddBool(kCaseSensitiveField, true));
    return kSuccess;
}

status_t MapControlPointValueNormalizer::SetFromArchive(const Message& archive)
{
    OSTRUM_RETURN_ON_ERROR(IControlPointValueNormalizer::SetFromArchive(archive));
    ReadTableItem(archive, 0, mForward);
    ReadTableItem(archive, 1, mReverse);
    bool caseSensitive = false;
    // The flag is written only when true, so its absence means not case sensitive.
    if (archive.FindBool(kCaseSensitiveField, 0, caseSensitive).IsError())
        caseSensitive = false;
    mCaseSensitive = caseSensitive;
    return kSuccess;
}

MapControlPointValueNormalizer* MapControlPointValueNormalizer::Clone() const
{
    auto* copy = new (std::nothrow) MapControlPointValueNormalizer(*this);
    // A clone with an incomplete table would silently lose mappings, so it is discarded and null
    // is returned.
    if (copy && (CopyFailed(copy->mForward, mForward) || CopyFailed(copy->mReverse, mReverse)))
    {
        delete copy;
        copy = nullptr;
    }
    if (!copy)
        OSTRUM_WARN_OUT_OF_MEMORY();
    return copy;
}

// Labels match exactly first, and other text goes to the nearest: "butterworth 6db/oct" is 3 edits
// from the 6dB label and at least 4 from the others, so without a fallback it gives 1. A mapping
// that finds no memory is skipped. SetFromArchive replaces these tables, so label changes here do
// not reach objects loaded from older archives.
HighLowPassMapControlPointValueNormalizer::HighLowPassMapControlPointValueNormalizer(bool variant)
    : MapControlPointValueNormalizer(true)
{
    (void)AddMapping(ControlPointValue(), StringValue(""));
    (void)AddMapping(Int32Value(11), StringValue(variant ? "2nd Order" : "Low Pass"));
    if (variant)
        (void)AddMapping(Int32Value(12), StringValue("Elliptical"));
    // Added after 11 and 12, so GetPossibleValues lists those before 1 to 10.
    for (const SlopeLabel& slope : kButterworthAndLinkwitzSlopes)
        (void)AddMapping(Int32Value(slope.native), StringValue(slope.label));
}

// Overridden so that the copy keeps this type; the base Clone would build a plain
// MapControlPointValueNormalizer.
HighLowPassMapControlPointValueNormalizer* HighLowPassMapControlPointValueNormalizer::Clone() const
{
    auto* copy = new (std::nothrow) HighLowPassMapControlPointValueNormalizer(*this);
    if (copy && (CopyFailed(copy->GetForwardTable(), GetForwardTable()) ||
                 CopyFailed(copy->GetReverseTable(), GetReverseTable())))
    {
        delete copy;
        copy = nullptr;
    }
    if (!copy)
        OSTRUM_WARN_OUT_OF_MEMORY();
    return copy;
}

} // namespace zentcommon
