/*
 * Tests a running simulator from outside, over the sockets a client would use: two TCP ports,
 * discovery and ping datagrams, and multicast meter streams. A Rig starts the simulator with known
 * names, the test client's Link and Datagrams carry messages to it, and the replies are compared
 * with what was sent or stored. Changes come either from a client's message or from a call on the
 * simulator itself. It answers independently of the test's own steps, so the tests read off the
 * replies they expect before causing the next one, and take a fixed wait without data as silence.
 * The default ports are fixed, so two such simulators cannot run side by side.
 */
#include "simulator/Simulator.h"
#include "TestClient.h"
#include "support/Isolation.h"
#include "support/StatusMatchers.h"
#include "support/SystemSetup.h"
#include "zentcommon/catalogue/AddressInfoCatalogue.h"
#include "zentcommon/database/CoreMapObjects.h"
#include "zentcommon/database/CoreTrajectoryNode.h"
#include "zentcommon/metering/MeterGeometry.h"
#include "zentcommon/util/DatabaseObjectPaths.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <string>
#include <vector>
#include <zlib.h>

namespace simulator::testing
{
namespace
{

constexpr uint32_t kPing = FourCC("!Pc9");
constexpr uint32_t kPong = FourCC("!Pr5");

// An address that cannot be parsed fails the test but is still returned, since ASSERT macros need
// a function without a result.
ControlPointAddress A(const char* text)
{
    ControlPointAddress address;
    EXPECT_OK(ParseAddress(text, address));
    return address;
}

/// A running simulator whose discovery group is joined on ambit1 only, so that queries sent out of ambit0 reach it
/// once, and which records the change lines it prints.
struct Rig
{
    explicit Rig(MeterSettings meters = {})
    {
        SimulatorSettings settings;
        settings.meters = meters;
        settings.systemName = "Hall";
        settings.moduleName = "Rack 1";
        settings.serialNumber = 4711;
        // at() throws when the machine has no interface called ambit1, so a test without that
        // set-up stops here rather than joining the group somewhere else.
        settings.multicastInterfaces = {support::InterfaceIndexes().at("ambit1")};
        system = std::make_unique<Simulator>(settings);
        // Set before Start(), so that no change can come in while the callback is being assigned.
        // It takes the lock because a client's write reports its change from the simulator's
        // thread while the test may be reading.
        system->onChange = [this](const std::string& line)
        {
            const std::lock_guard<std::mutex> lock(linesLock);
            lines.push_back(line);
        };
        EXPECT_OK(system->Start()) << system->GetStartError();
    }

    // Gives a copy taken under the lock, so the caller can go through it while further lines are
    // added.
    std::vector<std::string> Lines()
    {
        const std::lock_guard<std::mutex> lock(linesLock);
        return lines;
    }

    static IPAddress Group()
    {
        IPAddress group = Simulator::kDiscoveryGroup;
        // The interface index decides where the multicast leaves: ambit0, while the simulator has
        // joined the group on ambit1.
        group.SetInterfaceIndex(support::InterfaceIndexes().at("ambit0"));
        return group;
    }

    /// Sends a raw discovery datagram out of ambit0 and gives the answer, if any.
    MessageRef Ask(Datagrams& udp, const Message& query, uint64_t micros = kAnswerWaitMicros)
    {
        udp.Send(Flatten(query), Group(), Simulator::kDiscoveryPort);
        // With no answer in time the result is an empty reference, which lets the same call serve
        // tests that expect silence.
        const auto answer = udp.Receive(micros);
        if (!answer)
            return {};
        // An answer to discovery has to stay below 4096 bytes.
        EXPECT_LT(answer->size(), 4096u);
        return ObtainMessage(answer->data(), static_cast<uint32_t>(answer->size()));
    }

    // The lock and the lines are declared before the simulator and so are destroyed after it; its
    // callback uses both.
    std::mutex linesLock;
    std::vector<std::string> lines;
    std::unique_ptr<Simulator> system;
};

// Asks whoever is listening, without naming a system; compare Lookup(), which names one and
// carries a tag.
MessageRef DiscoveryPing()
{
    MessageRef ping = ObtainMessage(kPing);
    EXPECT_OK(ping->AddInt32("dtype", 1));
    return ping;
}

// Asks for one system by name. The tag comes back in the answer, so the asker can tell which
// lookup it belongs to.
MessageRef Lookup(int64_t tag, const char* name)
{
    MessageRef query = ObtainMessage(kPing);
    EXPECT_OK(query->AddInt64("tag", tag));
    EXPECT_OK(query->AddString("systemname", name));
    return query;
}

/// The pong that the simulator owes a link ping: the same fields under '!Pr5'.
Message PongFor(const Message& ping)
{
    Message pong(ping);
    pong.what = kPong;
    return pong;
}

TEST(Simulator, AnswersADiscoveryPingOnTheTestInterfaceWithItsSerialNumberAndNames)
{
    Rig rig;
    Datagrams udp;
    const MessageRef answer = rig.Ask(udp, *DiscoveryPing());
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->what, kPong);
    int32_t serial = 0;
    String name;
    String module;
    EXPECT_OK(answer->FindInt32("sernum", 0, serial));
    EXPECT_OK(answer->FindString("systemname", 0, name));
    EXPECT_OK(answer->FindString("mlname", 0, module));
    EXPECT_EQ(serial, 4711);
    EXPECT_EQ(name, "Hall");
    EXPECT_EQ(module, "Rack 1");
    // Three fields and no more: serial number, system name and module name.
    EXPECT_EQ(answer->GetNumNames(), 3u);

    // The content stays the same from one answer to the next, so that clients see no change.
    const MessageRef again = rig.Ask(udp, *DiscoveryPing());
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *answer);
}

