/*
 * Checks how a ServerComponent names itself, attaches to a host, forwards requests and reacts to
 * misuse. The passing cases drive components through a FakeServerHost: Attach sets the owner and
 * runs the attach hook, requests then reach the host's own fields, and Detach clears the owner
 * again. The death tests cover the two forbidden states, a request made while detached and
 * destruction while attached, and match the logged text on standard error.
 */
#include "FakeServerHost.h"

#include "ostrum/server/ServerComponent.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

/// A component outside any namespace, named by its whole type name.
class GlobalComponent : public ostrum::ServerComponent
{
};

namespace outer::inner
{
// Two namespace levels show that the name loses just the outermost one:
// outer::inner::NestedComponent becomes "inner::NestedComponent".
class NestedComponent : public ostrum::ServerComponent
{
};
} // namespace outer::inner

namespace ostrum
{

// Components directly in the library's namespace, as the system's own are, so that they are named by class alone.
class PlainComponent : public ServerComponent
{
};

/// Records the name it has while being attached, and can refuse the attachment.
class NamingComponent : public ServerComponent
{
public:
    status_t AttachedToServer() override
    {
        OSTRUM_RETURN_ON_ERROR(ServerComponent::AttachedToServer());
        // Copies the characters, so the test can compare the name seen inside the hook once
        // attaching is over.
        nameWhileAttaching = GetTypeName().GetCharacters();
        // A refusal comes after the base class hook has succeeded, so the host has to undo an
        // attachment that was already under way.
        return refuse ? kAccessDenied : kSuccess;
    }

    void AboutToDetachFromServer() override
    {
        // Counts refused attachments as well as ordinary detachments, because both end in this
        // hook.
        ++detachHooks;
        ServerComponent::AboutToDetachFromServer();
    }

    bool refuse = false;
    std::string nameWhileAttaching;
    int detachHooks = 0;
};

namespace
{

using testing_support::FakeServerHost;

TEST(ServerComponent, IsNamedByItsClassWithoutTheFirstNamespace)
{
    PlainComponent plain;
    GlobalComponent global;
    outer::inner::NestedComponent nested;
    EXPECT_STREQ(plain.GetTypeName().GetCharacters(), "PlainComponent");
    EXPECT_STREQ(global.GetTypeName().GetCharacters(), "GlobalComponent");
    EXPECT_STREQ(nested.GetTypeName().GetCharacters(), "inner::NestedComponent");
}

TEST(ServerComponent, AttachingRunsTheHookWithTheOwnerSetAndKeepsTheNameItComputed)
{
    FakeServerHost host;
    NamingComponent component;
    ASSERT_FALSE(component.IsAttached());

    ASSERT_TRUE(host.Attach(component).IsSuccess());
    EXPECT_EQ(component.GetOwner(), &host);
    EXPECT_TRUE(component.IsFullyAttached());
    EXPECT_EQ(component.nameWhileAttaching, "NamingComponent");
    // Comparing addresses, not text, shows that repeated calls return the same String object
    // instead of building a new one.
    const String* cached = &component.GetTypeName();
    EXPECT_EQ(&component.GetTypeName(), cached);
    EXPECT_STREQ(cached->GetCharacters(), "NamingComponent");

    host.Detach(component);
    EXPECT_FALSE(component.IsAttached());
    EXPECT_FALSE(component.IsFullyAttached());
    EXPECT_EQ(component.detachHooks, 1);
}

TEST(ServerComponent, ARefusedAttachmentRunsTheDetachHookAndLeavesItDetached)
{
    FakeServerHost host;
    NamingComponent component;
    component.refuse = true;
    EXPECT_EQ(host.Attach(component), kAccessDenied);
    // The detach hook runs once even though attaching failed, so a component can release there
    // whatever its attach hook had already acquired.
    EXPECT_EQ(component.detachHooks, 1);
    EXPECT_FALSE(component.IsAttached());
    EXPECT_FALSE(component.IsFullyAttached());
}

TEST(ServerComponent, ForwardsItsRequestsToTheServer)
{
    FakeServerHost host;
    PlainComponent component;
    ASSERT_TRUE(host.Attach(component).IsSuccess());

    // The addresses must match: the component hands out the host's own tables, not copies.
    EXPECT_EQ(&component.GetSessions(), &host.sessions);
    EXPECT_EQ(&component.GetFactories(), &host.factories);
    component.EndServer();
    EXPECT_EQ(host.endServerCalls, 1);

    // With a failing result set in the host, the two calls below show that its status comes back
    // unchanged.
    host.addResult = kIOError;
    EXPECT_EQ(component.AddNewSession(Ref<AbstractReflectSession>(), GetNullSocket()), kIOError);
    EXPECT_EQ(component.AddNewConnectSession(Ref<AbstractReflectSession>(), LocalhostIPv4Address, 38002), kIOError);
    // Both calls reached the host although they returned an error; just the connecting one carries
    // a port.
    EXPECT_EQ(host.addedSessions.size(), 2u);
    EXPECT_EQ(host.connectPorts, std::vector<uint16_t>{38002});

    // Needed before the scope ends: the component is destroyed before the host, and destroying an
    // attached component stops the process.
    host.Detach(component);
}

TEST(ServerComponentDeathTest, ServerRequestsWhileDetachedStopTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case
    {
        const char* expectedText;
        std::function<void(ServerComponent&)> call;
    };
    // The expected texts are regular expressions, hence the escaped parentheses.
    const Case cases[] = {
        {"Can not call GetSessions\\(\\) while not attached to the server",
         [](ServerComponent& c) { (void)c.GetSessions(); }},
        {"Can not call GetFactories\\(\\) while not attached to the server",
         [](ServerComponent& c) { (void)c.GetFactories(); }},
        {"Can not call AddNewSession\\(\\) while not attached to the server",
         [](ServerComponent& c) { (void)c.AddNewSession(Ref<AbstractReflectSession>(), GetNullSocket()); }},
        {"Can not call AddNewConnectSession\\(\\) while not attached to the server",
         [](ServerComponent& c) { (void)c.AddNewConnectSession(Ref<AbstractReflectSession>(), InvalidIPAddress, 1); }},
        {"Can not call EndServer\\(\\) while not attached to the server", [](ServerComponent& c) { c.EndServer(); }},
    };
    for (const Case& testCase : cases)
    {
        PlainComponent component;
        EXPECT_DEATH(
            {
                testing_support::EchoLogToStandardError();
                testCase.call(component);
            },
            testCase.expectedText);
    }
}

TEST(ServerComponentDeathTest, DestroyingAnAttachedComponentStopsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    FakeServerHost host;
    // The component is created inside the statement, so its fatal destructor runs in the child
    // process when the block closes. SetOwner is called directly, which leaves it attached without
    // any Detach.
    EXPECT_DEATH(
        {
            testing_support::EchoLogToStandardError();
            PlainComponent component;
            component.SetOwner(&host);
        },
        "ServerComponent deleted while still attached to its ReflectServer!");
}

} // namespace
} // namespace ostrum
