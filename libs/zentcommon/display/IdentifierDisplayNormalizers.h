#pragma once

#include "zentcommon/controlpoints/IControlPointValueNormalizer.h"

#include <cstdint>

/// Identifiers as text:
/// - IndexDisplayNormalizer: a zero-based int32 index shown one-based ("5" for 4), behind its prefix when flag bit 1
///   asks for it; a relative change (flag bit 0) shows as it is. Typed text may begin with the prefix (any case); the
///   number is limited to the maximum, and text without one reads as -1 (0 for a relative change).
/// - AVBPathNameDisplayNormalizer: a comma-separated list of dotted path names, shortened to a number of entries and a
///   number of name parts each ("a.b, d.e"); typed text is kept as it is.
/// - CueListEntryIDChordDisplayNormalizer: two cue-list entry numbers in the high and low 16 bits of an int32
///   ("3,12"); a negative value shows as "Unset", and typed text without two numbers reads as -1.
///
/// Read-only once made; any thread. The AVB path-name getters, which cache, are for one thread at a time. Archives
/// after the base part: index "id_pf", the prefix, when not empty (the maximum is not archived); AVB path name
/// "ap_mc" and "ap_ms", the int32 counts of entries and parts, each when it is not 0xFFFFFFFF (no limit).
namespace zentcommon
{

class IndexDisplayNormalizer final : public IControlPointValueNormalizer
{
public:
    static constexpr int32_t kDefaultMaximum = 31;

    explicit IndexDisplayNormalizer(const String& prefix = String(), int32_t maximum = kDefaultMaximum)
        : mPrefix(prefix), mMaximum(maximum)
    {
    }

    [[nodiscard]] status_t SaveToArchive(Message& archive) const override;
    [[nodiscard]] status_t SetFromArchive(const Message& archive) override;
    uint32_t TypeCode() const override { return NormalizerTypeCode(18); }
    ControlPointValue NormalizeValue(const ControlPointValue& value, const uint32_t& flags) const override;
    ControlPointValue DenormalizeValue(const ControlPointValue& normalized, const uint32_t& flags) const override;
    IndexDisplayNormalizer* Clone() const override;

    const String& GetPrefix() const { return mPrefix; }
    int32_t GetMaximum() const { return mMaximum; }

private:
    String mPrefix;
    int32_t mMaximum;
};

class AVBPathNameDisplayNormalizer final : public IControlPointValueNormalizer
{
public:
    static constexpr uint32_t kNoLimit = 0xFFFFFFFF;

    explicit AVBPathNameDisplayNormalizer(uint32_t maxEntries = kNoLimit, uint32_t maxSegments = kNoLimit)
        : mMaxEntries(maxEntries), mMaxSegments(maxSegments)
    {
    }

    [[nodiscard]] status_t SaveToArchive(Message& archive) const override;
    [[nodiscard]] status_t SetFromArchive(const Message& archive) override;
    uint32_t TypeCode() const override { return NormalizerTypeCode(49); }
    ControlPointValue NormalizeValue(const ControlPointValue& value, const uint32_t& flags) const override;
    ControlPointValue DenormalizeValue(const ControlPointValue& normalized, const uint32_t& flags) const override;
    uint32_t CalculateChecksum() const override;
    AVBPathNameDisplayNormalizer* Clone() const override;

    uint32_t GetMaxEntries() const { return mMaxEntries; }
    uint32_t GetMaxSegments() const { return mMaxSegments; }

private:
    uint32_t mMaxEntries;
    uint32_t mMaxSegments;
};

class CueListEntryIDChordDisplayNormalizer final : public IControlPointValueNormalizer
{
public:
    static constexpr int32_t kDataTypeKey = 75;

    CueListEntryIDChordDisplayNormalizer();

    uint32_t TypeCode() const override { return NormalizerTypeCode(52); }
    ControlPointValue NormalizeValue(const ControlPointValue& value, const uint32_t& flags) const override;
    ControlPointValue DenormalizeValue(const ControlPointValue& normalized, const uint32_t& flags) const override;
    CueListEntryIDChordDisplayNormalizer* Clone() const override;
};

/// The shared instance with no prefix and maximum 31, uncounted.
[[nodiscard]] NormalizerRef GetIndexDisplayNormalizer();

/// The instance with `maxEntries` entries of two parts, from a cache, counted; null when it cannot be made. One
/// thread at a time.
[[nodiscard]] NormalizerRef GetAVBPathNameDisplayNormalizer(uint32_t maxEntries);

/// The same with three parts, from a cache of its own.
[[nodiscard]] NormalizerRef GetLongAVBPathNameDisplayNormalizer(uint32_t maxEntries);

/// The shared instance, uncounted.
[[nodiscard]] NormalizerRef GetCueListEntryIDChordDisplayNormalizer();

} // namespace zentcommon
