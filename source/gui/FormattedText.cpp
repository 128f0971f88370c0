/*
 * Builds the editor's display strings, from printf-style arguments or by folding existing text
 * onto one line.
 */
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

juce::String oneLine(const juce::String& text)
{
    const auto isControl = [](juce::juce_wchar character) { return character < 0x20 || character == 0x7F; };
    juce::String line;
    line.preallocateBytes(text.getNumBytesAsUTF8());
    bool inRun = false;
    for (const juce::juce_wchar character : text)
    {
        if (isControl(character))
        {
            // The first control character of a run writes the blank and the rest write nothing, so
            // "a\r\nb" becomes "a b". Ordinary spaces are copied unchanged.
            if (!inRun)
                line += ' ';
            inRun = true;
            continue;
        }
        line += character;
        inRun = false;
    }
    return line;
}
