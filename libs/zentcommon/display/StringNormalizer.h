#pragma once

#include "zentcommon/controlpoints/IControlPointValueNormalizer.h"

#include <array>
#include <cstdint>

/// The general text normaliser: shows a value with a printf-style format and reads typed text back into a value of
/// the type that the format implies. On the way it can scale the value and add an offset (display = stored x scale +
/// offset), snap typed input to a step (in displayed units) and clamp it to a range (in stored units). Flags bit 0
/// marks a relative change: it selects the second offset and the range (min - max)..(max - min).
///
/// The format comes from outside (archives), so it is used only when it holds exactly one conversion ("%%" is none),
/// without '*' or '$', whose letter suits the value type: f, e or g for floats, d, i, u, x or o for integers, s for
/// strings. The argument's size is taken from the value type, whatever length letters the format names. Any other
/// format shows every value as the empty text. Numbers are read and printed without regard to the host's locale;
/// typed numbers that do not fit saturate before they are clamped, and text without a number reads as 0.
///
/// Configure an instance before it is shared; afterwards it is read-only and any thread may use it.
///
/// Archive, after the base part: "s_fs" (the format, when not empty), "s_er" (false, only when the range is not
/// enforced), "s_cc" (a value list of min, max, scale, step, offset[0], offset[1], unset ones included).
namespace zentcommon
{

/// `value` clamped by value ordering (type first, then payload) to min..max, or to (min - max)..(max - min) when
/// flags bit 0 marks a relative change. An unset value clamps to the lower bound, and so does a float NaN.
ControlPointValue ClampValueToRange(const ControlPointValue& value, const ControlPointValue& minimum,
                                    const ControlPointValue& maximum, const uint32_t& flags);

/// The value type that a format implies, by a scan from the left: inside a conversion 'L' means int64; 'd', 'i', 'l',
/// 'u' or 'x' int32, or int64 when an 'l' follows; 'f' float; 's' string; '%' a literal percent sign. Other letters
/// are passed over. CPV_TYPE_UNSET when no conversion names a type.
uint8_t ValueTypeOfFormat(const String& format);

class StringControlPointValueNormalizer : public IControlPointValueNormalizer
{
public:
    /// Range not enforced.
    explicit StringControlPointValueNormalizer(const String& format);
    /// Range enforced.
    StringControlPointValueNormalizer(const String& format, const ControlPointValue& minimum,
                                      const ControlPointValue& maximum);

    [[nodiscard]] status_t SaveToArchive(Message& archive) const override;
    [[nodiscard]] status_t SetFromArchive(const Message& archive) override;
    uint32_t TypeCode() const override { return NormalizerTypeCode(3); }

    /// A string value: the text of the scaled and offset value, empty when its type is not the format's.
    ControlPointValue NormalizeValue(const ControlPointValue& value, const uint32_t& flags) const override;

    /// A value of the format's type read from the value's string (blanks around it ignored).
    ControlPointValue DenormalizeValue(const ControlPointValue& normalized, const uint32_t& flags) const override;
    uint32_t CalculateChecksum() const override;
    StringControlPointValueNormalizer* Clone() const override;

    // Configuration, before the instance is shared.
    void SetFormat(const String& format);
    void SetRange(const ControlPointValue& minimum, const ControlPointValue& maximum);
    void SetEnforceRange(bool enforce) { mEnforceRange = enforce; }
    void SetScale(const ControlPointValue& scale) { mScale = scale; }
    /// Offset 0 serves absolute values, offset 1 relative ones.
    void SetOffset(uint32_t which, const ControlPointValue& offset) { mOffsets[which & 1] = offset; }
    void SetStep(const ControlPointValue& step) { mStep = step; }

    const String& GetFormat() const { return mFormat; }
    uint8_t GetValueType() const { return mValueType; }
    const ControlPointValue& GetMinimum() const { return mMinimum; }
    const ControlPointValue& GetMaximum() const { return mMaximum; }
    bool IsRangeEnforced() const { return mEnforceRange; }
    const ControlPointValue& GetScale() const { return mScale; }
    const ControlPointValue& GetOffset(uint32_t which) const { return mOffsets[which & 1]; }
    const ControlPointValue& GetStep() const { return mStep; }

protected:
    /// Clamps to the range when it is enforced.
    ControlPointValue Clamped(const ControlPointValue& value, const uint32_t& flags) const;

private:
    /// False when a long string finds no buffer.
    bool FormatValue(const ControlPointValue& value, String& text) const;

    String mFormat;
    /// The format rewritten with the argument size of the value type; empty when the format is not used.
    String mSafeFormat;
    uint8_t mValueType = CPV_TYPE_UNSET;
    ControlPointValue mMinimum;
    ControlPointValue mMaximum;
    bool mEnforceRange = false;
    ControlPointValue mScale;
    std::array<ControlPointValue, 2> mOffsets;
    ControlPointValue mStep;
};

} // namespace zentcommon
