/*
 * Stores lists of one item type in a Queue and converts them to and from bytes, with one template
 * for numbers, points, strings, Messages, byte buffers, pointers and tags. Compile-time traits of
 * the item type choose the path: fixed-width items are packed back to back, items of varying size
 * follow a size word, and pointers and tags have no byte form. Reading clears the list and passes
 * to one of four Read functions; Message lists recurse from there with a growing depth.
 * CreateDataArray picks the list class for a type code, which ties it to the instantiations above
 * it.
 */
#include "ostrum/message/DataArrays.h"

#include "ostrum/base/Log.h"
#include "ostrum/containers/CopyFailure.h"
#include "ostrum/containers/ObjectPool.h"
#include "ostrum/message/MessageItems.h"

#include <algorithm>

namespace ostrum
{

namespace ostrum_message_imp
{

// Entry point for a list that is not inside another Message, so nesting is counted from 0. Nested
// lists are read through UnflattenAtDepth with the depth of the Message around them.
status_t AbstractDataArray::Unflatten(const uint8_t* bytes, uint32_t numBytes)
{
    ByteReader in(bytes, numBytes);
    return UnflattenAtDepth(in, 0);
}

} // namespace ostrum_message_imp

namespace
{

using ostrum_message_imp::AbstractDataArray;
using namespace ostrum_message_imp;

constexpr LogLevel kReadLogLevel = LogLevel::Debug;

// Each list class has its own global pool. The result is a null Ref when the pool has no object to
// give.
template <typename ArrayType>
Ref<AbstractDataArray> ObtainArray()
{
    return Ref<AbstractDataArray>(GetGlobalObjectPool<ArrayType>().ObtainObject());
}

/// False when a String item could not be copied for lack of memory and came out shorter.
template <typename T>
bool IsWholeCopy(const T& copy, const void* item)
{
    // Comparing lengths is enough to notice a String copy that lost its text. A null item has no
    // source to compare with and passes.
    if constexpr (std::is_same_v<T, String>)
        return !item || copy.Length() == static_cast<const String*>(item)->Length();
    else
        return true;
}

// Reads items until the input is used up; there is no count word, so the number of items follows
// from the byte count alone. Items read before a failure stay in the list.
template <typename T>
status_t ReadFixedWidthItems(const void* self, Queue<T>& items, ByteReader& in)
{
    constexpr uint32_t kWidth = FixedWidthOf<T>();
    const auto numBytes = static_cast<uint32_t>(in.GetNumRemaining());
    // Affects only the log output: points and rectangles are reported under another name than
    // plain numbers, and only they log a failed append.
    constexpr bool kIsFlatObject = std::is_same_v<T, Point> || std::is_same_v<T, Rect>;
    if constexpr (kWidth > 1)
    {
        // For a width of 4, 12 bytes give 3 items and 10 bytes are refused, since 2 would be left
        // over. A width of 1 can leave no remainder, so the check is not compiled for it.
        if (numBytes % kWidth != 0)
        {
            OSTRUM_LOG(kReadLogLevel,
                       kIsFlatObject ? "FixedSizeDataArray %p:  Unexpected numBytes %u/%u\n"
                                     : "PrimitiveTypeDataArray %p:  Unexpected numBytes %u/%u\n",
                       self, numBytes, kWidth);
            return kBadArgument;
        }
    }
    const uint32_t count = numBytes / kWidth;
    // The count comes from bytes that are really there, so the reservation cannot be inflated by a
    // number in the input.
    OSTRUM_RETURN_ON_ERROR(items.EnsureCapacity(count));
    for (uint32_t i = 0; i < count; ++i)
    {
        // The read results can be dropped because count was derived from the remaining bytes:
        // count items of kWidth bytes each cannot run past the end.
        T item{};
        if constexpr (std::is_same_v<T, Point>)
            (void)in.Read(item.x, item.y);
        else if constexpr (std::is_same_v<T, Rect>)
            (void)in.Read(item.left, item.top, item.right, item.bottom);
        else
            (void)in.Read(item);
        if (!items.Append(item))
        {
            if constexpr (kIsFlatObject)
                OSTRUM_LOG(kReadLogLevel, "FixedSizeDataArray %p:  Error unflattened item %u/%u [%s]\n", self, i, count,
                           kOutOfMemory.Describe());
            return kOutOfMemory;
        }
    }
    return kSuccess;
}

status_t ReadStringItems(const void* self, Queue<String>& items, ByteReader& in)
{
    const auto numBytes = static_cast<uint32_t>(in.GetNumRemaining());
    uint32_t count = 0;
    // Success here also means that numBytes is at least 4, which keeps the subtraction in the
    // reservation below from wrapping. With 24 bytes and a claimed count of 1000000, room is
    // reserved for min(1000000, 20 / 4) = 5 strings.
    if (in.Read(count).IsError())
    {
        OSTRUM_LOG(kReadLogLevel,
                   "VariableSizeFlatObjectArray %p:  Read of numElements failed (inputBufferBytes=%u) ret=[%s]\n", self,
                   numBytes, kBadArgument.Describe());
        return kBadArgument;
    }
    // Every string needs at least its size word, so a count beyond that reserves no more than the bytes allow.
    OSTRUM_RETURN_ON_ERROR(items.EnsureCapacity(std::min(count, (numBytes - 4) / 4)));
    for (uint32_t i = 0; i < count; ++i)
    {
        uint32_t size = 0;
        if (in.Read(size).IsError())
        {
            OSTRUM_LOG(kReadLogLevel,
                       "VariableSizeFlatObjectArray %p:  Read of element size failed (inputBufferBytes=%u, i=%u/%u) "
                       "ret=[%s]\n",
                       self, numBytes, i, count, kBadArgument.Describe());
            return kBadArgument;
        }
        // A zero size is bad data here, so even an empty string must occupy at least one byte
        // after its size word. ReadObjectItems has no such rule.
        if (size == 0)
        {
            OSTRUM_LOG(kReadLogLevel,
                       "VariableSizeFlatObjectArray %p:  Element size was zero! (inputBufferBytes=%u, i=%u/%u)\n", self,
                       numBytes, i, count);
            return kBadData;
        }
        const auto readOffset = static_cast<uint32_t>(in.GetPosition());
        std::span<const uint8_t> view;
        if (in.ReadView(size, view).IsError())
        {
            OSTRUM_LOG(kReadLogLevel,
                       "VariableSizeFlatObjectArray %p:  Element size was too large! (inputBufferBytes=%u, i=%u/%u, "
                       "readOffset=%u, elementSize=%u)\n",
                       self, numBytes, i, count, readOffset, size);
            return kBadData;
        }
        // The String is appended empty and then filled in place, which saves a copy. If the fill
        // fails, the empty String stays at the end of the list.
        String* item = items.Append(String());
        if (!item)
            return kOutOfMemory;
        // The size is passed along because the view is a slice of the input and need not end in a
        // zero byte.
        if (const status_t status = item->SetFromCString(reinterpret_cast<const char*>(view.data()), size);
            status.IsError())
        {
            OSTRUM_LOG(kReadLogLevel,
                       "VariableSizeFlatObjectArray %p:  Error unflattening element! (inputBufferBytes=%u, i=%u/%u, "
                       "readOffset=%u, elementSize=%u) ret=[%s]\n",
                       self, numBytes, i, count, readOffset, size, status.Describe());
            return status;
        }
    }
    return kSuccess;
}

// Reads size word and Message in turn until the input ends. Unlike strings and buffers, Messages
// have no count word in front, so empty input is a valid empty list.
status_t ReadMessageItems(const void* self, Queue<Ref<Message>>& items, ByteReader& in, uint32_t depth)
{
    const auto numBytes = static_cast<uint32_t>(in.GetNumRemaining());
    while (!in.IsAtEnd())
    {
        const auto readOffset = static_cast<uint32_t>(in.GetPosition());
        uint32_t size = 0;
        if (in.Read(size).IsError())
        {
            OSTRUM_LOG(kReadLogLevel,
                       "MessageDataArray %p:  Read of sub-message size failed (readOffset=%u, numBytes=%u) ret=[%s]\n",
                       self, readOffset, numBytes, kBadArgument.Describe());
            return kBadArgument;
        }
        std::span<const uint8_t> view;
        if (in.ReadView(size, view).IsError())
        {
            OSTRUM_LOG(kReadLogLevel,
                       "MessageDataArray %p:  Sub-message size too large (readOffset=%u, numBytes=%u, readFs=%u)\n",
                       self, readOffset, numBytes, size);
            return kBadData;
        }
        // Checked before a Message is obtained, so that the recursion, and with it the stack use,
        // is bounded whatever the input says. A list at depth kMaxMessageNestingDepth can still be
        // read if it is empty; its first item is what gets refused.
        if (depth >= kMaxMessageNestingDepth)
        {
            OSTRUM_LOG(kReadLogLevel, "MessageDataArray %p:  Sub-message nested too deeply (readOffset=%u, depth=%u)\n",
                       self, readOffset, depth + 1);
            return kBadData;
        }
        MessageRef message = ObtainMessage(0);
        if (!message)
            return kOutOfMemory;
        // The nested reader sees only the bytes of this item, so a damaged Message cannot read on
        // into the next one. The outer reader has already moved past them.
        ByteReader nested(view);
        if (const status_t status = message->UnflattenAtDepth(nested, depth + 1); status.IsError())
        {
            OSTRUM_LOG(kReadLogLevel,
                       "MessageDataArray %p:  Sub-message unflatten failed (readOffset=%u, numBytes=%u, readFs=%u) "
                       "ret=[%s]\n",
                       self, readOffset, numBytes, size, status.Describe());
            return status;
        }
        if (!items.Append(std::move(message)))
            return kOutOfMemory;
    }
    return kSuccess;
}

status_t ReadObjectItems(const void* self, Queue<Ref<FlatCountable>>& items, ByteReader& in)
{
    const auto numBytes = static_cast<uint32_t>(in.GetNumRemaining());
    uint32_t count = 0;
    if (in.Read(count).IsError())
    {
        OSTRUM_LOG(kReadLogLevel, "ByteBufferDataArray %p:  Error reading numItems (numBytes=%u) [%s]\n", self,
                   numBytes, kBadArgument.Describe());
        return kBadArgument;
    }
    // No room is reserved for the claimed count. The list grows item by item, and a count larger
    // than the input can hold ends at the first size word that cannot be read.
    for (uint32_t i = 0; i < count; ++i)
    {
        const auto readOffset = static_cast<uint32_t>(in.GetPosition());
        uint32_t size = 0;
        if (in.Read(size).IsError())
        {
            OSTRUM_LOG(kReadLogLevel,
                       "ByteBufferDataArray %p:  Error reading item size (i=%u/%u, readOffset=%u, numBytes=%u) "
                       "ret=[%s]\n",
                       self, i, count, readOffset, numBytes, kBadArgument.Describe());
            return kBadArgument;
        }
        std::span<const uint8_t> view;
        if (in.ReadView(size, view).IsError())
        {
            OSTRUM_LOG(
                kReadLogLevel,
                "ByteBufferDataArray %p:  Item size too large (i=%u/%u, readOffset=%u, numBytes=%u, readFs=%u)\n", self,
                i, count, readOffset, numBytes, size);
            return kBadData;
        }
        const Ref<ByteBuffer> buffer = ObtainByteBuffer(size, view.data());
        if (!buffer)
            return kOutOfMemory;
        // The list's own Ref, made from the raw pointer, keeps the buffer alive once the local Ref
        // goes out of scope.
        if (!items.Append(Ref<FlatCountable>(buffer.GetItemPointer())))
            return kOutOfMemory;
    }
    return kSuccess;
}

} // namespace

// The list of type T.

template <typename T, uint32_t C>
DataArray<T, C>& DataArray<T, C>::operator=(const DataArray& other)
{
    if (&other != this)
    {
        mItems = other.mItems;
        // The type code is copied along with the items because it is not fixed by the class:
        // CreateDataArray gives byte buffer lists whatever code was asked for.
        mTypeCode = other.mTypeCode;
    }
    return *this;
}

template <typename T, uint32_t C>
status_t DataArray<T, C>::AddDataItem(const void* item, uint32_t numBytes)
{
    // The size expected is that of the item in memory, not of its byte form. A String is passed
    // with sizeof(String), however long its text is.
    if (numBytes != sizeof(T))
        return kBadArgument;
    // A copy first, since the item may lie in this list's own storage.
    T copy = LoadItem<T>(item);
    // A shortened String is turned away before the list is touched, so a failed add leaves the
    // list as it was.
    if (!IsWholeCopy(copy, item))
        return kOutOfMemory;
    return mItems.Append(std::move(copy)) ? kSuccess : kOutOfMemory;
}

template <typename T, uint32_t C>
status_t DataArray<T, C>::PrependDataItem(const void* item, uint32_t numBytes)
{
    if (numBytes != sizeof(T))
        return kBadArgument;
    T copy = LoadItem<T>(item);
    if (!IsWholeCopy(copy, item))
        return kOutOfMemory;
    return mItems.Prepend(std::move(copy)) ? kSuccess : kOutOfMemory;
}

template <typename T, uint32_t C>
status_t DataArray<T, C>::RemoveDataItem(uint32_t index)
{
    return index < mItems.GetNumItems() ? mItems.RemoveItemAt(index) : kBadArgument;
}

template <typename T, uint32_t C>
status_t DataArray<T, C>::ReplaceDataItem(uint32_t index, const void* item, uint32_t numBytes)
{
    // Replacing refuses a null item, a check that adding and prepending do not make here.
    if (numBytes != sizeof(T) || index >= mItems.GetNumItems() || !item)
        return kBadArgument;
    T copy = LoadItem<T>(item);
    if (!IsWholeCopy(copy, item))
        return kOutOfMemory;
    mItems[index] = std::move(copy);
    return kSuccess;
}

template <typename T, uint32_t C>
status_t DataArray<T, C>::FindDataItem(uint32_t index, const void*& item) const
{
    if (index >= mItems.GetNumItems())
        return kDataNotFound;
    // The pointer leads into the list's own storage, so it must not be used after the list has
    // changed. For lists of Refs it points to the Ref, not to the object behind it. When the index
    // is out of range, the caller's pointer is left alone.
    item = &mItems[index];
    return kSuccess;
}

template <typename T, uint32_t C>
void DataArray<T, C>::Clear(bool releaseCachedBuffers)
{
    mItems.Clear(releaseCachedBuffers);
}

template <typename T, uint32_t C>
void DataArray<T, C>::Normalize()
{
    mItems.Normalize();
}

template <typename T, uint32_t C>
uint32_t DataArray<T, C>::GetItemSize(uint32_t index) const
{
    return index < mItems.GetNumItems() ? ItemSize(mItems[index]) : 0;
}

template <typename T, uint32_t C>
uint32_t DataArray<T, C>::GetNumItems() const
{
    return mItems.GetNumItems();
}

template <typename T, uint32_t C>
bool DataArray<T, C>::ElementsAreFixedSize() const
{
    return !kHasSizeWord<T>;
}

template <typename T, uint32_t C>
bool DataArray<T, C>::IsFlattenable() const
{
    return !kIsProcessLocal<T>;
}

template <typename T, uint32_t C>
uint32_t DataArray<T, C>::CalculateChecksum(bool countNonFlattenableFields) const
{
    const uint32_t count = mItems.GetNumItems();
    // Each item is weighted by its position, so order counts: item checksums 5 and 7 add 1 * 5 + 2
    // * 7 = 19, and swapped they add 17. The sum wraps at 32 bits. Pointers and tags contribute
    // only their type code and count.
    uint32_t sum = mTypeCode + count;
    if constexpr (!kIsProcessLocal<T>)
        for (uint32_t i = 0; i < count; ++i)
            sum += (i + 1) * ItemChecksum(mItems[i], countNonFlattenableFields);
    return sum;
}

template <typename T, uint32_t C>
Ref<AbstractDataArray> DataArray<T, C>::Clone() const
{
    DataArray* clone = GetGlobalObjectPool<DataArray>().ObtainObject();
    // The Ref takes hold of the clone before anything can fail, so each early return below also
    // lets go of the object. Items that are Refs are copied as Refs, so the clone shares the
    // objects behind them.
    Ref<AbstractDataArray> reference(clone);
    if (!clone)
        return reference;
    *clone = *this;
    // A clone whose storage or Strings could not be had has lost items or text, and must not pass for a copy.
    if (clone->GetNumItems() != GetNumItems())
        return {};
    for (uint32_t i = 0; i < GetNumItems(); ++i)
        if (IsFailedCopy(clone->mItems[i], mItems[i]))
            return {};
    return reference;
}

template <typename T, uint32_t C>
void DataArray<T, C>::AddToString(String& s, uint32_t maxRecurseLevel, int32_t indentLevel) const
{
    for (uint32_t i = 0; i < mItems.GetNumItems(); ++i)
        AppendItemLine(s, i, mItems[i], true, maxRecurseLevel, indentLevel);
}

template <typename T, uint32_t C>
Ref<RefCountable> DataArray<T, C>::GetItemAtAsRefCountableRef(uint32_t index) const
{
    // Only lists whose items are Refs can answer; the others, raw pointers included, give a null
    // Ref. The index is used directly, so the caller must keep it below GetNumItems().
    if constexpr (kIsMessageItem<T> || kIsObjectItem<T> || kIsTagItem<T>)
        return Ref<RefCountable>(mItems[index].GetItemPointer());
    else
    {
        (void)index;
        return {};
    }
}

template <typename T, uint32_t C>
bool DataArray<T, C>::IsEqualTo(const AbstractDataArray& other) const
{
    // The cast succeeds only for the same list class, so an int32 list never equals a float list,
    // even when both are empty.
    const auto* list = dynamic_cast<const DataArray*>(&other);
    if (!list || list->GetNumItems() != GetNumItems())
        return false;
    // Testing before decrementing lets the unsigned index stop cleanly: 3 items are visited as 2,
    // 1, 0, and an empty list skips the loop.
    for (uint32_t i = GetNumItems(); i-- > 0;)
        if (!ItemsEqual(mItems[i], list->mItems[i]))
            return false;
    return true;
}

template <typename T, uint32_t C>
uint32_t DataArray<T, C>::FlattenedSize() const
{
    // The result has to match what Flatten writes, since callers size their buffers by it. Two
    // strings with flattened sizes of 10 and 7 give 4 + 10 + 7 = 21, the 4 being the count word.
    // Fixed-width lists need no loop, as one default item stands for the size of them all.
    const uint32_t count = mItems.GetNumItems();
    if constexpr (kIsTagItem<T>)
        return 0;
    else if constexpr (kIsFixedWidth<T> || kIsPointerItem<T>)
        return count * ItemSize(T{});
    else
    {
        uint32_t size = kHasCountWord<T> ? 4 : 0;
        for (uint32_t i = 0; i < count; ++i)
            size += ItemFlattenedSize(mItems[i]);
        return size;
    }
}

template <typename T, uint32_t C>
void DataArray<T, C>::Flatten(ByteWriter& out) const
{
    // Pointers and tags mean something only inside this process, so callers must check
    // IsFlattenable() before writing a list.
    if constexpr (kIsPointerItem<T>)
        OSTRUM_ASSERT(false, "PointerDataArray::ConvertToNetworkByteOrder should never be called");
    else if constexpr (kIsTagItem<T>)
        OSTRUM_ASSERT(false, "Message::TagDataArray:Flatten()  This method should never be called!");
    else
    {
        if constexpr (kHasCountWord<T>)
            out.Write(mItems.GetNumItems());
        for (uint32_t i = 0; i < mItems.GetNumItems(); ++i)
            WriteItem(out, mItems[i]);
    }
}

template <typename T, uint32_t C>
status_t DataArray<T, C>::UnflattenAtDepth(ByteReader& in, uint32_t depth)
{
    // The old items go first, so they are lost even if the read fails; the storage is kept for the
    // new ones. The depth matters only to Message lists.
    mItems.Clear(false);
    if constexpr (kIsProcessLocal<T>)
    {
        (void)in;
        (void)depth;
        return kUnimplemented; // pointers and tags have no byte form
    }
    else if constexpr (kIsFixedWidth<T>)
        return ReadFixedWidthItems(this, mItems, in);
    else if constexpr (std::is_same_v<T, String>)
        return ReadStringItems(this, mItems, in);
    else if constexpr (kIsMessageItem<T>)
        return ReadMessageItems(this, mItems, in, depth);
    else
        return ReadObjectItems(this, mItems, in);
}

// The member functions are defined in this source file, so other files can link only against the
// types instantiated here. A new item type needs a line here and, unless the default suits it, a
// case in CreateDataArray.
template class DataArray<bool, kBoolTypeCode>;
template class DataArray<int8_t, kInt8TypeCode>;
template class DataArray<int16_t, kInt16TypeCode>;
template class DataArray<int32_t, kInt32TypeCode>;
template class DataArray<int64_t, kInt64TypeCode>;
template class DataArray<float, kFloatTypeCode>;
template class DataArray<double, kDoubleTypeCode>;
template class DataArray<void*, kPointerTypeCode>;
template class DataArray<Point, kPointTypeCode>;
template class DataArray<Rect, kRectTypeCode>;
template class DataArray<String, kStringTypeCode>;
template class DataArray<Ref<Message>, kMessageTypeCode>;
template class DataArray<Ref<FlatCountable>, kRawDataTypeCode>;
template class DataArray<Ref<RefCountable>, kTagTypeCode>;

namespace ostrum_message_imp
{

Ref<AbstractDataArray> CreateDataArray(uint32_t typeCode)
{
    switch (typeCode)
    {
        case kBoolTypeCode: return ObtainArray<BoolDataArray>();
        case kInt8TypeCode: return ObtainArray<Int8DataArray>();
        case kInt16TypeCode: return ObtainArray<Int16DataArray>();
        case kInt32TypeCode: return ObtainArray<Int32DataArray>();
        case kInt64TypeCode: return ObtainArray<Int64DataArray>();
        case kFloatTypeCode: return ObtainArray<FloatDataArray>();
        case kDoubleTypeCode: return ObtainArray<DoubleDataArray>();
        case kPointerTypeCode: return ObtainArray<PointerDataArray>();
        case kPointTypeCode: return ObtainArray<PointDataArray>();
        case kRectTypeCode: return ObtainArray<RectDataArray>();
        case kStringTypeCode: return ObtainArray<StringDataArray>();
        case kMessageTypeCode: return ObtainArray<MessageDataArray>();
        case kTagTypeCode: return ObtainArray<TagDataArray>();
        default:
        {
            // Raw data and any code without a case of its own end up here. The list remembers the
            // code it was asked for, so a field of an unknown type keeps its type while its items
            // are held as plain bytes.
            ByteBufferDataArray* list = GetGlobalObjectPool<ByteBufferDataArray>().ObtainObject();
            if (list)
                list->SetTypeCode(typeCode);
            return Ref<AbstractDataArray>(list);
        }
    }
}

} // namespace ostrum_message_imp

} // namespace ostrum
