/*
 * Checks how a basic gateway divides metered subscriptions between the processor and a UDP meter
 * gateway. A test subscribes through a module's client and sets a meter geometry, which moves the
 * metered addresses from one source to the other. It then feeds packets or stream states to the
 * meter gateway and looks at the client, the fake processor and the streams open at the socket
 * provider. Meter gateways are shared between modules through a cache, which has to be empty again
 * after each test.
 */
#include "zentcommon/synthesis/BasicControlPointValueUpdateGateway.h"

#include "FakeControlPointProcessor.h"
#include "support/FakeClock.h"
#include "support/StatusMatchers.h"
#include "zentcommon/controlpoints/sets/SingleAddressSet.h"
#include "zentcommon/metering/MeterGatewayFixtures.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <set>

namespace zentcommon
{
namespace
{

using metering_test::AddBlock;
using metering_test::Deliver;
using metering_test::EmptyGeometryAt;
using metering_test::FakeSocketProvider;
using metering_test::OutputMeter;
using metering_test::Packet;
using support::Hex;
using testing::FakeControlPointProcessor;
using testing::MuteOf;
using testing::RecordingSubscriber;
using Streams = std::set<uint8_t>;

const ControlPointAddress kMeterFault{KeywordToken("System"), KeywordToken("Meter"), KeywordToken("Fault")};

/// Output levels 1 to 4 on stream 0, level 9 on stream 3.
MeterGeometry Geometry()
{
    // The two blocks use different streams, so the set of open streams shows which levels are
    // wanted.
    MeterGeometry geometry = EmptyGeometryAt(30000);
    AddBlock(geometry, OutputMeter(1), OutputMeter(4), {0, 1, 22, 4, 1});
    AddBlock(geometry, OutputMeter(9), OutputMeter(9), {3, 0, 22, 1, 1});
    return geometry;
}

/// A connected basic gateway over a fake processor, with a socket provider of its own, as one connection module
/// has them.
struct Module
{
    Module()
        : processor(new FakeControlPointProcessor),
          gateway(new BasicControlPointValueUpdateGateway(nullptr, ControlPointGatewayRef(processor), nullptr)),
          client(gateway.GetItemPointer())
    {
        // Set before the gateway hears of the connection, because the fake fails the test for a
        // subscription that arrives while it is disconnected.
        processor->connected = true;
        gateway->UpstreamGatewayConnected();
    }

    ~Module()
    {
        // The client is declared last and would be destroyed before the gateway, so the gateway is
        // detached and released here while its subscriber still exists. The provider is declared
        // first and outlives both.
        gateway->DetachAllSubscribers();
        gateway.Reset();
    }

    void Subscribe(const ControlPointAddress& address)
    {
        EXPECT_OK(gateway->AddMixerSubscription(SingleAddressSet(address), &client));
    }

    // The status covers just the request; the answer comes later, under the same key, in the
    // client's list of answers.
    status_t Read(const char* key, const ControlPointAddress& address)
    {
        uint32_t flags = 0;
        return gateway->RequestControlPointValues(String(key), ConstAddressSetRef(new SingleAddressSet(address)), flags,
                                                  &client);
    }

    // The gateway in its role as a subscriber of the meter gateway, which counts subscriptions per
    // subscriber.
    IControlPointValueSubscriber* Face() { return gateway.GetItemPointer(); }

