/*
 * Gives a component its log name and its path to the hosting server. The owner pointer is the
 * gate: session, factory and shutdown calls go through RequireOwner, which asserts that an owner
 * is set, and are then forwarded unchanged to the host. The attach and detach hooks do nothing
 * here. The destructor asserts that the owner has been cleared, so a component must be detached
 * before it is destroyed.
 */
#include "ostrum/server/ServerComponent.h"

#include "ostrum/base/Assert.h"

#include <cstdlib>
#include <cstring>
#include <typeinfo>

#if defined(__GNUC__) || defined(__clang__)
#include <cxxabi.h>
#endif

namespace ostrum
{

String ReadableTypeName(const std::type_info& type)
{
#if defined(__GNUC__) || defined(__clang__)
    int demangleStatus = 0;
    // Given no buffer, __cxa_demangle allocates one with malloc, so the text is copied into a
    // String and released with free. On failure it returns null and the raw name is used.
    char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &demangleStatus);
    if (demangled)
    {
        String result(demangled);
        std::free(demangled);
        return result;
    }
#endif
    return String(type.name());
}

ServerComponent::~ServerComponent()
{
    OSTRUM_ASSERT(
        mOwner == nullptr,
        "ServerComponent deleted while still attached to its ReflectServer!  Maybe you did not call Cleanup() "
        "on the ReflectServer object, or did not forward an AboutToDetachFromServer() call to your "
        "superclass's implementation?");
}

const String& ServerComponent::GetTypeName()
{
    // While a base constructor or destructor runs, typeid(*this) names that base, so the cached
    // name is reused only while the component is fully attached.
    if (!mFullyAttached || mCachedTypeName.IsEmpty())
    {
        const String fullName = ReadableTypeName(typeid(*this));
        const char* text = fullName.GetCharacters();
        // Cuts after the first "::": "class ostrum::Foo" gives "Foo", but "ostrum::inner::Foo"
        // gives "inner::Foo".
        const char* separator = std::strstr(text, "::");
        mCachedTypeName = separator ? String(separator + 2) : fullName;
    }
    return mCachedTypeName;
}

status_t ServerComponent::AttachedToServer()
{
    return kSuccess;
}

void ServerComponent::AboutToDetachFromServer() {}

void ServerComponent::ReceiveMessageFromSession(ServerComponent& /*from*/, const MessageRef& /*message*/,
                                                void* /*userData*/)
{
}

ServerComponentHost& ServerComponent::RequireOwner(const char* assertionText) const
{
    OSTRUM_ASSERT(mOwner != nullptr, assertionText);
    return *mOwner;
}

const SessionTable& ServerComponent::GetSessions() const
{
    return RequireOwner("Can not call GetSessions() while not attached to the server").GetSessions();
}

const FactoryTable& ServerComponent::GetFactories() const
{
    return RequireOwner("Can not call GetFactories() while not attached to the server").GetFactories();
}

status_t ServerComponent::AddNewSession(const Ref<AbstractReflectSession>& session, const ConstSocketRef& socket)
{
    return RequireOwner("Can not call AddNewSession() while not attached to the server").AddNewSession(session, socket);
}

status_t ServerComponent::AddNewConnectSession(const Ref<AbstractReflectSession>& session, const IPAddress& address,
                                               uint16_t port, uint64_t autoReconnectDelay, uint64_t connectTimeout)
{
    return RequireOwner("Can not call AddNewConnectSession() while not attached to the server")
        .AddNewConnectSession(session, address, port, autoReconnectDelay, connectTimeout);
}

void ServerComponent::EndServer()
{
    RequireOwner("Can not call EndServer() while not attached to the server").EndServer();
}

} // namespace ostrum
