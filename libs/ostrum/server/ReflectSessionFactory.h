#pragma once

#include "ostrum/net/IPAddress.h"
#include "ostrum/server/AbstractReflectSession.h"
#include "ostrum/server/ServerComponent.h"
#include "ostrum/text/String.h"

/// The base of a component that makes a session for each connection accepted at the address and port it listens at.
/// The server keeps its factories in its factory table and attaches each like any other component.
namespace ostrum
{

class ReflectSessionFactory : public ServerComponent
{
public:
    /// A new session for a connection from `clientAddress` accepted at `factoryInfo`; null refuses the connection.
    virtual AbstractReflectSessionRef CreateSession(const String& clientAddress,
                                                    const IPAddressAndPort& factoryInfo) = 0;
};

using ReflectSessionFactoryRef = Ref<ReflectSessionFactory>;

} // namespace ostrum
