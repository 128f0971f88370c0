/*
 * Drives the basic gateway through the whole chain down to a fake transmitter and checks both
 * directions: what the subscribers hear and which messages go out. A test connects the stack,
 * registers recorders, makes requests, drains the outgoing messages with TakeSent and plays the
 * server through Receive. Keys on the wire come from object addresses, so expected texts are built
 * at run time with KeyOf. Registered recorders are declared after their stack, so they are
 * destroyed first, while the gateway still exists. The last two tests replace fixed scripts by a
 * grid of callbacks and reactions and by random sequences checked against a model.
 */
#include "zentcommon/gateways/BasicAutomationUpdateGateway.h"

#include "AutomationRecorder.h"
#include "AutomationStack.h"
#include "ostrum/matching/NumericQueryFilter.h"
#include "support/StatusMatchers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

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

using ::testing::ElementsAre;
using ::testing::IsEmpty;

/// Accepts entries whose "n" is at least `minimum`.
ConstQueryFilterRef AtLeast(int32_t minimum)
{
    // A new filter object is made on each call, even for an equal minimum. Tests that must name
    // the same filter again therefore keep the reference.
    Ref<Int32QueryFilter> filter(new Int32QueryFilter);
    filter->fieldName = "n";
    // The comparison includes the bound: with a minimum of 5, the values 7 and 9 used below pass,
    // while 1, 2 and 3 do not.
    filter->op = static_cast<uint8_t>(NumericOperator::kGreaterOrEqual);
    filter->value = minimum;
    return ConstQueryFilterRef(filter.GetItemPointer());
}

// Tells three cases apart: a list of keys, an empty text when the field is there but names nobody,
// and "none" when the message has no such field, as with a ping.
std::string SourceOf(const MessageRef& message)
{
    String text("none");
    (void)message->FindString(String("sub_src"), 0, text);
    return text.GetCharacters();
}

/// The sources announced around each subscription that left, in order.
std::vector<std::string> AnnouncedSources(const std::vector<MessageRef>& sent)
{
    // A subscription goes out as an announcement, the path and a second announcement that closes
    // the first. The closing one has an empty source and is skipped, so one subscription yields
    // one element here.
    std::vector<std::string> sources;
    for (const MessageRef& message : sent)
        if (message->what == FourCC("!Pc9") && SourceOf(message) != "" && SourceOf(message) != "none")
            sources.push_back(SourceOf(message));
    return sources;
}

// Follows one path held by two subscribers through joining, a shared change, a reconnection and
// one of them leaving. The source announcements decide at each stage who is meant by the server's
// answer.
TEST(BasicAutomationGateway, ASecondSubscriberOfAPathAloneReceivesTheInitialEntries)
{
    AutomationStack stack;
    stack.Connect();
    Recorder first(stack.basic.GetItemPointer());
    Recorder second(stack.basic.GetItemPointer());
    ASSERT_OK(stack.basic->AddAutomationSubscription(String("default/maps/*"), {}, &first, false));
    // The link was up before the recorder existed, so the subscription itself brings the news of
    // the connection. Registration alone leaves no such call, as the lists of the ping test show.
    EXPECT_THAT(first.calls, ElementsAre("connection"));
    EXPECT_THAT(AnnouncedSources(stack.TakeSent()), ElementsAre(KeyOf(&first)));
    // The first pong opens a scope for the key it names, the entries inside it go to that
    // subscriber, and the pong with an empty source closes the scope again.
    stack.Receive({SourcePong(KeyOf(&first)), EntryReply({{"default/maps/1", EntryWith(1)}}), SourcePong("")});
    EXPECT_THAT(first.calls, ElementsAre("connection", "begin", "update default/maps/1", "end"));

    first.calls.clear();
    ASSERT_OK(stack.basic->AddAutomationSubscription(String("default/maps/*"), {}, &second, false));
    EXPECT_THAT(AnnouncedSources(stack.TakeSent()), ElementsAre(KeyOf(&second)));
    stack.Receive({SourcePong(KeyOf(&second)), EntryReply({{"default/maps/1", EntryWith(1)}}), SourcePong("")});
    // The first subscriber holds the very same pattern, but the answer is announced for the second
    // one, so the entry must not reach it twice.
    EXPECT_THAT(first.calls, IsEmpty());
    EXPECT_THAT(second.calls, ElementsAre("connection", "begin", "update default/maps/1", "end"));

    // Without an announcement, everybody whose pattern matches hears the change.
    second.calls.clear();
    // The entry under default/traj matches neither pattern, so a reply with two entries gives each
    // recorder a single update.
    stack.Receive({EntryReply({{"default/maps/2", EntryWith(2)}, {"default/traj/2", EntryWith(2)}})});
    EXPECT_THAT(first.calls, ElementsAre("begin", "update default/maps/2", "end"));
    EXPECT_THAT(second.calls, ElementsAre("begin", "update default/maps/2", "end"));

    // After a reconnection the path goes up once, naming both.
    stack.Disconnect();
    (void)stack.TakeSent();
    stack.Connect();
    // The subscriber that joined later stands first in the list. The comparison is of plain text,
    // so a change of that order would fail here even if both keys were still present.
    EXPECT_THAT(AnnouncedSources(stack.TakeSent()), ElementsAre(KeyOf(&second) + "," + KeyOf(&first)));

    // One of two leaving sends the path again under the leaver's key, so that its answer reaches nobody else.
    ASSERT_OK(stack.basic->RemoveAutomationSubscription(String("default/maps/*"), {}, &second));
    EXPECT_THAT(AnnouncedSources(stack.TakeSent()), ElementsAre(KeyOf(&second)));
    first.calls.clear();
    stack.Receive({SourcePong(KeyOf(&second)), EntryReply({{"default/maps/1", EntryWith(1)}}), SourcePong("")});
    EXPECT_THAT(first.calls, IsEmpty());
}

