#pragma once

#include <cstdint>
#include <string_view>

namespace ostrum
{

/// The number that a text begins with, times 10 to the power `decimals`, cut towards zero. It reads what ParseDouble
/// reads (white space, an optional sign, a decimal number with an optional exponent, or "inf"), but from the digits
/// themselves, so "2.01" with 3 decimals is exactly 2010, which a double times 1000 would miss. A result that does
/// not fit stops at the int64 limits; text without a number, "nan" included, gives 0. No allocation, any thread.
int64_t ParseScaledDecimal(std::string_view text, uint32_t decimals);

} // namespace ostrum
