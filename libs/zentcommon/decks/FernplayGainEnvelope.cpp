#include "zentcommon/decks/FernplayGainEnvelope.h"

#include "ostrum/base/Arithmetic.h"
#include "ostrum/base/Assert.h"
#include "ostrum/base/ByteReader.h"
#include "ostrum/base/Log.h"
#include "ostrum/text/FormatText.h"
#include "zentcommon/decks/DeckArchiveFields.h"
#include "zentcommon/decks/FernplayDeckEntry.h"
#include "zentcommon/display/TimeCodeDisplayNormalizers.h"

#include <algorithm>
#include <cmath>

namespace zentcommon
{

namespace
{

constexpr uint8_t kConstantForm = 0;
constexpr uint8_t kPointsForm = 1;
constexpr uint32_t kHeaderSize = 2;
constexpr uint32_t kConstantFormSize = kHeaderSize + sizeof(float);
constexpr uint32_t kPointSize = sizeof(int64_t) + sizeof(float);
constexpr uint32_t kCountSize = sizeof(uint32_t);
constexpr float kSilentGain = -90.0f;
constexpr float kMinGain = -100.0f;
constexpr float kMaxGain = 10.0f;
constexpr float kMaxFaderPosition = 1000.0f;

constexpr std::array<const char*, kNumEnvelopeSegments> kSeparators = {"@", "@L+", "@O+"};

using PointEntry = FernplayGainEnvelope::PointTable::Entry;

} // namespace

float FiniteGain(float gain)
{
    return std::isfinite(gain) ? gain : FaderPositionToGain(GainToFaderPosition(gain));
}

String GainToString(float gain)
{
    if (gain <= kSilentGain)
        return String("-inf");
    char text[48];
    FormatText(text, "%+.01fdB", static_cast<double>(gain));
    return String(text);
}

float GainToFaderPosition(float gain)
{
    float attenuation = 100.0f;
    if (gain > -10.0f)
        attenuation = (gain - 10.0f) * -2.4f;
    else if (gain > -40.0f)
        attenuation = 48.0f - (gain + 10.0f) * 1.2f;
    else if (gain > -60.0f)
        attenuation = 84.0f - (gain + 40.0f) * 0.6f;
    else if (gain > -100.0f)
        attenuation = 96.0f - (gain + 60.0f) * 0.1f;
    return std::clamp((100.0f - attenuation) * 10.0f, 0.0f, kMaxFaderPosition);
}

float FaderPositionToGain(float position)
{
    const float h = 100.0f - position / 10.0f;
    float gain = kMinGain;
    if (h <= 0.0f)
        gain = kMaxGain;
    else if (h < 48.0f)
        gain = 10.0f - h * 0.41666666f;
    else if (h < 84.0f)
        gain = -10.0f - (h - 48.0f) * 0.8333333f;
    else if (h < 96.0f)
        gain = -40.0f - (h - 84.0f) * 1.6666666f;
    else if (h < 100.0f)
        gain = -60.0f - (h - 96.0f) * 10.0f;
    return std::clamp(gain, kMinGain, kMaxGain);
}

// --- FernplayGainEnvelope ---

status_t FernplayGainEnvelope::PutPoint(EnvelopeSegment segment, int64_t time, float gain)
{
    PointTable& table = mTables[static_cast<uint32_t>(segment)];
    if (!table.Put(time, gain))
        return kOutOfMemory;
    table.SortByKey();
    return kSuccess;
}

bool FernplayGainEnvelope::IsConstant(bool leadInOnly, float* gain) const
{
    const PointTable& leadIn = mTables[0];
    if (leadIn.GetCount() > 1 || (leadIn.HasItems() && leadIn.GetFirstEntry()->GetKey() != 0))
        return false;
    const bool onlyLeadIn = leadInOnly && mType != kLooped;
    if (!onlyLeadIn && (mTables[1].HasItems() || mTables[2].HasItems()))
        return false;
    if (gain)
        *gain = GetInitialGain();
    return true;
}

float FernplayGainEnvelope::GetInitialGain() const
{
    const PointEntry* first = mTables[0].GetFirstEntry();
    return first && first->GetKey() == 0 ? first->GetValue() : 0.0f;
}

uint32_t FernplayGainEnvelope::CalculateChecksum() const
{
    uint32_t sum = mType;
    for (const PointTable& table : mTables)
    {
        for (const PointEntry* point = table.GetFirstEntry(); point; point = table.GetNextEntry(point))
            sum += deck_fields::HashInt64(point->GetKey()) + deck_fields::HashFloat(point->GetValue());
    }
    return sum;
}

String FernplayGainEnvelope::ToString(uint32_t timeFormat) const
{
    const bool looped = mType == kLooped;
    String text;
    if (IsConstant(false))
        text = GainToString(GetInitialGain());
    else
    {
        for (uint32_t i = 0; i < kNumEnvelopeSegments; ++i)
        {
            for (const PointEntry* point = mTables[i].GetFirstEntry(); point; point = mTables[i].GetNextEntry(point))
            {
                if (!text.IsEmpty())
                    text += ", ";
                text += GainToString(point->GetValue());
                text += kSeparators[i];
                text += TimeToSMPTEString(point->GetKey(), timeFormat);
            }
        }
        if (looped)
            return String("[").WithAppended(text).WithAppended("]");
    }
    return looped ? text : String("(").WithAppended(text).WithAppended(")");
}

uint32_t FernplayGainEnvelope::NumTablesToFlatten() const
{
    uint32_t count = kNumEnvelopeSegments;
    while (count > 0 && mTables[count - 1].IsEmpty())
        --count;
    return count;
}

uint32_t FernplayGainEnvelope::FlattenedSize() const
{
    if (IsConstant(false))
        return kConstantFormSize;
    uint32_t size = kHeaderSize;
    for (uint32_t i = 0; i < NumTablesToFlatten(); ++i)
        size += kCountSize + kPointSize * mTables[i].GetCount();
    return size;
}

void FernplayGainEnvelope::Flatten(ByteWriter& out) const
{
    if (IsConstant(false))
    {
        out.Write(mType, kConstantForm, GetInitialGain());
        return;
    }
    out.Write(mType, kPointsForm);
    for (uint32_t i = 0; i < NumTablesToFlatten(); ++i)
    {
        out.Write(mTables[i].GetCount());
        for (const PointEntry* point = mTables[i].GetFirstEntry(); point; point = mTables[i].GetNextEntry(point))
            out.Write(point->GetKey(), point->GetValue());
    }
}

status_t FernplayGainEnvelope::Unflatten(const uint8_t* bytes, uint32_t numBytes)
{
    ByteReader in(bytes, numBytes);
    uint8_t type = 0;
    uint8_t form = 0;
    if (in.Read(type, form).IsError() || type > kLooped)
        return kBadData;
    for (PointTable& table : mTables)
        table.Clear();
    mType = type;

    if (form == kConstantForm)
    {
        float gain = 0.0f;
        if (in.Read(gain).IsError())
            return kBadArgument;
        if (gain == 0.0f)
            return kSuccess;
        return mTables[0].Put(0, gain) ? kSuccess : kOutOfMemory;
    }
    if (form != kPointsForm)
        return kBadData;
    // Sorted also after a failure, so that what was read is in time order.
    const status_t status = UnflattenPoints(in);
    SortTables();
    return status;
}

status_t FernplayGainEnvelope::UnflattenPoints(ByteReader& in)
{
    for (PointTable& table : mTables)
    {
        if (in.IsAtEnd())
            return kSuccess;
        // The count is not trusted: each point is read before it is stored, so memory follows the bytes.
        uint32_t count = 0;
        if (in.Read(count).IsError())
            return kBadArgument;
        for (uint32_t i = 0; i < count; ++i)
        {
            int64_t time = 0;
            float gain = 0.0f;
            if (in.Read(time, gain).IsError())
                return kBadArgument;
            if (!table.Put(time, gain))
                return kOutOfMemory;
        }
    }
    return kSuccess;
}

void FernplayGainEnvelope::SortTables()
{
    for (PointTable& table : mTables)
        table.SortByKey();
}

status_t FernplayGainEnvelope::CopyFromImplementation(const Flattenable& source)
{
    const auto* envelope = dynamic_cast<const FernplayGainEnvelope*>(&source);
    if (!envelope)
        return FlatCountable::CopyFromImplementation(source);
    for (uint32_t i = 0; i < kNumEnvelopeSegments; ++i)
    {
        if (mTables[i].CopyFrom(envelope->mTables[i]).IsError())
            return kOutOfMemory;
    }
    mType = envelope->mType;
    return kSuccess;
}

// --- FernplayGainEnvelopeList ---

FernplayGainEnvelopeRef FernplayGainEnvelopeList::GetEnvelope(uint32_t index) const
{
    const uint32_t count = mEnvelopes.GetNumItems();
    return count ? mEnvelopes[index % count] : FernplayGainEnvelopeRef();
}

// --- FernplayGainEnvelopeIterator ---

FernplayGainEnvelopeIterator::FernplayGainEnvelopeIterator(const FernplayGainEnvelope& envelope, int64_t time,
                                                           const FernplayDeckEntry& entry, int64_t fallbackLength)
    : mEnvelope(envelope), mGain(envelope.GetInitialGain()), mLoopStart(entry.loopStart), mLoops(entry.loops)
{
    int64_t loopEnd = entry.lengthHint;
    for (const int64_t candidate : {entry.loopEnd, entry.playLength, fallbackLength})
    {
        if (candidate >= 0)
        {
            loopEnd = candidate;
            break;
        }
    }
    mLoopLength = SaturatingCast<int64_t>(Magnitude(SaturatingSubtract(loopEnd, mLoopStart)));
    InitSegmentLocations();
    Evaluate(time);
}

void FernplayGainEnvelopeIterator::InitSegmentLocations()
{
    mOffsets = {0, kEnvelopeNever, kEnvelopeNever};
    mLengths = {kEnvelopeNever, 0, 0};
    if (mEnvelope.GetType() == FernplayGainEnvelope::kUnlooped)
        return;
    if (mEnvelope.GetType() != FernplayGainEnvelope::kLooped)
    {
        OSTRUM_LOG(LogLevel::Error, "InitSegmentLocations:  bad envelope type %u\n",
                   static_cast<unsigned>(mEnvelope.GetType()));
        mOffsets = {};
        mLengths = {};
        return;
    }
    int64_t tailOffset = mLoopStart;
    if (mLoopLength == kEnvelopeNever || (mLoops < 0 && mLoopLength > 0))
        tailOffset = kEnvelopeNever;
    else if (mLoops >= 0)
        tailOffset = SaturatingAdd(mLoopStart, SaturatingMultiply(mLoopLength, mLoops));
    mOffsets = {0, mLoopStart, tailOffset};
    mLengths = {mLoopStart, mLoopLength, kEnvelopeNever};
}

const FernplayGainEnvelope::PointTable& FernplayGainEnvelopeIterator::TableOf(EnvelopeSegment segment) const
{
    return mEnvelope.GetPoints(segment);
}

bool FernplayGainEnvelopeIterator::IsValid(EnvelopeSegment segment, const PointEntry* point) const
{
    return point && point->GetKey() < LengthOf(segment);
}

int64_t FernplayGainEnvelopeIterator::AbsoluteTime(const Place& place) const
{
    const int64_t time = SaturatingAdd(OffsetOf(place.segment), place.point->GetKey());
    if (place.segment != EnvelopeSegment::kLoop || place.pass == 0)
        return time;
    return SaturatingAdd(time, SaturatingMultiply(mLoopLength, place.pass));
}

int64_t FernplayGainEnvelopeIterator::NumPassesBeforeTail() const
{
    if (mLoops >= 0)
        return mLoops;
    return mLoopLength > 0 ? INT64_MAX : 0;
}

const PointEntry* FernplayGainEnvelopeIterator::LastValidPoint(EnvelopeSegment segment) const
{
    const FernplayGainEnvelope::PointTable& table = TableOf(segment);
    const PointEntry* point = table.GetLastEntry();
    while (point && !IsValid(segment, point))
        point = table.GetPreviousEntry(point);
    return point;
}

const PointEntry* FernplayGainEnvelopeIterator::FirstValidPoint(EnvelopeSegment segment) const
{
    const PointEntry* first = TableOf(segment).GetFirstEntry();
    return IsValid(segment, first) ? first : nullptr;
}

FernplayGainEnvelopeIterator::Place FernplayGainEnvelopeIterator::FindPrevious(EnvelopeSegment segment, int64_t pass,
                                                                               int64_t localTime) const
{
    // In the time's own segment and pass: the last point before the local time.
    const FernplayGainEnvelope::PointTable& table = TableOf(segment);
    for (const PointEntry* point = table.GetLastEntry(); point; point = table.GetPreviousEntry(point))
    {
        if (point->GetKey() < localTime && IsValid(segment, point))
            return {segment, pass, point};
    }

    // Every pass of the loop holds the same points, so one look at the loop table stands for all earlier passes.
    int64_t loopPassBefore = -1;
    if (segment == EnvelopeSegment::kLoop)
        loopPassBefore = pass - 1;
    else if (segment == EnvelopeSegment::kTail)
        loopPassBefore = SaturatingSubtract(NumPassesBeforeTail(), int64_t{1});
    if (loopPassBefore >= 0)
    {
        if (const PointEntry* point = LastValidPoint(EnvelopeSegment::kLoop))
            return {EnvelopeSegment::kLoop, loopPassBefore, point};
    }
    if (segment != EnvelopeSegment::kLeadIn)
    {
        if (const PointEntry* point = LastValidPoint(EnvelopeSegment::kLeadIn))
            return {EnvelopeSegment::kLeadIn, 0, point};
    }
    return {};
}

FernplayGainEnvelopeIterator::Place FernplayGainEnvelopeIterator::FirstFrom(EnvelopeSegment segment) const
{
    // The loop follows the lead-in in pass 0, even when the entry does not loop.
    for (auto i = static_cast<uint32_t>(segment); i < kNumEnvelopeSegments; ++i)
    {
        const auto next = static_cast<EnvelopeSegment>(i);
        if (const PointEntry* point = FirstValidPoint(next))
            return {next, 0, point};
    }
    return {};
}

FernplayGainEnvelopeIterator::Place FernplayGainEnvelopeIterator::FindNext(const Place& place) const
{
    if (!place.point)
        return FirstFrom(EnvelopeSegment::kLeadIn);
    const PointEntry* following = TableOf(place.segment).GetNextEntry(place.point);
    if (IsValid(place.segment, following))
        return {place.segment, place.pass, following};
    if (place.segment == EnvelopeSegment::kLoop && (mLoops < 0 || place.pass < mLoops - 1))
    {
        // A pass beyond the last one that a count can hold lies past the end of time.
        if (place.pass == INT64_MAX)
            return {};
        return {EnvelopeSegment::kLoop, place.pass + 1, FirstValidPoint(EnvelopeSegment::kLoop)};
    }
    if (place.segment == EnvelopeSegment::kTail)
        return {};
    return FirstFrom(static_cast<EnvelopeSegment>(static_cast<uint32_t>(place.segment) + 1));
}

void FernplayGainEnvelopeIterator::Evaluate(int64_t time)
{
    EnvelopeSegment segment = EnvelopeSegment::kTail;
    int64_t localTime = SaturatingSubtract(time, OffsetOf(EnvelopeSegment::kTail));
    int64_t pass = mLoops;
    if (time < LengthOf(EnvelopeSegment::kLeadIn))
    {
        segment = EnvelopeSegment::kLeadIn;
        localTime = time;
        pass = 0;
    }
    else if (time < OffsetOf(EnvelopeSegment::kTail) && mLoopLength > 0)
    {
        const int64_t sinceLoopStart = SaturatingSubtract(time, mLoopStart);
        segment = EnvelopeSegment::kLoop;
        localTime = sinceLoopStart % mLoopLength;
        pass = sinceLoopStart / mLoopLength;
    }

    // A point exactly at the time gives its own gain, past the fader law.
    const PointEntry* hit = TableOf(segment).FindEntry(localTime);
    if (IsValid(segment, hit))
    {
        mGain = FiniteGain(hit->GetValue());
        const Place next = FindNext({segment, pass, hit});
        mNextTime = next.point ? AbsoluteTime(next) : kEnvelopeNever;
        return;
    }

    const Place previous = FindPrevious(segment, pass, localTime);
    const Place next = FindNext(previous);
    // A point whose time saturates lies at no reachable time: it counts as none.
    mNextTime = next.point ? AbsoluteTime(next) : kEnvelopeNever;
    const int64_t previousTime = previous.point ? AbsoluteTime(previous) : 0;
    const float previousGain = previous.point ? previous.point->GetValue() : mEnvelope.GetInitialGain();
    const float nextGain = mNextTime != kEnvelopeNever ? next.point->GetValue() : previousGain;

    // At or after the next time (the next point may come from the loop table and lie before the time) the gain is
    // the next point's; the fraction never leaves 0 to 1.
    double fraction = 0.0;
    if (mNextTime == kEnvelopeNever)
        fraction = 0.0;
    else if (time >= mNextTime)
        fraction = 1.0;
    else if (time > previousTime)
        fraction = std::clamp((static_cast<double>(time) - static_cast<double>(previousTime)) /
                                  (static_cast<double>(mNextTime) - static_cast<double>(previousTime)),
                              0.0, 1.0);
    const auto f = static_cast<float>(fraction);
    mGain = FaderPositionToGain(GainToFaderPosition(nextGain) * f + GainToFaderPosition(previousGain) * (1.0f - f));
}

} // namespace zentcommon
