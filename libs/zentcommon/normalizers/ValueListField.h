#pragma once

#include "ostrum/base/Status.h"
#include "ostrum/containers/Queue.h"
#include "ostrum/message/Message.h"
#include "ostrum/text/String.h"
#include "zentcommon/UsingOstrum.h"
#include "zentcommon/controlpoints/ControlPointValue.h"

#include <cstdint>

/// Normaliser archives carry runs of values as items of the value-list form under its type code 'cvi1'.
namespace zentcommon
{

/// Appends one 'cvi1' item holding `values`, unset ones included.
[[nodiscard]] status_t AddValueListItem(Message& archive, const String& name, const Queue<ControlPointValue>& values);

/// Replaces `values` with those of item `index`. False, with `values` empty, when the item is missing, of another
/// type or not a readable list.
bool FindValueListItem(const Message& archive, const String& name, uint32_t index, Queue<ControlPointValue>& values);

} // namespace zentcommon
