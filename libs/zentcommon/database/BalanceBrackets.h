#pragma once

#include "ostrum/text/String.h"
#include "zentcommon/UsingOstrum.h"

/// Descriptions put names and commands between square brackets; balancing the brackets inside keeps those delimiters
/// unambiguous. Any thread.
namespace zentcommon
{

/// The text with as few '[' put in front and ']' appended as make every ']' close an earlier '[' and leave none
/// open: "a]b" gives "[a]b", "[[x" gives "[[x]]", "]x[" gives "[]x[]". A balanced text comes back unchanged.
String BalanceBrackets(const String& text);

} // namespace zentcommon