TEST(Simulator, AnswersALookupOnlyForItsOwnNameWithTheTagAndPortKeyZero)
{
    Rig rig;
    Datagrams udp;
    // The lookup for the other name goes out first. Were it answered, its answer would be read in
    // place of the right one and fail on the tag 111, or turn up in the wait at the end.
    udp.Send(Flatten(*Lookup(111, "Other Hall")), Rig::Group(), Simulator::kDiscoveryPort);
    // The tag needs more than 32 bits, so a simulator that cut it to 32 would give back
    // 0x3456789A.
    const MessageRef answer = rig.Ask(udp, *Lookup(0x123456789A, "Hall"));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->what, kPong);
    int64_t tag = 0;
    int32_t portKey = -1;
    EXPECT_OK(answer->FindInt64("tag", 0, tag));
    EXPECT_OK(answer->FindInt32("portkey", 0, portKey));
    EXPECT_EQ(tag, 0x123456789A);
    EXPECT_EQ(portKey, 0);
    EXPECT_FALSE(udp.Receive(kSilenceMicros)) << "the lookup for another name was answered";
}

TEST(Simulator, BothLinksAcceptClientsAndAnswerEveryPingInOrderWithTheSameFields)
{
    Rig rig;
    for (const uint16_t port : {Simulator::kControlPointPort, Simulator::kAutomationPort})
    {
        Link link(port);
        // Two clients are connected to the same port at once, so a simulator that serves a single
        // client per port fails here.
        Link second(port);
        ASSERT_TRUE(link.connected && second.connected) << port;

        MessageRef keepAlive = ObtainMessage(kPing);
        ASSERT_OK(keepAlive->AddBool("ccs_kip", true));
        MessageRef source = ObtainMessage(kPing);
        ASSERT_OK(source->AddString("sub_src", "watcher"));
        MessageRef tagged = ObtainMessage(kPing);
        ASSERT_OK(tagged->AddString("tag", "abcdefghijklmnop:7"));
        ASSERT_OK(tagged->AddBool("_natbt", true));
        for (const MessageRef& ping : {keepAlive, source, tagged})
            link.Send(ping);
        // All three pings are on their way before the first pong is read, so this checks the order
        // of the answers as well as their fields.
        for (const MessageRef& ping : {keepAlive, source, tagged})
        {
            const MessageRef pong = link.Receive();
            ASSERT_TRUE(pong) << port;
            EXPECT_EQ(*pong, PongFor(*ping)) << port;
        }
        second.Send(keepAlive);
        const MessageRef pong = second.Receive();
        ASSERT_TRUE(pong);
        EXPECT_EQ(*pong, PongFor(*keepAlive));
    }
}

TEST(Simulator, ASubscriptionIsAnsweredAtOnceWithTheCurrentValuesOfTheAddressesThatHaveOne)
{
    Rig rig;
    Link link(Simulator::kControlPointPort);
    // Four addresses are asked for and three answered, in the order asked. System Pulse has no
    // current value and is left out rather than sent empty.
    link.Send(SetsMessage(FourCC("qnt1"), {A("MatrixRow Name 3"), A("System Pulse"), A("MatrixRow Tessaron ID B 31"),
                                           A("TimeBase MatrixRow Trajectory Spread 5")}));
    const MessageRef reply = link.Receive();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->what, FourCC("qnr1"));
    const auto pairs = ReadPairs(*reply);
    ASSERT_EQ(pairs.size(), 3u) << "System Pulse stays unanswered";
    EXPECT_EQ(pairs[0].first, A("MatrixRow Name 3"));
    // Rows count from 0 while the default names count from 1, so row 3 is "Channel 4".
    EXPECT_EQ(pairs[0].second.GetString(), "Channel 4");
    EXPECT_EQ(pairs[1].first, A("MatrixRow Tessaron ID B 31"));
    EXPECT_EQ(pairs[1].second.GetInt32(), 2);
    EXPECT_EQ(pairs[2].first, A("TimeBase MatrixRow Trajectory Spread 5"));
    EXPECT_EQ(pairs[2].second.GetType(), CPV_TYPE_FLOAT);
}

TEST(Simulator, ServesThePositionInputsThatItDoesNotStoreWithTheCataloguesDefaults)
{
    Rig rig;
    Link link(Simulator::kControlPointPort);
    const std::vector<ControlPointAddress> inputs = {
        A("MatrixRow Trajectory Minimum X 4"), A("MatrixRow Trajectory Maximum Y 4"),
        A("MatrixRow Trajectory Offset X 4"),  A("MatrixRow Trajectory Scale Y 4"),
        A("MatrixRow Trajectory Rotation 4"),  A("MatrixRow Trajectory TimeCode Enable 4"),
        A("MatrixRow MapFrom Offset X 4"),     A("MatrixRow MapFrom Offset Y 4"),
        A("MatrixRow MapFrom Scale X 4"),      A("MatrixRow MapFrom Scale Y 4"),
        A("MatrixRow MapFrom Rotation 4"),     A("MatrixRow MapFrom MatrixRow 4"),
    };
    const ListAddressSet set(inputs.data(), static_cast<uint32_t>(inputs.size()));
    link.Send(SaveSetsToMessage(FourCC("qnt1"), &set, nullptr, 0));
    const MessageRef reply = link.Receive();
    ASSERT_TRUE(reply);
    const auto pairs = ReadPairs(*reply);
    ASSERT_EQ(pairs.size(), inputs.size());
    // Pairs are matched by position, so the reply must keep the order of the request too.
    for (size_t i = 0; i < inputs.size(); ++i)
    {
        const ControlPointValue* expected = GetControlPointAddressInfo(inputs[i]).DefaultVal;
        // Ends the test if the catalogue gives no default, as the pointer is followed below.
        ASSERT_NE(expected, nullptr) << inputs[i].ToString(false).View();
        EXPECT_EQ(pairs[i].first, inputs[i]);
        EXPECT_EQ(pairs[i].second, *expected) << inputs[i].ToString(false).View();
    }
    // Names one default outright, because the loop takes its expected values from the catalogue
    // and would not notice a change there.
    EXPECT_EQ(pairs[0].second.GetFloat(), -std::numeric_limits<float>::max());
}