// Compares a filtered and an unfiltered subscriber of one pattern. The gateway has to remember
// which entries the filtered one has been shown, since that decides whether it hears of a removal
// at all.
TEST(BasicAutomationGateway, AnEntryThatStopsPassingAFilterArrivesOnceAsARemoval)
{
    AutomationStack stack;
    stack.Connect();
    Recorder filtered(stack.basic.GetItemPointer());
    Recorder all(stack.basic.GetItemPointer());
    ASSERT_OK(stack.basic->AddAutomationSubscription(String("default/traj/*"), AtLeast(5), &filtered, false));
    ASSERT_OK(stack.basic->AddAutomationSubscription(String("default/traj/*"), {}, &all, false));
    // Drops the "connection" call that each subscription caused, so that the lists below hold
    // nothing but the effect of the replies.
    filtered.calls.clear();
    all.calls.clear();

    // One batch: a begin and an end per subscriber that heard anything, however many entries came.
    stack.Receive({EntryReply({{"default/traj/1", EntryWith(7)}, {"default/traj/2", EntryWith(1)}}),
                   EntryReply({{"default/traj/3", EntryWith(9)}})});
    EXPECT_THAT(filtered.calls, ElementsAre("begin", "update default/traj/1", "update default/traj/3", "end"));
    EXPECT_THAT(all.calls,
                ElementsAre("begin", "update default/traj/1", "update default/traj/2", "update default/traj/3", "end"));

    filtered.calls.clear();
    all.calls.clear();
    // Entry 1 falls from 7 to 2 and stops passing the minimum of 5, which the filtered subscriber
    // hears as a removal. The next value, 3, fails as well, but the entry is already gone for it,
    // so that batch gives it no call, not even a begin or an end.
    stack.Receive({EntryReply({{"default/traj/1", EntryWith(2)}})});
    stack.Receive({EntryReply({{"default/traj/1", EntryWith(3)}})});
    // The filtered subscriber was never shown entry 2, whose value was 1, so it hears of the
    // removal of entry 3 alone. The unfiltered one hears both.
    stack.Receive({EntryReply({{"default/traj/2", nullptr}, {"default/traj/3", nullptr}})});
    EXPECT_THAT(filtered.calls,
                ElementsAre("begin", "remove default/traj/1", "end", "begin", "remove default/traj/3", "end"));
    EXPECT_THAT(all.calls, ElementsAre("begin", "update default/traj/1", "end", "begin", "update default/traj/1", "end",
                                       "begin", "remove default/traj/2", "remove default/traj/3", "end"));

    // Index changes reach those whose patterns hold the path, filters aside.
    filtered.calls.clear();
    MessageRef index = ObtainMessage(FourCC("!Pr4"));
    // The text "i2:k" is read as an insertion at position 2 with the key "k". No entry
    // default/traj/4 has been delivered before, and the index change must arrive all the same.
    ASSERT_OK(index->AddString(ServerPath("default/traj/4"), String("i2:k")));
    stack.Receive({index});
    EXPECT_THAT(filtered.calls, ElementsAre("begin", "insert default/traj/4 2 k", "end"));
}

