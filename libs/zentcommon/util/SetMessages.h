#pragma once

#include "ostrum/base/Status.h"
#include "ostrum/containers/Queue.h"
#include "ostrum/containers/Ref.h"
#include "ostrum/message/Message.h"
#include "zentcommon/UsingOstrum.h"
#include "zentcommon/controlpoints/sets/IControlPointAddressSet.h"
#include "zentcommon/controlpoints/sets/IControlPointValueSet.h"

#include <cstdint>

/// Sets inside request and reply Messages, and requests of bounded size. A request carries its address set as the
/// archive Message "a", its value set as the archive "v" and a non-zero flags word as the int32 "flags". Sets read
/// back from a reply come from the set factories' pools. None of these keeps state between calls; the thread that
/// owns the sets calls them.
namespace zentcommon
{

/// A new pooled Message with the what code and those fields, in that order; null after the out-of-memory warning,
/// or when a set does not archive or a field cannot be added.
MessageRef SaveSetsToMessage(uint32_t what, const IControlPointAddressSet* addresses,
                             const IControlPointValueSet* values, int32_t flags);

/// The set archived as item `index` of the field (null: "a" or "v"), rebuilt as the class its what code names; null
/// when the field, the item or a readable archive is missing.
Ref<IControlPointAddressSet> GetAddressSetFromMessage(const Message& message, uint32_t index,
                                                      const char* fieldName = nullptr);
Ref<IControlPointValueSet> GetValueSetFromMessage(const Message& message, uint32_t index,
                                                  const char* fieldName = nullptr);

/// Appends to `pieces` sets that together hold the addresses of `set` in its order, each with at most
/// `maxPerPiece`; a null set gives none. A set that fits (an empty one, or a block too large to count, included) is
/// appended itself, as are pieces that fit of a structured set; a list is cut into
/// runs; a block is cut along its widest component ("Error" when no component spans three values); any other set is
/// copied into lists. "Bad Argument" for a maximum of 0 with a non-empty set; on failure the pieces appended so far
/// stay.
[[nodiscard]] status_t SplitAddressSet(const ConstRef<IControlPointAddressSet>& set,
                                       Queue<ConstRef<IControlPointAddressSet>>& pieces, uint32_t maxPerPiece);

} // namespace zentcommon
