#include "ostrum/io/TCPSocketDataIO.h"

#include "ostrum/net/SocketTransfer.h"

namespace ostrum
{

TCPSocketDataIO::TCPSocketDataIO(const ConstSocketRef& socket, bool blocking) : mSocket(socket)
{
    if (SetSocketBlockingEnabled(mSocket, blocking).IsSuccess())
        mBlocking = blocking;
}

int32_t TCPSocketDataIO::Read(void* buffer, uint32_t size)
{
    return ReceiveData(mSocket, buffer, size, mBlocking);
}

int32_t TCPSocketDataIO::Write(const void* bytes, uint32_t size)
{
    return SendData(mSocket, bytes, size, mBlocking);
}

void TCPSocketDataIO::FlushOutput()
{
    if (!mSocket || !mDelayedSendEnabled)
        return;
    // Turning the delay off sends what waits; the empty send makes stacks that only look at the option on the next
    // send do so. Whatever fails here, the bytes still go out with the next write.
    (void)SetSocketDelayedSendEnabled(mSocket, false);
    (void)SendData(mSocket, nullptr, 0, mBlocking);
    (void)SetSocketDelayedSendEnabled(mSocket, true);
}

} // namespace ostrum