// Checks how a private answer finds its way back: the tag collects a key at each layer on the way
// up, and on the way down the keys have to lead to the asker again.
TEST(BasicAutomationGateway, PingsAndNodeRequestsReturnThroughThreeKeysToTheAskerOnly)
{
    AutomationStack stack;
    stack.Connect();
    Recorder asker(stack.basic.GetItemPointer());
    Recorder other(stack.basic.GetItemPointer());
    // The outermost key belongs to the layer nearest the network. The basic gateway puts its
    // subscriber's key before the tag, and the layers below it put theirs in front of that.
    const std::string wireTag =
        KeyOf(stack.reducer.GetItemPointer()) + ":" + KeyOf(stack.basic.GetItemPointer()) + ":" + KeyOf(&asker) + ":t1";
    (void)stack.TakeSent();

    ASSERT_OK(stack.basic->PingServer(String("t1"), false, &asker));
    Queue<String> paths;
    ASSERT_TRUE(paths.Append(String("default/maps")));
    ASSERT_OK(stack.basic->RequestAutomationNodes(paths, {}, String("t1"), 2, &asker));
    const std::vector<MessageRef> sent = stack.TakeSent();
    // Guards the indexing that follows: the ping is expected first and the node request second, in
    // the order of the calls.
    ASSERT_EQ(sent.size(), 2u);
    String tag, id;
    ASSERT_OK(sent[0]->FindString(String("tag"), 0, tag));
    ASSERT_OK(sent[1]->FindString(String("!TRid"), 0, id));
    EXPECT_EQ(tag.GetCharacters(), wireTag);
    EXPECT_EQ(id.GetCharacters(), wireTag);

    const auto pong = [](const std::string& text)
    {
        MessageRef message = ObtainMessage(FourCC("!Pr5"));
        (void)message->AddString(String("tag"), String(text.c_str()));
        return message;
    };
    // The node is named by the server's full path, while the recorder is expected to see
    // default/maps/1, so the prefix has to be taken off on the way to the subscriber.
    const auto nodes = [](const std::string& text)
    {
        MessageRef message = ObtainMessage(FourCC("!Pr7"));
        (void)message->AddString(String("!TRid"), String(text.c_str()));
        (void)message->AddMessage(ServerPath("default/maps/1"), ObtainMessage(1));
        return message;
    };

    // A key at any of the three layers that is not the asker's, or no key at all, reaches nobody.
    const std::string forged = std::string(16, 'A');
    // The first four spoil one key while leaving the others right, the fifth leaves out the
    // subscriber's key and the last has no keys at all. A layer that skipped its own check would
    // let one of them through.
    const std::vector<std::string> strays = {
        forged + ":" + KeyOf(stack.basic.GetItemPointer()) + ":" + KeyOf(&asker) + ":t1",
        KeyOf(stack.reducer.GetItemPointer()) + ":" + forged + ":" + KeyOf(&asker) + ":t1",
        KeyOf(stack.reducer.GetItemPointer()) + ":" + KeyOf(stack.basic.GetItemPointer()) + ":" + forged + ":t1",
        KeyOf(stack.reducer.GetItemPointer()) + ":" + KeyOf(stack.basic.GetItemPointer()) + ":" + "PPPPPPPPPPPPPPPP:t1",
        KeyOf(stack.reducer.GetItemPointer()) + ":" + KeyOf(stack.basic.GetItemPointer()) + ":t1",
        "t1",
    };
    // These run while the node request is still open. They must not use it up either, or the
    // genuine answer further down would no longer be delivered.
    for (const std::string& stray : strays)
        stack.Receive({pong(stray), nodes(stray)});
    EXPECT_THAT(asker.calls, IsEmpty());
    EXPECT_THAT(other.calls, IsEmpty());

    // Answers for one subscriber come outside any update batch.
    stack.Receive({pong(wireTag), nodes(wireTag)});
    EXPECT_THAT(asker.calls, ElementsAre("pong t1", "nodes t1 default/maps/1"));
    EXPECT_THAT(other.calls, IsEmpty());

    // An answered request is answered once.
    asker.calls.clear();
    // The first answer has closed the request, so the same tag, though correct in each key, no
    // longer leads to anybody.
    stack.Receive({nodes(wireTag)});
    EXPECT_THAT(asker.calls, IsEmpty());
}

// Covers the two other places where the server names a subscriber by key: the tag of a server
// message and the source list of a pong. Texts that are no registered key must be turned away
// without harming later delivery.
TEST(BasicAutomationGateway, ForgedKeysInTagsAndSourcesReachNobody)
{
    AutomationStack stack;
    stack.Connect();
    Recorder subscriber(stack.basic.GetItemPointer());
    ASSERT_OK(stack.basic->AddAutomationSubscription(String("default/maps/*"), {}, &subscriber, false));
    subscriber.calls.clear();

    // A server message tagged by a key that names nobody is refused.
    for (const char* forged : {"AAAAAAAAAAAAAAAA", "PPPPPPPPPPPPPPPPxx", "short", ""})
    {
        MessageRef tagged = ObtainMessage(FourCC("Cuex"));
        ASSERT_OK(tagged->AddString(String("tag"), String(forged)));
        // The message is passed in by hand, between the same begin and end that Receive uses,
        // because Receive drops the status that is checked here.
        stack.network->BeginMessageBatch();
        EXPECT_EQ(stack.network->MessageReceived(tagged), kBadData) << forged;
        stack.network->EndMessageBatch();
    }
    EXPECT_THAT(subscriber.calls, IsEmpty());

    MessageRef tagged = ObtainMessage(FourCC("Cuex"));
    ASSERT_OK(tagged->AddString(String("tag"), String("other")));
    // The key is the last of two values, so delivery must work although the first value names
    // nobody. Afterwards one value is left on this same message object: delivery takes one off.
    ASSERT_OK(tagged->AddString(String("tag"), String(KeyOf(&subscriber).c_str())));
    stack.Receive({tagged});
    EXPECT_THAT(subscriber.calls, ElementsAre("server message"));
    EXPECT_EQ(tagged->GetNumValuesInName(String("tag")), 1u);

    // Entries of an answer that names only strangers go to nobody; the next batch reaches everybody again.
    subscriber.calls.clear();
    // The list mixes unknown keys, an empty item and a text that is too short. No closing pong
    // follows, so the end of the batch has to end the scope, or the next entries would be lost
    // too.
    stack.Receive({SourcePong("AAAAAAAAAAAAAAAA,,PPPPPPPPPPPPPPPP,x"), EntryReply({{"default/maps/1", EntryWith(1)}})});
    EXPECT_THAT(subscriber.calls, IsEmpty());
    stack.Receive({EntryReply({{"default/maps/1", EntryWith(1)}})});
    EXPECT_THAT(subscriber.calls, ElementsAre("begin", "update default/maps/1", "end"));
}

