#pragma once

#include "ostrum/base/Arithmetic.h"
#include "ostrum/base/Ascii.h"
#include "ostrum/base/Assert.h"
#include "ostrum/base/Compiler.h"
#include "zentcommon/controlpoints/IControlPointValueNormalizer.h"

#include <concepts>
#include <cstdint>
#include <new>
#include <string_view>

/// What the display normalisers share: making text values, reading typed text the same way on every platform and
/// under every locale (ASCII-only tests, no C library number parsing), clamping typed numbers, and cloning. Private
/// to the normalisers.
namespace zentcommon::display_detail
{

inline ControlPointValue Int32Value(int32_t value)
{
    ControlPointValue result;
    result.SetInt32(value);
    return result;
}

inline ControlPointValue Int64Value(int64_t value)
{
    ControlPointValue result;
    result.SetInt64(value);
    return result;
}

inline ControlPointValue FloatValue(float value)
{
    ControlPointValue result;
    result.SetFloat(value);
    return result;
}

/// A string value holding `text`; unset when memory runs out.
ControlPointValue TextValue(std::string_view text);

/// The formatted text, cut to 255 characters; empty when memory runs out.
String FormattedText(const char* format, ...) OSTRUM_PRINTF_FORMAT(1, 2);

/// A string value of the formatted text, cut to 255 characters; unset when memory runs out.
ControlPointValue FormattedTextValue(const char* format, ...) OSTRUM_PRINTF_FORMAT(1, 2);

inline String ToString(std::string_view text)
{
    return String(text.data(), static_cast<uint32_t>(text.size()));
}

/// The value's text, empty for a value of another type.
inline std::string_view TextOf(const ControlPointValue& value)
{
    return value.GetString().View();
}

/// Without leading and trailing blanks, tabs, carriage returns and line feeds.
std::string_view Trimmed(std::string_view text);

bool ContainsIgnoringCase(std::string_view text, std::string_view pattern);
bool ContainsIgnoringCase(std::string_view text, char character);

/// The text from its first ASCII digit on; empty when it has none.
std::string_view FromFirstDigit(std::string_view text);

/// A typed number clamped to minimum..maximum, or to (minimum - maximum)..(maximum - minimum) for a relative change
/// (flag bit 0). The bounds are taken in order, as the value ordering does: below the lower one gives it, else above
/// the upper one gives that. A NaN counts as below.
template <typename T>
T ClampTyped(T value, T minimum, T maximum, uint32_t flags)
{
    T low = minimum;
    T high = maximum;
    if (flags & kNormalizerFlagRelative)
    {
        if constexpr (std::integral<T>)
        {
            low = SaturatingSubtract(minimum, maximum);
            high = SaturatingSubtract(maximum, minimum);
        }
        else
        {
            low = minimum - maximum;
            high = maximum - minimum;
        }
    }
    if (!(value >= low))
        return low;
    return value > high ? high : value;
}

/// A new copy of `source`; null after the out-of-memory warning.
template <typename Normalizer>
Normalizer* CloneOf(const Normalizer& source)
{
    auto* copy = new (std::nothrow) Normalizer(source);
    if (!copy)
        OSTRUM_WARN_OUT_OF_MEMORY();
    return copy;
}

/// A reference to an instance that outlives every user; holding it changes no count.
inline NormalizerRef Uncounted(const IControlPointValueNormalizer& shared)
{
    return NormalizerRef(&shared, false);
}

/// Appends `word` to `text`, with `separator` between them unless the text is empty, already ends with it or the
/// word begins with it; an empty word appends nothing. In place, so long lists join in linear time.
void AppendWithSeparator(String& text, std::string_view word, std::string_view separator);

} // namespace zentcommon::display_detail
