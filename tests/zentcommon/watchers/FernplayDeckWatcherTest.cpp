/*
 * Drives the deck watcher through a basic gateway fed by a fake processor. A holder asks for a
 * unit and deck pair, the table finds or builds the watcher for it, and a value sent by the
 * processor passes through the gateway to the watcher, which reads the deck and then tells its
 * holders. The holders use a table that comes from the rig's gateway, so the rig is declared
 * before them and destroyed after them.
 */
#include "zentcommon/watchers/FernplayDeckWatcher.h"

#include "../synthesis/FakeControlPointProcessor.h"
#include "ostrum/message/ByteBuffer.h"
#include "ostrum/message/ZLibCodec.h"
#include "ostrum/message/ZLibMessages.h"
#include "support/StatusMatchers.h"
#include "zentcommon/controlpoints/ControlPointKeywords.h"
#include "zentcommon/controlpoints/sets/SingleAddressSet.h"
#include "zentcommon/synthesis/BasicControlPointValueUpdateGateway.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace zentcommon
{
namespace
{

using testing::FakeControlPointProcessor;
using testing::RecordingSubscriber;

// The three keywords fill places 0 to 2, the unit place 3 and the deck place 4, so place 5 is free
// for the test that needs a longer address.
ControlPointAddress MediaOf(int16_t unit, int16_t deck)
{
    return {KeywordToken("Fernplay"), KeywordToken("Deck"), KeywordToken("Media"), unit, deck};
}

/// A deck of one entry, numbered `entry`.
MessageRef DeckArchive(int16_t entry)
{
    MessageRef archive = ObtainMessage(FernplayDeckData::kTypeCode);
    MessageRef item = ObtainMessage();
    EXPECT_OK(item->AddInt16("fpd_id", entry));
    EXPECT_OK(archive->AddMessage("fpd_e", item));
    return archive;
}

// The whole inner message is flattened and deflated into one field, and the outer message repeats
// its type code. The watcher must read the result just as it reads the plain archive.
MessageRef Compressed(const Message& inner)
{
    const ByteBufferRef flat = FlattenToByteBuffer(inner);
    ZLibCodec codec(6);
    MessageRef outer = ObtainMessage(inner.what);
    EXPECT_OK(
        outer->AddFlattenable(kCompressedMessageField, codec.Deflate(flat->GetBuffer(), flat->GetNumBytes(), true)));
    return outer;
}

ControlPointValue DeckValue(const MessageRef& archive)
{
    return ControlPointValue(ConstRef<Message>(archive));
}

// Counts its notifications, then runs an optional hook in the middle of the round.
class CountingHolder : public FernplayDeckWatcherHolder
{
public:
    using FernplayDeckWatcherHolder::FernplayDeckWatcherHolder;

    void DeckChanged() override
    {
        ++changes;
        // The hook is copied to the stack because it may destroy this holder, and onChange with
        // it, while it runs. For the same reason the count goes up first and nothing touches a
        // member after the call.
        if (const std::function<void()> run = onChange)
            run();
    }

    int changes = 0;
    std::function<void()> onChange;
};

/// A processor and a basic gateway; the processor sends the media points of its decks.
struct DeckRig
{
    DeckRig()
    {
        processor->connected = true;
        gateway->UpstreamGatewayConnected();
    }
    // Runs before the members are released, so the subscribers are detached while gateway and
    // processor both still exist.
    ~DeckRig() { gateway->DetachAllSubscribers(); }

    SharedWatcherTable& Watchers() { return gateway->GetWatcherTables().GetDeckWatchers(); }
    bool Subscribed(int16_t unit, int16_t deck) const { return processor->subscribed.count(MediaOf(unit, deck)) == 1; }
    void Send(int16_t unit, int16_t deck, const ControlPointValue& value)
    {
        processor->Change(*gateway, MediaOf(unit, deck), value);
    }

    // Members are initialised in the order of their declaration, and the gateway's initialiser
    // uses the processor, so the processor has to stay first.
    Ref<FakeControlPointProcessor> processor{new FakeControlPointProcessor};
    Ref<BasicControlPointValueUpdateGateway> gateway{
        new BasicControlPointValueUpdateGateway(nullptr, ControlPointGatewayRef(processor), nullptr)};
};

TEST(FernplayDeckWatcher, HoldersShareOneWatcherThatGoesWithTheLastOfThem)
{
    DeckRig rig;
    CountingHolder a(&rig.Watchers());
    CountingHolder b(&rig.Watchers());
    a.SetDeck(1, 2, rig.gateway.GetItemPointer());
    b.SetDeck(1, 2, rig.gateway.GetItemPointer());
    ASSERT_NE(a.GetWatcher(), nullptr);
    EXPECT_EQ(a.GetWatcher(), b.GetWatcher());
    EXPECT_EQ(rig.Watchers().GetCount(), 1u);
    EXPECT_EQ(rig.processor->numSubscriptionMessages, 1);
    EXPECT_TRUE(rig.Subscribed(1, 2));
    EXPECT_FALSE(a.HasDeckData());

    rig.Send(1, 2, DeckValue(DeckArchive(4)));
    EXPECT_EQ(a.changes, 1);
    EXPECT_EQ(b.changes, 1);
    EXPECT_TRUE(b.HasDeckData());
    EXPECT_TRUE(a.GetDeckData().GetEntry(4));

    a.SetDeck(1, 2, nullptr);
    EXPECT_EQ(a.changes, 1) << "the same pair changes nothing";
    // One negative index is enough to let go of the watcher. It stays in the table because b still
    // holds it.
    a.SetDeck(-1, 2, nullptr);
    EXPECT_EQ(a.GetWatcher(), nullptr);
    EXPECT_EQ(a.GetUnitIndex(), -1);
    EXPECT_TRUE(a.GetDeckData().entries.IsEmpty()) << "without a watcher, the shared default deck";
    EXPECT_EQ(rig.Watchers().GetCount(), 1u);

    b.SetDeck(-1, -1, nullptr);
    EXPECT_TRUE(rig.Watchers().IsEmpty()) << "a deck watcher goes at once";
    EXPECT_FALSE(rig.Subscribed(1, 2));

    CountingHolder c(&rig.Watchers());
    c.SetDeck(1, 2, rig.gateway.GetItemPointer());
    EXPECT_TRUE(rig.Subscribed(1, 2)) << "a fresh watcher subscribes again";
    EXPECT_EQ(c.GetDeckIndex(), 2);

    // Without a table a holder's watcher is its own.
    CountingHolder loner(nullptr);
    loner.SetDeck(1, 2, rig.gateway.GetItemPointer());
    ASSERT_NE(loner.GetWatcher(), nullptr);
    EXPECT_NE(loner.GetWatcher(), c.GetWatcher());
    EXPECT_EQ(rig.Watchers().GetCount(), 1u);
}

TEST(FernplayDeckWatcher, AValueThatIsNoDeckGivesTheDefaultDeckWithDataAndOneNotification)
{
    MessageRef wrongWhat = DeckArchive(1);
    wrongWhat->what = 4;
    MessageRef badBlock = ObtainMessage(FernplayDeckData::kTypeCode);
    const uint8_t garbage[] = {'z', 'l', 'i', 'c', 9, 0, 0, 0, 1, 2, 3};
    ASSERT_OK(badBlock->AddFlattenable(kCompressedMessageField, ObtainByteBuffer(sizeof garbage, garbage)));
    // An integer, a deck under a wrong type code, a compressed field that yields no deck, and an
    // empty value.
    const ControlPointValue bad[] = {ControlPointValue(int32_t{5}), DeckValue(wrongWhat), DeckValue(badBlock),
                                     ControlPointValue()};
    for (const ControlPointValue& value : bad)
    {
        DeckRig rig;
        CountingHolder holder(&rig.Watchers());
        holder.SetDeck(0, 0, rig.gateway.GetItemPointer());
        // A good deck goes first, so the empty deck afterwards proves that the old one was
        // replaced. It also accounts for the first of the two notifications.
        rig.Send(0, 0, DeckValue(Compressed(*DeckArchive(3))));
        ASSERT_TRUE(holder.GetDeckData().GetEntry(3)) << "a compressed deck reads as the plain one";
        rig.Send(0, 0, value);
        // The flag says that a value came, not that it could be read.
        EXPECT_TRUE(holder.HasDeckData());
        EXPECT_TRUE(holder.GetDeckData().entries.IsEmpty());
        EXPECT_EQ(holder.GetDeckData().CalculateChecksum(), FernplayDeckData().CalculateChecksum());
        EXPECT_EQ(holder.changes, 2);
    }
}

TEST(FernplayDeckWatcher, AConnectionChangeForgetsTheDeckWithoutTellingAndOtherAddressesAreIgnored)
{
    DeckRig rig;
    CountingHolder holder(&rig.Watchers());
    holder.SetDeck(3, 1, rig.gateway.GetItemPointer());
    rig.Send(3, 1, DeckValue(DeckArchive(2)));
    ASSERT_EQ(holder.changes, 1);

    FernplayDeckWatcher& watcher = *holder.GetWatcher();
    ControlPointAddress longer = MediaOf(3, 1);
    longer[5] = 1;
    // Wrong deck, wrong unit, and the right pair with one place too many. The calls go straight to
    // the watcher, past the gateway, so its own address check has to refuse them; if one got
    // through, the count would be 2 and entry 9 would replace entry 2.
    for (const ControlPointAddress& other : {MediaOf(3, 2), MediaOf(2, 1), longer})
        watcher.ControlPointValueUpdated(other, DeckValue(DeckArchive(9)));
    EXPECT_EQ(holder.changes, 1);
    EXPECT_TRUE(holder.GetDeckData().GetEntry(2));

    watcher.MixerGatewayConnectionStateChanged();
    EXPECT_FALSE(holder.HasDeckData());
    EXPECT_TRUE(holder.GetDeckData().entries.IsEmpty());
    EXPECT_EQ(holder.changes, 1) << "the change itself tells nobody";

    // Through the gateway, which unsets its values first: the deck is the default and counts as not loaded.
    rig.Send(3, 1, DeckValue(DeckArchive(2)));
    rig.processor->connected = false;
    rig.gateway->UpstreamGatewayDisconnected();
    // An empty value alone would leave this true, as the test of unreadable values shows, so the
    // false comes from the connection change.
    EXPECT_FALSE(holder.HasDeckData());
    EXPECT_TRUE(holder.GetDeckData().entries.IsEmpty());
}

TEST(FernplayDeckWatcher, HoldersMayLeaveSwitchOrGoInsideTheirNotification)
{
    DeckRig rig;
    auto* gateway = rig.gateway.GetItemPointer();

    // Both leave, the last one taking the watcher's last reference with it.
    CountingHolder a(&rig.Watchers());
    CountingHolder b(&rig.Watchers());
    a.SetDeck(1, 1, gateway);
    b.SetDeck(1, 1, gateway);
    a.onChange = [&] { a.SetDeck(-1, -1, nullptr); };
    b.onChange = [&] { b.SetDeck(-1, -1, nullptr); };
    rig.Send(1, 1, DeckValue(DeckArchive(1)));
    EXPECT_EQ(a.changes + b.changes, 2);
    EXPECT_TRUE(rig.Watchers().IsEmpty());

    // A holder destroyed inside its call, and one that leaves and comes back: each is told once.
    auto doomed = std::make_unique<CountingHolder>(&rig.Watchers());
    CountingHolder returning(&rig.Watchers());
    doomed->SetDeck(1, 1, gateway);
    returning.SetDeck(1, 1, gateway);
    // reset() clears the pointer before it deletes the holder, and the closure that is running is
    // the copy made in DeckChanged, so it outlives the holder's own.
    doomed->onChange = [&] { doomed.reset(); };
    returning.onChange = [&]
    {
        // Coming back attaches the holder anew while the round is still under way. If newcomers
        // were told in the same round, this hook could run without end.
        returning.SetDeck(1, 7, gateway);
        returning.SetDeck(1, 1, gateway);
    };
    rig.Send(1, 1, DeckValue(DeckArchive(1)));
    EXPECT_EQ(doomed, nullptr);
    EXPECT_EQ(returning.changes, 1);
    EXPECT_TRUE(returning.HasDeckData());
    returning.onChange = nullptr;
    rig.Send(1, 1, DeckValue(DeckArchive(1)));
    // A holder attached twice by its return would bring the count to 3.
    EXPECT_EQ(returning.changes, 2);
}

TEST(FernplayDeckWatcher, ADeckWhoseValueIsAlreadyHeldIsReadWhileTheWatcherIsBuilt)
{
    DeckRig rig;
    RecordingSubscriber other(rig.gateway.GetItemPointer());
    ASSERT_OK(rig.gateway->AddMixerSubscription(SingleAddressSet(MediaOf(2, 5)), &other));
    rig.Send(2, 5, DeckValue(DeckArchive(6)));
    ASSERT_EQ(other.numUpdates, 1);

    CountingHolder holder(&rig.Watchers());
    holder.SetDeck(2, 5, rig.gateway.GetItemPointer());
    // A holder has to look at HasDeckData after SetDeck and cannot just wait for a notification.
    EXPECT_TRUE(holder.HasDeckData());
    EXPECT_TRUE(holder.GetDeckData().GetEntry(6));
    EXPECT_EQ(holder.changes, 0) << "it attached after the value arrived";
}

} // namespace
} // namespace zentcommon