// Runs a table of requests through both dialects and compares the codes of the messages that
// leave, together with the status returned to the caller.
TEST(BasicAutomationGateway, RequestsLeaveInTheFormOfEitherDialect)
{
    // One request with the codes expected from a project link and from a raw link, in sending
    // order. An empty list means that the request must fail in that dialect and send nothing.
    struct Case
    {
        const char* name;
        // Receives a connected stack whose outgoing messages are already drained, and a recorder
        // registered with it.
        std::function<status_t(AutomationStack&, Recorder&)> request;
        std::vector<const char*> project;
        std::vector<const char*> raw;
    };
    const std::vector<Case> cases = {
        {"subscribe",
         [](AutomationStack& s, Recorder& r)
         { return s.basic->AddAutomationSubscription(String("default/a"), {}, &r, false); },
         {"!Pc9", "!Pc1", "!Pc9"},
         {"!Pc9", "!Pc1", "!Pc9"}},
        {"write",
         [](AutomationStack& s, Recorder& r)
         {
             uint32_t flags = 0;
             return s.basic->SetAutomationEntry(String("default/a"), EntryWith(1), &r, flags, nullptr, nullptr);
         },
         {"CueB"},
         {"!Pc4"}},
        {"insert",
         [](AutomationStack& s, Recorder& r)
         {
             uint32_t flags = IAutomationUpdateGateway::kInsertIntoIndexFlag;
             return s.basic->SetAutomationEntry(String("default/l/"), EntryWith(1), &r, flags, "k", nullptr);
         },
         {"CueC"},
         {"!Pc8"}},
        {"remove",
         [](AutomationStack& s, Recorder& r)
         {
             uint32_t flags = 0;
             // A null entry turns the write into a removal, so it is expected to leave under the
             // same code as the removal by pattern in the next case.
             return s.basic->SetAutomationEntry(String("default/a"), nullptr, &r, flags, nullptr, nullptr);
         },
         {"CueH"},
         {"!Pc6"}},
        {"remove entries",
         [](AutomationStack& s, Recorder&) { return s.basic->RemoveAutomationEntries(String("default/*"), {}); },
         {"CueH"},
         {"!Pc6"}},
        {"move",
         [](AutomationStack& s, Recorder&) { return s.basic->MoveAutomationEntry(String("default/a"), "b"); },
         {"CueD"},
         {"!Pc?"}},
        {"read",
         [](AutomationStack& s, Recorder&) { return s.basic->GetAutomationEntries(String("default/a"), {}); },
         {"!Pc5"},
         {"!Pc5"}},
        {"ping",
         [](AutomationStack& s, Recorder& r) { return s.basic->PingServer(String("p"), false, &r); },
         {"!Pc9"},
         {"!Pc9"}},
        {"cue ping",
         [](AutomationStack& s, Recorder& r) { return s.basic->PingServer(String("p"), true, &r); },
         {"CueN"},
         {"CueN"}},
        {"nodes",
         [](AutomationStack& s, Recorder& r)
         { return s.basic->RequestAutomationNodes(Queue<String>(), {}, String("n"), -1, &r); },
         {"!PcC"},
         {"!PcC"}},
        {"cancel",
         [](AutomationStack& s, Recorder& r)
         {
             (void)s.basic->RequestAutomationNodes(Queue<String>(), {}, String("n"), -1, &r);
             (void)s.TakeSent();
             // There has to be an open request to cancel. Its own message is drained first, so
             // that the cancellation alone is compared.
             return s.basic->CancelAutomationRequest(String("n"), &r);
         },
         {"!PcD"},
         {"!PcD"}},
        {"cue item",
         [](AutomationStack& s, Recorder&) { return s.basic->SendCueItem(String("f"), EntryWith(1)); },
         {"CueI"},
         {"CueI"}},
        {"cue edit", [](AutomationStack& s, Recorder&) { return s.basic->SendCueEdit(EntryWith(1)); }, {"CueE"}, {}},
        {"named pattern",
         [](AutomationStack& s, Recorder& r) { return s.basic->SetNamedMessagePattern(String("n*"), &r); },
         {"Cue}"},
         {"Cue}"}},
        {"server message",
         [](AutomationStack& s, Recorder& r) { return s.basic->SendServerMessage(ObtainMessage(FourCC("Cuex")), &r); },
         {"Cuex"},
         {"Cuex"}},
    };
    for (const bool raw : {false, true})
    {
        for (const Case& c : cases)
        {
            // A new stack for each case keeps subscriptions and open requests of one case from
            // changing the messages of the next.
            AutomationStack stack(raw);
            stack.Connect();
            Recorder subscriber(stack.basic.GetItemPointer());
            (void)stack.TakeSent();
            const status_t result = c.request(stack, subscriber);
            std::vector<std::string> codes;
            for (const MessageRef& message : stack.TakeSent())
                codes.push_back(FourCCToText(message->what).data());
            // For "cue edit" on a raw link the list is empty, so the check below demands no
            // message and a failing status. On a project link it demands CueE and success.
            const std::vector<const char*>& expected = raw ? c.raw : c.project;
            EXPECT_EQ(codes, std::vector<std::string>(expected.begin(), expected.end())) << c.name << " raw " << raw;
            EXPECT_EQ(result.IsSuccess(), !expected.empty()) << c.name << " raw " << raw;
        }
    }
}

