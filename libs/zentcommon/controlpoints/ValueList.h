#pragma once

#include "ostrum/base/ByteReader.h"
#include "ostrum/base/ByteWriter.h"
#include "ostrum/base/Status.h"
#include "ostrum/containers/Queue.h"
#include "zentcommon/UsingOstrum.h"
#include "zentcommon/controlpoints/ControlPointValue.h"
#include "zentcommon/controlpoints/ValueReadContext.h"
#include "zentcommon/controlpoints/sets/IControlPointValueSet.h"

#include <cstdint>

/// The value-list form in which runs of values travel: a uint32 count N, then the values in order, each in its own
/// byte form, where a value identical to the one before it (same extras, equal) shrinks to a repeat byte 0x80 + k
/// that stands for k + 1 more copies. A value's header never has bit 0x80, so that bit alone tells the two apart.
/// Stateless; the set must not change between sizing and writing.
namespace zentcommon
{

/// The exact number of bytes that FlattenValueList writes: 4 when the set gives no size or no cursor.
uint32_t ValueListFlattenedSize(const IControlPointValueSet& set);

/// Writes the set's values, at most its size, as a value list, and answers the bytes written. A set that gives no
/// size or no cursor is written as the count 0. A cursor that ends early leaves the count as announced, which no
/// reader accepts.
uint32_t FlattenValueList(const IControlPointValueSet& set, ByteWriter& out);

/// The same for a plain list of values: all of them.
uint32_t ValueListFlattenedSize(const Queue<ControlPointValue>& values);
uint32_t FlattenValueList(const Queue<ControlPointValue>& values, ByteWriter& out);

/// Appends the values of one value list to `values`. Fewer than 4 bytes hold no list and succeed. "Bad Data" for a
/// list with fewer or more values than its count, a repeat byte before any value or past the count, and for a count
/// that the following bytes could not hold even as repeat bytes; then the queue keeps the entries it grew by, those
/// not read unset. A value that cannot be read gives its own status.
[[nodiscard]] status_t UnflattenValueList(Queue<ControlPointValue>& values, const uint8_t* bytes, uint32_t numBytes);

/// As above, reading to the end of `in`, within the limits of an outer read that has already taken its levels and
/// budget.
[[nodiscard]] status_t UnflattenValueList(Queue<ControlPointValue>& values, ByteReader& in, ValueReadContext& context);

} // namespace zentcommon
