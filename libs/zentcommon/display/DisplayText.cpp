/*
 * Builds strings and string values from text or printf-style formats, and scans typed text by
 * ASCII rules. Both formatting functions write through FormatInto into a 256-byte buffer on their
 * own stack and copy the result out before returning, so no view of the buffer escapes. The
 * value-making path ends in TextValue, which turns a failed copy into an unset value. Trimmed and
 * FromFirstDigit return views into the caller's characters, which must outlive them.
 */
#include "zentcommon/display/DisplayText.h"

#include "ostrum/base/Ascii.h"
#include "ostrum/text/FormatText.h"

#include <array>
#include <cstdarg>

namespace zentcommon::display_detail
{

ControlPointValue TextValue(std::string_view text)
{
    ControlPointValue result;
    const String copy(text.data(), static_cast<uint32_t>(text.size()));
    // An empty copy of non-empty text is taken as a failed allocation, except when the text starts
    // with NUL.
    const bool copyFailed = copy.IsEmpty() && !text.empty() && text.front() != '\0';
    if (copyFailed || result.SetString(copy).IsError())
        return ControlPointValue();
    return result;
}

namespace
{

using TextBuffer = std::array<char, 256>;

std::string_view FormatInto(TextBuffer& buffer, const char* format, va_list arguments)
{
    const size_t length = FormatTextV(buffer, format, arguments);
    // A returned length of 256 or more means the text was cut: a length of 300 gives a view of 255
    // characters, leaving out the last byte.
    return std::string_view(buffer.data(), length < buffer.size() ? length : buffer.size() - 1);
}

} // namespace

String FormattedText(const char* format, ...)
{
    TextBuffer buffer;
    va_list arguments;
    va_start(arguments, format);
    const std::string_view text = FormatInto(buffer, format, arguments);
    va_end(arguments);
    return ToString(text);
}

ControlPointValue FormattedTextValue(const char* format, ...)
{
    TextBuffer buffer;
    va_list arguments;
    va_start(arguments, format);
    const std::string_view text = FormatInto(buffer, format, arguments);
    va_end(arguments);
    return TextValue(text);
}

std::string_view Trimmed(std::string_view text)
{
    const auto isTrimmed = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && isTrimmed(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isTrimmed(text.back()))
        text.remove_suffix(1);
    return text;
}

bool ContainsIgnoringCase(std::string_view text, std::string_view pattern)
{
    if (pattern.size() > text.size())
        return false;
    // An empty pattern matches at position 0, even in empty text.
    for (size_t at = 0; at + pattern.size() <= text.size(); ++at)
    {
        if (EqualsIgnoringCase(text.substr(at, pattern.size()), pattern))
            return true;
    }
    return false;
}

bool ContainsIgnoringCase(std::string_view text, char character)
{
    const char lower = ToAsciiLower(character);
    for (const char c : text)
    {
        if (ToAsciiLower(c) == lower)
            return true;
    }
    return false;
}

std::string_view FromFirstDigit(std::string_view text)
{
    for (size_t at = 0; at < text.size(); ++at)
    {
        if (IsAsciiDigit(text[at]))
            return text.substr(at);
    }
    return {};
}

void AppendWithSeparator(String& text, std::string_view word, std::string_view separator)
{
    if (word.empty())
        return;
    if (!text.IsEmpty() && !word.starts_with(separator) && !text.View().ends_with(separator))
        text += ToString(separator);
    text += ToString(word);
}

} // namespace zentcommon::display_detail
