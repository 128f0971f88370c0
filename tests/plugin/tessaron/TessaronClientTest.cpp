// What the client does without a network: discovery reports, touch counting, refused addresses and its saved
// state. Connecting is shown against the simulator, in the network tests.

#include "tessaron/TessaronClient.h"
#include "support/Gui.h"
#include "support/SpdLogCapture.h"
#include "util/JUCECallbackMechanism.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

namespace
{

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Keeps every kind of notification in one list of texts, so a test can also check the order
// between different kinds.
class RecordingClientSubscriber : public ITessaronClientSubscriber
{
public:
    void coreSystemDiscovered(const juce::String& name, const juce::String& description) override
    {
        calls.push_back("found " + name.toStdString() + " (" + description.toStdString() + ")");
    }
    void coreSystemLost(const juce::String& name) override { calls.push_back("lost " + name.toStdString()); }
    void coreConnectionModuleCreated(zentcommon::CoreConnectionModule*) override { calls.push_back("module"); }
    void channelTouchBegan(int channel, TouchSubject subject) override
    {
        calls.push_back("begin " + std::to_string(channel) + " " + std::string(touchSubjectText(subject)));
    }
    void channelTouchEnded(int channel, TouchSubject subject) override
    {
        calls.push_back("end " + std::to_string(channel) + " " + std::string(touchSubjectText(subject)));
    }

    // Hands over the calls and leaves the list empty, so each expectation sees only what happened
    // since the previous one.
    std::vector<std::string> takeCalls() { return std::exchange(calls, {}); }
    std::vector<std::string> calls;
};

/// A discovery answer as the discovery module builds it; `moduleName` null leaves "mlname" out, and `withModuleInfo`
/// false leaves out "modinfo".
ostrum::MessageRef answer(bool withModuleInfo, const char* moduleName)
{
    ostrum::MessageRef system = ostrum::ObtainMessage();
    if (withModuleInfo)
    {
        ostrum::MessageRef module = ostrum::ObtainMessage();
        // EXPECT is needed here because the ASSERT macros return without a value, which does not
        // compile in a function that returns a message.
        EXPECT_TRUE(module->AddInt32("serial", 7).IsSuccess());
        if (moduleName)
        {
            EXPECT_TRUE(module->AddString("mlname", ostrum::String(moduleName)).IsSuccess());
        }
        EXPECT_TRUE(system->AddMessage("modinfo", module).IsSuccess());
    }
    return system;
}

// The subscriber is declared after the client and is therefore destroyed before it. The destructor
// body runs while both still exist, which is why the subscriber is taken off there.
struct ClientRig
{
    ClientRig() { client.addSubscriber(&subscriber); }
    ~ClientRig() { client.removeSubscriber(&subscriber); }

