#pragma once

#include "ostrum/base/ByteWriter.h"
#include "ostrum/message/Message.h"
#include "support/Bytes.h"
#include "support/StatusMatchers.h"

#include <gtest/gtest.h>

namespace support
{

/// The flattened form of anything with FlattenedSize() and Flatten(ByteWriter&). Fails the test unless
/// the writer succeeds and fills exactly the size the object promised.
template <typename Flattenable>
Bytes Flattened(const Flattenable& object)
{
    Bytes bytes(object.FlattenedSize());
    ostrum::ByteWriter out(bytes.data(), bytes.size());
    object.Flatten(out);
    EXPECT_OK(out.GetStatus());
    EXPECT_EQ(out.GetPosition(), bytes.size());
    return bytes;
}

/// The Message as a peer reads it: flattened and read back. Fails the test unless both directions succeed.
inline ostrum::Message Reflattened(const ostrum::Message& message)
{
    const Bytes bytes = Flattened(message);
    ostrum::Message copy;
    EXPECT_OK(copy.Unflatten(bytes.data(), static_cast<uint32_t>(bytes.size())));
    return copy;
}

} // namespace support
