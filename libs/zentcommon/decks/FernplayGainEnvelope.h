#pragma once

#include "ostrum/base/ByteReader.h"
#include "ostrum/base/FourCC.h"
#include "ostrum/base/Status.h"
#include "ostrum/containers/Hashtable.h"
#include "ostrum/containers/Queue.h"
#include "ostrum/containers/Ref.h"
#include "ostrum/message/FlatCountable.h"
#include "ostrum/text/String.h"
#include "zentcommon/UsingOstrum.h"

#include <array>
#include <cstdint>

/// Gain envelopes: the level in dB of one deck entry over its playing time. An entry may loop a stretch of its file,
/// so an envelope has three segments, each a table of points (time relative to the segment's start, gain): the
/// lead-in before the loop, one pass of the loop (repeated as often as the entry loops) and the tail after the last
/// pass. An unlooped envelope (type 0) has only the lead-in, which then lasts for ever.
///
/// Byte form ('FPge', little-endian, unaligned): the type byte (0 or 1), a form byte, then for form 0 one float, the
/// gain of a constant envelope; for form 1, for each table up to the last one that holds points, a uint32 count and
/// that many points of an int64 time and a float gain, in time order.
///
/// Times are int64 nanoseconds, gains float dB. Envelopes are built on the dispatch thread and then shared, unchanged,
/// by counted references between copies of a deck.
namespace zentcommon
{

class FernplayDeckEntry;

/// The three segments of an envelope.
enum class EnvelopeSegment : uint32_t
{
    kLeadIn = 0,
    kLoop = 1,
    kTail = 2,
};

inline constexpr uint32_t kNumEnvelopeSegments = 3;

/// Never, or unbounded.
inline constexpr int64_t kEnvelopeNever = INT64_MAX;

/// The text of a gain: "-inf" from -90 dB down, else a sign, one decimal and "dB" ("+0.0dB", "-6.5dB").
String GainToString(float gain);

/// The envelope's own fader law, from dB to a position 0 to 1000, piecewise linear: +10 dB is 1000, -10 dB 520,
/// -40 dB 160, -60 dB 40, -100 dB and below (and NaN) 0. It differs from the level normaliser's law.
float GainToFaderPosition(float gain);

/// The way back, clamped to -100 to +10 dB.
float FaderPositionToGain(float position);

/// A finite gain as it is; NaN and the infinities as the fader law reads them (NaN and -inf give -100 dB, +inf
/// +10 dB), so that no level that reaches a control point is other than finite.
float FiniteGain(float gain);

class FernplayGainEnvelope final : public FlatCountable
{
public:
    static constexpr uint32_t kTypeCode = FourCC("FPge");
    static constexpr uint8_t kUnlooped = 0;
    static constexpr uint8_t kLooped = 1;

    /// Point time to gain, in ascending time order.
    using PointTable = Hashtable<int64_t, float>;

    /// Looped, without points.
    FernplayGainEnvelope() = default;
    FernplayGainEnvelope(const FernplayGainEnvelope& other) = default;
    FernplayGainEnvelope& operator=(const FernplayGainEnvelope& other) = default;

    uint8_t GetType() const { return mType; }
    void SetType(uint8_t type) { mType = type; }

    const PointTable& GetPoints(EnvelopeSegment segment) const { return mTables[static_cast<uint32_t>(segment)]; }

    /// Adds or replaces a point; "Out of Memory" leaves the table as it was.
    [[nodiscard]] status_t PutPoint(EnvelopeSegment segment, int64_t time, float gain);

    /// Whether the envelope holds one gain throughout: the lead-in holds at most one point, at time 0, and the other
    /// tables none. With `leadInOnly`, an unlooped envelope is judged by its lead-in alone. `gain` receives the
    /// initial gain when it is given and the answer is true.
    bool IsConstant(bool leadInOnly, float* gain = nullptr) const;

    /// The gain of the lead-in's point at time 0; 0 dB when it has none there.
    float GetInitialGain() const;

    /// The type plus, for every point, the hashes of its eight time bytes and four gain bytes (-0.0 as 0.0).
    uint32_t CalculateChecksum() const;

    /// A constant envelope as its gain; otherwise every point as gain text, "@" (lead-in), "@L+" (loop) or "@O+"
    /// (tail) and its time in the given time-code format, joined by ", ". A looped envelope's points stand in
    /// brackets, and an unlooped envelope's text in parentheses.
    String ToString(uint32_t timeFormat) const;

    // Flattenable.
    bool IsFixedSize() const override { return false; }
    uint32_t TypeCode() const override { return kTypeCode; }
    uint32_t FlattenedSize() const override;
    void Flatten(ByteWriter& out) const override;

