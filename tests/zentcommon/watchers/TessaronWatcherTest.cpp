#include "zentcommon/watchers/TessaronWatcher.h"

#include "MapFixture.h"
#include "ostrum/log/LogCallback.h"
#include "support/FakeClock.h"
#include "support/LogCallRecorder.h"
#include "zentcommon/gateways/AutomationStack.h"
#include "zentcommon/synthesis/SharedWatcherTables.h"
#include "zentcommon/watchers/TrajectoryWatcher.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zentcommon
{
namespace
{

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::LinkEntry;
using testing::MapFeed;
using testing::NodeEntry;
using testing::NodePath;
using testing::TrisetEntry;
using testing::TrisetPath;

class CountingHolder : public TessaronWatcherHolder
{
public:
    using TessaronWatcherHolder::TessaronWatcherHolder;

    void TessaronChanged() override
    {
        ++changes;
        if (const std::function<void()> run = onChange)
            run();
    }

    int changes = 0;
    std::function<void()> onChange;
};

/// What the automation chain sent since the last call, by kind.
struct Sent
{
    std::vector<std::string> subscribed;
    std::vector<std::string> unsubscribed;
    std::vector<std::string> pingTags;
};

Sent TakeSent(AutomationStack& stack)
{
    Sent sent;
    for (const MessageRef& message : stack.TakeSent())
    {
        for (MessageFieldIterator field(*message); field.HasData(); field.Advance())
        {
            if (field.GetFieldName().StartsWith(String("SUBSCRIBE:")))
                sent.subscribed.emplace_back(field.GetFieldName().GetCharacters());
        }
        String text;
        for (uint32_t i = 0;
             message->what == FourCC("!Pc3") && message->FindString(String("!SnKy"), i, text).IsSuccess(); ++i)
            sent.unsubscribed.emplace_back(text.GetCharacters());
        if (message->FindString(String("tag"), 0, text).IsSuccess())
            sent.pingTags.emplace_back(text.GetCharacters());
    }
    return sent;
}

MessageRef Pong(const std::string& tag)
{
    MessageRef pong = ObtainMessage(FourCC("!Pr5"));
    (void)pong->AddString(String("tag"), String(tag.c_str()));
    return pong;
}

/// A map as entries of one reply: a triangle of three output nodes.
MessageRef TriangleReply(float corner = 1.0f, uint32_t map = 1)
{
    return EntryReply({{NodePath(0, map).c_str(), NodeEntry({.x = 0, .y = 0, .output = 0})},
                       {NodePath(1, map).c_str(), NodeEntry({.x = corner, .y = 0, .output = 1})},
                       {NodePath(2, map).c_str(), NodeEntry({.x = 0, .y = 1, .output = 2})},
                       {TrisetPath(0, map).c_str(), TrisetEntry(0, 1, 2, "front")}});
}

TEST(TessaronWatcher, StoresEntriesByTheirPathsAndIgnoresEveryOtherPath)
{
    SharedWatcherTable table;
    CountingHolder holder(nullptr, &table);
    ::testing::internal::CaptureStdout();
    holder.SetTessaronIndex(1); // subscribes nowhere, and says so
    (void)::testing::internal::GetCapturedStdout();
    TessaronWatcher& watcher = *holder.GetWatcher();
    const MapFeed feed{watcher};
    feed.Load();

    feed.Put("default/maps/1/nodes", NodeEntry({}));
    feed.Put("default/maps/1/nodes/3/4/5", LinkEntry(1));
    feed.Put("default/maps/1/other/2", NodeEntry({}));
    feed.RemoveNode(8);
    feed.EndBatch();
    EXPECT_EQ(holder.changes, 0);
    EXPECT_EQ(watcher.GetNumNodes() + watcher.GetNumLinks() + watcher.GetNumTrisets(), 0u);

    feed.Node(3, {.output = 1});
    feed.Put("/default/maps/1/nodes/3/12", LinkEntry(4)); // a leading slash does not count as a segment
    feed.Triset(40, 1, 2, 3);
    EXPECT_EQ(holder.changes, 0) << "nothing is told before the batch ends";
    feed.EndBatch();
    EXPECT_EQ(holder.changes, 1);
    EXPECT_EQ(watcher.GetNumNodes(), 1u);
    EXPECT_EQ(watcher.GetNumLinks(), 1u);
    EXPECT_EQ(watcher.GetNumTrisets(), 1u);
    EXPECT_EQ(watcher.GetOutputNodeCount(), 1u);

    feed.EndBatch();
    EXPECT_EQ(holder.changes, 1) << "a batch that stored nothing tells nobody";
}

TEST(TessaronWatcher, AnnouncesTheMapOnlyOnceTheServerHasAnsweredItsPing)
{
    AutomationStack stack;
    stack.Connect();
    (void)stack.TakeSent();
    SharedWatcherTable table;
    CountingHolder holder(stack.basic.GetItemPointer(), &table);
    holder.SetTessaronIndex(1);
    EXPECT_THAT(TakeSent(stack).subscribed,
                ElementsAre("SUBSCRIBE:csproj/default/maps/1/nodes/*", "SUBSCRIBE:csproj/default/maps/1/nodes/*/*",
                            "SUBSCRIBE:csproj/default/maps/1/sets/*"));
    TessaronWatcher* watcher = holder.GetWatcher();

    // Every batch before the answer pings again and announces nothing.
    stack.Receive({TriangleReply()});
    stack.Receive({EntryReply({{TrisetPath(1).c_str(), TrisetEntry(0, 1, 2)}})});
    const std::vector<std::string> tags = TakeSent(stack).pingTags;
    ASSERT_EQ(tags.size(), 2u);
    EXPECT_THAT(tags[0], ::testing::EndsWith(":tq_dld"));
    EXPECT_EQ(holder.changes, 0);
    EXPECT_FALSE(watcher->IsLoaded());

    stack.Receive({Pong(tags[0])});
    EXPECT_TRUE(watcher->IsLoaded());
    EXPECT_EQ(holder.changes, 1);
    EXPECT_EQ(watcher->GetNumTrisets(), 2u);
    stack.Receive({Pong(tags[1])}); // a second answer does nothing
    EXPECT_EQ(holder.changes, 1);

    // Loaded, each batch that changes something is told once and pings no more.
    stack.Receive({TriangleReply(2.0f), EntryReply({{NodePath(0).c_str(), NodeEntry({.x = 0.5f, .output = 0})}})});
    EXPECT_EQ(holder.changes, 2);
    EXPECT_THAT(TakeSent(stack).pingTags, IsEmpty());

    // A lost link empties the mirror without telling the holder; after the reconnection the map counts once the
    // answer to the next ping has come.
    stack.Disconnect();
    EXPECT_FALSE(watcher->IsLoaded());
    EXPECT_EQ(watcher->GetNumNodes() + watcher->GetNumTrisets(), 0u);
    stack.Connect();
    (void)TakeSent(stack);
    stack.Receive({TriangleReply()});
    EXPECT_EQ(holder.changes, 2);
    const std::vector<std::string> again = TakeSent(stack).pingTags;
    ASSERT_EQ(again.size(), 1u);
    stack.Receive({Pong(again[0] + "x")}); // another tag
    EXPECT_EQ(holder.changes, 2);
    stack.Receive({Pong(again[0])});
    EXPECT_EQ(holder.changes, 3);
    EXPECT_EQ(watcher->GetNumNodes(), 3u);
}

TEST(TessaronWatcher, ANodeThatArrivesAfterItsLinksOrChangesItsTypeCountsAtTheNextBatchEnd)
{
    testing::LoadedMap map;
    const MapFeed& feed = map.feed;
    feed.Node(0, {.x = 0, .y = 0, .output = 0});
    feed.Node(1, {.x = 1, .y = 0, .output = 1});
    feed.Node(2, {.x = 0, .y = 1, .output = 2});
    feed.Triset(0, 0, 1, 2);
    feed.Link(7, -1, 0, 0.5f); // the derived node itself comes later; a negative link number is its own still
    feed.EndBatch();
    EXPECT_EQ(map.Level(0.5f, 0, 0, 7), 0.0f);

    feed.Node(7, {.x = 9, .y = 9, .type = TessaronWatcher::kDerivedNode, .output = 7});
    // Asked before the batch ends, the status is that of the lists as they are; it is asked again after.
    EXPECT_EQ(map.watcher.GetMapStatus(), TessaronWatcher::kDerivedNodeWithoutLinks);
    feed.EndBatch();
    EXPECT_EQ(map.watcher.GetMapStatus(), 0u);
    EXPECT_NEAR(map.Level(0.5f, 0, 0, 7), std::sqrt(0.25f), 1e-6); // half of node 0's 500

    // Node 1 becomes a distributor of its existing link; node 8 arrives as a derived node without links.
    feed.Link(1, 0, 0, 1.0f);
    feed.EndBatch();
    feed.Node(1, {.x = 1, .y = 0, .type = TessaronWatcher::kDistributingNode});
    feed.Node(8, {.x = 5, .y = 5, .type = TessaronWatcher::kDerivedNode, .output = 8});
    feed.EndBatch();
    EXPECT_NEAR(map.Level(0.5f, 0, 0, 0), 1.0f, 1e-6); // node 1's 500 passed on to node 0
    EXPECT_EQ(map.watcher.GetMapStatus(), TessaronWatcher::kDerivedNodeWithoutLinks);
}

TEST(TessaronWatcherHolder, TwoHoldersShareOneWatcherAndIdleOnesGoAtTheSweepAfterTwoSeconds)
{
    support::FakeClock clock(10000);
    AutomationStack stack;
    stack.Connect();
    (void)stack.TakeSent();
    SharedWatcherTables tables;
    CountingHolder first(stack.basic.GetItemPointer(), &tables.GetTessaronWatchers());
    CountingHolder second(stack.basic.GetItemPointer(), &tables.GetTessaronWatchers());
    TrajectoryWatcherHolder trajectory(stack.basic.GetItemPointer(), &tables.GetTrajectoryWatchers());

    first.SetTessaronIndex(2);
    second.SetTessaronIndex(2);
    trajectory.SetTrajectoryIndex(5);
    EXPECT_EQ(first.GetWatcher(), second.GetWatcher());
    EXPECT_EQ(first.GetWatcher()->GetNumHolders(), 2u);
    EXPECT_EQ(TakeSent(stack).subscribed.size(), 3u + 2u) << "one set of subscriptions per watcher";
    const TessaronWatcher* shared = first.GetWatcher();

    // Idle for less than two seconds: the same watcher, loaded and subscribed, comes back.
    stack.Receive({TriangleReply(1.0f, 2)});
    stack.Receive({Pong(TakeSent(stack).pingTags.at(0))});
    first.SetTessaronIndex(-1);
    second.SetTessaronIndex(-1);
    trajectory.SetTrajectoryIndex(-1);
    EXPECT_EQ(shared->GetIdleSinceMicros(), GetRunTimeMicros());
    clock.Advance(1900000);
    tables.ExpireIdleWatchers(GetRunTimeMicros());
    second.SetTessaronIndex(2);
    trajectory.SetTrajectoryIndex(5);
    EXPECT_EQ(second.GetWatcher(), shared);
    EXPECT_TRUE(second.IsLoaded());
    EXPECT_EQ(shared->GetIdleSinceMicros(), SharedWatcher::kInUse);
    EXPECT_THAT(TakeSent(stack).subscribed, IsEmpty());

    // Beyond that, the next sweep lets both go, and their subscriptions with them; a watcher in use stays.
    second.SetTessaronIndex(-1);
    trajectory.SetTrajectoryIndex(-1);
    first.SetTessaronIndex(3);
    clock.Advance(2100000);
    tables.ExpireIdleWatchers(GetRunTimeMicros());
    EXPECT_FALSE(tables.GetTessaronWatchers().ContainsKey(2));
    EXPECT_TRUE(tables.GetTessaronWatchers().ContainsKey(3));
    EXPECT_TRUE(tables.GetTrajectoryWatchers().IsEmpty());
    // The keys of removals are the paths with their wildcards escaped.
    EXPECT_THAT(TakeSent(stack).unsubscribed,
                ::testing::UnorderedElementsAre(
                    R"(SUBSCRIBE:csproj/default/maps/2/nodes/\*)", R"(SUBSCRIBE:csproj/default/maps/2/nodes/\*/\*)",
                    R"(SUBSCRIBE:csproj/default/maps/2/sets/\*)", "SUBSCRIBE:csproj/default/traj/5",
                    R"(SUBSCRIBE:csproj/default/traj/5/\*)"));
}

TEST(TessaronWatcherHolder, HoldersMayLeaveOrSwitchWhileTheyAreTold)
{
    // Without a table the holder holds the watcher's only reference and drops it inside its own notification.
    auto leaver = std::make_unique<CountingHolder>(nullptr, nullptr);
    leaver->SetTessaronIndex(1);
    TessaronWatcher* watcher = leaver->GetWatcher();
    uint32_t holdersAfterLeaving = 1;
    leaver->onChange = [&]
    {
        leaver->SetTessaronIndex(-1);
        holdersAfterLeaving = watcher->GetNumHolders(); // still there until the call returns
    };
    MapFeed{*watcher}.Node(0, {});
    MapFeed{*watcher}.Load();
    EXPECT_EQ(leaver->changes, 1);
    EXPECT_EQ(holdersAfterLeaving, 0u);
    EXPECT_EQ(leaver->GetWatcher(), nullptr);

    // With a table: one holder destroys another, and two switch to another map and back, which puts each behind
    // the other in the watcher's table; a round still tells everyone once and ends.
    SharedWatcherTable table;
    auto doomed = std::make_unique<CountingHolder>(nullptr, &table);
    CountingHolder killer(nullptr, &table);
    CountingHolder switchers[2] = {{nullptr, &table}, {nullptr, &table}};
    switchers[0].SetTessaronIndex(2);
    killer.SetTessaronIndex(2);
    doomed->SetTessaronIndex(2);
    switchers[1].SetTessaronIndex(2);
    killer.onChange = [&] { doomed.reset(); };
    for (CountingHolder& switcher : switchers)
    {
        switcher.onChange = [&switcher]
        {
            if (switcher.changes > 10)
                return;
            switcher.SetTessaronIndex(3);
            switcher.SetTessaronIndex(2);
        };
    }
    TessaronWatcher* shared = killer.GetWatcher();
    MapFeed{*shared}.Load();
    MapFeed{*shared}.Node(0, {});
    MapFeed{*shared}.EndBatch();
    EXPECT_EQ(doomed, nullptr);
    EXPECT_EQ(killer.changes, 1);
    EXPECT_EQ(switchers[0].changes, 1);
    EXPECT_EQ(switchers[1].changes, 1);
    EXPECT_EQ(shared->GetNumHolders(), 3u);

    // A query applies the pending entries and so tells the holders; when they all let go of a watcher that the
    // table no longer holds, the query still ends on a live watcher.
    table.Clear();
    killer.onChange = [&] { killer.SetTessaronIndex(-1); };
    for (CountingHolder& switcher : switchers)
        switcher.onChange = [&switcher] { switcher.SetTessaronIndex(-1); };
    MapFeed{*shared}.Node(1, {.x = 1});
    int32_t triset = -1;
    EXPECT_EQ(killer.GetTrisetName(Point{0, 0}, 0, triset), "none");
    EXPECT_EQ(killer.GetWatcher(), nullptr);
    EXPECT_EQ(switchers[1].GetWatcher(), nullptr);
}

TEST(TessaronWatcherHolder, WithoutAGatewaySubscribesNowhereAndLogsIt)
{
    const Ref<support::LogCallRecorder> log(new support::LogCallRecorder);
    ASSERT_TRUE(AddLogCallback(log).IsSuccess());
    log->recording = true;
    CountingHolder holder(nullptr, nullptr);
    ::testing::internal::CaptureStdout();
    holder.SetTessaronIndex(7);
    (void)::testing::internal::GetCapturedStdout();
    log->recording = false;
    EXPECT_THAT(log->lines, ElementsAre("TessaronWatcher could not subscribe to nodes of map #7! [Unimplemented]\n",
                                        "TessaronWatcher could not subscribe to links of map #7! [Unimplemented]\n",
                                        "TessaronWatcher could not subscribe to trisets of map #7! [Unimplemented]\n"));
    EXPECT_EQ(holder.GetTessaronIndex(), 7);
    EXPECT_FALSE(holder.IsLoaded());
    holder.SetTessaronIndex(-1);
    EXPECT_EQ(holder.GetMapStatus(), 0u);
    int32_t triset = 4;
    EXPECT_EQ(holder.GetOutputLevel(Point{0, 0}, 0, testing::kOutput, 0, 0, triset), 0.0f);
}

} // namespace
} // namespace zentcommon
