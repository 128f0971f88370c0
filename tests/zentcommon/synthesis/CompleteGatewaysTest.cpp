/*
 * These tests drive the automation chain and the control-point chain as wholes, from a client's
 * call to the message that leaves and back to the client's callback. Outgoing messages collect in
 * a fake transmitter with the link they belong to; the tests read them there directly, or a
 * ControlPointPeer reads them and plays the processor. Incoming messages enter through
 * MessageReceived or the peer, and recording subscribers show who was told what. Control-point
 * writes wait in the chain until GenerateOutput, and a chain announces its state to clients after
 * LinkConnected or LinkDisconnected. The last tests run both chains together, including clients
 * that change or delete themselves inside a callback.
 */
#include "zentcommon/synthesis/CompleteGateways.h"

#include "ControlPointPeer.h"
#include "TestRecords.h"
#include "support/FakeClock.h"
#include "support/StatusMatchers.h"
#include "zentcommon/controlpoints/ControlPointKeywords.h"
#include "zentcommon/controlpoints/sets/BlockAddressSet.h"
#include "zentcommon/controlpoints/sets/SingleAddressSet.h"
#include "zentcommon/controlpoints/sets/SingleValueSet.h"
#include "zentcommon/gateways/AutomationRecorder.h"
#include "zentcommon/gateways/AutomationStack.h"
#include "zentcommon/util/PointerLetters.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <initializer_list>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace zentcommon
{
namespace
{

using testing::AddressSet;
using testing::Chains;
using testing::ControlPointPeer;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::MuteOf;
using testing::RecordingSubscriber;
using testing::SumAddress;

// Writes one value at one address on behalf of the given writer and hands back the gateway's own
// status. Callers compare that status with the link state, so it must not be replaced by a plain
// success here.
status_t Write(IControlPointValueUpdateGateway& gateway, IControlPointValueSubscriber* writer,
               const ControlPointAddress& address, const ControlPointValue& value)
{
    uint32_t flags = 0;
    return gateway.SetControlPointValues(SingleAddressSet(address), SingleValueSet(value), writer, flags);
}

/// The automation requests sent so far, with request batches opened up.
std::vector<MessageRef> TakeAutomationRequests(FakeTransmitter& transmitter)
{
    // The transmitter keeps messages and links in two parallel lists, so index i of one belongs to
    // index i of the other. Batches are flattened into single requests in the order in which they
    // were sent.
    std::vector<MessageRef> flat;
    for (size_t i = 0; i < transmitter.sent.size(); ++i)
    {
        if (transmitter.links[i] == kAutomationLink)
            AutomationStack::Unbatch(transmitter.sent[i], flat);
    }
    // Both lists are emptied together to keep their indexes matched. This also drops messages of
    // other links that were skipped above, so a later call returns only what was sent after this
    // one.
    transmitter.sent.clear();
    transmitter.links.clear();
    return flat;
}

// --- the automation chain ----------------------------------------------------------------------------------------

TEST(CompleteAutomationGateway, SubscriptionsMadeWhileDisconnectedLeaveMergedInOneBatchOnConnection)
{
    // Two clients subscribe to the same maps path and one of them also to a traj path, all before
    // the link is up. That makes three subscriptions, of which two paths have to reach the server.
    Chains chains;
    CompleteAutomationUpdateGateway& chain = *chains.automation;
    EXPECT_FALSE(chain.IsConnected());
    Recorder first(&chain);
    Recorder second(&chain);
    ASSERT_OK(chain.AddAutomationSubscription(String("default/maps/*"), {}, &first, false));
    ASSERT_OK(chain.AddAutomationSubscription(String("default/maps/*"), {}, &second, false));
    ASSERT_OK(chain.AddAutomationSubscription(String("default/traj/*"), {}, &second, false));
    EXPECT_THAT(TakeAutomationRequests(chains.transmitter), IsEmpty());

    chain.LinkConnected();
    EXPECT_TRUE(chain.IsConnected());
    EXPECT_THAT(first.calls, ElementsAre("connection"));
    // The raw message count is checked before TakeAutomationRequests, which opens the batch and
    // empties the transmitter; afterwards the fact that one message held all the requests could no
    // longer be seen.
    ASSERT_EQ(chains.transmitter.sent.size(), 1u) << "one request batch";
    EXPECT_EQ(chains.transmitter.sent[0]->what, kBatchMessageWhat);
    std::vector<std::string> subscribed;
    std::vector<std::string> sources;
    // Two kinds of request are collected in sending order: those with the code !Pc9 contribute
    // their sub_src text, and those with !Pc1 contribute their field names.
    for (const MessageRef& request : TakeAutomationRequests(chains.transmitter))
    {
        String text;
        if (request->what == FourCC("!Pc9") && request->FindString(String("sub_src"), 0, text).IsSuccess())
            sources.emplace_back(text.GetCharacters());
        for (MessageFieldIterator field(*request); field.HasData(); field.Advance())
        {
            const std::string name = field.GetFieldName().GetCharacters();
            // Searching backwards from position 0 can match only at the very start, so this is a
            // prefix test. It keeps fields that name a subscription and passes over the other
            // fields of the request.
            if (request->what == FourCC("!Pc1") && name.rfind("SUBSCRIBE:", 0) == 0)
                subscribed.push_back(name);
        }
    }
    EXPECT_THAT(subscribed, ElementsAre("SUBSCRIBE:csproj/default/maps/*", "SUBSCRIBE:csproj/default/traj/*"))
        << "the two subscribers of one path share one request";
    // The source lists are compared in order and in full. The maps path names both clients, the
    // one added later first, while the traj path names only the second client.
    EXPECT_THAT(sources, ElementsAre(KeyOf(&second) + "," + KeyOf(&first), "", KeyOf(&second), ""));
}

// Checks routing on the way back: the chain reports the same status as a hand-built one, entries
// go to the client that subscribed, and a pong reaches the client that sent the ping.
TEST(CompleteAutomationGateway, PassesReceivedMessagesAndTheirStatusThroughAndAnswersOnlyTheAsker)
{
    Chains chains;
    CompleteAutomationUpdateGateway& chain = *chains.automation;
    chain.LinkConnected();
    Recorder asker(&chain);
    Recorder other(&chain);
    ASSERT_OK(chain.AddAutomationSubscription(String("default/maps/*"), {}, &other, false));
    (void)TakeAutomationRequests(chains.transmitter);

    // Wraps one message in a batch of its own, as the calls around it must be paired. The status
    // is taken before the batch ends, so it is that of MessageReceived alone.
    const auto receive = [&chain](const MessageRef& message)
    {
        chain.BeginMessageBatch();
        const status_t status = chain.MessageReceived(message);
        chain.EndMessageBatch();
        return status;
    };

    // The status is the network gateway's own: the same chain built by hand answers the same.
    AutomationStack byHand;
    // The hand-built stack is connected as well, so that both sides of the comparison below are in
    // the same link state.
    byHand.Connect();
    for (const uint32_t what : {FourCC("zzzz"), FourCC("!Pr2"), FourCC("!Pr4")})
    {
        const MessageRef message = ObtainMessage(what);
        EXPECT_EQ(receive(message), byHand.network->MessageReceived(message));
    }
    // An empty message reference takes the same path as a real one and must be answered with the
    // same status rather than be followed.
    EXPECT_EQ(receive(MessageRef()), byHand.network->MessageReceived(MessageRef()));
    EXPECT_OK(receive(EntryReply({{"default/maps/1", EntryWith(1)}})));
    // This client was created after LinkConnected and is still told of the connection, ahead of
    // its update and the begin and end around it. The asker has no subscription and its call list
    // is still empty further down.
    EXPECT_THAT(other.calls, ElementsAre("connection", "begin", "update default/maps/1", "end"));
    // Cleared so that the later checks for an empty list speak about the stray messages alone.
    other.calls.clear();

    ASSERT_OK(chain.PingServer(String("t1"), false, &asker));
    const std::vector<MessageRef> sent = TakeAutomationRequests(chains.transmitter);
    ASSERT_EQ(sent.size(), 1u);
    String wireTag;
    ASSERT_OK(sent[0]->FindString(String("tag"), 0, wireTag));
    // The tag reads from the outermost layer inwards: the reducer's key, the chain's key, the
    // asker's key, then the client's own text. On the way back these keys are used up again, so
    // the asker finally hears plain t1.
    EXPECT_EQ(std::string(wireTag.GetCharacters()),
              KeyOf(&chain.GetReducer()) + ":" + KeyOf(&chain) + ":" + KeyOf(&asker) + ":t1")
        << "each layer of the chain puts its downstream's key in front";

    // Forged keys in a pong tag, a node answer's id and a subscription's sources reach nobody.
    const std::string forged(16, 'A');
    // Builds a pong with a freely chosen tag, so that the same message form serves for the strays
    // and for the genuine answer at the end.
    const auto pong = [](const std::string& tag)
    {
        MessageRef message = ObtainMessage(FourCC("!Pr5"));
        (void)message->AddString(String("tag"), String(tag.c_str()));
        return message;
    };
    // Builds a node answer that carries a real entry next to its id. An answer that was routed to
    // the wrong client would therefore show up as a call in that client's list.
    const auto nodes = [](const std::string& id)
    {
        MessageRef message = ObtainMessage(FourCC("!Pr7"));
        (void)message->AddString(String("!TRid"), String(id.c_str()));
        (void)message->AddMessage(ServerPath("default/maps/1"), ObtainMessage(1));
        return message;
    };
    const std::string tail = KeyOf(&chain) + ":" + KeyOf(&asker) + ":t1";
    // The foreign key takes the place of the reducer, the chain and the asker in turn, and the
    // last text has no keys at all. Each layer thus meets a key it has to turn away while the keys
    // around it are right.
    for (const std::string& stray :
         {forged + ":" + tail, KeyOf(&chain.GetReducer()) + ":" + forged + ":" + KeyOf(&asker) + ":t1",
          KeyOf(&chain.GetReducer()) + ":" + KeyOf(&chain) + ":" + forged + ":t1", std::string("t1")})
    {
        (void)receive(pong(stray));
        (void)receive(nodes(stray));
    }
    (void)receive(SourcePong(forged + "," + KeyOf(&asker).substr(1) + "x"));
    (void)receive(EntryReply({{"default/maps/2", EntryWith(2)}}));
    // The ping is still unanswered at this point. The strays must neither reach the asker nor use
    // up its request, because the genuine pong below still has to arrive.
    EXPECT_THAT(asker.calls, IsEmpty());
    EXPECT_THAT(other.calls, IsEmpty()) << "entries of an answer that names only strangers go to nobody";

    (void)receive(pong(wireTag.GetCharacters()));
    EXPECT_THAT(asker.calls, ElementsAre("pong t1"));
    EXPECT_THAT(other.calls, IsEmpty());
}

// The chain is held by a Ref of its own instead of the Chains helper, so that Reset further down
// destroys it while both clients still exist.
TEST(CompleteAutomationGateway, DetachingTellsEveryClientAndDestructionCallsNobody)
{
    FakeTransmitter transmitter;
    Ref<CompleteAutomationUpdateGateway> chain(new CompleteAutomationUpdateGateway(nullptr, false, true, &transmitter));
    chain->LinkConnected();
    Recorder first(chain.GetItemPointer());
    Recorder second(chain.GetItemPointer());
    ASSERT_OK(chain->AddAutomationSubscription(String("default/maps/*"), {}, &first, false));
    // Removes the connection call from the first client's list. The second client has no
    // subscription and has heard nothing, so its list needs no clearing for the checks at the end.
    first.calls.clear();

    chain->DetachAllSubscribers();
    EXPECT_EQ(first.GetAutomationGateway(), nullptr);
    EXPECT_EQ(second.GetAutomationGateway(), nullptr);
    EXPECT_TRUE(chain->IsConnected()) << "detaching is no disconnection";
    // Detaching also ends the subscriptions of the clients, so no path may remain in the table
    // even though nobody removed one by hand.
    EXPECT_EQ(chain->GetPathTable().GetCount(), 0u);

    // Nothing inside reaches the clients any more, and destruction calls nobody.
    chain->LinkDisconnected();
    // The entry sent in this batch matches the path that the first client had subscribed to. If
    // any part still knew that client, the update would land in its list.
    chain->BeginMessageBatch();
    (void)chain->MessageReceived(EntryReply({{"default/maps/1", EntryWith(1)}}));
    chain->EndMessageBatch();
    chain.Reset();
    EXPECT_THAT(first.calls, IsEmpty());
    EXPECT_THAT(second.calls, IsEmpty());
}

// Destroys the chain while a subscription is still in its tables, without the DetachAllSubscribers
// call that the previous test makes first. The parts then have to come down in an order in which
// none uses a neighbour that is already gone.
TEST(CompleteAutomationGateway, AChainDestroyedWithoutDetachingLeavesItsPartsSound)
{
    FakeTransmitter transmitter;
    Ref<CompleteAutomationUpdateGateway> chain(new CompleteAutomationUpdateGateway(nullptr, false, true, &transmitter));
    chain->LinkConnected();
    Recorder client(chain.GetItemPointer());
    ASSERT_OK(chain->AddAutomationSubscription(String("default/maps/*"), {}, &client, false));
    client.SetAutomationGateway(nullptr); // the owner's duty; only the parts are under test here
    // Each part goes without calling a neighbour that has gone before it.
    chain.Reset();
    // The one call dates from before the destruction, so going down has added no update and no
    // second connection callback.
    EXPECT_THAT(client.calls, ElementsAre("connection"));
}

// --- the control-point chain -------------------------------------------------------------------------------------

TEST(CompleteControlPointGateway, ItsInnerLinksCountNoReferencesAndItsFacesReachTheNetworkGateway)
{
    // The network gateway and the chain point at each other. If both links counted references, the
    // two would keep each other alive, so the links are checked from both ends to be plain ones.
    Chains chains;
    CompleteControlPointValueUpdateGateway& chain = *chains.controlPoints;
    // The single count belongs to the reference held by the test's Chains. A higher number would
    // mean that an inner part holds the chain and that dropping the outer reference no longer
    // destroys it.
    EXPECT_EQ(chain.GetRefCount(), 1u);
    EXPECT_EQ(chain.GetNetworkGateway().GetRefCount(), 0u);
    EXPECT_EQ(chain.GetUpstreamGateway().GetItemPointer(), &chain.GetNetworkGateway());
    EXPECT_FALSE(chain.GetUpstreamGateway().IsRefCounting());
    EXPECT_EQ(chain.GetNetworkGateway().GetDownstreamGateway().GetItemPointer(), &chain);
    EXPECT_FALSE(chain.GetNetworkGateway().GetDownstreamGateway().IsRefCounting());
    EXPECT_EQ(chains.automation->GetRefCount(), 1u);

    EXPECT_FALSE(chain.IsConnected());
    RecordingSubscriber subscriber(&chain);
    chain.LinkConnected();
    EXPECT_TRUE(chain.IsConnected());
    EXPECT_EQ(subscriber.numConnectionChanges, 1);

    // A write is accepted at once but only queued: it asks the transmitter for one generator call,
    // and the message itself is made in GenerateOutput.
    EXPECT_OK(Write(chain, &subscriber, MuteOf(1), ControlPointValue(int32_t{4})));
    EXPECT_TRUE(chain.HasOutputToGenerate());
    EXPECT_EQ(chains.transmitter.generatorRequests, 1);
    // The transmitter is emptied between the write and GenerateOutput, so the single message found
    // afterwards is known to come from the latter.
    chains.transmitter.sent.clear();
    chains.transmitter.links.clear();
    chain.GenerateOutput();
    EXPECT_FALSE(chain.HasOutputToGenerate());
    ASSERT_EQ(chains.transmitter.sent.size(), 1u);
    EXPECT_EQ(chains.transmitter.sent[0]->what, NetworkControlPointValueUpdateGateway::kSetValuesWhat);
    EXPECT_EQ(chains.transmitter.links[0], kControlPointLink);

    // A message that the network gateway cannot use is reported to the caller as a status through
    // the outer face of the chain.
    EXPECT_EQ(chain.MessageReceived(ObtainMessage(FourCC("qnr3"))), kBadData);
    chain.LinkDisconnected();
    EXPECT_FALSE(chain.IsConnected());
    // One change for the link coming up and one for it going down; the refused message in between
    // must not count as a change.
    EXPECT_EQ(subscriber.numConnectionChanges, 2);
}

// Two clients ask for the same address under the same text, so the key in front of that text is
// all that tells their answers apart.
TEST(CompleteControlPointGateway, AReadIsAnsweredToTheAskerAloneAndForgedKeysReachNobody)
{
    Chains chains;
    CompleteControlPointValueUpdateGateway& chain = *chains.controlPoints;
    ControlPointPeer peer(chains.transmitter);
    chain.LinkConnected();
    peer.values[MuteOf(2)] = ControlPointValue(int32_t{5});
    RecordingSubscriber asker(&chain);
    RecordingSubscriber other(&chain);
    uint32_t flags = 0;
    // One set serves both requests and the forged answers, so the forged ones carry the right
    // address and differ from a real answer in key and value only.
    const ConstAddressSetRef read(new SingleAddressSet(MuteOf(2)));
    ASSERT_OK(chain.RequestControlPointValues(String("read"), read, flags, &asker));
    ASSERT_OK(chain.RequestControlPointValues(String("read"), read, flags, &other));
    // The key is made from the address of the interface part of the object. A pointer to a base
    // can differ from a pointer to the whole object, so the cast fixes which of the two becomes
    // the key.
    const std::string askerKey = PointerToLetters(static_cast<IControlPointValueSubscriber*>(&asker)).GetCharacters();

    // Keys that name nobody, or somebody who did not ask for them, are dropped.
    for (const std::string& forged : {std::string(16, 'A') + ":read", askerKey + ":other", askerKey, std::string(),
                                      askerKey.substr(0, 15) + ":read", std::string("read")})
    {
        // The keys tried are a stranger's, the asker's with a text it did not use, the asker's
        // without a text, none at all, one cut from 16 letters to 15, and the text without a key.
        const SingleValueSet value(ControlPointValue(int32_t{1}));
        MessageRef answer = SaveSetsToMessage(NetworkControlPointValueUpdateGateway::kRequestAnsweredWhat,
                                              read.GetItemPointer(), &value, 0);
        ASSERT_TRUE(answer);
        ASSERT_OK(answer->AddString(String("k"), String(forged.c_str())));
        peer.Inject(answer);
    }
    // Delivered before the peer settles, so that both genuine requests are still open when the
    // strays arrive. The answers checked after Settle show that the strays did not close them.
    peer.Deliver(chain);
    EXPECT_THAT(asker.answers, IsEmpty());
    EXPECT_THAT(other.answers, IsEmpty());

    peer.Settle(chain);
    EXPECT_THAT(peer.readKeys, ::testing::Contains(askerKey + ":read")) << "the asker's key goes along";
    EXPECT_THAT(asker.answers, ElementsAre("read"));
    EXPECT_THAT(other.answers, ElementsAre("read"));
    EXPECT_TRUE(asker.lastAnswerHadSets);
}

// Follows two addresses through a lost link: values go unset, a write made meanwhile is echoed but
// refused, and the processor's newer values win once the link is back.
TEST(CompleteControlPointGateway, AfterAReconnectionEverySubscriberEndsWithTheProcessorsValues)
{
    Chains chains;
    CompleteControlPointValueUpdateGateway& chain = *chains.controlPoints;
    ControlPointPeer peer(chains.transmitter);
    peer.values[MuteOf(1)] = ControlPointValue(int32_t{10});
    peer.values[MuteOf(2)] = ControlPointValue(int32_t{20});
    RecordingSubscriber writer(&chain);
    RecordingSubscriber other(&chain);
    const ListAddressSet both{MuteOf(1), MuteOf(2)};
    // Both clients subscribe before the first connection, so the chain has to remember the
    // subscriptions and send them when the link comes up.
    ASSERT_OK(chain.AddMixerSubscription(both, &writer));
    ASSERT_OK(chain.AddMixerSubscription(both, &other));
    chain.LinkConnected();
    peer.Settle(chain);
    ASSERT_NE(other.Last(MuteOf(2)), nullptr);
    EXPECT_EQ(other.Last(MuteOf(2))->GetInt32(), 20);

    chain.LinkDisconnected();
    peer.LinkLost();
    chains.transmitter.ready = false;
    // On disconnection a subscriber is told an unset value, so it does not go on showing 20 as if
    // it were current.
    EXPECT_EQ(other.Last(MuteOf(2))->GetType(), CPV_TYPE_UNSET);
    // The write returns an error, yet the other subscriber hears 99 through the local echo. A
    // caller must therefore not read the error as a sign that nothing changed locally.
    EXPECT_EQ(Write(chain, &writer, MuteOf(2), ControlPointValue(int32_t{99})), kBadObject);
    EXPECT_EQ(other.Last(MuteOf(2))->GetInt32(), 99) << "the local echo runs while disconnected";
    // The processor moves on while the link is down, which makes the values after reconnection
    // differ from both the old ones and the echoed 99.
    peer.values[MuteOf(1)] = ControlPointValue(int32_t{11});
    peer.values[MuteOf(2)] = ControlPointValue(int32_t{21});

    chains.transmitter.ready = true;
    chain.LinkConnected();
    peer.Settle(chain);
    // Four subscriptions, two clients times two addresses, arrive as two, and they are sent again
    // for the new link without the clients asking.
    EXPECT_THAT(peer.subscribed, ::testing::SizeIs(2u));
    for (const RecordingSubscriber* subscriber : {&writer, &other})
    {
        ASSERT_NE(subscriber->Last(MuteOf(2)), nullptr);
        // The writer is held to the same values as the other subscriber: it must lose its own 99
        // as well and end with 11 and 21.
        EXPECT_EQ(subscriber->Last(MuteOf(1))->GetInt32(), 11);
        EXPECT_EQ(subscriber->Last(MuteOf(2))->GetInt32(), 21) << "the write of the outage does not outlive it";
    }
}

/// One random step of the subscription model test.
enum class Step
{
    // The values must run from 0 to 7 without a gap, because the test casts a random number modulo
    // 8 to this type. A new step needs that modulus raised along with it.
    kSubscribe,
    kUnsubscribe,
    kLeave,
    kBatch,
    kLink,
    kWrite,
    kProcessorChange,
    kSettle,
};

// Runs 3000 random steps against the chain and a simple count model side by side. After a step the
// records in the chain, and while connected the peer's subscriptions, must be exactly what the
// model derives from the subscribers' holdings.
TEST(CompleteControlPointGateway, ThePeerHoldsExactlyTheServerAddressesOfTheSubscribersOverRandomSequences)
{
    constexpr int kNumSubscribers = 4;
    constexpr int16_t kNumMutes = 12;
    // The fixed seed makes every run take the same sequence, so a failing step number can be
    // reproduced. Adding or removing a random draw anywhere in the loop changes all steps after
    // it.
    std::mt19937 random(1229);
    Chains chains;
    CompleteControlPointValueUpdateGateway& chain = *chains.controlPoints;
    // Set before any subscription is made, because the sum address needs a record that computes
    // its value here instead of one that asks the server.
    chain.SetCallbackRecordMaker(&testing::TestRecordMaker);
    ControlPointPeer peer(chains.transmitter);
    peer.synthetic.insert(SumAddress());

    // The address pool: mutes 0 to 11 and the sum of mutes 10 and 11, which is computed here and never sent.
    std::vector<ControlPointAddress> pool;
    for (int16_t channel = 0; channel < kNumMutes; ++channel)
    {
        pool.push_back(MuteOf(channel));
        // Each mute starts with its own channel number as value, so mutes 10 and 11 give a first
        // sum of 21.
        peer.values[MuteOf(channel)] = ControlPointValue(int32_t{channel});
    }
    pool.push_back(SumAddress());

    std::vector<std::unique_ptr<RecordingSubscriber>> subscribers;
    // Counts are kept rather than flags, since one subscriber may subscribe to the same address
    // several times and holds it until as many removals have come.
    std::vector<std::map<size_t, int>> model(kNumSubscribers); // per subscriber: pool index -> subscriptions
    for (int i = 0; i < kNumSubscribers; ++i)
        subscribers.push_back(std::make_unique<RecordingSubscriber>(&chain, i % 2 == 0));
    // Mirrors the nesting depth of request batches in the chain; it decides whether the records
    // can be checked after a step.
    uint32_t openBatches = 0;
    bool connected = false;

    // Picks one to four addresses with repeats allowed. The indexes go into a second list so that
    // the model counts exactly what the set contains, twice if an address was drawn twice.
    const auto pick = [&](ListAddressSet& set, std::vector<size_t>& picked)
    {
        const int size = 1 + static_cast<int>(random() % 4);
        for (int i = 0; i < size; ++i)
        {
            picked.push_back(random() % pool.size());
            (void)set.GetAddresses().Append(pool[picked.back()]);
        }
    };
    // Collects the addresses that at least one subscriber holds. Being a set, it names an address
    // once, however many subscribers or counts stand behind it.
    const auto held = [&]
    {
        AddressSet addresses;
        for (const auto& counts : model)
            for (const auto& [index, count] : counts)
                if (count > 0)
                    addresses.insert(pool[index]);
        return addresses;
    };

    for (int step = 0; step < 3000; ++step)
    {
        const size_t who = random() % kNumSubscribers;
        RecordingSubscriber& subscriber = *subscribers[who];
        switch (static_cast<Step>(random() % 8))
        {
            case Step::kSubscribe:
            {
                ListAddressSet set;
                std::vector<size_t> picked;
                pick(set, picked);
                ASSERT_OK(chain.AddMixerSubscription(set, &subscriber));
                // An address that occurs twice in the set counts as two subscriptions, so the
                // model goes up by two as well.
                for (size_t index : picked)
                    ++model[who][index];
                break;
            }
            case Step::kUnsubscribe:
            {
                ListAddressSet set;
                std::vector<size_t> picked;
                pick(set, picked);
                (void)chain.RemoveMixerSubscription(set, &subscriber);
                // Removing what is not held has no effect, so the count stops at zero. With a
                // count of 1 and the address drawn twice, the result is 0 and not -1, which would
                // swallow the next subscription.
                for (size_t index : picked)
                    model[who][index] = std::max(0, model[who][index] - 1);
                break;
            }
            case Step::kLeave:
                // Leaves either by unregistering or by dropping all subscriptions while staying
                // registered. The call to RegisterSubscriber below follows in both cases, so it
                // must also cope with a subscriber that is still registered.
                if (random() % 2)
                    chain.UnregisterSubscriber(&subscriber);
                else
                    (void)chain.RemoveAllMixerSubscriptions(&subscriber);
                chain.RegisterSubscriber(&subscriber, random() % 2 == 0);
                model[who].clear();
                break;
            case Step::kBatch:
                // Keeps the nesting between 0 and 3. At depth 3 the step closes a batch, at depth
                // 0 it opens one or does nothing, and in between it goes either way.
                if (openBatches < 3 && random() % 2)
                {
                    chain.BeginRequestBatch(nullptr);
                    ++openBatches;
                }
                else if (openBatches > 0)
                {
                    chain.EndRequestBatch(nullptr);
                    --openBatches;
                }
                break;
            case Step::kLink:
                connected = !connected;
                chains.transmitter.ready = connected;
                if (connected)
                {
                    peer.LinkLost(); // whatever was sent while down never arrived
                    chain.LinkConnected();
                }
                else
                {
                    // Requests that were sent while the link was still up are read before the
                    // chain hears of the loss.
                    peer.ReadRequests();
                    chain.LinkDisconnected();
                    peer.LinkLost();
                }
                break;
            case Step::kWrite:
            {
                // The modulus leaves out the last entry of the pool, the sum, which is computed
                // here and is not written to.
                const ControlPointAddress& address = pool[random() % kNumMutes];
                // Written values lie between 100 and 199 and the processor's own changes between 0
                // and 99, so a wrong value in a failure message hints at where it came from.
                const status_t status =
                    Write(chain, &subscriber, address, ControlPointValue(static_cast<int32_t>(100 + random() % 100)));
                // The status depends on the link alone. The writer need not be subscribed to the
                // address, and an open request batch does not hold a write back.
                EXPECT_EQ(status.IsSuccess(), connected);
                break;
            }
            case Step::kProcessorChange:
                if (connected)
                {
                    // The peer first catches up with the requests sent so far, so that the change
                    // meets the subscriptions now in force.
                    peer.ReadRequests();
                    peer.Change(pool[random() % kNumMutes], ControlPointValue(static_cast<int32_t>(random() % 100)));
                }
                break;
            case Step::kSettle:
                if (connected)
                    peer.Settle(chain);
                break;
        }
        // Failures from EXPECT checks do not stop the test by themselves. This ends it at the
        // first step that went wrong and names that step, before later steps bury the cause.
        ASSERT_FALSE(::testing::Test::HasFailure()) << "step " << step;

        AddressSet expected = held();
        const bool sumHeld = expected.erase(SumAddress()) > 0;
        if (sumHeld)
        {
            // The server knows nothing of the sum, so its two inputs stand in for it. Inserting
            // into a set also covers the case that a subscriber holds mute 10 or 11 directly.
            expected.insert(MuteOf(10));
            expected.insert(MuteOf(11));
        }
        // An open request batch holds released records back until it closes.
        if (openBatches > 0)
            continue;
        // The sum has a record of its own beside those of its inputs. If mute 3 and the sum are
        // held, the peer has three addresses, 3, 10 and 11, and the chain has four records.
        ASSERT_EQ(chain.GetNumRecords(), expected.size() + (sumHeld ? 1 : 0)) << "step " << step;
        // The record count above is checked with the link down too, since records belong to the
        // local subscriptions; what the peer holds means something only while connected.
        if (!connected)
            continue;
        peer.ReadRequests();
        ASSERT_TRUE(peer.subscribed == expected) << "step " << step;

        // At rest every subscriber has the processor's value of each address it holds, also after an outage.
        if (step % 10 != 0)
            continue;
        // Settling after every step would hide errors that need several steps in flight, so values
        // are compared at every tenth step, and then only if a connection exists and no batch is
        // open.
        peer.Settle(chain);
        for (size_t i = 0; i < subscribers.size(); ++i)
        {
            for (const auto& [index, count] : model[i])
            {
                // Entries stay in the model after their count has dropped to zero, and an address
                // that is no longer held has no claim to a current value.
                if (count == 0)
                    continue;
                const ControlPointAddress& address = pool[index];
                const ControlPointValue* seen = subscribers[i]->Last(address);
                ASSERT_NE(seen, nullptr) << "step " << step << " " << address.ToText(false).CStr();
                // The sum is worked out from the peer's two inputs at this moment, so the check
                // also covers the computation in the chain and not just the transport.
                const int32_t want = address == SumAddress()
                                         ? peer.values[MuteOf(10)].GetInt32() + peer.values[MuteOf(11)].GetInt32()
                                         : peer.values[address].GetInt32();
                ASSERT_EQ(seen->GetInt32(), want) << "step " << step << " " << address.ToText(false).CStr();
            }
        }
    }
    // Closes what the random steps left open. The counter is tested before it is lowered, so two
    // open batches give two calls and none gives no call; it wraps past zero on leaving and is not
    // used again.
    while (openBatches-- > 0)
        chain.EndRequestBatch(nullptr);
}

// Sends one value for the largest block that eight elements can span and checks only that delivery
// returns quickly, not what becomes of the values.
TEST(CompleteControlPointGateway, AnOverflowingBlockOfValuesReturnsAtOnce)
{
    Chains chains;
    CompleteControlPointValueUpdateGateway& chain = *chains.controlPoints;
    ControlPointPeer peer(chains.transmitter);
    RecordingSubscriber subscriber(&chain);
    // One followed address lies inside the block, so the chain has a real subscriber for which the
    // block could matter.
    ASSERT_OK(chain.AddMixerSubscription(SingleAddressSet(MuteOf(1)), &subscriber));
    chain.LinkConnected();
    peer.Settle(chain);

    ControlPointAddress low;
    ControlPointAddress high;
    // Each element spans all 65536 values of a 16-bit number, so the eight together span 2 to the
    // power of 128 addresses. That does not fit a 64-bit count, and no loop over the addresses
    // could ever finish.
    for (int i = 0; i < 8; ++i)
    {
        low[i] = INT16_MIN;
        high[i] = INT16_MAX;
    }
    const BlockAddressSet everything(low, high);
    const SingleValueSet one(ControlPointValue(int32_t{1}));
    // The steady clock is not moved by adjustments of the system time, so the measured span is
    // real elapsed time.
    const auto started = std::chrono::steady_clock::now();
    peer.Inject(SaveSetsToMessage(NetworkControlPointValueUpdateGateway::kValuesUpdatedWhat, &everything, &one, 0));
    peer.Deliver(chain);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
}

// --- a channel's points through both chains ----------------------------------------------------------------------

ControlPointAddress Keywords(std::initializer_list<int16_t> keywords, int16_t number)
{
    // Keywords fill the address from the front and the number takes the next element. Two keywords
    // and the number 3, for example, put the 3 in element 2, and the elements behind it keep their
    // initial value.
    ControlPointAddress address;
    size_t i = 0;
    for (const int16_t keyword : keywords)
        address[i++] = keyword;
    // The index now equals the number of keywords, so the list has to leave at least one element
    // of the address free for the number.
    address[i] = number;
    return address;
}

ControlPointAddress PositionOf(int16_t channel)
{
    return Keywords({KeywordToken("MatrixRow"), KeywordToken("Position")}, channel);
}
ControlPointAddress CrossfadeOf(int16_t channel)
{
    return Keywords({KeywordToken("MatrixRow"), KeywordToken("Trajectory"), KeywordToken("Crossfade")}, channel);
}
ControlPointAddress SpreadOf(int16_t channel)
{
    return Keywords({KeywordToken("MatrixRow"), KeywordToken("Trajectory"), KeywordToken("Spread")}, channel);
}
ControlPointAddress TrajectoryIdOf(int16_t channel)
{
    return Keywords({KeywordToken("MatrixRow"), KeywordToken("Trajectory"), KeywordToken("ID")}, channel);
}

/// The points that the plug-in's channel subscriber follows, in its order.
std::vector<ControlPointAddress> ChannelPoints(int16_t channel)
{
    // The first four entries are the same for every channel; the other eight carry the channel
    // number. Two channels followed together therefore share the first four.
    std::vector<ControlPointAddress> points = {
        Keywords({KeywordToken("CueListPlayer"), KeywordToken("Active"), KeywordToken("Cue"), KeywordToken("ID")}, 2),
        Keywords({KeywordToken("CueListPlayer"), KeywordToken("Active"), KeywordToken("Cue"), KeywordToken("ID")}, 3),
        Keywords({KeywordToken("CueListPlayer"), KeywordToken("Active"), KeywordToken("Cue"), KeywordToken("ID")}, 1),
        Keywords({KeywordToken("System"), KeywordToken("Level")}, 0),
        PositionOf(channel),
        Keywords({KeywordToken("MatrixRow"), KeywordToken("Tessaron"), KeywordToken("ID"), KeywordToken("A")}, channel),
        Keywords({KeywordToken("MatrixRow"), KeywordToken("Tessaron"), KeywordToken("ID"), KeywordToken("B")}, channel),
        CrossfadeOf(channel),
        SpreadOf(channel),
        Keywords({KeywordToken("MatrixRow"), KeywordToken("Trajectory"), KeywordToken("Rate")}, channel),
        TrajectoryIdOf(channel),
        Keywords({KeywordToken("MatrixRow"), KeywordToken("Trajectory"), KeywordToken("Status")}, channel),
    };
    // For channel 3 these are 35, 67, 99 and 131. With channels 0 to 31 the highest is 159, so
    // none of them meets the 160 that is added once for all channels.
    for (const int16_t first : std::initializer_list<int16_t>{32, 64, 96, 128})
        points.push_back(
            Keywords({KeywordToken("Scratch"), KeywordToken("Enable")}, static_cast<int16_t>(first + channel)));
    points.push_back(Keywords({KeywordToken("Scratch"), KeywordToken("Enable")}, 160));
    return points;
}

/// Both chains connected, with a processor on the control-point link and one client following a channel.
struct ChannelRig
{
    // Brings up both links before any client subscription exists and lets the peer read what that
    // caused, so that later calls of TakeSubscribed see only the effect of Follow.
    ChannelRig() : peer(chains.transmitter), client(chains.controlPoints.GetItemPointer())
    {
        chains.automation->LinkConnected();
        chains.controlPoints->LinkConnected();
        peer.ReadRequests();
    }

    void Follow(int16_t channel)
    {
        // Subscribes point by point instead of with one set, so inputs that several points share
        // have to be merged across separate calls.
        for (const ControlPointAddress& address : ChannelPoints(channel))
            EXPECT_OK(chains.controlPoints->AddMixerSubscription(SingleAddressSet(address), &client));
    }

    /// Counts each address that reached the processor as a subscription since the last call.
    std::map<ControlPointAddress, int, testing::AddressLess> TakeSubscribed()
    {
        // The state before reading is kept so that addresses the peer already had are left out and
        // the result shows just the new ones.
        const AddressSet before = peer.subscribed;
        peer.ReadRequests();
        std::map<ControlPointAddress, int, testing::AddressLess> counts;
        for (const ControlPointAddress& address : peer.subscribed)
            if (!before.count(address))
                ++counts[address];
        return counts;
    }

    // Members are built in this order and destroyed in reverse. The chains must stay first,
    // because the peer is built on their transmitter and the client on their control-point
    // gateway.
    Chains chains;
    ControlPointPeer peer;
    RecordingSubscriber client;
};

// Covers channels 0 to 31. Points computed in the chain must reach the server as their inputs, and
// the trajectory path of a channel must appear with its number and vanish once idle.
TEST(CompleteGateways, AChannelsPointsSubscribeTheirServerInputsOnceAndTheTrajectoryWhenItsIdArrives)
{
    for (int16_t channel = 0; channel < 32; ++channel)
    {
        // The clock is replaced before the chains are made and anew for each channel, so that the
        // idle times below are measured from a known start.
        support::FakeClock clock(5000);
        ChannelRig rig;
        CompleteControlPointValueUpdateGateway& chain = *rig.chains.controlPoints;
        rig.Follow(channel);
        const auto subscribed = rig.TakeSubscribed();
        // A channel follows 17 points. Those computed here are replaced by their inputs and shared
        // inputs are sent once, which leaves 33 server addresses for every channel.
        EXPECT_EQ(subscribed.size(), 33u) << "channel " << channel;
        for (const auto& [address, count] : subscribed)
        {
            // The chain must hold a record for whatever it asked the server for, and that record
            // must be a server point rather than a computed one.
            const CallbackRecord* record = chain.GetRecord(address);
            ASSERT_NE(record, nullptr) << address.ToText(false).CStr();
            EXPECT_TRUE(record->IsServerControlPoint()) << "synthetic " << address.ToText(false).CStr();
        }
        for (const ControlPointAddress& point : {PositionOf(channel), CrossfadeOf(channel), SpreadOf(channel)})
            EXPECT_EQ(subscribed.count(point), 0u) << "computed here: " << point.ToText(false).CStr();

        // The trajectory of the row is followed once its number is known.
        const std::string traj = "default/traj/" + std::to_string(7 + channel);
        const auto& paths = rig.chains.automation->GetPathTable();
        EXPECT_FALSE(paths.ContainsKey(String(traj.c_str())));
        rig.peer.Change(TrajectoryIdOf(channel), ControlPointValue(int32_t{7 + channel}));
        rig.peer.Settle(chain);
        EXPECT_TRUE(paths.ContainsKey(String(traj.c_str()))) << traj;
        EXPECT_TRUE(paths.ContainsKey(String((traj + "/*").c_str())));

        // Leaving ends every subscription; the trajectory goes at the first idle sweep more than 2 s later.
        ASSERT_OK(chain.RemoveAllMixerSubscriptions(&rig.client));
        rig.peer.ReadRequests();
        // Reaching zero shows that the inputs of computed points are released with them, although
        // the client never subscribed to those inputs itself.
        EXPECT_EQ(chain.GetNumRecords(), 0u);
        EXPECT_THAT(rig.peer.subscribed, IsEmpty());
        // An empty message batch is enough to give the chain its chance to sweep; no message has
        // to arrive.
        const auto sweep = [&]
        {
            chain.BeginMessageBatch();
            chain.EndMessageBatch();
        };
        // Sweeps come at most once a second.
        for (const uint64_t step : {1000000u, 1000000u, 1000u})
        {
            // The sweeps come at 1 s, 2 s and 2.001 s after leaving. At 2 s the path is not yet
            // idle for more than 2 s, and at 2.001 s the last sweep is just 1 ms old, so none is
            // made.
            clock.Advance(step);
            sweep();
            EXPECT_TRUE(paths.ContainsKey(String(traj.c_str()))) << "idle for no more than 2 s";
        }
        // This brings the time to 3 s, a full second after the sweep at 2 s. A sweep is due again
        // and finds the path idle for more than 2 s.
        clock.Advance(999000);
        sweep();
        EXPECT_FALSE(paths.ContainsKey(String(traj.c_str())));
        EXPECT_FALSE(paths.ContainsKey(String((traj + "/*").c_str())));
    }
}

// Writes three points a thousand times each without letting the chain produce output. Local
// subscribers must hear every value at once, while the link gets one message with the last values.
TEST(CompleteGateways, AThousandWritesBetweenTwoDispatchesLeaveAsOneRequestInFirstWriteOrder)
{
    ChannelRig rig;
    CompleteControlPointValueUpdateGateway& chain = *rig.chains.controlPoints;
    RecordingSubscriber other(&chain);
    const int16_t channel = 3;
    rig.Follow(channel);
    for (const ControlPointAddress& address : {PositionOf(channel), CrossfadeOf(channel), SpreadOf(channel)})
        ASSERT_OK(chain.AddMixerSubscription(SingleAddressSet(address), &other));
    rig.peer.Settle(chain);
    rig.client.numUpdates = 0;
    // Subscribing and settling have already asked for output, so the count is taken here and
    // compared as a difference.
    const int requestsBefore = rig.chains.transmitter.generatorRequests;

    // The value differs in every round and rises from 0.001 to 1, so an echo that lagged one write
    // behind would be noticed immediately.
    for (int i = 1; i <= 1000; ++i)
    {
        const float f = static_cast<float>(i) / 1000.0f;
        ControlPointValue point;
        point.SetPoint(f, -f);
        ASSERT_OK(Write(chain, &rig.client, PositionOf(channel), point));
        ASSERT_OK(Write(chain, &rig.client, CrossfadeOf(channel), ControlPointValue(f)));
        ASSERT_OK(Write(chain, &rig.client, SpreadOf(channel), ControlPointValue(f / 2)));
        ASSERT_NE(other.Last(CrossfadeOf(channel)), nullptr);
        ASSERT_EQ(other.Last(CrossfadeOf(channel))->GetFloat(), f) << "the other subscriber hears it at once";
        ASSERT_EQ(other.Last(SpreadOf(channel))->GetFloat(), f / 2);
    }
    EXPECT_EQ(rig.client.numUpdates, 0) << "the writer is not told its own writes";
    // The first write asks for output and the remaining 2999 find that request still pending.
    // Nothing has been sent yet, as the next check shows.
    EXPECT_EQ(rig.chains.transmitter.generatorRequests, requestsBefore + 1);
    EXPECT_TRUE(rig.chains.transmitter.sent.empty());

    chain.GenerateOutput();
    ASSERT_EQ(rig.chains.transmitter.sent.size(), 1u);
    // The message is compared byte for byte, so a change in field order, sizes or values breaks
    // it. The values are those of round 1000, where f is 1: the point (1, -1), crossfade 1 and
    // spread 0.5.
    const support::Bytes expected = support::Join({
        support::Hex("'00MP' '4tnq' 02 00 00 00"),
        // "a": MatrixRow Trajectory TimeBase 3, then TimeBase before the crossfade and the spread of row 3
        support::Hex("02 00 00 00 'a' 00 'GGSM' 5D 00 00 00 59 00 00 00"
                     "'00MP' '3isc' 01 00 00 00 05 00 00 00 'cpas' 00 'TWAR' 3C 00 00 00 01 00 00 00 34 00 00 00"
                     "03 00 00 00"
                     "aa 80 25 80 34 80 03 00 00 00 00 00 00 00 00 00"
                     "34 80 aa 80 25 80 1d 80 03 00 00 00 00 00 00 00"
                     "34 80 aa 80 25 80 3b 80 03 00 00 00 00 00 00 00"),
        // "v": a time base resting on the last point, then the last two floats
        support::Hex("02 00 00 00 'v' 00 'GGSM' 94 00 00 00 90 00 00 00"
                     "'00MP' '1ivc' 01 00 00 00 05 00 00 00 'cpvs' 00 'TWAR' 73 00 00 00 01 00 00 00 6B 00 00 00"
                     "FF FF FF FF FF FF FF FF 03 00 00 00"
                     "2C 50 00 00 00"
                     "ff ff ff ff ff ff ff 7f  ff ff ff ff ff ff ff 7f" // on no trajectory, for no time
                     "00 00 00 00 00 00 00 00  00 00 80 3f"             // at the processor's time 0, rate 1
                     "00 00 80 3f 00 00 80 bf"                          // the point (1, -1)
                     "ff ff ff ff 08 00 00 00 00 00 7a c4"              // no trajectory id yet, resting, no level
                     "ff ff ff ff ff ff ff 7f  ff ff ff ff ff ff ff 7f" // no glide
                     "00 00 80 3f 00 00 80 bf  00 00 00 00 00 00 00 00" // from the point itself
                     "22 00 00 80 3f"
                     "22 00 00 00 3f"),
    });
    EXPECT_EQ(WireForm(rig.chains.transmitter.sent[0]), expected);
}

// Each value belongs to one override in MischiefSubscriber, which passes it to Act. Adding one
// also means a new override, a new entry in the loop of the last test and a higher expected total
// there.
enum class Callback
{
    kValueUpdated,
    kBatchEnding,
    kRequestAnswered,
    kConnectionChanged,
};

// What Act does to the chain from inside the chosen callback. An addition needs a case in its
// switch and an entry in the last test's inner loop.
enum class Action
{
    kUnsubscribe,
    kResubscribe,
    kWrite,
    kUnregister,
    kDeleteSelf,
};

/// Follows a channel and does one thing to the chain, once, from inside one kind of callback.
class MischiefSubscriber : public IControlPointValueSubscriber
{
public:
    // The flag belongs to the test and is held by reference, so it can still be read after the
    // subscriber has deleted itself. It has to outlive the object, whose destructor writes to it.
    MischiefSubscriber(CompleteControlPointValueUpdateGateway& chain, Callback when, Action what, bool& alive)
        : IControlPointValueSubscriber(&chain, true), mChain(chain), mWhen(when), mWhat(what), mAlive(alive)
    {
        mAlive = true;
    }
    ~MischiefSubscriber() override { mAlive = false; }

    void Follow(int16_t channel)
    {
        // This subscriber may be gone after any subscription; only locals are used after one.
        const bool& alive = mAlive;
        // Both references are bound to objects outside this subscriber. Reading them after a
        // subscription call touches no member, which matters because that call may run a callback
        // that deletes the object.
        CompleteControlPointValueUpdateGateway& chain = mChain;
        for (const ControlPointAddress& address : ChannelPoints(channel))
        {
            (void)chain.AddMixerSubscription(SingleAddressSet(address), this);
            // The flag is tested first, so the chain is asked about this subscriber only while it
            // exists. A subscriber that has unregistered itself also stops here instead of
            // subscribing further points.
            if (!alive || !chain.IsSubscriberRegistered(this))
                return;
        }
    }

    void ControlPointValueUpdated(const ControlPointAddress&, const ControlPointValue&) override
    {
        // Act may delete the object, so it has to stay the last thing this callback does; the same
        // holds for the other callbacks.
        Act(Callback::kValueUpdated);
    }
    void ControlPointValueUpdateBatchEnding() override { Act(Callback::kBatchEnding); }
    void ControlPointValuesRequestAnswered(const String&, const ConstAddressSetRef&, const ConstValueSetRef&) override
    {
        Act(Callback::kRequestAnswered);
    }
    void MixerGatewayConnectionStateChanged() override { Act(Callback::kConnectionChanged); }

    // Shared by all instances, so the count survives those that delete themselves.
    inline static int numActs = 0;

private:
    void Act(Callback callback)
    {
        if (callback != mWhen || mDone)
            return;
        // Marked as done before acting, because the action can cause further callbacks on this
        // same object and would otherwise start again from inside itself. After a deletion the
        // member could not be set any more.
        mDone = true;
        ++numActs;
        // Mixes two points that are computed in the chain with one that the processor supplies, so
        // that both kinds of record are changed in the middle of a callback.
        const ListAddressSet points{PositionOf(1), CrossfadeOf(1), TrajectoryIdOf(1)};
        switch (mWhat)
        {
            case Action::kUnsubscribe: (void)mChain.RemoveMixerSubscription(points, this); break;
            case Action::kResubscribe:
                (void)mChain.RemoveAllMixerSubscriptions(this);
                (void)mChain.AddMixerSubscription(points, this);
                break;
            case Action::kWrite:
            {
                ControlPointValue point;
                point.SetPoint(0.5f, 0.5f);
                (void)Write(mChain, this, PositionOf(1), point);
                (void)Write(mChain, this, CrossfadeOf(1), ControlPointValue(0.25f));
                break;
            }
            case Action::kUnregister:
                mChain.UnregisterSubscriber(this);
                SetControlPointGateway(nullptr); // as a client that leaves for good
                break;
            // This requires an instance made with new, as the test does. Nothing after the switch
            // uses a member, so control can return through Act and the callback.
            case Action::kDeleteSelf: delete this; break;
        }
    }

    CompleteControlPointValueUpdateGateway& mChain;
    Callback mWhen;
    Action mWhat;
    bool& mAlive;
    bool mDone = false;
};

// Runs every pairing of callback and action on a fresh rig, next to a client that does nothing
// unusual. That bystander must keep receiving values, and all remaining subscribers must outlive
// both chains.
TEST(CompleteGateways, SubscribersMayDoAnythingFromAnyCallbackAndTheChainsMayGoBeforeThem)
{
    // The counter is static and keeps its value when the test is repeated in one process, so it
    // starts from zero here.
    MischiefSubscriber::numActs = 0;
    for (const Callback when :
         {Callback::kValueUpdated, Callback::kBatchEnding, Callback::kRequestAnswered, Callback::kConnectionChanged})
    {
        for (const Action what :
             {Action::kUnsubscribe, Action::kResubscribe, Action::kWrite, Action::kUnregister, Action::kDeleteSelf})
        {
            SCOPED_TRACE(::testing::Message()
                         << "callback " << static_cast<int>(when) << " action " << static_cast<int>(what));
            auto rig = std::make_unique<ChannelRig>();
            CompleteControlPointValueUpdateGateway& chain = *rig->chains.controlPoints;
            // The rig's own client follows the same channel as the troublemaker, so both hang on
            // the same records when one of them changes or leaves.
            rig->Follow(1);
            rig->peer.values[TrajectoryIdOf(1)] = ControlPointValue(int32_t{4});
            rig->peer
                .values[Keywords({KeywordToken("MatrixRow"), KeywordToken("Trajectory"), KeywordToken("Rate")}, 1)] =
                ControlPointValue(1.0f);
            // Values are in place before the troublemaker subscribes, so its callbacks can already
            // come from within its own subscription calls.
            rig->peer.Settle(chain);

            bool alive = false;
            auto* mischief = new MischiefSubscriber(chain, when, what, alive);
            mischief->Follow(1);
            // The subscriber may have deleted itself during Follow, and from then on the flag is
            // the only thing that may be consulted. The read request inside is what leads to the
            // callback for answered requests.
            if (alive)
            {
                uint32_t flags = 0;
                (void)chain.RequestControlPointValues(String("k"), ConstAddressSetRef(new SingleAddressSet(MuteOf(1))),
                                                      flags, mischief);
            }
            rig->peer.Settle(chain);
            // Changes to a value that the processor supplies and to an input of the crossfade
            // trigger updates in both kinds of record, for actions that have not run yet.
            rig->peer.Change(TrajectoryIdOf(1), ControlPointValue(int32_t{5}));
            rig->peer.Change(Keywords({KeywordToken("TimeBase"), KeywordToken("MatrixRow"), KeywordToken("Trajectory"),
                                       KeywordToken("Crossfade")},
                                      1),
                             ControlPointValue(0.75f));
            rig->peer.Settle(chain);
            // Losing and regaining the link triggers the connection callbacks and makes the chain
            // send its subscriptions again, after the troublemaker's action has altered them in
            // many of the cases.
            chain.LinkDisconnected();
            rig->peer.LinkLost();
            chain.LinkConnected();
            rig->peer.Settle(chain);

            // The bystander still follows the processor.
            ASSERT_NE(rig->client.Last(TrajectoryIdOf(1)), nullptr);
            EXPECT_EQ(rig->client.Last(TrajectoryIdOf(1))->GetInt32(), 5);

            // The chains go first, as the connection module lets them go; the subscribers outlive them.
            rig->chains.automation->DetachAllSubscribers();
            // Detaching comes before the references are dropped, so that subscribers which live on
            // have their gateway pointer cleared and do not keep one to a destroyed chain.
            chain.DetachAllSubscribers();
            EXPECT_EQ(rig->client.GetControlPointGateway(), nullptr);
            if (alive)
            {
                EXPECT_EQ(mischief->GetControlPointGateway(), nullptr);
            }
            // The chains go while the rig, its client and possibly the troublemaker still exist.
            // The client is destroyed later with the rig and then has no gateway left to call.
            rig->chains.controlPoints.Reset();
            rig->chains.automation.Reset();
            if (alive)
                delete mischief;
        }
    }
    // Four callbacks times five actions make 20, and an instance acts at most once. A lower number
    // would mean that some callback never came and its pairing was not tested at all.
    EXPECT_EQ(MischiefSubscriber::numActs, 20) << "every kind of callback came, and every action ran";
}

} // namespace
} // namespace zentcommon
