/*
 * Checks the links of a gateway chain, in which requests travel up towards a target and updates
 * travel down towards subscribers. Small recorders derived from the proxy classes stand at either
 * end of the proxy under test and note the calls, arguments and batch counts that reach them. The
 * statuses they return differ on purpose from the proxy's own, so an answer shows which link gave
 * it. Much of the rest concerns lifetime: registering and detaching, dropping a downstream in the
 * middle of a call, and shared null gateways that outlive references to them.
 */
#include "zentcommon/gateways/NullGateways.h"
#include "zentcommon/gateways/ProxyAutomationSubscriber.h"
#include "zentcommon/gateways/ProxyAutomationUpdateGateway.h"
#include "zentcommon/gateways/ProxyControlPointValueUpdateGateway.h"

#include "support/StatusMatchers.h"
#include "zentcommon/controlpoints/sets/SingleAddressSet.h"
#include "zentcommon/controlpoints/sets/SingleValueSet.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zentcommon
{
namespace
{

using ::testing::ElementsAre;

/// A control-point gateway at the top of a stack that records what reaches it and changes the flags it is given.
class RecordingUpstream : public ProxyControlPointValueUpdateGateway
{
public:
    // Has no upstream of its own, so a request that is not overridden below is answered with
    // kBadData.
    RecordingUpstream() : ProxyControlPointValueUpdateGateway(ControlPointGatewayRef(), kBadData) {}

    status_t SetControlPointValues(const IControlPointAddressSet& addresses, const IControlPointValueSet&,
                                   IControlPointValueSubscriber* source, uint32_t& flags) override
    {
        writes.push_back(addresses.GetFirstAddress());
        lastSource = source;
        receivedFlags = flags;
        // Overwrites the flags after noting what arrived. A proxy that handed its caller's
        // variable straight through would let 0xDEAD show up there.
        flags = 0xDEAD;
        return kSuccess;
    }
    status_t RequestControlPointValues(const String& key, const ConstAddressSetRef&, uint32_t& flags,
                                       IControlPointValueSubscriber*) override
    {
        lastKey = key.GetCharacters();
        flags = 0xBEEF;
        // Differs from the statuses given to the constructors in this file, so a caller that sees
        // it knows the answer came from this method.
        return kTimedOut;
    }
    bool IsConnected() const override { return connected; }
    void RegisterSubscriber(IControlPointValueSubscriber* subscriber, bool wantsBatchEnding) override
    {
        registered.push_back(subscriber);
        lastWantsBatchEnding = wantsBatchEnding;
    }
    void UnregisterSubscriber(IControlPointValueSubscriber* subscriber) override { unregistered.push_back(subscriber); }
    // Compares the two histories instead of keeping a current list: a subscriber with one
    // registration and one removal counts as gone, and a second registration brings it back.
    bool IsSubscriberRegistered(const IControlPointValueSubscriber* subscriber) const override
    {
        return std::count(registered.begin(), registered.end(), subscriber) >
               std::count(unregistered.begin(), unregistered.end(), subscriber);
    }

    std::vector<ControlPointAddress> writes;
    IControlPointValueSubscriber* lastSource = nullptr;
    uint32_t receivedFlags = 0;
    std::string lastKey;
    bool connected = true;
    bool lastWantsBatchEnding = false;
    std::vector<IControlPointValueSubscriber*> registered;
    std::vector<IControlPointValueSubscriber*> unregistered;
};

/// A downstream gateway that notes the nest count of the proxy above it at each end of a batch.
class BatchWatcher : public ProxyControlPointValueUpdateGateway
{
public:
    // Keeps a plain reference to the watched gateway, which therefore has to outlive the calls
    // made on this object.
    explicit BatchWatcher(const IUpdateGateway& watched)
        : ProxyControlPointValueUpdateGateway(ControlPointGatewayRef(), kUnimplemented), mWatched(watched)
    {
    }
    // The count is noted before the base class closes this object's own batch, and it is the
    // watched proxy's count, not its own.
    void EndUpdateBatch() override
    {
        nestCountsSeenAtEnd.push_back(mWatched.GetUpdateNestCount());
        ProxyControlPointValueUpdateGateway::EndUpdateBatch();
    }
    void UpstreamGatewayConnected() override { ++connections; }

    std::vector<uint32_t> nestCountsSeenAtEnd;
    int connections = 0;

private:
    const IUpdateGateway& mWatched;
};

// Two nested begins raise the nest count to 2 but the serial just to 1. The serial moves to 2 when
// a new batch opens after the count has returned to 0.
TEST(UpdateGateway, CountsBatchSerialsOnlyForOutermostBatches)
{
    ProxyControlPointValueUpdateGateway proxy(ControlPointGatewayRef(), kUnimplemented);
    EXPECT_EQ(proxy.GetUpdateBatchSerial(), 0u);
    proxy.BeginUpdateBatch();
    proxy.BeginUpdateBatch();
    EXPECT_EQ(proxy.GetUpdateBatchSerial(), 1u);
    EXPECT_EQ(proxy.GetUpdateNestCount(), 2u);
    proxy.EndUpdateBatch();
    proxy.EndUpdateBatch();
    EXPECT_FALSE(proxy.IsInUpdateBatch());
    proxy.BeginUpdateBatch();
    EXPECT_EQ(proxy.GetUpdateBatchSerial(), 2u);
    proxy.EndUpdateBatch();
}

TEST(UpdateGateway, UnbalancedEndOfBatchIsAProgrammingError)
{
    ProxyControlPointValueUpdateGateway proxy(ControlPointGatewayRef(), kUnimplemented);
    // EXPECT_DEATH runs the call in a child process, so the test itself carries on. The empty
    // pattern accepts whatever the dying process prints.
    EXPECT_DEATH(proxy.EndUpdateBatch(), "");
}

TEST(UpdateGatewaySubscriber, RegistersOnConstructionAndUnregistersWhenDestroyedUnlessDetached)
{
    RecordingUpstream gateway;
    gateway.AddReference(); // lives on the stack; no counted reference may end it
    // Kept to compare addresses after the subscriber is gone; it must not be dereferenced by then.
    IControlPointValueSubscriber* address = nullptr;
    {
        IControlPointValueSubscriber subscriber(&gateway, true);
        address = &subscriber;
        EXPECT_TRUE(gateway.IsSubscriberRegistered(&subscriber));
        EXPECT_TRUE(gateway.lastWantsBatchEnding);
        EXPECT_EQ(subscriber.ServerMessageReceived(MessageRef()), kUnimplemented);
    }
    EXPECT_THAT(gateway.unregistered, ElementsAre(address));

    {
        IControlPointValueSubscriber subscriber(&gateway);
        // Clears the subscriber's link to the gateway without calling the gateway, so its
        // destructor has nobody to tell. The count of removals below stays at the 1 from the block
        // above.
        subscriber.SetControlPointGateway(nullptr); // the gateway dropped it
    }
    EXPECT_EQ(gateway.unregistered.size(), 1u);
}

// The status passed to the constructor is the answer to the requests tried here, and the queries
// fall back to false, null and 0. Batch counting is the proxy's own work and needs neither an
// upstream nor a downstream.
TEST(ProxyControlPointGateway, WithoutUpstreamAnswersItsStatusAndStillCountsBatches)
{
    ProxyControlPointValueUpdateGateway proxy(ControlPointGatewayRef(), kBadData);
    const SingleAddressSet addresses(ControlPointAddress{1});
    const SingleValueSet values;
    uint32_t flags = 0;
    EXPECT_EQ(proxy.SetControlPointValues(addresses, values, nullptr, flags), kBadData);
    EXPECT_EQ(proxy.AddMixerSubscription(addresses, nullptr), kBadData);
    EXPECT_EQ(proxy.SendEvent(String("e"), nullptr), kBadData);
    EXPECT_FALSE(proxy.IsConnected());
    EXPECT_EQ(proxy.GetCallbackRecordValue(ControlPointAddress{1}), nullptr);
    EXPECT_EQ(proxy.GetCurrentSystemTime(), 0);
    proxy.BeginUpdateBatch();
    EXPECT_EQ(proxy.GetUpdateBatchSerial(), 1u);
    proxy.EndUpdateBatch();
}

TEST(ProxyControlPointGateway, ForwardsRequestsUpAndUpdatesDownWithoutChangingTheCallersFlags)
{
    Ref<RecordingUpstream> upstream(new RecordingUpstream);
    Ref<ProxyControlPointValueUpdateGateway> proxy(new ProxyControlPointValueUpdateGateway(upstream, kUnimplemented));
    Ref<BatchWatcher> downstream(new BatchWatcher(*proxy));
    proxy->SetDownstreamGateway(downstream);

    const SingleAddressSet addresses(ControlPointAddress{7});
    const SingleValueSet values;
    IControlPointValueSubscriber source;
    uint32_t flags = 0x14;
    EXPECT_OK(proxy->SetControlPointValues(addresses, values, &source, flags));
    // The upstream has written 0xDEAD into the flags it was given, so an unchanged 0x14 here
    // proves that the proxy passed on a copy.
    EXPECT_EQ(flags, 0x14u);
    EXPECT_EQ(upstream->receivedFlags, 0x14u);
    EXPECT_EQ(upstream->lastSource, &source);
    EXPECT_THAT(upstream->writes, ElementsAre(ControlPointAddress{7}));

    // The null address set is fine for this recorder, which looks at the key and the flags alone.
    // The status must come back unaltered, even though it is a failure.
    EXPECT_EQ(proxy->RequestControlPointValues(String("key"), ConstAddressSetRef(), flags, nullptr), kTimedOut);
    EXPECT_EQ(flags, 0x14u);
    EXPECT_EQ(upstream->lastKey, "key");

    upstream->connected = false;
    EXPECT_FALSE(proxy->IsConnected());

    // The downstream still sees the proxy's batch open while it closes its own.
    proxy->BeginUpdateBatch();
    proxy->EndUpdateBatch();
    // The proxy closes the downstream's batch first and lowers its own count afterwards. In the
    // reverse order the watcher would have seen 0.
    EXPECT_THAT(downstream->nestCountsSeenAtEnd, ElementsAre(1u));
    EXPECT_EQ(downstream->GetUpdateBatchSerial(), 1u);

    proxy->UpstreamGatewayConnected();
    EXPECT_EQ(downstream->connections, 1);

    // Dropping the downstream releases it; the proxy then keeps updates to itself.
    proxy->SetDownstreamGateway(ControlPointGatewayRef());
    // The one reference left is the local one of this test, so the proxy has kept none.
    EXPECT_EQ(downstream->GetRefCount(), 1u);
    proxy->UpstreamGatewayConnected();
    EXPECT_EQ(downstream->connections, 1);
}

/// A downstream that leaves the proxy, its only owner, when it is told the link came up.
class LeavingDownstream : public ProxyControlPointValueUpdateGateway
{
public:
    explicit LeavingDownstream(ProxyControlPointValueUpdateGateway& proxy)
        : ProxyControlPointValueUpdateGateway(ControlPointGatewayRef(), kUnimplemented), mProxy(proxy)
    {
    }
    // The first line gives up the last counted reference that the proxy stores. The write to
    // `heard` afterwards is valid just because the proxy holds another reference for the length of
    // the call; without it, this would touch a destroyed object.
    void UpstreamGatewayConnected() override
    {
        mProxy.SetDownstreamGateway(ControlPointGatewayRef());
        heard = true; // still alive here
    }
    bool heard = false;

private:
    ProxyControlPointValueUpdateGateway& mProxy;
};

TEST(ProxyControlPointGateway, KeepsADownstreamAliveWhileItLeavesDuringAnUpdate)
{
    Ref<ProxyControlPointValueUpdateGateway> proxy(new ProxyControlPointValueUpdateGateway({}, kUnimplemented));
    // A raw pointer on purpose: a Ref held by the test would keep the object alive and hide the
    // case under test. Once the update below has returned, the pointer must not be used.
    auto* downstream = new LeavingDownstream(*proxy);
    proxy->SetDownstreamGateway(ControlPointGatewayRef(downstream));
    proxy->UpstreamGatewayConnected();
    EXPECT_FALSE(proxy->GetDownstreamGateway());
}

TEST(NullGateways, AnswerUnimplementedIgnoreRegistrationsAndSurviveCountedReferences)
{
    IControlPointValueUpdateGateway& controlPoints = GetNullControlPointValueUpdateGateway();
    // Both calls return the same shared object, so no caller may treat it as its own.
    EXPECT_EQ(&controlPoints, &GetNullControlPointValueUpdateGateway());
    {
        // The subscriber registers when it is built and unregisters when the block ends; the null
        // gateway has to put up with both while remembering nothing.
        IControlPointValueSubscriber subscriber(&controlPoints);
        EXPECT_FALSE(controlPoints.IsSubscriberRegistered(&subscriber));
        EXPECT_EQ(controlPoints.RemoveAllMixerSubscriptions(&subscriber), kUnimplemented);
    }
    EXPECT_FALSE(controlPoints.IsConnected());

    IAutomationUpdateGateway& automation = GetNullAutomationUpdateGateway();
    {
        IAutomationSubscriber subscriber(&automation);
        EXPECT_EQ(automation.AddAutomationSubscription(String("default/maps/*"), {}, &subscriber, false),
                  kUnimplemented);
        EXPECT_FALSE(automation.IsSubscriberRegistered(&subscriber));
    }
    EXPECT_FALSE(automation.IsConnected());

    // A caller that holds them by counted reference and lets go ends nothing.
    {
        // When this reference goes away at the end of the block, the shared object must not be
        // deleted; the SendEvent at the end of the test still uses it.
        const ControlPointGatewayRef held(&controlPoints);
    }
    {
        const AutomationGatewayRef held(&automation);
    }
    EXPECT_EQ(controlPoints.SendEvent(String("e"), nullptr), kUnimplemented);
}

/// Records the callbacks of an automation subscriber as short texts.
class RecordingAutomationSubscriber : public IAutomationSubscriber
{
public:
    using IAutomationSubscriber::IAutomationSubscriber;

    void AutomationUpdateBatchBeginning() override { calls.push_back("begin"); }
    void AutomationEntryUpdated(const String& path, const MessageRef& entry) override
    {
        // A null entry stands for a removal, so the text tells the two cases apart: "update a" or
        // "remove b".
        calls.push_back(std::string(entry ? "update " : "remove ") + path.GetCharacters());
    }
    void AutomationUpdateBatchEnding() override { calls.push_back("end"); }
    void AutomationGatewayConnectionStateChanged() override { calls.push_back("connection"); }
    // Notes the call and then lets the base class do the actual detaching, which must not be left
    // out.
    void DetachFromGateway() override
    {
        calls.push_back("detach");
        IAutomationSubscriber::DetachFromGateway();
    }
    void ServerPongReceived(const String& tag) override { calls.push_back(std::string("pong ") + tag.GetCharacters()); }

    std::vector<std::string> calls;
};

// The proxy keeps track of whether its target has an open batch. It passes an end on just when the
// target has seen a begin, and it opens a batch itself when a callback arrives outside one.
TEST(ProxyAutomationSubscriber, BracketsForwardedCallbacksInBatchesOfItsOwn)
{
    RecordingAutomationSubscriber first;
    ProxyAutomationSubscriber proxy(nullptr, &first);

    proxy.AutomationUpdateBatchEnding(); // nothing was forwarded
    proxy.AutomationUpdateBatchBeginning();
    proxy.AutomationEntryUpdated(String("a"), ObtainMessage(1));
    proxy.AutomationEntryUpdated(String("b"), MessageRef());
    proxy.AutomationUpdateBatchEnding();
    // Passed on as it is, with no begin or end around it, unlike entries and pongs.
    proxy.AutomationGatewayConnectionStateChanged();
    EXPECT_THAT(first.calls, ElementsAre("begin", "update a", "remove b", "end", "connection"));

    // A new target mid-batch opens its own batch; the old one never hears the end.
    RecordingAutomationSubscriber second;
    // No batch was announced, so the proxy opens one for the first target before passing the pong
    // on.
    proxy.ServerPongReceived(String("t"));
    proxy.SetTarget(&second);
    proxy.ServerPongReceived(String("u"));
    proxy.AutomationUpdateBatchEnding();
    EXPECT_THAT(first.calls.back(), "pong t");
    EXPECT_THAT(second.calls, ElementsAre("begin", "pong u", "end"));

    proxy.SetTarget(nullptr);
    // With no target there is nobody to ask, and the proxy answers kBadObject itself.
    EXPECT_EQ(proxy.ServerMessageReceived(ObtainMessage(1)), kBadObject);
}

TEST(ProxyAutomationGateway, RegistersWithItsTargetAndAnswersItsStatusOnceDetached)
{
    Ref<ProxyAutomationUpdateGateway> target(new ProxyAutomationUpdateGateway(nullptr, kBadData));
    RecordingAutomationSubscriber client(target.GetItemPointer());
    (void)client;

    // A proxy over a proxy: requests travel down the chain to the one without target.
    auto* proxy = new ProxyAutomationUpdateGateway(target.GetItemPointer(), kUnimplemented);
    EXPECT_EQ(proxy->GetTarget(), target.GetItemPointer());
    uint32_t flags = 3;
    // kBadData is the status of the lower proxy and kUnimplemented that of the upper one, so this
    // answer shows that the request went through to the end of the chain.
    EXPECT_EQ(proxy->SetAutomationEntry(String("default/x"), MessageRef(), nullptr, flags, nullptr, nullptr), kBadData);
    EXPECT_EQ(flags, 3u);

    proxy->DetachFromGateway();
    EXPECT_EQ(proxy->GetTarget(), nullptr);
    // The same proxy now answers with its own status, because detaching has cut it off from the
    // target.
    EXPECT_EQ(proxy->PingServer(String("t"), false, nullptr), kUnimplemented);
    EXPECT_EQ(proxy->GetReceivedEntryCount(), 0u);
    delete proxy; // detached: calls nobody
}

} // namespace
} // namespace zentcommon
