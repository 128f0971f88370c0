/*
 * Shows values through a printf-style format and reads text back into the format's type. SetFormat
 * derives the value type and a rewritten format, which is empty when the format is refused.
 * NormalizeValue multiplies by the scale, adds the offset and prints; DenormalizeValue parses,
 * snaps to the step, subtracts the offset, divides by the scale and clamps. The arithmetic goes
 * through Combined, which returns its first operand when the second is unset or of another type,
 * so an unset scale, offset or step has no effect.
 */
#include "zentcommon/display/StringNormalizer.h"

#include "ostrum/base/Arithmetic.h"
#include "ostrum/base/Assert.h"
#include "ostrum/text/FormatText.h"
#include "ostrum/text/Numbers.h"
#include "ostrum/text/SaturatingStringToInt64.h"
#include "zentcommon/normalizers/ValueListField.h"

#include <cmath>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <string_view>

namespace zentcommon
{

namespace
{

const String kFormatField("s_fs");
const String kEnforceRangeField("s_er");
const String kValuesField("s_cc");

constexpr uint32_t kFormatBufferSize = 256;
/// Strings longer than this get a buffer of their length plus this.
constexpr uint32_t kLongStringLength = 128;

enum class Operation : uint8_t
{
    kAdd,
    kSubtract,
    kMultiply,
    kDivide,
};

template <typename Integer>
Integer Saturated(Integer a, Integer b, Operation operation)
{
    switch (operation)
    {
        case Operation::kAdd: return SaturatingAdd(a, b);
        case Operation::kSubtract: return SaturatingSubtract(a, b);
        case Operation::kMultiply: return SaturatingMultiply(a, b);
        case Operation::kDivide:
            if (b == 0)
                return 0;
            // The smallest integer divided by -1 does not fit its type, which is undefined
            // behaviour; subtracting from 0 saturates instead, so -2147483648 gives 2147483647.
            if (b == -1)
                return SaturatingSubtract(Integer{0}, a);
            return static_cast<Integer>(a / b);
    }
    return a;
}

float Computed(float a, float b, Operation operation)
{
    switch (operation)
    {
        case Operation::kAdd: return a + b;
        case Operation::kSubtract: return a - b;
        case Operation::kMultiply: return a * b;
        // A zero divisor gives an infinity or, for 0 / 0, a NaN. DenormalizeValue replaces the NaN
        // and leaves the infinity to the clamping.
        case Operation::kDivide: return a / b;
    }
    return a;
}

/// `a` combined with `b` when both have one type; integers saturate instead of wrapping, and an integer divided by 0
/// gives 0. An unset `b` is not applied.
ControlPointValue Combined(const ControlPointValue& a, const ControlPointValue& b, Operation operation)
{
    if (b.GetType() == CPV_TYPE_UNSET || a.GetType() != b.GetType())
        return a;
    ControlPointValue result(a);
    switch (a.GetType())
    {
        case CPV_TYPE_FLOAT: result.SetFloat(Computed(a.GetFloat(), b.GetFloat(), operation)); break;
        case CPV_TYPE_INT32: result.SetInt32(Saturated(a.GetInt32(), b.GetInt32(), operation)); break;
        case CPV_TYPE_INT64: result.SetInt64(Saturated(a.GetInt64(), b.GetInt64(), operation)); break;
        default:
            switch (operation)
            {
                case Operation::kAdd: result += b; break;
                case Operation::kSubtract: result -= b; break;
                case Operation::kMultiply: result *= b; break;
                case Operation::kDivide: result /= b; break;
            }
            break;
    }
    return result;
}

ControlPointValue SnappedToStep(const ControlPointValue& value, const ControlPointValue& step)
{
    if (step.GetType() == CPV_TYPE_UNSET || value.GetType() != step.GetType())
        return value;
    ControlPointValue steps = Combined(value, step, Operation::kDivide);
    // A float goes to the nearest step: 0.37 with step 0.25 gives 1.48, then 1, then 0.25.
    // Integers were already cut towards zero by the division: 7 with step 4 gives 1, then 4.
    if (steps.GetType() == CPV_TYPE_FLOAT)
        steps.SetFloat(std::round(steps.GetFloat()));
    return Combined(steps, step, Operation::kMultiply);
}

/// A double in float range, or the infinity of its sign.
float ToFloat(double value)
{
    constexpr double kLargest = std::numeric_limits<float>::max();
    // Casting a double beyond float's range is undefined behaviour, so those values are handled
    // before the cast. NaN fails both comparisons and stays NaN.
    if (value > kLargest)
        return std::numeric_limits<float>::infinity();
    if (value < -kLargest)
        return -std::numeric_limits<float>::infinity();
    return static_cast<float>(value);
}

bool IsFloatNaN(const ControlPointValue& value)
{
    return value.GetType() == CPV_TYPE_FLOAT && std::isnan(value.GetFloat());
}

// Accepts the letters that fit the argument FormatValue passes for the type; for an unset type
// none does.
bool LetterSuits(char letter, uint8_t valueType)
{
    switch (valueType)
    {
        case CPV_TYPE_FLOAT: return std::string_view("fFeEgG").find(letter) != std::string_view::npos;
        case CPV_TYPE_INT32:
        case CPV_TYPE_INT64: return std::string_view("diuxXo").find(letter) != std::string_view::npos;
        case CPV_TYPE_STRING: return letter == 's';
        default: return false;
    }
}

// Counts the characters in a row, starting at `from`, that belong to the set. `from` may equal the
// length, which gives 0, but must not exceed it or the subtraction wraps.
size_t SpanOf(std::string_view text, size_t from, std::string_view characters)
{
    const size_t end = text.find_first_not_of(characters, from);
    return (end == std::string_view::npos ? text.size() : end) - from;
}

/// The format with its one conversion rewritten to take an argument of `valueType` (int, long long, double or a
/// string), or nothing when it is not safe to pass such an argument to it.
std::optional<String> SafeFormatFor(std::string_view format, uint8_t valueType)
{
    String safe;
    uint32_t numConversions = 0;
    size_t at = 0;
    while (at < format.size())
    {
        const size_t percentAt = format.find('%', at);
        const std::string_view literal = format.substr(at, percentAt - at);
        safe += String(literal.data(), static_cast<uint32_t>(literal.size()));
        if (percentAt == std::string_view::npos)
            break;
        if (format.substr(percentAt, 2) == "%%")
        {
            safe += "%%";
            at = percentAt + 2;
            continue;
        }
        // FormatValue passes a single argument, so the second conversion of "%d of %d" would read
        // one that is not there.
        if (++numConversions > 1)
            return std::nullopt;
        size_t end = percentAt + 1;
        end += SpanOf(format, end, "-+ #0");
        end += SpanOf(format, end, "0123456789");
        if (format.substr(end, 1) == ".")
            end += 1 + SpanOf(format, end + 1, "0123456789");
        const std::string_view flagsWidthAndPrecision = format.substr(percentAt, end - percentAt);
        // Length modifiers are skipped rather than copied, and 64-bit integers get "ll" below:
        // "%5.2lf" becomes "%5.2f" and "%Ld" becomes "%lld".
        end += SpanOf(format, end, "hljztLqI");
        // A '*' width arrives here as the letter and is refused, since it would take an argument
        // of its own. A '%' that ends the format is refused as well.
        if (end >= format.size() || !LetterSuits(format[end], valueType))
            return std::nullopt;
        safe += String(flagsWidthAndPrecision.data(), static_cast<uint32_t>(flagsWidthAndPrecision.size()));
        if (valueType == CPV_TYPE_INT64)
            safe += "ll";
        safe += format[end];
        at = end + 1;
    }
    if (numConversions != 1)
        return std::nullopt;
    return safe;
}

} // namespace

ControlPointValue ClampValueToRange(const ControlPointValue& value, const ControlPointValue& minimum,
                                    const ControlPointValue& maximum, const uint32_t& flags)
{
    ControlPointValue low = minimum;
    ControlPointValue high = maximum;
    if (flags & kNormalizerFlagRelative)
    {
        // A relative change may cross the whole range either way: 0 to 10 allows -10 to 10.
        low = Combined(minimum, maximum, Operation::kSubtract);
        high = Combined(maximum, minimum, Operation::kSubtract);
    }
    // NaN compares false with both bounds and would pass as being in range, so it is caught here
    // and becomes the lower bound.
    if (IsFloatNaN(value) || value < low)
        return low;
    if (value > high)
        return high;
    return value;
}

// The first deciding letter after an unpaired '%' gives the type; flags, digits and unknown
// letters are passed over. "%5.1f" gives float, "100%%" stays unset.
uint8_t ValueTypeOfFormat(const String& format)
{
    const std::string_view text = format.View();
    bool inConversion = false;
    for (size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        if (!inConversion)
        {
            inConversion = c == '%';
            continue;
        }
        switch (c)
        {
            case '%': inConversion = false; break;
            case 'L': return CPV_TYPE_INT64;
            case 'd':
            case 'i':
            case 'l':
            case 'u':
            // Only a doubled 'l' makes the integer wide: "%ld" gives int32 and "%lld" int64.
            case 'x': return i + 1 < text.size() && text[i + 1] == 'l' ? CPV_TYPE_INT64 : CPV_TYPE_INT32;
            case 'f': return CPV_TYPE_FLOAT;
            case 's': return CPV_TYPE_STRING;
            default: break;
        }
    }
    return CPV_TYPE_UNSET;
}

StringControlPointValueNormalizer::StringControlPointValueNormalizer(const String& format)
{
    SetFormat(format);
}

StringControlPointValueNormalizer::StringControlPointValueNormalizer(const String& format,
                                                                     const ControlPointValue& minimum,
                                                                     const ControlPointValue& maximum)
    : mMinimum(minimum), mMaximum(maximum), mEnforceRange(true)
{
    SetFormat(format);
}

void StringControlPointValueNormalizer::SetFormat(const String& format)
{
    mFormat = format;
    // The type comes first because the rewriting depends on it. It can be set while mSafeFormat is
    // empty: "%d of %d" shows as the empty text, yet DenormalizeValue still reads an int32.
    mValueType = ValueTypeOfFormat(format);
    mSafeFormat = SafeFormatFor(format.View(), mValueType).value_or(String());
}

void StringControlPointValueNormalizer::SetRange(const ControlPointValue& minimum, const ControlPointValue& maximum)
{
    mMinimum = minimum;
    mMaximum = maximum;
    mEnforceRange = true;
}

// The value must have the type mValueType, as NormalizeValue checks, because mSafeFormat was
// rewritten for that type. False means that memory for a long string ran out; a refused format
// gives true and an empty text.
bool StringControlPointValueNormalizer::FormatValue(const ControlPointValue& value, String& text) const
{
    text.Clear();
    if (mSafeFormat.IsEmpty())
        return true;
    const char* format = mSafeFormat.GetCharacters();
    char inlineBuffer[kFormatBufferSize];
    std::span<char> out(inlineBuffer);
    // Declared outside the switch so that the memory lives until the text is copied from it.
    std::unique_ptr<char[]> heapBuffer;
    switch (value.GetType())
    {
        // Variadic arguments are not converted to what the conversion names, hence the exact casts
        // here and below.
        case CPV_TYPE_FLOAT: FormatText(out, format, static_cast<double>(value.GetFloat())); break;
        case CPV_TYPE_INT32: FormatText(out, format, static_cast<int>(value.GetInt32())); break;
        case CPV_TYPE_INT64: FormatText(out, format, static_cast<long long>(value.GetInt64())); break;
        case CPV_TYPE_STRING:
            if (value.GetString().Length() > kLongStringLength)
            {
                // A string of 200 characters gets 328 bytes; the extra 128 are for the format's
                // own text and the terminator.
                const size_t size = size_t{value.GetString().Length()} + kLongStringLength;
                heapBuffer.reset(new (std::nothrow) char[size]);
                if (!heapBuffer)
                {
                    OSTRUM_WARN_OUT_OF_MEMORY();
                    return false;
                }
                out = std::span<char>(heapBuffer.get(), size);
            }
            FormatText(out, format, value.GetString().GetCharacters());
            break;
        default: return true;
    }
    text = out.data();
    return true;
}

ControlPointValue StringControlPointValueNormalizer::NormalizeValue(const ControlPointValue& value,
                                                                    const uint32_t& flags) const
{
    // With a float scale of 100 and no offset, 0.5 becomes 50 and "%.0f%%" shows "50%".
    ControlPointValue shown = Combined(value, mScale, Operation::kMultiply);
    // The masked flag is itself the index, so kNormalizerFlagRelative has to be 1. Entry 0 serves
    // plain values, entry 1 relative changes.
    shown = Combined(shown, mOffsets[flags & kNormalizerFlagRelative], Operation::kAdd);
    String text;
    // A value of another type gives the empty string, whereas running out of memory returns a
    // value that was never given a string.
    if (shown.GetType() == mValueType)
    {
        if (shown.GetType() == CPV_TYPE_STRING && mFormat == "%s")
            text = shown.GetString();
        else if (!FormatValue(shown, text))
            return ControlPointValue();
    }
    ControlPointValue result;
    (void)result.SetString(text);
    return result;
}

ControlPointValue StringControlPointValueNormalizer::DenormalizeValue(const ControlPointValue& normalized,
                                                                      const uint32_t& flags) const
{
    const String text = normalized.GetString().Trim();
    ControlPointValue value;
    switch (mValueType)
    {
        case CPV_TYPE_FLOAT: value.SetFloat(ToFloat(ParseDouble(text.View()))); break;
        case CPV_TYPE_INT32: value.SetInt32(ParseInt32(text.View())); break;
        case CPV_TYPE_INT64: value.SetInt64(SaturatingStringToInt64(text.View())); break;
        case CPV_TYPE_STRING: (void)value.SetString(text); break;
        default: return value;
    }
    // The step counts in shown units, so it is applied before offset and scale are undone in
    // reverse order. With scale 100, step 5 and no offset, "52" gives 10.4 steps, rounds to 10,
    // becomes 50 and ends as 0.5.
    value = SnappedToStep(value, mStep);
    value = Combined(value, mOffsets[flags & kNormalizerFlagRelative], Operation::kSubtract);
    value = Combined(value, mScale, Operation::kDivide);
    // Must precede the clamping, which would turn NaN into the lower bound. A float step of 0
    // leads here, as does 0 divided by a zero scale.
    if (IsFloatNaN(value))
        value.SetFloat(0.0f);
    return Clamped(value, flags);
}

ControlPointValue StringControlPointValueNormalizer::Clamped(const ControlPointValue& value,
                                                             const uint32_t& flags) const
{
    return mEnforceRange ? ClampValueToRange(value, mMinimum, mMaximum, flags) : value;
}

uint32_t StringControlPointValueNormalizer::CalculateChecksum() const
{
    // mValueType and mSafeFormat are left out because they follow from mFormat.
    return IControlPointValueNormalizer::CalculateChecksum() + mFormat.HashCode() + mStep.HashCode() +
           mScale.HashCode() + mMaximum.HashCode() + mMinimum.HashCode() + mOffsets[0].HashCode() +
           mOffsets[1].HashCode() + (mEnforceRange ? 1u : 0u);
}

status_t StringControlPointValueNormalizer::SaveToArchive(Message& archive) const
{
    OSTRUM_RETURN_ON_ERROR(IControlPointValueNormalizer::SaveToArchive(archive));
    if (!mFormat.IsEmpty())
        OSTRUM_RETURN_ON_ERROR(archive.AddString(kFormatField, mFormat));
    // Written only when off, because SetFromArchive takes a missing field as on.
    if (!mEnforceRange)
        OSTRUM_RETURN_ON_ERROR(archive.AddBool(kEnforceRangeField, false));
    Queue<ControlPointValue> values;
    // The values are told apart by position alone, so this order must match the targets in
    // SetFromArchive.
    for (const ControlPointValue* value : {&mMinimum, &mMaximum, &mScale, &mStep, &mOffsets[0], &mOffsets[1]})
        if (!values.Append(*value))
            return kOutOfMemory;
    return AddValueListItem(archive, kValuesField, values);
}

status_t StringControlPointValueNormalizer::SetFromArchive(const Message& archive)
{
    OSTRUM_RETURN_ON_ERROR(IControlPointValueNormalizer::SetFromArchive(archive));
    String format;
    if (archive.FindString(kFormatField, 0, format).IsError())
        format.Clear();
    // Going through SetFormat rebuilds the type and the rewritten format to match the loaded one.
    SetFormat(format);
    bool enforce = true;
    if (archive.FindBool(kEnforceRangeField, 0, enforce).IsError())
        enforce = true;
    mEnforceRange = enforce;
    Queue<ControlPointValue> values;
    (void)FindValueListItem(archive, kValuesField, 0, values);
    ControlPointValue* const targets[] = {&mMinimum, &mMaximum, &mScale, &mStep, &mOffsets[0], &mOffsets[1]};
    // Each target is assigned, so a short or missing list leaves the rest unset instead of keeping
    // old values; items past the sixth are ignored.
    for (uint32_t i = 0; i < std::size(targets); ++i)
        *targets[i] = i < values.GetNumItems() ? values[i] : ControlPointValue();
    return kSuccess;
}

StringControlPointValueNormalizer* StringControlPointValueNormalizer::Clone() const
{
    // The caller gets null when memory runs out and otherwise has to take over the new object.
    auto* copy = new (std::nothrow) StringControlPointValueNormalizer(*this);
    if (!copy)
        OSTRUM_WARN_OUT_OF_MEMORY();
    return copy;
}

} // namespace zentcommon
