#pragma once

#include "ostrum/base/Assert.h"

#include <cstdint>
#include <initializer_list>

namespace ostrum
{

/// A fixed set of NumBits flag bits in 32-bit words, all clear at first. Tag only keeps unrelated flag families apart.
/// Bit i is bit (i mod 32) of word (i div 32); byte k is bits 8k to 8k + 7. A bit or byte number beyond the set is a
/// fatal assertion: callers keep to the range. Plain data without a lock; its owner serialises access.
template <uint32_t NumBits, typename Tag = void>
class BitChord
{
public:
    static_assert(NumBits > 0);
    static constexpr uint32_t kNumBits = NumBits;
    static constexpr uint32_t kNumWords = (NumBits + 31) / 32;
    static constexpr uint32_t kNumBytes = (NumBits + 7) / 8;

    constexpr BitChord() = default;

    /// Sets the listed bits.
    constexpr BitChord(std::initializer_list<uint32_t> bits)
    {
        for (const uint32_t bit : bits)
            SetBit(bit);
    }

    constexpr bool IsBitSet(uint32_t whichBit) const
    {
        OSTRUM_ASSERT(whichBit < NumBits, "BitChord::IsBitSet:  whichBit was out of range!\n");
        return (mWords[whichBit / 32] & MaskOf(whichBit)) != 0;
    }

    constexpr void SetBit(uint32_t whichBit)
    {
        OSTRUM_ASSERT(whichBit < NumBits, "BitChord::SetBit:  whichBit was out of range!\n");
        mWords[whichBit / 32] |= MaskOf(whichBit);
    }

    constexpr void ClearBit(uint32_t whichBit)
    {
        OSTRUM_ASSERT(whichBit < NumBits, "BitChord::ClearBit:  whichBit was out of range!\n");
        mWords[whichBit / 32] &= ~MaskOf(whichBit);
    }

    constexpr uint8_t GetByte(uint32_t whichByte) const
    {
        OSTRUM_ASSERT(whichByte < kNumBytes, "BitChord::GetByte:  whichByte was out of range!\n");
        return static_cast<uint8_t>(mWords[whichByte / 4] >> (8 * (whichByte % 4)));
    }

    /// Bits 32 x whichWord to 32 x whichWord + 31 as a mask.
    constexpr uint32_t GetWord(uint32_t whichWord) const
    {
        OSTRUM_ASSERT(whichWord < kNumWords, "BitChord::GetWord:  whichWord was out of range!\n");
        return mWords[whichWord];
    }

    /// Bits 0 to 31 as a mask.
    constexpr uint32_t GetFirstWord() const { return mWords[0]; }

    constexpr bool AreAnyBitsSet() const
    {
        for (const uint32_t word : mWords)
        {
            if (word != 0)
                return true;
        }
        return false;
    }

    constexpr bool operator==(const BitChord&) const = default;

private:
    static constexpr uint32_t MaskOf(uint32_t whichBit) { return uint32_t(1) << (whichBit % 32); }

    uint32_t mWords[kNumWords]{};
};

} // namespace ostrum
