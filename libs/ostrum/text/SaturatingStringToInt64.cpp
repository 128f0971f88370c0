/*
 * Counts the leading '-' characters, then adds up the digits with the sign already applied to
 * each, so that a negative number can reach the int64 minimum and stops there.
 */
#include "ostrum/text/SaturatingStringToInt64.h"

#include "ostrum/base/Arithmetic.h"

#include <algorithm>

namespace ostrum
{

int64_t SaturatingStringToInt64(std::string_view text)
{
    const size_t numSigns = std::min(text.find_first_not_of('-'), text.size());
    const int64_t sign = numSigns % 2 == 1 ? -1 : 1;
    const std::string_view rest = text.substr(numSigns);
    int64_t value = 0;
    for (const char digit : rest.substr(0, rest.find_first_not_of("0123456789")))
        value = SaturatingAdd(SaturatingMultiply(value, 10), sign * (digit - '0'));
    return value;
}

} // namespace ostrum
