#pragma once

#include "ostrum/containers/Hashtable.h"
#include "zentcommon/controlpoints/IControlPointValueNormalizer.h"

#include <cstdint>

/// The map family: a two-way table between a fixed set of native values (enumerated int32, bool, string or unset) and
/// their labels. Normalising looks the value up in the forward table, denormalising in the reverse one; a string that
/// neither table holds goes to the key with the smallest edit distance, however far (ties to the key added first).
/// A map that is not case sensitive stores and looks up string keys in upper case and keeps its labels as given.
///
/// Configure a map with AddMapping before it is shared; afterwards it is read-only and any thread may use it.
///
/// Archive, after the base part: "m_v" item 0 and item 1, value lists of the forward and the reverse table as key,
/// value, key, value...; "m_cs" true only for a case-sensitive map. The fallback is not archived.
namespace zentcommon
{

/// Tables of a map hash their keys by the value's checksum and compare them by value.
struct ValueChecksumKeyTraits
{
    static uint32_t Hash(const ControlPointValue& key) { return key.CalculateChecksum(); }
    static bool Equal(const ControlPointValue& stored, const ControlPointValue& key) { return stored == key; }
};

using ValueMapTable = Hashtable<ControlPointValue, ControlPointValue, ValueChecksumKeyTraits>;

class MapControlPointValueNormalizer : public IControlPointValueNormalizer
{
public:
    explicit MapControlPointValueNormalizer(bool caseSensitive);
    /// Shares the fallback; when memory runs out the copy's tables are emptier than the original's.
    MapControlPointValueNormalizer(const MapControlPointValueNormalizer& other);

    /// Adds native -> normalised and normalised -> native; a later pair replaces the value of a key already present.
    /// "Out of Memory" leaves both tables as they were.
    [[nodiscard]] status_t AddMapping(const ControlPointValue& native, const ControlPointValue& normalized);

    /// Consulted for values that neither table holds. Part of configuring the map.
    void SetFallback(const NormalizerRef& fallback) { mFallback = fallback; }

    [[nodiscard]] status_t SaveToArchive(Message& archive) const override;
    [[nodiscard]] status_t SetFromArchive(const Message& archive) override;
    uint32_t TypeCode() const override { return NormalizerTypeCode(4); }
    ControlPointValue NormalizeValue(const ControlPointValue& value, const uint32_t& flags) const override;
    ControlPointValue DenormalizeValue(const ControlPointValue& normalized, const uint32_t& flags) const override;

    /// The fallback's completion; "Bad Object" without a fallback.
    [[nodiscard]] status_t CompleteTextEntry(String& text, const String& typed) const override;
    uint32_t CalculateChecksum() const override;

    /// The forward table's keys in insertion order, until `values` holds maxCount items (those already in it count).
    [[nodiscard]] status_t GetPossibleValues(uint32_t maxCount, Queue<ControlPointValue>& values) const override;
    MapControlPointValueNormalizer* Clone() const override;

    bool IsCaseSensitive() const { return mCaseSensitive; }
    const ValueMapTable& GetForwardTable() const { return mForward; }
    const ValueMapTable& GetReverseTable() const { return mReverse; }

private:
    ControlPointValue Lookup(const ControlPointValue& value, const uint32_t& flags, const ValueMapTable& table,
                             bool normalizing, bool fuzzy) const;
    ControlPointValue KeyFor(const ControlPointValue& value) const;
    [[nodiscard]] status_t MakeKey(const ControlPointValue& value, ControlPointValue& key) const;

    ValueMapTable mForward;
    ValueMapTable mReverse;
    NormalizerRef mFallback;
    bool mCaseSensitive;
};

/// The filter-slope labels of the high- and low-pass filters; variant true adds "Elliptical" and calls the low pass
/// "2nd Order". Case sensitive.
class HighLowPassMapControlPointValueNormalizer : public MapControlPointValueNormalizer
{
public:
    explicit HighLowPassMapControlPointValueNormalizer(bool variant);

    HighLowPassMapControlPointValueNormalizer* Clone() const override;
};

} // namespace zentcommon
