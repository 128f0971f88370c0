#pragma once

#include "ostrum/base/Compiler.h"

#include <cstdarg>
#include <cstddef>
#include <span>

namespace ostrum
{

/// snprintf that gives the same text on every platform and under every locale: a full stop as decimal point, exact
/// ties rounded to even, "inf" and "nan". It allocates nothing and never writes through an argument ("%n" is printed
/// as it stands, like any unknown conversion). Width and precision are limited to 400, and "%#g" drops its zeros.
///
/// Returns the length of the whole text; `out` receives as much of it as fits and, unless empty, a zero byte.
size_t FormatText(std::span<char> out, const char* format, ...) OSTRUM_PRINTF_FORMAT(2, 3);

/// Leaves `arguments` unread, so the caller may format them again.
size_t FormatTextV(std::span<char> out, const char* format, va_list arguments);

} // namespace ostrum
