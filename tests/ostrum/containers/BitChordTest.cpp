/*
 * Checks how a fixed-size bit set lays its bits out in words and bytes, that an index past its end
 * fails an assertion, and how a bitwise operator is picked by number.
 */
#include "ostrum/containers/BitChord.h"

#include "ostrum/containers/BitwiseOperator.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace containers_test
{
namespace
{

struct MeterRoles
{
};
struct AddressFlags
{
};

TEST(BitChord, EachBitLivesInItsOwnWordAndByte)
{
    ostrum::BitChord<256, MeterRoles> roles;
    EXPECT_FALSE(roles.AreAnyBitsSet());
    roles.SetBit(255);
    EXPECT_TRUE(roles.AreAnyBitsSet());
    // Bit 255 is bit 31 of word 7 (7 * 32 + 31) and bit 7 of byte 31 (31 * 8 + 7).
    EXPECT_EQ(roles.GetWord(7), 0x80000000u);
    EXPECT_EQ(roles.GetByte(31), 0x80u);
    for (uint32_t bit = 0; bit < 255; ++bit)
        ASSERT_FALSE(roles.IsBitSet(bit)) << bit;
    roles.ClearBit(255);
    EXPECT_FALSE(roles.AreAnyBitsSet());

    ostrum::BitChord<19, AddressFlags> flags{0, 9, 16, 18};
    // Bits 0, 9, 16 and 18 add up to 0x1 + 0x200 + 0x10000 + 0x40000.
    EXPECT_EQ(flags.GetFirstWord(), 0x50201u);
    EXPECT_EQ(flags.GetByte(0), 0x01u);
    EXPECT_EQ(flags.GetByte(1), 0x02u);
    EXPECT_EQ(flags.GetByte(2), 0x05u);
    flags.ClearBit(9);
    EXPECT_FALSE(flags.IsBitSet(9));
    EXPECT_TRUE(flags.IsBitSet(16));
    EXPECT_EQ(flags, (ostrum::BitChord<19, AddressFlags>{0, 16, 18}));
    static_assert(sizeof(flags) == sizeof(uint32_t));
}

TEST(BitChordDeathTest, ABitOrByteBeyondTheSetFailsAnAssertion)
{
    ostrum::BitChord<256, MeterRoles> roles;
    EXPECT_DEATH(roles.SetBit(256), "");
    EXPECT_DEATH(roles.ClearBit(256), "");
    EXPECT_DEATH((void)roles.IsBitSet(1000), "");
    ostrum::BitChord<19, AddressFlags> flags;
    EXPECT_DEATH(flags.SetBit(19), "");
    // Nineteen bits take bytes 0 to 2, so byte 3 is refused although the 32-bit word has room for
    // it.
    EXPECT_DEATH((void)flags.GetByte(3), "");
}

TEST(BitwiseOperator, CombinesAValueWithItsMaskByCode)
{
    struct Case
    {
        uint8_t code;
        uint32_t expected;
    };
    // With 12 = 1100 and 10 = 1010, code 1 ands to 1000, 2 ors to 1110 and 3 xors to 0110; 4 to 6
    // invert these, while 0, 7 and 255 give the value unchanged.
    constexpr Case kCases[] = {
        {0, 12u}, {1, 8u}, {2, 14u}, {3, 6u}, {4, ~8u}, {5, ~14u}, {6, ~6u}, {7, 12u}, {255, 12u},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(ostrum::ApplyBitwiseOperator(c.code, 12, 10), c.expected) << int(c.code);
}

} // namespace
} // namespace containers_test
