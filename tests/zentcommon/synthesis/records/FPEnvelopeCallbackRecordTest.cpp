/*
 * Checks the level that is computed for a track of a Fernplay deck from the deck's archived
 * message, its time base and a few track points. A rig puts the real gateway between a fake
 * processor and a recording client: the tests serve a deck, pause it at a position, and read the
 * level that reached the client. A missing level means that the track is not playing there. The
 * tests cover the ways an entry can state its level, the time window in which it plays, changes of
 * the deck, and the release of shared watchers.
 */
#include "zentcommon/synthesis/records/FPEnvelopeCallbackRecord.h"

#include "../FakeControlPointProcessor.h"
#include "ostrum/message/ByteBuffer.h"
#include "ostrum/message/ZLibCodec.h"
#include "ostrum/message/ZLibMessages.h"
#include "support/Bytes.h"
#include "support/StatusMatchers.h"
#include "zentcommon/controlpoints/ControlPointKeywords.h"
#include "zentcommon/controlpoints/sets/SingleAddressSet.h"
#include "zentcommon/decks/FernplayGainEnvelope.h"
#include "zentcommon/synthesis/BasicControlPointValueUpdateGateway.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <optional>

namespace zentcommon
{
namespace
{

using support::Bytes;
using support::Hex;
using testing::FakeControlPointProcessor;
using testing::RecordingSubscriber;

constexpr int64_t kSecond = 1000000000;
constexpr int16_t kUnit = 1;
constexpr int16_t kDeck = 2;
constexpr int16_t kFernplay = KeywordToken("Fernplay");

ControlPointAddress LevelOf(int16_t track)
{
    return {kFernplay, KeywordToken("Deck"), KeywordToken("Track"), KeywordToken("Level"), kUnit, kDeck, track};
}
const ControlPointAddress kMedia{kFernplay, KeywordToken("Deck"), KeywordToken("Media"), kUnit, kDeck};
const ControlPointAddress kTimeBase{kFernplay, KeywordToken("Deck"), KeywordToken("TimeBase"), kUnit, kDeck};

// Track points carry the deck inside their last number, unlike the level address, which has a
// component for it. Track 7 of deck 2 becomes 7 + 512 x 2 = 1031.
ControlPointAddress TrackPoint(int16_t point, int16_t track)
{
    return {kFernplay, KeywordToken("Track"), point, kUnit, static_cast<int16_t>(track + 512 * kDeck)};
}

// An entry is matched to its track by this number, not by its place in the deck.
MessageRef Entry(int16_t number)
{
    MessageRef item = ObtainMessage();
    EXPECT_OK(item->AddInt16("fpd_id", number));
    return item;
}

/// A deck as an older processor might write it: each track stores its level in another way.
MessageRef HandWrittenDeck()
{
    MessageRef deck = ObtainMessage(FernplayDeckData::kTypeCode);
    const auto add = [&](const MessageRef& item) { EXPECT_OK(deck->AddMessage("fpd_e", item)); };

    MessageRef linear = Entry(0);
    // A linear gain converts as 10 log10, so 0.5 is expected as about -3.01 dB.
    EXPECT_OK(linear->AddFloat("fpe_gn", 0.5f));
    EXPECT_OK(linear->AddInt64("fpe_frl", 10 * kSecond));
    add(linear);

    MessageRef decibels = Entry(1);
    EXPECT_OK(decibels->AddFloat("fpe_db", -12.0f));
    EXPECT_OK(decibels->AddInt64("fpe_frl", 10 * kSecond));
    // The next two fields accompany the level without altering it: the test still expects exactly
    // -12 dB.
    EXPECT_OK(decibels->AddBool("fpe_usp", true));
    EXPECT_OK(decibels->AddInt8("fpe_chn", 3));
    add(decibels);

    // Unlooped, -60 dB at 0 and 0 dB at 2 s; its length is the file's, which the processor reports.
    MessageRef envelope = Entry(2);
    const Bytes points = Hex("00 01 02000000 0000000000000000 000070c2 0094357700000000 00000000");
    EXPECT_OK(envelope->AddData("fpe_dbe", FernplayGainEnvelope::kTypeCode, points.data(),
                                static_cast<uint32_t>(points.size())));
    add(envelope);

    // Numbered by an int8, as older decks are, and starting 1 s into the deck.
    MessageRef late = ObtainMessage();
    EXPECT_OK(late->AddInt8("fpd_id", 3));
    EXPECT_OK(late->AddFloat("fpe_db", -6.0f));
    // The entry plays from 1 s on, so it is silent at 0.5 s and already heard at 1 s exactly.
    EXPECT_OK(late->AddInt64("fpe_so", kSecond));
    EXPECT_OK(late->AddInt64("fpe_frl", 10 * kSecond));
    add(late);

    MessageRef disabled = Entry(4);
    // An inactive entry gives no level at all, which differs from a level of 0 dB.
    EXPECT_OK(disabled->AddBool("fpe_act", false));
    EXPECT_OK(disabled->AddInt64("fpe_frl", 10 * kSecond));
    add(disabled);

    // With no level field of any kind the track plays at 0 dB.
    MessageRef plain = Entry(5);
    EXPECT_OK(plain->AddInt64("fpe_frl", 10 * kSecond));
    add(plain);

    // 5 s in all: the loop of none has no length.
    MessageRef unlooped = Entry(6);
    // The first element is spelled out as std::pair because the list's type is deduced from it
    // alone; the braced ones then convert to it, so the plain 0 becomes an int64_t as AddInt64
    // needs.
    for (const auto& [key, value] :
         {std::pair{"fpe_frl", 5 * kSecond}, {"fpe_loo", 0}, {"fpe_lsp", 2 * kSecond}, {"fpe_lep", 2 * kSecond}})
        EXPECT_OK(unlooped->AddInt64(key, value));
    add(unlooped);

    // 1 s, a loop of 2 s once, 2 s: 5 s; played twice (as the track's loop count says), 7 s.
    MessageRef looped = Entry(7);
    for (const auto& [key, value] :
         {std::pair{"fpe_frl", 5 * kSecond}, {"fpe_xfd", 0}, {"fpe_lsp", kSecond}, {"fpe_lep", 3 * kSecond}})
        EXPECT_OK(looped->AddInt64(key, value));
    add(looped);
    return deck;
}

// Wraps a deck as a message with the same type code whose only field is the deflated original. The
// entries are therefore invisible until the record has inflated it.
MessageRef Compressed(const Message& inner)
{
    const ByteBufferRef flat = FlattenToByteBuffer(inner);
    ZLibCodec codec(6);
    MessageRef outer = ObtainMessage(inner.what);
    EXPECT_OK(
        outer->AddFlattenable(kCompressedMessageField, codec.Deflate(flat->GetBuffer(), flat->GetNumBytes(), true)));
    return outer;
}

// Connects the real gateway to the fake processor at construction, before any subscription is
// made. The client is declared last because it is built from the gateway's pointer.
struct DeckRecordRig
{
    DeckRecordRig()
    {
        processor->connected = true;
        gateway->UpstreamGatewayConnected();
    }
    // Subscribers are detached while the client and the processor still exist, since members are
    // destroyed only after this body.
    ~DeckRecordRig() { gateway->DetachAllSubscribers(); }

