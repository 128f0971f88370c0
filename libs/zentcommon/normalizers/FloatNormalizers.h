#pragma once

#include "zentcommon/controlpoints/IControlPointValueNormalizer.h"

#include <cstdint>

/// The float family: a native value (bool, float, int32 or int64) to a float position between two normalised bounds,
/// normally 0 and 1, and back. The base holds the range, the increment of CombineValues, the default of LimitValue, an
/// optional quantum to which values are snapped and the decimal places to which denormalised values are rounded; its
/// subclasses supply the curve. Everything is computed in single precision, also for int64 ranges, so a nanosecond
/// range resolves to what a float holds. The flags word is not read.
///
/// A NaN value or position counts as the low end, and every result is inside the range. Configure an instance through
/// its constructor and setters before sharing it; afterwards it is read-only and any thread may use it.
///
/// Archive, after the base part: "fn_v" (a value list, type 'cvi1', of minimum, maximum, increment, default and
/// quantum, unset ones included), "fn_f" (two floats: normalised low and high) and "fn_msd" (int32 decimal places,
/// only when not 20). Readers take the default for a missing field.
namespace zentcommon
{

/// Decimal places that mean "no rounding".
inline constexpr uint32_t kNoDecimalRounding = 20;

class FloatControlPointValueNormalizer : public IControlPointValueNormalizer
{
public:
    [[nodiscard]] status_t SaveToArchive(Message& archive) const override;
    [[nodiscard]] status_t SetFromArchive(const Message& archive) override;

    ControlPointValue NormalizeValue(const ControlPointValue& value, const uint32_t& flags) const override;
    ControlPointValue DenormalizeValue(const ControlPointValue& normalized, const uint32_t& flags) const override;
    uint32_t CalculateChecksum() const override;

    /// Maps a linear fraction 0..1 to the curved fraction, and back.
    virtual float ApplyCurve(float linear) const = 0;
    virtual float InvertCurve(float curved) const = 0;

    /// One increment up or down from `value`, clamped to the range. Without a stored increment a float range steps by
    /// a hundredth of its span and an integer range by 1 towards the maximum.
    virtual ControlPointValue CombineValues(const ControlPointValue& value, bool up) const;

    /// -1 the minimum, +1 the maximum, anything else the default (without one, the middle position denormalised).
    virtual ControlPointValue LimitValue(int32_t which) const;

    const ControlPointValue& GetMinimum() const { return mMinimum; }
    const ControlPointValue& GetMaximum() const { return mMaximum; }
    const ControlPointValue& GetIncrement() const { return mIncrement; }
    const ControlPointValue& GetDefault() const { return mDefault; }
    const ControlPointValue& GetQuantum() const { return mQuantum; }
    float GetNormalizedLow() const { return mNormalizedLow; }
    float GetNormalizedHigh() const { return mNormalizedHigh; }
    uint32_t GetDecimalPlaces() const { return mDecimalPlaces; }

    // Configuration, before the instance is shared. An unset increment or default is derived as described above.
    void SetIncrement(const ControlPointValue& increment) { mIncrement = increment; }
    void SetDefault(const ControlPointValue& value) { mDefault = value; }
    void SetQuantum(const ControlPointValue& quantum) { mQuantum = quantum; }
    /// Above 20 means 20: no rounding.
    void SetDecimalPlaces(uint32_t places);

protected:
    FloatControlPointValueNormalizer(const ControlPointValue& minimum, const ControlPointValue& maximum,
                                     float normalizedLow, float normalizedHigh);
    FloatControlPointValueNormalizer(const FloatControlPointValueNormalizer&) = default;

    /// Copies the values and bounds and derives the native bounds from them.
    void SetRange(const ControlPointValue& minimum, const ControlPointValue& maximum, float normalizedLow,
                  float normalizedHigh);

    float GetNativeMinimum() const { return mNativeMinimum; }
    float GetNativeMaximum() const { return mNativeMaximum; }

    /// The value as a float in this range: bool true the native maximum, false the minimum. False for other types.
    bool ToNative(const ControlPointValue& value, float& native) const;

    /// `native` in the type of the minimum; unset for a minimum of another type.
    ControlPointValue FromNative(float native) const;

private:
    ControlPointValue SnapToQuantum(const ControlPointValue& value) const;
    float RoundToDecimalPlaces(float value) const;

    ControlPointValue mMinimum;
    ControlPointValue mMaximum;
    ControlPointValue mIncrement;
    ControlPointValue mDefault;
    ControlPointValue mQuantum;
    float mNativeMinimum = 0.0f;
    float mNativeMaximum = 1.0f;
    float mNormalizedLow = 0.0f;
    float mNormalizedHigh = 1.0f;
    uint32_t mDecimalPlaces = kNoDecimalRounding;
    float mDecimalScale = 1e20f;
};

/// Positions proportional to the value.
class LinearFloatControlPointValueNormalizer : public FloatControlPointValueNormalizer
{
public:
    LinearFloatControlPointValueNormalizer(const ControlPointValue& minimum, const ControlPointValue& maximum,
                                           float normalizedLow = 0.0f, float normalizedHigh = 1.0f)
        : FloatControlPointValueNormalizer(minimum, maximum, normalizedLow, normalizedHigh)
    {
    }

