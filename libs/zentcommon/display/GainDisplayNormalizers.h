#pragma once

#include "zentcommon/controlpoints/IControlPointValueNormalizer.h"

#include <cstdint>
#include <string_view>

/// Gains in float decibels as text:
/// - EQGainDisplayNormalizer: an equaliser band's gain, signed with one decimal ("+3.0", "-12.5"), clamped to -18..18
///   or, narrow, -15..15 (twice that for a relative change). An absolute number typed without '+' is a cut. The
///   variants differ in type code ('norm' + 11 and 'norm' + 54), which is how their archives tell them apart.
/// - PreampGainDisplayNormalizer: whole decibels and a unit suffix ("26dBu"); typed gains are whole decibels limited
///   to 10..65.
/// - AnalogScaleDisplayNormalizer: the analogue input scale, 16 or 26, with a unit suffix ("16dB"); a typed number
///   below 20 selects 16, any other 26.
/// For preamp gain and analog scale a value that is not a float shows as "N/A", and a text beginning with 'n' reads
/// as an unset value. Their type codes are those of the float normalisers of the same quantities.
///
/// Read-only once made; any thread. Only the base part is archived: narrowness travels in the type code, suffixes do
/// not travel.
namespace zentcommon
{

class EQGainDisplayNormalizer final : public IControlPointValueNormalizer
{
public:
    explicit EQGainDisplayNormalizer(bool narrow = false) : mNarrow(narrow) {}

    uint32_t TypeCode() const override { return NormalizerTypeCode(mNarrow ? 54 : 11); }
    ControlPointValue NormalizeValue(const ControlPointValue& value, const uint32_t& flags) const override;
    ControlPointValue DenormalizeValue(const ControlPointValue& normalized, const uint32_t& flags) const override;

    /// -15 to 15 in steps of 5, all seven whatever `maxCount`.
    [[nodiscard]] status_t GetPossibleValues(uint32_t maxCount, Queue<ControlPointValue>& values) const override;

    EQGainDisplayNormalizer* Clone() const override;

    bool IsNarrow() const { return mNarrow; }

private:
    bool mNarrow;
};

/// What the two suffixed gains share: the text "%.0f" and the suffix.
class SuffixedGainDisplayNormalizer : public IControlPointValueNormalizer
{
public:
    ControlPointValue NormalizeValue(const ControlPointValue& value, const uint32_t& flags) const override;

    std::string_view GetSuffix() const { return mSuffix.View(); }

protected:
    explicit SuffixedGainDisplayNormalizer(std::string_view suffix);
    SuffixedGainDisplayNormalizer(const SuffixedGainDisplayNormalizer&) = default;

private:
    String mSuffix;
};

class PreampGainDisplayNormalizer final : public SuffixedGainDisplayNormalizer
{
public:
    explicit PreampGainDisplayNormalizer(std::string_view suffix = "") : SuffixedGainDisplayNormalizer(suffix) {}

    uint32_t TypeCode() const override { return NormalizerTypeCode(25); }
    ControlPointValue DenormalizeValue(const ControlPointValue& normalized, const uint32_t& flags) const override;

    /// Swallows '.'; "Unimplemented" for any other key.
    [[nodiscard]] status_t CompleteTextEntry(String& text, const String& typed) const override;

    PreampGainDisplayNormalizer* Clone() const override;
};

class AnalogScaleDisplayNormalizer final : public SuffixedGainDisplayNormalizer
{
public:
    explicit AnalogScaleDisplayNormalizer(std::string_view suffix = "") : SuffixedGainDisplayNormalizer(suffix) {}

    uint32_t TypeCode() const override { return NormalizerTypeCode(26); }
    ControlPointValue DenormalizeValue(const ControlPointValue& normalized, const uint32_t& flags) const override;

    /// Swallows '-' and '.'; "Unimplemented" for any other key.
    [[nodiscard]] status_t CompleteTextEntry(String& text, const String& typed) const override;

    AnalogScaleDisplayNormalizer* Clone() const override;
};

/// One of two shared instances, uncounted.
[[nodiscard]] NormalizerRef GetEQGainDisplayNormalizer(bool narrow);

/// The shared instances for no suffix and for "dBu", uncounted; any other suffix gives a new instance that keeps its
/// own copy of it, counted, or null after an out-of-memory warning.
[[nodiscard]] NormalizerRef GetPreampGainDisplayNormalizer(const char* suffix);

/// The shared instances for no suffix and for "dB", uncounted; any other suffix as for the preamp gain.
[[nodiscard]] NormalizerRef GetAnalogScaleDisplayNormalizer(const char* suffix);

} // namespace zentcommon
