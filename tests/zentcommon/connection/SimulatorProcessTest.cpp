#include "DiscoveryTestSupport.h"

#include "zentcommon/connection/CoreConnectionModule.h"
#include "zentcommon/controlpoints/sets/SingleAddressSet.h"
#include "zentcommon/controlpoints/sets/SingleValueSet.h"
#include "zentcommon/gateways/IAutomationUpdateGateway.h"
#include "zentcommon/gateways/IControlPointValueUpdateGateway.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

/// The module against a simulated system that runs as a process of its own beside this program (started by
/// tests/support/with-simulator with the name "Hall"), so that a build which cannot link the simulator, the Windows
/// one under Wine, talks to it over real sockets.
namespace zentcommon
{
namespace
{

using testing_support::PumpedMechanism;
using testing_support::PumpUntil;

constexpr uint64_t kPatience = 10000000;

ControlPointAddress A(const char* text)
{
    ControlPointAddress address;
    EXPECT_TRUE(address.SetFromString(text, false).IsSuccess()) << text;
    return address;
}

class ValueListener : public IControlPointValueSubscriber
{
public:
    void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override
    {
        if (address == watched)
            heard.push_back(value);
    }
    ControlPointAddress watched;
    std::vector<ControlPointValue> heard;
};

class EntryListener : public IAutomationSubscriber
{
public:
    void AutomationEntryUpdated(const String& path, const MessageRef& entry) override
    {
        if (entry)
            paths.emplace_back(path.GetCharacters());
    }
    std::vector<std::string> paths;
};

/// Connects, reads a seeded value and the maps, writes a value and hears the system's echo of it.
void ExchangeValues(CoreConnectionModule& module, PumpedMechanism& mechanism)
{
    IControlPointValueUpdateGateway& controlPoints = *module.GetMixerGateway();
    IAutomationUpdateGateway& automation = *module.GetAutomationGateway();
    ValueListener values;
    values.watched = A("MatrixRow Trajectory Rate 3");
    EntryListener entries;
    controlPoints.RegisterSubscriber(&values, false);
    automation.RegisterSubscriber(&entries);
    ASSERT_TRUE(controlPoints.AddMixerSubscription(SingleAddressSet(values.watched), &values).IsSuccess());
    ASSERT_TRUE(automation.AddAutomationSubscription(String("default/maps/*"), {}, &entries, false).IsSuccess());

    ASSERT_TRUE(module.Start().IsSuccess());
    ASSERT_TRUE(PumpUntil(
        mechanism, [&] { return controlPoints.IsConnected() && automation.IsConnected(); }, kPatience));
    EXPECT_TRUE(PumpUntil(
        mechanism, [&] { return !values.heard.empty() && values.heard.back() == ControlPointValue(1.0f); }, kPatience));
    EXPECT_TRUE(PumpUntil(
        mechanism, [&] { return entries.paths.size() >= 2; }, kPatience));

    uint32_t flags = 0;
    ASSERT_TRUE(controlPoints
                    .SetControlPointValues(SingleAddressSet(values.watched), SingleValueSet(ControlPointValue(2.5f)),
                                           nullptr, flags)
                    .IsSuccess());
    EXPECT_TRUE(PumpUntil(
        mechanism, [&] { return values.heard.back() == ControlPointValue(2.5f); }, kPatience));

    module.Stop();
    EXPECT_FALSE(controlPoints.IsConnected());
    controlPoints.UnregisterSubscriber(&values);
    automation.UnregisterSubscriber(&entries);
}

TEST(CoreConnectionModule, ExchangesValuesWithASystemInAnotherProcessByAddress)
{
    PumpedMechanism mechanism;
    CoreConnectionModule module(&mechanism, LocalhostIPv6Address, 0);
    ExchangeValues(module, mechanism);
}

} // namespace
} // namespace zentcommon

#include "support/SystemSetup.h"
