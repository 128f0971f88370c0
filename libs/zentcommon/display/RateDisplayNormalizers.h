#pragma once

#include "zentcommon/controlpoints/IControlPointValueNormalizer.h"

#include <cstdint>

/// Rates stored as int32, as text:
/// - SampleRateDisplayNormalizer: a sample rate in hertz as rounded kilohertz ("48 kHz"), or precise as kilohertz
///   with two decimals ("44.10"). Typed text reads as the nearest of the standard rates 48, 64, 96 and 192 kHz (the
///   first on a tie), or precise as kilohertz with up to three decimals ("44.1" is 44100 Hz).
/// - UDPOutputRateDisplayNormalizer: a data rate in bytes a second as megabytes ("2 MB/sec") or kilobytes
///   ("512 kB/sec") when it is a whole number of them, else bytes ("1000 bytes/sec"); -1 is "Unlimited". Typed text
///   with a 'u' is unlimited, with an 'm' megabytes, with a 'k' kilobytes, else bytes; a rate too large stops at
///   0xFFFFFFFE bytes a second, and a negative one is kept as written.
/// Negative sample rates and values of other types show as the empty text. The flags word is not read.
///
/// Read-only once made; any thread. Only the base part is archived.
namespace zentcommon
{

class SampleRateDisplayNormalizer final : public IControlPointValueNormalizer
{
public:
    static constexpr int32_t kDataTypeKey = 73;

    explicit SampleRateDisplayNormalizer(bool precise = false);

    uint32_t TypeCode() const override { return NormalizerTypeCode(50); }
    ControlPointValue NormalizeValue(const ControlPointValue& value, const uint32_t& flags) const override;
    ControlPointValue DenormalizeValue(const ControlPointValue& normalized, const uint32_t& flags) const override;

    /// Precise: takes one '.'. "Error" for anything else.
    [[nodiscard]] status_t CompleteTextEntry(String& text, const String& typed) const override;

    /// Up to `maxCount` of the standard rates; always succeeds.
    [[nodiscard]] status_t GetPossibleValues(uint32_t maxCount, Queue<ControlPointValue>& values) const override;

    SampleRateDisplayNormalizer* Clone() const override;

    bool IsPrecise() const { return mPrecise; }

private:
    bool mPrecise;
};

class UDPOutputRateDisplayNormalizer final : public IControlPointValueNormalizer
{
public:
    /// The int32 rate that means no limit.
    static constexpr int32_t kUnlimited = -1;

    uint32_t TypeCode() const override { return NormalizerTypeCode(47); }
    ControlPointValue NormalizeValue(const ControlPointValue& value, const uint32_t& flags) const override;
    ControlPointValue DenormalizeValue(const ControlPointValue& normalized, const uint32_t& flags) const override;
    UDPOutputRateDisplayNormalizer* Clone() const override;
};

/// One of two shared instances, uncounted.
[[nodiscard]] NormalizerRef GetSampleRateDisplayNormalizer(bool precise);

/// The shared instance, uncounted.
[[nodiscard]] NormalizerRef GetUDPOutputRateDisplayNormalizer();

} // namespace zentcommon