// A failed send must undo what the call had already entered. Both forms are tried: a further
// filter on a path that is held, and a path that is new.
TEST(BasicAutomationGateway, ARefusedSubscriptionLeavesThePatternsAsTheyWere)
{
    AutomationStack stack;
    stack.Connect();
    Recorder subscriber(stack.basic.GetItemPointer());
    const ConstQueryFilterRef atLeastFive = AtLeast(5);
    ASSERT_OK(stack.basic->AddAutomationSubscription(String("default/traj/*"), atLeastFive, &subscriber, false));

    // From here the transmitter reports this status for what is sent, until it is set back to
    // success.
    stack.transmitter.sendFailure = kOutOfMemory;
    EXPECT_EQ(stack.basic->AddAutomationSubscription(String("default/traj/*"), AtLeast(100), &subscriber, false),
              kOutOfMemory);
    EXPECT_EQ(stack.basic->AddAutomationSubscription(String("default/maps/*"), {}, &subscriber, false), kOutOfMemory);
    stack.transmitter.sendFailure = kSuccess;

    EXPECT_EQ(stack.basic->GetPathTable().GetCount(), 1u);
    EXPECT_EQ(stack.basic->GetPathTable().GetValue(String("default/traj/*"))->GetNumItems(), 1u);
    subscriber.calls.clear();
    // The value 7 passes the old minimum of 5 but not the refused 100, so the update shows that
    // the old filter still works. The second entry would be heard if the refused path had stayed.
    stack.Receive({EntryReply({{"default/traj/1", EntryWith(7)}, {"default/maps/1", EntryWith(7)}})});
    EXPECT_THAT(subscriber.calls, ElementsAre("begin", "update default/traj/1", "end"));

    // A subscriber whose only subscription failed has nothing left.
    Recorder newcomer(stack.basic.GetItemPointer());
    stack.transmitter.sendFailure = kOutOfMemory;
    EXPECT_EQ(stack.basic->AddAutomationSubscription(String("default/maps/*"), {}, &newcomer, false), kOutOfMemory);
    stack.transmitter.sendFailure = kSuccess;
    // There is no record at all, rather than one with an empty set of patterns.
    EXPECT_EQ(stack.basic->GetSubscriberInfo(&newcomer), nullptr);
}

// Destroying a subscriber must clear its patterns from the table and tell the server about the
// paths that nobody holds any longer, while another subscriber's path stays.
TEST(BasicAutomationGateway, LeavingEndsEverySubscriptionOfTheSubscriber)
{
    AutomationStack stack;
    stack.Connect();
    auto subscriber = std::make_unique<Recorder>(stack.basic.GetItemPointer());
    Recorder stays(stack.basic.GetItemPointer());
    const ConstQueryFilterRef low = AtLeast(1);
    const ConstQueryFilterRef high = AtLeast(10);
    // Two filters on one path make two subscriptions but a single path for the server, so only one
    // removal key is expected for default/a.
    ASSERT_OK(stack.basic->AddAutomationSubscription(String("default/a"), low, subscriber.get(), false));
    ASSERT_OK(stack.basic->AddAutomationSubscription(String("default/a"), high, subscriber.get(), false));
    ASSERT_OK(stack.basic->AddAutomationSubscription(String("/default/b"), {}, subscriber.get(), false));
    ASSERT_OK(stack.basic->AddAutomationSubscription(String("default/c"), {}, &stays, false));
    (void)stack.TakeSent();

    subscriber.reset();
    EXPECT_EQ(stack.basic->GetPathTable().GetCount(), 1u);
    EXPECT_TRUE(stack.basic->GetPathTable().ContainsKey(String("default/c")));
    // A set, because the order in which the paths are given up does not matter.
    std::set<std::string> removed;
    for (const MessageRef& message : stack.TakeSent())
    {
        String key;
        if (message->what == FourCC("!Pc3") && message->FindString(String("!SnKy"), 0, key).IsSuccess())
            removed.insert(key.GetCharacters());
    }
    // The leading slash of /default/b is kept behind the prefix, which gives the double slash. The
    // path default/c must not appear, since its holder is still there.
    EXPECT_EQ(removed, (std::set<std::string>{"SUBSCRIBE:csproj/default/a", "SUBSCRIBE:csproj//default/b"}));
}

// The link is up, so the connection callback runs inside the subscribing call. That call must look
// again after the callback whether the subscriber is still registered, before it stores or sends
// anything.
TEST(BasicAutomationGateway, ASubscriberThatLeavesWhenItHearsOfTheConnectionIsNotSubscribed)
{
    AutomationStack stack;
    stack.Connect();
    Recorder subscriber(stack.basic.GetItemPointer());
    subscriber.hook = [&]
    {
        // The recorder appends before it runs the hook, so the last element is the callback in
        // progress.
        if (subscriber.calls.back() == "connection")
            stack.basic->UnregisterSubscriber(&subscriber);
    };
    EXPECT_EQ(stack.basic->AddAutomationSubscription(String("default/a"), {}, &subscriber, false), kBadArgument);
    EXPECT_FALSE(stack.basic->IsSubscriberRegistered(&subscriber));
    EXPECT_THAT(stack.basic->GetPathTable().GetCount(), 0u);
    // Other messages may leave, but no request for a path, because nobody would be there to hear
    // the answer.
    for (const MessageRef& message : stack.TakeSent())
        EXPECT_NE(message->what, FourCC("!Pc1"));
}

