#include "gui/FormattedText.h"

#include "ostrum/text/FormatText.h"

#include <array>
#include <cstdarg>

juce::String formattedText(const char* format, ...)
{
    std::array<char, 256> text{};
    va_list arguments;
    va_start(arguments, format);
    ostrum::FormatTextV(text, format, arguments);
    va_end(arguments);
    return juce::String::fromUTF8(text.data());
}