    uint32_t TypeCode() const override { return NormalizerTypeCode(0); }
    float ApplyCurve(float linear) const override { return linear; }
    float InvertCurve(float curved) const override { return curved; }
    LinearFloatControlPointValueNormalizer* Clone() const override;
};

/// Positions proportional to 10^(value / scale): a fader law for decibels (scale 80). Archives its scale as the float
/// "lf_ls" when it is not 80.
class LogarithmicFloatControlPointValueNormalizer : public FloatControlPointValueNormalizer
{
public:
    static constexpr float kDefaultScale = 80.0f;

    LogarithmicFloatControlPointValueNormalizer(float scale, const ControlPointValue& minimum,
                                                const ControlPointValue& maximum, float normalizedLow = 0.0f,
                                                float normalizedHigh = 1.0f);

    [[nodiscard]] status_t SaveToArchive(Message& archive) const override;
    [[nodiscard]] status_t SetFromArchive(const Message& archive) override;
    uint32_t TypeCode() const override { return NormalizerTypeCode(2); }
    uint32_t CalculateChecksum() const override;
    float ApplyCurve(float linear) const override;
    float InvertCurve(float curved) const override;
    LogarithmicFloatControlPointValueNormalizer* Clone() const override;

    float GetScale() const { return mScale; }

private:
    void DeriveEnds();

    float mScale;
    float mLowEnd = 0.0f;  ///< 10^(native minimum / scale)
    float mHighEnd = 0.0f; ///< 10^(native maximum / scale)
};

/// Positions proportional to the logarithm of the value, for frequencies and ratios; computed in double precision.
/// The native minimum must be above 0. Positions outside the bounds are not clamped by NormalizeValue (a value above
/// the maximum lies beyond the high bound); DenormalizeValue clamps to the range and always gives a float. Quantum and
/// decimal places are not used.
class ExponentialFloatControlPointValueNormalizer : public FloatControlPointValueNormalizer
{
public:
    ExponentialFloatControlPointValueNormalizer(const ControlPointValue& minimum, const ControlPointValue& maximum,
                                                float normalizedLow = 0.0f, float normalizedHigh = 1.0f);

    [[nodiscard]] status_t SetFromArchive(const Message& archive) override;
    uint32_t TypeCode() const override { return NormalizerTypeCode(1); }
    ControlPointValue NormalizeValue(const ControlPointValue& value, const uint32_t& flags) const override;
    ControlPointValue DenormalizeValue(const ControlPointValue& normalized, const uint32_t& flags) const override;
    float ApplyCurve(float linear) const override { return linear; }
    float InvertCurve(float curved) const override { return curved; }
    ExponentialFloatControlPointValueNormalizer* Clone() const override;

private:
    void DeriveCurve();

    double mBase = 1.0;
    double mOffset = 0.0;
    double mLogBase = 0.0;
};

/// Linear normalisers that carry a type code of their own, shared with the display normaliser of the same name.
template <uint32_t TypeNumber>
class CodedLinearNormalizer : public LinearFloatControlPointValueNormalizer
{
public:
    using LinearFloatControlPointValueNormalizer::LinearFloatControlPointValueNormalizer;

    uint32_t TypeCode() const override { return NormalizerTypeCode(TypeNumber); }
    CodedLinearNormalizer* Clone() const override;
};

using PreampGainNormalizer = CodedLinearNormalizer<25>;
using UDPOutputRateNormalizer = CodedLinearNormalizer<47>;
using SpacePositionDetailNormalizer = CodedLinearNormalizer<53>;

extern template class CodedLinearNormalizer<25>;
extern template class CodedLinearNormalizer<47>;
extern template class CodedLinearNormalizer<53>;

/// The analogue scale switch: two positions, 16 and 26. Values of 20 and more sit at position 1, the rest at 0; a
/// value that is no float counts as -1.
class AnalogScaleNormalizer : public FloatControlPointValueNormalizer
{
public:
    static constexpr float kLowScale = 16.0f;
    static constexpr float kHighScale = 26.0f;
    static constexpr float kSwitchValue = 20.0f;

    AnalogScaleNormalizer(const ControlPointValue& minimum, const ControlPointValue& maximum,
                          float normalizedLow = 0.0f, float normalizedHigh = 1.0f)
        : FloatControlPointValueNormalizer(minimum, maximum, normalizedLow, normalizedHigh)
    {
    }

    uint32_t TypeCode() const override { return NormalizerTypeCode(26); }
    ControlPointValue NormalizeValue(const ControlPointValue& value, const uint32_t& flags) const override;
    ControlPointValue DenormalizeValue(const ControlPointValue& normalized, const uint32_t& flags) const override;
    ControlPointValue CombineValues(const ControlPointValue& value, bool up) const override;
    float ApplyCurve(float linear) const override { return linear; }
    float InvertCurve(float curved) const override { return curved; }
    AnalogScaleNormalizer* Clone() const override;
};

} // namespace zentcommon
