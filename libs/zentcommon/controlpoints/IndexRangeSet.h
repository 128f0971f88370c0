#pragma once

#include "ostrum/base/Status.h"
#include "ostrum/containers/Queue.h"
#include "ostrum/containers/RefCountable.h"
#include "ostrum/message/Flattenable.h"
#include "ostrum/message/Message.h"
#include "ostrum/text/String.h"
#include "zentcommon/UsingOstrum.h"

#include <cstdint>

/// Which values one address component may take: an ordered list of inclusive int16 ranges, kept as added (they may
/// overlap and need not be sorted). A plain value, held by value in tables or shared by counted reference once built;
/// one thread at a time while it changes.
///
/// Indices are address components: 0 and up are numbers, negative values keyword tokens. 32765 is the index that
/// one-based text calls "0", and the single range 32766 to 32766 means no index ("None").
namespace zentcommon
{

struct IndexRange
{
    int16_t minimum = 0;
    int16_t maximum = 0;

    friend bool operator==(const IndexRange&, const IndexRange&) = default;

    /// The maximum in the high 16 bits, the minimum in the low: the word of every byte and Message form.
    uint32_t Packed() const
    {
        return static_cast<uint32_t>(static_cast<uint16_t>(maximum)) << 16 | static_cast<uint16_t>(minimum);
    }
    static IndexRange FromPacked(uint32_t word)
    {
        return {static_cast<int16_t>(word & 0xFFFF), static_cast<int16_t>(word >> 16)};
    }

    /// The minimum's text; when the maximum differs, "-" and its text, or for a run of keyword tokens each further
    /// token after a ",".
    String ToString(bool oneBased) const;
};

class IndexRangeSet : public RefCountable, public PseudoFlattenable
{
public:
    static constexpr int16_t kOneBasedZeroIndex = 32765;
    static constexpr int16_t kNoIndex = 32766;

    Queue<IndexRange> ranges;

    IndexRangeSet() = default;
    IndexRangeSet(const IndexRangeSet& other) : RefCountable(), ranges(other.ranges) {}
    IndexRangeSet& operator=(const IndexRangeSet& other)
    {
        ranges = other.ranges;
        return *this;
    }

    /// The same ranges in the same order.
    bool operator==(const IndexRangeSet& other) const { return ranges == other.ranges; }

    /// The sum of (i + 1) times the packed range i, wrapping; never 0xFFFFFFFF.
    uint32_t HashCode() const;

    /// The sum of the packed ranges, wrapping.
    uint32_t SumOfPackedRanges() const;

    /// Adds the packed ranges to the named field as int32 items, or one bool item true for an empty set.
    [[nodiscard]] status_t SaveToArchive(Message& archive, const String& fieldName) const;

    /// The ranges of the int32 items of the named field, up to the first that is not one; none for a missing field
    /// or one of another type. Fails only for lack of memory.
    [[nodiscard]] status_t SetFromArchive(const Message& archive, const String& fieldName);

    /// "None" for the single range of no index; "*" for an empty set when `emptyAsStar`; else the range texts
    /// separated by ",". One-based, the zero index and a following range from 0 print as one range ("0-3"), except
    /// when that range holds 0 alone, which would lose an index.
    String ToString(bool emptyAsStar, bool oneBased) const;

    /// A keyword's name, "Unknown" (or "???") for another negative value, else the number, one-based one higher
    /// and 32765 as "0".
    static String IndexToString(int16_t index, bool oneBased);
};

} // namespace zentcommon
