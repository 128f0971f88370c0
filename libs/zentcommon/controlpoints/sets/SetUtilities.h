#pragma once

#include "ostrum/base/Status.h"
#include "ostrum/containers/Queue.h"
#include "ostrum/containers/Ref.h"
#include "ostrum/message/Message.h"
#include "zentcommon/UsingOstrum.h"
#include "zentcommon/controlpoints/ControlPointValue.h"
#include "zentcommon/controlpoints/sets/IControlPointAddressSet.h"
#include "zentcommon/controlpoints/sets/IControlPointValueSet.h"
#include "zentcommon/controlpoints/sets/TableSets.h"

#include <cstdint>

/// What the gateways do with sets: carry them in request messages and take them back out, merge the address sets of
/// a batch, store pairs in a table, split a set into pieces the peer accepts, and compact a set into blocks of
/// neighbouring addresses that share a value. None of them keeps state or takes a lock; new sets come from the
/// factories' pools. They know the set classes they work on by class, not by type code, since other classes share
/// the codes; any other class is handled through its cursor.
namespace zentcommon
{

/// A pooled request Message with what code `what`: the address set's archive as Message field "a", the value set's as
/// "v" (either left out when null), and `flags` as int32 field "flags" unless it is 0. Null when a set cannot be
/// archived or a field cannot be added.
MessageRef SaveSetsToMessage(uint32_t what, const IControlPointAddressSet* addresses,
                             const IControlPointValueSet* values, uint32_t flags);

/// The set restored from item `index` of the Message field `fieldName` ("a" or "v" when null); null when the item is
/// missing or the factory cannot restore it.
Ref<IControlPointAddressSet> GetAddressSetFromMessage(const Message& message, uint32_t index = 0,
                                                      const char* fieldName = nullptr);
Ref<IControlPointValueSet> GetValueSetFromMessage(const Message& message, uint32_t index = 0,
                                                  const char* fieldName = nullptr);

/// Makes `accumulator` deliver its own addresses and then those of `added`: single addresses and lists join into a
/// list, other sets into a multi set. Either set may be changed in place, and `accumulator` may become `added`, which
/// the caller hands over.
[[nodiscard]] status_t AccumulateAddressSet(Ref<IControlPointAddressSet>& accumulator,
                                            const Ref<IControlPointAddressSet>& added);

/// Puts the pairs of the two sets into `table`, at most `maxPairs` of them (UINT32_MAX for all); a present address
/// takes the new value. Stops at the end of either set.
[[nodiscard]] status_t PutAddressesAndValuesIntoTable(const IControlPointAddressSet& addresses,
                                                      const IControlPointValueSet& values,
                                                      AddressTable<ControlPointValue>& table, uint32_t maxPairs);

/// Appends to `pieces` sets of at most `maxPerPiece` addresses each that together deliver the addresses of `set`:
/// the set or its subsets themselves where they fit, blocks and indexed blocks cut along their widest component, any
/// other set copied into lists in its order. "Bad Argument" for a maximum of 0, "Error" for a block or indexed block
/// that cannot be cut small enough; the pieces appended until then stay.
[[nodiscard]] status_t SplitAddressSet(const Ref<IControlPointAddressSet>& set,
                                       Queue<Ref<IControlPointAddressSet>>& pieces, uint32_t maxPerPiece);

/// Rebuilds the pairs of `addresses` and `values` (null: every address with the unset value) as blocks of
/// neighbouring addresses that share a value, and the addresses left alone as one list after them. The pairs come out
/// grouped by value and, within a value, in address order; `valuesOut` (may be null) pairs with `addressesOut`.
[[nodiscard]] status_t CompactAddressAndValueSets(const IControlPointAddressSet& addresses,
                                                  const IControlPointValueSet* values,
                                                  Ref<IControlPointAddressSet>& addressesOut,
                                                  Ref<IControlPointValueSet>* valuesOut);

/// The addresses of `set` compacted into blocks; null on failure.
Ref<IControlPointAddressSet> CompactAddressSet(const IControlPointAddressSet& set);

} // namespace zentcommon
