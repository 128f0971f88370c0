/*
 * Converts between control values and their text for levels, make-up gain, repetitions and plain
 * floats. Each class handles its special words and signs itself and leaves ordinary numbers to
 * StringControlPointValueNormalizer. The two directions form a pair: a word that NormalizeValue
 * writes, such as "-inf" or "Infinite", must be recognised by DenormalizeValue. With the relative
 * flag, both gain classes read an unsigned number without making it negative.
 */
#include "zentcommon/display/DecibelNormalizers.h"

#include "ostrum/base/Assert.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <new>
#include <string_view>

namespace zentcommon
{

namespace
{

// The sign is always printed, since reading treats a number without one as an attenuation: +3 dB
// shown as "3.0dB" would be read as -3 dB.
const String kLevelFormat("%+.01fdB");

constexpr std::array<float, 15> kDecibelChoices{20, 15, 10, 5, 0, -5, -10, -15, -20, -25, -30, -35, -45, -60, -90};
// The final -1 means endless repetition, which NormalizeValue shows as "Infinite".
constexpr std::array<float, 8> kRepetitionChoices{1, 2, 3, 4, 5, 10, 100, -1};

ControlPointValue FloatValue(float value)
{
    ControlPointValue result;
    result.SetFloat(value);
    return result;
}

ControlPointValue StringValue(const char* text)
{
    ControlPointValue result;
    (void)result.SetString(String(text));
    return result;
}

float AsFloat(const ControlPointValue& value)
{
    return value.GetType() == CPV_TYPE_FLOAT ? value.GetFloat() : -1.0f;
}

bool ContainsIgnoringCase(const String& text, char letter)
{
    return text.IndexOfIgnoreCase(letter) >= 0;
}

bool Contains(const String& text, char character)
{
    return text.View().find(character) != std::string_view::npos;
}

// Looks at the first maxCount choices and adds those not above highest, in table order: 5 and 10
// over the decibel table give 10, 5 and 0. On failure the values already added stay.
template <size_t N>
status_t AppendChoices(const std::array<float, N>& choices, uint32_t maxCount, float highest,
                       Queue<ControlPointValue>& values)
{
    const size_t count = std::min<size_t>(maxCount, N);
    for (size_t i = 0; i < count; ++i)
        if (choices[i] <= highest && !values.Append(FloatValue(choices[i])))
            return kOutOfMemory;
    return kSuccess;
}

// Copies by the static type, so each class needs its own Clone; an inherited one would copy only
// the base part. Gives null, after a warning, when memory runs out.
template <typename Normalizer>
Normalizer* CloneOf(const Normalizer& original)
{
    auto* copy = new (std::nothrow) Normalizer(original);
    if (!copy)
        OSTRUM_WARN_OUT_OF_MEMORY();
    return copy;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------------
// Levels

DecibelStringNormalizer::DecibelStringNormalizer(float minimum, float maximum)
    : StringControlPointValueNormalizer(kLevelFormat, FloatValue(minimum), FloatValue(maximum))
{
}

ControlPointValue DecibelStringNormalizer::NormalizeValue(const ControlPointValue& value, const uint32_t& flags) const
{
    // With a minimum of -90, both -90 and -120 read "-inf". Under the relative flag the number is
    // kept as it is.
    if (!(flags & kNormalizerFlagRelative) && AsFloat(value) <= AsFloat(GetMinimum()))
        return StringValue("-inf");
    return StringControlPointValueNormalizer::NormalizeValue(value, flags);
}

// Words are recognised by single letters, before any number is parsed: an i or n ("-inf", "min")
// gives the minimum, a z ("zero") 0 dB, an x ("max") the maximum. The relative flag skips both
// these words and the sign rule.
ControlPointValue DecibelStringNormalizer::DenormalizeValue(const ControlPointValue& normalized,
                                                            const uint32_t& flags) const
{
    const String text = normalized.GetString().Trim();
    ControlPointValue typed;
    if (flags & kNormalizerFlagRelative)
        (void)typed.SetString(text);
    else
    {
        if (ContainsIgnoringCase(text, 'i') || ContainsIgnoringCase(text, 'n'))
            return GetMinimum();
        if (ContainsIgnoringCase(text, 'z'))
            return FloatValue(0.0f);
        if (ContainsIgnoringCase(text, 'x'))
            return GetMaximum();
        // A bare number is an attenuation.
        const bool hasSign = !text.IsEmpty() && (text[0] == '+' || text[0] == '-');
        (void)typed.SetString(hasSign ? text : text.WithPrepended("-"));
    }
    return FloatValue(StringControlPointValueNormalizer::DenormalizeValue(typed, flags).GetFloat());
}

status_t DecibelStringNormalizer::GetPossibleValues(uint32_t maxCount, Queue<ControlPointValue>& values) const
{
    // Rounding lets a maximum just below a choice still offer it: 9.98 becomes 10, so 10 is
    // listed.
    return AppendChoices(kDecibelChoices, maxCount, std::round(AsFloat(GetMaximum())), values);
}

DecibelStringNormalizer* DecibelStringNormalizer::Clone() const
{
    return CloneOf(*this);
}

// ---------------------------------------------------------------------------------------------------------------------
// Make-up gain

MakeupGainDecibelStringNormalizer::MakeupGainDecibelStringNormalizer()
    : StringControlPointValueNormalizer(kLevelFormat, FloatValue(-100.0f), FloatValue(100.0f))
{
}

ControlPointValue MakeupGainDecibelStringNormalizer::NormalizeValue(const ControlPointValue& value,
                                                                    const uint32_t& flags) const
{
    // The threshold is kSilence, not the -100 given to the base, so "-inf" begins at the lowest
    // gain that DenormalizeValue returns for an absolute entry.
    if (AsFloat(value) <= kSilence)
        return StringValue("-inf");
    return StringControlPointValueNormalizer::NormalizeValue(value, flags);
}

// An i anywhere gives kSilence. Otherwise the base reads the number and the sign is settled
// afterwards: "6" becomes -6, while "+6" stays 6. The clamp comes last so that its limits apply to
// the final gain; a relative entry returns before both steps.
ControlPointValue MakeupGainDecibelStringNormalizer::DenormalizeValue(const ControlPointValue& normalized,
                                                                      const uint32_t& flags) const
{
    const String& text = normalized.GetString();
    if (Contains(text, 'i') || Contains(text, 'I'))
        return FloatValue(kSilence);
    float gain = StringControlPointValueNormalizer::DenormalizeValue(normalized, flags).GetFloat();
    if (flags & kNormalizerFlagRelative)
        return FloatValue(gain);
    if (gain > 0.0f && !Contains(text, '+'))
        gain = -gain;
    return ClampValueToRange(FloatValue(gain), FloatValue(kSilence), FloatValue(kHighest), flags);
}

MakeupGainDecibelStringNormalizer* MakeupGainDecibelStringNormalizer::Clone() const
{
    return CloneOf(*this);
}

// ---------------------------------------------------------------------------------------------------------------------
// Repetitions

RepetitionsDisplayNormalizer::RepetitionsDisplayNormalizer(const String& format, float minimum, float maximum)
    : StringControlPointValueNormalizer(format, FloatValue(minimum), FloatValue(maximum))
{
}

ControlPointValue RepetitionsDisplayNormalizer::NormalizeValue(const ControlPointValue& value,
                                                               const uint32_t& flags) const
{
    // Any negative count is endless, not just -1. The type test keeps other types, which AsFloat
    // would report as -1, from showing as "Infinite".
    if (value.GetType() == CPV_TYPE_FLOAT && value.GetFloat() < 0.0f)
        return StringValue("Infinite");
    return StringControlPointValueNormalizer::NormalizeValue(value, flags);
}

ControlPointValue RepetitionsDisplayNormalizer::DenormalizeValue(const ControlPointValue& normalized,
                                                                 const uint32_t& flags) const
{
    if (ContainsIgnoringCase(normalized.GetString(), 'i'))
        return FloatValue(-1.0f);
    return StringControlPointValueNormalizer::DenormalizeValue(normalized, flags);
}

// Completes an entry that holds an i to the full word, which DenormalizeValue reads as -1.
// Otherwise the text stays unchanged and the result is kUnimplemented.
status_t RepetitionsDisplayNormalizer::CompleteTextEntry(String& text, const String& typed) const
{
    if (!ContainsIgnoringCase(typed, 'i'))
        return kUnimplemented;
    text = "Infinite";
    return kSuccess;
}

status_t RepetitionsDisplayNormalizer::GetPossibleValues(uint32_t maxCount, Queue<ControlPointValue>& values) const
{
    return AppendChoices(kRepetitionChoices, maxCount, std::numeric_limits<float>::infinity(), values);
}

RepetitionsDisplayNormalizer* RepetitionsDisplayNormalizer::Clone() const
{
    return CloneOf(*this);
}

// ---------------------------------------------------------------------------------------------------------------------
// Normalised floats

NormFloatStringControlPointValueNormalizer::NormFloatStringControlPointValueNormalizer(const String& format,
                                                                                       float minimum, float maximum,
                                                                                       float scale)
    : StringControlPointValueNormalizer(format, FloatValue(minimum), FloatValue(maximum))
{
    SetScale(FloatValue(scale));
}

// The value's type carries the state: a false bool reads "indeterminate", while a true bool and
// every type other than bool and float give an empty value.
ControlPointValue NormFloatStringControlPointValueNormalizer::NormalizeValue(const ControlPointValue& value,
                                                                             const uint32_t& flags) const
{
    switch (value.GetType())
    {
        case CPV_TYPE_BOOL: return value.GetBool() ? ControlPointValue() : StringValue("indeterminate");
        case CPV_TYPE_FLOAT: return StringControlPointValueNormalizer::NormalizeValue(value, flags);
        default: return ControlPointValue();
    }
}

// Blank text gives an empty value, and a leading i gives a false bool, which NormalizeValue shows
// as "indeterminate". Trimming serves these tests only; the base receives the text as typed.
ControlPointValue NormFloatStringControlPointValueNormalizer::DenormalizeValue(const ControlPointValue& normalized,
                                                                               const uint32_t& flags) const
{
    const String text = normalized.GetString().Trim();
    if (text.IsEmpty())
        return ControlPointValue();
    if (text[0] == 'i' || text[0] == 'I')
    {
        ControlPointValue indeterminate;
        indeterminate.SetBool(false);
        return indeterminate;
    }
    return StringControlPointValueNormalizer::DenormalizeValue(normalized, flags);
}

NormFloatStringControlPointValueNormalizer* NormFloatStringControlPointValueNormalizer::Clone() const
{
    return CloneOf(*this);
}

} // namespace zentcommon
