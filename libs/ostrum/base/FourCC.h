#pragma once

#include <array>
#include <cstdint>

namespace ostrum
{

/// The 32-bit code of four characters, the first in the most significant byte.
constexpr uint32_t FourCC(const char (&text)[5])
{
    uint32_t code = 0;
    for (int i = 0; i < 4; ++i)
        code = code << 8 | static_cast<uint8_t>(text[i]);
    return code;
}

/// A code's four characters, zero-terminated, with '?' for each that cannot be printed.
constexpr std::array<char, 5> FourCCToText(uint32_t code)
{
    std::array<char, 5> text{};
    for (unsigned i = 0; i < 4; ++i)
    {
        const auto byte = static_cast<uint8_t>(code >> (24 - 8 * i));
        text[i] = byte >= ' ' && byte <= '~' ? static_cast<char>(byte) : '?';
    }
    return text;
}

} // namespace ostrum