    TessaronClient client{std::make_unique<ostrum::JUCECallbackMechanism>()};
    RecordingClientSubscriber subscriber;
};

// A null message means the system is gone, and it is reported even for "Gone", which was never
// found. Without "modinfo" the description is empty, and with "modinfo" but no "mlname" it is
// "n/a". The second report for "Studio" is silent and does not replace the stored "Main Rack" with
// "Renamed".
TEST(TessaronClient, DiscoveryReportsDescribeNewSystemsOnce)
{
    ClientRig r;
    r.client.DiscoveryUpdate(ostrum::String("Studio"), answer(true, "Main Rack"));
    r.client.DiscoveryUpdate(ostrum::String("Bare"), answer(false, nullptr));
    r.client.DiscoveryUpdate(ostrum::String("Nameless"), answer(true, nullptr));
    r.client.DiscoveryUpdate(ostrum::String("Studio"), answer(true, "Renamed"));
    r.client.DiscoveryUpdate(ostrum::String("Gone"), ostrum::MessageRef());
    // Neither \xFC before an "h" nor a lone \xFF is valid UTF-8. Each becomes the replacement
    // character U+FFFD, whose bytes are EF BF BD, so the text handed to subscribers stays valid.
    r.client.DiscoveryUpdate(ostrum::String("B\xFChne"), answer(true, "\xFF"));
    EXPECT_THAT(r.subscriber.takeCalls(),
                ElementsAre("found Studio (Main Rack)", "found Bare ()", "found Nameless (n/a)", "lost Gone",
                            "found B\xEF\xBF\xBDhne (\xEF\xBF\xBD)"));

    r.client.DiscoveryUpdate(ostrum::String("Bare"), ostrum::MessageRef());
    EXPECT_THAT(r.subscriber.takeCalls(), ElementsAre("lost Bare"));
    EXPECT_EQ(r.client.getDiscoveredSystems().count("Bare"), 0u);
    EXPECT_EQ(r.client.getDiscoveredSystems().at("Studio"), "Main Rack");
}

TEST(TessaronClient, ALateSubscriberHearsTheKnownSystemsInNameOrderEachTimeItIsAdded)
{
    ClientRig r;
    r.client.DiscoveryUpdate(ostrum::String("Zulu"), answer(true, "Z"));
    r.client.DiscoveryUpdate(ostrum::String("Alpha"), answer(true, "A"));
    RecordingClientSubscriber late;
    r.client.addSubscriber(&late);
    // Adding the same subscriber again replays the known systems but does not register it twice.
    // That is why "Mike" is heard once below, and why a single removal is enough, with a second
    // one doing no harm.
    r.client.addSubscriber(&late);
    EXPECT_THAT(late.takeCalls(),
                ElementsAre("found Alpha (A)", "found Zulu (Z)", "found Alpha (A)", "found Zulu (Z)"));

    r.client.DiscoveryUpdate(ostrum::String("Mike"), answer(true, "M"));
    EXPECT_THAT(late.takeCalls(), ElementsAre("found Mike (M)")) << "registered once";
    r.client.removeSubscriber(&late);
    r.client.removeSubscriber(&late);
    r.client.DiscoveryUpdate(ostrum::String("Mike"), ostrum::MessageRef());
    EXPECT_THAT(late.takeCalls(), IsEmpty());
}

// A gesture begins with the first holder of a subject on a channel and ends with the last.
// Releasing first therefore reports nothing while second still holds the spread of channel 3. The
// mix level belongs to no channel and is reported under channel 0.
TEST(TessaronClient, ManyHoldersOfATouchMakeOneGestureForEverySubscriber)
{
    ClientRig r;
    ScopedRelease first = r.client.touchSpread(3);
    ScopedRelease second = r.client.touchSpread(3);
    ScopedRelease mix = r.client.touchMixLevel();
    first.reset();
    EXPECT_THAT(r.subscriber.takeCalls(), ElementsAre("begin 3 SPREAD", "begin 0 MIXLEVEL"));
    second.reset();
    mix.reset();
    EXPECT_THAT(r.subscriber.takeCalls(), ElementsAre("end 3 SPREAD", "end 0 MIXLEVEL"));

    // A subscriber that leaves while it is told does not stop the others from being told.
    struct Leaving : RecordingClientSubscriber
    {
        TessaronClient* client = nullptr;
        void channelTouchBegan(int channel, TouchSubject subject) override
        {
            RecordingClientSubscriber::channelTouchBegan(channel, subject);
            // Removes itself from inside the notification, while the client is still working
            // through its subscribers, so the client must cope with its list changing at that
            // point.
            client->removeSubscriber(this);
        }
    } leaving;
    leaving.client = &r.client;
    r.client.addSubscriber(&leaving);
    ScopedRelease xy = r.client.touchPosition(1);
    EXPECT_THAT(leaving.takeCalls(), ElementsAre("begin 1 XY"));
    EXPECT_THAT(r.subscriber.takeCalls(), ElementsAre("begin 1 XY"));
}

TEST(TessaronClient, AnAddressThatIsNoNumberIsRefusedAndChangesNothing)
{
    support::SpdLogCapture log;
    ClientRig r;
    // A host name, an address with a port, an empty text and an IPv6 form with a letter that is no
    // hex digit. Each is refused before a module is created, and none is kept in the client's
    // state.
    for (const char* text : {"stage.local", "10.0.0.1:38002", "", "::g"})
        EXPECT_FALSE(r.client.connectWithIpAddress(text)) << text;
    EXPECT_EQ(r.client.getConnectionModule(), nullptr);
    EXPECT_FALSE(r.client.isConnected());
    EXPECT_THAT(r.subscriber.takeCalls(), IsEmpty());
    EXPECT_EQ(log.Count("error: Could not parse IP address: stage.local"), 1u);
    EXPECT_EQ(r.client.getClientState().getNumProperties(), 0);
}

TEST(TessaronClient, ASaveStraightAfterARestoreFromAnotherThreadGivesTheRestoredState)
{
    juce::ValueTree saved("TessaronControllerState");
    juce::ValueTree child("TessaronClient_TessaronClient");
    // An address that cannot be parsed lets the test watch the restore being applied, through the
    // logged error, without starting a connection.
    child.setProperty("TessaronClient_ConnectedSystemIpAddress", "not an address", nullptr);
    saved.appendChild(child, nullptr);

    support::SpdLogCapture log;
    ClientRig r;
    juce::ValueTree savedAgain("TessaronControllerState");
    std::thread host(
        [&]
        {
            r.client.setStateInformation(saved);
            // The restore is still waiting for the message thread, so this save must return the
            // waiting state and not the empty current one.
            r.client.getStateInformation(savedAgain);
        });
    host.join();
    EXPECT_TRUE(savedAgain.isEquivalentTo(saved));
    EXPECT_EQ(r.client.getClientState().getNumProperties(), 0) << "applied later, on the message thread";

    support::DispatchMessages();
    EXPECT_EQ(log.Count("error: Could not parse IP address: not an address"), 1u);
    // The address is kept in the state exactly as restored although it could not be parsed, so a
    // later save gives back the same tree.
    EXPECT_TRUE(r.client.getClientState().isEquivalentTo(child));
}

TEST(TessaronClient, ForeignOrEmptyStatesAndRestoresForAGoneClientDoNothing)
{
    // The capture is declared outside the block so that it outlives the client and still counts
    // what the last dispatch logs.
    support::SpdLogCapture log;
    {
        ClientRig r;
        for (const juce::ValueTree& state : {juce::ValueTree(), juce::ValueTree("TessaronControllerState")})
            r.client.setStateInformation(state);
        EXPECT_EQ(log.Count("warning: Invalid saved state for TessaronClient"), 2u);

        juce::ValueTree empty("TessaronControllerState");
        empty.appendChild(juce::ValueTree("TessaronClient_TessaronClient"), nullptr);
        r.client.setStateInformation(empty);
        support::DispatchMessages();
        EXPECT_EQ(log.Count("info: TessaronClient state restored, but no previously connected system available"), 1u);

        // This client posts its restore even when called on the message thread. The rig is
        // destroyed before the message runs, and the count staying at 1 shows that the second
        // restore was dropped.
        r.client.setStateInformation(empty);
    }
    support::DispatchMessages();
    EXPECT_EQ(log.Count("info: TessaronClient state restored, but no previously connected system available"), 1u);
}

} // namespace