TEST(Simulator, AWriteIsStoredPrintedAndSentToEverySubscriberOfTheAddressTheWriterIncluded)
{
    Rig rig;
    const ControlPointAddress rate = A("MatrixRow Trajectory Rate 2");
    Link writer(Simulator::kControlPointPort);
    Link watcher(Simulator::kControlPointPort);
    Link bystander(Simulator::kControlPointPort);
    for (Link* link : {&writer, &watcher})
    {
        link->Send(SetsMessage(FourCC("qnt1"), {rate}));
        // A subscription is answered at once, and that reply has to be read off here; otherwise
        // the loop after the write would take it for the update.
        ASSERT_TRUE(link->Receive()); // the current value
    }
    bystander.Send(SetsMessage(FourCC("qnt1"), {A("MatrixRow Trajectory Rate 3")}));
    ASSERT_TRUE(bystander.Receive());

    // The writer subscribed as well, so it must hear its own write back. The message carries
    // 'qnt4', while subscriptions carry 'qnt1' and updates come back as 'qnr1'.
    writer.Send(SetsMessage(FourCC("qnt4"), {rate}, {ControlPointValue(0.25f)}));
    for (Link* link : {&writer, &watcher})
    {
        const MessageRef update = link->Receive();
        ASSERT_TRUE(update);
        EXPECT_EQ(update->what, FourCC("qnr1"));
        const auto pairs = ReadPairs(*update);
        ASSERT_EQ(pairs.size(), 1u);
        EXPECT_EQ(pairs[0].first, rate);
        EXPECT_EQ(pairs[0].second.GetFloat(), 0.25f);
    }
    // The bystander subscribed to row 3 only, so a write to row 2 must not reach it.
    EXPECT_FALSE(bystander.Receive(kSilenceMicros));
    EXPECT_EQ(rig.system->GetValue(rate).GetFloat(), 0.25f);
    // The one line holds the change once, although two clients were told of it.
    EXPECT_THAT(rig.Lines(), ::testing::ElementsAre(DescribeChange(rate, ControlPointValue(0.25f))));
    EXPECT_THAT(rig.Lines()[0], ::testing::StartsWith("MatrixRow Trajectory Rate 2 = "));

    // A change made at the system flows back the same way, and so does a touch.
    rig.system->SetValue(rate, ControlPointValue(2.0f));
    const MessageRef back = watcher.Receive();
    ASSERT_TRUE(back);
    EXPECT_EQ(ReadPairs(*back).at(0).second.GetFloat(), 2.0f);

    watcher.Send(SetsMessage(FourCC("qnt1"), {A("Scratch Enable 97")}));
    ASSERT_TRUE(watcher.Receive());
    // A spread touch on channel 1 appears at Scratch Enable 97, the address subscribed to just
    // before; without that subscription the watcher would hear nothing.
    rig.system->Touch(TouchSubject::kSpread, 1, true);
    const MessageRef touch = watcher.Receive();
    ASSERT_TRUE(touch);
    EXPECT_EQ(ReadPairs(*touch).at(0).first, A("Scratch Enable 97"));
    EXPECT_TRUE(ReadPairs(*touch).at(0).second.GetBool());
}

TEST(Simulator, ARequestIsAnsweredWithTheSameKeyAndTheSystemTimeIsPositiveNanoseconds)
{
    Rig rig;
    Link link(Simulator::kControlPointPort);
    MessageRef request = SetsMessage(FourCC("qnt7"), {A("System TimeBase")});
    // The caller picks the key and gets it back unchanged in the 'qnr2' answer, which ties the
    // answer to its request.
    ASSERT_OK(request->AddString("k", "___fake_time___"));
    link.Send(request);
    const MessageRef answer = link.Receive();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->what, FourCC("qnr2"));
    String key;
    EXPECT_OK(answer->FindString("k", 0, key));
    EXPECT_EQ(key, "___fake_time___");
    const auto pairs = ReadPairs(*answer);
    ASSERT_EQ(pairs.size(), 1u);
    EXPECT_EQ(pairs[0].second.GetType(), CPV_TYPE_INT64);
    EXPECT_GT(pairs[0].second.GetInt64(), 0);
}

TEST(Simulator, EchoesAFramedPingDatagramByteForByte)
{
    Rig rig;
    Datagrams udp;
    // '!Pc9' with no fields: the 8-byte header (body size, 'Enc0', little-endian) and a 12-byte body.
    // The body is "PM00", the what code and no fields.
    const std::vector<uint8_t> frame = {12,  0,   0,   0,   '0', 'c', 'n', 'E', '0', '0',
                                        'M', 'P', '9', 'c', 'P', '!', 0,   0,   0,   0};
    udp.Send(frame, LocalhostIPv6Address, Simulator::kPingPort);
    const auto echo = udp.Receive();
    ASSERT_TRUE(echo);
    // Raw bytes are compared, not messages, so a reply that was read and written anew in another
    // form would not pass.
    EXPECT_EQ(*echo, frame);
}

