/*
 * Packs address and value sets into Messages, rebuilds them from there, and cuts large address
 * sets into pieces. Each set travels as a nested archive Message, which the matching factory turns
 * back into a set. Cutting starts in Split, which chooses a method by the set's class; SplitBlock
 * hands its chunks back to Split, so a block is cut along one component after another until the
 * pieces fit or an error ends the work. Pieces gather in the caller's queue.
 */
#include "zentcommon/util/SetMessages.h"

#include "ostrum/base/FourCC.h"
#include "ostrum/base/Log.h"
#include "zentcommon/controlpoints/sets/BlockAddressSet.h"
#include "zentcommon/controlpoints/sets/ListAddressSet.h"
#include "zentcommon/controlpoints/sets/SetFactories.h"

#include <algorithm>
#include <cstdlib>

namespace zentcommon
{

namespace
{

constexpr uint32_t kListCode = FourCC("csi1");
constexpr uint32_t kBlockCode = FourCC("csi2");

// Archives the set into a new Message and adds it under `name`. A set that does not archive adds a null reference,
// which the Message refuses.
template <typename Set>
status_t AddSetArchive(Message& message, const char* name, const Set& set)
{
    MessageRef archive = ObtainMessage();
    if (archive && set.SaveToArchive(*archive).IsError())
        archive.Reset();
    return message.AddMessage(String(name), archive);
}

Ref<ListAddressSet> NewList()
{
    Ref<IControlPointAddressSet> set = GetControlPointAddressSetFactory().GetEmptyControlPointAddressSet(kListCode);
    Ref<ListAddressSet> list = RefCast<ListAddressSet>(set);
    // Null here covers both a set that could not be obtained and one of another class; both are
    // reported as out of memory.
    if (!list)
        OSTRUM_WARN_OUT_OF_MEMORY();
    return list;
}

status_t Append(Queue<ConstRef<IControlPointAddressSet>>& pieces, const ConstRef<IControlPointAddressSet>& piece)
{
    return pieces.Append(piece) ? kSuccess : kOutOfMemory;
}

status_t SplitList(const ListAddressSet& list, Queue<ConstRef<IControlPointAddressSet>>& pieces, uint32_t max)
{
    const Queue<ControlPointAddress>& addresses = list.GetAddresses();
    // Ten addresses with max 4 give starts 0, 4 and 8; the last step is only 2, so start lands on
    // the count and cannot wrap round past it.
    for (uint32_t start = 0; start < addresses.GetNumItems(); start += std::min(max, addresses.GetNumItems() - start))
    {
        Ref<ListAddressSet> piece = NewList();
        if (!piece)
            return kOutOfMemory;
        // The queue and piece share one list, so it can be filled after it is queued; a failure
        // below leaves it there.
        OSTRUM_RETURN_ON_ERROR(Append(pieces, piece));
        OSTRUM_RETURN_ON_ERROR(piece->GetAddresses().AppendRange(addresses, start, max));
    }
    return kSuccess;
}

status_t SplitBlock(const BlockAddressSet& block, Queue<ConstRef<IControlPointAddressSet>>& pieces, uint32_t max);

status_t Split(const ConstRef<IControlPointAddressSet>& set, Queue<ConstRef<IControlPointAddressSet>>& pieces,
               uint32_t max)
{
    const uint32_t size = set->GetSize();
    // This test precedes the check for 0, so an empty set succeeds even with max 0.
    if (size <= max)
        return Append(pieces, set);
    // With max 0, SplitList would step by 0 and never finish.
    if (max == 0)
        return kBadArgument;
    // The type code is compared too, so a class derived from ListAddressSet with a code of its own
    // is not cut as a plain list.
    if (const auto* list = dynamic_cast<const ListAddressSet*>(set.GetItemPointer());
        list && set->TypeCode() == kListCode)
        return SplitList(*list, pieces, max);
    if (const auto* block = dynamic_cast<const BlockAddressSet*>(set.GetItemPointer()))
        return SplitBlock(*block, pieces, max);

    AddressSetIterator cursor;
    OSTRUM_RETURN_ON_ERROR(set->GetIterator(cursor));
    Ref<ListAddressSet> piece;
    while (const ControlPointAddress* address = cursor->GetNextAddress())
    {
        if (!piece)
        {
            piece = NewList();
            if (!piece)
                return kOutOfMemory;
            OSTRUM_RETURN_ON_ERROR(Append(pieces, piece));
        }
        if (!piece->GetAddresses().Append(*address))
            return kOutOfMemory;
        // A full list stays in the queue and only the local reference goes; the next address opens
        // a new one, so no empty piece is left at the end.
        if (piece->GetSize() >= max)
            piece.Reset();
    }
    return kSuccess;
}

// Cuts along the component whose corners lie furthest apart (the later one on a tie) into chunks of whole slices.
status_t SplitBlock(const BlockAddressSet& block, Queue<ConstRef<IControlPointAddressSet>>& pieces, uint32_t max)
{
    const std::array<ControlPointAddress, 2>& corner = block.corner;
    size_t widest = 0;
    int32_t widestSpan = -1;
    for (size_t i = 0; i < ControlPointAddress::kNumComponents; ++i)
    {
        const int32_t span = std::abs(int32_t{corner[0][i]} - int32_t{corner[1][i]});
        if (span >= widestSpan)
        {
            widest = i;
            widestSpan = span;
        }
    }
    if (widestSpan < 2)
        return kError;

    ControlPointAddress sliceEnd = corner[1];
    sliceEnd[widest] = corner[0][widest];
    const uint64_t sliceSize = std::max<uint64_t>(1, BlockAddressSet(corner[0], sliceEnd).GetNumAddressesToIterate());
    // Whole slices per chunk: max 100 with slices of 30 gives 3. A slice larger than max gives 0,
    // raised to 1, and Split then cuts that chunk along another component. The cap of 65536 spans
    // all int16 values and keeps value + step within int32.
    const int32_t step = static_cast<int32_t>(std::max<uint64_t>(1, std::min<uint64_t>(max / sliceSize, 65536)));
    const int32_t low = std::min(corner[0][widest], corner[1][widest]);
    const int32_t high = std::max(corner[0][widest], corner[1][widest]);
    for (int32_t value = low; value <= high; value += step)
    {
        Ref<IControlPointAddressSet> set =
            GetControlPointAddressSetFactory().GetEmptyControlPointAddressSet(kBlockCode);
        Ref<BlockAddressSet> chunk = RefCast<BlockAddressSet>(set);
        if (!chunk)
        {
            OSTRUM_WARN_OUT_OF_MEMORY();
            return kOutOfMemory;
        }
        chunk->corner = corner;
        chunk->corner[0][widest] = static_cast<int16_t>(value);
        // The last chunk may be shorter: 1 to 8 in steps of 3 gives 1-3, 4-6 and 7-8.
        chunk->corner[1][widest] = static_cast<int16_t>(std::min(value + step - 1, high));
        OSTRUM_RETURN_ON_ERROR(Split(chunk, pieces, max));
    }
    return kSuccess;
}

} // namespace

MessageRef SaveSetsToMessage(uint32_t what, const IControlPointAddressSet* addresses,
                             const IControlPointValueSet* values, int32_t flags)
{
    MessageRef message = ObtainMessage(what);
    if (!message)
        return MessageRef();
    // A failure here or below returns null and drops the reference, so a caller never gets a
    // partly filled request.
    if (addresses && AddSetArchive(*message, "a", *addresses).IsError())
        return MessageRef();
    if (values && AddSetArchive(*message, "v", *values).IsError())
        return MessageRef();
    if (flags != 0 && message->AddInt32(String("flags"), flags).IsError())
        return MessageRef();
    return message;
}

Ref<IControlPointAddressSet> GetAddressSetFromMessage(const Message& message, uint32_t index, const char* fieldName)
{
    MessageRef archive;
    if (message.FindMessage(String(fieldName ? fieldName : "a"), index, archive).IsError() || !archive)
        return Ref<IControlPointAddressSet>();
    return GetControlPointAddressSetFactory().GetControlPointAddressSet(*archive);
}

Ref<IControlPointValueSet> GetValueSetFromMessage(const Message& message, uint32_t index, const char* fieldName)
{
    MessageRef archive;
    if (message.FindMessage(String(fieldName ? fieldName : "v"), index, archive).IsError() || !archive)
        return Ref<IControlPointValueSet>();
    return GetControlPointValueSetFactory().GetControlPointValueSet(*archive);
}

status_t SplitAddressSet(const ConstRef<IControlPointAddressSet>& set, Queue<ConstRef<IControlPointAddressSet>>& pieces,
                         uint32_t maxPerPiece)
{
    // Split dereferences the set at once, so null has to be caught here.
    if (!set)
        return kSuccess;
    return Split(set, pieces, maxPerPiece);
}

} // namespace zentcommon
