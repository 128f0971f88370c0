#include "zentcommon/controlpoints/sets/SetUtilities.h"

#include "ostrum/base/Arithmetic.h"
#include "ostrum/base/Log.h"
#include "ostrum/containers/Hashtable.h"
#include "ostrum/containers/Void.h"
#include "zentcommon/controlpoints/sets/BlockAddressSet.h"
#include "zentcommon/controlpoints/sets/IndexedBlockAddressSet.h"
#include "zentcommon/controlpoints/sets/ListAddressSet.h"
#include "zentcommon/controlpoints/sets/ListValueSet.h"
#include "zentcommon/controlpoints/sets/MultiSets.h"
#include "zentcommon/controlpoints/sets/SetFactories.h"
#include "zentcommon/controlpoints/sets/SingleAddressSet.h"

#include <algorithm>
#include <new>

namespace zentcommon
{

namespace
{

template <typename Set>
Set* As(const Ref<IControlPointAddressSet>& set)
{
    return dynamic_cast<Set*>(set.GetItemPointer());
}

// A new, empty pooled set of the class; null after the out-of-memory warning.
template <typename Set>
Ref<IControlPointAddressSet> NewAddressSet(uint32_t typeCode, Set*& typed)
{
    Ref<IControlPointAddressSet> set = GetControlPointAddressSetFactory().GetEmptyControlPointAddressSet(typeCode);
    typed = As<Set>(set);
    if (!typed)
    {
        OSTRUM_WARN_OUT_OF_MEMORY();
        return Ref<IControlPointAddressSet>();
    }
    return set;
}

template <typename Set>
Ref<IControlPointValueSet> NewValueSet(uint32_t typeCode, Set*& typed)
{
    Ref<IControlPointValueSet> set = GetControlPointValueSetFactory().GetEmptyControlPointValueSet(typeCode);
    typed = dynamic_cast<Set*>(set.GetItemPointer());
    if (!typed)
    {
        OSTRUM_WARN_OUT_OF_MEMORY();
        return Ref<IControlPointValueSet>();
    }
    return set;
}

template <typename Set>
status_t AddArchive(Message& message, const char* fieldName, const Set* set)
{
    if (!set)
        return kSuccess;
    MessageRef archive = ObtainMessage();
    if (archive && set->SaveToArchive(*archive).IsError())
        archive.Reset();
    return message.AddMessage(String(fieldName), archive);
}

} // namespace

MessageRef SaveSetsToMessage(uint32_t what, const IControlPointAddressSet* addresses,
                             const IControlPointValueSet* values, uint32_t flags)
{
    MessageRef message = ObtainMessage(what);
    if (!message)
    {
        OSTRUM_WARN_OUT_OF_MEMORY();
        return MessageRef();
    }
    if (AddArchive(*message, "a", addresses).IsError() || AddArchive(*message, "v", values).IsError())
        return MessageRef();
    if (flags != 0 && message->AddInt32(String("flags"), static_cast<int32_t>(flags)).IsError())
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

// ---------------------------------------------------------------------------------------------------------------------

namespace
{

status_t AppendAddress(ListAddressSet& list, const ControlPointAddress& address)
{
    return list.GetAddresses().Append(address) ? kSuccess : kOutOfMemory;
}

status_t AppendSubset(MultiAddressSet& multi, const Ref<IControlPointAddressSet>& subset)
{
    return multi.subsets.Append(subset) ? kSuccess : kOutOfMemory;
}

} // namespace

status_t AccumulateAddressSet(Ref<IControlPointAddressSet>& accumulator, const Ref<IControlPointAddressSet>& added)
{
    if (!added)
        return kSuccess;
    if (!accumulator)
    {
        accumulator = added;
        return kSuccess;
    }

    auto* singleA = As<SingleReferenceAddressSet>(accumulator);
    auto* singleB = As<SingleReferenceAddressSet>(added);
    auto* listA = As<ListAddressSet>(accumulator);
    auto* listB = As<ListAddressSet>(added);
    if (singleA && singleB)
    {
        ListAddressSet* list = nullptr;
        Ref<IControlPointAddressSet> joined = NewAddressSet(FourCC("csi1"), list);
        if (!joined)
            return kOutOfMemory;
        OSTRUM_RETURN_ON_ERROR(AppendAddress(*list, singleA->GetFirstAddress()));
        OSTRUM_RETURN_ON_ERROR(AppendAddress(*list, singleB->GetFirstAddress()));
        accumulator = std::move(joined);
        return kSuccess;
    }
    if (listA && listB)
    {
        if (listA == listB)
        {
            const Queue<ControlPointAddress> copy = listB->GetAddresses();
            return listA->GetAddresses().AppendRange(copy);
        }
        return listA->GetAddresses().AppendRange(listB->GetAddresses());
    }
    if (singleA && listB)
    {
        if (!listB->GetAddresses().Prepend(singleA->GetFirstAddress()))
            return kOutOfMemory;
        accumulator = added;
        return kSuccess;
    }
    if (listA && singleB)
        return AppendAddress(*listA, singleB->GetFirstAddress());

    auto* multiA = As<MultiAddressSet>(accumulator);
    auto* multiB = As<MultiAddressSet>(added);
    if (multiA && multiB)
    {
        const uint32_t count = multiB->subsets.GetNumItems();
        for (uint32_t i = 0; i < count; ++i)
            OSTRUM_RETURN_ON_ERROR(AppendSubset(*multiA, Ref<IControlPointAddressSet>(multiB->subsets[i])));
        return kSuccess;
    }
    if (multiA)
        return AppendSubset(*multiA, added);
    if (multiB)
    {
        if (!multiB->subsets.Prepend(accumulator))
            return kOutOfMemory;
        accumulator = added;
        return kSuccess;
    }

    MultiAddressSet* multi = nullptr;
    Ref<IControlPointAddressSet> joined = NewAddressSet(FourCC("csi4"), multi);
    if (!joined)
        return kOutOfMemory;
    OSTRUM_RETURN_ON_ERROR(AppendSubset(*multi, accumulator));
    OSTRUM_RETURN_ON_ERROR(AppendSubset(*multi, added));
    accumulator = std::move(joined);
    return kSuccess;
}

status_t PutAddressesAndValuesIntoTable(const IControlPointAddressSet& addresses, const IControlPointValueSet& values,
                                        AddressTable<ControlPointValue>& table, uint32_t maxPairs)
{
    if (maxPairs == 0)
        return kSuccess;
    AddressSetIterator addressCursor;
    ValueSetIterator valueCursor;
    OSTRUM_RETURN_ON_ERROR(addresses.GetIterator(addressCursor));
    OSTRUM_RETURN_ON_ERROR(values.GetIterator(valueCursor));
    for (uint32_t numPut = 0; numPut < maxPairs; ++numPut)
    {
        const ControlPointAddress* address = addressCursor->GetNextAddress();
        const ControlPointValue* value = address ? valueCursor->GetNextValue() : nullptr;
        if (!value)
            break;
        if (!table.Put(*address, *value))
            return kOutOfMemory;
    }
    return kSuccess;
}

// ---------------------------------------------------------------------------------------------------------------------

namespace
{

status_t SplitInto(const Ref<IControlPointAddressSet>& set, Queue<Ref<IControlPointAddressSet>>& pieces, uint32_t max);

status_t AppendPiece(Queue<Ref<IControlPointAddressSet>>& pieces, const Ref<IControlPointAddressSet>& piece)
{
    return pieces.Append(piece) ? kSuccess : kOutOfMemory;
}

status_t SplitList(const ListAddressSet& list, Queue<Ref<IControlPointAddressSet>>& pieces, uint32_t max)
{
    const Queue<ControlPointAddress>& addresses = list.GetAddresses();
    for (uint64_t start = 0; start < addresses.GetNumItems(); start += max)
    {
        ListAddressSet* piece = nullptr;
        Ref<IControlPointAddressSet> pieceRef = NewAddressSet(FourCC("csi1"), piece);
        if (!pieceRef)
            return kOutOfMemory;
        OSTRUM_RETURN_ON_ERROR(AppendPiece(pieces, pieceRef));
        OSTRUM_RETURN_ON_ERROR(piece->GetAddresses().AppendRange(addresses, static_cast<uint32_t>(start), max));
    }
    return kSuccess;
}

// Cuts the block along its widest component into chunks whose slices add up to at most `max` addresses.
status_t SplitBlock(const BlockAddressSet& block, Queue<Ref<IControlPointAddressSet>>& pieces, uint32_t max)
{
    const std::array<ControlPointAddress, 2>& c = block.corner;
    size_t widest = 0;
    int32_t widestSpan = -1;
    for (size_t i = 0; i < ControlPointAddress::kNumComponents; ++i)
    {
        const int32_t span = std::abs(int32_t{c[0][i]} - int32_t{c[1][i]});
        if (span >= widestSpan)
        {
            widest = i;
            widestSpan = span;
        }
    }
    if (widestSpan < 2)
        return kError;

    BlockAddressSet slice(block);
    slice.corner[1][widest] = slice.corner[0][widest];
    const uint32_t step = std::max<uint32_t>(1, max / std::max<uint32_t>(1, slice.GetSize()));
    const int32_t lo = std::min(c[0][widest], c[1][widest]);
    const int32_t hi = std::max(c[0][widest], c[1][widest]);
    for (int64_t v = lo; v <= hi; v += step)
    {
        BlockAddressSet* chunk = nullptr;
        Ref<IControlPointAddressSet> chunkRef = NewAddressSet(FourCC("csi2"), chunk);
        if (!chunkRef)
            return kOutOfMemory;
        chunk->corner = c;
        chunk->corner[0][widest] = static_cast<int16_t>(v);
        chunk->corner[1][widest] = static_cast<int16_t>(std::min<int64_t>(v + step - 1, hi));
        OSTRUM_RETURN_ON_ERROR(SplitInto(chunkRef, pieces, max));
    }
    return kSuccess;
}

// Cuts the indexed block along the component with the most indices into chunks of consecutive indices.
status_t SplitIndexedBlock(const IndexedBlockAddressSet& block, Queue<Ref<IControlPointAddressSet>>& pieces,
                           uint32_t max)
{
    const uint32_t numComponents = block.components.GetNumItems();
    uint32_t widest = 0;
    uint32_t widestCount = 0;
    for (uint32_t i = 0; i < numComponents; ++i)
    {
        const uint32_t count = block.components[i].GetNumIndices();
        if (count >= widestCount)
        {
            widest = i;
            widestCount = count;
        }
    }
    if (numComponents == 0 || widestCount <= 1)
        return kError;

    IndexedBlockAddressSet slice(block);
    if (slice.components.GetNumItems() != numComponents)
        return kOutOfMemory;
    slice.components[widest].ranges.Clear();
    if (!slice.components[widest].ranges.Append(IndexRange{0, 0}))
        return kOutOfMemory;
    const uint64_t sliceSize = std::max<uint64_t>(1, slice.GetNumAddressesToIterate());
    const uint32_t step = static_cast<uint32_t>(std::max<uint64_t>(1, max / sliceSize));

    Queue<int16_t> indices;
    OSTRUM_RETURN_ON_ERROR(block.components[widest].GetIndices(indices));
    for (uint64_t position = 0; position < indices.GetNumItems(); position += step)
    {
        IndexedBlockAddressSet* chunk = nullptr;
        Ref<IControlPointAddressSet> chunkRef = NewAddressSet(FourCC("csi5"), chunk);
        if (!chunkRef)
            return kOutOfMemory;
        chunk->components = block.components;
        if (chunk->components.GetNumItems() <= widest)
            return kOutOfMemory;
        const auto first = static_cast<uint32_t>(position);
        OSTRUM_RETURN_ON_ERROR(
            chunk->components[widest].SetFromIndices(indices, first, std::min(step, indices.GetNumItems() - first)));
        OSTRUM_RETURN_ON_ERROR(SplitInto(chunkRef, pieces, max));
    }
    return kSuccess;
}

status_t SplitMulti(const MultiAddressSet& multi, Queue<Ref<IControlPointAddressSet>>& pieces, uint32_t max)
{
    const uint32_t count = multi.subsets.GetNumItems();
    for (uint32_t i = 0; i < count; ++i)
    {
        if (multi.subsets[i])
            OSTRUM_RETURN_ON_ERROR(SplitInto(multi.subsets[i], pieces, max));
    }
    return kSuccess;
}

// Copies the addresses of a set without structure into lists, in its order.
status_t SplitByCursor(const IControlPointAddressSet& set, Queue<Ref<IControlPointAddressSet>>& pieces, uint32_t max)
{
    AddressSetIterator cursor;
    OSTRUM_RETURN_ON_ERROR(set.GetIterator(cursor));
    ListAddressSet* piece = nullptr;
    while (const ControlPointAddress* address = cursor->GetNextAddress())
    {
        if (!piece)
        {
            Ref<IControlPointAddressSet> pieceRef = NewAddressSet(FourCC("csi1"), piece);
            if (!pieceRef)
                return kOutOfMemory;
            OSTRUM_RETURN_ON_ERROR(AppendPiece(pieces, pieceRef));
        }
        OSTRUM_RETURN_ON_ERROR(AppendAddress(*piece, *address));
        if (piece->GetSize() >= max)
            piece = nullptr;
    }
    return kSuccess;
}

status_t SplitInto(const Ref<IControlPointAddressSet>& set, Queue<Ref<IControlPointAddressSet>>& pieces, uint32_t max)
{
    if (!set)
        return kSuccess;
    if (set->GetSize() <= max)
        return AppendPiece(pieces, set);
    if (max == 0)
        return kBadArgument;
    if (const auto* list = As<ListAddressSet>(set))
        return SplitList(*list, pieces, max);
    if (const auto* block = As<BlockAddressSet>(set))
        return SplitBlock(*block, pieces, max);
    if (const auto* multi = As<MultiAddressSet>(set))
        return SplitMulti(*multi, pieces, max);
    if (const auto* indexed = As<IndexedBlockAddressSet>(set))
        return SplitIndexedBlock(*indexed, pieces, max);
    return SplitByCursor(*set, pieces, max);
}

} // namespace

status_t SplitAddressSet(const Ref<IControlPointAddressSet>& set, Queue<Ref<IControlPointAddressSet>>& pieces,
                         uint32_t maxPerPiece)
{
    return SplitInto(set, pieces, maxPerPiece);
}

// ---------------------------------------------------------------------------------------------------------------------

namespace
{

/// One value that many work items of a compaction share.
class RefCountedControlPointValue : public RefCountable
{
public:
    RefCountedControlPointValue() = default;
    explicit RefCountedControlPointValue(const ControlPointValue& v) : value(v) {}

    ControlPointValue value;
};

using SharedValue = ConstRef<RefCountedControlPointValue>;

// Equal values meet: the checksum is the hash and value equality the match.
struct SharedValueKeyTraits
{
    static uint32_t Hash(const SharedValue& key) { return key->value.CalculateChecksum(); }
    static bool Equal(const SharedValue& stored, const SharedValue& key) { return stored->value == key->value; }
};

using SharingTable = Hashtable<SharedValue, Void, SharedValueKeyTraits>;

struct ControlPointAddressAndValuePointer
{
    ControlPointAddress address;
    const ControlPointValue* value = nullptr;
};

int CompareAddressAndValuePointers(const ControlPointAddressAndValuePointer& a,
                                   const ControlPointAddressAndValuePointer& b)
{
    if (*a.value < *b.value)
        return -1;
    if (*b.value < *a.value)
        return 1;
    return a.address.Compare(b.address);
}

// The shared copy of `value`, added to the table when it holds no equal one; null after the out-of-memory warning.
const ControlPointValue* ShareValue(SharingTable& table, const ControlPointValue& value)
{
    RefCountedControlPointValue probe(value);
    if (const SharingTable::Entry* entry = table.FindEntry(SharedValue(&probe, false)))
        return &entry->GetKey()->value;
    SharedValue shared(new (std::nothrow) RefCountedControlPointValue(value));
    if (!shared || table.AddKey(shared).IsError())
    {
        OSTRUM_WARN_OUT_OF_MEMORY();
        return nullptr;
    }
    return &shared->value;
}

status_t CollectItems(const IControlPointAddressSet& addresses, const IControlPointValueSet* values,
                      SharingTable& table, Queue<ControlPointAddressAndValuePointer>& items)
{
    const uint32_t count = addresses.GetSize();
    AddressSetIterator addressCursor;
    ValueSetIterator valueCursor;
    OSTRUM_RETURN_ON_ERROR(addresses.GetIterator(addressCursor));
    if (values)
        OSTRUM_RETURN_ON_ERROR(values->GetIterator(valueCursor));
    OSTRUM_RETURN_ON_ERROR(items.EnsureCapacity(count));

    ControlPointValue current;
    for (uint32_t i = 0; i < count; ++i)
    {
        const ControlPointAddress* address = addressCursor->GetNextAddress();
        if (!address)
            return kLogicError;
        if (valueCursor)
        {
            if (const ControlPointValue* value = valueCursor->GetNextValue())
                current = *value;
        }
        const ControlPointValue* shared = ShareValue(table, current);
        if (!shared)
            return kOutOfMemory;
        (void)items.Append({*address, shared}); // the room was made above
    }
    return kSuccess;
}

status_t BuildBlocks(const Queue<ControlPointAddressAndValuePointer>& items,
                     Queue<Ref<IControlPointAddressSet>>& blocks)
{
    BlockAddressSet* last = nullptr;
    for (const ControlPointAddressAndValuePointer& item : items)
    {
        if (last && *item.value == *last->associatedValue &&
            last->MergeWith(BlockAddressSet(item.address, item.address)).IsSuccess())
            continue;
        Ref<IControlPointAddressSet> block = NewAddressSet(FourCC("csi2"), last);
        if (!block)
            return kOutOfMemory;
        last->corner = {item.address, item.address};
        last->associatedValue = item.value;
        OSTRUM_RETURN_ON_ERROR(AppendPiece(blocks, block));
    }
    return kSuccess;
}

// The list value set that stands for `size` copies of `value`.
Ref<IControlPointValueSet> RepeatedValue(const ControlPointValue& value, uint32_t size)
{
    ListValueSet* list = nullptr;
    Ref<IControlPointValueSet> set = NewValueSet(FourCC("cvi1"), list);
    if (!set)
        return set;
    if (!list->GetValues().Append(value))
    {
        OSTRUM_WARN_OUT_OF_MEMORY();
        return Ref<IControlPointValueSet>();
    }
    list->SetLoopIndex(0);
    list->SetReportedSize(static_cast<int32_t>(size));
    return set;
}

// Blocks of two or more addresses become subsets, with a repeated value each; single addresses join one list, placed
// after the blocks. The associated values point into the sharing table, so they are dropped here.
status_t GatherBlocks(const Queue<Ref<IControlPointAddressSet>>& blocks, MultiAddressSet& addresses,
                      MultiValueSet* values)
{
    ListAddressSet* loneAddresses = nullptr;
    Ref<IControlPointAddressSet> loneAddressesRef;
    ListValueSet* loneValues = nullptr;
    Ref<IControlPointValueSet> loneValuesRef;
    for (const Ref<IControlPointAddressSet>& set : blocks)
    {
        auto* block = As<BlockAddressSet>(set);
        if (!block)
            continue;
        const ControlPointValue& value = *block->associatedValue;
        block->associatedValue = nullptr;
        const uint32_t size = block->GetSize();
        if (size == 0)
            continue;
        if (size == 1)
        {
            if (!loneAddresses && !(loneAddressesRef = NewAddressSet(FourCC("csi1"), loneAddresses)))
                return kOutOfMemory;
            OSTRUM_RETURN_ON_ERROR(AppendAddress(*loneAddresses, block->corner[0]));
            if (values)
            {
                if (!loneValues && !(loneValuesRef = NewValueSet(FourCC("cvi1"), loneValues)))
                    return kOutOfMemory;
                if (!loneValues->GetValues().Append(value))
                    return kOutOfMemory;
            }
            continue;
        }
        OSTRUM_RETURN_ON_ERROR(AppendSubset(addresses, set));
        if (values)
        {
            Ref<IControlPointValueSet> repeated = RepeatedValue(value, size);
            if (!repeated)
                return kOutOfMemory;
            if (!values->subsets.Append(std::move(repeated)))
                return kOutOfMemory;
        }
    }
    if (loneAddresses)
    {
        OSTRUM_RETURN_ON_ERROR(AppendSubset(addresses, loneAddressesRef));
        if (values && !values->subsets.Append(loneValuesRef))
            return kOutOfMemory;
    }
    return kSuccess;
}

} // namespace

status_t CompactAddressAndValueSets(const IControlPointAddressSet& addresses, const IControlPointValueSet* values,
                                    Ref<IControlPointAddressSet>& addressesOut, Ref<IControlPointValueSet>* valuesOut)
{
    SharingTable table;
    Queue<ControlPointAddressAndValuePointer> items;
    OSTRUM_RETURN_ON_ERROR(CollectItems(addresses, values, table, items));
    items.Sort(CompareAddressAndValuePointers);

    Queue<Ref<IControlPointAddressSet>> blocks;
    Queue<Ref<IControlPointAddressSet>> coalesced;
    OSTRUM_RETURN_ON_ERROR(BuildBlocks(items, blocks));
    OSTRUM_RETURN_ON_ERROR(CoalesceBlockAddressSets(blocks, coalesced, values != nullptr));
    blocks.Clear();

    MultiAddressSet* multi = nullptr;
    Ref<IControlPointAddressSet> multiRef = NewAddressSet(FourCC("csi4"), multi);
    if (!multiRef)
        return kOutOfMemory;
    MultiValueSet* multiValues = nullptr;
    Ref<IControlPointValueSet> multiValuesRef;
    if (valuesOut && !(multiValuesRef = NewValueSet(FourCC("cvi3"), multiValues)))
        return kOutOfMemory;
    const status_t status = GatherBlocks(coalesced, *multi, multiValues);
    for (const Ref<IControlPointAddressSet>& set : coalesced)
    {
        if (auto* block = As<BlockAddressSet>(set))
            block->associatedValue = nullptr; // it points into the table, which goes with this call
    }
    OSTRUM_RETURN_ON_ERROR(status);

    addressesOut = multi->subsets.GetNumItems() == 1 ? multi->subsets[0] : multiRef;
    if (valuesOut)
        *valuesOut = multiValues->subsets.GetNumItems() == 1 ? multiValues->subsets[0] : multiValuesRef;
    return kSuccess;
}

Ref<IControlPointAddressSet> CompactAddressSet(const IControlPointAddressSet& set)
{
    Ref<IControlPointAddressSet> compacted;
    if (CompactAddressAndValueSets(set, nullptr, compacted, nullptr).IsError())
        return Ref<IControlPointAddressSet>();
    return compacted;
}

} // namespace zentcommon
