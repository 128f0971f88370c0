/*
 * Sends and receives datagrams through the socket transfer functions, with a list of destinations
 * that Write goes through by calling WriteTo for each. Reading records the sender's address but
 * leaves that list alone, so answering a sender takes a WriteTo or a new destination.
 */
#include "ostrum/io/UDPSocketDataIO.h"

#include "ostrum/net/SocketTransfer.h"

#include <algorithm>

namespace ostrum
{
namespace
{

constexpr IPAddressAndPort kConnectedPeer;

} // namespace

UDPSocketDataIO::UDPSocketDataIO(const ConstSocketRef& socket, bool blocking) : mSocket(socket)
{
    if (SetSocketBlockingEnabled(mSocket, blocking).IsSuccess())
        mBlocking = blocking;
    (void)mSendDestinations.Append(kConnectedPeer); // fits into the inline slots
}

const IPAddressAndPort& UDPSocketDataIO::GetPacketSendDestination() const
{
    return mSendDestinations.IsEmpty() ? kConnectedPeer : mSendDestinations.First();
}

status_t UDPSocketDataIO::SetPacketSendDestination(const IPAddressAndPort& destination)
{
    mSendDestinations.Clear();
    (void)mSendDestinations.Append(destination); // an emptied queue keeps its array
    return kSuccess;
}

status_t UDPSocketDataIO::SetPacketSendDestinations(const Queue<IPAddressAndPort>& destinations)
{
    // The copy cannot report a failure itself, so a differing item count is taken as the sign of
    // one. The current list is touched only after that check.
    Queue<IPAddressAndPort> copy = destinations;
    if (copy.GetNumItems() != destinations.GetNumItems())
        return kOutOfMemory;
    mSendDestinations.SwapContents(copy);
    return kSuccess;
}

int32_t UDPSocketDataIO::ReadFrom(void* buffer, uint32_t size, IPAddressAndPort& source)
{
    IPAddress address = InvalidIPAddress;
    uint16_t port = 0;
    const int32_t result = ReceiveDataUDP(mSocket, buffer, size, mBlocking, &address, &port);
    // Both are overwritten whatever the result, so a failed receive does not keep the previous
    // sender.
    source = mLastPacketSource = IPAddressAndPort(address, port);
    return result;
}

int32_t UDPSocketDataIO::WriteTo(const void* bytes, uint32_t size, const IPAddressAndPort& destination)
{
    return SendDataUDP(mSocket, bytes, size, mBlocking, destination.GetIPAddress(), destination.GetPort());
}

int32_t UDPSocketDataIO::Write(const void* bytes, uint32_t size)
{
    if (mSendDestinations.IsEmpty())
        return 0;
    // Starts at the failure value: results of -1 and 100 give 100, and -1 with 0 gives 0.
    int32_t best = -1;
    for (const IPAddressAndPort& destination : mSendDestinations)
        best = std::max(best, WriteTo(bytes, size, destination));
    return best;
}

} // namespace ostrum
