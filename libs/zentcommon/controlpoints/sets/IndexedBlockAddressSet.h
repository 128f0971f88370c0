#pragma once

#include "ostrum/containers/Queue.h"
#include "ostrum/text/String.h"
#include "zentcommon/controlpoints/IndexRangeSet.h"
#include "zentcommon/controlpoints/sets/IControlPointAddressSet.h"

#include <array>

/// A block whose components each take the values of an index-range set: every address whose component i is one of
/// the indices of `components[i]`, components beyond the queue being 0. It never holds its addresses; size, hash and
/// its "csi5" form come from the ranges. At most eight components, one per address component.
///
/// The walk pairs the set with values, so its order is fixed: like an odometer whose last component runs fastest,
/// each component through its ranges in their stored order and each range upwards. Overlapping ranges repeat their
/// common indices; inverted ranges hold no index; a component stops at 32766 and goes no further. A component
/// without an index makes the set empty. A cursor points into its set, which must outlive it unchanged.
namespace zentcommon
{

class IndexedBlockAddressSet : public IControlPointAddressSet
{
public:
    IndexedBlockAddressSet() = default;
    IndexedBlockAddressSet(const IndexedBlockAddressSet& other)
        : IControlPointAddressSet(), components(other.components)
    {
    }
    /// A set without components gives its storage back.
    IndexedBlockAddressSet& operator=(const IndexedBlockAddressSet& other);

    /// The product of the components' index counts; 0 (with an error line) when that does not fit 32 bits.
    uint32_t GetSize() const override;

    /// The number of addresses that a cursor walks, saturating at the largest uint64.
    uint64_t GetNumAddressesToIterate() const override;

    /// The text with both flags on, then a line end, to standard output.
    void PrintToStream() const override;
    const char* GetClassName() const override { return "IndexedBlockAddressSet"; }
    uint32_t HashCode() const override;

    /// Each component at the start of its first or the end of its last range that holds an index; the all-zero
    /// address when the set is empty.
    ControlPointAddress GetFirstAddress() const override;
    ControlPointAddress GetLastAddress() const override;
    AddressSetIterator CreateIteratorImplementation() const override;

    uint32_t TypeCode() const override { return FourCC("csi5"); }
    uint32_t FlattenedSize() const override;
    void Flatten(ByteWriter& out) const override;

    /// Fewer than 4 bytes give the empty set. "Bad Data" for more than eight components, before anything changes,
    /// and for a component cut short or a length that is not a multiple of 4; the components read until then stay.
    [[nodiscard]] status_t Unflatten(const uint8_t* bytes, uint32_t numBytes) override;

    /// The components' range-set texts in order, blank-separated.
    String ToString(bool emptyAsStar, bool oneBased) const;

    /// Whether some component holds no index, which leaves the set without addresses.
    bool HasEmptyComponent() const;

    Queue<IndexRangeSet> components;
};

class IndexedBlockAddressSetIteratorImplementation : public IControlPointAddressSetIteratorImplementation
{
public:
    /// Before the first address of `set`, or finished at once when it has none.
    explicit IndexedBlockAddressSetIteratorImplementation(const IndexedBlockAddressSet& set);

    AddressSetIterator Clone() const override;
    const ControlPointAddress* GetNextAddress() override;

private:
    /// Puts component i on the start of its first range that holds an index.
    void Restart(uint32_t i);
    /// Steps component i; false when it wrapped round and the previous component must step.
    bool Advance(uint32_t i);

    const IndexedBlockAddressSet* mSet;
    /// For each component, the range that its value in mNext lies in.
    std::array<uint32_t, ControlPointAddress::kNumComponents> mRangePosition{};
    ControlPointAddress mNext;
    ControlPointAddress mLast;
    bool mFinished = false;
};

} // namespace zentcommon
