#pragma once

#include "ostrum/base/Assert.h"

#include <charconv>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace support
{

using Bytes = std::vector<uint8_t>;

/// Bytes written by hand: pairs of hexadecimal digits, and text between single quotes, as in "04 00 00 00 'abc' 00".
/// The vector has no spare capacity, so the address sanitizer sees a read past its end.
inline Bytes Hex(std::string_view text)
{
    Bytes bytes;
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '\'')
            quoted = !quoted;
        else if (quoted)
            bytes.push_back(static_cast<uint8_t>(text[i]));
        else if (text[i] != ' ' && text[i] != '\n')
        {
            const std::string_view pair = text.substr(i++, 2);
            const char* end = std::from_chars(pair.data(), pair.data() + pair.size(), bytes.emplace_back(), 16).ptr;
            OSTRUM_ASSERT(end - pair.data() == 2, "Hex was given something else than a pair of digits");
        }
    }
    return {bytes.begin(), bytes.end()};
}

inline Bytes Join(std::initializer_list<Bytes> pieces)
{
    Bytes bytes;
    for (const Bytes& piece : pieces)
        for (const uint8_t byte : piece)
            bytes.push_back(byte);
    return {bytes.begin(), bytes.end()};
}

} // namespace support