    FakeSocketProvider provider;
    Ref<FakeControlPointProcessor> processor;
    Ref<BasicControlPointValueUpdateGateway> gateway;
    RecordingSubscriber client;
};

class MeterRoutingTest : public ::testing::Test
{
public:
    // Runs after the test body, when its modules are gone, so a meter gateway still cached here
    // was left behind by one of them.
    ~MeterRoutingTest() override { EXPECT_EQ(GetNumCachedUDPMulticastUpdateGateways(), 0u); }

protected:
    support::FakeClock clock{1000};
};

TEST_F(MeterRoutingTest, MeteredSubscriptionsFollowTheGeometryAndTheMeteringSwitch)
{
    Module module;
    module.Subscribe(OutputMeter(9));
    module.Subscribe(MuteOf(1));
    // Needed before Answer, which leaves out addresses without a value. The mute has none and gets
    // no update.
    module.processor->processorValues[OutputMeter(9)] = ControlPointValue(1.0f);
    module.processor->Answer(*module.gateway);
    ASSERT_NE(module.client.Last(OutputMeter(9)), nullptr);
    EXPECT_EQ(module.processor->subscribed.count(OutputMeter(9)), 1u);

    // A usable target: the level leaves the processor, loses its value and is subscribed at the meter gateway.
    module.gateway->SetMeterGeometry(Geometry(), false, &module.provider);
    UDPMulticastUpdateGateway* meter = module.gateway->GetUDPMeterGateway();
    ASSERT_NE(meter, nullptr);
    EXPECT_EQ(module.processor->subscribed.count(OutputMeter(9)), 0u);
    EXPECT_EQ(module.processor->subscribed.count(MuteOf(1)), 1u);
    EXPECT_EQ(module.client.Last(OutputMeter(9))->GetType(), CPV_TYPE_UNSET);
    EXPECT_EQ(meter->GetSubscriptionCount(OutputMeter(9), module.Face()), 1u);
    EXPECT_EQ(module.provider.OpenStreams(), Streams{3});

    Deliver(*meter, {Packet(3, 0, 1, Hex("5C"), 7000)});
    EXPECT_FLOAT_EQ(module.client.Last(OutputMeter(9))->GetFloat(), 2.0f);
    EXPECT_EQ(module.gateway->GetCurrentSystemTime(), 7000);

    // Setting an equal geometry again must not subscribe anything anew at the processor.
    const int messagesBefore = module.processor->numSubscriptionMessages;
    module.gateway->SetMeterGeometry(Geometry(), false, &module.provider);
    EXPECT_EQ(module.processor->numSubscriptionMessages, messagesBefore);

    // Metering off: the meter gateway stays, the level goes back upstream and its stream closes.
    module.gateway->SetMeterGeometry(Geometry(), true, &module.provider);
    EXPECT_EQ(module.gateway->GetUDPMeterGateway(), meter);
    EXPECT_EQ(module.processor->subscribed.count(OutputMeter(9)), 1u);
    EXPECT_EQ(module.provider.OpenStreams(), Streams{});
    EXPECT_EQ(meter->GetSubscriptionCount(OutputMeter(9), module.Face()), 0u);

    // No target: the meter gateway is left and the system time is asked of the processor.
    module.gateway->SetMeterGeometry(Geometry(), false, &module.provider);
    // With metering on again the level is back at the meter gateway, so its next return to the
    // processor comes from the missing target.
    EXPECT_EQ(module.processor->subscribed.count(OutputMeter(9)), 0u);
    // Cleared so that the check below sees just the keys requested by the next step.
    module.processor->requestKeys.clear();
    module.gateway->SetMeterGeometry(EmptyGeometryAt(0), false, &module.provider);
    EXPECT_EQ(module.gateway->GetUDPMeterGateway(), nullptr);
    EXPECT_EQ(module.processor->subscribed.count(OutputMeter(9)), 1u);
    EXPECT_THAT(module.processor->requestKeys, ::testing::ElementsAre("___fake_time___"));
    EXPECT_EQ(GetNumCachedUDPMulticastUpdateGateways(), 0u);
}

TEST_F(MeterRoutingTest, AllStreamsFallingSilentTurnsSystemMeterFaultTrue)
{
    Module module;
    module.Subscribe(OutputMeter(9));
    module.Subscribe(kMeterFault);
    module.gateway->SetMeterGeometry(Geometry(), false, &module.provider);
    UDPMulticastUpdateGateway* meter = module.gateway->GetUDPMeterGateway();
    ASSERT_NE(meter, nullptr);
    EXPECT_FALSE(module.gateway->IsMeterFault());

    // Going to false first makes the second call a real change, whatever state the stream began
    // in. Stream 3 is the one stream in use, so its silence is the silence of all.
    meter->SetStreamIsPanicked(3, false);
    meter->SetStreamIsPanicked(3, true);
    EXPECT_TRUE(module.gateway->IsMeterFault());
    ASSERT_NE(module.client.Last(kMeterFault), nullptr);
    // The argument is the opposite of the expected result, so a value that merely hands it back
    // fails the check.
    EXPECT_TRUE(module.client.Last(kMeterFault)->GetBool(false));

    meter->SetStreamIsPanicked(3, false);
    EXPECT_FALSE(module.client.Last(kMeterFault)->GetBool(true));
}

TEST_F(MeterRoutingTest, TheClockStreamStaysWantedWhileAnyUserNeedsIt)
{
    Module module;
    // Counted before there is a meter gateway, so the gateway has to remember it until the
    // geometry arrives. The users then go 1, 2, 1, 0, and the stream closes at 0.
    module.gateway->AdjustClockStreamUsers(+1);
    module.gateway->SetMeterGeometry(Geometry(), false, &module.provider);
    EXPECT_EQ(module.provider.OpenStreams(), Streams{255});
    module.gateway->AdjustClockStreamUsers(+1);
    module.gateway->AdjustClockStreamUsers(-1);
    EXPECT_EQ(module.provider.OpenStreams(), Streams{255});
    module.gateway->AdjustClockStreamUsers(-1);
    EXPECT_EQ(module.provider.OpenStreams(), Streams{});
}

TEST_F(MeterRoutingTest, TwoModulesShareAMeterGatewayAndTheSecondGoesOnWhenTheFirstGoesWithAReadPending)
{
    // Held by pointer so that it can be destroyed in the middle of the test.
    auto first = std::make_unique<Module>();
    Module second;
    for (Module* module : {first.get(), &second})
    {
        module->Subscribe(OutputMeter(9));
        module->gateway->SetMeterGeometry(Geometry(), false, &module->provider);
    }
    UDPMulticastUpdateGateway* meter = second.gateway->GetUDPMeterGateway();
    ASSERT_EQ(first->gateway->GetUDPMeterGateway(), meter);
    EXPECT_EQ(first->provider.OpenStreams(), Streams{3});
    ASSERT_OK(first->Read("first", OutputMeter(1)));
    ASSERT_OK(second.Read("second", OutputMeter(1)));
    EXPECT_EQ(meter->GetNumPendingRequests(), 2u);

    // Takes the first module's provider along with its pending read, so the streams have to be
    // opened again through the second module's provider.
    first.reset();

    // Stream 3 serves the subscription to level 9, and stream 0 the second module's pending read
    // of level 1.
    EXPECT_EQ(second.provider.OpenStreams(), (Streams{0, 3}));
    Deliver(*meter, {Packet(3, 0, 1, Hex("5C")), Packet(0, 1, 1, Hex("5A 00 00 00"))});
    EXPECT_FLOAT_EQ(second.client.Last(OutputMeter(9))->GetFloat(), 2.0f);
    EXPECT_THAT(second.client.answers, ::testing::ElementsAre("second"));
    EXPECT_EQ(meter->GetNumPendingRequests(), 0u);
}

} // namespace
} // namespace zentcommon
