#pragma once

#include "ostrum/message/Message.h"

/// Messages that travel with a compressed copy of themselves in the raw-data field "_zlib": one independent block of
/// the zlib codec holding the flattened inner Message.
namespace ostrum
{

inline constexpr const char* kCompressedMessageField = "_zlib";

/// The inner Message, with the outer one's what code; the given Message itself when it has no "_zlib" data; null
/// for a null Message, a block that cannot be expanded or read, or a lack of memory. Uses the calling thread's codec.
[[nodiscard]] MessageRef InflateMessage(const MessageRef& message);

/// The same for a Message that is only read, such as the value of a control point.
[[nodiscard]] ConstRef<Message> InflateMessage(const ConstRef<Message>& message);

} // namespace ostrum
