#pragma once

#include <cstdint>

namespace ostrum
{

/// A node of a tree of data that query filters may be asked about beside a Message. Filters only count its children;
/// the tree itself belongs to whoever passes the node.
class DataNode
{
public:
    virtual ~DataNode() = default;

    virtual uint32_t GetNumChildren() const = 0;

protected:
    DataNode() = default;
    DataNode(const DataNode&) = default;
    DataNode& operator=(const DataNode&) = default;
};

} // namespace ostrum
