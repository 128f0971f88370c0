/*
 * Turns bytes into text in one pass from front to back. Each turn measures the sequence at the
 * front, then either copies it whole or puts the replacement in place of one byte. JUCE therefore
 * receives only well-formed UTF-8.
 */
#include "util/WireText.h"

#include <cstdint>
#include <string>

namespace
{

/// The length of the well-formed UTF-8 sequence at the start of `bytes`, or 0.
size_t validSequenceLength(std::string_view bytes)
{
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(bytes[i]); };
    const auto continuation = [&](size_t i) { return i < bytes.size() && (byte(i) & 0xC0) == 0x80; };
    // Reads the first byte unchecked, so `bytes` must not be empty; the caller's loop condition
    // sees to that.
    const uint8_t lead = byte(0);
    if (lead < 0x80)
        return 1;
    size_t length = 0;
    uint32_t codePoint = 0;
    if (lead >= 0xC2 && lead <= 0xDF)
    {
        length = 2;
        codePoint = lead & 0x1Fu;
    }
    else if (lead >= 0xE0 && lead <= 0xEF)
    {
        length = 3;
        codePoint = lead & 0x0Fu;
    }
    else if (lead >= 0xF0 && lead <= 0xF4)
    {
        length = 4;
        codePoint = lead & 0x07u;
    }
    else
        return 0;
    for (size_t i = 1; i < length; ++i)
    {
        if (!continuation(i))
            return 0;
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        codePoint = (codePoint << 6) | (byte(i) & 0x3Fu);
    }
    // Indexed by length. E0 80 80 decodes to 0, below the 0x800 that three bytes must reach, and
    // is refused.
    constexpr uint32_t kSmallestOfLength[] = {0, 0, 0x80, 0x800, 0x10000};
    const bool overlong = codePoint < kSmallestOfLength[length];
    const bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
    if (overlong || surrogate || codePoint > 0x10FFFF)
        return 0;
    return length;
}

} // namespace

juce::String textFromWire(std::string_view bytes)
{
    static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    std::string clean;
    clean.reserve(bytes.size());
    while (!bytes.empty())
    {
        // A NUL would end the text early, so it counts as invalid too.
        const size_t length = bytes.front() == '\0' ? 0 : validSequenceLength(bytes);
        if (length == 0)
        {
            clean += kReplacement;
            // Only one byte is dropped, so that a good character after a broken sequence survives:
            // E2 82 41 gives two replacements and then "A".
            bytes.remove_prefix(1);
            continue;
        }
        clean.append(bytes.substr(0, length));
        bytes.remove_prefix(length);
    }
    return juce::String::fromUTF8(clean.data(), static_cast<int>(clean.size()));
}