TEST(Simulator, AMuteSystemAnswersNothingUntilItSpeaksAgain)
{
    Rig rig;
    Datagrams udp;
    Link link(Simulator::kControlPointPort);
    // The link is opened first and stays connected while the system is mute; just the answers
    // stop.
    rig.system->SetMuted(true);

    link.Send(ObtainMessage(kPing));
    EXPECT_FALSE(link.Receive(kSilenceMicros));
    EXPECT_FALSE(rig.Ask(udp, *DiscoveryPing(), kSilenceMicros));
    EXPECT_FALSE(rig.Ask(udp, *Lookup(5, "Hall"), kSilenceMicros));
    udp.Send(Flatten(*ObtainMessage(kPing)), LocalhostIPv6Address, Simulator::kPingPort);
    EXPECT_FALSE(udp.Receive(kSilenceMicros));

    rig.system->SetMuted(false);
    MessageRef ping = ObtainMessage(kPing);
    // The extra field tells this ping from the bare one sent while mute. If that one had been
    // queued, its pong would arrive first and lack "n".
    ASSERT_OK(ping->AddInt32("n", 2));
    link.Send(ping);
    const MessageRef pong = link.Receive();
    ASSERT_TRUE(pong);
    EXPECT_EQ(*pong, PongFor(*ping)) << "the ping sent while mute was answered late";
    EXPECT_TRUE(rig.Ask(udp, *DiscoveryPing()));
}

TEST(Simulator, GarbageOnEverySocketCostsNothingButThatSocketsLink)
{
    Rig rig;
    Datagrams udp;
    const std::vector<uint8_t> garbage = {0xFF, 0x00, 0x13, 0x37, 'M', 'P', 'C', 'C', 0xFF, 0xFF, 0xFF, 0x7F};
    const std::vector<uint8_t> oversized(5000, 0x41);
    for (const uint16_t port : {Simulator::kDiscoveryPort, Simulator::kPingPort})
    {
        udp.Send(garbage, LocalhostIPv6Address, port);
        udp.Send(oversized, LocalhostIPv6Address, port);
    }
    udp.Send(garbage, Rig::Group(), Simulator::kDiscoveryPort);
    Link broken(Simulator::kControlPointPort);
    // Writes straight to the socket beneath the gateway, which would otherwise wrap the bytes in a
    // proper message. The result of 12 shows that all of them went out.
    const ConstSocketRef& socket = broken.gateway->GetDataIO()->GetWriteSelectSocket();
    EXPECT_EQ(SendData(socket, garbage.data(), static_cast<uint32_t>(garbage.size()), true), 12);
    EXPECT_TRUE(broken.WaitClosed());

    // Discovery and a new client on the other port still work after the bad input, so the damage
    // stayed with the one link.
    EXPECT_TRUE(rig.Ask(udp, *DiscoveryPing()));
    Link link(Simulator::kAutomationPort);
    link.Send(ObtainMessage(kPing));
    EXPECT_TRUE(link.Receive());
}

TEST(Simulator, AWriteReadInTheSamePassAsAnEarlierClientsLeavingReachesItsSubscribers)
{
    // The system's thread is held inside the write of the last client, so that its next pass over the clients finds
    // the first one's link closed and the second one's write waiting, in that order.
    std::mutex lock;
    std::condition_variable changed;
    bool holding = false;
    bool released = false;
    // Declared after the lock, the condition and the two flags, so it is destroyed before them;
    // its callback uses all four.
    Simulator system(SimulatorSettings{.systemName = "Hall"});
    system.onChange = [&](const std::string&)
    {
        std::unique_lock guard(lock);
        holding = true;
        changed.notify_all();
        // Waiting here lets go of the mutex but keeps the simulator's thread inside the callback.
        // Once released is true it stays so, and later changes pass without stopping.
        changed.wait(guard, [&] { return released; });
    };
    ASSERT_OK(system.Start()) << system.GetStartError();

    const ControlPointAddress rate = A("MatrixRow Trajectory Rate 2");
    auto leaver = std::make_unique<Link>(Simulator::kControlPointPort);
    Link writer(Simulator::kControlPointPort);
    Link holder(Simulator::kControlPointPort);
    for (Link* link : {leaver.get(), &writer, &holder})
    {
        link->Send(ObtainMessage(kPing));
        ASSERT_TRUE(link->Receive()); // accepted in this order
    }
    // The writer subscribes to the address it will write, so the update it waits for at the end is
    // its own write coming back.
    writer.Send(SetsMessage(FourCC("qnt1"), {rate}));
    ASSERT_TRUE(writer.Receive());

    // Writes to row 3, which the writer does not watch, so holding up the thread does not send the
    // writer a message of its own.
    holder.Send(SetsMessage(FourCC("qnt4"), {A("MatrixRow Trajectory Rate 3")}, {ControlPointValue(1.0f)}));
    {
        std::unique_lock guard(lock);
        // The limit of ten seconds turns a change that never comes into a failure instead of a
        // hang.
        ASSERT_TRUE(changed.wait_for(guard, std::chrono::seconds(10), [&] { return holding; }));
    }
    // Both steps happen while the thread is held: first the close, then the write, so both wait
    // for the same pass.
    leaver.reset();
    writer.Send(SetsMessage(FourCC("qnt4"), {rate}, {ControlPointValue(0.5f)}));
    {
        const std::lock_guard guard(lock);
        // Changed under the lock, so the waiting thread cannot test the flag, miss the change and
        // then sleep through the notification.
        released = true;
    }
    changed.notify_all();

    const MessageRef update = writer.Receive();
    ASSERT_TRUE(update);
    EXPECT_EQ(ReadPairs(*update).at(0).second.GetFloat(), 0.5f);
    holder.Send(ObtainMessage(kPing));
    EXPECT_TRUE(holder.Receive());
    // The writer and the holder remain; the client that left is no longer counted.
    EXPECT_EQ(system.GetNumClients(), 2u);
}