// The server gets one combined pattern for all subscribers, and the gateway then sorts the
// arriving messages by each subscriber's own pattern.
TEST(BasicAutomationGateway, NamedMessagesFollowEachSubscribersPatternAndTheServerHearsTheirUnion)
{
    AutomationStack stack;
    stack.Connect();
    Recorder a(stack.basic.GetItemPointer());
    Recorder b(stack.basic.GetItemPointer());
    // Lives on the heap so that it can leave before the others at the end of the test.
    auto c = std::make_unique<Recorder>(stack.basic.GetItemPointer());
    // Drains everything sent since the last call and keeps the combined patterns. A pattern
    // message without a text counts as an empty one, so it would still show up in the comparison.
    const auto patternsSent = [&]
    {
        std::vector<std::string> texts;
        for (const MessageRef& message : stack.TakeSent())
        {
            String text("(none)");
            if (message->what == FourCC("Cue}"))
                texts.push_back(message->FindString(String("!SnKy"), 0, text).IsSuccess() ? text.GetCharacters() : "");
        }
        return texts;
    };
    (void)stack.TakeSent();
    ASSERT_OK(stack.basic->SetNamedMessagePattern(String("n*"), &a));
    ASSERT_OK(stack.basic->SetNamedMessagePattern(String("m\\\\"), &b));
    ASSERT_OK(stack.basic->SetNamedMessagePattern(String("n*"), c.get()));
    ASSERT_OK(stack.basic->SetNamedMessagePattern(String("n*"), c.get()));
    // Four calls give three messages: the third subscriber's n* adds nothing to the union but is
    // still sent, while setting the same pattern again sends nothing. The pattern written as m
    // with two backslashes goes up as a plain m.
    EXPECT_THAT(patternsSent(), ElementsAre("n*", "n*,m", "n*,m"));
    ASSERT_OK(stack.basic->SetNamedMessagePattern(String("*"), c.get()));
    // A pattern that takes everything replaces the whole list, as the other patterns would add
    // nothing to it.
    EXPECT_THAT(patternsSent(), ElementsAre("*"));
    // Made without a gateway, so it is not registered and its request has to be refused.
    Recorder stranger;
    EXPECT_EQ(stack.basic->SetNamedMessagePattern(String("x"), &stranger), kBadArgument);

    MessageRef named = ObtainMessage(0x43726587);
    ASSERT_OK(named->AddString(String("mlname"), String("note")));
    // The first message is named "note", which n* and * accept and m does not. The second has no
    // name, so it reaches only the subscriber with *, which therefore hears two.
    stack.Receive({named, ObtainMessage(0x43726587)});
    EXPECT_THAT(a.calls, ElementsAre("begin", "named", "end"));
    EXPECT_THAT(b.calls, IsEmpty());
    EXPECT_THAT(c->calls, ElementsAre("begin", "named", "named", "end"));

    c.reset();
    // Losing the holder of * narrows the union, and the server must hear the smaller one.
    EXPECT_THAT(patternsSent(), ElementsAre("n*,m"));
}

