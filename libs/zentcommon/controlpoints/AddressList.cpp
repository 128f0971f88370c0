/*
 * Unpacks address lists from raw bytes onto the end of a queue. The message reader hands each raw
 * item to the single-list parser, which settles count and capacity before its first append. A
 * failing item therefore adds nothing of its own, while the addresses of earlier items remain.
 */
#include "zentcommon/controlpoints/AddressList.h"

#include "ostrum/base/ByteReader.h"
#include "ostrum/message/TypeCodes.h"

namespace zentcommon
{

status_t AppendFlattenedAddresses(Queue<ControlPointAddress>& addresses, const uint8_t* bytes, size_t size)
{
    if (size < kAddressListHeaderSize)
        return kSuccess;
    ByteReader reader(bytes, size);
    uint32_t count = 0;
    OSTRUM_RETURN_ON_ERROR(reader.ReadCount(count, kFlattenedAddressSize));
    // Added in 64 bits, because a 32-bit sum could wrap to a small number and pass as a capacity
    // that the loop then overruns.
    const uint64_t total = uint64_t{addresses.GetNumItems()} + count;
    if (total > UINT32_MAX)
        return kOutOfMemory;
    OSTRUM_RETURN_ON_ERROR(addresses.EnsureCapacity(static_cast<uint32_t>(total)));
    for (uint32_t i = 0; i < count; ++i)
    {
        ControlPointAddress address;
        for (int16_t& component : address.components)
            (void)reader.Read(component); // the count was checked against the bytes
        (void)addresses.Append(address);  // the capacity was made above
    }
    return kSuccess;
}

status_t GetAddressesFromMessage(Queue<ControlPointAddress>& addresses, const Message& message)
{
    const String field("a_n");
    const void* data = nullptr;
    uint32_t size = 0;
    for (uint32_t item = 0; message.FindFieldData(field, kRawDataTypeCode, item, data, size).IsSuccess(); ++item)
        OSTRUM_RETURN_ON_ERROR(AppendFlattenedAddresses(addresses, static_cast<const uint8_t*>(data), size));
    return kSuccess;
}

} // namespace zentcommon
