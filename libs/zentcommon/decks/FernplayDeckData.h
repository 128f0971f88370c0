#pragma once

#include "ostrum/base/Status.h"
#include "ostrum/containers/Hashtable.h"
#include "ostrum/message/Message.h"
#include "ostrum/text/String.h"
#include "zentcommon/UsingOstrum.h"
#include "zentcommon/controlpoints/IndexRangeSet.h"
#include "zentcommon/decks/AutoSelectState.h"
#include "zentcommon/decks/FernplayDeckEntry.h"
#include "zentcommon/decks/SubcueData.h"

#include <cstdint>

/// The settings of one deck of a playback unit, as the processor publishes them in the deck's media control point:
/// an archived Message of what code 3 with the deck's own "fpd_" fields, the units and decks it applies to (raw
/// index-range bytes), its numbered entries (nested "fpd_e" Messages, each with its number in "fpd_id") and an
/// auto-select state. A field is written only when it differs from its default, in a fixed order that is part of
/// the stored bytes; a missing field, or one of another type, reads as the default.
///
/// Used as a value: copies share the entries, which never change once read. Dispatch thread; no locks.
namespace zentcommon
{

class FernplayDeckData final : public SubcueData, public AutoSelectState
{
public:
    static constexpr uint32_t kTypeCode = 3;

    /// What the deck does when it is recalled, and when it completes.
    static constexpr int32_t kPlayFromTop = 6;
    static constexpr int32_t kStop = 0;

    bool deckEnabled = true;
    int32_t onRecall = kPlayFromTop;
    int32_t onComplete = kStop;
    int32_t onTimeCodeComplete = 0;
    String onCompleteCommand; ///< a sub-cue command text
    int64_t playOffset = 0;   ///< added to every entry's play-at time
    int64_t rof = 0;
    bool sen = false;
    int64_t stm = 0;
    bool cdd = false;
    bool gnu = false;
    String key;
    float trim = 0.0f;
    int32_t fadeTimeMicros = 0;
    IndexRangeSet units; ///< empty when built; 0-0 when an archive holds none
    IndexRangeSet decks;
    Hashtable<int16_t, FernplayDeckEntryRef> entries; ///< by entry number, in archive order

    FernplayDeckData() = default;
    FernplayDeckData(const FernplayDeckData&) = default;
    FernplayDeckData& operator=(const FernplayDeckData&) = default;

    uint32_t TypeCode() const override { return kTypeCode; }
    uint32_t CalculateChecksum() const override;

    /// "Type Mismatch", the deck unchanged, for another what code. Otherwise the entries are rebuilt and every field
    /// read; only the auto-select state's result counts after that.
    [[nodiscard]] status_t SetFromArchive(const Message& archive, uint32_t flags) override;

    /// The first failing add; "Out of Memory" for an entry that cannot be archived, "Logic Error" when the entries
    /// cannot be copied for sorting.
    [[nodiscard]] status_t SaveToArchive(Message& archive, uint32_t flags) const override;

    /// A line of the deck's settings, then one line per entry.
    String ToString() const override;

    /// The deck derives everything when asked, so it keeps nothing to drop.
    void ClearCaches() override {}

    /// The numbers named by the on-complete command and by the file names of the enabled command entries.
    SubcueReferences GetSubcueReferences() const override;

    /// The entry of that number, or a null reference.
    const FernplayDeckEntryRef& GetEntry(int16_t number) const { return entries.ValueOrDefault(number); }

    static String GetRecallActionLabel(int32_t action);
    static String GetCompleteActionLabel(int32_t action);
};

} // namespace zentcommon
