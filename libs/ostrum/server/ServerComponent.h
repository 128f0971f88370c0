#pragma once

#include "ostrum/base/Status.h"
#include "ostrum/containers/RefCountable.h"
#include "ostrum/io/PulseNode.h"
#include "ostrum/message/Message.h"
#include "ostrum/server/ServerComponentHost.h"
#include "ostrum/text/String.h"

#include <cstdint>
#include <typeinfo>

/// The base of everything a reflect server hosts: sessions and session factories. A component knows the server it is
/// attached to, is told when it is attached and about to be detached, reaches the server's tables, can add further
/// sessions and end the server, and names itself for log lines by its bare class name.
///
/// Attaching is done by the server: it sets the owner, runs AttachedToServer and, on success, marks the component
/// fully attached; on failure it runs AboutToDetachFromServer and clears the owner. Detaching clears the mark, runs
/// AboutToDetachFromServer and clears the owner. A subclass that overrides either hook calls the base version: on
/// attach first, on detach last. The server-access calls below are programming errors on a detached component and
/// fail an assertion. A component belongs to its server's thread.
namespace ostrum
{

class ServerComponent : public RefCountable, public PulseNode
{
public:
    ServerComponent() = default;

    /// Fails an assertion when the component is still attached.
    ~ServerComponent() override;

    /// The class name of the object without its namespace; recomputed on every call until the component is fully
    /// attached, then cached.
    virtual const String& GetTypeName();

    /// Called by the server once the owner is set; a failure makes the server drop the component.
    [[nodiscard]] virtual status_t AttachedToServer();

    /// Called by the server before it clears the owner.
    virtual void AboutToDetachFromServer();

    /// How another component of the same server hands this one a Message.
    virtual void ReceiveMessageFromSession(ServerComponent& from, const MessageRef& message, void* userData);

    const SessionTable& GetSessions() const;
    const FactoryTable& GetFactories() const;
    [[nodiscard]] status_t AddNewSession(const Ref<AbstractReflectSession>& session, const ConstSocketRef& socket);
    [[nodiscard]] status_t AddNewConnectSession(const Ref<AbstractReflectSession>& session, const IPAddress& address,
                                                uint16_t port, uint64_t autoReconnectDelay = kTimeNever,
                                                uint64_t connectTimeout = kTimeNever);
    void EndServer();

    /// The server this component is attached to; null while detached.
    ServerComponentHost* GetOwner() const { return mOwner; }
    bool IsAttached() const { return mOwner != nullptr; }
    bool IsFullyAttached() const { return mFullyAttached; }

    /// Used by the hosting server only, as it attaches and detaches the component.
    void SetOwner(ServerComponentHost* owner) { mOwner = owner; }
    void SetFullyAttached(bool fullyAttached) { mFullyAttached = fullyAttached; }

protected:
    /// The owner; fails an assertion with `assertionText` while there is none.
    ServerComponentHost& RequireOwner(const char* assertionText) const;

private:
    ServerComponentHost* mOwner = nullptr;
    bool mFullyAttached = false;
    String mCachedTypeName;
};

/// A run-time type's name in readable form ("ostrum::Foo", or "class ostrum::Foo" from some compilers), for log lines.
String ReadableTypeName(const std::type_info& type);

} // namespace ostrum
