#include "zentcommon/decks/FernplayDeckData.h"

#include "ostrum/base/Assert.h"
#include "ostrum/base/ByteWriter.h"
#include "ostrum/message/ByteBuffer.h"
#include "ostrum/text/FormatText.h"
#include "zentcommon/database/BalanceBrackets.h"
#include "zentcommon/decks/DeckArchiveFields.h"
#include "zentcommon/display/TimeCodeDisplayNormalizers.h"

#include <new>

namespace zentcommon
{

namespace
{

constexpr const char* kUnitsField = "fpd_uni";
constexpr const char* kDecksField = "fpd_dek";
constexpr const char* kEntriesField = "fpd_e";
constexpr const char* kEntryNumberField = "fpd_id";
constexpr uint32_t kTimeFormat = 2;
constexpr uint32_t kMaxScalarFields = 16;

constexpr const char* kRecallActionLabels[] = {"Continue", "Stop",      "Play",        "PlayNow",
                                               "Record",   "RecordNow", "PlayFromTop", "RecordFromTop"};
constexpr const char* kCompleteActionLabels[] = {"Stop",     "Pause",     "ClearDeck",      "DisableDeck",
                                                 "Continue", "ResetDeck", "ContinueFromTop"};
constexpr const char* kTimeCodeCompleteLabels[] = {"Continue", "Rewind"};

template <size_t N>
String LabelOf(const char* const (&labels)[N], int32_t value)
{
    return String(value >= 0 && static_cast<size_t>(value) < N ? labels[value] : "???");
}

/// The scalar fields in writing order, with their defaults.
template <typename Deck, typename Visit>
void VisitScalarFields(Deck& d, Visit&& visit)
{
    visit("fpd_fad", d.fadeTimeMicros, int32_t{0});
    visit("fpd_trm", d.trim, 0.0f);
    visit("fpd_key", d.key, String());
    visit("fpd_gnu", d.gnu, false);
    visit("fpd_cdd", d.cdd, false);
    visit("fpd_stm", d.stm, int64_t{0});
    visit("fpd_sen", d.sen, false);
    visit("fpd_rof", d.rof, int64_t{0});
    visit("fpd_off", d.playOffset, int64_t{0});
    visit("fpd_cc", d.onCompleteCommand, String());
    visit("fpd_tca", d.onTimeCodeComplete, int32_t{0});
    visit("fpd_ca", d.onComplete, FernplayDeckData::kStop);
    visit("fpd_ra", d.onRecall, FernplayDeckData::kPlayFromTop);
    visit("fpd_enb", d.deckEnabled, true);
}

/// False when the field holds no raw item or its bytes are no range set.
bool ReadRanges(const Message& archive, const char* field, IndexRangeSet& ranges)
{
    const void* bytes = nullptr;
    uint32_t numBytes = 0;
    return archive.FindFieldData(field, kRawDataTypeCode, 0, bytes, numBytes).IsSuccess() &&
           ranges.Unflatten(static_cast<const uint8_t*>(bytes), numBytes).IsSuccess();
}

status_t SaveRanges(const IndexRangeSet& ranges, const char* field, Message& archive)
{
    if (ranges.ranges.IsEmpty())
        return kSuccess;
    const ByteBufferRef buffer = ObtainByteBuffer(ranges.FlattenedSize());
    if (!buffer)
        return kSuccess;
    ByteWriter out(buffer->GetBytes());
    ranges.Flatten(out);
    OSTRUM_RETURN_ON_ERROR(out.GetStatus());
    return archive.AddFlattenable(field, Ref<FlatCountable>(buffer.GetItemPointer()));
}

/// The entry's number: an int16, or an int8 as older archives have it; -1 when there is neither.
int16_t EntryNumberOf(const Message& item)
{
    int16_t number = -1;
    if (item.FindInt16(kEntryNumberField, 0, number).IsSuccess())
        return number;
    int8_t narrow = -1;
    return item.FindInt8(kEntryNumberField, 0, narrow).IsSuccess() ? int16_t{narrow} : int16_t{-1};
}

String RangesText(const IndexRangeSet& ranges)
{
    return ranges.ToString(true, true);
}

} // namespace

status_t FernplayDeckData::SetFromArchive(const Message& archive, uint32_t flags)
{
    OSTRUM_RETURN_ON_ERROR(SubcueData::SetFromArchive(archive, flags));
    entries.Clear();
    deck_fields::ResetAll([this](auto&& visit) { VisitScalarFields(*this, visit); });
    deck_fields::ReadAll(archive, [this](auto&& visit) { VisitScalarFields(*this, visit); });

    if (!ReadRanges(archive, kUnitsField, units))
    {
        units.ranges.Clear();
        (void)units.ranges.Append(IndexRange{0, 0}); // within the inline room, so it cannot fail
    }
    if (!ReadRanges(archive, kDecksField, decks))
        decks.ranges.Clear();

    MessageRef item;
    for (uint32_t i = 0; archive.FindMessage(kEntriesField, i, item).IsSuccess(); ++i)
    {
        FernplayDeckEntryRef entry(new (std::nothrow) FernplayDeckEntry);
        if (!entry)
        {
            OSTRUM_WARN_OUT_OF_MEMORY();
            continue;
        }
        const int16_t number = EntryNumberOf(*item);
        if (number < 0 || entry->SetFromArchive(*item).IsError())
            continue;
        if (!entries.Put(number, entry))
            OSTRUM_WARN_OUT_OF_MEMORY();
    }
    return AutoSelectState::SetFromArchive(archive);
}

status_t FernplayDeckData::SaveToArchive(Message& archive, uint32_t flags) const
{
    OSTRUM_RETURN_ON_ERROR(SubcueData::SaveToArchive(archive, flags));
    OSTRUM_RETURN_ON_ERROR(
        deck_fields::WriteAll<kMaxScalarFields>(archive, [this](auto&& visit) { VisitScalarFields(*this, visit); }));
    OSTRUM_RETURN_ON_ERROR(SaveRanges(units, kUnitsField, archive));
    OSTRUM_RETURN_ON_ERROR(SaveRanges(decks, kDecksField, archive));

    Hashtable<int16_t, FernplayDeckEntryRef> sorted(entries);
    if (sorted.GetCount() != entries.GetCount())
        return kLogicError;
    sorted.SortByKey();
    for (auto it = sorted.GetIterator(kIterateWithoutRegistering); it.HasData(); it.Advance())
    {
        const MessageRef item = ObtainMessage(0);
        if (!item || it.GetValue()->SaveToArchive(*item).IsError())
        {
            OSTRUM_WARN_OUT_OF_MEMORY();
            return kOutOfMemory;
        }
        OSTRUM_RETURN_ON_ERROR(item->AddInt16(kEntryNumberField, it.GetKey()));
        OSTRUM_RETURN_ON_ERROR(archive.AddMessage(kEntriesField, item));
    }
    return AutoSelectState::SaveToArchive(archive);
}

uint32_t FernplayDeckData::CalculateChecksum() const
{
    uint32_t sum = deck_fields::ChecksumAll([this](auto&& visit) { VisitScalarFields(*this, visit); });
    sum += units.SumOfPackedRanges() + decks.SumOfPackedRanges() + AutoSelectState::CalculateChecksum();
    for (auto it = entries.GetIterator(kIterateWithoutRegistering); it.HasData(); it.Advance())
        sum += static_cast<uint16_t>(it.GetKey()) + it.GetValue()->CalculateChecksum();
    return sum;
}

String FernplayDeckData::ToString() const
{
    char head[512];
    FormatText(head,
               "DeckEnabled=%i OnRecall=%s OnComplete=%s OnTCComplete=%s DeckPlayOffset=%s Trim=%.02f FadeTime=%iuS "
               "Units=[",
               deckEnabled ? 1 : 0, GetRecallActionLabel(onRecall).GetCharacters(),
               GetCompleteActionLabel(onComplete).GetCharacters(),
               LabelOf(kTimeCodeCompleteLabels, onTimeCodeComplete).GetCharacters(),
               TimeToSMPTEString(playOffset, kTimeFormat).GetCharacters(), static_cast<double>(trim),
               static_cast<int>(fadeTimeMicros));
    String text(head);
    text += RangesText(units);
    text += "] ";
    if (!onCompleteCommand.IsEmpty())
        text += String("OnCCmd=[%1] ").Arg(BalanceBrackets(onCompleteCommand));
    text += "Decks=[";
    text += RangesText(decks);
    text += "]\n";
    for (auto it = entries.GetIterator(kIterateWithoutRegistering); it.HasData(); it.Advance())
    {
        text += String("%2. ").Arg(static_cast<uint32_t>(static_cast<uint16_t>(it.GetKey())), "%u");
        text += it.GetValue()->ToString();
        text += "\n";
    }
    return text;
}

SubcueReferences FernplayDeckData::GetSubcueReferences() const
{
    SubcueReferences references;
    (void)ParseSubcueCommands(onCompleteCommand, references);
    for (auto it = entries.GetIterator(kIterateWithoutRegistering); it.HasData(); it.Advance())
    {
        const FernplayDeckEntry& entry = *it.GetValue();
        if (entry.enabled && entry.kind == static_cast<uint8_t>(DeckEntryKind::kCommand))
            (void)ParseSubcueCommands(entry.fileName, references);
    }
    return references;
}

String FernplayDeckData::GetRecallActionLabel(int32_t action)
{
    return LabelOf(kRecallActionLabels, action);
}

String FernplayDeckData::GetCompleteActionLabel(int32_t action)
{
    return LabelOf(kCompleteActionLabels, action);
}

} // namespace zentcommon
