#pragma once

#include "ostrum/base/FourCC.h"
#include "ostrum/message/Message.h"

#include <cstdint>

/// Several Messages sent as one: a batch is a Message with the what code "!Pc=" whose field "!SnKy" holds the batched
/// Messages in order. A batch of one is the message itself.
namespace ostrum
{

inline constexpr uint32_t kBatchMessageWhat = FourCC("!Pc=");
inline constexpr const char* kBatchMessagesField = "!SnKy";

/// Adds `message` to `batch`, at the end or, with `prepend`, at the front. An empty `batch` becomes `message` itself;
/// a batch that is not yet a batch Message is wrapped into a new one together with `message`. On failure ("Out of
/// Memory", or the failure of adding the message) `batch` refers to what it did before; a failure while adding to an
/// existing batch Message leaves in it whatever that add leaves. The caller owns the batch Message.
[[nodiscard]] status_t AssembleBatchMessage(MessageRef& batch, const MessageRef& message, bool prepend = false);

} // namespace ostrum
