#pragma once

#include "ostrum/matching/QueryFilter.h"
#include "ostrum/message/ByteBuffer.h"
#include "ostrum/message/Message.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ostrum
{

inline bool Verdict(const QueryFilter& filter, const Message& message, const DataNode* node = nullptr)
{
    return filter.Matches(ConstRef<Message>(&message, false), node);
}

/// A pooled copy of the bytes, read-only.
inline ConstByteBufferRef ConstBytes(uint32_t numBytes, const void* bytes = nullptr)
{
    return ConstByteBufferRef(ObtainByteBuffer(numBytes, static_cast<const uint8_t*>(bytes)));
}

/// The archive that the filter saves.
inline Message SavedArchive(const QueryFilter& filter)
{
    Message archive;
    EXPECT_EQ(filter.SaveToArchive(archive), kSuccess);
    return archive;
}

/// The field names in their order.
inline std::vector<std::string> FieldNames(const Message& message)
{
    std::vector<std::string> names;
    for (MessageFieldIterator it(message); it.HasData(); it.Advance())
        names.emplace_back(it.GetFieldName().GetCharacters());
    return names;
}

class FixedChildCount final : public DataNode
{
public:
    explicit FixedChildCount(uint32_t count) : mCount(count) {}
    uint32_t GetNumChildren() const override { return mCount; }

private:
    uint32_t mCount;
};

} // namespace ostrum
