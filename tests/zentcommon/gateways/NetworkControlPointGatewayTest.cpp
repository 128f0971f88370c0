/*
 * Drives the network gateway between two recorders, a fake transmitter above it and a recording
 * downstream below, and checks what reaches either side. Writes wait in a table of pending values
 * until GenerateOutput turns them into one request, while most other requests are built and handed
 * over inside the call. In the other direction, replies are parsed from hand-written bytes, passed
 * to MessageReceived and read back from the downstream's vectors. Rig holds the pieces together
 * and brings the link up before a test starts. The tests also cover link changes, memory
 * exhaustion, undo keys, splitting and malformed replies.
 */
#include "zentcommon/gateways/NetworkControlPointValueUpdateGateway.h"

#include "FakeTransmitter.h"
#include "NoMessageLeft.h"
#include "support/Bytes.h"
#include "support/StatusMatchers.h"
#include "zentcommon/controlpoints/sets/BlockAddressSet.h"
#include "zentcommon/controlpoints/sets/ListAddressSet.h"
#include "zentcommon/controlpoints/sets/ListValueSet.h"
#include "zentcommon/controlpoints/sets/SetUtilities.h"
#include "zentcommon/controlpoints/sets/SingleAddressSet.h"
#include "zentcommon/controlpoints/sets/SingleValueSet.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace zentcommon
{
namespace
{

using Gateway = NetworkControlPointValueUpdateGateway;
using support::Bytes;
using support::Hex;
using support::Join;
using ::testing::ElementsAre;

ControlPointValue Float(float f)
{
    ControlPointValue value;
    value.SetFloat(f);
    return value;
}

/// Records what the network gateway passes down.
class Downstream : public ProxyControlPointValueUpdateGateway
{
public:
    // There is no upstream behind this recorder, so a request sent up through it would be answered
    // with kUnimplemented.
    Downstream() : ProxyControlPointValueUpdateGateway(ControlPointGatewayRef(), kUnimplemented) {}

    // The two sets are walked in step, with the address set deciding when to stop: the first
    // address gets the first value, and so on. A value set that runs out early fails the test, but
    // surplus values go unnoticed. ASSERT macros leave the function at once, which is possible
    // here because it returns void.
    void ControlPointValuesUpdated(const IControlPointAddressSet& addresses,
                                   const IControlPointValueSet& values) override
    {
        AddressSetIterator addressCursor;
        ValueSetIterator valueCursor;
        ASSERT_OK(addresses.GetIterator(addressCursor));
        ASSERT_OK(values.GetIterator(valueCursor));
        while (const ControlPointAddress* address = addressCursor->GetNextAddress())
        {
            const ControlPointValue* value = valueCursor->GetNextValue();
            ASSERT_NE(value, nullptr);
            updates.emplace_back((*address)[0], value->GetFloat(0));
        }
    }
    // Folds the key and the number of addresses into one text, so a reply for key ABCD with two
    // addresses is recorded as "ABCD 2". The values are not recorded.
    void ControlPointValuesRequestAnswered(const String& key, const ConstAddressSetRef& addresses,
                                           const ConstValueSetRef&) override
    {
        answers.emplace_back(std::string(key.GetCharacters()) + " " + std::to_string(addresses->GetSize()));
    }
    void EventReceived(const MessageRef& event) override { events.push_back(event); }
    void UpstreamGatewayConnected() override { links.push_back("up"); }
    void UpstreamGatewayDisconnected() override { links.push_back("down"); }

    std::vector<std::pair<int16_t, float>> updates;
    std::vector<std::string> answers;
    std::vector<MessageRef> events;
    std::vector<std::string> links;
};

/// A network gateway on a fake transmitter, with a recording downstream.
struct Rig
{
    // The downstream has to be in place before the link comes up, or the first "up" would not be
    // recorded; tests that check `links` count on finding it there.
    Rig()
    {
        gateway->SetDownstreamGateway(downstream);
        gateway->LinkConnected();
    }

    // The gateway takes the flags by reference, so the by-value parameter doubles as the variable
    // it may refer to. Callers can then pass plain constants, and nothing the gateway might do to
    // the flags reaches them.
    status_t Write(int16_t address, float value, uint32_t flags = 0)
    {
        const SingleAddressSet addresses(ControlPointAddress{address});
        const SingleValueSet values(Float(value));
        return gateway->SetControlPointValues(addresses, values, nullptr, flags);
    }

    // Declared before the gateway, which is given its address: members are built in this order and
    // destroyed in reverse, so the transmitter is still there when the rig lets go of the gateway.
    FakeTransmitter transmitter;
    // The 200 is the largest number of addresses that one subscription request may carry; the test
    // that splits 450 addresses depends on it.
    Ref<Gateway> gateway{new Gateway(&transmitter, ControlPointGatewayRef(), kControlPointLink, 200)};
    Ref<Downstream> downstream{new Downstream};
};

// Works for address sets and value sets alike, since both offer SaveToArchive. The expected
// requests are thus built from the sets' own archives, and the literal bytes of such archives are
// checked in the coalescing test instead.
template <typename Set>
MessageRef Archive(const Set& set)
{
    MessageRef archive = ObtainMessage();
    EXPECT_OK(set.SaveToArchive(*archive));
    return archive;
}

/// A request written out field by field, as the processor expects it.
MessageRef Request(uint32_t what, const std::function<void(Message&)>& fill = {})
{
    // The results are compared in wire form, where the order of the fields shows, so `fill` has to
    // add them in the order the gateway does. An empty `fill` gives a request with a code and no
    // fields.
    MessageRef message = ObtainMessage(what);
    if (fill)
        fill(*message);
    return message;
}

// Follows two addresses through the pending table. Address 1 is written first and rewritten a
// thousand times, yet it keeps its place ahead of address 2 and goes out once, with 3.0 instead of
// 1.0. The flags of the writes are merged: 0x4 | 0x10 = 0x14, and the later writes with 0 take
// nothing away.
TEST(NetworkControlPointGateway, CoalescesWritesIntoOneRequestInFirstWriteOrderWithTheirFlagsOred)
{
    Rig rig;
    EXPECT_OK(rig.Write(1, 1.0f, 0x4));
    EXPECT_OK(rig.Write(2, 2.0f, 0x10));
    for (int i = 0; i < 1000; ++i)
        EXPECT_OK(rig.Write(1, 3.0f));
    // The first write asks the transmitter for a callback; the 1001 writes after it join the table
    // that is already waiting, so the count stays at 1.
    EXPECT_EQ(rig.transmitter.generatorRequests, 1);
    EXPECT_TRUE(rig.gateway->HasOutputToGenerate());
    EXPECT_TRUE(rig.transmitter.sent.empty());

    // The test plays the transmitter's part here: the fake merely counts the requests for output,
    // so nothing is sent until GenerateOutput is called by hand.
    rig.gateway->GenerateOutput();
    ASSERT_EQ(rig.transmitter.sent.size(), 1u);
    EXPECT_FALSE(rig.gateway->HasOutputToGenerate());
    const Bytes address1 = Hex("01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00");
    const Bytes address2 = Hex("02 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00");
    const Bytes expected = Join({
        Hex("'00MP' '4tnq' 03 00 00 00"),
        // "a": the keys of the pending table as a 'csi3' archive
        Hex("02 00 00 00 'a' 00 'GGSM' 4D 00 00 00 49 00 00 00"
            "'00MP' '3isc' 01 00 00 00 05 00 00 00 'cpas' 00 'TWAR' 2C 00 00 00 01 00 00 00 24 00 00 00"
            "02 00 00 00"),
        address1,
        address2,
        // "v": their values, newest, as a 'cvi1' archive
        Hex("02 00 00 00 'v' 00 'GGSM' 3F 00 00 00 3B 00 00 00"
            "'00MP' '1ivc' 01 00 00 00 05 00 00 00 'cpvs' 00 'TWAR' 1E 00 00 00 01 00 00 00 16 00 00 00"
            "FF FF FF FF FF FF FF FF 02 00 00 00 22 00 00 40 40 22 00 00 00 40"),
        Hex("06 00 00 00 'flags' 00 'GNOL' 04 00 00 00 14 00 00 00"),
    });
    // Comparing the complete bytes also catches an extra field, a changed field order or a changed
    // archive layout, which a lookup of single fields would let through.
    EXPECT_EQ(WireForm(rig.transmitter.sent[0]), expected);
    EXPECT_THAT(rig.transmitter.links, ElementsAre(kControlPointLink));

    // The next write starts a new table and asks for a new callback; flags 0 send no "flags".
    EXPECT_OK(rig.Write(5, 1.0f));
    // The counter runs on over the whole test, so 2 means one new callback for the new table.
    EXPECT_EQ(rig.transmitter.generatorRequests, 2);
    rig.gateway->GenerateOutput();
    EXPECT_FALSE(rig.transmitter.sent[1]->HasName(String("flags")));
}

// A pending write has to survive a GenerateOutput on a link that is not ready, and a disconnect
// followed by a reconnect. It is given up once a send has really been tried, even if that send
// fails.
TEST(NetworkControlPointGateway, KeepsPendingWritesWhileTheLinkIsNotReadyOrChanges)
{
    Rig rig;
    EXPECT_OK(rig.Write(1, 1.0f));
    rig.transmitter.ready = false;
    rig.gateway->GenerateOutput();
    rig.gateway->LinkDisconnected();
    rig.gateway->LinkConnected();
    EXPECT_TRUE(rig.transmitter.sent.empty());
    // Still the one value from the start: neither the refused flush nor the link change dropped or
    // doubled it.
    EXPECT_EQ(rig.gateway->GetNumPendingValues(), 1u);

    rig.transmitter.ready = true;
    // From here the transmitter is ready but fails the send with kIOError. The count of 0
    // afterwards shows that the table is emptied whatever the outcome.
    rig.transmitter.sendFailure = kIOError;
    rig.gateway->GenerateOutput(); // a failed flush is not retried
    EXPECT_EQ(rig.gateway->GetNumPendingValues(), 0u);
    // The first "up" comes from the Rig constructor, the other two from the link change above.
    EXPECT_THAT(rig.downstream->links, ElementsAre("up", "down", "up"));
}

// The order of sending differs from the order of calling. Addresses leave as 2, 1, 3, then the
// event, then 4, the subscription and the server message: 2 overtakes the waiting 1, 3 pushes 1
// out ahead of itself, and 4 waits until the subscription flushes it.
TEST(NetworkControlPointGateway, OrdersUrgentWritesAndFlushingRequestsAroundThePendingOnes)
{
    Rig rig;
    EXPECT_OK(rig.Write(1, 1.0f));
    EXPECT_OK(rig.Write(2, 2.0f, Gateway::kSendAtOnceFlag)); // overtakes
    EXPECT_OK(rig.Write(3, 3.0f, Gateway::kFlushFirstFlag)); // pending ones first
    EXPECT_OK(rig.Write(4, 4.0f));
    const SingleAddressSet subscription(ControlPointAddress{9});
    // Succeeds although nothing is sent, and does not flush either: address 4 is still waiting
    // when the event passes it.
    EXPECT_OK(rig.gateway->RemoveMixerSubscription(subscription, nullptr)); // no 'qnt1' yet: nothing
    EXPECT_OK(rig.gateway->SendEvent(String("e"), nullptr));                // overtakes
    EXPECT_OK(rig.gateway->AddMixerSubscription(subscription, nullptr));    // flushes first
    EXPECT_OK(rig.gateway->SendServerMessage(ObtainMessage(1234), 0));

    EXPECT_THAT(rig.transmitter.WhatCodes(),
                ElementsAre(Gateway::kSetValuesWhat, Gateway::kSetValuesWhat, Gateway::kSetValuesWhat,
                            Gateway::kSendEventWhat, Gateway::kSetValuesWhat, Gateway::kSubscribeWhat, 1234u));
    // Reads the first address set of the request at the given position. It may be used just for
    // requests that carry one, which is why position 3, the event, is left out below.
    const auto firstAddress = [&](size_t i)
    { return GetAddressSetFromMessage(*rig.transmitter.sent[i], 0)->GetFirstAddress(); };
    EXPECT_EQ(firstAddress(0), ControlPointAddress{2});
    EXPECT_EQ(firstAddress(1), ControlPointAddress{1});
    EXPECT_EQ(firstAddress(2), ControlPointAddress{3});
    EXPECT_EQ(firstAddress(4), ControlPointAddress{4});
    int32_t flags = 0;
    EXPECT_OK(rig.transmitter.sent[0]->FindInt32(String("flags"), 0, flags));
    // The urgent flag is more than a local instruction to the gateway, as it travels to the
    // receiver in "flags" too.
    EXPECT_EQ(flags, 0x8000);

    // An empty write sends nothing, unless it is urgent.
    const ListAddressSet none;
    const SingleValueSet value;
    uint32_t noFlags = 0;
    // The subscription above has already flushed address 4, so output waiting after this call
    // could come from nothing but the empty write.
    EXPECT_OK(rig.gateway->SetControlPointValues(none, value, nullptr, noFlags));
    EXPECT_FALSE(rig.gateway->HasOutputToGenerate());
}

// Table test: a case pairs a call on the gateway with the message it should produce, built
// independently with Request. The last message sent is the one compared, because some cases need a
// preparing call that sends a message of its own.
TEST(NetworkControlPointGateway, SendsEachRequestKindWithItsFields)
{
    const SingleAddressSet address(ControlPointAddress{7});
    const SingleValueSet value(Float(0.5f));
    const ListValueSet bound(Float(1.0f));
    struct Case
    {
        const char* name;
        std::function<status_t(Gateway&)> request;
        MessageRef expected;
    };
    const Case cases[] = {
        {"subscribe", [&](Gateway& g) { return g.AddMixerSubscription(address, nullptr); },
         Request(Gateway::kSubscribeWhat, [&](Message& m) { EXPECT_OK(m.AddMessage(String("a"), Archive(address))); })},
        {"unsubscribe",
         [&](Gateway& g)
         {
             // A removal is sent only on a link that has carried a subscription, so one is made
             // first. Without it the gateway would answer success and send nothing.
             EXPECT_OK(g.AddMixerSubscription(address, nullptr));
             return g.RemoveMixerSubscription(address, nullptr);
         },
         Request(Gateway::kUnsubscribeWhat,
                 [&](Message& m) { EXPECT_OK(m.AddMessage(String("a"), Archive(address))); })},
        {"unsubscribe all",
         [&](Gateway& g)
         {
             // Needed for the same reason as in the previous case: without a subscription on this
             // link there would be no removal to compare.
             EXPECT_OK(g.AddMixerSubscription(address, nullptr));
             return g.RemoveAllMixerSubscriptions(nullptr);
         },
         Request(Gateway::kUnsubscribeAllWhat)},
        {"keyed read",
         [&](Gateway& g)
         {
             uint32_t flags = 0x20;
             // The set is a local of the test and outlives the call, so the reference made here
             // must not take over its lifetime.
             return g.RequestControlPointValues(String("KEY:mine"), ConstAddressSetRef(&address, false), flags,
                                                nullptr);
         },
         Request(Gateway::kRequestValuesWhat,
                 [&](Message& m)
                 {
                     EXPECT_OK(m.AddMessage(String("a"), Archive(address)));
                     EXPECT_OK(m.AddInt32(String("flags"), 0x20));
                     EXPECT_OK(m.AddString(String("k"), String("KEY:mine")));
                 })},
        {"cancel", [&](Gateway& g) { return g.CancelControlPointValuesRequest(String("KEY:mine"), nullptr); },
         Request(Gateway::kCancelRequestWhat,
                 [&](Message& m) { EXPECT_OK(m.AddString(String("k"), String("KEY:mine"))); })},
        {"value sets",
         [&](Gateway& g)
         { return g.SendControlPointValueSets(ConstAddressSetRef(&address, false), ConstValueSetRef(&value, false)); },
         Request(Gateway::kValueSetsWhat,
                 [&](Message& m)
                 {
                     EXPECT_OK(m.AddMessage(String("a"), Archive(address)));
                     // Both sets go under the same name: the address set is the first item of "a"
                     // and the value set the second, so swapping these two lines would describe a
                     // different request.
                     EXPECT_OK(m.AddMessage(String("a"), Archive(value)));
                 })},
        {"adjust", [&](Gateway& g) { return g.AdjustControlPointValues(address, value, nullptr, &bound, nullptr); },
         Request(Gateway::kAdjustValuesWhat,
                 [&](Message& m)
                 {
                     EXPECT_OK(m.AddMessage(String("a"), Archive(address)));
                     EXPECT_OK(m.AddMessage(String("v"), Archive(value)));
                     // Comes from the fourth argument of the call. The third is null and leaves no
                     // field behind.
                     EXPECT_OK(m.AddMessage(String("maxv"), Archive(bound)));
                 })},
        {"event", [&](Gateway& g) { return g.SendEvent(String("go"), nullptr); },
         Request(Gateway::kSendEventWhat, [&](Message& m) { EXPECT_OK(m.AddString(String("evn"), String("go"))); })},
        {"event subscription", [&](Gateway& g) { return g.AddEventSubscription(String("go"), nullptr); },
         Request(Gateway::kSubscribeEventWhat,
                 [&](Message& m) { EXPECT_OK(m.AddString(String("evn"), String("go"))); })},
        {"event unsubscription", [&](Gateway& g) { return g.RemoveEventSubscription(String("go"), nullptr); },
         Request(Gateway::kUnsubscribeEventWhat,
                 [&](Message& m) { EXPECT_OK(m.AddString(String("evn"), String("go"))); })},
        {"no events", [&](Gateway& g) { return g.RemoveAllEventSubscriptions(nullptr); },
         Request(Gateway::kUnsubscribeAllEventsWhat)},
    };
    for (const Case& c : cases)
    {
        // A fresh rig per case keeps pending values and the memory of an earlier subscription from
        // leaking into the next one.
        Rig rig;
        EXPECT_OK(c.request(*rig.gateway)) << c.name;
        // Has to be an ASSERT, since back() on an empty vector in the next line would be
        // undefined.
        ASSERT_FALSE(rig.transmitter.sent.empty()) << c.name;
        EXPECT_EQ(WireForm(rig.transmitter.sent.back()), WireForm(c.expected)) << c.name;
    }
}

// Runs the requests while the message pool is exhausted. The gateway must answer kOutOfMemory, log
// one warning that names its own source file, and hand nothing to the transmitter.
TEST(NetworkControlPointGateway, ARequestWithoutAMessageWarnsOfMemoryAndAnswersOutOfMemory)
{
    const SingleAddressSet address(ControlPointAddress{7});
    const SingleValueSet value(Float(0.5f));
    const struct
    {
        const char* name;
        std::function<status_t(Gateway&)> request;
    } cases[] = {
        {"urgent write",
         [&](Gateway& g)
         {
             // This flag makes the write go out at once, so its message is needed inside the call,
             // while none can be had. A plain write would just join the pending table and leave
             // the sending to GenerateOutput.
             uint32_t flags = 0x8000;
             return g.SetControlPointValues(address, value, nullptr, flags);
         }},
        {"subscribe", [&](Gateway& g) { return g.AddMixerSubscription(address, nullptr); }},
        {"keyed read",
         [&](Gateway& g)
         {
             uint32_t flags = 0;
             return g.RequestControlPointValues(String("KEY:mine"), ConstAddressSetRef(&address, false), flags,
                                                nullptr);
         }},
        {"cancel", [&](Gateway& g) { return g.CancelControlPointValuesRequest(String("KEY:mine"), nullptr); }},
        {"value sets", [&](Gateway& g)
         { return g.SendControlPointValueSets(ConstAddressSetRef(&address, false), ConstValueSetRef(&value, false)); }},
        {"adjust", [&](Gateway& g) { return g.AdjustControlPointValues(address, value, nullptr, nullptr, nullptr); }},
        {"event", [&](Gateway& g) { return g.SendEvent(String("go"), nullptr); }},
        {"no events", [&](Gateway& g) { return g.RemoveAllEventSubscriptions(nullptr); }},
    };
    for (const auto& c : cases)
    {
        // Built before the pool is exhausted, so the setup and the first link notice still run
        // under normal conditions.
        Rig rig;
        // The path is matched as text in the log line, followed by a colon, so it has to be
        // changed here if the gateway's source file moves. The inner check compares the status
        // while the outer one counts the warnings.
        EXPECT_EQ(CountOutOfMemoryWarningsFrom("libs/zentcommon/gateways/NetworkControlPointValueUpdateGateway.cpp",
                                               [&] { EXPECT_EQ(c.request(*rig.gateway), kOutOfMemory) << c.name; }),
                  1)
            << c.name;
        EXPECT_TRUE(rig.transmitter.sent.empty()) << c.name;
    }
}

// Two batches are nested and two requests made inside them. The outer label "Move" goes with the
// first request, the second gets an empty label, and "inner" does not turn up at all.
TEST(NetworkControlPointGateway, AddsTheUndoKeyAndGivesTheBatchLabelToTheFirstRequestOnly)
{
    Rig rig;
    rig.transmitter.undoKey = String("undo-7");
    rig.gateway->BeginRequestBatch("Move");
    rig.gateway->BeginRequestBatch("inner");
    const SingleAddressSet address(ControlPointAddress{7});
    EXPECT_OK(rig.gateway->AddMixerSubscription(address, nullptr));
    EXPECT_OK(rig.gateway->RemoveMixerSubscription(address, nullptr));
    rig.gateway->EndRequestBatch(nullptr);
    rig.gateway->EndRequestBatch(nullptr);
    // One entry per request, in order; the empty second entry shows that the label is used up by
    // the first request although the batch is still open.
    EXPECT_THAT(rig.transmitter.labels, ElementsAre("Move", ""));
    String undoKey;
    EXPECT_OK(rig.transmitter.sent[0]->FindString(String("uk"), 0, undoKey));
    EXPECT_EQ(undoKey, "undo-7");
    // Keyed reads and events carry none.
    uint32_t flags = 0;
    EXPECT_OK(rig.gateway->RequestControlPointValues(String("k"), ConstAddressSetRef(&address, false), flags, nullptr));
    EXPECT_FALSE(rig.transmitter.sent.back()->HasName(String("uk")));
}

// The gateway remembers whether the present link has carried a subscription, and a new link starts
// without one. The first removal comes too early and the last two follow a reconnect, so the
// subscription is the single message sent.
TEST(NetworkControlPointGateway, SendsRemovalsOnlyOnALinkThatCarriedASubscription)
{
    Rig rig;
    const SingleAddressSet address(ControlPointAddress{7});
    EXPECT_OK(rig.gateway->RemoveAllMixerSubscriptions(nullptr));
    EXPECT_OK(rig.gateway->AddMixerSubscription(address, nullptr));
    rig.gateway->LinkDisconnected();
    rig.gateway->LinkConnected();
    EXPECT_OK(rig.gateway->RemoveMixerSubscription(address, nullptr));
    EXPECT_OK(rig.gateway->RemoveAllMixerSubscriptions(nullptr));
    EXPECT_THAT(rig.transmitter.WhatCodes(), ElementsAre(Gateway::kSubscribeWhat));

    IControlPointValueSubscriber someone;
    // Removing everything is accepted for a null subscriber but refused for a particular one,
    // before anything is sent: the count below is still 1.
    EXPECT_EQ(rig.gateway->RemoveAllMixerSubscriptions(&someone), kBadArgument);
    EXPECT_EQ(rig.gateway->RemoveAllEventSubscriptions(&someone), kBadArgument);
    EXPECT_EQ(rig.transmitter.sent.size(), 1u);
}

// With a limit of 200, the 450 addresses become pieces of 200, 200 and 50, which begin at 0, 200
// and 400. The order of the addresses is kept, and no address is lost or sent twice at the seams.
TEST(NetworkControlPointGateway, SplitsSubscriptionsAtTheAddressLimit)
{
    Rig rig;
    ListAddressSet addresses;
    for (int16_t i = 0; i < 450; ++i)
        ASSERT_TRUE(addresses.GetAddresses().Append(ControlPointAddress{i}));
    EXPECT_OK(rig.gateway->AddMixerSubscription(addresses, nullptr));
    std::vector<uint32_t> sizes;
    std::vector<ControlPointAddress> firsts;
    for (const MessageRef& request : rig.transmitter.sent)
    {
        const Ref<IControlPointAddressSet> piece = GetAddressSetFromMessage(*request, 0);
        sizes.push_back(piece->GetSize());
        firsts.push_back(piece->GetFirstAddress());
    }
    EXPECT_THAT(sizes, ElementsAre(200u, 200u, 50u));
    EXPECT_THAT(firsts, ElementsAre(ControlPointAddress{0}, ControlPointAddress{200}, ControlPointAddress{400}));
}

// Built by hand because Rig supplies a transmitter. Even a plain write, which would normally just
// be stored, is refused at once instead of waiting for a callback that nobody could give.
TEST(NetworkControlPointGateway, AnswersBadObjectWithoutATransmitter)
{
    Ref<Gateway> gateway(new Gateway(nullptr, ControlPointGatewayRef(), kControlPointLink, 200));
    const SingleAddressSet address(ControlPointAddress{7});
    const SingleValueSet value;
    uint32_t flags = 0;
    EXPECT_EQ(gateway->SetControlPointValues(address, value, nullptr, flags), kBadObject);
    EXPECT_EQ(gateway->AddMixerSubscription(address, nullptr), kBadObject);
    EXPECT_EQ(gateway->SendEvent(String("e"), nullptr), kBadObject);
}

/// A 'qnr1' or 'qnr2' reply as the processor writes it: "k" when given, then "a" with a 'csi1' archive of addresses
/// 1 and 2, then "v" with a 'cvi1' archive of the floats 0.25 and 0.75.
Bytes ReplyForm(const char* what, bool withKey)
{
    // The code is passed as its bytes lie on the wire, in reverse: "1rnq" stands for 'qnr1'. The
    // number after it has to agree with the fields that follow, so it is 3 with a key and 2
    // without.
    return Join({
        Hex(std::string("'") + what + "'"),
        withKey ? Hex("03 00 00 00 02 00 00 00 'k' 00 'RTSC' 0D 00 00 00 01 00 00 00 05 00 00 00 'ABCD' 00")
                : Hex("02 00 00 00"),
        Hex("02 00 00 00 'a' 00 'GGSM' 4D 00 00 00 49 00 00 00"
            "'00MP' '1isc' 01 00 00 00 05 00 00 00 'cpas' 00 'TWAR' 2C 00 00 00 01 00 00 00 24 00 00 00"
            "02 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 02 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
            "00"),
        Hex("02 00 00 00 'v' 00 'GGSM' 3F 00 00 00 3B 00 00 00"
            "'00MP' '1ivc' 01 00 00 00 05 00 00 00 'cpvs' 00 'TWAR' 1E 00 00 00 01 00 00 00 16 00 00 00"
            "FF FF FF FF FF FF FF FF 02 00 00 00 22 00 00 80 3E 22 00 00 40 3F"),
    });
}

MessageRef FromWire(const Bytes& bytes)
{
    // ReplyForm leaves out the leading '00MP', which is put in front here so that ObtainMessage
    // can parse the bytes as a whole message.
    const Bytes framed = Join({Hex("'00MP'"), bytes});
    MessageRef message = ObtainMessage(framed.data(), static_cast<uint32_t>(framed.size()));
    EXPECT_TRUE(message);
    return message;
}

// Sends one update, one keyed answer and one event within a single message batch, and checks that
// they reach three different callbacks.
TEST(NetworkControlPointGateway, DeliversValuesAnswersAndEventsFromTheWireDownstream)
{
    Rig rig;
    rig.gateway->BeginMessageBatch();
    EXPECT_OK(rig.gateway->MessageReceived(FromWire(ReplyForm("1rnq", false))));
    // Carries the same addresses and values as the update before it, but has a key and so arrives
    // as an answer. If it were taken for an update as well, `updates` would hold four entries
    // instead of two.
    EXPECT_OK(rig.gateway->MessageReceived(FromWire(ReplyForm("2rnq", true))));
    const MessageRef event = ObtainMessage(Gateway::kEventWhat);
    EXPECT_OK(rig.gateway->MessageReceived(event));
    // Three messages have arrived, yet one batch is open downstream: the message batch is passed
    // on as a single update batch, not one per message.
    EXPECT_EQ(rig.downstream->GetUpdateNestCount(), 1u);
    rig.gateway->EndMessageBatch();
    EXPECT_EQ(rig.downstream->GetUpdateNestCount(), 0u);

    EXPECT_THAT(rig.downstream->updates,
                ElementsAre(std::pair<int16_t, float>{1, 0.25f}, std::pair<int16_t, float>{2, 0.75f}));
    EXPECT_THAT(rig.downstream->answers, ElementsAre("ABCD 2"));
    EXPECT_THAT(rig.downstream->events, ElementsAre(event));
}

// Distinguishes two outcomes. Replies with a known code but unusable content are accepted with
// success and dropped, while an unknown code or a null message is answered with kBadData.
TEST(NetworkControlPointGateway, DeliversNothingForMalformedOrUnknownReplies)
{
    Rig rig;
    MessageRef noKey = FromWire(ReplyForm("2rnq", false));
    MessageRef noValues = FromWire(ReplyForm("1rnq", false));
    noValues->RemoveName(String("v"));
    MessageRef unknownSet = FromWire(ReplyForm("1rnq", false));
    MessageRef archive;
    // The reference leads to the archive inside the reply, so the new code set on the next line
    // changes the reply itself.
    ASSERT_OK(unknownSet->FindMessage(String("a"), 0, archive));
    archive->what = FourCC("csiZ");
    MessageRef wrongType = ObtainMessage(Gateway::kValuesUpdatedWhat);
    ASSERT_OK(wrongType->AddString(String("a"), String("not an archive")));
    ASSERT_OK(wrongType->AddString(String("v"), String("nor this")));
    MessageRef truncated = FromWire(ReplyForm("1rnq", false));
    ASSERT_OK(truncated->FindMessage(String("v"), 0, archive));
    archive->RemoveName(String("cpvs"));
    // Puts 13 bytes where the well-formed reply has 22, so the data ends in the middle of the
    // values. The 13 has to match the length of the Hex text, whose temporary buffer lives until
    // the call returns.
    ASSERT_OK(
        archive->AddData(String("cpvs"), kRawDataTypeCode, Hex("FF FF FF FF FF FF FF FF 05 00 00 00 22").data(), 13));

    for (const MessageRef& reply : {noKey, noValues, unknownSet, wrongType, truncated})
        EXPECT_OK(rig.gateway->MessageReceived(reply));
    EXPECT_EQ(rig.gateway->MessageReceived(ObtainMessage(FourCC("qnr3"))), kBadData);
    EXPECT_EQ(rig.gateway->MessageReceived(MessageRef()), kBadData);
    EXPECT_TRUE(rig.downstream->updates.empty());
    EXPECT_TRUE(rig.downstream->answers.empty());
    EXPECT_TRUE(rig.downstream->events.empty());
}

// In 0x01020000 the top two bytes give "1/2" and the low byte 0. Once the low byte is set, as in
// 0x01020005, the two indices are no longer shown: both read 255 and the low byte follows, giving
// "255/255/5".
TEST(SystemKey, NamesTheTwoSystemIndicesOrTheOtherByte)
{
    EXPECT_EQ(SystemKeyToString(0x01020000), "1/2/0");
    EXPECT_EQ(SystemKeyToString(0x01020005), "255/255/5");
    EXPECT_EQ(SystemKeyToString(0), "0/0/0");
}

} // namespace
} // namespace zentcommon
