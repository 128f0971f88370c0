#pragma once

#include "zentcommon/catalogue/ControlPointAddressInfo.h"

#include <ostream>

namespace zentcommon
{

inline void PrintTo(const DefaultValueSpec& spec, std::ostream* out)
{
    *out << "{kind " << static_cast<int>(spec.kind) << ", " << spec.integer << ", " << spec.real << ", \"" << spec.text
         << "\"}";
}

inline void PrintTo(const ControlPointAddressInfo& info, std::ostream* out)
{
    *out << "{WinType " << info.WinType << ", setP " << info.setP << ", synP " << info.synP << ", Flags "
         << info.Flags.GetFirstWord() << ", IsolateCat " << info.IsolateCat[0] << '+' << info.IsolateCat[1]
         << ", IsolateIdx " << int{info.IsolateIdx} << ", NumTokens " << int{info.NumTokens} << ", ValueCat "
         << info.ValueCat << ", default ";
    PrintTo(info.DefaultSpec, out);
    *out << '}';
}

} // namespace zentcommon
