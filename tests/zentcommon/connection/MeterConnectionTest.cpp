/*
 * Runs whole connection modules against a simulated system and checks how meter readings reach
 * their subscribers. The simulator sends meter streams, the modules receive them through multicast
 * gateways kept in a process-wide cache, and each MeterListener keeps what its module's mixer
 * gateway tells it. The tests pump a single mechanism on their own thread, so values and answers
 * change only inside PumpUntil. The size of the gateway cache shows whether modules share a
 * gateway and whether it is released once they are gone.
 */
#include "DiscoveryTestSupport.h"
#include "SimulatorLinkSupport.h"
#include "support/Isolation.h"
#include "support/SystemSetup.h"

#include "ostrum/base/Clock.h"
#include "simulator/Simulator.h"
#include "zentcommon/connection/CoreConnectionModule.h"
#include "zentcommon/connection/CoreNetworkUtilityFunctions.h"
#include "zentcommon/controlpoints/sets/SingleAddressSet.h"
#include "zentcommon/gateways/IControlPointValueUpdateGateway.h"
#include "zentcommon/metering/UDPMulticastUpdateGateway.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace zentcommon
{
namespace
{

using simulator::Simulator;
using simulator::SimulatorSettings;
using testing_support::PumpedMechanism;
using testing_support::PumpUntil;

// Eight seconds in microseconds, the upper limit of each wait; a wait ends as soon as its
// condition holds.
constexpr uint64_t kPatience = 8000000;

/// One client of a module: it subscribes to one meter and keeps the last reading, and it can read another once.
class MeterListener : public IControlPointValueSubscriber
{
public:
    // Subscribes during construction, which in these tests happens before the module is started,
    // so the subscription has to take effect once the connection is up.
    MeterListener(CoreConnectionModule& module, const ControlPointAddress& meter)
        : IControlPointValueSubscriber(module.GetMixerGateway()), mMeter(meter)
    {
        EXPECT_TRUE(module.GetMixerGateway()->AddMixerSubscription(SingleAddressSet(meter), this).IsSuccess());
    }

    void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override
    {
        // Readings of other addresses or of another type leave `last` as it was.
        if (address == mMeter && value.GetType() == CPV_TYPE_FLOAT)
            last = value.GetFloat();
    }
    void ControlPointValuesRequestAnswered(const String& key, const ConstAddressSetRef&,
                                           const ConstValueSetRef&) override
    {
        // Keeps only the key, so a test can count the answers and see which request they belong
        // to.
        answers.emplace_back(key.GetCharacters());
    }

    // False until the first reading, because a comparison with NAN is false. The tolerance accepts
    // -10.3 as -10 (0.3 off) but keeps -10 and -20 well apart.
    bool Hears(float decibels) const { return std::fabs(last - decibels) < 0.5f; }

    void Read(const ControlPointAddress& address)
    {
        uint32_t flags = 0;
        // The key "once" comes back in ControlPointValuesRequestAnswered; the subscription made in
        // the constructor is separate from this read.
        EXPECT_TRUE(GetControlPointGateway()
                        ->RequestControlPointValues(String("once"), ConstAddressSetRef(new SingleAddressSet(address)),
                                                    flags, this)
                        .IsSuccess());
    }

    float last = NAN;
    std::vector<std::string> answers;

private:
    ControlPointAddress mMeter;
};

/// A system named Hall with four output meters, which it sends from ambit1 to streams at port 30000 and above.
SimulatorSettings MeteredSystem()
{
    SimulatorSettings settings;
    settings.systemName = "Hall";
    settings.multicastInterfaces = {support::InterfaceIndexes().at("ambit1")};
    settings.meters.targetPort = 30000;
    settings.meters.numMeters = 4;
    return settings;
}

// A started module with one listener on Output Meter 2, bundled so that a test can drop both at a
// chosen moment.
struct MeteredModule
{
    explicit MeteredModule(PumpedMechanism& mechanism)
        : module(std::make_unique<CoreConnectionModule>(&mechanism, LocalhostIPv6Address)),
          listener(std::make_unique<MeterListener>(*module, A("Output Meter 2")))
    {
        EXPECT_TRUE(module->Start().IsSuccess());
    }

    ~MeteredModule()
    {
        // The listener was constructed with the module's mixer gateway, so it goes while the
        // module still exists.
        listener.reset();
        module.reset();
    }

    std::unique_ptr<CoreConnectionModule> module;
    std::unique_ptr<MeterListener> listener;
};

TEST(CoreConnectionModuleMetering, TwoModulesReadMetersAndTheSecondGoesOnWhenTheFirstIsDestroyed)
{
    OneWayToTheSystem oneWay;
    PumpedMechanism mechanism;
    SimulatorSettings settings = MeteredSystem();
    settings.meters.periodMicros = 20000;
    Simulator system(settings);
    ASSERT_TRUE(system.Start().IsSuccess()) << system.GetStartError();
    system.SetMeter(A("Output Meter 2"), -10.0f);

    {
        auto first = std::make_unique<MeteredModule>(mechanism);
        MeteredModule second(mechanism);
        ASSERT_TRUE(PumpUntil(
            mechanism, [&] { return first->listener->Hears(-10.0f) && second.listener->Hears(-10.0f); }, kPatience));
        // Two modules are receiving the same meters, yet the cache holds one gateway, so they
        // share it.
        EXPECT_EQ(GetNumCachedUDPMulticastUpdateGateways(), 1u);

        // The first goes while a read of a meter that nobody else subscribed waits at the shared gateway.
        first->listener->Read(A("Output Meter 1"));
        // Nothing is dispatched between these reads and the reset, so the first listener is
        // destroyed before its answer could be delivered to it.
        second.listener->Read(A("Input Meter 3"));
        first.reset();

        // The second listener last heard -10, so hearing -20 proves that a new reading arrived
        // after the first module was destroyed.
        system.SetMeter(A("Output Meter 2"), -20.0f);
        EXPECT_TRUE(PumpUntil(
            mechanism, [&] { return second.listener->Hears(-20.0f) && !second.listener->answers.empty(); }, kPatience));
        // Comparing the whole list also rules out a second answer, such as the one meant for the
        // destroyed listener.
        EXPECT_EQ(second.listener->answers, std::vector<std::string>{"once"});
    }
    // The second module went at the end of the scope above, and with it the last user of the
    // shared gateway.
    EXPECT_EQ(GetNumCachedUDPMulticastUpdateGateways(), 0u);
    system.Stop();
}

TEST(CoreConnectionModuleMetering, MeterStreamsFallingSilentMoveTheMetersToTheControlPointLink)
{
    OneWayToTheSystem oneWay;
    PumpedMechanism mechanism;
    Simulator system(MeteredSystem());
    ASSERT_TRUE(system.Start().IsSuccess()) << system.GetStartError();
    system.SetMeter(A("Output Meter 2"), -10.0f);
    {
        MeteredModule metered(mechanism);
        ASSERT_TRUE(PumpUntil(
            mechanism, [&] { return metered.listener->Hears(-10.0f); }, kPatience));
        (void)system.TakeHeard();

        system.SetMetersMuted(true);
        // Declared outside the lambda because the condition runs many times and takes a new set of
        // messages each time; a match in an earlier set must not be forgotten.
        bool subscribedOverTheLink = false;
        EXPECT_TRUE(PumpUntil(
            mechanism,
            [&]
            {
                for (const simulator::HeardMessage& message : system.TakeHeard())
                    for (const ControlPointAddress& address : message.subscribed)
                        subscribedOverTheLink |= address == A("Output Meter 2");
                return subscribedOverTheLink;
            },
            kPatience));
    }
    system.Stop();
}

TEST(CoreConnectionModuleMetering, AReadOfTheOnlyMeterWantedClosesItsStreamFromTheStreamsOwnDispatch)
{
    OneWayToTheSystem oneWay;
    PumpedMechanism mechanism;
    Simulator system(MeteredSystem());
    ASSERT_TRUE(system.Start().IsSuccess()) << system.GetStartError();
    {
        // The module is declared before the reader, so the reader is destroyed first at the end of
        // the scope.
        CoreConnectionModule module(&mechanism, LocalhostIPv6Address);
        // It hears System Meter Fault, which opens no stream.
        MeterListener reader(module, A("System Meter Fault"));
        ASSERT_TRUE(module.Start().IsSuccess());
        // Waits for the gateway before the first read, so that the reads can go to a meter stream.
        ASSERT_TRUE(PumpUntil(
            mechanism, [&] { return GetNumCachedUDPMulticastUpdateGateways() == 1; }, kPatience));
        // Each round waits for its own answer before the next read, so a stream closed by one read
        // has to open again for the following one. After round 0 there is one answer, after round
        // 2 there are three.
        for (int round = 0; round < 3; ++round)
        {
            reader.Read(A("Input Meter 1"));
            ASSERT_TRUE(PumpUntil(
                mechanism, [&] { return reader.answers.size() == size_t(round + 1); }, kPatience));
        }
    }
    EXPECT_EQ(GetNumCachedUDPMulticastUpdateGateways(), 0u);
    system.Stop();
}

} // namespace
} // namespace zentcommon
