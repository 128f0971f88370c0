#pragma once

#include "ostrum/containers/HashKeyTraits.h"
#include "ostrum/containers/Ref.h"
#include "ostrum/containers/RefCountable.h"

#include <cstdint>

namespace ostrum
{

/// Owns one platform socket handle, and closes it when it lets it go if it is allowed to. Sockets come from a
/// process-wide pool and travel as ConstSocketRef; the last reference to go returns the Socket to the pool and so
/// closes its handle. A negative handle counts as no socket. One thread at a time uses a Socket, its owner's.
class Socket : public RefCountable
{
public:
    Socket() = default;
    Socket(int32_t handle, bool okayToClose) : mHandle(handle), mOkayToClose(okayToClose) {}
    Socket(const Socket&) = delete;

    /// Lets the current handle go and then names the other's handle without owning it, so that no handle ever has
    /// two owners. The pool resets a returned Socket this way from the default one, which has no handle.
    Socket& operator=(const Socket& other);

    ~Socket() override { LetHandleGo(); }

    /// Closes the current handle first when it differs, is owned and is not negative. The same handle again only
    /// changes the flag.
    void SetFileDescriptor(int32_t handle, bool okayToClose);

    int32_t GetFileDescriptor() const { return mHandle; }
    bool IsOkayToClose() const { return mOkayToClose; }

private:
    void LetHandleGo();

    int32_t mHandle = -1;
    bool mOkayToClose = false;
};

using ConstSocketRef = ConstRef<Socket>;

/// The handle of a referenced Socket, or -1 for a null reference.
inline int32_t GetSocketHandle(const ConstSocketRef& socket)
{
    return socket ? socket->GetFileDescriptor() : -1;
}

/// Whether the reference names a Socket with a handle.
inline bool HasSocketHandle(const ConstSocketRef& socket)
{
    return GetSocketHandle(socket) >= 0;
}

/// Socket references as hash-table keys: by the handle, -1 for a null reference. So every reference to a handle is
/// one key, as it is one socket to the multiplexer, and a null reference is the same key as the null socket.
template <>
struct HashKeyTraits<ConstSocketRef>
{
    static uint32_t Hash(const ConstSocketRef& socket) { return HashInteger(GetSocketHandle(socket)); }
    static bool Equal(const ConstSocketRef& stored, const ConstSocketRef& key)
    {
        return GetSocketHandle(stored) == GetSocketHandle(key);
    }
};

/// A pooled Socket for `handle`, made non-inheritable by child processes. A negative handle gives a null reference
/// when `returnNullOnInvalidSocket` is set. When no Socket can be had the handle is closed (if it may be) and the
/// reference is null. Any thread.
ConstSocketRef GetConstSocketRefFromPool(int32_t handle, bool okayToClose = true,
                                         bool returnNullOnInvalidSocket = true);

/// The shared Socket without a handle, for sessions that have no socket of their own. Never counted, never closes
/// anything, lives until the library unloads.
const ConstSocketRef& GetNullSocket();

} // namespace ostrum
