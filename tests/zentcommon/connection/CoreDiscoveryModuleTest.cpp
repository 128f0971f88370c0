#include "DiscoveryResponder.h"
#include "DiscoveryTestSupport.h"

#include "ostrum/threads/DetectNetworkConfigChangesThread.h"
#include "support/HashKeys.h"
#include "zentcommon/connection/CoreDiscoveryModule.h"
#include "zentcommon/connection/CoreNetworkUtilityFunctions.h"
#include "zentcommon/connection/DiscoveryAnswers.h"

#include <chrono>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace zentcommon
{
namespace
{

using ::testing::ElementsAre;
using testing_support::DiscoveryResponder;
using testing_support::FakeModule;
using testing_support::HeardUpdate;
using testing_support::PumpedMechanism;
using testing_support::PumpFor;
using testing_support::PumpUntil;
using testing_support::RecordingTarget;

constexpr uint64_t kPeriod = 500000;
constexpr uint64_t kPatience = 5000000;

/// Keeps the module off the responder's end of the veth pair, so that it pings through one group only. The responder
/// still hears each ping twice, across the pair and looped back on the module's end (a socket hears a group on every
/// interface where the host has joined it), so each module answers from two senders.
struct OneWayToTheResponder
{
    OneWayToTheResponder()
    {
        EXPECT_TRUE(GetExcludedInterfaceNamePatterns().Append(StringMatcher(String("ambit1"), true)));
    }
    ~OneWayToTheResponder() { GetExcludedInterfaceNamePatterns().Clear(); }
    OneWayToTheResponder(const OneWayToTheResponder&) = delete;
    OneWayToTheResponder& operator=(const OneWayToTheResponder&) = delete;
};

/// A module that discovers what a responder on the far end of the veth pair answers.
struct DiscoveryRig
{
    OneWayToTheResponder oneWay;
    PumpedMechanism mechanism;
    DiscoveryResponder responder;
    RecordingTarget target;
    std::unique_ptr<CoreDiscoveryModule> module = std::make_unique<CoreDiscoveryModule>(&mechanism);

    explicit DiscoveryRig(std::vector<FakeModule> modules)
    {
        responder.SetModules(std::move(modules));
        EXPECT_TRUE(responder.Start({"ambit1"}));
        target.SetDiscoveryModule(module.get());
    }

    ~DiscoveryRig()
    {
        target.SetDiscoveryModule(nullptr);
        module.reset();
        responder.Stop();
    }

    bool HeardOf(const std::string& system)
    {
        return PumpUntil(
            mechanism, [&] { return target.CountFor(system) > 0; }, kPatience);
    }
};

TEST(DiscoveryReplyKey, AddsTheRawHashesOfItsPartsBeforeAllOnesIsReplaced)
{
    const IPAddressAndPort allOnes = support::AddressAndPortHashingToAllOnes();
    ASSERT_EQ(allOnes.RawHashCode(), 0xFFFFFFFFu);
    const IPAddressAndPort other(IPAddress(0x0A000001, 0), 9000);
    using Paths = Hashtable<DiscoveryReplyKey, int32_t>;
    EXPECT_EQ(Paths::HashOf({allOnes, other, 7}), 3 * other.HashCode() + 6);
    EXPECT_EQ(Paths::HashOf({other, allOnes, 7}), other.HashCode() + 4);
}

TEST(CoreDiscoveryModule, ReportsEachSystemOnceWithItsModulesInTheOrderTheyFirstAnswered)
{
    DiscoveryRig rig({{"Alpha", 7}, {"Alpha", 9}, {"Beta", 3}});
    ASSERT_TRUE(rig.module->Start(kPeriod).IsSuccess());
    ASSERT_TRUE(rig.HeardOf("Alpha"));
    ASSERT_TRUE(rig.HeardOf("Beta"));

    // Several pings later the answers are the same, so nothing more is reported.
    PumpFor(rig.mechanism, 3 * kPeriod);
    ASSERT_EQ(rig.target.updates.size(), 2u) << ::testing::PrintToString(rig.target.updates);
    for (const auto& update : rig.target.updates)
    {
        EXPECT_FALSE(update.vanished);
        if (update.system == "Alpha")
            EXPECT_THAT(update.serialNumbers, ElementsAre(7, 9));
        else
            EXPECT_THAT(update.serialNumbers, ElementsAre(3));
    }
}

TEST(CoreDiscoveryModule, AModuleHeardOnTwoPathsIsReportedOnceAndStaysWhileEitherAnswers)
{
#ifdef _WIN32
    GTEST_SKIP() << "the Windows build's responder hears each ping on one path only, so there is no second path";
#endif
    // The module's pings reach the responder twice: across the pair, and looped back on the end they leave by. The
    // looped ones are answered late, so the module is published before its second path is heard.
    DiscoveryRig rig({{"Alpha", 7}});
    rig.responder.SetSlowPath("ambit0", 100000);
    ASSERT_TRUE(rig.module->Start(kPeriod).IsSuccess());
    ASSERT_TRUE(rig.HeardOf("Alpha"));
    PumpFor(rig.mechanism, 3 * kPeriod);
    ASSERT_EQ(rig.target.updates.size(), 1u) << ::testing::PrintToString(rig.target.updates);

    // The path it was reported through falls silent: it is described by the other one, and never vanishes.
    rig.responder.SetSlowPath("ambit1", kTimeNever);
    ASSERT_TRUE(PumpUntil(
        rig.mechanism, [&] { return rig.target.updates.size() >= 2; }, kPatience));
    PumpFor(rig.mechanism, 3 * kPeriod);
    ASSERT_EQ(rig.target.updates.size(), 2u) << ::testing::PrintToString(rig.target.updates);
    const HeardUpdate& first = rig.target.updates[0];
    const HeardUpdate& second = rig.target.updates[1];
    EXPECT_FALSE(second.vanished);
    EXPECT_THAT(second.serialNumbers, ElementsAre(7));
    EXPECT_NE(second.sources, first.sources);
}

TEST(CoreDiscoveryModule, ASilencedSystemVanishesAfterThreePeriods)
{
    DiscoveryRig rig({{"Alpha", 7}, {"Beta", 3}});
    ASSERT_TRUE(rig.module->Start(kPeriod).IsSuccess());
    ASSERT_TRUE(rig.HeardOf("Beta"));

    rig.responder.SetModules({{"Alpha", 7}});
    ASSERT_TRUE(PumpUntil(
        rig.mechanism, [&] { return rig.target.CountFor("Beta") == 2; }, kPatience));
    const auto& vanished = rig.target.updates.back();
    EXPECT_TRUE(vanished.vanished) << ::testing::PrintToString(rig.target.updates);
    const uint64_t silence = vanished.time - rig.responder.GetLastAnswerTime("Beta");
    EXPECT_GE(silence, 3 * kPeriod);
    EXPECT_LE(silence, 4 * kPeriod + 200000);
    EXPECT_EQ(rig.target.CountFor("Alpha"), 1u);
}

TEST(CoreDiscoveryModule, ATargetRegisteredLateHearsEveryKnownSystem)
{
    DiscoveryRig rig({{"Alpha", 7}, {"Beta", 3}});
    ASSERT_TRUE(rig.module->Start(kPeriod).IsSuccess());
    ASSERT_TRUE(rig.HeardOf("Alpha"));
    ASSERT_TRUE(rig.HeardOf("Beta"));

    RecordingTarget late;
    late.SetDiscoveryModule(rig.module.get());
    ASSERT_TRUE(PumpUntil(
        rig.mechanism, [&] { return late.updates.size() >= 2; }, kPatience));
    PumpFor(rig.mechanism, kPeriod);
    EXPECT_EQ(late.updates.size(), 2u) << ::testing::PrintToString(late.updates)
                                       << ::testing::PrintToString(rig.target.updates);
    EXPECT_EQ(late.CountFor("Alpha"), 1u);
    EXPECT_EQ(late.CountFor("Beta"), 1u);
    late.SetDiscoveryModule(nullptr);
}

TEST(CoreDiscoveryModule, DropsRandomCutAndOversizedDatagrams)
{
    DiscoveryRig rig({{"Alpha", 7}});
    rig.responder.SetNoisy(true);
    ASSERT_TRUE(rig.module->Start(kPeriod).IsSuccess());
    ASSERT_TRUE(rig.HeardOf("Alpha"));
    PumpFor(rig.mechanism, 3 * kPeriod);
    EXPECT_EQ(rig.target.CountFor("Cut"), 0u);
    EXPECT_EQ(rig.target.CountFor("Oversized"), 0u);
    // Only Alpha is ever reported. A heavily loaded machine can delay its answers past the expiry, so it may
    // vanish and come back, but it must come back whole.
    ASSERT_FALSE(rig.target.updates.empty());
    for (const auto& update : rig.target.updates)
    {
        EXPECT_EQ(update.system, "Alpha") << "at " << update.time;
        if (!update.vanished)
        {
            EXPECT_THAT(update.serialNumbers, ElementsAre(7)) << "at " << update.time;
        }
    }
    EXPECT_FALSE(rig.target.updates.back().vanished);
}

TEST(CoreDiscoveryModule, PassesOnlyTheLaterOfASleepAndWakeThatWereNotYetDispatched)
{
    DiscoveryRig rig({{"Alpha", 7}});
    ASSERT_TRUE(rig.module->Start(kPeriod).IsSuccess());
    ASSERT_TRUE(rig.HeardOf("Alpha"));

    DetectNetworkConfigChangesThread::SimulateSleepState(true);
    ASSERT_TRUE(PumpUntil(
        rig.mechanism, [&] { return rig.target.sleeps == 1; }, kPatience));

    // Both notices reach the module before its next dispatch.
    DetectNetworkConfigChangesThread::SimulateSleepState(false);
    DetectNetworkConfigChangesThread::SimulateSleepState(true);
    DetectNetworkConfigChangesThread::SimulateSleepState(false);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    PumpFor(rig.mechanism, 100000);
    EXPECT_EQ(rig.target.sleeps, 1);
    EXPECT_EQ(rig.target.wakes, 1);
}

} // namespace
} // namespace zentcommon

#include "support/SystemSetup.h"
