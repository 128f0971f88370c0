/*
 * Turns incoming bytes into wake-up signals: their values are ignored, and a pass makes one read
 * and at most one delivery.
 */
#include "ostrum/io/SignalMessageIOGateway.h"

#include <algorithm>
#include <array>

namespace ostrum
{

int32_t SignalMessageIOGateway::DoOutputImplementation(uint32_t maxBytes)
{
    GetOutgoingMessageQueue().Clear();
    return static_cast<int32_t>(std::min<uint32_t>(maxBytes, INT32_MAX)); // UINT32_MAX, no limit, is not -1 here
}

int32_t SignalMessageIOGateway::DoInputImplementation(AbstractGatewayMessageReceiver& receiver, uint32_t maxBytes)
{
    const DataIORef& dataIO = GetDataIO();
    if (!dataIO)
        return -1;
    std::array<uint8_t, kMaxBytesPerRead> scratch;
    const int32_t numRead = dataIO->Read(scratch.data(), std::min<uint32_t>(maxBytes, kMaxBytesPerRead));
    if (numRead <= 0)
        return numRead;
    // However many bytes the read took, the receiver gets one signal: 3 bytes give one, not three.
    receiver.DeliverMessage(mSignal);
    return numRead;
}

} // namespace ostrum
