/*
 * Publishes the gain of a deck entry's envelope at the deck's current position, and an unset value
 * while the entry is not playing. Deck data comes from the deck watcher, and position, track
 * duration and loop count come from three subscribed points. GetRelativePosition turns these into
 * a time since the entry's start, or -1, and that result decides whether CalculateValue may run.
 * Times use saturating arithmetic because INT64_MAX serves as a marker for endless or unknown.
 */
#include "zentcommon/synthesis/records/FPEnvelopeCallbackRecord.h"

#include "ostrum/base/Arithmetic.h"
#include "zentcommon/controlpoints/ControlPointKeywords.h"
#include "zentcommon/controlpoints/sets/ListAddressSet.h"
#include "zentcommon/decks/FernplayGainEnvelope.h"

#include <algorithm>

namespace zentcommon
{

namespace
{

// The first index applies to the addresses of the input points, the other three to the record's
// own address.
constexpr size_t kPointComponent = 2;
constexpr size_t kUnitComponent = 4;
constexpr size_t kDeckComponent = 5;
constexpr size_t kTrackComponent = 6;

/// Tracks are numbered across the decks of a unit, 512 to a deck.
constexpr int32_t kTracksPerDeck = 512;

/// Where on the deck's timeline an entry plays: from `start` up to and including `end` (INT64_MAX: for ever).
struct EntryWindow
{
    int64_t start = 0;
    int64_t end = 0;
};

/// How far the file offset moves the end of a file-length entry forward: an offset past the loop counts the passes
/// it skips.
int64_t SkippedLength(const FernplayDeckEntry& entry, int64_t loops, int64_t loopStart, int64_t loopEnd)
{
    const int64_t skip = entry.fileOffset;
    // An entry with a play length of its own keeps its end whatever the offset. For a file-length
    // entry, an offset that does not reach past the loop's start counts in full.
    if (entry.playLength >= 0 || loopStart >= skip)
        return entry.playLength >= 0 ? 0 : skip;
    if (loopStart >= loopEnd)
        return 0;
    const int64_t loopLength = loopEnd - loopStart;
    const int64_t passes = entry.loopEnd < 0 ? loops : 1;
    // True when the offset lies beyond the loop's end. For a loop from 10 to 50 and an offset of
    // 100, one pass gives skippedTo 50 and a result of 100, while a loop count of 0 gives 60.
    if (loopLength < SaturatingSubtract(skip, loopStart))
    {
        const int64_t skippedTo =
            loops <= 0 ? loopStart : SaturatingAdd(loopStart, SaturatingMultiply(passes, loopLength));
        return SaturatingSubtract(SaturatingSubtract(SaturatingAdd(skip, skippedTo), loopStart), loopLength);
    }
    return loops <= 0 ? loopStart
                      : SaturatingAdd(loopStart, SaturatingMultiply(passes, SaturatingSubtract(skip, loopStart)));
}

int64_t PlayedLength(const FernplayDeckEntry& entry, int64_t loops, int64_t trackDuration)
{
    const int64_t length = entry.playLength >= 0 ? entry.playLength : trackDuration;
    if (length == INT64_MAX)
        return INT64_MAX;
    // An unknown track duration is -1 and ends here for a file-length entry. The test also has to
    // precede the clamps below, which need a lower bound no greater than the upper one.
    if (length < 0)
        return 0;
    const int64_t loopStart = std::clamp<int64_t>(entry.loopStart, 0, length);
    const int64_t loopEnd = entry.loopEnd < 0 ? length : std::clamp<int64_t>(entry.loopEnd, loopStart, length);
    // Endless loops leave here, so SkippedLength does its loop arithmetic only with counts of 0 or
    // more.
    if (loops < 0 && loopStart < loopEnd)
        return INT64_MAX;
    // The length is split into the parts before, inside and after the loop: a length of 100 with a
    // loop from 20 to 60 passes 20, 40 and 40.
    const int64_t total =
        ComputePlayedDuration(loopStart, entry.crossfade, loops, loopEnd - loopStart, length - loopEnd);
    return std::max<int64_t>(SaturatingSubtract(total, SkippedLength(entry, loops, loopStart, loopEnd)), 0);
}

EntryWindow WindowOf(const FernplayDeckEntry& entry, int64_t deckOffset, int64_t trackLoop, int64_t trackDuration)
{
    // The track's loop count, when the processor reports one, changes only the window; the envelope keeps the
    // entry's.
    const int64_t loops = trackLoop != INT64_MAX ? trackLoop : entry.loops;
    const int64_t start = SaturatingAdd(entry.playAt, deckOffset);
    const int64_t length = PlayedLength(entry, loops, trackDuration);
    // An endless length is kept apart from the sum, since a negative start added to INT64_MAX
    // would give a finite end.
    return {start, length == INT64_MAX ? INT64_MAX : SaturatingAdd(start, length)};
}

} // namespace

FPEnvelopeCallbackRecord::FPEnvelopeCallbackRecord(SharedWatcherTable* deckWatchers) : mDeck(deckWatchers, this) {}

void FPEnvelopeCallbackRecord::SetupCallback(IControlPointValueUpdateGateway* gateway,
                                             const ControlPointAddress& address)
{
    SyntheticCallbackRecord::SetupCallback(gateway, address);
    mTrack = address[kTrackComponent];
    mDeck.SetDeck(address[kUnitComponent], address[kDeckComponent], gateway);

    const int16_t unit = mDeck.GetUnitIndex();
    const int16_t deck = mDeck.GetDeckIndex();
    // Track 3 of deck 1 becomes 515. The sum is made in 32 bits and then saturated, because from
    // deck 64 on it exceeds what an address component can hold.
    const auto track = SaturatingCast<int16_t>(int32_t{mTrack} + kTracksPerDeck * int32_t{deck});
    const int16_t fernplay = KeywordToken("Fernplay");
    const ListAddressSet inputs{
        {fernplay, KeywordToken("Deck"), KeywordToken("Position"), unit, deck},
        {fernplay, KeywordToken("Track"), KeywordToken("Duration"), unit, track},
        {fernplay, KeywordToken("Track"), KeywordToken("Loop"), unit, track},
    };
    (void)GetGateway().AddMixerSubscription(inputs, this);
}

void FPEnvelopeCallbackRecord::TeardownCallback()
{
    mDeck.SetDeck(-1, -1, nullptr);
    mTrack = -1;
    // INT64_MAX marks the position as unknown, so the record stays unset after a new set-up until
    // a position arrives. For the loop count the same value means that the entry's own count
    // applies.
    mDeckPosition = INT64_MAX;
    mTrackLoop = INT64_MAX;
    mTrackDuration = -1;
    SyntheticCallbackRecord::TeardownCallback();
}

void FPEnvelopeCallbackRecord::DeckChanged()
{
    RecalculateHoldingReference();
}

void FPEnvelopeCallbackRecord::ControlPointValueUpdated(const ControlPointAddress& address,
                                                        const ControlPointValue& value)
{
    const int16_t point = address[kPointComponent];
    if (point == KeywordToken("Loop"))
        mTrackLoop = value.GetInt64(INT64_MAX);
    else if (point == KeywordToken("Position"))
        mDeckPosition = value.GetInt64(INT64_MAX);
    else if (point == KeywordToken("Duration"))
        mTrackDuration = value.GetInt64(-1);
    else
        return;
    RequestReschedule();
}

int64_t FPEnvelopeCallbackRecord::GetRelativePosition() const
{
    if (!mDeck.HasDeckData() || mDeckPosition == INT64_MAX)
        return -1;
    const FernplayDeckData& deck = mDeck.GetDeckData();
    // Each failed condition gives -1, which cannot be mistaken for a position, as a time inside
    // the window is never negative.
    if (!deck.deckEnabled || deck.entries.IsEmpty())
        return -1;
    const FernplayDeckEntryRef& entry = deck.GetEntry(mTrack);
    if (!entry || !entry->enabled)
        return -1;
    const EntryWindow window = WindowOf(*entry, deck.playOffset, mTrackLoop, mTrackDuration);
    if (mDeckPosition < window.start || mDeckPosition > window.end)
        return -1;
    // An entry may start long before time 0: its time since then saturates.
    return SaturatingSubtract(mDeckPosition, window.start);
}

bool FPEnvelopeCallbackRecord::IsValueCalculable() const
{
    return GetRelativePosition() >= 0;
}

void FPEnvelopeCallbackRecord::RecalculateValue()
{
    // The override exists so that leaving the window replaces the last gain with an unset value.
    // The base recalculation is not run on that path, so the dirty mark is cleared here.
    if (IsValueCalculable())
    {
        SyntheticCallbackRecord::RecalculateValue();
        return;
    }
    SetDirty(false);
    SetCallbackValue(ControlPointValue());
}

void FPEnvelopeCallbackRecord::CalculateValue(ControlPointValue& value)
{
    const int64_t position = GetRelativePosition();
    // Relies on IsValueCalculable() having held for the current state: the deck data and the entry
    // are used without another test.
    const FernplayDeckEntryRef& entry = mDeck.GetDeckData().GetEntry(mTrack);
    const FernplayGainEnvelopeRef envelope = entry->envelopes ? entry->envelopes->GetEnvelope(0) : nullptr;
    float gain = 0.0f;
    // A constant envelope delivers its gain through the out parameter and needs no iterator.
    // Without an envelope the gain stays 0.
    if (envelope && !envelope->IsConstant(true, &gain))
        gain = FernplayGainEnvelopeIterator(*envelope, position, *entry, mTrackDuration).GetGain();
    value.SetFloat(FiniteGain(gain));
}

} // namespace zentcommon
