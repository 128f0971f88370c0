/*
 * Lets gtest print both record types readably in failed comparisons; it finds these functions by
 * argument-dependent lookup.
 */
#pragma once

#include "zentcommon/catalogue/ControlPointAddressInfo.h"
#include "zentcommon/controlpoints/ControlPointValue.h"

#include <ostream>

namespace zentcommon
{

// Streams text as a C string, so it must not be null.
inline void PrintTo(const DefaultValueData& data, std::ostream* out)
{
    *out << "{kind " << static_cast<int>(data.kind) << ", " << data.integer << ", " << data.real << ", \"" << data.text
         << "\"}";
}

// Widening with int{} prints the small fields as numbers, not characters; a null default prints as
// none.
inline void PrintTo(const ControlPointAddressInfo& info, std::ostream* out)
{
    *out << "{WinType " << info.WinType << ", setP " << info.setP << ", synP " << info.synP << ", Flags "
         << info.Flags.GetFirstWord() << ", IsolateCat " << info.IsolateCat[0] << '+' << info.IsolateCat[1]
         << ", IsolateIdx " << int{info.IsolateIdx} << ", NumTokens " << int{info.NumTokens} << ", ValueCat "
         << info.ValueCat << ", default " << (info.DefaultVal ? info.DefaultVal->ToString().GetCharacters() : "none")
         << '}';
}

} // namespace zentcommon
