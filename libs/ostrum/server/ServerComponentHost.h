#pragma once

#include "ostrum/base/Status.h"
#include "ostrum/containers/HashKeyTraits.h"
#include "ostrum/containers/Hashtable.h"
#include "ostrum/containers/Ref.h"
#include "ostrum/net/IPAddress.h"
#include "ostrum/net/Socket.h"
#include "ostrum/text/String.h"

#include <cstdint>

/// What a server offers the components it hosts. The reflect server implements it; a component reaches its server
/// only through it, so that components can be built and exercised without an event loop. Every call is made on the
/// server's own thread.
namespace ostrum
{

class AbstractReflectSession;
class ReflectSessionFactory;

/// The server's sessions, keyed by a pointer to each session's ID text and compared by that text.
using SessionTable = Hashtable<const String*, Ref<AbstractReflectSession>, PointeeKeyTraits<const String>>;

/// The server's session factories, keyed by the address and port they listen at.
using FactoryTable = Hashtable<IPAddressAndPort, Ref<ReflectSessionFactory>>;

class ServerComponentHost
{
public:
    virtual ~ServerComponentHost() = default;

    virtual const SessionTable& GetSessions() const = 0;
    virtual const FactoryTable& GetFactories() const = 0;

    /// Builds the session's data I/O and gateway over `socket` (or the session's default socket when it is null) and
    /// attaches it.
    [[nodiscard]] virtual status_t AddNewSession(const Ref<AbstractReflectSession>& session,
                                                 const ConstSocketRef& socket) = 0;

    /// Starts an asynchronous connect to `address` and `port` and attaches the session over the new socket. The
    /// delay and time-out are microseconds, kTimeNever for none.
    [[nodiscard]] virtual status_t AddNewConnectSession(const Ref<AbstractReflectSession>& session,
                                                        const IPAddress& address, uint16_t port,
                                                        uint64_t autoReconnectDelay, uint64_t connectTimeout) = 0;

    /// Leaves the event loop after the current cycle.
    virtual void EndServer() = 0;

    /// Handles the loss of the session's connection: ends it, or leaves it attached without a socket until its
    /// reconnect. True when the session is ending.
    virtual bool DisconnectSession(AbstractReflectSession& session) = 0;

    /// Removes the session at the end of the current cycle.
    virtual void AddLameDuckSession(AbstractReflectSession& session) = 0;

    /// Whether the session waits for the computer to wake before it may reconnect.
    virtual bool IsHeldForWakeUp(const String& idText) const = 0;

protected:
    ServerComponentHost() = default;
    ServerComponentHost(const ServerComponentHost&) = default;
    ServerComponentHost& operator=(const ServerComponentHost&) = default;
};

} // namespace ostrum