    /// "Bad Data", nothing changed, for fewer than two bytes or a type above 1; "Bad Data" for an unknown form and
    /// "Bad Argument" for data that ends inside a count or a point. After the type byte was taken, a failure keeps
    /// the type and the points read so far. A count is never trusted: points are stored as they are read.
    [[nodiscard]] status_t Unflatten(const uint8_t* bytes, uint32_t numBytes) override;
    [[nodiscard]] status_t CopyFromImplementation(const Flattenable& source) override;

private:
    /// The number of tables written in form 1: up to the last one with points.
    uint32_t NumTablesToFlatten() const;
    [[nodiscard]] status_t UnflattenPoints(ByteReader& in);
    void SortTables();

    uint8_t mType = kLooped;
    std::array<PointTable, kNumEnvelopeSegments> mTables;
};

using FernplayGainEnvelopeRef = Ref<FernplayGainEnvelope>;

/// The envelopes of one entry, in archive order.
class FernplayGainEnvelopeList : public RefCountable
{
public:
    Queue<FernplayGainEnvelopeRef>& GetEnvelopes() { return mEnvelopes; }
    const Queue<FernplayGainEnvelopeRef>& GetEnvelopes() const { return mEnvelopes; }

    /// The envelope at `index` modulo the count; null for an empty list.
    FernplayGainEnvelopeRef GetEnvelope(uint32_t index) const;

private:
    Queue<FernplayGainEnvelopeRef> mEnvelopes;
};

using FernplayGainEnvelopeListRef = Ref<FernplayGainEnvelopeList>;

/// The gain of an envelope at one time from the entry's start, for the entry's loop: the point before the time and
/// the point after it, interpolated in fader positions. Before the first point the gain moves from 0 dB at time 0;
/// after the last it holds. An exact hit on a point gives that point's gain.
///
/// Every sum and product of received times saturates, and a point whose time saturates counts as none. The cost
/// depends on the number of points, never on the number of loop passes. The result is finite.
class FernplayGainEnvelopeIterator
{
public:
    /// The loop comes from the entry: its loop start, and its loop end, else its play length, else `fallbackLength`,
    /// else its length hint, whichever is first not negative; and its loop count.
    FernplayGainEnvelopeIterator(const FernplayGainEnvelope& envelope, int64_t time, const FernplayDeckEntry& entry,
                                 int64_t fallbackLength);

    float GetGain() const { return mGain; }

    /// The time of the point after the one before the time; kEnvelopeNever when there is none.
    int64_t GetNextTime() const { return mNextTime; }

private:
    /// A point of the unrolled envelope: a table, the loop pass it stands in, and its entry in the table.
    struct Place
    {
        EnvelopeSegment segment = EnvelopeSegment::kLeadIn;
        int64_t pass = 0;
        const FernplayGainEnvelope::PointTable::Entry* point = nullptr;
    };

    void InitSegmentLocations();
    void Evaluate(int64_t time);

    const FernplayGainEnvelope::PointTable& TableOf(EnvelopeSegment segment) const;
    int64_t LengthOf(EnvelopeSegment segment) const { return mLengths[static_cast<uint32_t>(segment)]; }
    int64_t OffsetOf(EnvelopeSegment segment) const { return mOffsets[static_cast<uint32_t>(segment)]; }
    bool IsValid(EnvelopeSegment segment, const FernplayGainEnvelope::PointTable::Entry* point) const;
    int64_t AbsoluteTime(const Place& place) const;

    /// The number of loop passes before the tail; INT64_MAX for an endless loop.
    int64_t NumPassesBeforeTail() const;

    const FernplayGainEnvelope::PointTable::Entry* LastValidPoint(EnvelopeSegment segment) const;
    const FernplayGainEnvelope::PointTable::Entry* FirstValidPoint(EnvelopeSegment segment) const;

    /// The point before `time`: first in its own segment and pass, then in the passes and segments before.
    Place FindPrevious(EnvelopeSegment segment, int64_t pass, int64_t localTime) const;

    /// The first point after `place`; from the very start when `place` holds no point.
    Place FindNext(const Place& place) const;

    Place FirstFrom(EnvelopeSegment segment) const;

    const FernplayGainEnvelope& mEnvelope;
    float mGain = 0.0f;
    int64_t mNextTime = kEnvelopeNever;
    int64_t mLoopStart = 0;
    int64_t mLoopLength = 0;
    int64_t mLoops = 1;
    std::array<int64_t, kNumEnvelopeSegments> mLengths{};
    std::array<int64_t, kNumEnvelopeSegments> mOffsets{};
};

} // namespace zentcommon
