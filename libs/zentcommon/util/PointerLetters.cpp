/*
 * Writes an address as sixteen letters of four bits each and reads such text back; both loops take
 * the bytes lowest first, so a change of order must be made in both.
 */
#include "zentcommon/util/PointerLetters.h"

#include <array>

namespace zentcommon
{

namespace
{

constexpr uint32_t kNumLetters = 16;

}

String PointerToLetters(const void* pointer)
{
    uint64_t value = reinterpret_cast<uintptr_t>(pointer);
    std::array<char, kNumLetters + 1> letters{};
    for (uint32_t i = 0; i < kNumLetters; i += 2, value >>= 8)
    {
        // Byte 0x3A becomes "KD": 10 is 'K', 3 is 'D'.
        letters[i] = static_cast<char>('A' + (value & 0xF));
        letters[i + 1] = static_cast<char>('A' + (value >> 4 & 0xF));
    }
    return String(letters.data());
}

uintptr_t LettersToPointer(const String& letters)
{
    if (letters.Length() < kNumLetters)
        return 0;
    uint64_t value = 0;
    for (uint32_t byte = 0; byte < kNumLetters / 2; ++byte)
    {
        // Unsigned wrapping and the & 0xF below turn a character outside 'A' to 'P' into some
        // value from 0 to 15.
        const uint32_t low = static_cast<uint8_t>(letters[2 * byte]) - uint32_t{'A'};
        const uint32_t high = static_cast<uint8_t>(letters[2 * byte + 1]) - uint32_t{'A'};
        value |= uint64_t{(low & 0xF) | (high & 0xF) << 4} << (8 * byte);
    }
    return static_cast<uintptr_t>(value);
}

} // namespace zentcommon
