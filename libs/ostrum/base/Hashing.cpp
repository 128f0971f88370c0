/*
 * Hashes bytes a word at a time: each block is mixed on its own and folded into the running hash,
 * then come the left-over bytes, fewer than a word, and a final scramble.
 */
#include "ostrum/base/Hashing.h"

#include "ostrum/base/ByteOrder.h"

namespace ostrum
{
namespace
{

/// The last, incomplete block as a little-endian number.
template <typename Word>
Word LoadTail(const uint8_t* bytes, size_t count)
{
    Word tail = 0;
    // The bytes 01 02 give 0x0201. Widening to Word before the shift keeps the upper bytes of a
    // 64-bit tail.
    for (size_t i = 0; i < count; ++i)
        tail |= Word{bytes[i]} << (8 * i);
    return tail;
}

template <typename Word, Word multiplier, int shift>
Word MixBlock(const uint8_t* bytes)
{
    const Word block = LoadLittleEndian<Word>(bytes) * multiplier;
    return (block ^ block >> shift) * multiplier;
}

} // namespace

uint32_t HashBytes(const void* bytes, size_t count, uint32_t seed)
{
    constexpr uint32_t kMultiplier = 0x5bd1e995;
    const auto* next = static_cast<const uint8_t*>(bytes);

    uint32_t hash = seed ^ static_cast<uint32_t>(count);
    // Multiplies the hash before the XOR, whereas HashBytes64 multiplies after it; swapping the
    // order would change the results.
    for (; count >= sizeof hash; count -= sizeof hash, next += sizeof hash)
        hash = (hash * kMultiplier) ^ MixBlock<uint32_t, kMultiplier, 24>(next);
    if (count > 0)
        hash = (hash ^ LoadTail<uint32_t>(next, count)) * kMultiplier;

    hash = (hash ^ hash >> 13) * kMultiplier;
    return hash ^ hash >> 15;
}

uint64_t HashBytes64(const void* bytes, size_t count, uint32_t seed)
{
    constexpr uint64_t kMultiplier = 0xc6a4a7935bd1e995;
    constexpr int kShift = 47;
    const auto* next = static_cast<const uint8_t*>(bytes);

    uint64_t hash = seed ^ (count * kMultiplier);
    for (; count >= sizeof hash; count -= sizeof hash, next += sizeof hash)
        hash = (hash ^ MixBlock<uint64_t, kMultiplier, kShift>(next)) * kMultiplier;
    // Skipped when nothing is left over, since even a zero tail would multiply the hash once more.
    if (count > 0)
        hash = (hash ^ LoadTail<uint64_t>(next, count)) * kMultiplier;

    hash = (hash ^ hash >> kShift) * kMultiplier;
    return hash ^ hash >> kShift;
}

} // namespace ostrum
