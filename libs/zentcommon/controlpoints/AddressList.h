#pragma once

#include "ostrum/base/Status.h"
#include "ostrum/containers/Queue.h"
#include "ostrum/message/Message.h"
#include "zentcommon/UsingOstrum.h"
#include "zentcommon/controlpoints/ControlPointAddress.h"

#include <cstddef>
#include <cstdint>

/// The address-list form in which address sets travel: a uint32 count N, then N addresses of 16 bytes, each its eight
/// int16 components in order, all little-endian. 4 + 16 × N bytes; anything after the N addresses is ignored.
/// Messages carry address lists as the items of the raw-data field "a_n".
namespace zentcommon
{

inline constexpr size_t kAddressListHeaderSize = 4;
inline constexpr size_t kFlattenedAddressSize = 16;

/// Appends the addresses of one address list to `addresses`. Fewer than 4 bytes hold no list and append nothing.
/// "Bad Data" when the bytes are fewer than the count says and "Out of Memory" when the queue cannot grow; either
/// way the queue is unchanged.
[[nodiscard]] status_t AppendFlattenedAddresses(Queue<ControlPointAddress>& addresses, const uint8_t* bytes,
                                                size_t size);

/// Appends the addresses of every item of the raw-data field "a_n", in item order, and stops at the first item that
/// is missing. Items of fewer than 4 bytes are skipped. "Bad Data" or "Out of Memory" as above, at once: the
/// addresses of the earlier items stay appended.
[[nodiscard]] status_t GetAddressesFromMessage(Queue<ControlPointAddress>& addresses, const Message& message);

} // namespace zentcommon
