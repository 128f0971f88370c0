/*
 * Checks the 32-bit and 64-bit hashes against a table of known values. Each row hashes the first
 * bytes of one counting pattern, copied to eight different offsets, so that neither the alignment
 * nor the bytes around the input may change the result. Two last checks leave the seed out.
 */
#include "ostrum/base/Hashing.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <numeric>

namespace ostrum
{
namespace
{

/// Values worked out apart from this code, over the first `count` bytes of 01 02 03 ... 1f.
struct KnownHash
{
    // At most 31, the length of the pattern that the test copies from.
    size_t count;
    uint32_t seed;
    uint32_t hash32;
    uint64_t hash64;
};

// The empty input appears with a zero and a non-zero seed, since the seed alone then decides the
// result.
constexpr KnownHash kKnownHashes[] = {
    {0, 0, 0x00000000, 0x0000000000000000},           {0, 0x9747b28c, 0x106e08d9, 0x8397626cd6895052},
    {1, 0x9747b28c, 0x7d9b4a21, 0x27b3a7a2a59c8fa5},  {2, 0, 0x281c8461, 0xb11903e4788b0a3c},
    {3, 0, 0x3aa63325, 0xf187641bcbc5b011},           {4, 0, 0x58b0301e, 0xf85cff3275df7618},
    {5, 0, 0xf6e6e31e, 0x44e3d09e0b26e99f},           {7, 0x9747b28c, 0xe08168c9, 0x3cbe008148e7aa13},
    {8, 0, 0x317752be, 0x88b2a580354486b7},           {9, 0, 0x03e1a5b5, 0x7809ad84418c420a},
    {15, 0x9747b28c, 0x2792b3ed, 0xe091a8dd6ee05c75}, {16, 0, 0xb2f7a25b, 0x90285e3bad6bcddb},
    {31, 0, 0xd7069136, 0xe0891df5e1f535d0},          {31, 0x9747b28c, 0x75d590a5, 0x3f05f4b32b0b5a3c},
};

TEST(Hashing, GivesTheKnownValuesAtEveryAlignment)
{
    std::array<uint8_t, 31> pattern;
    std::iota(pattern.begin(), pattern.end(), uint8_t{1});
    for (const KnownHash& known : kKnownHashes)
        for (size_t offset = 0; offset < 8; ++offset)
        {
            // Aligned to 8, so that `offset` is also the address's remainder modulo 8. The
            // furthest copy ends at 7 + 31 = 38 bytes, within the 48.
            alignas(8) std::array<uint8_t, 48> buffer{};
            std::memcpy(buffer.data() + offset, pattern.data(), known.count);
            EXPECT_EQ(HashBytes(buffer.data() + offset, known.count, known.seed), known.hash32)
                << known.count << " bytes at offset " << offset;
            EXPECT_EQ(HashBytes64(buffer.data() + offset, known.count, known.seed), known.hash64)
                << known.count << " bytes at offset " << offset;
        }
    EXPECT_EQ(HashBytes("hello", 5), 0xe56129cbu);
    EXPECT_EQ(HashBytes64("hello", 5), 0x1e68d17c457bf117u);
}

} // namespace
} // namespace ostrum
