/*
 * Reduces the map of interface indexes to a set of its names.
 */
#include "support/Isolation.h"

namespace support
{

std::set<std::string> VisibleInterfaces()
{
    std::set<std::string> names;
    for (const auto& [name, index] : InterfaceIndexes())
        names.insert(name);
    return names;
}

} // namespace support
