#pragma once

#include <cstdint>
#include <string_view>

/// Numbers from text, the same on every platform and under every locale. None of these can fail: they read the number
/// that the text begins with, ignore what follows, and give 0 where there is none. For the way back see FormatText.h.
namespace ostrum
{

/// Like atoi: white space, an optional sign, decimal digits. A number that does not fit gives the nearest that does.
int32_t ParseInt32(std::string_view text);
int64_t ParseInt64(std::string_view text);

/// Like atof with a full stop: white space, an optional sign, then a decimal number with an optional exponent, or
/// "inf". Too large a number gives an infinity. Never NaN, and "0x" does not make a number hexadecimal.
double ParseDouble(std::string_view text);

/// Each leading '-' toggles the sign, nothing else is skipped, and too large a number wraps around.
int64_t StringToInt64(std::string_view text);

} // namespace ostrum
