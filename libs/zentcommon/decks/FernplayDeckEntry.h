#pragma once

#include "ostrum/base/Status.h"
#include "ostrum/containers/Hashtable.h"
#include "ostrum/containers/Queue.h"
#include "ostrum/containers/Ref.h"
#include "ostrum/containers/RefCountable.h"
#include "ostrum/message/Message.h"
#include "ostrum/text/String.h"
#include "zentcommon/UsingOstrum.h"
#include "zentcommon/decks/FernplayGainEnvelope.h"

#include <cstdint>

/// One entry of a deck: a file to play back, a recording to make, a test signal or other generator, or a command
/// text, placed on the deck's timeline. It travels as a Message of "fpe_" fields nested in the deck's archive; a field
/// is written only when it differs from its default, and a missing field, or one of another type, reads as the
/// default. Levels were once stored as plain gains ("fpe_gn" linear, "fpe_db" in dB) and the sends mode as a bool
/// ("fpe_usp"); these still read, and are never written.
///
/// Times are int64 nanoseconds. Built by the deck's reader on the dispatch thread, then shared unchanged by copies of
/// the deck.
namespace zentcommon
{

/// What an entry does.
enum class DeckEntryKind : uint8_t
{
    kPlayback = 0,
    kRecord = 1,
    kCommand = 9, ///< its file name is a sub-cue command text
};

class FernplayDeckEntry : public RefCountable
{
public:
    static constexpr int64_t kDefaultCrossfade = 10000000;

    bool enabled = true;
    uint8_t kind = 0;
    uint8_t fileFormat = 2;
    uint8_t sampleFormat = 0;
    int32_t sendsMode = 0;
    Queue<int16_t> sendChannels; ///< counted from 0
    String fileName;
    int64_t playAt = 0;      ///< start on the deck's timeline
    int64_t fileOffset = 0;  ///< where in the file playing starts
    int64_t playLength = -1; ///< negative: the file's length
    int64_t loops = 1;       ///< negative: for ever
    int64_t loopStart = 0;
    int64_t loopEnd = -1;                  ///< negative: the end of the file
    int64_t crossfade = kDefaultCrossfade; ///< between loop passes
    int64_t lengthHint = -1;               ///< negative: none
    int32_t fadeSpliceFlags = 0;           ///< bits 0 and 1
    int32_t color = 0;                     ///< red, green, blue, alpha from the top byte down
    float thm = 1.0f;
    Hashtable<uint8_t, String> digitKeyedTexts; ///< in ascending key order
    FernplayGainEnvelopeListRef envelopes;      ///< may be null

    FernplayDeckEntry() = default;
    FernplayDeckEntry(const FernplayDeckEntry&) = delete;
    FernplayDeckEntry& operator=(const FernplayDeckEntry&) = delete;

    /// Every field back to its default; the envelopes go.
    void Reset();

    /// Resets, then reads the fields. "Out of Memory" (after the warning) only when the envelopes cannot be
    /// allocated; the fields read before stay. An envelope item that does not read is logged and dropped.
    [[nodiscard]] status_t SetFromArchive(const Message& archive);

    /// Adds the fields that differ from their defaults; the first failure in field order.
    [[nodiscard]] status_t SaveToArchive(Message& archive) const;

    uint32_t CalculateChecksum() const;

    /// One line: "Enabled=1 Type=Playback Sends=p FileName=[] Level=() PlayAt=...", times as nanosecond SMPTE text.
    String ToString() const;

    /// "Playback", "Record WAV 24bit", "Sine Wave", ...; "???" for a kind without a label.
    String GetKindLabel() const;
};

using FernplayDeckEntryRef = Ref<FernplayDeckEntry>;

/// How long an entry plays: a lead-in, `loops` passes of the loop that overlap by the crossfade, and a tail. An
/// endless loop plays for ever (INT64_MAX) when it has a length; without a loop pass the crossfade joins lead-in and
/// tail. Halves truncate toward zero; every sum and product saturates, and the result is never negative.
int64_t ComputePlayedDuration(int64_t leadIn, int64_t crossfade, int64_t loops, int64_t loopLength, int64_t tail);

} // namespace zentcommon
