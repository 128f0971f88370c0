#pragma once

#include "zentcommon/display/StringNormalizer.h"

#include <cstdint>

/// String normalisers that add words to their numbers: "-inf" for levels at the bottom of their range, "Infinite" for
/// an endless repetition count (-1), "indeterminate" for a mixed selection (the bool false). They keep every field,
/// the archive and the checksum of the string normaliser and archive under codes of their own. Stored values are
/// floats.
namespace zentcommon
{

/// Levels shown as "%+.01fdB", "-inf" at or below the minimum. Typed text with an 'i' or 'n' (inf, min) is the
/// minimum, with a 'z' 0, with an 'x' the maximum; a number without a sign is an attenuation.
class DecibelStringNormalizer : public StringControlPointValueNormalizer
{
public:
    DecibelStringNormalizer(float minimum, float maximum);

    uint32_t TypeCode() const override { return NormalizerTypeCode(28); }
    ControlPointValue NormalizeValue(const ControlPointValue& value, const uint32_t& flags) const override;
    ControlPointValue DenormalizeValue(const ControlPointValue& normalized, const uint32_t& flags) const override;

    /// From 20, 15, 10 ... -90 dB, the first min(maxCount, 15) that are not above the maximum.
    [[nodiscard]] status_t GetPossibleValues(uint32_t maxCount, Queue<ControlPointValue>& values) const override;
    DecibelStringNormalizer* Clone() const override;
};

/// Make-up gain: read within -100..100 dB, kept within -90..50 dB; "-inf" at or below -90 dB.
class MakeupGainDecibelStringNormalizer : public StringControlPointValueNormalizer
{
public:
    static constexpr float kSilence = -90.0f;
    static constexpr float kHighest = 50.0f;

    MakeupGainDecibelStringNormalizer();

    uint32_t TypeCode() const override { return NormalizerTypeCode(29); }
    ControlPointValue NormalizeValue(const ControlPointValue& value, const uint32_t& flags) const override;
    ControlPointValue DenormalizeValue(const ControlPointValue& normalized, const uint32_t& flags) const override;
    MakeupGainDecibelStringNormalizer* Clone() const override;
};

/// Repetition counts; -1 (any negative count) is "Infinite", and any typed 'i' means it.
class RepetitionsDisplayNormalizer : public StringControlPointValueNormalizer
{
public:
    RepetitionsDisplayNormalizer(const String& format, float minimum, float maximum);

    uint32_t TypeCode() const override { return NormalizerTypeCode(30); }
    ControlPointValue NormalizeValue(const ControlPointValue& value, const uint32_t& flags) const override;
    ControlPointValue DenormalizeValue(const ControlPointValue& normalized, const uint32_t& flags) const override;

    /// A typed 'i' completes the text to "Infinite".
    [[nodiscard]] status_t CompleteTextEntry(String& text, const String& typed) const override;

    /// The first min(maxCount, 8) of 1, 2, 3, 4, 5, 10, 100 and -1.
    [[nodiscard]] status_t GetPossibleValues(uint32_t maxCount, Queue<ControlPointValue>& values) const override;
    RepetitionsDisplayNormalizer* Clone() const override;
};

/// A float of a selection, where the bool false stands for a mixed ("indeterminate") one.
class NormFloatStringControlPointValueNormalizer : public StringControlPointValueNormalizer
{
public:
    NormFloatStringControlPointValueNormalizer(const String& format, float minimum, float maximum, float scale);

    uint32_t TypeCode() const override { return NormalizerTypeCode(58); }
    ControlPointValue NormalizeValue(const ControlPointValue& value, const uint32_t& flags) const override;
    ControlPointValue DenormalizeValue(const ControlPointValue& normalized, const uint32_t& flags) const override;
    NormFloatStringControlPointValueNormalizer* Clone() const override;
};

} // namespace zentcommon