TEST(Simulator, DroppedAndRestartedLinksCloseAndComeBackWithTheValuesKept)
{
    Rig rig;
    const ControlPointAddress spread = A("TimeBase MatrixRow Trajectory Spread 7");
    {
        Link link(Simulator::kControlPointPort);
        link.Send(SetsMessage(FourCC("qnt4"), {spread}, {ControlPointValue(-12.0f)}));
        link.Send(ObtainMessage(kPing));
        ASSERT_TRUE(link.Receive()); // written before the pong is answered
        // The value has been stored by now, so dropping the links tests just the connections and
        // not a write still in transit.
        rig.system->DropLinks();
        EXPECT_TRUE(link.WaitClosed());
    }
    {
        Link link(Simulator::kAutomationPort);
        link.Send(ObtainMessage(kPing));
        ASSERT_TRUE(link.Receive());
        // Restart must close this link, on the other port, and open the ports again for the new
        // link below.
        ASSERT_OK(rig.system->Restart());
        EXPECT_TRUE(link.WaitClosed());
    }
    Link link(Simulator::kControlPointPort);
    ASSERT_TRUE(link.connected);
    link.Send(SetsMessage(FourCC("qnt1"), {spread}));
    const MessageRef reply = link.Receive();
    ASSERT_TRUE(reply);
    // The value written before both the drop and the restart is still there.
    EXPECT_EQ(ReadPairs(*reply).at(0).second.GetFloat(), -12.0f);
}

/// The name in the entry of a '!Pr2' under the path.
std::string EntryName(const Message& update, const char* path)
{
    MessageRef entry;
    String name;
    // Tests run left to right, so the entry is known to exist before its name is looked up. A
    // missing entry or name gives "(none)", which reads well in a failed comparison.
    if (update.FindMessage(path, 0, entry).IsError() || !entry || entry->FindString("o_name", 0, name).IsError())
        return "(none)";
    return std::string(name.View());
}

TEST(Simulator, EntrySubscriptionsInABatchAreAnsweredInOrderBetweenTheSourcePings)
{
    Rig rig;
    Link link(Simulator::kAutomationPort);
    MessageRef source = ObtainMessage(kPing);
    ASSERT_OK(source->AddString("sub_src", "names"));
    MessageRef maps = ObtainMessage(FourCC("!Pc1"));
    // A subscription is a field whose name holds the path. Here it is a bool; the ones below carry
    // a message instead, the place where the next test puts a filter.
    ASSERT_OK(maps->AddBool("SUBSCRIBE:csproj/default/maps/*", true));
    MessageRef trajectories = ObtainMessage(FourCC("!Pc1"));
    ASSERT_OK(trajectories->AddBool("SUBSCRIBE:csproj/default/traj/*", true));
    MessageRef trajectory = ObtainMessage(FourCC("!Pc1"));
    ASSERT_OK(trajectory->AddMessage("SUBSCRIBE:csproj/default/traj/1", ObtainMessage(FourCC("qfil"))));
    ASSERT_OK(trajectory->AddMessage("SUBSCRIBE:csproj/default/traj/1/*", ObtainMessage(FourCC("qfil"))));
    MessageRef sourceEnd = ObtainMessage(kPing);
    ASSERT_OK(sourceEnd->AddString("sub_src", ""));
    MessageRef batch = ObtainMessage(FourCC("!Pc="));
    for (const MessageRef& item : {source, maps, trajectories, trajectory, sourceEnd})
        ASSERT_OK(batch->AddMessage("!SnKy", item));
    link.Send(batch);
    MessageRef unsubscribe = ObtainMessage(FourCC("!Pc3"));
    ASSERT_OK(unsubscribe->AddString("!SnKy", "SUBSCRIBE:csproj/default/maps/*"));
    // Neither this unsubscription nor the message after it may produce a reply; the wait at the
    // end of the test checks that.
    link.Send(unsubscribe);
    link.Send(ObtainMessage(FourCC("Cue}")));

    std::vector<MessageRef> replies;
    // Five items give seven replies: a pong, the maps, the trajectories, then three for trajectory
    // 1 (its entry, its index and its nodes), and the closing pong.
    for (int i = 0; i < 7; ++i)
    {
        replies.push_back(link.Receive());
        ASSERT_TRUE(replies.back()) << "reply " << i;
    }
    EXPECT_EQ(*replies[0], PongFor(*source));
    EXPECT_EQ(replies[1]->what, FourCC("!Pr2"));
    EXPECT_EQ(EntryName(*replies[1], "/h/s/csproj/default/maps/1"), "Stage");
    EXPECT_EQ(EntryName(*replies[1], "/h/s/csproj/default/maps/2"), "Surround");
    EXPECT_EQ(replies[1]->GetNumNames(), 2u);
    EXPECT_EQ(EntryName(*replies[2], "/h/s/csproj/default/traj/1"), "Circle");
    EXPECT_EQ(EntryName(*replies[3], "/h/s/csproj/default/traj/1"), "Circle");
    ASSERT_EQ(replies[4]->what, FourCC("!Pr4"));
    std::vector<std::string> index;
    for (uint32_t i = 0; i < replies[4]->GetNumValuesInName("/h/s/csproj/default/traj/1"); ++i)
    {
        String item;
        EXPECT_OK(replies[4]->FindString("/h/s/csproj/default/traj/1", i, item));
        index.emplace_back(item.View());
    }
    // The index starts with "c" and then gives each node by position and name, so "i2:I2" puts I2
    // at position 2.
    EXPECT_THAT(index, ::testing::ElementsAre("c", "i0:I0", "i1:I1", "i2:I2", "i3:I3"));
    EXPECT_EQ(replies[5]->what, FourCC("!Pr2"));
    EXPECT_EQ(replies[5]->GetNumNames(), 4u);
    MessageRef node;
    EXPECT_OK(replies[5]->FindMessage("/h/s/csproj/default/traj/1/I3", 0, node));
    EXPECT_EQ(*replies[6], PongFor(*sourceEnd));
    EXPECT_FALSE(link.Receive(kSilenceMicros)) << "an unsubscription or a pattern was answered";
}