    void Serve(const ControlPointAddress& address, const ControlPointValue& value)
    {
        processor->Change(*gateway, address, value);
        // An answer can cause further subscriptions, which need answers of their own. The limit of
        // ten rounds keeps a record that resubscribes endlessly from hanging the test.
        for (int round = 0; round < 10 && !processor->toAnswer.empty(); ++round)
            processor->Answer(*gateway);
    }
    void ServeDeck(const MessageRef& archive) { Serve(kMedia, ControlPointValue(ConstRef<Message>(archive))); }

    /// A paused deck stands at minus its time base.
    void PauseAt(int64_t position) { Serve(kTimeBase, ControlPointValue(-position)); }

    void Subscribe(const ControlPointAddress& address)
    {
        ASSERT_OK(gateway->AddMixerSubscription(SingleAddressSet(address), &client));
        for (int round = 0; round < 10 && !processor->toAnswer.empty(); ++round)
            processor->Answer(*gateway);
    }

    // Gives nothing both when the client never heard of the track and when it last heard an unset
    // value. A set value must be a float.
    std::optional<float> Level(int16_t track) const
    {
        const ControlPointValue* value = client.Last(LevelOf(track));
        if (!value || value->GetType() == CPV_TYPE_UNSET)
            return std::nullopt;
        EXPECT_EQ(value->GetType(), CPV_TYPE_FLOAT);
        return value->GetFloat();
    }

