/*
 * Keeps each handle with at most one closing owner while Socket objects are reused through a pool.
 * A Socket is obtained, given its handle, and wrapped in a reference.
 */
#include "ostrum/net/Socket.h"

#include "ostrum/base/Immortal.h"
#include "ostrum/containers/ObjectPool.h"
#include "ostrum/platform/Sockets.h"

namespace ostrum
{
Socket& Socket::operator=(const Socket& other)
{
    if (this != &other)
    {
        // This also clears the ownership flag, so the handle copied next is not closed by this
        // object.
        LetHandleGo();
        mHandle = other.mHandle;
    }
    return *this;
}

void Socket::SetFileDescriptor(int32_t handle, bool okayToClose)
{
    if (handle != mHandle)
    {
        if (mOkayToClose && mHandle >= 0)
            platform::CloseSocket(mHandle);
        mHandle = handle;
    }
    mOkayToClose = okayToClose;
}

void Socket::LetHandleGo()
{
    if (mHandle != -1)
    {
        if (mOkayToClose && mHandle >= 0)
            platform::CloseSocket(mHandle);
        mHandle = -1;
    }
    mOkayToClose = false;
}

ConstSocketRef GetConstSocketRefFromPool(int32_t handle, bool okayToClose, bool returnNullOnInvalidSocket)
{
    if (handle < 0 && returnNullOnInvalidSocket)
        return ConstSocketRef();
    Socket* socket = GetGlobalObjectPool<Socket>().ObtainObject();
    if (socket == nullptr)
    {
        // The caller has already handed over ownership, so the handle would leak if it were not
        // closed here.
        if (okayToClose && handle >= 0)
            platform::CloseSocket(handle);
        return ConstSocketRef();
    }
    socket->SetFileDescriptor(handle, okayToClose);
    if (handle >= 0)
        (void)platform::MakeSocketNonInheritable(handle);
    return ConstSocketRef(socket);
}

const ConstSocketRef& GetNullSocket()
{
    static Immortal<Socket> nullSocket;
    // Passing false leaves the static Socket uncounted, so dropping references never sends it to
    // the pool.
    static Immortal<ConstSocketRef> nullReference(&*nullSocket, false);
    return *nullReference;
}

} // namespace ostrum
