#pragma once

#include "ostrum/containers/Queue.h"
#include "ostrum/text/String.h"
#include "zentcommon/controlpoints/sets/IControlPointAddressSet.h"

#include <array>

/// A rectangular block of addresses named by two corners: every address whose eight components each lie between the
/// corners' values of that component, in whichever direction. A block never holds its addresses: size, hash and form
/// come from the corners, and the "csi2" form is the address list of its one or two corners (20 or 36 bytes).
///
/// The order in which a block is walked is what pairs it with values, so it is fixed: like an odometer from
/// `corner[0]` to `corner[1]`, component 0 most significant, the highest varying component fastest, and each
/// component downwards where `corner[0]` is the larger. A cursor copies the corners and outlives its set.
namespace zentcommon
{

class ControlPointValue;

class BlockAddressSet : public IControlPointAddressSet
{
public:
    BlockAddressSet() = default;
    BlockAddressSet(const ControlPointAddress& first, const ControlPointAddress& last) : corner{first, last} {}
    BlockAddressSet(const BlockAddressSet& other)
        : IControlPointAddressSet(other), corner(other.corner), associatedValue(other.associatedValue)
    {
    }
    BlockAddressSet& operator=(const BlockAddressSet& other)
    {
        if (&other != this)
        {
            corner = other.corner;
            associatedValue = other.associatedValue;
        }
        return *this;
    }

    /// The number of addresses, or 0 when that does not fit 32 bits.
    uint32_t GetSize() const override;

    /// The true number of addresses, which always fits 64 bits (at most 65536^4 per half).
    uint64_t GetNumAddressesToIterate() const override;

    /// Both corners, one to a line, to standard output.
    void PrintToStream() const override;
    const char* GetClassName() const override { return "BlockAddressSet"; }
    uint32_t HashCode() const override { return TypeCode() + corner[1].HashCode() + corner[0].HashCode(); }
    ControlPointAddress GetFirstAddress() const override { return corner[0]; }
    ControlPointAddress GetLastAddress() const override { return corner[1]; }
    AddressSetIterator CreateIteratorImplementation() const override;

    uint32_t TypeCode() const override { return FourCC("csi2"); }
    uint32_t FlattenedSize() const override;
    void Flatten(ByteWriter& out) const override;

    /// The first address of an address list becomes `corner[0]`, the second `corner[1]` (or the first again); further
    /// ones are ignored, and no bytes give the all-zero block. "Bad Data" keeps the corners.
    [[nodiscard]] status_t Unflatten(const uint8_t* bytes, uint32_t numBytes) override;

    /// The components up to the last one that either corner uses, blank-separated: a shared value alone, else
    /// "first-last". Numbers are one-based, 32765 shows as "0", keyword tokens by name.
    String GetRangeString() const;

    /// The text of one component as GetRangeString shows it.
    static String ComponentToString(int16_t component);

    /// Shrinks this block to its overlap with `other`; "Data not Found" (and no change) when they are disjoint. Both
    /// blocks have their lower corner first.
    [[nodiscard]] status_t IntersectWith(const BlockAddressSet& other);

    /// Grows this block to the union with `other` when that union is exactly a block: "Data not Found" when it is not,
    /// "Timed Out" when the bounding block's size does not fit 32 bits; neither changes this block.
    [[nodiscard]] status_t MergeWith(const BlockAddressSet& other);

    std::array<ControlPointAddress, 2> corner{};

    /// The value that all addresses share, when the block was built for compaction; not owned. Only merging reads it.
    const ControlPointValue* associatedValue = nullptr;
};

/// Sorts `input` (blocks only) by first corner and appends to `output` (empty) the fewest blocks that the merges
/// find; with `sameValueOnly` only blocks of the same associated value merge. The first failure to grow `output`
/// ("Out of Memory") is answered, with the blocks appended so far.
[[nodiscard]] status_t CoalesceBlockAddressSets(Queue<Ref<IControlPointAddressSet>>& input,
                                                Queue<Ref<IControlPointAddressSet>>& output, bool sameValueOnly);

/// Merges the blocks of entries [first, end) of `blocks` pairwise until nothing changes, leaving null entries where
/// blocks were merged into others.
void MergeBlockAddressSetRun(Queue<Ref<IControlPointAddressSet>>& blocks, bool sameValueOnly, uint32_t first,
                             uint32_t end);

class BlockAddressSetIteratorImplementation : public IControlPointAddressSetIteratorImplementation
{
public:
    AddressSetIterator Clone() const override;
    const ControlPointAddress* GetNextAddress() override;

    /// Takes the corners and puts the cursor before the first address.
    void Start(const std::array<ControlPointAddress, 2>& corners);

private:
    std::array<ControlPointAddress, 2> mCorner{};
    /// The components whose corners differ, ascending.
    std::array<uint8_t, ControlPointAddress::kNumComponents> mVarying{};
    int32_t mNumVarying = 0;
    /// Index into mVarying of the component that steps next; -1 once exhausted.
    int32_t mPosition = -1;
    ControlPointAddress mCurrent;
    bool mFirstPending = false;
};

} // namespace zentcommon
