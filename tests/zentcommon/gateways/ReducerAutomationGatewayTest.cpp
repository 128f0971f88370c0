/*
 * Puts a ReducerAutomationUpdateGateway between a recording downstream and a
 * NetworkAutomationUpdateGateway whose transmitter only collects messages, then compares what
 * reaches the wire with short texts. Requests run from the downstream through the reducer and the
 * network gateway into the transmitter, where Sent() unpacks and clears them; answers run the
 * other way and end in the recorder's calls. Inside nested batches the requests are checked for
 * merging, order and release at the outer end. Without a batch they have to appear at once, with
 * tags keyed on the way out and stripped on the way back.
 */
#include "zentcommon/gateways/ReducerAutomationUpdateGateway.h"

#include "AutomationRecorder.h"
#include "AutomationStack.h"
#include "ostrum/matching/ValueQueryFilters.h"
#include "support/StatusMatchers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace zentcommon
{
namespace
{

using ::testing::ElementsAre;
using ::testing::IsEmpty;

/// The reducer between a recording downstream and the network gateway over a fake transmitter.
struct ReducerRig
{
    ReducerRig()
        : network(new NetworkAutomationUpdateGateway(false, false, &transmitter, 1)),
          reducer(new ReducerAutomationUpdateGateway(network.GetItemPointer())),
          downstream(reducer.GetItemPointer())
    {
    }

    // Members are destroyed in reverse order, so the downstream goes before the gateways that were
    // given its raw pointer. Detaching first keeps them from reaching a subscriber that no longer
    // exists.
    ~ReducerRig()
    {
        reducer->DetachAllSubscribers();
        network->DetachAllSubscribers();
    }

    status_t Subscribe(const char* path, const char* source, bool quiet, const ConstQueryFilterRef& filter = {})
    {
        // The source is state of the reducer and not an argument of the request, so it has to be
        // set before the subscription that it should label.
        reducer->SetSubscriptionSource(String(source));
        return reducer->AddAutomationSubscription(String(path), filter, &downstream, quiet);
    }

    /// What reached the wire since the last call, one short text per request.
    std::vector<std::string> Sent()
    {
        // Batches are spread into one flat list first, so the texts show the order of requests and
        // not how they were grouped into messages.
        std::vector<MessageRef> flat;
        for (const MessageRef& message : transmitter.sent)
            AutomationStack::Unbatch(message, flat);
        transmitter.sent.clear();
        std::vector<std::string> texts;
        for (const MessageRef& message : flat)
        {
            String text;
            // One code serves two purposes here: with a "sub_src" field it names the source of the
            // subscriptions after it, and without one it falls through to the last line, which is
            // why a ping shows as "!Pc9" in the expected lists.
            if (message->what == FourCC("!Pc9") && message->FindString(String("sub_src"), 0, text).IsSuccess())
            {
                // An empty source gives no text, yet the message still counts as handled and is
                // not printed by its code.
                if (!text.IsEmpty())
                    texts.push_back(std::string("from ") + text.GetCharacters());
                continue;
            }
            if (message->what == FourCC("!Pc1"))
            {
                // Each field other than the quiet marker is one subscription, with its path after
                // the prefix. A value that is itself a message is a filter and adds " filtered".
                for (MessageFieldIterator field(*message); field.HasData(); field.Advance())
                {
                    const std::string name = field.GetFieldName().GetCharacters();
                    // The marker is joined to the last text made, so it relies on the subscription
                    // field coming before it: "SUBSCRIBE:csproj/p" followed by "!SnQs" gives "sub
                    // p quiet".
                    if (name == "!SnQs")
                        texts.back() += " quiet";
                    else
                        texts.push_back("sub " + name.substr(std::string("SUBSCRIBE:csproj/").size()) +
                                        (message->GetFieldTypeCode(field.GetFieldName(), 0) == kMessageTypeCode
                                             ? " filtered"
                                             : ""));
                }
                continue;
            }
            if (message->what == FourCC("!Pc3") && message->FindString(String("!SnKy"), 0, text).IsSuccess())
            {
                // The pointer skips the 17 characters of the prefix without comparing them, so the
                // key has to begin with it. A key that ends in "*" gives "unsub *".
                texts.push_back(std::string("unsub ") + (text.GetCharacters() + std::strlen("SUBSCRIBE:csproj/")));
                continue;
            }
            texts.push_back(FourCCToText(message->what).data());
        }
        return texts;
    }

    // The order of these four members matters: each gateway is built from the one declared before
    // it, and the transmitter, whose address the network gateway holds, is destroyed last.
    FakeTransmitter transmitter;
    Ref<NetworkAutomationUpdateGateway> network;
    Ref<ReducerAutomationUpdateGateway> reducer;
    Recorder downstream;
};

TEST(ReducerAutomationGateway, ABatchSendsItsSubscriptionsMergedAndInOrderWhenItCloses)
{
    // Equal contents in two separate objects: merging by content would join all three sources of
    // the filter case into one subscription.
    const ConstQueryFilterRef first(new WhatCodeQueryFilter(1, 2));
    const ConstQueryFilterRef equalToFirst(new WhatCodeQueryFilter(1, 2));
    struct Case
    {
        const char* name;
        std::function<void(ReducerRig&)> requests;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"one path twice joins the sources; one loud request makes it loud",
         [](ReducerRig& rig)
         {
             // The quiet request is queued first, so the loud one has to alter an entry that is
             // already waiting.
             EXPECT_OK(rig.Subscribe("p", "K1", true));
             EXPECT_OK(rig.Subscribe("p", "K2", false));
         },
         {"from K1,K2", "sub p"}},
        {"all quiet stays quiet",
         [](ReducerRig& rig)
         {
             EXPECT_OK(rig.Subscribe("p", "K1", true));
             EXPECT_OK(rig.Subscribe("p", "K2", true));
         },
         {"from K1,K2", "sub p quiet"}},
        {"filters are told apart by identity",
         [&](ReducerRig& rig)
         {
             EXPECT_OK(rig.Subscribe("p", "K1", false, first));
             EXPECT_OK(rig.Subscribe("p", "K2", false, equalToFirst));
             // K3 passes the same object as K1 and joins that entry, although K2 was queued in
             // between; the merged entry keeps K1's place.
             EXPECT_OK(rig.Subscribe("p", "K3", false, first));
         },
         {"from K1,K3", "sub p filtered", "from K2", "sub p filtered"}},
        {"an unsubscription ends merging",
         [](ReducerRig& rig)
         {
             EXPECT_OK(rig.Subscribe("p", "K1", false));
             EXPECT_OK(rig.reducer->RemoveAutomationSubscription(String("p"), {}, &rig.downstream));
             // Same path as K1, but it has to stay behind the removal. Merged into the earlier
             // entry, it would be cancelled by the "unsub p" that follows.
             EXPECT_OK(rig.Subscribe("p", "K2", false));
         },
         {"from K1", "sub p", "unsub p", "from K2", "sub p"}},
        {"unsubscribing everything supersedes the queue",
         [](ReducerRig& rig)
         {
             EXPECT_OK(rig.Subscribe("p", "K1", false));
             EXPECT_OK(rig.Subscribe("q", "K1", false));
             // The queued p and q never reach the wire; one wildcard removal goes out in their
             // place, ahead of r.
             EXPECT_OK(rig.reducer->RemoveAllAutomationSubscriptions(&rig.downstream));
             EXPECT_OK(rig.Subscribe("r", "K1", false));
         },
         {"unsub *", "from K1", "sub r"}},
        {"a ping goes after what was queued; a name pattern does not wait",
         [](ReducerRig& rig)
         {
             EXPECT_OK(rig.Subscribe("p", "K1", false));
             // Asked for after p but seen before it on the wire, since it skips the queue. The
             // ping keeps its place between p and q, and the source is named again after it.
             EXPECT_OK(rig.reducer->SetNamedMessagePattern(String("n"), &rig.downstream));
             EXPECT_OK(rig.reducer->PingServer(String("t"), false, &rig.downstream));
             EXPECT_OK(rig.Subscribe("q", "K1", false));
             uint32_t flags = 0;
             EXPECT_OK(
                 rig.reducer->SetAutomationEntry(String("e"), ObtainMessage(1), nullptr, flags, nullptr, nullptr));
         },
         {"Cue}", "from K1", "sub p", "!Pc9", "from K1", "sub q", "CueB"}},
        {"registering the downstream again ends its subscriptions first",
         [](ReducerRig& rig)
         {
             EXPECT_OK(rig.Subscribe("p", "K1", false));
             rig.reducer->RegisterSubscriber(&rig.downstream);
             EXPECT_OK(rig.Subscribe("q", "K1", false));
         },
         {"unsub *", "from K1", "sub q"}},
    };
    for (const Case& c : cases)
    {
        ReducerRig rig;
        // Two begins need two ends: the requests stay held through the first end and go out at the
        // second.
        rig.reducer->BeginRequestBatch("title");
        rig.reducer->BeginRequestBatch(nullptr);
        c.requests(rig);
        rig.reducer->EndRequestBatch(nullptr);
        // The inner end passes nothing upstream: the network gateway still holds its batch.
        EXPECT_THAT(rig.transmitter.sent, IsEmpty()) << c.name;
        rig.reducer->EndRequestBatch(nullptr);
        EXPECT_EQ(rig.Sent(), c.expected) << c.name;
        // The wire texts alone would not show entries that were sent but left in the queue.
        EXPECT_TRUE(rig.reducer->GetQueuedEntries().IsEmpty()) << c.name;
    }
}

TEST(ReducerAutomationGateway, OutsideABatchRequestsPassAtOnceWithTheDownstreamKey)
{
    ReducerRig rig;
    EXPECT_OK(rig.Subscribe("p", "K1", true));
    EXPECT_THAT(rig.Sent(), ElementsAre("from K1", "sub p quiet"));

    EXPECT_OK(rig.reducer->PingServer(String("t"), false, &rig.downstream));
    ASSERT_EQ(rig.transmitter.sent.size(), 1u);
    String tag;
    ASSERT_OK(rig.transmitter.sent[0]->FindString(String("tag"), 0, tag));
    // The tag leaves as reducer key, downstream key and the caller's own text, joined by colons.
    // The answers further down are told apart by the same keys.
    EXPECT_EQ(std::string(tag.GetCharacters()),
              KeyOf(rig.reducer.GetItemPointer()) + ":" + KeyOf(&rig.downstream) + ":t");
    (void)rig.Sent();

    // Only the downstream may subscribe; others' requests are dropped.
    Recorder stranger;
    EXPECT_EQ(rig.reducer->AddAutomationSubscription(String("p"), {}, &stranger, false), kBadArgument);
    EXPECT_EQ(rig.reducer->RemoveAllAutomationSubscriptions(&stranger), kBadArgument);
    // Unlike the two calls above, this one reports success, so only the empty wire shows that the
    // ping was dropped.
    EXPECT_OK(rig.reducer->PingServer(String("t"), false, &stranger));
    EXPECT_THAT(rig.Sent(), IsEmpty());

    // An answer keyed for somebody else is dropped, the downstream's loses its key.
    const auto pong = [&](const std::string& text)
    {
        MessageRef message = ObtainMessage(FourCC("!Pr5"));
        (void)message->AddString(String("tag"), String(text.c_str()));
        return message;
    };
    const std::string mine = KeyOf(rig.reducer.GetItemPointer()) + ":";
    rig.network->BeginMessageBatch();
    EXPECT_OK(rig.network->MessageReceived(pong(mine + KeyOf(&stranger) + ":x")));
    // This tag has the reducer's key but no subscriber key after it, and it is dropped just like
    // the stranger's.
    EXPECT_OK(rig.network->MessageReceived(pong(mine + "y")));
    EXPECT_OK(rig.network->MessageReceived(pong(mine + KeyOf(&rig.downstream) + ":z")));
    rig.network->EndMessageBatch();
    // The network gateway's batch reaches the downstream as one begin and one end around the
    // single answer that got through, now tagged only "z".
    EXPECT_THAT(rig.downstream.calls, ElementsAre("begin", "pong z", "end"));
}

} // namespace
} // namespace zentcommon