    SharedWatcherTable& DeckWatchers() { return gateway->GetWatcherTables().GetDeckWatchers(); }

    Ref<FakeControlPointProcessor> processor{new FakeControlPointProcessor};
    Ref<BasicControlPointValueUpdateGateway> gateway{
        new BasicControlPointValueUpdateGateway(nullptr, ControlPointGatewayRef(processor), nullptr)};
    RecordingSubscriber client{gateway.GetItemPointer()};
};

// The assertion ends this helper when only one side has a level, so the dereference below is
// reached only with both present. The calling test continues after such a failure.
void ExpectLevel(const DeckRecordRig& rig, int16_t track, std::optional<float> expected)
{
    const std::optional<float> level = rig.Level(track);
    ASSERT_EQ(level.has_value(), expected.has_value()) << "track " << track;
    if (expected)
    {
        EXPECT_NEAR(*level, *expected, 1e-3f) << "track " << track;
    }
}

TEST(FPEnvelopeCallbackRecord, AHandWrittenDeckPlainOrCompressedGivesEachTrackItsLevel)
{
    for (const bool compressed : {false, true})
    {
        SCOPED_TRACE(compressed ? "compressed" : "plain");
        DeckRecordRig rig;
        // Subscribing before a deck exists makes the later levels depend on the records following
        // their inputs.
        for (int16_t track = 0; track <= 5; ++track)
            rig.Subscribe(LevelOf(track));
        EXPECT_EQ(rig.DeckWatchers().GetCount(), 1u) << "all tracks share the deck's watcher";
        EXPECT_EQ(rig.processor->subscribed.count(kMedia), 1u);
        EXPECT_EQ(rig.processor->subscribed.count(LevelOf(0)), 0u) << "a computed point is not the processor's";

        // The envelope's entry has no length of its own, so these 4 s decide when track 2 stops.
        rig.Serve(TrackPoint(KeywordToken("Duration"), 2), ControlPointValue(int64_t{4 * kSecond}));
        rig.PauseAt(kSecond);
        const MessageRef deck = HandWrittenDeck();
        rig.ServeDeck(compressed ? Compressed(*deck) : deck);

        ExpectLevel(rig, 0, 10.0f * std::log10(0.5f));
        ExpectLevel(rig, 1, -12.0f);
        // At 1 s of 2 s the position is 40 + 720 / 2 = 400, which is -20 dB. Interpolating the
        // decibels directly would give -30 dB.
        ExpectLevel(rig, 2, -20.0f); // halfway from fader position 40 to 760
        ExpectLevel(rig, 3, -6.0f);
        ExpectLevel(rig, 4, std::nullopt);
        ExpectLevel(rig, 5, 0.0f);

        // Past the file's reported length the envelope's track stops; before its start the late one has none.
        rig.PauseAt(4 * kSecond + 1);
        ExpectLevel(rig, 2, std::nullopt);
        rig.PauseAt(kSecond / 2);
        ExpectLevel(rig, 3, std::nullopt);
        ExpectLevel(rig, 1, -12.0f);
    }
}

TEST(FPEnvelopeCallbackRecord, FollowsTheEntrysWindowAndTheDeckState)
{
    DeckRecordRig rig;
    for (const int16_t track : std::initializer_list<int16_t>{1, 6, 7})
        rig.Subscribe(LevelOf(track));
    rig.ServeDeck(HandWrittenDeck());

    const struct
    {
        int16_t track;
        int64_t lastPlayed;
    } windows[] = {{6, 5 * kSecond}, {7, 5 * kSecond}};
    // The end of a window is inclusive: at 5 s the track still has its level, and one nanosecond
    // later it has none.
    for (const auto& window : windows)
    {
        rig.PauseAt(window.lastPlayed);
        ExpectLevel(rig, window.track, 0.0f);
        rig.PauseAt(window.lastPlayed + 1);
        ExpectLevel(rig, window.track, std::nullopt);
    }

    // The track's loop count lengthens the window.
    rig.Serve(TrackPoint(KeywordToken("Loop"), 7), ControlPointValue(int64_t{2}));
    // The deck is not served again, so the new loop count alone must make the record work out its
    // window anew.
    rig.PauseAt(7 * kSecond);
    ExpectLevel(rig, 7, 0.0f);
    rig.PauseAt(7 * kSecond + 1);
    ExpectLevel(rig, 7, std::nullopt);

    rig.PauseAt(kSecond);
    ExpectLevel(rig, 1, -12.0f);
    MessageRef disabled = HandWrittenDeck();
    // This switch belongs to the whole deck and silences entries that are themselves active.
    ASSERT_OK(disabled->AddBool("fpd_enb", false));
    rig.ServeDeck(disabled);
    ExpectLevel(rig, 1, std::nullopt);
    rig.ServeDeck(ObtainMessage(FernplayDeckData::kTypeCode)); // a deck without entries
    ExpectLevel(rig, 1, std::nullopt);
    // Restoring a valid deck proves that the record recovers, and that the missing levels around
    // it are new results rather than leftovers.
    rig.ServeDeck(HandWrittenDeck());
    ExpectLevel(rig, 1, -12.0f);
    rig.ServeDeck(Compressed(*HandWrittenDeck())); // the same deck: the same level
    ExpectLevel(rig, 1, -12.0f);
    rig.Serve(kMedia, ControlPointValue(int32_t{3})); // a value that is no deck
    ExpectLevel(rig, 1, std::nullopt);

    // The deck's play offset moves every entry.
    MessageRef offset = HandWrittenDeck();
    ASSERT_OK(offset->AddInt64("fpd_off", 20 * kSecond));
    rig.ServeDeck(offset);
    // The deck still stands at 1 s, while the entry now plays from 20 s to 30 s; 21 s is the same
    // place within it as 1 s was before.
    ExpectLevel(rig, 1, std::nullopt);
    rig.PauseAt(21 * kSecond);
    ExpectLevel(rig, 1, -12.0f);
}

TEST(FPEnvelopeCallbackRecord, AnEndlessEntryThatStartedLongAgoStillPlays)
{
    DeckRecordRig rig;
    rig.Subscribe(LevelOf(0));
    MessageRef deck = ObtainMessage(FernplayDeckData::kTypeCode);
    MessageRef endless = Entry(0);
    // The time since the start, 1 s - INT64_MIN, does not fit in int64_t, so a plain subtraction
    // would overflow. The loop count of -1 repeats without end, hence the track must still play,
    // at 0 dB for want of a level field.
    for (const auto& [key, value] :
         {std::pair{"fpe_so", INT64_MIN}, {"fpe_frl", 10 * kSecond}, {"fpe_loo", -1}, {"fpe_lep", kSecond}})
        EXPECT_OK(endless->AddInt64(key, value));
    ASSERT_OK(deck->AddMessage("fpd_e", endless));
    rig.ServeDeck(deck);
    rig.PauseAt(kSecond);
    ExpectLevel(rig, 0, 0.0f);
}

TEST(FPEnvelopeCallbackRecord, LeavesNoWatcherOrSubscriptionBehind)
{
    DeckRecordRig rig;
    rig.Subscribe(LevelOf(0));
    rig.Subscribe(LevelOf(1));
    EXPECT_NE(dynamic_cast<const FPEnvelopeCallbackRecord*>(rig.gateway->GetRecord(LevelOf(0))), nullptr);
    ASSERT_EQ(rig.DeckWatchers().GetCount(), 1u);
    // Track 1 still needs the shared watcher, so removing track 0 must leave it in place; only the
    // last track's removal may end it.
    ASSERT_OK(rig.gateway->RemoveMixerSubscription(SingleAddressSet(LevelOf(0)), &rig.client));
    EXPECT_EQ(rig.DeckWatchers().GetCount(), 1u);
    ASSERT_OK(rig.gateway->RemoveMixerSubscription(SingleAddressSet(LevelOf(1)), &rig.client));
    EXPECT_TRUE(rig.DeckWatchers().IsEmpty()) << "a deck watcher goes at once";
    // The subscriptions that the records made upstream for their inputs must go too, the deck's as
    // well as the track's.
    EXPECT_EQ(rig.processor->subscribed.count(kMedia), 0u);
    EXPECT_EQ(rig.processor->subscribed.count(kTimeBase), 0u);
    EXPECT_EQ(rig.processor->subscribed.count(TrackPoint(KeywordToken("Loop"), 1)), 0u);
}

} // namespace
} // namespace zentcommon