/// The strings of a field, in order.
std::vector<std::string> Strings(const Message& message, const char* field)
{
    std::vector<std::string> items;
    String item;
    // Ends at the first position without a string, so an absent field gives an empty list.
    for (uint32_t i = 0; message.FindString(field, i, item).IsSuccess(); ++i)
        items.emplace_back(item.View());
    return items;
}

/// The names of the fields that hold entries, in order.
std::vector<std::string> EntryPaths(const Message& update)
{
    std::vector<std::string> paths;
    // Skips the "!SnRd" field, which lists removed paths and holds no entries.
    for (MessageFieldIterator field = update.GetFieldNameIterator(); field.HasData(); field.Advance())
        if (field.GetFieldName() != String("!SnRd"))
            paths.emplace_back(field.GetFieldName().View());
    return paths;
}

/// Reads replies until none comes for a while.
std::vector<MessageRef> Drain(Link& link)
{
    std::vector<MessageRef> replies;
    // Each call waits out one silent period at its end, so a reply slower than that would be left
    // for the next call.
    while (MessageRef reply = link.Receive(kSilenceMicros))
        replies.push_back(reply);
    return replies;
}

TEST(Simulator, LaterDatabaseChangesReachEachMatchingSubscriptionAsOneUpdateThroughItsFilter)
{
    Rig rig;
    Link nodes(Simulator::kAutomationPort);
    // The second client watches the sets of map 2 alone, to show that one round of changes is
    // shared out by subscription.
    Link sets(Simulator::kAutomationPort);
    Message permissions;
    ASSERT_OK(GetPermissionsQueryFilter()->SaveToArchive(permissions));
    MessageRef subscribe = ObtainMessage(FourCC("!Pc1"));
    ASSERT_OK(subscribe->AddMessage("SUBSCRIBE:csproj/default/maps/1/nodes/*", ObtainMessage(permissions)));
    ASSERT_OK(subscribe->AddBool("SUBSCRIBE:csproj/default/traj/1", true));
    ASSERT_OK(subscribe->AddMessage("SUBSCRIBE:csproj/default/traj/1/*", ObtainMessage(permissions)));
    nodes.Send(subscribe);
    MessageRef subscribeSets = ObtainMessage(FourCC("!Pc1"));
    ASSERT_OK(subscribeSets->AddBool("SUBSCRIBE:csproj/default/maps/2/sets/*", true));
    sets.Send(subscribeSets);
    const std::vector<MessageRef> initial = Drain(nodes);
    // Three subscriptions give four replies, since trajectory 1 sends its entry and its index
    // separately.
    ASSERT_EQ(initial.size(), 4u);
    EXPECT_EQ(initial[0]->GetNumNames(), 5u) << "the five nodes of the stage";
    EXPECT_THAT(Strings(*initial[2], "/h/s/csproj/default/traj/1"),
                ::testing::ElementsAre("c", "i0:I0", "i1:I1", "i2:I2", "i3:I3"));
    ASSERT_EQ(Drain(sets).size(), 1u);

    // The entry is read first and changed in one place, so that the update differs from the stored
    // one in just that field.
    auto moved = ReadEntry<CoreSpaceNode>(*rig.system, MapNodePath(1, 3));
    moved.pos = Point{0.5f, 0.75f};
    auto disabled = ReadEntry<CoreSpaceNode>(*rig.system, MapNodePath(1, 4));
    // The node stays in the database but no longer passes the filter that this client subscribed
    // with.
    disabled.ClearPermission(DB_PERMISSION_ENABLED);
    CoreTrajectoryNode added;
    added.pos = Point{0.0f, 0.5f};
    auto renamed = ReadEntry<CoreTriset>(*rig.system, MapTrisetPath(2, 1));
    renamed.name = "Wider";
    // Six changes go in as one call. Five concern the first client, two entries set and three gone
    // for it, and the sixth concerns the second client.
    rig.system->ChangeDatabase(DatabaseChanges()
                                   .Set(MapNodePath(1, 3), moved)
                                   .Set(MapNodePath(1, 4), disabled)
                                   .Remove(MapNodePath(1, 5))
                                   .Set(TrajectoryNodePath(1, 4), added)
                                   .Remove(TrajectoryNodePath(1, 0))
                                   .Set(MapTrisetPath(2, 1), renamed));

    const std::vector<MessageRef> update = Drain(nodes);
    // Everything for this client arrives as two messages: entries and removals together, then the
    // change to the trajectory's index.
    ASSERT_EQ(update.size(), 2u);
    ASSERT_EQ(update[0]->what, FourCC("!Pr2"));
    EXPECT_THAT(EntryPaths(*update[0]),
                ::testing::ElementsAre("/h/s/csproj/default/maps/1/nodes/3", "/h/s/csproj/default/traj/1/I4"));
    MessageRef entry;
    ASSERT_OK(update[0]->FindMessage("/h/s/csproj/default/maps/1/nodes/3", 0, entry));
    CoreSpaceNode heard;
    ASSERT_OK(heard.SetFromArchive(*entry));
    EXPECT_EQ(heard.pos, moved.pos);
    // The node that the filter now refuses goes as removed, like the one that went.
    EXPECT_THAT(Strings(*update[0], "!SnRd"),
                ::testing::ElementsAre("/h/s/csproj/default/maps/1/nodes/4", "/h/s/csproj/default/maps/1/nodes/5",
                                       "/h/s/csproj/default/traj/1/I0"));
    ASSERT_EQ(update[1]->what, FourCC("!Pr4"));
    // The steps follow the order of the changes: I4 goes in at position 4, behind I0 to I3, and
    // then I0 leaves position 0.
    EXPECT_THAT(Strings(*update[1], "/h/s/csproj/default/traj/1"), ::testing::ElementsAre("i4:I4", "r0:I0"));
    const std::vector<MessageRef> setUpdate = Drain(sets);
    ASSERT_EQ(setUpdate.size(), 1u);
    EXPECT_EQ(EntryName(*setUpdate[0], "/h/s/csproj/default/maps/2/sets/1"), "Wider");
    // The single field is the renamed triset, so nothing about map 1 or the trajectory reached
    // this client.
    EXPECT_EQ(setUpdate[0]->GetNumNames(), 1u);

    // An unsubscription names its pattern escaped; what it matched is heard no more, the rest still is.
    MessageRef unsubscribe = ObtainMessage(FourCC("!Pc3"));
    ASSERT_OK(unsubscribe->AddString("!SnKy", "SUBSCRIBE:csproj/default/maps/1/nodes/\\*"));
    nodes.Send(unsubscribe);
    nodes.Send(ObtainMessage(kPing)); // answered in order, so the unsubscription has been read once it is
    ASSERT_TRUE(nodes.Receive());
    moved.pos = Point{0.25f, 0.25f};
    CoreTrajectoryNode again;
    // Both a map node and a trajectory node change, but just the second is still subscribed to. I1
    // was there already, so the index does not change and one message is enough.
    rig.system->ChangeDatabase(DatabaseChanges().Set(MapNodePath(1, 3), moved).Set(TrajectoryNodePath(1, 1), again));
    const std::vector<MessageRef> after = Drain(nodes);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_THAT(EntryPaths(*after[0]), ::testing::ElementsAre("/h/s/csproj/default/traj/1/I1"));
}

