// The client, its channel subscriber and the channel-name subscriber against a simulated processor system, over
// real sockets inside the test's own network namespace.

#include "ChannelRig.h"
#include "ostrum/base/Clock.h"
#include "simulator/Simulator.h"
#include "support/SpdLogCapture.h"
#include "support/SystemSetup.h"
#include "zentcommon/connection/CoreConnectionModule.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <mutex>
#include <thread>

namespace
{

using namespace rig;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// An upper limit only: dispatchUntil returns as soon as its condition holds, so a generous value
// slows down nothing but a failing test.
constexpr uint64_t kWaitMicros = 10 * ostrum::kMicrosPerSecond;
/// How long a test listens to show that nothing more comes.
constexpr uint64_t kSilenceMicros = 500 * ostrum::kMicrosPerMilli;

/// Handles the message thread's messages until `done` holds or the time is up; false when it is up.
template <typename Condition>
bool dispatchUntil(Condition done, uint64_t micros = kWaitMicros)
{
    // The condition is tested before the clock, so one that already holds succeeds without
    // handling a message. The clock is read only between messages, so a slow handler can overrun
    // the deadline.
    const uint64_t deadline = ostrum::GetRunTimeMicros() + micros;
    while (!done())
    {
        if (ostrum::GetRunTimeMicros() > deadline)
            return false;
        // With true the call returns at once when the queue is empty, instead of blocking past the
        // deadline; the short sleep then keeps the loop from spinning.
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The condition never holds, so this runs for the whole time, and the false it gets back is
// expected.
void dispatchFor(uint64_t micros)
{
    (void)dispatchUntil([] { return false; }, micros);
}

/// Crossfade, spread and mix level travel as TimeBase followed by their address; the gateway turns them back.
ControlPointAddress onTheWire(const ControlPointAddress& point)
{
    // Tests use this address when they set such a value on the system, as the system knows the
    // point only in its wire form.
    ControlPointAddress wire;
    const std::string text = std::string("TimeBase ") + point.ToText(false).CStr();
    EXPECT_TRUE(wire.SetFromString(text.c_str(), false).IsSuccess()) << text;
    return wire;
}

// Compares whole lines, unlike writesWith, which looks for a part of a line.
bool contains(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

/// A simulated system, a client with a channel subscriber on channel 0 and a channel-name subscriber, and what the
/// system heard clients write.
struct ConnectedRig
{
    ConnectedRig()
    {
        // Set before Start, so that no write can come in unrecorded. The lock is needed because
        // the test reads the same list through writesWith and numWrites.
        system.onChange = [this](const std::string& line)
        {
            const std::lock_guard lock(writesLock);
            writes.push_back(line);
        };
        const ostrum::status_t started = system.Start();
        // A constructor cannot use ASSERT, so a failed start is noted here and the test runs on,
        // to fail at its first wait for a connection.
        EXPECT_TRUE(started.IsSuccess()) << system.GetStartError();
        client.addSubscriber(&touches);
        subscriber = std::make_unique<RecordingChannelSubscriber>(client, "Test Channel");
        subscriber->setWallClock([this] { return nowMillis; });
        names = std::make_unique<RecordingNames>(client);
    }

    // The subscribers hold on to the client and so go first. The touch recorder is declared after
    // the client and would be destroyed before it, so it has to be unregistered here.
    ~ConnectedRig()
    {
        names.reset();
        subscriber.reset();
        client.removeSubscriber(&touches);
    }

    /// The lines the system heard that contain `text`.
    std::vector<std::string> writesWith(const std::string& text)
    {
        // The matches are copied under the lock, so the caller can look at them while further
        // writes arrive.
        const std::lock_guard lock(writesLock);
        std::vector<std::string> out;
        for (const std::string& line : writes)
            if (line.find(text) != std::string::npos)
                out.push_back(line);
        return out;
    }

    size_t numWrites()
    {
        const std::lock_guard lock(writesLock);
        return writes.size();
    }

    // Looks through everything recorded since the last takeCalls, so a call that came before the
    // wait began counts too.
    bool heard(const std::string& call) const { return contains(subscriber->calls, call); }

    simulator::Simulator system;
    std::mutex writesLock;
    std::vector<std::string> writes;
    int64_t nowMillis = 1'800'000'000'000;
    TessaronClient client{std::make_unique<ostrum::JUCECallbackMechanism>()};
    TouchRecorder touches;
    std::unique_ptr<RecordingChannelSubscriber> subscriber;
    std::unique_ptr<RecordingNames> names;
};

TEST(ConnectedClient, FollowsTheSystemsChannelAndDrivesIt)
{
    ConnectedRig r;
    ASSERT_TRUE(r.client.connectWithIpAddress("::1"));
    ASSERT_TRUE(dispatchUntil([&] { return r.client.isConnected(); }));
    ASSERT_TRUE(dispatchUntil(
        [&]
        { return r.heard("mapName A Stage") && r.heard("mapName B Surround") && r.heard("trajectoryName Circle"); }))
        << ::testing::PrintToString(r.subscriber->calls);
    // Rows count from 0 and the simulated names from 1, so this is the last of the 32 channels.
    ASSERT_TRUE(dispatchUntil([&] { return contains(r.names->names, "31 Channel 32"); }));
    EXPECT_THAT(r.names->names, Contains("0 Channel 1"));

    // The rate is set before the crossfade, so the wait for the crossfade write serves for both;
    // ElementsAre then demands that the rate was written exactly once.
    r.subscriber->setRate(2.5f);
    r.subscriber->setCrossfade(-1.0f);
    EXPECT_TRUE(dispatchUntil([&] { return !r.writesWith("MatrixRow Trajectory Crossfade =").empty(); }))
        << ::testing::PrintToString(r.writesWith(""));
    EXPECT_THAT(r.writesWith("MatrixRow Trajectory Rate ="), ElementsAre(HasSubstr("2.5")));

    // The other direction: the system changes the value, and 0.5 on the wire must reach the
    // handler as 50 percent.
    r.system.SetValue(onTheWire(Points::spread(0)), ControlPointValue(0.5f));
    EXPECT_TRUE(dispatchUntil([&] { return r.heard("spread 50"); }));
}

TEST(ConnectedClient, ValuesThePlugInCannotUseCauseNoCrashAndNoEcho)
{
    ConnectedRig r;
    ASSERT_TRUE(r.client.connectWithIpAddress("::1"));
    ASSERT_TRUE(dispatchUntil([&] { return r.client.isConnected() && r.heard("mapName A Stage"); }));
    // Drops the calls made on connecting, which include ordinary rates and crossfades, so that the
    // checks below see only the answers to the values sent here.
    r.subscriber->takeCalls();
    const size_t writesBefore = r.numWrites();

    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A number out of range is still usable: -90 is expected to arrive as "spread 0". The NaNs and
    // the values of the wrong type must produce no call at all.
    r.system.SetValue(onTheWire(Points::spread(0)), ControlPointValue(-90.0f));
    r.system.SetValue(Points::rate(0), ControlPointValue(nan));
    r.system.SetValue(onTheWire(Points::crossfade(0)), ControlPointValue(int32_t{3}));
    r.system.SetValue(Points::trajectoryState(0), ControlPointValue("Play"));
    r.system.SetValue(onTheWire(Points::mixLevel()), ControlPointValue(nan));
    r.system.SetValue(Points::cueListPlayer(2), ControlPointValue(1.5f));
    r.system.SetValue(Points::channelName(3), ControlPointValue("\xFF\xFEname"));
    // A valid change sent last serves as a marker: when its name arrives, the values sent before
    // it on this link should have been dealt with.
    r.system.SetValue(Points::mapA(0), ControlPointValue(int32_t{2}));
    ASSERT_TRUE(dispatchUntil([&] { return r.heard("mapName A Surround"); }));
    ASSERT_TRUE(dispatchUntil([&] { return contains(r.names->names, "3 \xEF\xBF\xBD\xEF\xBF\xBDname"); }));
    // An echo would arrive late, so the test listens a little longer before it compares the number
    // of writes.
    dispatchFor(kSilenceMicros);

    EXPECT_TRUE(r.heard("spread 0"));
    EXPECT_THAT(r.subscriber->calls, Not(Contains(HasSubstr("rate"))));
    EXPECT_THAT(r.subscriber->calls, Not(Contains(HasSubstr("crossfade"))));
    EXPECT_THAT(r.subscriber->calls, Not(Contains(HasSubstr("mixLevel"))));
    EXPECT_THAT(r.subscriber->calls, Not(Contains(HasSubstr("Snapshot"))));
    EXPECT_EQ(r.numWrites(), writesBefore) << "nothing the system sent came back";
}

TEST(ConnectedClient, ASystemTouchHoldsTheSetterBackAndEndsWithTheLink)
{
    ConnectedRig r;
    ASSERT_TRUE(r.client.connectWithIpAddress("::1"));
    ASSERT_TRUE(dispatchUntil([&] { return r.client.isConnected(); }));

    // The setter must not run before the touch has reached the client, hence the wait for the
    // begin event.
    r.system.Touch(simulator::TouchSubject::kSpread, 0, true);
    ASSERT_TRUE(dispatchUntil([&] { return contains(r.touches.events, "begin 0 SPREAD"); }));
    r.subscriber->setSpread(0.2f);
    dispatchFor(kSilenceMicros);
    EXPECT_THAT(r.writesWith("Spread"), IsEmpty());

    // The system never reports a release here, so the end event has to come from the client's own
    // handling of the lost link. Without it the spread would stay held back.
    r.system.DropLinks();
    EXPECT_TRUE(dispatchUntil([&] { return contains(r.touches.events, "end 0 SPREAD"); }));
    EXPECT_FALSE(r.subscriber->isTouchedByProcessor(TouchSubject::SPREAD));
}

TEST(ConnectedClient, OfThreeRecallsMadeWhileDisconnectedTheLastIsSentOnceAndNoneAfterTenSeconds)
{
    struct Case
    {
        int64_t waitMillis;
        size_t sent;
    };
    // The two waits lie on either side of the ten-second limit: after 9000 ms the last recall is
    // still sent, after 10001 ms none is.
    for (const Case c : {Case{9000, 1}, Case{10001, 0}})
    {
        ConnectedRig r;
        // Nothing is connected yet, so the recalls have to be kept; of the three only 1003 may
        // survive.
        for (int id : {1001, 1002, 1003})
            r.subscriber->recallMixSnapshot(id);
        // Only the subscriber's wall clock is moved on, so the test does not really wait these
        // seconds.
        r.nowMillis += c.waitMillis;
        ASSERT_TRUE(r.client.connectWithIpAddress("::1"));
        ASSERT_TRUE(dispatchUntil([&] { return r.client.isConnected(); }));
        // Needed even where one write is expected, as it gives a second or an outdated recall time
        // to show up.
        dispatchFor(kSilenceMicros);
        const auto recalls = r.writesWith("CueListPlayer Active Cue ID 2");
        // ASSERT, because recalls[0] below needs the list to have its one element.
        ASSERT_EQ(recalls.size(), c.sent) << c.waitMillis << " ms: " << ::testing::PrintToString(recalls);
        if (c.sent == 1)
        {
            EXPECT_THAT(recalls[0], HasSubstr("1003"));
        }
    }
}

TEST(ConnectedClient, ANewModuleTakesTheSubscriptionsAndARestoreReconnectsByName)
{
    support::SpdLogCapture log;
    ConnectedRig r;
    ASSERT_TRUE(r.client.connectWithIpAddress("::1"));
    ASSERT_TRUE(dispatchUntil([&] { return r.client.isConnected() && r.names->names.size() >= 32; }));
    // Emptied so that the wait for "31 Channel 32" below can be met only by names sent again
    // through the new module.
    r.names->names.clear();

    // The saved state carries both a name and an address. The restore is expected to go by the
    // name, which the module's system name shows.
    juce::ValueTree saved("TessaronControllerState");
    juce::ValueTree child("TessaronClient_TessaronClient");
    child.setProperty("TessaronClient_ConnectedSystemName", "Simulated System", nullptr);
    child.setProperty("TessaronClient_ConnectedSystemIpAddress", "::1", nullptr);
    saved.appendChild(child, nullptr);
    r.client.setStateInformation(saved);
    ASSERT_TRUE(dispatchUntil(
        [&]
        {
            // The module is fetched anew on each pass, as the restore replaces it, and it may be
            // null in between.
            zentcommon::CoreConnectionModule* module = r.client.getConnectionModule();
            return module && module->GetSystemName().View() == "Simulated System";
        }));
    zentcommon::CoreConnectionModule* byName = r.client.getConnectionModule();
    ASSERT_TRUE(dispatchUntil([&] { return r.client.isConnected() && contains(r.names->names, "31 Channel 32"); }));
    // Once connected by name, the client's state must no longer carry the address it was first
    // connected with.
    EXPECT_FALSE(r.client.getClientState().hasProperty("TessaronClient_ConnectedSystemIpAddress"));

    // Asking again for the same system must leave the module as it is; the same pointer and the
    // single log line show that.
    r.client.connectWithSystemName("Simulated System");
    EXPECT_EQ(r.client.getConnectionModule(), byName);
    EXPECT_EQ(log.Count("info: Already connecting to [Simulated System], not doing anything now"), 1u);

    // The subscriber was made before the module was replaced, so this write proves that its
    // setters reach the new one.
    r.subscriber->setRate(-4.0f);
    EXPECT_TRUE(dispatchUntil([&] { return !r.writesWith("MatrixRow Trajectory Rate =").empty(); }));
}

/// Writes the client's reports of systems as "found NAME (DESCRIPTION)" and "lost NAME".
class SystemRecorder : public ITessaronClientSubscriber
{
public:
    void coreSystemDiscovered(const juce::String& name, const juce::String& description) override
    {
        events.push_back("found " + name.toStdString() + " (" + description.toStdString() + ")");
    }
    void coreSystemLost(const juce::String& name) override { events.push_back("lost " + name.toStdString()); }
    std::vector<std::string> events;
};

TEST(ConnectedClient, DiscoveryReportsASystemThatAppearsAndOneThatGoes)
{
    simulator::Simulator system;
    ASSERT_TRUE(system.Start().IsSuccess()) << system.GetStartError();
    // Without such an interface the system could never be discovered, and the wait below would
    // fail for a reason that lies outside the client.
    if (system.GetNumDiscoveryInterfaces() == 0)
        GTEST_SKIP() << "no interface here carries the discovery group";
    TessaronClient client(std::make_unique<ostrum::JUCECallbackMechanism>());
    SystemRecorder systems;
    // Registered before discovery starts, so that the first report cannot be missed.
    client.addSubscriber(&systems);
    client.startDiscovery();
    ASSERT_TRUE(dispatchUntil([&] { return contains(systems.events, "found Simulated System (Simulated Module)"); }));
    EXPECT_EQ(client.getDiscoveredSystems().count("Simulated System"), 1u);

    system.Stop();
    EXPECT_TRUE(dispatchUntil([&] { return contains(systems.events, "lost Simulated System"); }));
    EXPECT_TRUE(client.getDiscoveredSystems().empty());
    client.removeSubscriber(&systems);
}

TEST(ConnectedClient, InstancesComeAndGoWhileConnectedAndWhileARestoreIsPosted)
{
    simulator::Simulator system;
    ASSERT_TRUE(system.Start().IsSuccess());
    juce::ValueTree saved("TessaronControllerState");
    juce::ValueTree child("TessaronClient_TessaronClient");
    child.setProperty("TessaronClient_ConnectedSystemIpAddress", "::1", nullptr);
    saved.appendChild(child, nullptr);
    for (int round = 0; round < 5; ++round)
    {
        auto client = std::make_unique<TessaronClient>(std::make_unique<ostrum::JUCECallbackMechanism>());
        auto subscriber = std::make_unique<RecordingChannelSubscriber>(*client, "Round");
        ASSERT_TRUE(client->connectWithIpAddress("::1"));
        ASSERT_TRUE(dispatchUntil([&] { return client->isConnected(); }));
        subscriber->subscribeToChannel(round);
        // One restore is asked for on the message thread and one on another thread, as a host may
        // do. The join comes at once, so the two calls do not overlap.
        client->setStateInformation(saved);
        std::thread host([&] { client->setStateInformation(saved); });
        host.join();
        // Rounds 0, 2 and 4 give the posted restores a moment to run; rounds 1 and 3 destroy the
        // client without handling any messages in between.
        if (round % 2 == 0)
            dispatchFor(10 * ostrum::kMicrosPerMilli);
        subscriber.reset();
        client.reset();
    }
    // Handles whatever the destroyed clients left in the queue. There is no check after it: the
    // test passes if none of these messages brings the process down.
    dispatchFor(kSilenceMicros);
}

} // namespace
