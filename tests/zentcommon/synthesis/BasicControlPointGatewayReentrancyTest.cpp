/*
 * Stresses the value update gateway with subscribers that change or destroy their own registration
 * while it is calling them, and with a gateway that goes away before its subscribers. A fake
 * processor stands upstream: tests set its values and connection flag, then have it answer or
 * report changes, which drives the gateway's callbacks. The parameterized test runs one script for
 * each pairing of callback and action, with a well-behaved bystander sharing some addresses. The
 * lifetime tests cover destruction of the gateway and release of a record during its own
 * notification.
 */
#include "zentcommon/synthesis/BasicControlPointValueUpdateGateway.h"

#include "FakeControlPointProcessor.h"
#include "TestRecords.h"
#include "zentcommon/controlpoints/sets/SingleAddressSet.h"
#include "zentcommon/controlpoints/sets/SingleValueSet.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <tuple>

namespace zentcommon
{
namespace
{

using testing::FakeControlPointProcessor;
using testing::GlideAddress;
using testing::MuteOf;
using testing::RecordingSubscriber;
using testing::SumAddress;

enum class Callback
{
    ValueUpdated,
    BatchEnding,
    RequestAnswered,
    ConnectionChanged,
    EventReceived,
};

enum class Action
{
    Unsubscribe,
    Resubscribe,
    // Writes a float to the whole set and then an integer to one address of it, naming itself as
    // the writer.
    Write,
    // Drops the mixer subscriptions and the event subscriptions in two separate calls.
    RemoveAll,
    Unregister,
    // The harshest case: the gateway returns from the callback into its own loop with the
    // subscriber already gone.
    DeleteSelf,
};

// One shared set, so that leaving names exactly the addresses that were joined. MuteOf(1) and
// SumAddress() are also held by the bystander and must survive; the other two have no other direct
// subscriber in that test.
const ListAddressSet& MischiefAddresses()
{
    static const ListAddressSet set{MuteOf(1), SumAddress(), GlideAddress(), MuteOf(10)};
    return set;
}

/// Does one thing to the gateway, once, from inside one kind of callback.
class MischiefSubscriber : public IControlPointValueSubscriber
{
public:
    // The flag belongs to the test and is held by reference, so it can still be read after the
    // object has deleted itself.
    MischiefSubscriber(BasicControlPointValueUpdateGateway& gateway, Callback when, Action what, bool& alive)
        : IControlPointValueSubscriber(&gateway, true), mGateway(gateway), mWhen(when), mWhat(what), mAlive(alive)
    {
        mAlive = true;
    }
    ~MischiefSubscriber() override { mAlive = false; }

    void ControlPointValueUpdated(const ControlPointAddress&, const ControlPointValue&) override
    {
        Act(Callback::ValueUpdated);
    }
    void ControlPointValueUpdateBatchEnding() override { Act(Callback::BatchEnding); }
    void ControlPointValuesRequestAnswered(const String&, const ConstAddressSetRef&, const ConstValueSetRef&) override
    {
        Act(Callback::RequestAnswered);
    }
    void MixerGatewayConnectionStateChanged() override { Act(Callback::ConnectionChanged); }
    void EventReceived(const MessageRef&) override { Act(Callback::EventReceived); }

private:
    // Each callback passes its own kind, and only the one chosen for this run goes further.
    void Act(Callback callback)
    {
        if (callback != mWhen || mDone)
            return;
        // Set before acting, because the action may lead the gateway to call this subscriber
        // again; set afterwards, it would allow endless recursion.
        mDone = true;
        uint32_t flags = 0;
        switch (mWhat)
        {
            case Action::Unsubscribe: (void)mGateway.RemoveMixerSubscription(MischiefAddresses(), this); break;
            // Leaves and joins again within one callback, so the gateway's subscriber list both
            // shrinks and grows while it may be walking it.
            case Action::Resubscribe:
                (void)mGateway.RemoveMixerSubscription(MischiefAddresses(), this);
                (void)mGateway.AddMixerSubscription(MischiefAddresses(), this);
                break;
            case Action::Write:
                (void)mGateway.SetControlPointValues(MischiefAddresses(), SingleValueSet(ControlPointValue(2.0f)), this,
                                                     flags);
                (void)mGateway.SetControlPointValues(SingleAddressSet(MuteOf(1)),
                                                     SingleValueSet(ControlPointValue(int32_t{77})), this, flags);
                break;
            case Action::RemoveAll:
                (void)mGateway.RemoveAllMixerSubscriptions(this);
                (void)mGateway.RemoveAllEventSubscriptions(this);
                break;
            case Action::Unregister: mGateway.UnregisterSubscriber(this); break;
            // Needs an object made with plain new. No member may be read after this, and the
            // function just returns.
            case Action::DeleteSelf: delete this; break;
        }
    }