TEST(Simulator, PushesTheLowLevelClockOnlyWhileItIsSubscribed)
{
    Rig rig;
    Link link(Simulator::kControlPointPort);
    link.Send(SetsMessage(FourCC("qnt1"), {A("System LowLevel TimeBase")}));
    int64_t previous = 0;
    // One subscription must bring repeated updates without further requests, each later than the
    // one before, and the first above 0.
    for (int i = 0; i < 3; ++i)
    {
        const MessageRef update = link.Receive();
        ASSERT_TRUE(update);
        const auto pairs = ReadPairs(*update);
        ASSERT_EQ(pairs.size(), 1u);
        EXPECT_GT(pairs[0].second.GetInt64(), previous);
        previous = pairs[0].second.GetInt64();
    }
    // 'qnt2' takes back the subscription that 'qnt1' made.
    link.Send(SetsMessage(FourCC("qnt2"), {A("System LowLevel TimeBase")}));
    // At most one push can have been under way.
    (void)link.Receive(kSilenceMicros);
    EXPECT_FALSE(link.Receive(kSilenceMicros));
}

/// A socket on a meter stream's port that has joined its group where the simulator's packets arrive.
Datagrams MeterStream(uint16_t port, uint64_t groupLow)
{
    Datagrams stream;
    stream.socket = CreateUDPSocket();
    EXPECT_OK(BindUDPSocket(stream.socket, port, nullptr, InvalidIPAddress, true));
    EXPECT_OK(SetSocketBlockingEnabled(stream.socket, false));
    // The streams share the upper half of the group address and differ in the lower: 0xC10000 for
    // the readings and 0xC100FF for the clock.
    IPAddress group(groupLow, 0xFF12000000000000ull, support::InterfaceIndexes().at("ambit0"));
    EXPECT_OK(AddSocketToMulticastGroup(stream.socket, group));
    return stream;
}

/// The next packet of the stream with the role; empty when none comes.
std::vector<uint8_t> NextPacket(Datagrams& stream, uint8_t role)
{
    while (const auto packet = stream.Receive())
        if (packet->size() >= 22 && (*packet)[8] == role)
            return *packet;
    return {};
}

std::vector<uint8_t> Inflated(std::span<const uint8_t> body, size_t size)
{
    // The size is an upper limit for the plain data. uncompress() puts the true length in its
    // place, and the vector is then cut to it.
    std::vector<uint8_t> plain(size);
    uLongf length = static_cast<uLongf>(size);
    EXPECT_EQ(uncompress(plain.data(), &length, body.data(), static_cast<uLong>(body.size())), Z_OK);
    plain.resize(length);
    return plain;
}

