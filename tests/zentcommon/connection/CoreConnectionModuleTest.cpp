/*
 * Runs a CoreConnectionModule against a simulated system and checks its two links, one for control
 * points and one for automation. LinkRig owns both sides. A test builds the module by name or by
 * address, starts it and pumps the mechanism, which delivers the module's callbacks on the test's
 * thread; without pumping, the gateways hear nothing new. What the system hears is collected with
 * its arrival time, so keep-alives, pings, closes and searches are judged at the far end.
 * Listeners must be unregistered before they go out of scope, and the module must go before the
 * mechanism and the system.
 */
#include "DiscoveryResponder.h"
#include "DiscoveryTestSupport.h"
#include "ProcessCounts.h"
#include "SimulatorLinkSupport.h"
#include "support/Flattened.h"
#include "support/Isolation.h"
#include "support/LogLineCollector.h"

#include "ostrum/base/Clock.h"
#include "ostrum/base/FourCC.h"
#include "ostrum/net/SocketTransfer.h"
#include "simulator/Simulator.h"
#include "zentcommon/connection/CoreConnectionModule.h"
#include "zentcommon/connection/CoreNetworkUtilityFunctions.h"
#include "zentcommon/controlpoints/TrajectoryPlaybackTimeBase.h"
#include "zentcommon/controlpoints/sets/ListAddressSet.h"
#include "zentcommon/controlpoints/sets/SingleAddressSet.h"
#include "zentcommon/controlpoints/sets/SingleValueSet.h"
#include "zentcommon/database/CoreMapObjects.h"
#include "zentcommon/gateways/IAutomationUpdateGateway.h"
#include "zentcommon/gateways/IControlPointValueUpdateGateway.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace zentcommon
{
namespace
{

using ostrum::FourCC;
using simulator::HeardMessage;
using simulator::Simulator;
using simulator::SimulatorSettings;
using testing_support::PumpedMechanism;
using testing_support::PumpFor;
using testing_support::PumpUntil;
using Channel = HeardMessage::Channel;

constexpr const char* kSystemName = "Hall";
// Upper limit for each wait, in microseconds: 8 seconds. A wait ends as soon as its condition
// holds, so a generous limit costs time only when a test fails.
constexpr uint64_t kPatience = 8000000;

/// Hears the values of what it subscribed to.
class ValueListener : public IControlPointValueSubscriber
{
public:
    void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override
    {
        // Stored as text in the form DescribeChange gives, so tests can compare a whole update
        // with one they format themselves.
        heard.emplace_back(simulator::DescribeChange(address, value));
    }
    std::vector<std::string> heard;
};

class EntryListener : public IAutomationSubscriber
{
public:
    void AutomationEntryUpdated(const String& path, const MessageRef& entry) override
    {
        // A null entry means that the path was removed, and the text says so.
        heard.emplace_back(std::string(path.GetCharacters()) + (entry ? "" : " removed"));
    }
    std::vector<std::string> heard;
};

/// A simulated system, joined to discovery on the far end of the veth pair, and a module that talks to it.
struct LinkRig
{
    OneWayToTheSystem oneWay;
    // Declared before the module, which keeps a pointer to it, so it is also destroyed after the
    // module.
    PumpedMechanism mechanism;
    std::unique_ptr<Simulator> system;
    std::unique_ptr<CoreConnectionModule> module;
    // Grows with each Collect until a test clears it. Tests clear it right before the span they
    // want to judge.
    std::vector<HeardMessage> heard;

    explicit LinkRig(uint32_t portKey = 0, bool answersEveryName = false)
    {
        SimulatorSettings settings;
        settings.systemName = kSystemName;
        settings.portKey = portKey;
        settings.answersEveryName = answersEveryName;
        settings.multicastInterfaces = {support::InterfaceIndexes().at("ambit1")};
        system = std::make_unique<Simulator>(settings);
        // The system runs as soon as the rig exists, so a test that wants it silent or absent must
        // mute or stop it before starting the module.
        EXPECT_TRUE(system->Start().IsSuccess()) << system->GetStartError();
    }

    ~LinkRig()
    {
        // The module goes first, while the mechanism and the system it talks to still exist.
        module.reset();
        system->Stop();
    }

    void ByName(const char* name = kSystemName)
    {
        // Builds the module without starting it, so a test can still register subscribers. A
        // module from an earlier call is destroyed by the assignment.
        module = std::make_unique<CoreConnectionModule>(&mechanism, String(name));
    }

    void ByAddress(uint32_t systemKey = 0)
    {
        // The loopback address leads straight to the simulator, with no search by name. The system
        // key must match the rig's port key, or the module tries other ports.
        module = std::make_unique<CoreConnectionModule>(&mechanism, LocalhostIPv6Address, systemKey);
    }

    bool Connected() const
    {
        // Both gateways must agree, since the two links come up and go down independently.
        return module->GetMixerGateway()->IsConnected() && module->GetAutomationGateway()->IsConnected();
    }

    bool StartAndConnect()
    {
        // A failed start is recorded but doesn't end the test here; callers assert the result,
        // which is false when the limit runs out first.
        EXPECT_TRUE(module->Start().IsSuccess());
        return PumpUntil(
            mechanism, [&] { return Connected(); }, kPatience);
    }

    /// Pumps for the span and collects what the system heard meanwhile.
    void Pump(uint64_t micros)
    {
        PumpFor(mechanism, micros);
        Collect();
    }

    void Collect()
    {
        // TakeHeard hands the messages over, so a second call returns only what came later.
        // Messages the system heard are invisible to Heard until this has run.
        for (HeardMessage& message : system->TakeHeard())
            heard.push_back(std::move(message));
    }

    std::vector<HeardMessage> Heard(Channel channel) const
    {
        std::vector<HeardMessage> result;
        std::copy_if(heard.begin(), heard.end(), std::back_inserter(result),
                     [&](const HeardMessage& m) { return m.channel == channel; });
        return result;
    }
};

std::vector<uint64_t> KeepAliveTimes(const std::vector<HeardMessage>& messages)
{
    // Keeps the order of arrival, so neighbours can be subtracted to get the gap between two
    // keep-alives.
    std::vector<uint64_t> times;
    for (const HeardMessage& message : messages)
        if (message.keepAlive)
            times.push_back(message.micros);
    return times;
}

/// How often each address was subscribed to, and each automation path.
std::map<std::string, int> SubscriptionCounts(const std::vector<HeardMessage>& messages)
{
    std::map<std::string, int> counts;
    for (const HeardMessage& message : messages)
    {
        for (const ControlPointAddress& address : message.subscribed)
        {
            // The address is formatted with an unset value and cut at the equals sign, which
            // leaves the bare address as the key. Paths are counted in the same map, so one
            // comparison covers both links.
            const std::string line = simulator::DescribeChange(address, ControlPointValue());
            ++counts[line.substr(0, line.find(" = "))];
        }
        for (const std::string& path : message.subscribedPaths)
            ++counts[path];
    }
    return counts;
}

// ---------------------------------------------------------------------------------------------------------------------

struct PortCase
{
    const char* name;
    bool byName;
    uint32_t key; ///< the system's port key, and the module's system key when built from an address
    // The port follows from the TCP index in the key: 0x00020000 carries index 2, and 38202 lies
    // 200 above the 38002 of index 0.
    uint16_t controlPointPort;
    bool answerNamesTheSystem = false;
};

TEST(CoreConnectionModule, BothLinksComeUpOnThePortsThatTheKeyGives)
{
    const PortCase cases[] = {
        {"by address", false, 0, 38002},
        {"by address, TCP index 2", false, 0x00020000, 38202},
        {"by name, portkey 0", true, 0, 38002},
        {"by name, TCP index 2", true, 0x00020000, 38202},
        {"by name, the answer naming the system", true, 0, 38002, true},
    };
    for (const PortCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case has a rig of its own, so no link or port of one case can serve the next.
        LinkRig rig(c.key, c.answerNamesTheSystem);
        if (c.byName)
            rig.ByName();
        else
            rig.ByAddress(c.key);
        ASSERT_TRUE(rig.StartAndConnect());
        EXPECT_TRUE(rig.module->IsControlPointLinkConnected());
        EXPECT_TRUE(rig.module->IsAutomationLinkConnected());
        EXPECT_EQ(rig.module->GetConnectedServerAddress().GetPort(), c.controlPointPort);
        EXPECT_TRUE(rig.module->GetConnectedServerAddress().GetIPAddress().IsLoopbackAddress());
        // Each link speaks on its own port: the control-point link subscribes addresses, the automation link paths.
        rig.Pump(300000);
        // Two links make two clients; one more would mean that a link had connected twice.
        EXPECT_EQ(rig.system->GetNumClients(), 2u);
        EXPECT_FALSE(rig.Heard(Channel::kControlPointLink).empty());
        EXPECT_FALSE(rig.Heard(Channel::kAutomationLink).empty());
        for (const HeardMessage& message : rig.Heard(Channel::kAutomationLink))
            EXPECT_TRUE(message.subscribed.empty());
        // Stop alone must bring the reports down, so nothing is pumped before the checks.
        rig.module->Stop();
        EXPECT_FALSE(rig.module->GetMixerGateway()->IsConnected());
        EXPECT_FALSE(rig.module->IsControlPointLinkConnected());
    }
}

TEST(CoreConnectionModule, AfterTheSystemRestartsEverySubscriptionIsSentAgainOnce)
{
    for (const bool byName : {false, true})
    {
        SCOPED_TRACE(byName ? "by name" : "by address");
        LinkRig rig;
        byName ? rig.ByName() : rig.ByAddress();
        ValueListener values;
        EntryListener entries;
        IControlPointValueUpdateGateway& controlPoints = *rig.module->GetMixerGateway();
        IAutomationUpdateGateway& automation = *rig.module->GetAutomationGateway();
        // Subscribers and subscriptions are added before Start. The gateways must hold them and
        // send them once the links are up.
        controlPoints.RegisterSubscriber(&values, false);
        automation.RegisterSubscriber(&entries);
        for (const char* address : {"Scratch Enable 35", "CueListPlayer Active Cue ID 2", "MatrixRow Name 4"})
            ASSERT_TRUE(controlPoints.AddMixerSubscription(SingleAddressSet(A(address)), &values).IsSuccess());
        ASSERT_TRUE(automation.AddAutomationSubscription(String("default/maps/*"), {}, &entries, false).IsSuccess());

        ASSERT_TRUE(rig.StartAndConnect());
        rig.Pump(500000);
        // The counts before the restart serve as the pattern for those after it: the same
        // addresses and paths, once each, with none missing and none doubled.
        const std::map<std::string, int> first = SubscriptionCounts(rig.heard);
        ASSERT_FALSE(first.empty());
        for (const auto& [subscription, count] : first)
            EXPECT_EQ(count, 1) << subscription;

        // Clearing here leaves only the second round of subscriptions to be counted.
        rig.heard.clear();
        ASSERT_TRUE(rig.system->Restart().IsSuccess());
        // The loss has to be seen first. Connected still holds from before the restart, so waiting
        // for it straight away would succeed at once and prove nothing.
        ASSERT_TRUE(PumpUntil(
            rig.mechanism, [&] { return !rig.Connected(); }, kPatience));
        ASSERT_TRUE(PumpUntil(
            rig.mechanism, [&] { return rig.Connected(); }, kPatience));
        rig.Pump(700000);
        EXPECT_EQ(SubscriptionCounts(rig.heard), first);

        // The values flow both ways again.
        values.heard.clear();
        rig.system->SetValue(A("Scratch Enable 35"), ControlPointValue(true));
        EXPECT_TRUE(PumpUntil(
            rig.mechanism,
            [&]
            {
                return !values.heard.empty() &&
                       values.heard.back() ==
                           simulator::DescribeChange(A("Scratch Enable 35"), ControlPointValue(true));
            },
            kPatience));
        // The listeners are declared after the rig and so die before its module, while the
        // gateways hold plain pointers to them.
        controlPoints.UnregisterSubscriber(&values);
        automation.UnregisterSubscriber(&entries);
    }
}

/// The values that reached one address, each as the text of the value.
std::vector<std::string> ValuesOf(const std::vector<std::string>& heard, const char* address)
{
    const std::string unset = simulator::DescribeChange(A(address), ControlPointValue());
    // The prefix runs through the three characters of the equals sign and its spaces, so what is
    // left of a matching line is the value alone. The separator also keeps an address from
    // matching a longer one that starts the same way.
    const std::string prefix = unset.substr(0, unset.find(" = ") + 3);
    std::vector<std::string> values;
    for (const std::string& line : heard)
        if (line.starts_with(prefix))
            values.push_back(line.substr(prefix.size()));
    return values;
}

TEST(CoreConnectionModule, WhatTheClientComputesFromTheMapFollowsEachChangeOnceAndComesBackAfterARestart)
{
    // The three addresses watched here are worked out by the client from the map it loads, not
    // sent by the system as values. The test first lets them settle, then changes two map entries
    // in one batch and expects one update of each affected value. Last it changes the map while
    // the system is down and expects the first results again after the restart.
    LinkRig rig;
    rig.ByAddress();
    constexpr const char* kTriset = "MatrixRow Active Triset Name A 0";
    constexpr const char* kLevel = "MatrixRow Output Level 0 4"; // fed by node 5 of the stage, and by nothing else
    constexpr const char* kStatus = "Tessaron Status 0";
    // A crosspoint whose time base names no level follows the row's position on its maps.
    ControlPointValue followTheMaps;
    // Set before the module starts, so the client finds this state when it first loads.
    followTheMaps.SetTimeBase(GetTrajectoryPlaybackTimeBaseFromPool(TrajectoryPlaybackTimeBase()));
    rig.system->SetValue(A("TimeBase MatrixRow Output Level 0 4"), followTheMaps);
    rig.system->SetValue(A("TimeBase MatrixRow Trajectory Level 0"), ControlPointValue(0.0f));

    ValueListener values;
    IControlPointValueUpdateGateway& controlPoints = *rig.module->GetMixerGateway();
    controlPoints.RegisterSubscriber(&values, false);
    ASSERT_TRUE(
        controlPoints.AddMixerSubscription(ListAddressSet({A(kTriset), A(kLevel), A(kStatus)}), &values).IsSuccess());
    ASSERT_TRUE(rig.StartAndConnect());
    const auto settled = [&](const char* address, const char* value)
    {
        // Looks only at the latest value for the address, and accepts it if it contains the wanted
        // text.
        return PumpUntil(
            rig.mechanism,
            [&]
            {
                const std::vector<std::string> heard = ValuesOf(values.heard, address);
                return !heard.empty() && heard.back().find(value) != std::string::npos;
            },
            kPatience);
    };
    // The middle of the stage lies in its front triset; the seeded maps are whole.
    ASSERT_TRUE(settled(kTriset, "Front"));
    ASSERT_TRUE(settled(kStatus, "value(i)=0"));
    // Gives late recalculations time to arrive before the history is cleared; otherwise they would
    // be counted with the change that follows.
    PumpFor(rig.mechanism, 300000);
    const std::vector<std::string> levelsBefore = ValuesOf(values.heard, kLevel);
    ASSERT_FALSE(levelsBefore.empty());
    EXPECT_EQ(levelsBefore.back().find("-90.0"), std::string::npos) << "the stage feeds output 4";
    values.heard.clear();

    // Node 5 moves behind the middle, and the triset that then holds the middle is renamed, in one change.
    auto node = simulator::ReadEntry<CoreSpaceNode>(*rig.system, simulator::MapNodePath(1, 5));
    // The entries are read, altered in one field and written back, so the rest of each entry stays
    // as it was.
    node.pos = Point{0.0f, -0.25f};
    auto back = simulator::ReadEntry<CoreTriset>(*rig.system, simulator::MapTrisetPath(1, 3));
    back.name = "Rear";
    rig.system->ChangeDatabase(
        simulator::DatabaseChanges().Set(simulator::MapNodePath(1, 5), node).Set(simulator::MapTrisetPath(1, 3), back));
    ASSERT_TRUE(settled(kTriset, "Rear"));
    // Waits on after the new name has arrived, so that a second, needless update would still be
    // caught by the counts below.
    PumpFor(rig.mechanism, 500000);
    EXPECT_EQ(ValuesOf(values.heard, kTriset).size(), 1u) << "one batch, one new name";
    const std::vector<std::string> levelsAfter = ValuesOf(values.heard, kLevel);
    // The node's move must reach the output level as one recalculation, even though the same batch
    // also renames a triset.
    ASSERT_EQ(levelsAfter.size(), 1u) << "one batch, one new level";
    EXPECT_NE(levelsAfter.front(), levelsBefore.back());

    // A change made while the system is down reaches the client only as the map it loads after the restart.
    rig.system->Stop();
    // The client must notice the loss before the map changes, or the change could still reach it
    // as an ordinary update.
    ASSERT_TRUE(PumpUntil(
        rig.mechanism, [&] { return !rig.Connected(); }, kPatience));
    // Puts the node back in front of the middle, so the front triset holds the middle again and
    // the level returns to its first value.
    node.pos = Point{0.0f, 0.5f};
    rig.system->ChangeDatabase(simulator::DatabaseChanges().Set(simulator::MapNodePath(1, 5), node));
    ASSERT_TRUE(rig.system->Start().IsSuccess()) << rig.system->GetStartError();
    EXPECT_TRUE(settled(kTriset, "Front"));
    EXPECT_TRUE(settled(kLevel, levelsBefore.back().c_str()));
    controlPoints.UnregisterSubscriber(&values);
}

/// The log's warnings and worse, from any thread.
support::LogLineCollector& Warnings()
{
    // Built and registered on the first call and then kept for the rest of the process, so
    // repeated attempts share one collector and do not register a new one each time. Callers mark
    // their own span with Start and Stop.
    static support::LogLineCollector* const lines = []
    {
        auto* made = new support::LogLineCollector;
        EXPECT_TRUE(AddLogCallback(Ref<LogCallback>(made)).IsSuccess());
        return made;
    }();
    return *lines;
}

/// Dispatches for three seconds; whether any link or gateway ever reported connected meanwhile.
bool EverConnected(LinkRig& rig)
{
    // Keeps dispatching for the full three seconds even after a hit. A short-lived report of being
    // connected is remembered and can't be hidden by a later loss.
    const uint64_t until = ostrum::GetRunTimeMicros() + 3000000;
    bool everConnected = false;
    while (ostrum::GetRunTimeMicros() < until)
    {
        rig.mechanism.DispatchCallbacks();
        everConnected = everConnected || rig.module->GetMixerGateway()->IsConnected() ||
                        rig.module->GetAutomationGateway()->IsConnected() ||
                        rig.module->IsControlPointLinkConnected() || rig.module->IsAutomationLinkConnected();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return everConnected;
}

TEST(CoreConnectionModule, ARefusedOrUnansweredAttemptNeverReportsConnected)
{
    IPAddress nobody{0xDEAD, 0xFE80000000000000ull}; // on the pair's link, where nobody has it
    // A link-local address means nothing without its interface, because the same address may exist
    // on every link. The index ties it to the near end of the pair.
    nobody.SetInterfaceIndex(support::InterfaceIndexes().at("ambit0"));
    struct Attempt
    {
        const char* name;
        std::optional<IPAddress> address; ///< by name when empty
        const char* systemName;
        bool systemRunning;
        bool systemMuted;
        bool systemAnswersEveryName = false;
    };
    // Each row stops the attempt at a different stage: no listener, no host, no answer, no such
    // name, an answer with dead ports, and an answer from a system with another name.
    const Attempt attempts[] = {
        {"nothing listens at the address", LocalhostIPv6Address, "", false, false},
        {"nobody has the address", nobody, "", false, false},
        {"the system is mute", std::nullopt, kSystemName, true, true},
        {"nobody has the name", std::nullopt, "Nobody", true, false},
        {"the answer names links that refuse", std::nullopt, "Refusing", true, false},
        {"the system answers for another name", std::nullopt, "Other", true, false, true},
    };
    for (const Attempt& attempt : attempts)
    {
        SCOPED_TRACE(attempt.name);
        LinkRig rig(0, attempt.systemAnswersEveryName);
        // The rig has already started its system, so the rows that need none must stop it here.
        if (!attempt.systemRunning)
            rig.system->Stop();
        rig.system->SetMuted(attempt.systemMuted);
        // Answers a lookup of "Refusing" with TCP index 5, where nothing listens.
        testing_support::DiscoveryResponder responder;
        responder.SetNameAnswer(testing_support::NameAnswer{"Refusing", 0x00050000});
        // The responder runs in every attempt but has an answer only for one name, so it decides
        // the outcome only where that name is searched for.
        ASSERT_TRUE(responder.Start({"ambit1"}));
        if (attempt.address)
            rig.module = std::make_unique<CoreConnectionModule>(&rig.mechanism, *attempt.address, 0);
        else
            rig.ByName(attempt.systemName);
        // Collecting begins before the module starts, so warnings from the very first search are
        // included.
        Warnings().Start(LogLevel::Warning);
        ASSERT_TRUE(rig.module->Start().IsSuccess());
        EXPECT_FALSE(EverConnected(rig));
        const std::vector<std::string> warnings = Warnings().Stop();
        // Counts the warnings about an answer from the wrong system. Such an answer must be
        // ignored, and reported once for a whole search however many copies arrive.
        const auto ignored = std::count_if(warnings.begin(), warnings.end(),
                                           [](const std::string& line)
                                           { return line.find("names the system [Hall], not [Other]") != line.npos; });
        if (attempt.systemAnswersEveryName)
        {
            // Each link searches at most twice in the three seconds, and hears several answers in each search.
            EXPECT_GE(ignored, 1);
            EXPECT_LE(ignored, 4) << "one line per search, not one per answer";
        }
        else
            EXPECT_EQ(ignored, 0);
        // The module goes while the responder and the system still run, so its shutdown isn't
        // timed by their disappearance.
        rig.module.reset();
        responder.Stop();
    }
}

TEST(CoreConnectionModule, StopEmptiesWhatTheLinksLeftUndelivered)
{
    LinkRig rig;
    rig.ByAddress();
    ASSERT_TRUE(rig.StartAndConnect());
    rig.system->DropLinks();
    // The thread sees the links go and come back, but nothing is dispatched until after Stop.
    std::this_thread::sleep_for(std::chrono::milliseconds(900));
    // The loss and the new connection are by now waiting for delivery. Stop has to discard them,
    // or the dispatch on the next line would report a stopped module as connected.
    rig.module->Stop();
    rig.mechanism.DispatchCallbacks();
    EXPECT_FALSE(rig.module->GetMixerGateway()->IsConnected());
    EXPECT_FALSE(rig.module->GetAutomationGateway()->IsConnected());
    EXPECT_FALSE(rig.module->IsControlPointLinkConnected());
}

// ---------------------------------------------------------------------------------------------------------------------
// Liveness, timed at the system

TEST(CoreConnectionModule, AQuietLinkSendsAKeepAliveEverySecondAndNoneWhileDataFlows)
{
    // The first half compares a busy link with an idle one over the same 3.5 seconds. The second
    // half silences both links and checks that they go on sending keep-alives without a ping or a
    // close, since the module was built from an address.
    LinkRig rig;
    rig.ByAddress();
    ValueListener values;
    rig.module->GetMixerGateway()->RegisterSubscriber(&values, false);
    ASSERT_TRUE(rig.module->GetMixerGateway()
                    ->AddMixerSubscription(SingleAddressSet(A("Scratch Enable 40")), &values)
                    .IsSuccess());
    ASSERT_TRUE(rig.StartAndConnect());
    rig.Pump(200000);
    rig.heard.clear();

    // The control-point link hears a change every 300 ms; the automation link hears only its keep-alive answers.
    const uint64_t until = ostrum::GetRunTimeMicros() + 3500000;
    // The value flips on each round, so every call is a real change that the system sends on. At
    // 300 ms apart, the control-point link is never quiet for a full second.
    for (bool touched = true; ostrum::GetRunTimeMicros() < until; touched = !touched)
    {
        rig.system->SetValue(A("Scratch Enable 40"), ControlPointValue(touched));
        rig.Pump(300000);
    }
    EXPECT_THAT(KeepAliveTimes(rig.Heard(Channel::kControlPointLink)), ::testing::IsEmpty());
    const std::vector<uint64_t> automation = KeepAliveTimes(rig.Heard(Channel::kAutomationLink));
    // One keep-alive a second gives at least three in 3.5 seconds.
    ASSERT_GE(automation.size(), 3u);
    for (size_t i = 1; i < automation.size(); ++i)
    {
        // The lower bound leaves 50 ms for jitter at the receiver; the upper one leaves more,
        // since a busy machine delays sending more often than it hastens it.
        EXPECT_GE(automation[i] - automation[i - 1], 950000u);
        EXPECT_LE(automation[i] - automation[i - 1], 1250000u);
    }

    // Silent links keep sending them, and a link built from an address never pings.
    rig.system->SetLinksMuted(true);
    rig.heard.clear();
    rig.Pump(4500000);
    const std::vector<uint64_t> controlPoints = KeepAliveTimes(rig.Heard(Channel::kControlPointLink));
    EXPECT_GE(controlPoints.size(), 3u);
    for (size_t i = 1; i < controlPoints.size(); ++i)
        EXPECT_NEAR(double(controlPoints[i] - controlPoints[i - 1]), 1000000.0, 150000.0);
    EXPECT_THAT(rig.Heard(Channel::kPing), ::testing::IsEmpty());
    EXPECT_THAT(rig.Heard(Channel::kClosed), ::testing::IsEmpty());
    EXPECT_TRUE(rig.Connected());
    rig.module->GetMixerGateway()->UnregisterSubscriber(&values);
}

TEST(CoreConnectionModule, AMuteSystemFoundByNameGetsTenPingsThenACloseThenANewSearch)
{
    // The UDP index sits in the top byte of the key, one byte above the TCP index, so the link
    // ports stay those of index 0.
    LinkRig rig(0x02000000); // UDP index 2: pings go to 37200
    rig.ByName();
    ASSERT_TRUE(rig.StartAndConnect());
    rig.Pump(300000);
    rig.system->SetMuted(true);
    rig.heard.clear();
    // Long enough for the whole sequence: keep-alive after 1 s, first ping after 2 s, tenth ping
    // at about 2.9 s, close shortly after, and a new search half a second later, at roughly 3.5 s.
    rig.Pump(4500000);
    rig.system->SetMuted(false);

    // A second without answers brings a keep-alive on each link, and a second more the ping checks.
    std::map<Channel, uint64_t> firstKeepAlive;
    for (const Channel link : {Channel::kControlPointLink, Channel::kAutomationLink})
    {
        // A link sends its first keep-alive after one quiet second, so subtracting that second
        // gives the moment it fell silent.
        const std::vector<uint64_t> keepAlives = KeepAliveTimes(rig.Heard(link));
        ASSERT_FALSE(keepAlives.empty());
        firstKeepAlive[link] = keepAlives.front();
    }
    // A ping comes from a socket of its own and doesn't tell which link it checks. The two links
    // may fall silent at different moments, so the checks use the earlier one as lower bound and
    // the later one as upper bound.
    const uint64_t earliestQuiet =
        std::min(firstKeepAlive[Channel::kControlPointLink], firstKeepAlive[Channel::kAutomationLink]) - 1000000;
    const uint64_t latestQuiet =
        std::max(firstKeepAlive[Channel::kControlPointLink], firstKeepAlive[Channel::kAutomationLink]) - 1000000;

    // One checker per link, each with its own socket: ten pings of 20 bytes, 100 ms apart.
    std::map<uint16_t, std::vector<HeardMessage>> checkers;
    for (const HeardMessage& ping : rig.Heard(Channel::kPing))
        checkers[ping.fromPort].push_back(ping);
    // The source port identifies the checker, so two ports mean one checker for each of the two
    // links.
    ASSERT_EQ(checkers.size(), 2u);
    for (const auto& [port, pings] : checkers)
    {
        ASSERT_EQ(pings.size(), 10u) << port;
        // The check is due two seconds after the silence began. The window is 1.9 to 2.4 seconds,
        // to allow for scheduling.
        EXPECT_GE(pings.front().micros, earliestQuiet + 1900000);
        EXPECT_LE(pings.front().micros, latestQuiet + 2400000);
        for (size_t i = 0; i < pings.size(); ++i)
        {
            EXPECT_EQ(pings[i].bytes, 20u);
            if (i > 0)
            {
                EXPECT_NEAR(double(pings[i].micros - pings[i - 1].micros), 100000.0, 40000.0);
            }
        }
    }

    // Each link closes after its last ping, and a search starts half a second later.
    const std::vector<HeardMessage> closes = rig.Heard(Channel::kClosed);
    const std::vector<HeardMessage> lookups = rig.Heard(Channel::kLookup);
    ASSERT_EQ(closes.size(), 2u);
    for (const HeardMessage& close : closes)
    {
        // The half second of waiting is accepted as 0.4 to 0.8 seconds. Any lookup in that window
        // counts, as a lookup doesn't say which link it serves.
        const bool followedByASearch =
            std::any_of(lookups.begin(), lookups.end(),
                        [&](const HeardMessage& lookup)
                        { return lookup.micros >= close.micros + 400000 && lookup.micros <= close.micros + 800000; });
        EXPECT_TRUE(followedByASearch) << "close at " << close.micros;
    }
    for (const auto& checker : checkers)
    {
        const auto& [port, pings] = checker;
        const HeardMessage& lastPing = pings.back(); // Clang before 16 lets no lambda capture a structured binding
        // The tenth ping still gets its 100 ms to be answered; the close must come within 250 ms
        // of it.
        const bool closedAfterTheLastPing =
            std::any_of(closes.begin(), closes.end(),
                        [&](const HeardMessage& close)
                        { return close.micros >= lastPing.micros && close.micros <= lastPing.micros + 250000; });
        EXPECT_TRUE(closedAfterTheLastPing) << port;
    }

    // Once the system answers again, the next search connects.
    EXPECT_TRUE(PumpUntil(
        rig.mechanism, [&] { return rig.Connected(); }, kPatience));
}

TEST(CoreConnectionModule, OneAnsweredPingKeepsALinkFoundByName)
{
    LinkRig rig;
    rig.ByName();
    ASSERT_TRUE(rig.StartAndConnect());
    rig.Pump(300000);
    // The links stay open but silent, so the module has to rely on the pings to tell a quiet
    // system from a dead one.
    rig.system->SetLinksMuted(true); // pings are still answered
    rig.heard.clear();
    // Five seconds leave room for the silence to lead to more than one check on a link.
    rig.Pump(5000000);

    // Each check takes one ping; links stay and nobody searches.
    std::map<uint16_t, int> pingsPerChecker;
    for (const HeardMessage& ping : rig.Heard(Channel::kPing))
        ++pingsPerChecker[ping.fromPort];
    // A check uses its own socket and ends with the first answer, so each port shows exactly one
    // ping. Two links give at least two ports.
    EXPECT_GE(pingsPerChecker.size(), 2u);
    for (const auto& [port, count] : pingsPerChecker)
        EXPECT_EQ(count, 1) << port;
    EXPECT_THAT(rig.Heard(Channel::kClosed), ::testing::IsEmpty());
    EXPECT_THAT(rig.Heard(Channel::kLookup), ::testing::IsEmpty());
    EXPECT_TRUE(rig.Connected());
}

// ---------------------------------------------------------------------------------------------------------------------
// Bad input

/// Random bytes, a cut answer, an oversized answer and a valid answer with a foreign tag, to one UDP port.
void SendGarbage(const ConstSocketRef& socket, uint16_t port, std::mt19937& random)
{
    const IPAddress target = LocalhostIPv6Address;
    // Sixty-four bytes of noise come first, which form no message at all.
    std::vector<uint8_t> bytes(64);
    for (uint8_t& byte : bytes)
        byte = uint8_t(random());
    (void)SendDataUDP(socket, bytes.data(), uint32_t(bytes.size()), false, target, port);

    MessageRef answer = ObtainMessage(FourCC("!Pr5"));
    (void)answer->AddInt64(String("tag"), int64_t(random()));
    (void)answer->AddInt32(String("portkey"), 0);
    (void)answer->AddString(String("padding"), String(std::string(3000, 'x').c_str()));
    // One flattened answer serves three ways: whole, where the 3000 characters of padding make it
    // too large; cut to its first 40 bytes; and as an empty datagram. Its tag is random and so
    // belongs to no search.
    const auto flat = support::Flattened(*answer);
    (void)SendDataUDP(socket, flat.data(), uint32_t(flat.size()), false, target, port); // oversized
    (void)SendDataUDP(socket, flat.data(), 40, false, target, port);                    // cut
    (void)SendDataUDP(socket, flat.data(), 0, false, target, port);                     // empty
}

TEST(CoreConnectionModule, GarbageOnEverySocketDoesNoHarm)
{
    LinkRig rig;
    // Muted before the start, so the search can't end and its sockets stay open to receive the
    // garbage.
    rig.system->SetMuted(true);
    rig.ByName();
    ASSERT_TRUE(rig.module->Start().IsSuccess());
    const ConstSocketRef sender = CreateUDPSocket();
    ASSERT_TRUE(sender);
    // A fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::mt19937 random(8);

    // The search sockets, while nobody answers them.
    for (int round = 0; round < 20; ++round)
    {
        rig.Pump(50000);
        // The collected messages are not cleared between rounds, so every search socket seen so
        // far gets garbage again, including those that have closed since.
        for (const HeardMessage& lookup : rig.Heard(Channel::kLookup))
            SendGarbage(sender, lookup.fromPort, random);
    }
    EXPECT_FALSE(rig.Connected());
    rig.system->SetMuted(false);
    ASSERT_TRUE(PumpUntil(
        rig.mechanism, [&] { return rig.Connected(); }, kPatience));

    // The ping sockets, while the links are silent.
    rig.system->SetLinksMuted(true);
    rig.heard.clear();
    // Eighty rounds of 50 ms make four seconds, well past the two seconds of silence after which
    // the first pings go out.
    for (int round = 0; round < 80; ++round)
    {
        rig.Pump(50000);
        for (const HeardMessage& ping : rig.Heard(Channel::kPing))
            SendGarbage(sender, ping.fromPort, random);
    }
    // Without a ping there would have been no socket to send garbage to, and the loop above would
    // have tested nothing.
    EXPECT_FALSE(rig.Heard(Channel::kPing).empty());
    rig.system->SetLinksMuted(false);

    // Link messages from the wire neither take a link down nor change its server.
    const IPAddressAndPort server = rig.module->GetConnectedServerAddress();
    MessageRef forged = ObtainMessage(FourCC("cccc"));
    std::array<uint8_t, IPAddressAndPort::kFlattenedSize> elsewhere{};
    // An address unlike the real server's, in family and port, so taking it over would show in the
    // comparison below.
    IPAddressAndPort(LocalhostIPv4Address, 1234).Flatten(elsewhere);
    ASSERT_TRUE(forged->AddData(String("dst"), IPAddressAndPort::kTypeCode, elsewhere.data(), 22).IsSuccess());
    rig.system->SendToClients(forged);
    rig.system->SendToClients(ObtainMessage(FourCC("cccd")));
    // Half a second of dispatching gives the forged messages time to do damage before the state is
    // checked.
    rig.Pump(500000);
    EXPECT_TRUE(rig.Connected());
    EXPECT_EQ(rig.module->GetConnectedServerAddress(), server);

    // Good traffic still works.
    ValueListener values;
    rig.module->GetMixerGateway()->RegisterSubscriber(&values, false);
    ASSERT_TRUE(rig.module->GetMixerGateway()
                    ->AddMixerSubscription(SingleAddressSet(A("Scratch Enable 41")), &values)
                    .IsSuccess());
    EXPECT_TRUE(PumpUntil(
        rig.mechanism, [&] { return !values.heard.empty(); }, kPatience));
    rig.module->GetMixerGateway()->UnregisterSubscriber(&values);
}

// ---------------------------------------------------------------------------------------------------------------------
// Life cycle

TEST(CoreConnectionModule, StartStopAndDestroyInALoopLeaveNoThreadOrDescriptor)
{
    LinkRig rig;
    // Taken while the system already runs but before any module exists, so whatever is left over
    // at the end belongs to the modules.
    const testing_support::ProcessCounts before;

    std::mt19937 random(3);
    for (int round = 0; round < 12; ++round)
    {
        SCOPED_TRACE(round);
        const bool byName = round % 2 == 0;
        // Rounds 0, 4 and 8 are muted. They are even and therefore by name, so a muted round
        // always meets a search and never a direct address.
        rig.system->SetMuted(round % 4 == 0); // a search that never ends in a connection
        byName ? rig.ByName() : rig.ByAddress();
        for (int restart = 0; restart < 3; ++restart)
        {
            ASSERT_TRUE(rig.module->Start().IsSuccess());
            ASSERT_TRUE(rig.module->Start().IsSuccess()); // started once
            // A random span of under 300 ms lets Stop and the destructor strike at varied stages:
            // while searching, while connecting and when connected.
            PumpFor(rig.mechanism, random() % 300000);
            // The third start has no Stop, so the reset after the loop destroys a module that is
            // still running.
            if (restart < 2)
                rig.module->Stop();
        }
        rig.module.reset(); // destroyed while started
    }

    // Destroyed during a ping check.
    rig.system->SetMuted(false);
    rig.ByName();
    ASSERT_TRUE(rig.StartAndConnect());
    rig.system->SetMuted(true);
    rig.Collect();
    // Earlier messages are dropped, so the wait below can only end on a ping sent after the system
    // fell silent.
    rig.heard.clear();
    ASSERT_TRUE(PumpUntil(
        rig.mechanism,
        [&]
        {
            // PumpUntil only dispatches, so the condition itself has to fetch what the system
            // heard.
            rig.Collect();
            return !rig.Heard(Channel::kPing).empty();
        },
        kPatience));
    // The checker has sent a ping and gets no answer, so the module is destroyed with its check
    // still under way.
    rig.module.reset();
    rig.system->SetMuted(false);

    // Threads and sockets, also those at the system's end, may take a moment to go, so the counts
    // are given time to return.
    testing_support::ExpectBackAt(before, kPatience);
}

} // namespace
} // namespace zentcommon

#include "support/SystemSetup.h"
