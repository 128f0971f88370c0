#pragma once

#include "ostrum/base/ByteWriter.h"
#include "ostrum/base/Status.h"
#include "ostrum/containers/Queue.h"
#include "ostrum/containers/RefCountable.h"
#include "ostrum/message/Flattenable.h"
#include "ostrum/message/Message.h"
#include "ostrum/text/String.h"
#include "zentcommon/UsingOstrum.h"

#include <cstdint>
#include <string_view>

/// Which values one address component may take: an ordered list of inclusive int16 ranges, kept as added (they may
/// overlap and need not be sorted). A plain value, held by value in tables or shared by counted reference once built;
/// one thread at a time while it changes.
///
/// Indices are address components: 0 and up are numbers, negative values keyword tokens. 32765 is the index that
/// one-based text calls "0", and the single range 32766 to 32766 means no index ("None").
///
/// Received forms may hold an inverted range (maximum below minimum). It holds no index, so it counts nothing and
/// lists nothing, but it is stored, compared, hashed, printed and flattened as it came.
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

    /// Inverted ranges hold no index.
    bool IsInverted() const { return maximum < minimum; }
    uint32_t GetNumIndices() const { return IsInverted() ? 0 : static_cast<uint32_t>(maximum - minimum + 1); }

    /// The minimum's text; when the maximum differs, "-" and its text, or for a run of keyword tokens each further
    /// token after a ",".
    String ToString(bool oneBased) const;

    /// One index ("5", a keyword) or two joined by "-", from the smaller to the larger; a keyword joined with a number
    /// gives the range of the token "Unknown". Never fails.
    static IndexRange FromString(std::string_view token, bool oneBased);

    /// A keyword in any letter case, else a number by its leading digits (one-based: "0" is 32765, every other number
    /// one less, kept to 15 bits), else the token of the longest keyword that the text begins with, else "Unknown". A
    /// number is clamped to int32 before it is cut to 16 bits.
    static int16_t ParseIndex(std::string_view text, bool oneBased);
};

class IndexRangeSet : public RefCountable, public PseudoFlattenable
{
public:
    static constexpr int16_t kOneBasedZeroIndex = 32765;
    static constexpr int16_t kNoIndex = 32766;

    Queue<IndexRange> ranges;

    IndexRangeSet() = default;
    IndexRangeSet(const IndexRangeSet& other) : RefCountable(other), PseudoFlattenable(other), ranges(other.ranges) {}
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

    /// The indices of all ranges, overlaps counted twice and inverted ranges not at all.
    uint32_t GetNumIndices() const;

    /// The packed ranges one after another, 4 bytes each, without a count.
    uint32_t FlattenedSize() const { return 4 * ranges.GetNumItems(); }
    void Flatten(ByteWriter& out) const;

    /// "Bad Data", the set unchanged, for a length that is not a multiple of 4. Ranges are taken as they are.
    [[nodiscard]] status_t Unflatten(const uint8_t* bytes, uint32_t numBytes);

    /// Adds the packed ranges to the named field as int32 items, or one bool item true for an empty set.
    [[nodiscard]] status_t SaveToArchive(Message& archive, const String& fieldName) const;

    /// The ranges of the int32 items of the named field, up to the first that is not one; none for a missing field
    /// or one of another type. Fails only for lack of memory.
    [[nodiscard]] status_t SetFromArchive(const Message& archive, const String& fieldName);

    /// "None" for the single range of no index; "*" for an empty set when `emptyAsStar`; else the range texts
    /// separated by ",". One-based, the zero index and a following range from 0 print as one range ("0-3"), except
    /// when that range holds 0 alone, which would lose an index.
    String ToString(bool emptyAsStar, bool oneBased) const;

    /// Reads "None" (any letter case) and "*" as themselves, and otherwise ranges separated by commas or blanks, with
    /// ":" for "-" and brackets ignored. One-based, a range from "0" holds the zero index and then 0 up to the other
    /// end's index ("0-4" holds 32765 and 0 to 3, "0-1" holds 32765 and 0). Never fails on text; "Out of Memory"
    /// keeps the ranges read so far.
    [[nodiscard]] status_t SetFromString(const String& text, bool oneBased);

    /// Appends every index of every range to `indices` and sorts the whole queue, its earlier items included. "Out of
    /// Memory", before anything is appended, when room cannot be made or the total does not fit a uint32.
    [[nodiscard]] status_t GetIndices(Queue<int16_t>& indices) const;

    /// The ranges of up to `count` indices from position `first`, which are sorted in place in the caller's queue
    /// first; repeated values are skipped and consecutive ones joined.
    [[nodiscard]] status_t SetFromIndices(Queue<int16_t>& indices, uint32_t first = 0,
                                          uint32_t count = Queue<int16_t>::kNoLimit);

    /// A keyword's name, "Unknown" (or "???") for another negative value, else the number, one-based one higher
    /// and 32765 as "0".
    static String IndexToString(int16_t index, bool oneBased);

private:
    [[nodiscard]] status_t AppendParsedToken(std::string_view token, bool oneBased);
};

} // namespace zentcommon
