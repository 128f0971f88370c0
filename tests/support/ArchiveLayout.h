#pragma once

#include "ostrum/base/FourCC.h"
#include "ostrum/message/Message.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace zentcommon::testing
{

/// A field as an archive lays it out: name, type code and number of items, in field order.
struct FieldShape
{
    std::string name;
    uint32_t typeCode;
    uint32_t numItems;

    bool operator==(const FieldShape&) const = default;
};

inline void PrintTo(const FieldShape& field, std::ostream* out)
{
    *out << field.name << ':' << ostrum::FourCCToText(field.typeCode).data() << 'x' << field.numItems;
}

inline std::vector<FieldShape> LayoutOf(const ostrum::Message& archive)
{
    std::vector<FieldShape> fields;
    for (ostrum::MessageFieldIterator it(archive); it.HasData(); it.Advance())
        fields.push_back(
            {std::string(it.GetFieldName().View()), it.GetField().TypeCode(), it.GetField().GetNumItems()});
    return fields;
}

} // namespace zentcommon::testing
