#pragma once

#include <cstdint>

namespace ostrum
{

/// How a numeric filter combines a value with its mask before it compares. The codes travel in archived filters.
enum class BitwiseOperator : uint8_t
{
    None = 0,
    And = 1,
    Or = 2,
    Xor = 3,
    Nand = 4,
    Nor = 5,
    Xnor = 6,
};

/// `value` combined with `mask` by the operator with code `operatorCode`; any unknown code leaves `value` as it is.
constexpr uint32_t ApplyBitwiseOperator(uint8_t operatorCode, uint32_t value, uint32_t mask)
{
    switch (static_cast<BitwiseOperator>(operatorCode))
    {
        case BitwiseOperator::None: return value;
        case BitwiseOperator::And: return value & mask;
        case BitwiseOperator::Or: return value | mask;
        case BitwiseOperator::Xor: return value ^ mask;
        case BitwiseOperator::Nand: return ~(value & mask);
        case BitwiseOperator::Nor: return ~(value | mask);
        case BitwiseOperator::Xnor: return ~(value ^ mask);
    }
    return value;
}

} // namespace ostrum
