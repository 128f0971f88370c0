#pragma once

#include "ostrum/text/String.h"

#include <cstdint>
#include <cstdio>
#include <span>

/// Bytes as hexadecimal text, for log lines and the text form of raw data. Any thread.
namespace ostrum
{

/// Two lower-case digits per byte, separated by blanks: "0a ff". Empty when the text cannot get its storage.
[[nodiscard]] String FormatHexBytes(std::span<const uint8_t> bytes);

/// Prints a dump of `count` bytes (null prints "NULL buffer") to `stream`, standard output when null. With 0
/// columns, one line: "title: [0a ff]". Otherwise a header line and then rows of `columns` bytes, each with its
/// offset, its printable characters and its digits; a title that is null or 200 characters or longer is left out.
void LogHexBytes(const void* bytes, uint32_t count, const char* title = nullptr, uint32_t columns = 16,
                 std::FILE* stream = nullptr);

} // namespace ostrum