/// Every kind of callback, each followed by every kind of reaction: the gateway must neither touch a subscriber
/// that left nor lose its own tables.
TEST(BasicAutomationGateway, SubscribersMayLeaveOrChangeInsideEveryCallback)
{
    // Prefixes of the recorder's texts, so "update" stands for an update of any path. Ten triggers
    // and six reactions make sixty runs, each on a stack of its own.
    const std::vector<std::string> triggers = {"connection", "begin", "update", "remove", "end",
                                               "insert",     "pong",  "nodes",  "named",  "server message"};
    enum class Reaction
    {
        kUnsubscribe,
        kResubscribe,
        kRequest,
        kUnregister,
        kDeleteSelf,
        kDeleteOther
    };
    for (const std::string& trigger : triggers)
    {
        for (const Reaction reaction : {Reaction::kUnsubscribe, Reaction::kResubscribe, Reaction::kRequest,
                                        Reaction::kUnregister, Reaction::kDeleteSelf, Reaction::kDeleteOther})
        {
            SCOPED_TRACE(trigger + " " + std::to_string(static_cast<int>(reaction)));
            AutomationStack stack;
            std::vector<std::unique_ptr<Recorder>> subscribers;
            // Three subscribers, with the acting one in the middle, so that a loop over them has a
            // neighbour on either side that a reaction can remove.
            for (int i = 0; i < 3; ++i)
                subscribers.push_back(std::make_unique<Recorder>(stack.basic.GetItemPointer()));
            Recorder* actor = subscribers[1].get();
            bool reacted = false;
            actor->hook = [&, actor]
            {
                const std::string& call = actor->calls.back();
                // Asks whether the text begins with the trigger. A second match is ignored, so
                // each run has exactly one reaction.
                if (reacted || call.rfind(trigger, 0) != 0)
                    return;
                // Set before the reaction, because subscribing again can call this same recorder
                // while the reaction is still running.
                reacted = true;
                BasicAutomationUpdateGateway& gateway = *stack.basic;
                switch (reaction)
                {
                    case Reaction::kUnsubscribe: (void)gateway.RemoveAllAutomationSubscriptions(actor); break;
                    // Gives up everything and takes the same path twice, once without a filter and
                    // once with one, so the tables are emptied and refilled while the gateway is
                    // in the middle of a delivery.
                    case Reaction::kResubscribe:
                        (void)gateway.RemoveAllAutomationSubscriptions(actor);
                        (void)gateway.AddAutomationSubscription(String("default/*"), {}, actor, false);
                        (void)gateway.AddAutomationSubscription(String("default/*"), AtLeast(3), actor, true);
                        break;
                    case Reaction::kRequest:
                        (void)gateway.PingServer(String("again"), false, actor);
                        (void)gateway.RequestAutomationNodes(Queue<String>(), {}, String("n"), -1, actor);
                        (void)gateway.SetNamedMessagePattern(String("*"), actor);
                        break;
                    case Reaction::kUnregister: gateway.UnregisterSubscriber(actor); break;
                    // The recorder is destroyed inside its own callback. The running hook survives
                    // as the copy made by the recorder, and neither it nor the recorder may use a
                    // member afterwards.
                    case Reaction::kDeleteSelf: subscribers[1].reset(); break;
                    // Removes both neighbours, so at least one subscriber that the gateway may
                    // still have to visit disappears under it.
                    case Reaction::kDeleteOther:
                        subscribers[2].reset();
                        subscribers[0].reset();
                        break;
                }
            };
            for (auto& subscriber : subscribers)
            {
                // Subscribed while the link is still down, so that the connection callback comes
                // from Connect below and reaches all three in one pass.
                ASSERT_OK(stack.basic->AddAutomationSubscription(String("default/*"), {}, subscriber.get(), false));
                ASSERT_OK(stack.basic->SetNamedMessagePattern(String("n*"), subscriber.get()));
            }
            stack.Connect();
            for (auto& subscriber : subscribers)
            {
                // With the "connection" trigger the reaction has already run by now, so a slot may
                // be empty or its subscriber no longer registered.
                if (!subscriber || !stack.basic->IsSubscriberRegistered(subscriber.get()))
                    continue;
                (void)stack.basic->PingServer(String("p"), false, subscriber.get());
                (void)stack.basic->RequestAutomationNodes(Queue<String>(), {}, String("q"), -1, subscriber.get());
            }
            std::vector<MessageRef> replies;
            // Answers are built from the requests that really left, so their tags carry valid keys
            // for every layer. Source announcements share the ping's code but have no tag, and are
            // passed over.
            for (const MessageRef& sent : stack.TakeSent())
            {
                String tag;
                if (sent->what == FourCC("!Pc9") && sent->FindString(String("tag"), 0, tag).IsSuccess())
                {
                    MessageRef pong = ObtainMessage(FourCC("!Pr5"));
                    (void)pong->AddString(String("tag"), tag);
                    replies.push_back(pong);
                }
                if (sent->what == FourCC("!PcC") && sent->FindString(String("!TRid"), 0, tag).IsSuccess())
                {
                    MessageRef answer = ObtainMessage(FourCC("!Pr7"));
                    (void)answer->AddString(String("!TRid"), tag);
                    replies.push_back(answer);
                }
            }
            // The same two entries are set and then taken away, which provides the "update" and
            // "remove" triggers. The reaction at the first entry leaves the second still to be
            // delivered.
            replies.push_back(EntryReply({{"default/x", EntryWith(1)}, {"default/y", EntryWith(2)}}));
            replies.push_back(EntryReply({{"default/x", nullptr}, {"default/y", nullptr}}));
            MessageRef index = ObtainMessage(FourCC("!Pr4"));
            (void)index->AddString(ServerPath("default/l"), String("i1:a"));
            replies.push_back(index);
            MessageRef named = ObtainMessage(0x43726587);
            (void)named->AddString(String("mlname"), String("note"));
            replies.push_back(named);
            // Server messages are addressed to one subscriber each, so one is made for every
            // recorder that still exists.
            for (auto& subscriber : subscribers)
            {
                if (!subscriber)
                    continue;
                MessageRef tagged = ObtainMessage(FourCC("Cuex"));
                (void)tagged->AddString(String("tag"), String(KeyOf(subscriber.get()).c_str()));
                replies.push_back(tagged);
            }
            // Everything arrives in one batch, so a reaction early on is followed by replies
            // addressed to subscribers that may have left in the meantime.
            stack.Receive(replies);
            // A further batch and a new connection show whether the tables still work after the
            // reaction.
            stack.Receive({EntryReply({{"default/z", EntryWith(3)}})});
            stack.Disconnect();
            stack.Connect();

            // Without this a trigger that never occurred would let the whole run pass without
            // testing anything.
            EXPECT_TRUE(reacted);
            for (auto& subscriber : subscribers)
            {
                // Whoever still has a subscription must have heard the later batch. Those that
                // unsubscribed, unregistered or were destroyed are left out.
                if (subscriber && stack.basic->IsSubscriberRegistered(subscriber.get()) &&
                    stack.basic->GetSubscriberInfo(subscriber.get()))
                {
                    EXPECT_THAT(subscriber->calls, ::testing::Contains("update default/z"));
                }
            }
            // An element left behind for a departed subscriber would be a dangling pointer that
            // the next delivery follows.
            for (auto it = stack.basic->GetPathTable().GetIterator(); it.HasData(); it.Advance())
                for (const auto& element : it.GetValue())
                    EXPECT_TRUE(stack.basic->IsSubscriberRegistered(element.subscriber));
        }
    }
}

/// The server's view of one link: the subscribed paths, as the subscription requests left them.
class SubscriptionModel
{
public:
    // Replays one outgoing message: a subscription request adds its paths and a removal takes them
    // out. Other codes change nothing. The field "SUBSCRIBE:csproj/default/maps/1" adds
    // "default/maps/1".
    void Apply(const MessageRef& message)
    {
        if (message->what == FourCC("!Pc1"))
        {
            for (MessageFieldIterator field(*message); field.HasData(); field.Advance())
            {
                const std::string name = field.GetFieldName().GetCharacters();
                if (name.rfind(kPrefix, 0) == 0)
                    paths.insert(name.substr(std::string(kPrefix).size()));
            }
        }
        else if (message->what == FourCC("!Pc3"))
        {
            String key;
            if (message->FindString(String("!SnKy"), 0, key).IsError())
                return;
            // Expects a key at least as long as the prefix; a shorter one would make substr throw.
            std::string path = std::string(key.GetCharacters()).substr(std::string(kPrefix).size());
            // A bare star means all paths. A literal star within a path is a different matter and
            // is handled below.
            if (path == "*")
            {
                paths.clear();
                return;
            }
            std::string unescaped;
            for (char c : path)
                if (c != '\\')
                    unescaped += c;
            paths.erase(unescaped);
        }
    }

