#pragma once

#include "ostrum/text/String.h"

#include <ostream>

namespace ostrum
{

/// Shows a String in test failures as its text between quotes.
inline void PrintTo(const String& text, std::ostream* out)
{
    *out << '\'' << text.View() << '\'';
}

} // namespace ostrum