TEST(Simulator, PublishesAMeterGeometryWhoseStreamsCarryTheMetersAndTheClock)
{
    // With four meters a reading packet has 26 bytes: a 22-byte header and one byte per meter.
    Rig rig({.targetPort = 30000, .systemKey = 0x0A0B0C0D, .numMeters = 4});
    Link link(Simulator::kControlPointPort);
    link.Send(SetsMessage(FourCC("qnt1"), {A("System Meter Geometry")}));
    const MessageRef reply = link.Receive();
    ASSERT_TRUE(reply);
    const auto pairs = ReadPairs(*reply);
    ASSERT_EQ(pairs.size(), 1u);
    zentcommon::MeterGeometry geometry;
    ASSERT_TRUE(pairs[0].second.GetMessage());
    ASSERT_OK(geometry.SetFromArchive(*pairs[0].second.GetMessage()));
    // The group published here is the one that the readings socket joins below.
    EXPECT_EQ(geometry.MulticastTarget, IPAddressAndPort(IPAddress(0xC10000, 0xFF12000000000000ull), 30000));
    EXPECT_EQ(geometry.SystemKey, 0x0A0B0C0Du);
    const zentcommon::BlockAddressSet outputs(A("Output Meter 0"), A("Output Meter 3"));
    ASSERT_NE(geometry.locations.GetValue(outputs), nullptr);
    // The 22 is where the readings begin in a packet, as the check of the last four bytes below
    // confirms.
    EXPECT_EQ(*geometry.locations.GetValue(outputs), (zentcommon::MeterDataLocation{0, 1, 22, 4, 1}));

    Datagrams readings = MeterStream(50000, 0xC10000);
    Datagrams clock = MeterStream(50255, 0xC100FF);
    rig.system->SetMeter(A("Output Meter 2"), -10.0f);
    std::vector<uint8_t> packet;
    // Packets sent before the meter was set may still be waiting, so up to 50 are read until byte
    // 24 shows 80. That byte is the third reading, 22 + 2, for Output Meter 2. The size is tested
    // first so the index stays inside the packet.
    for (int i = 0; i < 50 && (packet.size() != 26 || packet[24] != 80); ++i)
        packet = NextPacket(readings, 1);
    ASSERT_EQ(packet.size(), 26u);
    // Bytes 2 to 5 hold the system key 0x0A0B0C0D with its lowest byte first, and byte 8 is the
    // role that NextPacket() looks for.
    EXPECT_EQ(std::vector<uint8_t>(packet.begin(), packet.begin() + 10),
              (std::vector<uint8_t>{'G', 'M', 0x0D, 0x0C, 0x0B, 0x0A, 1, 0, 1, 2}));
    EXPECT_EQ(std::vector<uint8_t>(packet.begin() + 22, packet.end()), (std::vector<uint8_t>{0, 0, 80, 0}));

    const std::vector<uint8_t> first = NextPacket(clock, 0);
    const std::vector<uint8_t> second = NextPacket(clock, 0);
    ASSERT_EQ(first.size(), 22u);
    ASSERT_EQ(second.size(), 22u);
    // The clock's stream is number 255, which matches its port, 50000 + 255, and its group,
    // 0xC10000 + 0xFF.
    EXPECT_EQ(first[7], 255);
    EXPECT_EQ(static_cast<uint16_t>(second[10] | second[11] << 8), static_cast<uint16_t>(first[10] + 1));
    uint64_t firstClock = 0;
    uint64_t secondClock = 0;
    // The clock is in bytes 14 to 21 with the lowest first, so the loop starts at the highest byte
    // and shifts it up.
    for (int i = 7; i >= 0; --i)
    {
        firstClock = firstClock << 8 | first[14 + i];
        secondClock = secondClock << 8 | second[14 + i];
    }
    EXPECT_GT(secondClock, firstClock);

    rig.system->SetMetersMuted(true);
    (void)readings.Receive(kSilenceMicros); // at most one round can have been under way
    // A wait of 0 takes just what has already arrived, so this empties the queue before silence is
    // tested.
    while (readings.Receive(0))
    {
    }
    EXPECT_FALSE(readings.Receive(kSilenceMicros));
    rig.system->SetMetersMuted(false);
    // Packets must come again once the meters speak, without joining the group anew.
    EXPECT_FALSE(NextPacket(readings, 0).empty());
}

TEST(Simulator, SendsCompressedMeterPacketsWhenAskedTo)
{
    Rig rig({.targetPort = 30000, .numMeters = 3, .compressed = true});
    Datagrams readings = MeterStream(50000, 0xC10000);
    rig.system->SetMeter(A("Input Meter 0"), 37.0f);
    rig.system->SetMeter(A("Input Meter 1"), -200.0f);
    std::vector<uint8_t> plain;
    // As above, early packets may hold older readings, so it goes on until the first meter shows
    // 127.
    for (int i = 0; i < 50 && (plain.empty() || plain[0] != 127); ++i)
    {
        const std::vector<uint8_t> packet = NextPacket(readings, 0);
        ASSERT_GT(packet.size(), 22u);
        EXPECT_EQ(packet[0], 'Z');
        // The 22-byte header stays uncompressed and just the readings after it are inflated. 64
        // bytes is ample room for three meters.
        plain = Inflated(std::span(packet).subspan(22), 64);
    }
    // 37 is sent as 127 and -200 as 0, the same byte as the third meter, which was not set.
    EXPECT_EQ(plain, (std::vector<uint8_t>{127, 0, 0}));
}

TEST(Simulator, AnotherSystemOnTheSamePortsFailsToStartAndSaysWhichPort)
{
    Rig rig;
    Simulator second;
    // The Rig already holds the default ports, so the start has to fail cleanly with an error code
    // and a text that names the port.
    EXPECT_EQ(second.Start(), kIOError);
    EXPECT_THAT(second.GetStartError(), ::testing::HasSubstr("38002"));
    EXPECT_FALSE(second.IsRunning());

    // Another port key moves every port out of the way.
    SimulatorSettings settings;
    settings.portKey = 0x02020000;
    Simulator moved(settings);
    ASSERT_OK(moved.Start()) << moved.GetStartError();
    // This key moves the ports up by 200: 38002 to 38202, 38001 to 38201 and 37000 to 37200, the
    // three used from here on.
    EXPECT_EQ(moved.GetControlPointPort(), 38202);
    Link link(38201);
    link.Send(ObtainMessage(kPing));
    EXPECT_TRUE(link.Receive());
    Datagrams udp;
    udp.Send(std::vector<uint8_t>{0, 0, 0, 0, '0', 'c', 'n', 'E'}, LocalhostIPv6Address, 37200);
    EXPECT_FALSE(udp.Receive(kSilenceMicros)) << "a frame whose body does not read is no ping";
}

} // namespace
} // namespace simulator::testing
