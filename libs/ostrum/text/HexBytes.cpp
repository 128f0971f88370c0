/*
 * Renders bytes as pairs of hexadecimal digits, into a String or onto a C stream. LogHexBytes
 * chooses the form by its columns: 0 prints a single line byte by byte, more prints a header and
 * rows that are first gathered in two strings. FormatHexBytes and the rows share AppendHexByte and
 * reserve their storage beforehand, three places a byte: two digits and a blank, the last blank's
 * place serving the zero byte.
 */
#include "ostrum/text/HexBytes.h"

#include "ostrum/base/Assert.h"
#include "ostrum/text/FormatText.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace ostrum
{
namespace
{

constexpr size_t kLongestTitle = 199;

void AppendHexByte(String& text, uint8_t byte)
{
    std::array<char, 3> digits;
    FormatText(digits, "%02x", byte);
    text += digits.data();
}

void PrintOneLine(std::FILE* stream, const uint8_t* bytes, uint32_t count, const char* title)
{
    if (title)
        std::fprintf(stream, "%s: ", title);
    std::fputs("[", stream);
    if (!bytes)
        std::fputs("NULL buffer", stream);
    for (uint32_t i = 0; bytes && i < count; ++i)
        std::fprintf(stream, "%s%02x", i == 0 ? "" : " ", bytes[i]);
    std::fputs("]\n", stream);
}

void PrintRows(std::FILE* stream, const uint8_t* bytes, uint32_t count, const char* title, uint32_t columns)
{
    // A title of up to 199 characters fits with the rest: 25 more at most, with a ten-digit count,
    // and the zero byte.
    if (!title || std::strlen(title) > kLongestTitle)
        title = "";
    std::array<char, kLongestTitle + 40> header;
    const size_t headerLength = std::min(FormatText(header, "--- %s (%u bytes): ", title, count), header.size() - 1);
    std::fputs(header.data(), stream);
    // Rules the header off to the width of a full row with a four-digit offset: 16 columns give 6
    // + 16 + 2 + 47 + 1 = 72.
    for (uint64_t i = headerLength; i < uint64_t{columns} * 4 + 8; ++i)
        std::fputc('-', stream);
    std::fputc('\n', stream);
    if (!bytes)
    {
        std::fputs("NULL buffer\n", stream);
        return;
    }

    String characters;
    String digits;
    // Tested in 64 bits, as `columns * 3` below is a 32-bit product that could wrap.
    if (uint64_t{columns} * 3 >= String::kNoLimit)
    {
        OSTRUM_WARN_OUT_OF_MEMORY();
        return;
    }
    if (characters.EnsureBufferSize(columns + 1, false, false).IsError() ||
        digits.EnsureBufferSize(columns * 3, false, false).IsError())
        return;
    // 64-bit, since rowStart + columns can pass the 32-bit range when `count` is near its end.
    for (uint64_t rowStart = 0; rowStart < count; rowStart += columns)
    {
        const uint64_t rowEnd = std::min<uint64_t>(count, rowStart + columns);
        characters.Clear();
        digits.Clear();
        for (uint64_t i = rowStart; i < rowEnd; ++i)
        {
            const uint8_t byte = bytes[i];
            characters += byte >= 32 && byte <= 126 ? static_cast<char>(byte) : '.';
            if (i > rowStart)
                digits += ' ';
            AppendHexByte(digits, byte);
        }
        // Fills up a short last row so that its digits line up with those above.
        while (characters.Length() < columns)
            characters += ' ';
        std::fprintf(stream, "%04u: %s [%s]\n", static_cast<unsigned>(rowStart), characters.GetCharacters(),
                     digits.GetCharacters());
    }
}

} // namespace

String FormatHexBytes(std::span<const uint8_t> bytes)
{
    String text;
    if (bytes.empty())
        return text;
    if (bytes.size() >= String::kNoLimit / 3 ||
        text.EnsureBufferSize(static_cast<uint32_t>(bytes.size() * 3), false, false).IsError())
        return text;
    for (size_t i = 0; i < bytes.size(); ++i)
    {
        if (i > 0)
            text += ' ';
        AppendHexByte(text, bytes[i]);
    }
    return text;
}

void LogHexBytes(const void* bytes, uint32_t count, const char* title, uint32_t columns, std::FILE* stream)
{
    if (!stream)
        stream = stdout;
    const auto* data = static_cast<const uint8_t*>(bytes);
    if (columns == 0)
        PrintOneLine(stream, data, count, title);
    else
        PrintRows(stream, data, count, title, columns);
}

} // namespace ostrum