    // Open to the test, which empties it when the link goes down.
    std::set<std::string> paths;

private:
    static constexpr const char* kPrefix = "SUBSCRIBE:csproj/";
};

// Plays random steps against the gateway and keeps two records beside it: what each subscriber
// should hold, and what the server knows from the messages sent. Whenever the two can be compared,
// they must name the same paths.
TEST(BasicAutomationGateway, UpstreamSubscriptionsFollowWhatTheSubscribersHoldOverRandomSequences)
{
    // Includes a pattern with a star beside a path it covers, and a path with a leading slash.
    // Each has to be tracked as a separate subscription.
    const std::vector<std::string> paths = {"default/maps/1", "default/maps/*", "default/traj/2", "/default/traj/3"};
    const std::vector<ConstQueryFilterRef> filters = {ConstQueryFilterRef(), AtLeast(1), AtLeast(2)};
    for (uint32_t seed = 1; seed <= 40; ++seed)
    {
        SCOPED_TRACE(seed);
        // The generator's sequence is fixed by the standard and used without a distribution, so
        // the seed in the trace is enough to repeat a failing run of 200 steps.
        std::mt19937 random(seed);
        AutomationStack stack;
        SubscriptionModel server;
        bool linkUp = false;
        uint32_t openBatches = 0;
        std::vector<std::unique_ptr<Recorder>> subscribers(4);
        // A multimap, because one subscriber may hold a path several times, with different filters
        // or the same one. The path must stay with the server until the last of them is gone.
        std::vector<std::multimap<std::string, const QueryFilter*>> held(subscribers.size());

        const auto pump = [&]
        {
            // Messages are drained even while the link is down, but not applied, since the server
            // would not have received them.
            for (const MessageRef& message : stack.TakeSent())
                if (linkUp)
                    server.Apply(message);
        };
        const auto check = [&]
        {
            // With the link down the server knows nothing, and inside an open request batch the
            // messages may still be held back, so a difference would prove nothing.
            if (!linkUp || openBatches > 0)
                return;
            // Several holders of one path fall together in the set, just as the server is meant to
            // see the path once.
            std::set<std::string> expected;
            for (const auto& subscriberHeld : held)
                for (const auto& [path, filter] : subscriberHeld)
                    expected.insert(path);
            ASSERT_EQ(server.paths, expected);
        };

        for (int step = 0; step < 200; ++step)
        {
            const size_t who = random() % subscribers.size();
            const std::string& path = paths[random() % paths.size()];
            const ConstQueryFilterRef& filter = filters[random() % filters.size()];
            // Three of the nine outcomes subscribe, so that subscriptions build up against the
            // steps that remove them.
            switch (random() % 9)
            {
                case 0:
                case 1:
                case 2:
                    if (!subscribers[who])
                        subscribers[who] = std::make_unique<Recorder>(stack.basic.GetItemPointer());
                    // The last argument is random too: either value must leave the server with the
                    // same paths. The record changes only if the gateway accepted the
                    // subscription.
                    if (stack.basic
                            ->AddAutomationSubscription(String(path.c_str()), filter, subscribers[who].get(),
                                                        random() % 2 == 0)
                            .IsSuccess())
                        held[who].emplace(path, filter.GetItemPointer());
                    break;
                case 3:
                    if (subscribers[who])
                    {
                        // Tries the filters recorded for this path until one removal succeeds, so
                        // a single step ends at most one subscription.
                        const auto range = held[who].equal_range(path);
                        for (auto it = range.first; it != range.second; ++it)
                        {
                            const ConstQueryFilterRef same(it->second, false);
                            if (stack.basic
                                    ->RemoveAutomationSubscription(String(path.c_str()), same, subscribers[who].get())
                                    .IsSuccess())
                            {
                                // Erasing makes the iterator invalid, so the loop has to be left
                                // at once.
                                held[who].erase(it);
                                break;
                            }
                        }
                    }
                    break;
                case 4:
                    // Destruction alone must end the subscriptions. The slot stays empty until a
                    // later subscribing step fills it again.
                    subscribers[who].reset();
                    held[who].clear();
                    break;
                case 5:
                    if (subscribers[who])
                    {
                        EXPECT_OK(stack.basic->RemoveAllAutomationSubscriptions(subscribers[who].get()));
                    }
                    held[who].clear();
                    break;
                case 6:
                    if (linkUp)
                    {
                        linkUp = false;
                        // A new connection starts with an empty server, so after the next Connect
                        // the gateway has to send every held path again for the check to pass.
                        server.paths.clear();
                        stack.Disconnect();
                    }
                    else
                    {
                        linkUp = true;
                        stack.Connect();
                    }
                    break;
                case 7:
                    // Batches nest up to three deep, and the check stays off until the outermost
                    // one has ended.
                    if (openBatches < 3)
                    {
                        ++openBatches;
                        stack.basic->BeginRequestBatch(nullptr);
                    }
                    break;
                case 8:
                    if (openBatches > 0)
                    {
                        --openBatches;
                        stack.basic->EndRequestBatch(nullptr);
                    }
                    break;
            }
            pump();
            check();
            // A fatal assertion inside the lambda leaves only the lambda, so the test has to stop
            // itself here.
            if (::testing::Test::HasFatalFailure())
                return;
        }
        while (openBatches-- > 0)
            stack.basic->EndRequestBatch(nullptr);
        // The loop's last test takes the unsigned counter from 0 to its largest value. Without
        // this reset the final check would believe that batches are open and return without
        // comparing.
        openBatches = 0;
        pump();
        check();
    }
}

} // namespace
} // namespace zentcommon
