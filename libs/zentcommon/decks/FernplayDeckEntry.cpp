#include "zentcommon/decks/FernplayDeckEntry.h"

#include "ostrum/base/Arithmetic.h"
#include "ostrum/base/Assert.h"
#include "ostrum/base/Log.h"
#include "ostrum/message/ByteBuffer.h"
#include "ostrum/text/FormatText.h"
#include "zentcommon/database/BalanceBrackets.h"
#include "zentcommon/decks/DeckArchiveFields.h"
#include "zentcommon/display/TimeCodeDisplayNormalizers.h"
#include "zentcommon/util/IndexSequence.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace zentcommon
{

namespace
{

constexpr const char* kDigitKeyedTextsField = "fpe_saa";
constexpr const char* kChannelsField = "fpe_chn";
constexpr const char* kEnvelopesField = "fpe_dbe";
constexpr const char* kLinearGainsField = "fpe_gn";
constexpr const char* kDecibelGainsField = "fpe_db";
constexpr const char* kSendsModeField = "fpe_ccm";
constexpr const char* kOldSendsField = "fpe_usp";
constexpr const char* kFlagsField = "fpe_flg";
constexpr int32_t kFlagsMask = 3;
constexpr float kSilentGain = -90.0f;
constexpr uint32_t kTimeFormat = 2;
constexpr uint32_t kMaxScalarFields = 20;

constexpr const char* kKindLabels[] = {
    "Playback",        "Record %1 %2",    "Sine Wave",     "Pink Noise",    "White Noise",
    "Frequency Sweep", "Square Wave",     "Triangle Wave", "Sawtooth Wave", nullptr,
    "SMPTE Time Code", "Rehearsal Point", "Click Track",   "Silence",       "Speech/Music Classifier",
};
constexpr const char* kFileFormatLabels[] = {"WAV", "AIFF", "RF64", "CAF", "FLAC", "Ogg"};
constexpr const char* kSampleFormatLabels[] = {"float", "32bit", "24bit", "16bit", "8bit"};
constexpr char kSendsLetters[] = {'p', 'U', 'b'};

template <size_t N>
const char* LabelOf(const char* const (&labels)[N], uint32_t value)
{
    return value < N && labels[value] ? labels[value] : "???";
}

/// The scalar fields in writing order, with their defaults.
template <typename Entry, typename Visit>
void VisitScalarFields(Entry& e, Visit&& visit)
{
    visit("fpe_biw", e.sampleFormat, uint8_t{0});
    visit("fpe_fft", e.fileFormat, uint8_t{2});
    visit("fpe_thm", e.thm, 1.0f);
    visit("fpe_clr", e.color, int32_t{0});
    visit(kFlagsField, e.fadeSpliceFlags, int32_t{0});
    visit("fpe_ccm", e.sendsMode, int32_t{0});
    visit("fpe_acn", e.kind, uint8_t{0});
    visit("fpe_fn", e.fileName, String());
    visit("fpe_flh", e.lengthHint, int64_t{-1});
    visit("fpe_xfd", e.crossfade, FernplayDeckEntry::kDefaultCrossfade);
    visit("fpe_lep", e.loopEnd, int64_t{-1});
    visit("fpe_lsp", e.loopStart, int64_t{0});
    visit("fpe_loo", e.loops, int64_t{1});
    visit("fpe_frl", e.playLength, int64_t{-1});
    visit("fpe_fso", e.fileOffset, int64_t{0});
    visit("fpe_so", e.playAt, int64_t{0});
    visit("fpe_act", e.enabled, true);
}

FernplayGainEnvelopeRef NewEnvelope()
{
    FernplayGainEnvelopeRef envelope(new (std::nothrow) FernplayGainEnvelope);
    if (!envelope)
        OSTRUM_WARN_OUT_OF_MEMORY();
    return envelope;
}

FernplayGainEnvelopeListRef NewEnvelopeList()
{
    FernplayGainEnvelopeListRef list(new (std::nothrow) FernplayGainEnvelopeList);
    if (!list)
        OSTRUM_WARN_OUT_OF_MEMORY();
    return list;
}

/// The envelopes stored as objects of their own.
status_t ReadEnvelopes(const Message& archive, uint32_t count, FernplayGainEnvelopeListRef& list)
{
    list = NewEnvelopeList();
    if (!list)
        return kOutOfMemory;
    for (uint32_t i = 0; i < count; ++i)
    {
        const FernplayGainEnvelopeRef envelope = NewEnvelope();
        if (!envelope)
            return kOutOfMemory;
        if (const status_t status = archive.FindFlattenable(kEnvelopesField, i, *envelope); status.IsError())
        {
            OSTRUM_LOG(LogLevel::Error, "FernplayDeckEntry: Error unflattening FernplayGainEnvelope! [%s]\n",
                       status.Describe());
            continue;
        }
        if (!list->GetEnvelopes().Append(envelope))
            OSTRUM_WARN_OUT_OF_MEMORY();
    }
    return kSuccess;
}

/// An older form: one constant gain per envelope, in dB or linear. False when the field holds no gain.
bool ReadLegacyGains(const Message& archive, const char* field, bool linear, FernplayGainEnvelopeListRef& list)
{
    const uint32_t count = archive.GetNumValuesInName(field, kFloatTypeCode);
    if (count == 0)
        return false;
    list = NewEnvelopeList();
    if (!list)
        return false;
    for (uint32_t i = 0; i < count; ++i)
    {
        const FernplayGainEnvelopeRef envelope = NewEnvelope();
        float gain = 0.0f;
        if (!envelope || archive.FindFloat(field, i, gain).IsError())
        {
            OSTRUM_WARN_OUT_OF_MEMORY();
            continue;
        }
        if (linear)
            gain = gain > 0.0f ? 10.0f * std::log10(gain) : kSilentGain;
        if (gain != 0.0f && envelope->PutPoint(EnvelopeSegment::kLeadIn, 0, gain).IsError())
            continue;
        if (!list->GetEnvelopes().Append(envelope))
            OSTRUM_WARN_OUT_OF_MEMORY();
    }
    return true;
}

status_t SaveEnvelopes(const FernplayGainEnvelopeList& list, Message& archive)
{
    const Queue<FernplayGainEnvelopeRef>& envelopes = list.GetEnvelopes();
    if (envelopes.IsEmpty())
        return kSuccess;
    const FernplayGainEnvelope& first = *envelopes[0];
    const bool firstIsEmpty =
        first.GetType() == FernplayGainEnvelope::kLooped && first.GetPoints(EnvelopeSegment::kLeadIn).IsEmpty() &&
        first.GetPoints(EnvelopeSegment::kLoop).IsEmpty() && first.GetPoints(EnvelopeSegment::kTail).IsEmpty();
    if (envelopes.GetNumItems() == 1 && firstIsEmpty)
        return kSuccess;

    const bool allPlainGains =
        std::all_of(envelopes.begin(), envelopes.end(),
                    [](const FernplayGainEnvelopeRef& envelope)
                    { return envelope->GetType() == FernplayGainEnvelope::kLooped && envelope->IsConstant(false); });
    for (const FernplayGainEnvelopeRef& envelope : envelopes)
    {
        if (allPlainGains)
        {
            OSTRUM_RETURN_ON_ERROR(archive.AddFloat(kDecibelGainsField, envelope->GetInitialGain()));
            continue;
        }
        const ByteBufferRef flat = FlattenToByteBuffer(*envelope);
        if (!flat)
            return kOutOfMemory;
        OSTRUM_RETURN_ON_ERROR(archive.AddFlattenableAux(kEnvelopesField, Ref<FlatCountable>(flat.GetItemPointer()),
                                                         FernplayGainEnvelope::kTypeCode, false));
    }
    return kSuccess;
}

String TimeText(int64_t time)
{
    return TimeToSMPTEString(time, kTimeFormat);
}

/// The time, or the word for a negative one.
String TimeOrWord(int64_t time, const char* word)
{
    return time < 0 ? String(word) : TimeText(time);
}

} // namespace

void FernplayDeckEntry::Reset()
{
    envelopes.Reset();
    digitKeyedTexts.Clear();
    sendChannels.Clear();
    deck_fields::ResetAll([this](auto&& visit) { VisitScalarFields(*this, visit); });
}

status_t FernplayDeckEntry::SetFromArchive(const Message& archive)
{
    Reset();

    String text;
    for (uint32_t i = 0; archive.FindString(kDigitKeyedTextsField, i, text).IsSuccess(); ++i)
    {
        if (text.IsEmpty())
            continue;
        const auto key = static_cast<uint8_t>(static_cast<uint8_t>(text[0]) - static_cast<uint8_t>('0'));
        if (!digitKeyedTexts.Put(key, String(text.GetCharacters() + 1)))
            OSTRUM_WARN_OUT_OF_MEMORY();
    }
    digitKeyedTexts.SortByKey();

    // Older archives store channels as int8 items; both forms may be present.
    bool channelsFit = true;
    int8_t narrow = 0;
    for (uint32_t i = 0; channelsFit && archive.FindInt8(kChannelsField, i, narrow).IsSuccess(); ++i)
        channelsFit = sendChannels.Append(int16_t{narrow}) != nullptr;
    int16_t channel = 0;
    for (uint32_t i = 0; channelsFit && archive.FindInt16(kChannelsField, i, channel).IsSuccess(); ++i)
        channelsFit = sendChannels.Append(channel) != nullptr;
    if (!channelsFit)
        OSTRUM_WARN_OUT_OF_MEMORY();

    if (const uint32_t count = archive.GetNumValuesInName(kEnvelopesField, FernplayGainEnvelope::kTypeCode))
        OSTRUM_RETURN_ON_ERROR(ReadEnvelopes(archive, count, envelopes));
    else if (!ReadLegacyGains(archive, kLinearGainsField, true, envelopes))
        (void)ReadLegacyGains(archive, kDecibelGainsField, false, envelopes);

    deck_fields::ReadAll(archive, [this](auto&& visit) { VisitScalarFields(*this, visit); });
    if (!archive.HasName(kSendsModeField, kInt32TypeCode))
    {
        bool oldSends = false;
        (void)archive.FindBool(kOldSendsField, 0, oldSends);
        sendsMode = oldSends ? 1 : 0;
    }
    fadeSpliceFlags &= kFlagsMask;
    return kSuccess;
}

status_t FernplayDeckEntry::SaveToArchive(Message& archive) const
{
    for (auto it = digitKeyedTexts.GetIterator(kIterateWithoutRegistering); it.HasData(); it.Advance())
    {
        const char keyCharacter[2] = {static_cast<char>('0' + it.GetKey()), '\0'};
        OSTRUM_RETURN_ON_ERROR(
            archive.AddString(kDigitKeyedTextsField, String(keyCharacter).WithAppended(it.GetValue())));
    }
    if (envelopes)
        OSTRUM_RETURN_ON_ERROR(SaveEnvelopes(*envelopes, archive));
    for (const int16_t channel : sendChannels)
        OSTRUM_RETURN_ON_ERROR(archive.AddInt16(kChannelsField, channel));
    return deck_fields::WriteAll<kMaxScalarFields>(archive, [this](auto&& visit) { VisitScalarFields(*this, visit); });
}

uint32_t FernplayDeckEntry::CalculateChecksum() const
{
    uint32_t sum = deck_fields::ChecksumAll([this](auto&& visit) { VisitScalarFields(*this, visit); });
    for (auto it = digitKeyedTexts.GetIterator(kIterateWithoutRegistering); it.HasData(); it.Advance())
        sum += it.GetKey() + deck_fields::HashText(it.GetValue());
    for (const int16_t channel : sendChannels)
        sum += static_cast<uint32_t>(int32_t{channel});
    if (envelopes)
    {
        for (const FernplayGainEnvelopeRef& envelope : envelopes->GetEnvelopes())
            sum += envelope->CalculateChecksum();
    }
    return sum;
}

String FernplayDeckEntry::GetKindLabel() const
{
    String label(LabelOf(kKindLabels, kind));
    if (kind == static_cast<uint8_t>(DeckEntryKind::kRecord))
        label = label.Arg(LabelOf(kFileFormatLabels, fileFormat)).Arg(LabelOf(kSampleFormatLabels, sampleFormat));
    return label;
}

String FernplayDeckEntry::ToString() const
{
    const auto mode = static_cast<uint32_t>(sendsMode);
    char head[160];
    FormatText(head, "Enabled=%i Type=%s Sends=%c", enabled ? 1 : 0, GetKindLabel().GetCharacters(),
               mode < sizeof kSendsLetters ? kSendsLetters[mode] : '?');

    String levels;
    if (envelopes)
    {
        for (const FernplayGainEnvelopeRef& envelope : envelopes->GetEnvelopes())
            levels = levels.AppendWithSeparator(envelope->ToString(kTimeFormat), ", ");
    }

    char loopsText[32];
    FormatText(loopsText, "%lli", static_cast<long long>(loops));
    char flagsText[8];
    FormatText(flagsText, "%02x", static_cast<unsigned>(fadeSpliceFlags & 0xFF));
    const auto colorByte = [this](int shift) { return (static_cast<uint32_t>(color) >> shift) & 0xFF; };

    String text(head);
    text += IndexSequenceToString(sendChannels, 1);
    text += " FileName=[";
    text += BalanceBrackets(fileName);
    text += "] Level=(";
    text += levels;
    text += ") PlayAt=";
    text += TimeText(playAt);
    text += " FileOffset=";
    text += TimeText(fileOffset);
    text += " PlayLength=";
    text += TimeOrWord(playLength, "(FileLength)");
    text += " Loops=";
    text += loops < 0 ? "(Infinite)" : loopsText;
    text += " LoopStart=";
    text += TimeText(loopStart);
    text += " LoopEnd=";
    text += TimeOrWord(loopEnd, "(EndOfFile)");
    text += " Crossfade=";
    text += TimeText(crossfade);
    text += " LengthHint=";
    text += TimeOrWord(lengthHint, "(None)");
    text += " FadeSpliceFlags=";
    text += flagsText;
    text += String(" Color=R%1,G%2,B%3,A%4 thm=%5")
                .Arg(colorByte(24), "%u")
                .Arg(colorByte(16), "%u")
                .Arg(colorByte(8), "%u")
                .Arg(colorByte(0), "%u")
                .Arg(static_cast<double>(thm));
    return text;
}

int64_t ComputePlayedDuration(int64_t leadIn, int64_t crossfade, int64_t loops, int64_t loopLength, int64_t tail)
{
    const int64_t ends = SaturatingAdd(leadIn, tail);
    int64_t duration = 0;
    if (loops < 0)
        duration = loopLength > 0 ? INT64_MAX : ends;
    else if (loops == 0)
        duration = loopLength > 0 ? SaturatingSubtract(ends, std::min({crossfade, leadIn / 2, tail / 2})) : ends;
    else if (loops == 1)
        duration = SaturatingAdd(ends, loopLength);
    else
    {
        const int64_t overlap = std::min(crossfade, loopLength / 2);
        const int64_t passes = SaturatingMultiply(loops, SaturatingSubtract(loopLength, overlap));
        duration = SaturatingAdd(SaturatingAdd(overlap, passes), ends);
    }
    return std::max<int64_t>(duration, 0);
}

} // namespace zentcommon
