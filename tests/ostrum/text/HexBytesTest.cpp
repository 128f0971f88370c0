/*
 * Checks the text returned by the hex formatter and the text printed by the hex dump. The dump
 * writes to a stream, so a helper gives it a temporary file and reads that back as a string to
 * compare.
 */
#include "ostrum/text/HexBytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace ostrum
{
namespace
{

/// What LogHexBytes prints with these arguments.
std::string Dump(const void* bytes, uint32_t count, const char* title, uint32_t columns)
{
    std::FILE* file = std::tmpfile();
    EXPECT_NE(file, nullptr);
    if (!file)
        return {};
    LogHexBytes(bytes, count, title, columns, file);
    // The stream has to be repositioned between writing and reading.
    std::rewind(file);
    std::string text;
    for (int c; (c = std::fgetc(file)) != EOF;)
        text += static_cast<char>(c);
    std::fclose(file);
    return text;
}

TEST(HexBytes, FormatsPairsOfDigitsSeparatedByBlanks)
{
    const uint8_t bytes[] = {0x0A, 0xFF, 0x00};
    EXPECT_EQ(FormatHexBytes(std::span(bytes, 2)), "0a ff");
    EXPECT_EQ(FormatHexBytes(bytes), "0a ff 00");
    EXPECT_EQ(FormatHexBytes({}), "");
}

TEST(HexBytes, DumpsOnOneLineOrInRows)
{
    const uint8_t bytes[] = {'A', 'B', 'C', 'D', 0x01, 0x7F};
    EXPECT_EQ(Dump(bytes, 2, "t", 0), "t: [41 42]\n");
    EXPECT_EQ(Dump(bytes, 0, nullptr, 0), "[]\n");
    EXPECT_EQ(Dump(nullptr, 4, nullptr, 0), "[NULL buffer]\n");

    // Dashes fill the header to the width of a full row: 17 characters and 7 dashes match the 24
    // of the first row.
    EXPECT_EQ(Dump(bytes, 6, "x", 4), "--- x (6 bytes): -------\n"
                                      "0000: ABCD [41 42 43 44]\n"
                                      "0004: ..   [01 7f]\n");
    EXPECT_EQ(Dump(bytes, 4, nullptr, 4), "---  (4 bytes): --------\n"
                                          "0000: ABCD [41 42 43 44]\n");
    // The 200-character title is dropped as if it were null.
    EXPECT_EQ(Dump(nullptr, 4, std::string(200, 't').c_str(), 2), "---  (4 bytes): \nNULL buffer\n");
}

} // namespace
} // namespace ostrum
