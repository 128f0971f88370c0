/*
 * Implements the list set, the corner-to-corner block set, their pooled cursors, and the merging
 * of blocks into fewer, larger ones. A list cursor points into its list and reads it at each step,
 * while a block cursor copies both corners and walks from those. Both sets travel in the
 * address-list form, where a block puts its one or two corners in place of its addresses.
 * CoalesceBlockAddressSets sorts, tries each block against the last set kept, then has
 * MergeBlockAddressSetRun try the pairs within each stretch; both rely on MergeWith, which accepts
 * only a union that is itself exactly a block.
 */
#include "ostrum/base/Arithmetic.h"
#include "ostrum/base/Log.h"
#include "ostrum/containers/ObjectPool.h"
#include "zentcommon/controlpoints/AddressList.h"
#include "zentcommon/controlpoints/AddressProtocolTranslator.h"
#include "zentcommon/controlpoints/ControlPointValue.h"
#include "zentcommon/controlpoints/sets/BlockAddressSet.h"
#include "zentcommon/controlpoints/sets/ListAddressSet.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace zentcommon
{

namespace
{

constexpr int16_t kOneBasedZeroIndex = 32765;

template <typename Cursor>
Cursor* ObtainCursor()
{
    return GetGlobalObjectPool<Cursor>().ObtainObject(); // null after the pool's warning
}

// The number of values that a component spans between the corners, 1 to 65536.
uint32_t SpanOf(const std::array<ControlPointAddress, 2>& corner, size_t i)
{
    // Widened because the corners may lie 65535 apart, and absolute because either corner may be
    // the larger.
    return static_cast<uint32_t>(std::abs(int32_t{corner[1][i]} - int32_t{corner[0][i]})) + 1;
}

// The block's size in 32 bits, or 0 when it does not fit.
uint32_t BlockSize(const std::array<ControlPointAddress, 2>& corner)
{
    uint32_t size = 1;
    for (size_t i = ControlPointAddress::kNumComponents; i-- > 0;)
    {
        // Each span is at least 1, so multiplying never yields 0 and 0 can stand for overflow: two
        // components spanning 65536 each give 4294967296, which does not fit.
        const uint64_t product = uint64_t{size} * SpanOf(corner, i);
        if (product > UINT32_MAX)
            return 0;
        size = static_cast<uint32_t>(product);
    }
    return size;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------------

ListAddressSet::ListAddressSet(std::initializer_list<ControlPointAddress> addresses)
    : ListAddressSet(addresses.begin(), static_cast<uint32_t>(addresses.size()))
{
}

ListAddressSet::ListAddressSet(const ControlPointAddress* addresses, uint32_t count)
{
    // One reservation for the whole count: if it fails, the list stays empty rather than partly
    // filled.
    if (mAddresses.EnsureCapacity(count).IsError())
        return;
    for (uint32_t i = 0; i < count; ++i)
        (void)mAddresses.Append(addresses[i]); // the room was made above
}

uint32_t ListAddressSet::HashCode() const
{
    uint32_t hash = TypeCode();
    for (const ControlPointAddress& address : mAddresses)
        hash += address.HashCode();
    return hash;
}

AddressSetIterator ListAddressSet::CreateIteratorImplementation() const
{
    auto* cursor = ObtainCursor<ListAddressSetIteratorImplementation>();
    if (!cursor)
        return AddressSetIterator();
    cursor->mSet = this;
    cursor->mNext = 0;
    return AddressSetIterator(cursor);
}

status_t ListAddressSet::Unflatten(const uint8_t* bytes, uint32_t numBytes)
{
    // Cleared first because the addresses are appended; otherwise the old ones would stay in
    // front.
    mAddresses.Clear();
    return AppendFlattenedAddresses(mAddresses, bytes, numBytes);
}

AddressSetIterator ListAddressSetIteratorImplementation::Clone() const
{
    auto* cursor = ObtainCursor<ListAddressSetIteratorImplementation>();
    if (!cursor)
        return AddressSetIterator();
    cursor->mSet = mSet;
    cursor->mNext = mNext;
    return AddressSetIterator(cursor);
}

const ControlPointAddress* ListAddressSetIteratorImplementation::GetNextAddress()
{
    if (!mSet || mNext >= mSet->GetSize())
        return nullptr;
    return mSet->GetAddresses().GetItemPointer(mNext++);
}

// ---------------------------------------------------------------------------------------------------------------------

uint32_t BlockAddressSet::GetSize() const
{
    return BlockSize(corner);
}

uint64_t BlockAddressSet::GetNumAddressesToIterate() const
{
    // Where GetSize answers 0 for a block beyond 32 bits, this still gives its size or the largest
    // uint64, so the iteration limit can turn it away.
    uint64_t size = 1;
    for (size_t i = 0; i < ControlPointAddress::kNumComponents; ++i)
        size = SaturatingMultiply(size, uint64_t{SpanOf(corner, i)});
    return size;
}

void BlockAddressSet::PrintToStream() const
{
    std::printf("BlockAddressSet:  corner[0] is: ");
    std::fflush(stdout);
    corner[0].PrintToStream(false);
    std::printf("                  corner[1] is: ");
    std::fflush(stdout);
    corner[1].PrintToStream(false);
}

AddressSetIterator BlockAddressSet::CreateIteratorImplementation() const
{
    auto* cursor = ObtainCursor<BlockAddressSetIteratorImplementation>();
    if (!cursor)
        return AddressSetIterator();
    cursor->Start(corner);
    return AddressSetIterator(cursor);
}

uint32_t BlockAddressSet::FlattenedSize() const
{
    // Equal corners are written once: 4 + 16 = 20 bytes, otherwise 4 + 32 = 36. Flatten must
    // choose by the same test.
    const uint32_t numCorners = corner[0] == corner[1] ? 1 : 2;
    return static_cast<uint32_t>(kAddressListHeaderSize + kFlattenedAddressSize * numCorners);
}

void BlockAddressSet::Flatten(ByteWriter& out) const
{
    const uint32_t numCorners = corner[0] == corner[1] ? 1 : 2;
    out.Write(numCorners);
    for (uint32_t i = 0; i < numCorners; ++i)
    {
        for (const int16_t component : corner[i].components)
            out.Write(component);
    }
}

status_t BlockAddressSet::Unflatten(const uint8_t* bytes, uint32_t numBytes)
{
    // Read into a local queue so that a failure leaves the corners as they were. No address gives
    // the all-zero block, a single one serves as both corners, and any beyond the second are
    // ignored.
    Queue<ControlPointAddress> addresses;
    OSTRUM_RETURN_ON_ERROR(AppendFlattenedAddresses(addresses, bytes, numBytes));
    corner[0] = addresses.FirstOrDefault();
    corner[1] = addresses.GetNumItems() > 1 ? addresses[1] : corner[0];
    return kSuccess;
}

String BlockAddressSet::ComponentToString(int16_t component)
{
    if (component == kOneBasedZeroIndex)
        return String("0");
    String keyword;
    if (GetDefaultAddressProtocolTranslator().GetKeywordForToken(component, keyword).IsSuccess())
        return keyword;
    return String("%1").Arg(int32_t{component} + 1);
}

String BlockAddressSet::GetRangeString() const
{
    auto usedLength = [](const ControlPointAddress& address)
    {
        size_t length = 0;
        for (size_t i = 0; i < ControlPointAddress::kNumComponents; ++i)
        {
            if (address[i] != 0)
                length = i + 1;
        }
        return length;
    };
    // Trailing components that are 0 in both corners are left out, so an all-zero block gives an
    // empty text. Corners (0,4) and (0,9) give "1 5-10" where no keyword applies.
    const size_t length = std::max(usedLength(corner[0]), usedLength(corner[1]));
    String text;
    for (size_t i = 0; i < length; ++i)
    {
        if (!text.IsEmpty())
            text += ' ';
        text += ComponentToString(corner[0][i]);
        if (corner[0][i] != corner[1][i])
        {
            text += '-';
            text += ComponentToString(corner[1][i]);
        }
    }
    return text;
}

status_t BlockAddressSet::IntersectWith(const BlockAddressSet& other)
{
    // Built in a copy, so that a later component without overlap leaves the block unchanged.
    std::array<ControlPointAddress, 2> result = corner;
    for (size_t i = 0; i < ControlPointAddress::kNumComponents; ++i)
    {
        const int16_t a = std::min(corner[0][i], corner[1][i]);
        const int16_t b = std::max(corner[0][i], corner[1][i]);
        const int16_t c = std::min(other.corner[0][i], other.corner[1][i]);
        const int16_t d = std::max(other.corner[0][i], other.corner[1][i]);
        // With a-b as this block's span and c-d as the other's, 3-8 and 5-12 have only c inside
        // and give 5-8. For 3-8 and 1-9 neither c nor d is inside, and this block keeps its own
        // corners, even reversed ones.
        const bool cInside = a <= c && c <= b;
        const bool dInside = a <= d && d <= b;
        if (cInside && dInside)
        {
            result[0][i] = c;
            result[1][i] = d;
        }
        else if (c <= a && b <= d)
            continue;
        else if (cInside)
        {
            result[0][i] = c;
            result[1][i] = b;
        }
        else if (dInside)
        {
            result[0][i] = a;
            result[1][i] = d;
        }
        else
            return kDataNotFound;
    }
    corner = result;
    return kSuccess;
}

// Succeeds when the bounding block holds exactly the addresses of both. Spans 1-4 and 3-6 pass: 4
// + 4 - 2 = 6. Squares 1-3 by 1-3 and 2-4 by 2-4 fail: 9 + 9 - 4 = 14, but the bounds hold 16. The
// associated values are neither compared nor changed, so that is up to the caller.
status_t BlockAddressSet::MergeWith(const BlockAddressSet& other)
{
    std::array<ControlPointAddress, 2> bounds;
    for (size_t i = 0; i < ControlPointAddress::kNumComponents; ++i)
    {
        bounds[0][i] = std::min({corner[0][i], corner[1][i], other.corner[0][i], other.corner[1][i]});
        bounds[1][i] = std::max({corner[0][i], corner[1][i], other.corner[0][i], other.corner[1][i]});
    }
    // Both blocks lie within the bounds, so once these fit 32 bits, neither GetSize below can be
    // an overflow's 0.
    const uint32_t boundingSize = BlockSize(bounds);
    if (boundingSize == 0)
        return kTimedOut;

    const uint64_t sum = uint64_t{GetSize()} + other.GetSize();
    if (sum < boundingSize)
        return kDataNotFound;
    BlockAddressSet overlap(*this);
    const uint64_t overlapSize = overlap.IntersectWith(other).IsSuccess() ? overlap.GetSize() : 0;
    if (sum - overlapSize != boundingSize)
        return kDataNotFound;
    // The merged corners run from smallest to largest, so a block that had reversed corners is
    // walked upwards from now on.
    corner = bounds;
    return kSuccess;
}

namespace
{

BlockAddressSet* AsBlock(const Ref<IControlPointAddressSet>& set)
{
    // Null for an empty slot as well as for another kind of set, so callers need only one test.
    return dynamic_cast<BlockAddressSet*>(set.GetItemPointer());
}

bool SameAssociatedValue(const BlockAddressSet& a, const BlockAddressSet& b)
{
    if (!a.associatedValue || !b.associatedValue)
        return a.associatedValue == b.associatedValue;
    return *a.associatedValue == *b.associatedValue;
}

} // namespace

void MergeBlockAddressSetRun(Queue<Ref<IControlPointAddressSet>>& blocks, bool sameValueOnly, uint32_t first,
                             uint32_t end)
{
    end = std::min(end, blocks.GetNumItems());
    // Repeats until a pass merges nothing, because a block that has grown may now fit one refused
    // before. It ends, since each merge empties a slot. Emptied slots stay in place, so positions
    // hold, and the caller must remove them.
    for (bool changed = true; changed;)
    {
        changed = false;
        for (uint32_t i = first; i < end; ++i)
        {
            BlockAddressSet* into = AsBlock(blocks[i]);
            for (uint32_t j = first; into && j < end; ++j)
            {
                BlockAddressSet* from = AsBlock(blocks[j]);
                if (!from || from == into || (sameValueOnly && !SameAssociatedValue(*into, *from)))
                    continue;
                if (into->MergeWith(*from).IsSuccess())
                {
                    blocks[j].Reset();
                    changed = true;
                }
            }
        }
    }
}

status_t CoalesceBlockAddressSets(Queue<Ref<IControlPointAddressSet>>& input,
                                  Queue<Ref<IControlPointAddressSet>>& output, bool sameValueOnly)
{
    if (input.HasItems())
    {
        OSTRUM_RETURN_ON_ERROR(output.EnsureCapacity(output.GetNumItems() + input.GetNumItems()));
        // Reorders the caller's queue. Neither queue may hold an empty Ref, as the sort and the
        // comparison of neighbours below call through them.
        input.Sort([](const Ref<IControlPointAddressSet>& a, const Ref<IControlPointAddressSet>& b)
                   { return a->GetFirstAddress().Compare(b->GetFirstAddress()); });
        for (const Ref<IControlPointAddressSet>& set : input)
        {
            BlockAddressSet* block = AsBlock(set);
            BlockAddressSet* last = output.IsEmpty() ? nullptr : AsBlock(output.Last());
            // Only the last set kept is tried here. It grows in place, and the queue it came from
            // shares the object, so the change shows there too. This pass compares the Refs of the
            // values, the second one the values themselves.
            const bool merged = block && last && !(sameValueOnly && block->associatedValue != last->associatedValue) &&
                                last->MergeWith(*block).IsSuccess();
            if (!merged && !output.Append(set))
                return kOutOfMemory;
        }

        uint32_t stretchStart = 0;
        // Runs one past the last item to close the final stretch. Merging empties only slots below
        // i, so the next step, which compares i + 1 with i, meets no slot emptied here. Matches
        // among items 0-2 and 3-4 give the runs 0 to 3 and 3 to 5.
        for (uint32_t i = 1; i <= output.GetNumItems(); ++i)
        {
            if (i == output.GetNumItems() ||
                !output[i]->GetFirstAddress().KeywordsMatch(output[i - 1]->GetFirstAddress()))
            {
                MergeBlockAddressSetRun(output, sameValueOnly, stretchStart, i);
                stretchStart = i;
            }
        }
    }
    (void)output.RemoveAllEqual(Ref<IControlPointAddressSet>());
    return kSuccess;
}

// ---------------------------------------------------------------------------------------------------------------------

void BlockAddressSetIteratorImplementation::Start(const std::array<ControlPointAddress, 2>& corners)
{
    mCorner = corners;
    mNumVarying = 0;
    for (size_t i = 0; i < ControlPointAddress::kNumComponents; ++i)
    {
        if (mCorner[0][i] != mCorner[1][i])
            mVarying[mNumVarying++] = static_cast<uint8_t>(i);
    }
    // Equal corners leave -1 here: the one address goes out as the pending first, then the walk
    // ends.
    mPosition = mNumVarying - 1;
    mCurrent = mCorner[0];
    mFirstPending = true;
}

AddressSetIterator BlockAddressSetIteratorImplementation::Clone() const
{
    auto* cursor = ObtainCursor<BlockAddressSetIteratorImplementation>();
    if (!cursor)
        return AddressSetIterator();
    cursor->mCorner = mCorner;
    cursor->mVarying = mVarying;
    cursor->mNumVarying = mNumVarying;
    cursor->mPosition = mPosition;
    cursor->mCurrent = mCurrent;
    cursor->mFirstPending = mFirstPending;
    return AddressSetIterator(cursor);
}

const ControlPointAddress* BlockAddressSetIteratorImplementation::GetNextAddress()
{
    if (mFirstPending)
    {
        mFirstPending = false;
        return &mCurrent;
    }
    if (mPosition < 0)
        return nullptr;

    // Like an odometer: find the fastest component that has not reached its end, step it, and restart the faster ones.
    int32_t position = mPosition;
    // With corners (1,1) and (2,3), after (1,3) component 1 is at its end, so component 0 steps to
    // 2 and component 1 restarts at 1.
    while (mCurrent[mVarying[position]] == mCorner[1][mVarying[position]])
    {
        if (--position < 0)
        {
            mPosition = -1;
            return nullptr;
        }
    }
    for (int32_t k = position + 1; k < mNumVarying; ++k)
        mCurrent[mVarying[k]] = mCorner[0][mVarying[k]];
    mPosition = mNumVarying - 1;

    const uint8_t c = mVarying[position];
    // Corner 0 may be the larger, and then the walk goes down. The corners differ in this
    // component, so steps of 1 meet the end exactly and never leave the int16 range.
    const int16_t step = mCorner[0][c] < mCorner[1][c] ? 1 : -1;
    mCurrent[c] = static_cast<int16_t>(mCurrent[c] + step);
    return &mCurrent;
}

} // namespace zentcommon