    BasicControlPointValueUpdateGateway& mGateway;
    Callback mWhen;
    Action mWhat;
    bool& mAlive;
    bool mDone = false;
};

class Reentrancy : public ::testing::TestWithParam<std::tuple<Callback, Action>>
{
};

TEST_P(Reentrancy, ASubscriberMayDoAnythingFromAnyCallback)
{
    const auto [when, what] = GetParam();
    Ref<FakeControlPointProcessor> processor(new FakeControlPointProcessor);
    Ref<BasicControlPointValueUpdateGateway> gateway(
        new BasicControlPointValueUpdateGateway(nullptr, ControlPointGatewayRef(processor), nullptr));
    gateway->SetCallbackRecordMaker(&testing::TestRecordMaker);
    // Changes the fake's flag before telling the gateway, so that the two agree if the gateway
    // turns to the processor while reacting.
    auto connect = [&](bool up)
    {
        processor->connected = up;
        if (up)
            gateway->UpstreamGatewayConnected();
        else
            gateway->UpstreamGatewayDisconnected();
    };
    connect(true);
    for (const int16_t channel : std::initializer_list<int16_t>{1, 10, 11})
        processor->processorValues[MuteOf(channel)] = ControlPointValue(int32_t{channel});

    // Subscribes first, so the shared addresses are already in use when the other subscriber
    // arrives and leaves.
    RecordingSubscriber bystander(gateway.GetItemPointer(), true);
    ASSERT_TRUE(gateway->AddMixerSubscription(ListAddressSet{MuteOf(1), SumAddress()}, &bystander).IsSuccess());
    processor->Answer(*gateway);

    bool alive = false;
    // Created with new because it may delete itself. The constructor sets the flag, and from here
    // on the pointer is valid only while the flag is true.
    auto* mischief = new MischiefSubscriber(*gateway, when, what, alive);
    (void)gateway->AddMixerSubscription(MischiefAddresses(), mischief);
    // Subscribing can itself lead to a callback, so the flag is checked anew before each use of
    // the pointer and not just once.
    if (alive)
        (void)gateway->AddEventSubscription("ev*", mischief);
    if (alive)
    {
        uint32_t flags = 0;
        (void)gateway->RequestControlPointValues("k", ConstAddressSetRef(new SingleAddressSet(MuteOf(1))), flags,
                                                 mischief);
    }
    processor->Answer(*gateway);
    // Two changes in a row: the first may trigger the action, and the second then meets whatever
    // state it left behind.
    processor->Change(*gateway, MuteOf(1), ControlPointValue(int32_t{100}));
    processor->Change(*gateway, MuteOf(10), ControlPointValue(int32_t{200}));

    uint32_t flags = 0;
    (void)gateway->SetControlPointValues(SingleAddressSet(MuteOf(1)), SingleValueSet(ControlPointValue(int32_t{5})),
                                         &bystander, flags);
    (void)gateway->SetControlPointValues(SingleAddressSet(GlideAddress()), SingleValueSet(ControlPointValue(3.0f)),
                                         &bystander, flags);
    // The value "evx" fits the pattern "ev*" subscribed above, which is what brings the event to
    // the subscriber.
    MessageRef event = ObtainMessage();
    ASSERT_TRUE(event->AddString("evn", "evx").IsSuccess());
    gateway->EventReceived(event);
    // Delivers an answer with default-constructed references for the last request, if one got as
    // far as the processor.
    if (alive && !processor->requestKeys.empty())
        gateway->ControlPointValuesRequestAnswered(processor->requestKeys.back().c_str(), ConstAddressSetRef(),
                                                   ConstValueSetRef());
    // The first connection came before the subscriber existed, so this drop and return is what
    // gives it a change of connection to hear.
    connect(false);
    connect(true);
    processor->Answer(*gateway);
    processor->Change(*gateway, MuteOf(1), ControlPointValue(int32_t{300}));

    // What is held is what the processor has subscribed, and the bystander still hears it.
    auto held = processor->subscribed;
    // Copied only to get the container's type, then emptied and filled with those of the four
    // addresses for which the gateway has a record. An upstream subscription without a record, or
    // to any fifth address, makes the comparison fail, and so does a record without a
    // subscription.
    held.clear();
    for (const ControlPointAddress& address : {MuteOf(1), MuteOf(10), MuteOf(11), GetSystemTimeBaseAddress()})
    {
        if (gateway->GetRecord(address))
            held.insert(address);
    }
    EXPECT_TRUE(processor->subscribed == held);
    ASSERT_NE(bystander.Last(MuteOf(1)), nullptr);
    // 300 was sent after the action and the reconnection, so an older value here would mean the
    // bystander had been cut off.
    EXPECT_EQ(bystander.Last(MuteOf(1))->GetInt32(), 300);

    // Still owned by the test unless it has deleted itself; unregistering does not hand it over.
    if (alive)
        delete mischief;
    gateway->DetachAllSubscribers();
}

// Five callbacks times six actions make thirty tests. A new enumerator has to be added here by
// hand, or it is never run.
INSTANTIATE_TEST_SUITE_P(
    EveryCallbackAndAction, Reentrancy,
    ::testing::Combine(::testing::Values(Callback::ValueUpdated, Callback::BatchEnding, Callback::RequestAnswered,
                                         Callback::ConnectionChanged, Callback::EventReceived),
                       ::testing::Values(Action::Unsubscribe, Action::Resubscribe, Action::Write, Action::RemoveAll,
                                         Action::Unregister, Action::DeleteSelf)));

TEST(BasicControlPointGatewayLifetime, AGatewayDetachedAndDestroyedLeavesLiveSubscribersAndRecordsSound)
{
    // The first round detaches before destroying, the second destroys with both subscribers still
    // registered.
    for (const bool detach : {true, false})
    {
        Ref<FakeControlPointProcessor> processor(new FakeControlPointProcessor);
        auto* gateway = new BasicControlPointValueUpdateGateway(nullptr, ControlPointGatewayRef(processor), nullptr);
        // Holds the gateway; the raw pointer beside it is for convenience and must not be used
        // once this is reset.
        Ref<BasicControlPointValueUpdateGateway> gatewayRef(gateway);
        gateway->SetCallbackRecordMaker(&testing::TestRecordMaker);
        processor->connected = true;
        gateway->UpstreamGatewayConnected();
        processor->processorValues[MuteOf(10)] = ControlPointValue(int32_t{1});

        RecordingSubscriber first(gateway, true);
        RecordingSubscriber second(gateway);
        ASSERT_TRUE(gateway->AddMixerSubscription(ListAddressSet{SumAddress(), GlideAddress(), MuteOf(10)}, &first)
                        .IsSuccess());
        ASSERT_TRUE(gateway->AddMixerSubscription(SingleAddressSet(SumAddress()), &second).IsSuccess());
        uint32_t flags = 0;
        (void)gateway->SetControlPointValues(SingleAddressSet(GlideAddress()), SingleValueSet(ControlPointValue(1.0f)),
                                             &second, flags);
        processor->Answer(*gateway);
        // A record kept alive past the gateway by someone else.
        const CallbackRecordRef kept(const_cast<CallbackRecord*>(gateway->GetRecord(SumAddress())));

        if (detach)
        {
            gateway->DetachAllSubscribers();
            EXPECT_EQ(first.GetControlPointGateway(), nullptr);
            // Counts what the gateway itself holds, so it is 0 although one record lives on
            // through the reference above.
            EXPECT_EQ(gateway->GetNumRecords(), 0u);
        }
        // Ends the gateway while the subscribers and the extra record are still alive. All of them
        // are destroyed after it, at the end of the round, so none may reach back into it.
        gatewayRef.Reset();
        EXPECT_EQ(first.GetControlPointGateway(), nullptr) << "no subscriber points at a gone gateway";
        EXPECT_EQ(second.GetControlPointGateway(), nullptr);
    }
}

/// Drops every subscription when it hears a value, from inside the call that tells it.
class LeavingSubscriber : public IControlPointValueSubscriber
{
public:
    using IControlPointValueSubscriber::IControlPointValueSubscriber;

