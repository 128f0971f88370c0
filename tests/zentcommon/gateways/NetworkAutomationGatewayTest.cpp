/*
 * Tests a gateway that turns automation calls into messages for a server and turns the server's
 * messages into callbacks on a subscriber. Outgoing messages end up in a FakeTransmitter, where
 * tests inspect their fields or wire bytes; incoming ones are built with Request and Entry, passed
 * to MessageReceived and read back from the Recorder's list of calls. Most tests wire the three
 * objects together through a fresh Rig, so no state passes between them. A project gateway and a
 * raw one differ in their message codes and in how they treat the csproj path prefix, so several
 * tests cover both.
 */
#include "zentcommon/gateways/NetworkAutomationUpdateGateway.h"

#include "AutomationRecorder.h"
#include "FakeTransmitter.h"
#include "NoMessageLeft.h"
#include "ostrum/base/FourCC.h"
#include "ostrum/matching/ValueQueryFilters.h"
#include "ostrum/message/BatchMessage.h"
#include "support/Bytes.h"
#include "support/StatusMatchers.h"
#include "zentcommon/gateways/SubscriberKeys.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace zentcommon
{
namespace
{

using Gateway = NetworkAutomationUpdateGateway;
using support::Hex;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Holds a gateway with its transmitter and one registered subscriber. Member order matters: the
// gateway is given the transmitter's address, so the transmitter is built before it and destroyed
// after it, while the subscriber goes first.
struct Rig
{
    explicit Rig(bool raw = false) : gateway(new Gateway(raw, true, &transmitter, kAutomationLink))
    {
        // The link is made in both directions: the subscriber learns its gateway, and the gateway
        // learns whom to call. Both steps wait for the constructor body, when all three members
        // exist.
        subscriber.SetAutomationGateway(gateway.GetItemPointer());
        gateway->RegisterSubscriber(&subscriber);
    }

    // Gives the tag as it travels on the wire, with the subscriber's key in front. Requests are
    // expected to carry this form, and replies must return it to reach the subscriber.
    String Tagged(const char* tag) const { return PrefixWithSubscriberKey(SubscriberKeyOf(&subscriber), String(tag)); }

    FakeTransmitter transmitter;
    Ref<Gateway> gateway;
    Recorder subscriber;
};

// Builds a message with the given code and lets fill add the fields. An empty fill is skipped,
// because calling an empty std::function would throw.
MessageRef Request(uint32_t what, const std::function<void(Message&)>& fill = {})
{
    MessageRef message = ObtainMessage(what);
    if (fill)
        fill(*message);
    return message;
}

// Makes a small payload whose number tells one entry from another in comparisons. It checks with
// EXPECT_OK because the fatal ASSERT macros cannot be used in a function that returns a value.
MessageRef Entry(int32_t value)
{
    MessageRef entry = ObtainMessage(FourCC("dbop"));
    EXPECT_OK(entry->AddInt32(String("n"), value));
    return entry;
}

// Covers the subscription request: its exact bytes, the source announcements around it, how a
// filter is carried, and the refusal of an unregistered subscriber.
TEST(NetworkAutomationGateway, SubscribesWithTheProjectPathAsTheFieldName)
{
    Rig rig;
    ASSERT_OK(rig.gateway->AddAutomationSubscription(String("default/maps/*"), {}, &rig.subscriber, false));
    ASSERT_EQ(rig.transmitter.sent.size(), 1u);
    EXPECT_EQ(WireForm(rig.transmitter.sent[0]),
              Hex("'00MP' '1cP!' 01 00 00 00 20 00 00 00 'SUBSCRIBE:csproj/default/maps/*' 00 'LOOB' 01 00 00 00 01"));
    EXPECT_THAT(rig.transmitter.links, ElementsAre(kAutomationLink));

    // Around a subscription made for named sources, the server hears who asks.
    rig.gateway->SetSubscriptionSource(String("AAAAAAAAAAAAAAAA,BBBBBBBBBBBBBBBB"));
    // With a source set, one call sends three messages: the announcement, the subscription and a
    // second announcement. With the earlier subscription that makes four, and the new ones are at
    // indexes 1 to 3.
    const ConstQueryFilterRef filter(new WhatCodeQueryFilter(1, 2));
    ASSERT_OK(rig.gateway->AddAutomationSubscription(String("default/traj/3"), filter, &rig.subscriber, true));
    ASSERT_EQ(rig.transmitter.sent.size(), 4u);
    const auto source = [&](size_t i)
    {
        // The lookup result is ignored on purpose. Starting from "none" keeps a message that lacks
        // the field from matching either expected value.
        String text("none");
        (void)rig.transmitter.sent[i]->FindString(String("sub_src"), 0, text);
        return std::string(text.GetCharacters());
    };
    EXPECT_EQ(source(1), "AAAAAAAAAAAAAAAA,BBBBBBBBBBBBBBBB");
    EXPECT_EQ(source(3), "");
    MessageRef archive;
    // A filter travels as an archived message under the same SUBSCRIBE: name that holds a plain
    // true when there is no filter.
    ASSERT_OK(rig.transmitter.sent[2]->FindMessage(String("SUBSCRIBE:csproj/default/traj/3"), 0, archive));
    EXPECT_EQ(archive->what, kWhatCodeFilterTypeCode);
    // This field comes from the last argument being true. The first call passed false, and its
    // wire form has no second field.
    EXPECT_TRUE(rig.transmitter.sent[2]->HasName(String("!SnQs"), kBoolTypeCode));

    // This recorder was never registered with the gateway, so its calls are refused. The error
    // depends on the call: kBadObject for subscribing, kBadArgument for a ping.
    Recorder stranger;
    EXPECT_EQ(rig.gateway->AddAutomationSubscription(String("x"), {}, &stranger, false), kBadObject);
    EXPECT_EQ(rig.gateway->PingServer(String("t"), false, &stranger), kBadArgument);
    EXPECT_FALSE(rig.gateway->IsSubscriberRegistered(&rig.subscriber));
}

// Runs a table of requests, each on a new gateway of the chosen dialect, and compares the one
// message sent with a hand-built one in wire form, so a wrong code, field name, type or value
// fails the case.
TEST(NetworkAutomationGateway, SendsEachRequestInBothDialects)
{
    struct Case
    {
        const char* name;
        bool raw;
        std::function<status_t(Gateway&, Rig&)> request;
        // Takes the Rig because some expected messages contain the subscriber's key, which is
        // known only once that subscriber exists.
        std::function<MessageRef(Rig&)> expected;
    };
    uint32_t insertFlags = IAutomationUpdateGateway::kInsertIntoIndexFlag;
    uint32_t suppressFlags = IAutomationUpdateGateway::kSuppressReplyFlag;
    uint32_t noFlags = 0;
    const Case cases[] = {
        {"unsubscribe escapes the pattern", false,
         [](Gateway& g, Rig& r) { return g.RemoveAutomationSubscription(String("default/m*"), {}, &r.subscriber); },
         [](Rig&)
         {
             // The star is escaped, so the message carries default/m\* with one backslash. The
             // removal then names the one subscription made with that pattern, not every
             // subscription the pattern would match.
             return Request(FourCC("!Pc3"), [](Message& m)
                            { EXPECT_OK(m.AddString(String("!SnKy"), String("SUBSCRIBE:csproj/default/m\\*"))); });
         }},
        {"unsubscribe from everything", true,
         [](Gateway& g, Rig& r) { return g.RemoveAllAutomationSubscriptions(&r.subscriber); },
         [](Rig&)
         {
             // Here the star stays unescaped, so that the pattern covers every name that starts
             // with SUBSCRIBE:.
             return Request(FourCC("!Pc3"),
                            [](Message& m) { EXPECT_OK(m.AddString(String("!SnKy"), String("SUBSCRIBE:*"))); });
         }},
        {"read", false, [](Gateway& g, Rig&) { return g.GetAutomationEntries(String("default/traj/*"), {}); },
         [](Rig&)
         {
             return Request(FourCC("!Pc5"), [](Message& m)
                            { EXPECT_OK(m.AddString(String("!SnKy"), String("csproj/default/traj/*"))); });
         }},
        {"write, project", false,
         [&](Gateway& g, Rig&)
         { return g.SetAutomationEntry(String("default/x"), Entry(1), nullptr, noFlags, nullptr, "default/y"); },
         [](Rig&)
         {
             // The two paths are treated differently: the entry's own path is sent as given, while
             // the path in cowkey, taken from the last argument, gains the csproj/ prefix.
             return Request(FourCC("CueB"),
                            [](Message& m)
                            {
                                EXPECT_OK(m.AddMessage(String("default/x"), Entry(1)));
                                EXPECT_OK(m.AddString(String("cowkey"), String("csproj/default/y")));
                            });
         }},
        {"write, raw, without reply", true,
         [&](Gateway& g, Rig&)
         { return g.SetAutomationEntry(String("default/x"), Entry(1), nullptr, suppressFlags, nullptr, nullptr); },
         [](Rig&)
         {
             // The raw dialect has its own write code, and the suppress flag turns into a boolean
             // field. The project case above passes no flags and expects no such field.
             return Request(FourCC("!Pc4"),
                            [](Message& m)
                            {
                                EXPECT_OK(m.AddMessage(String("default/x"), Entry(1)));
                                EXPECT_OK(m.AddBool(String("!SnQ2"), true));
                            });
         }},
        {"insert into an index", false,
         [&](Gateway& g, Rig&)
         { return g.SetAutomationEntry(String("default/list/"), Entry(2), nullptr, insertFlags, nullptr, nullptr); },
         [](Rig&)
         {
             // An index insertion needs both the flag and a trailing slash. The slash is dropped,
             // so default/list/ is sent as default/list, and a null position becomes the field
             // name append.
             return Request(FourCC("CueC"),
                            [](Message& m)
                            {
                                EXPECT_OK(m.AddString(String("!SnKy"), String("default/list")));
                                EXPECT_OK(m.AddMessage(String("append"), Entry(2)));
                            });
         }},
        {"insert flag on a path without the slash writes", false,
         [&](Gateway& g, Rig&)
         { return g.SetAutomationEntry(String("default/list/x"), Entry(2), nullptr, insertFlags, "k", nullptr); },
         [](Rig&) {
             // Without the trailing slash the flag has no effect and the request is an ordinary
             // write. The position k is dropped as well and appears nowhere in the message.
             return Request(FourCC("CueB"),
                            [](Message& m) { EXPECT_OK(m.AddMessage(String("default/list/x"), Entry(2))); });
         }},
        {"remove, raw, without reply", true,
         [&](Gateway& g, Rig&)
         { return g.SetAutomationEntry(String("default/x"), MessageRef(), nullptr, suppressFlags, nullptr, nullptr); },
         [](Rig&)
         {
             // A null entry turns the same call into a removal. In the raw dialect the suppress
             // field is !SnQ3, not the !SnQ2 used for a write.
             return Request(FourCC("!Pc6"),
                            [](Message& m)
                            {
                                EXPECT_OK(m.AddString(String("!SnKy"), String("default/x")));
                                EXPECT_OK(m.AddBool(String("!SnQ3"), true));
                            });
         }},
        {"remove, project, without reply", false,
         [&](Gateway& g, Rig&)
         { return g.SetAutomationEntry(String("default/x"), MessageRef(), nullptr, suppressFlags, nullptr, nullptr); },
         [](Rig&)
         {
             // The project dialect expresses the same removal with another code and a differently
             // named suppress field; the path is still sent without a prefix.
             return Request(FourCC("CueH"),
                            [](Message& m)
                            {
                                EXPECT_OK(m.AddString(String("!SnKy"), String("default/x")));
                                EXPECT_OK(m.AddBool(String("suppressreply"), true));
                            });
         }},
        {"move", false, [](Gateway& g, Rig&) { return g.MoveAutomationEntry(String("default/list"), nullptr); },
         [](Rig&)
         {
             // The path is the field name and the position is its value. Unlike a project write, a
             // project move does prefix its path; a null position becomes append.
             return Request(FourCC("CueD"), [](Message& m)
                            { EXPECT_OK(m.AddString(String("csproj/default/list"), String("append"))); });
         }},
        {"move, raw", true, [](Gateway& g, Rig&) { return g.MoveAutomationEntry(String("default/list"), "k2"); },
         [](Rig&) {
             // A raw move leaves the path unprefixed, and the given position k2 takes the place of
             // append.
             return Request(FourCC("!Pc?"),
                            [](Message& m) { EXPECT_OK(m.AddString(String("default/list"), String("k2"))); });
         }},
        {"ping", false, [](Gateway& g, Rig& r) { return g.PingServer(String("t"), true, &r.subscriber); },
         [](Rig& r) {
             // The tag goes out with the subscriber's key in front, which is what later lets the
             // pong find its way back.
             return Request(FourCC("CueN"), [&](Message& m) { EXPECT_OK(m.AddString(String("tag"), r.Tagged("t"))); });
         }},
        {"tree query", false,
         [](Gateway& g, Rig& r)
         {
             // Two paths are queued but only one filter, and that one is null, so the case covers
             // both a null filter and a missing one.
             Queue<String> paths;
             EXPECT_TRUE(paths.Append(String("default/maps")));
             EXPECT_TRUE(paths.Append(String("default/traj")));
             Queue<ConstQueryFilterRef> filters;
             EXPECT_TRUE(filters.Append(ConstQueryFilterRef()));
             return g.RequestAutomationNodes(paths, filters, String("q"), 2, &r.subscriber);
         },
         [](Rig& r)
         {
             return Request(FourCC("!PcC"),
                            [&](Message& m)
                            {
                                // Each path is prefixed. The null filter for the first path is
                                // sent as an empty message, while the second path, beyond the end
                                // of the filter queue, adds none: two !SnKy values against one
                                // !SnFl.
                                EXPECT_OK(m.AddString(String("!SnKy"), String("csproj/default/maps")));
                                EXPECT_OK(m.AddMessage(String("!SnFl"), ObtainMessage()));
                                EXPECT_OK(m.AddString(String("!SnKy"), String("csproj/default/traj")));
                                EXPECT_OK(m.AddInt32(String("!MDep"), 2));
                                EXPECT_OK(m.AddString(String("!TRid"), r.Tagged("q")));
                            });
         }},
        {"cancel", false, [](Gateway& g, Rig& r) { return g.CancelAutomationRequest(String("q"), &r.subscriber); },
         [](Rig& r) {
             // The cancel request repeats the identifier in the same keyed form as the tree query,
             // so q names the same request in both.
             return Request(FourCC("!PcD"),
                            [&](Message& m) { EXPECT_OK(m.AddString(String("!TRid"), r.Tagged("q"))); });
         }},
        {"named pattern", false, [](Gateway& g, Rig&) { return g.SetNamedMessagePattern(String(), nullptr); },
         [](Rig&) { return Request(FourCC("Cue}")); }},
        {"cue edit", false, [](Gateway& g, Rig&) { return g.SendCueEdit(Entry(3)); },
         [](Rig&)
         { return Request(FourCC("CueE"), [](Message& m) { EXPECT_OK(m.AddMessage(String("!SnKy"), Entry(3))); }); }},
    };
    for (const Case& c : cases)
    {
        Rig rig(c.raw);
        EXPECT_OK(c.request(*rig.gateway, rig)) << c.name;
        // This stops the test before the next line indexes the list, and it also shows that a
        // request sends exactly one message.
        ASSERT_EQ(rig.transmitter.sent.size(), 1u) << c.name;
        EXPECT_EQ(WireForm(rig.transmitter.sent[0]), WireForm(c.expected(rig))) << c.name;
    }

    // Cue edits exist only in the project dialect, so a raw gateway refuses them.
    Rig raw(true);
    EXPECT_EQ(raw.gateway->SendCueEdit(Entry(3)), kUnimplemented);
}

// Calls each kind of request while no message can be obtained. Every one must return kOutOfMemory
// and send nothing, and the number of warnings logged from the gateway's source file must match
// the case.
TEST(NetworkAutomationGateway, ARequestWithoutAMessageWarnsOfMemoryAndAnswersOutOfMemory)
{
    // The entry and the paths are prepared here, outside the shortage, so that only the gateway's
    // own attempt to get a message fails.
    const MessageRef entry = Entry(1);
    Queue<String> paths;
    ASSERT_TRUE(paths.Append(String("default/maps")));
    uint32_t noFlags = 0;
    const struct
    {
        const char* name;
        std::function<status_t(Gateway&, Rig&)> request;
        // Cases that leave this out expect one warning. The plain subscription expects none, so
        // the single warning in the case that names its sources belongs to the source
        // announcement.
        long warnings = 1;
    } cases[] = {
        {"subscribe, naming the sources",
         [](Gateway& g, Rig& r)
         {
             g.SetSubscriptionSource(String("A,B")); // short enough to need no allocation
             return g.AddAutomationSubscription(String("default/maps/*"), {}, &r.subscriber, false);
         }},
        {"subscribe, whose own request goes unwarned",
         [](Gateway& g, Rig& r)
         { return g.AddAutomationSubscription(String("default/maps/*"), {}, &r.subscriber, false); },
         0},
        {"unsubscribe",
         [](Gateway& g, Rig& r) { return g.RemoveAutomationSubscription(String("default/m*"), {}, &r.subscriber); }},
        {"unsubscribe from everything",
         [](Gateway& g, Rig& r) { return g.RemoveAllAutomationSubscriptions(&r.subscriber); }},
        {"read", [](Gateway& g, Rig&) { return g.GetAutomationEntries(String("default/traj/*"), {}); }},
        {"tree query",
         [&](Gateway& g, Rig& r) { return g.RequestAutomationNodes(paths, {}, String("q"), -1, &r.subscriber); }},
        {"cancel", [](Gateway& g, Rig& r) { return g.CancelAutomationRequest(String("q"), &r.subscriber); }},
        {"cue item", [&](Gateway& g, Rig&) { return g.SendCueItem(String("item"), entry); }},
        {"write", [&](Gateway& g, Rig&)
         { return g.SetAutomationEntry(String("default/x"), entry, nullptr, noFlags, nullptr, nullptr); }},
        {"remove", [](Gateway& g, Rig&) { return g.RemoveAutomationEntries(String("default/x"), {}); }},
        {"cue edit", [&](Gateway& g, Rig&) { return g.SendCueEdit(entry); }},
        {"move", [](Gateway& g, Rig&) { return g.MoveAutomationEntry(String("default/list"), nullptr); }},
        {"ping", [](Gateway& g, Rig& r) { return g.PingServer(String("t"), false, &r.subscriber); }},
        {"named pattern", [](Gateway& g, Rig&) { return g.SetNamedMessagePattern(String("p*"), nullptr); }},
    };
    for (const auto& c : cases)
    {
        // The Rig is built before the counting starts, so its setup is not affected by the
        // shortage.
        Rig rig;
        EXPECT_EQ(CountOutOfMemoryWarningsFrom("libs/zentcommon/gateways/NetworkAutomationUpdateGateway.cpp", [&]
                                               { EXPECT_EQ(c.request(*rig.gateway, rig), kOutOfMemory) << c.name; }),
                  c.warnings)
            << c.name;
        EXPECT_TRUE(rig.transmitter.sent.empty()) << c.name;
    }
}

// Follows request batches from merging through nesting to the queue of undo titles, which is
// advanced by server confirmations and emptied when the link is lost.
TEST(NetworkAutomationGateway, MergesABatchAndQueuesItsTitleUntilTheServerConfirmsIt)
{
    Rig rig;
    rig.gateway->BeginRequestBatch(nullptr);
    EXPECT_OK(rig.gateway->GetAutomationEntries(String("a"), {}));
    EXPECT_OK(rig.gateway->GetAutomationEntries(String("b"), {}));
    EXPECT_TRUE(rig.transmitter.sent.empty());
    rig.gateway->EndRequestBatch(nullptr);
    ASSERT_EQ(rig.transmitter.sent.size(), 1u);
    EXPECT_EQ(rig.transmitter.sent[0]->what, kBatchMessageWhat);
    // The two reads were merged into one message with a key value for each, and nothing was sent
    // before the batch ended.
    EXPECT_EQ(rig.transmitter.sent[0]->GetNumValuesInName(String("!SnKy")), 2u);
    EXPECT_FALSE(rig.transmitter.sent[0]->HasName(String("undotitle")));

    // A batch without requests sends nothing, and its title is dropped: Empty never appears among
    // the announced titles below.
    rig.gateway->BeginRequestBatch("Empty");
    rig.gateway->EndRequestBatch(nullptr);
    EXPECT_EQ(rig.transmitter.sent.size(), 1u);

    for (const char* title : {"First", "Second"})
    {
        rig.gateway->BeginRequestBatch(title);
        // Only the outermost pair counts. The inner title is ignored, and the inner end sends
        // nothing.
        rig.gateway->BeginRequestBatch("inner");
        EXPECT_OK(rig.gateway->GetAutomationEntries(String("a"), {}));
        rig.gateway->EndRequestBatch(nullptr);
        rig.gateway->EndRequestBatch(nullptr);
    }
    // Each titled batch adds two messages, the request with its undotitle and one carrying _natbt,
    // so 1 + 2 * 2 = 5.
    ASSERT_EQ(rig.transmitter.sent.size(), 5u);
    String title;
    EXPECT_OK(rig.transmitter.sent[1]->FindString(String("undotitle"), 0, title));
    EXPECT_EQ(title, "First");
    EXPECT_EQ(rig.transmitter.sent[1]->GetNumValuesInName(String("!SnKy")), 1u);
    EXPECT_TRUE(rig.transmitter.sent[2]->HasName(String("_natbt")));
    // Only the first title is announced so far; Second waits in the queue until the server
    // confirms First.
    EXPECT_THAT(rig.transmitter.undoTitles, ElementsAre("First"));

    // The server's confirmation is a pong carrying _natbt. The first one brings Second forward,
    // the next reports that no title is left, and the third finds nothing pending and changes
    // nothing.
    const MessageRef confirmation =
        Request(FourCC("!Pr5"), [](Message& m) { EXPECT_OK(m.AddBool(String("_natbt"), true)); });
    EXPECT_OK(rig.gateway->MessageReceived(confirmation));
    EXPECT_OK(rig.gateway->MessageReceived(confirmation));
    EXPECT_OK(rig.gateway->MessageReceived(confirmation));
    EXPECT_THAT(rig.transmitter.undoTitles, ElementsAre("First", "Second", ""));

    rig.gateway->BeginRequestBatch("Third");
    EXPECT_OK(rig.gateway->GetAutomationEntries(String("a"), {}));
    rig.gateway->EndRequestBatch(nullptr);
    // No confirmation can arrive once the link is gone, so the gateway discards the pending titles
    // and reports this at once.
    rig.gateway->LinkDisconnected();
    EXPECT_THAT(rig.transmitter.undoTitles, ElementsAre("First", "Second", "", "Third", ""));
    EXPECT_TRUE(rig.gateway->GetPendingUndoTitles().IsEmpty());
}

// Checks the translation of server paths on its own; no transmitter or subscriber is needed for
// it.
TEST(NetworkAutomationGateway, DeliversOnlyPathsInsideTheProject)
{
    const Gateway project(false, false, nullptr, kAutomationLink);
    const Gateway raw(true, false, nullptr, kAutomationLink);
    struct Case
    {
        const char* received;
        const char* delivered; // null: not delivered
    };
    // A project path loses its first three segments: /h1/s1/csproj/default/maps/7 becomes
    // default/maps/7. It is refused when csproj is the second segment, as in /a/csproj/x, or when
    // nothing follows it.
    const Case cases[] = {
        {"/h1/s1/csproj/default/maps/7", "default/maps/7"},
        {"/a/b/csproj/default/traj/3", "default/traj/3"},
        {"/a/b/csprojX/default", "default"},
        {"/a/b/other/default/traj/3", nullptr},
        {"/a/csproj/x", nullptr},
        {"/a/b/csproj", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases)
    {
        String path("unchanged");
        EXPECT_EQ(project.FromServerPath(c.received, path), c.delivered != nullptr) << c.received;
        if (c.delivered)
        {
            EXPECT_EQ(path, c.delivered) << c.received;
        }
        // A raw gateway accepts every path in the table and passes it on unchanged, including
        // those the project gateway refuses.
        EXPECT_TRUE(raw.FromServerPath(c.received, path));
        EXPECT_EQ(path, c.received);
    }
}

// Sends an entry message and an index message within one batch and checks the exact sequence of
// callbacks, including what is left out.
TEST(NetworkAutomationGateway, DeliversEntryAndIndexUpdatesInOneBatch)
{
    Rig rig;
    // Removals are listed as strings under !SnRd, while updates use the path as the field name.
    // The path under elsewhere lies outside the project and must be skipped; two values under one
    // path must give two updates.
    const MessageRef entries =
        Request(FourCC("!Pr2"),
                [](Message& m)
                {
                    EXPECT_OK(m.AddString(String("!SnRd"), String("/h/s/csproj/default/traj/1")));
                    EXPECT_OK(m.AddString(String("!SnRd"), String("/h/s/elsewhere/traj/2")));
                    EXPECT_OK(m.AddString(String("!SnRd"), String("/h/s/csproj/default/traj/3")));
                    EXPECT_OK(m.AddMessage(String("/h/s/csproj/default/maps/7"), Entry(1)));
                    EXPECT_OK(m.AddMessage(String("/h/s/csproj/default/maps/7"), Entry(2)));
                });
    // Each string is one index instruction: c clears, i3:foo inserts foo at position 3, and r7
    // erases position 7 without a key, hence the trailing space in the expected call. The unknown
    // x1:bar is skipped.
    const MessageRef index = Request(FourCC("!Pr4"),
                                     [](Message& m)
                                     {
                                         const String path("/h/s/csproj/default/list");
                                         EXPECT_OK(m.AddString(path, String("c")));
                                         EXPECT_OK(m.AddString(path, String("i3:foo")));
                                         EXPECT_OK(m.AddString(path, String("r7")));
                                         EXPECT_OK(m.AddString(path, String("x1:bar")));
                                     });
    // Both messages share one begin and one end. The begin is held back until there is something
    // to deliver, which is why the empty batch at the bottom produces no calls at all.
    rig.gateway->BeginMessageBatch();
    EXPECT_OK(rig.gateway->MessageReceived(entries));
    EXPECT_EQ(rig.gateway->GetReceivedEntryCount(), 1u);
    EXPECT_OK(rig.gateway->MessageReceived(index));
    rig.gateway->EndMessageBatch();
    EXPECT_EQ(rig.gateway->GetReceivedEntryCount(), 0u);
    EXPECT_THAT(rig.subscriber.calls,
                ElementsAre("begin", "remove default/traj/1", "remove default/traj/3", "update default/maps/7",
                            "update default/maps/7", "clear default/list", "insert default/list 3 foo",
                            "erase default/list 7 ", "end"));

    // A batch in which nothing was delivered has no end.
    rig.subscriber.calls.clear();
    rig.gateway->BeginMessageBatch();
    rig.gateway->EndMessageBatch();
    EXPECT_THAT(rig.subscriber.calls, IsEmpty());
}

// Checks that a keyed reply reaches only the subscriber whose key it carries, and which replies
// are passed on without a key.
TEST(NetworkAutomationGateway, RoutesPongsAndTreeAnswersOnlyByTheAskersKey)
{
    Rig rig;
    Recorder other;
    const auto pong = [](const String& tag)
    { return Request(FourCC("!Pr5"), [&](Message& m) { EXPECT_OK(m.AddString(String("tag"), tag)); }); };
    const auto nodes = [](const String& id)
    {
        return Request(FourCC("!Pr7"),
                       [&](Message& m)
                       {
                           EXPECT_OK(m.AddString(String("!TRid"), id));
                           EXPECT_OK(m.AddMessage(String("/h/s/csproj/default/maps"), ObtainMessage(1)));
                           EXPECT_OK(m.AddMessage(String("/h/s/nowhere/maps"), ObtainMessage(2)));
                       });
    };
    // None of these carries the registered subscriber's key. The first belongs to a live Recorder
    // that this gateway does not know; others have no separator or a key part of the wrong length.
    const String forged[] = {
        PrefixWithSubscriberKey(SubscriberKeyOf(&other), String("t")),
        PrefixWithSubscriberKey(0x4141414141414141u, String("t")),
        String("PPPPPPPPPPPPPPPP:t"),
        String("no key at all"),
        String("SHORT:t"),
        String(":t"),
    };
    for (const String& tag : forged)
    {
        // An unroutable tag is not an error: the message is accepted and dropped without even a
        // begin.
        EXPECT_OK(rig.gateway->MessageReceived(pong(tag)));
        EXPECT_OK(rig.gateway->MessageReceived(nodes(tag)));
    }
    EXPECT_THAT(rig.subscriber.calls, IsEmpty());
    EXPECT_THAT(other.calls, IsEmpty());

    // Only the first colon separates the key from the tag, so further colons reach the subscriber
    // intact. In the tree answer, the path outside the project is left out.
    EXPECT_OK(rig.gateway->MessageReceived(pong(rig.Tagged("t:with:colons"))));
    EXPECT_OK(rig.gateway->MessageReceived(nodes(rig.Tagged("q"))));
    EXPECT_THAT(rig.subscriber.calls, ElementsAre("begin", "pong t:with:colons", "nodes q default/maps"));

    // A source announcement goes to the subscriber unread; other replies need a tag.
    rig.subscriber.calls.clear();
    EXPECT_OK(rig.gateway->MessageReceived(
        Request(FourCC("!Pr5"), [](Message& m) { EXPECT_OK(m.AddString(String("sub_src"), String("x"))); })));
    // An unknown code without a tag is bad data. With a tag, even one that has no key, it is
    // passed on as a server message.
    EXPECT_EQ(rig.gateway->MessageReceived(ObtainMessage(FourCC("zzzz"))), kBadData);
    EXPECT_OK(rig.gateway->MessageReceived(
        Request(FourCC("zzzz"), [](Message& m) { EXPECT_OK(m.AddString(String("tag"), String("x"))); })));
    EXPECT_THAT(rig.subscriber.calls, ElementsAre("server message", "server message"));

    // With no subscriber left, even a correctly keyed pong is refused. A null message gets a
    // different error, kBadArgument.
    rig.gateway->UnregisterSubscriber(&rig.subscriber);
    EXPECT_EQ(rig.gateway->MessageReceived(pong(rig.Tagged("t"))), kBadObject);
    EXPECT_EQ(rig.gateway->MessageReceived(MessageRef()), kBadArgument);
}

// A subscriber may unregister or delete itself from inside a callback, and the gateway must then
// drop the rest of the message and the closing end.
TEST(NetworkAutomationGateway, StopsDeliveringToASubscriberThatLeavesInItsCallback)
{
    const MessageRef entries = Request(FourCC("!Pr2"),
                                       [](Message& m)
                                       {
                                           EXPECT_OK(m.AddMessage(String("/h/s/csproj/a"), Entry(1)));
                                           EXPECT_OK(m.AddMessage(String("/h/s/csproj/a"), Entry(2)));
                                           EXPECT_OK(m.AddMessage(String("/h/s/csproj/b"), Entry(3)));
                                       });
    for (const char* leaveAt : {"begin", "update a"})
    {
        Rig rig;
        // The hook runs after the recorder has noted the call, so calls.back() names the callback
        // in progress. leaveAt is copied; the rig is captured by reference.
        rig.subscriber.hook = [&, leaveAt]
        {
            if (rig.subscriber.calls.back() == leaveAt)
                rig.gateway->UnregisterSubscriber(&rig.subscriber);
        };
        rig.gateway->BeginMessageBatch();
        EXPECT_OK(rig.gateway->MessageReceived(entries));
        rig.gateway->EndMessageBatch();
        EXPECT_EQ(rig.subscriber.calls.back(), leaveAt);
        // The last call alone proves too little: path a is updated twice, so a wrongly delivered
        // second update would also end in "update a". The limit of two allows only begin and the
        // first update.
        EXPECT_LE(rig.subscriber.calls.size(), 2u);
    }

    // One that destroys itself: its destructor unregisters it, and nothing touches it afterwards.
    FakeTransmitter transmitter;
    Ref<Gateway> gateway(new Gateway(false, true, &transmitter, kAutomationLink));
    // Created on the heap because its own hook deletes it during the first update, so no delete
    // follows below.
    auto* doomed = new Recorder;
    doomed->SetAutomationGateway(gateway.GetItemPointer());
    gateway->RegisterSubscriber(doomed);
    doomed->hook = [doomed]
    {
        if (doomed->calls.back() == "update a")
            delete doomed;
    };
    gateway->BeginMessageBatch();
    EXPECT_OK(gateway->MessageReceived(entries));
    // Ending the batch and changing the link would both normally call the subscriber, so they show
    // that the gateway no longer holds a pointer to the destroyed one.
    gateway->EndMessageBatch();
    gateway->LinkConnected();
    EXPECT_TRUE(gateway->IsConnected());
}

// Checks the link state, its notifications and the effect of detaching.
TEST(NetworkAutomationGateway, DetachesItsSubscriberAndTellsItOfLinkChanges)
{
    Rig rig;
    rig.gateway->LinkConnected();
    EXPECT_TRUE(rig.gateway->IsConnected());
    rig.gateway->LinkDisconnected();
    EXPECT_FALSE(rig.gateway->IsConnected());
    // Detaching also clears the subscriber's own gateway pointer. The LinkConnected that follows
    // goes unnoticed, so the two recorded calls come from the earlier connect and disconnect.
    rig.gateway->DetachAllSubscribers();
    EXPECT_EQ(rig.subscriber.GetAutomationGateway(), nullptr);
    rig.gateway->LinkConnected();
    EXPECT_THAT(rig.subscriber.calls, ElementsAre("connection", "connection"));

    // Without a transmitter a request has nowhere to go and fails with kBadObject.
    Gateway alone(false, true, nullptr, kAutomationLink);
    EXPECT_EQ(alone.GetAutomationEntries(String("a"), {}), kBadObject);
}

} // namespace
} // namespace zentcommon