    void ControlPointValueUpdated(const ControlPointAddress&, const ControlPointValue&) override
    {
        // Counted before leaving, as the removal may release the very record that is making this
        // call.
        ++numUpdates;
        (void)GetControlPointGateway()->RemoveAllMixerSubscriptions(this);
    }

    int numUpdates = 0;
};

TEST(BasicControlPointGatewayLifetime, ARecordOutlivesTheCallsThatTellItsLastSubscribers)
{
    enum class Teller
    {
        kMeterValue,
        kDisconnection,
    };
    for (const Teller teller : {Teller::kMeterValue, Teller::kDisconnection})
    {
        Ref<FakeControlPointProcessor> processor(new FakeControlPointProcessor);
        Ref<BasicControlPointValueUpdateGateway> gateway(
            new BasicControlPointValueUpdateGateway(nullptr, ControlPointGatewayRef(processor), nullptr));
        gateway->SetCallbackRecordMaker(&testing::TestRecordMaker);
        processor->connected = true;
        gateway->UpstreamGatewayConnected();
        processor->processorValues[MuteOf(10)] = ControlPointValue(int32_t{1});
        // Set although nobody here subscribes to either address directly; the subscribers ask for
        // SumAddress() only.
        processor->processorValues[MuteOf(11)] = ControlPointValue(int32_t{2});
        // Both leave in their callback: the record, which lives on the heap, is released while it tells the second.
        LeavingSubscriber first(gateway.GetItemPointer(), false);
        LeavingSubscriber second(gateway.GetItemPointer(), false);
        for (LeavingSubscriber* subscriber : {&first, &second})
            ASSERT_TRUE(gateway->AddMixerSubscription(SingleAddressSet(SumAddress()), subscriber).IsSuccess());

        if (teller == Teller::kMeterValue)
            gateway->ControlPointValueUpdated(SumAddress(), ControlPointValue(int32_t{7})); // as the meter gateway does
        else
        {
            processor->Answer(*gateway);
            // Anyone who already left during the answer above must stay silent now, which is why
            // the count below is one for both steps together.
            processor->connected = false;
            gateway->UpstreamGatewayDisconnected();
        }
        EXPECT_EQ(first.numUpdates, 1);
        EXPECT_EQ(second.numUpdates, 1);
        // With the last subscriber gone no record may stay behind, including any the gateway made
        // for its own use.
        EXPECT_EQ(gateway->GetNumRecords(), 0u);
        gateway->DetachAllSubscribers();
    }
}

} // namespace
} // namespace zentcommon
