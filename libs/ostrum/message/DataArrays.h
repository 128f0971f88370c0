#pragma once

#include "ostrum/base/ByteReader.h"
#include "ostrum/containers/Queue.h"
#include "ostrum/containers/Ref.h"
#include "ostrum/message/FlatCountable.h"
#include "ostrum/message/Geometry.h"
#include "ostrum/message/TypeCodes.h"
#include "ostrum/text/String.h"

/// The item lists behind Message fields that hold more than one item. One class per item type, all behind
/// AbstractDataArray; each is pooled, counted and flattenable, and keeps its items in a Queue, so short lists need no
/// heap. A list is shared by every field that references it (copies of a field, CopyName) and changes for all of them.
/// One thread at a time.
namespace ostrum
{

class Message;

/// How deep Messages may nest in a byte form; deeper forms are refused with "Bad Data" so that reading, and then
/// sizing, summing and printing what was read, stays within a small stack.
inline constexpr uint32_t kMaxMessageNestingDepth = 64;

namespace ostrum_message_imp
{

class AbstractDataArray : public FlatCountable
{
public:
    /// Appends a copy of the item, which points at one item of the list's type (a `Ref<Message>` for nested
    /// Messages, a `Ref<FlatCountable>` for objects, a `Ref<RefCountable>` for tags) or is null for the default item.
    /// "Bad Argument" when `numBytes` is not the item width, "Out of Memory" when the list cannot grow; the list is
    /// then unchanged.
    [[nodiscard]] virtual status_t AddDataItem(const void* item, uint32_t numBytes) = 0;
    [[nodiscard]] virtual status_t PrependDataItem(const void* item, uint32_t numBytes) = 0;

    /// "Bad Argument" for an index past the end.
    [[nodiscard]] virtual status_t RemoveDataItem(uint32_t index) = 0;

    /// Overwrites item `index` with a copy of `item` (not null). "Bad Argument" for a wrong width or index.
    [[nodiscard]] virtual status_t ReplaceDataItem(uint32_t index, const void* item, uint32_t numBytes) = 0;

    /// The address of item `index` inside the list, valid until the list next changes; "Data not Found" past the end.
    [[nodiscard]] virtual status_t FindDataItem(uint32_t index, const void*& item) const = 0;

    virtual void Clear(bool releaseCachedBuffers) = 0;

    /// Lays the items out in one run of storage; the list itself does not change.
    virtual void Normalize() = 0;

    /// The item's width in the flattened form: the fixed width, a String's length + 1, an object's flattened size.
    virtual uint32_t GetItemSize(uint32_t index) const = 0;
    virtual uint32_t GetNumItems() const = 0;
    virtual bool ElementsAreFixedSize() const = 0;

    /// False for pointer and tag lists, which never leave the process.
    virtual bool IsFlattenable() const = 0;

    /// The list's type code, plus its item count, plus (i + 1) times the checksum of item i.
    virtual uint32_t CalculateChecksum(bool countNonFlattenableFields) const = 0;

    /// A new pooled list of the same class holding the same items (references shared, Strings copied); null when
    /// the pool or the new list's storage cannot be had.
    virtual Ref<AbstractDataArray> Clone() const = 0;

    /// Appends one text line per item.
    virtual void AddToString(String& s, uint32_t maxRecurseLevel, int32_t indentLevel) const = 0;

    /// The item as a counted reference, for lists of references; null for the others. `index` must be in range.
    virtual Ref<RefCountable> GetItemAtAsRefCountableRef(uint32_t index) const = 0;

    /// Item by item; the caller has compared type codes and counts.
    virtual bool IsEqualTo(const AbstractDataArray& other) const = 0;

    /// Replaces the items with those of the list form in `in`, whose bytes are all this list's. Nested Messages are
    /// read at `depth` + 1.
    [[nodiscard]] virtual status_t UnflattenAtDepth(ByteReader& in, uint32_t depth) = 0;

    bool IsFixedSize() const final { return false; }
    [[nodiscard]] status_t Unflatten(const uint8_t* bytes, uint32_t numBytes) final;

protected:
    AbstractDataArray() = default;
    AbstractDataArray(const AbstractDataArray& other) : FlatCountable(other) {}
    AbstractDataArray& operator=(const AbstractDataArray&) { return *this; }
};

/// A new empty list for the type code, from its class's pool; for codes outside the known ones a byte-buffer list
/// that reports that code. Null when the pool has nothing.
Ref<AbstractDataArray> CreateDataArray(uint32_t typeCode);

} // namespace ostrum_message_imp

/// The list of items of type T. `kTypeCode` is the code it reports; the list of objects may report another one.
template <typename T, uint32_t kTypeCode>
class DataArray final : public ostrum_message_imp::AbstractDataArray
{
public:
    using ItemType = T;

    DataArray() = default;
    DataArray(const DataArray& other) = default;
    DataArray& operator=(const DataArray& other);

    [[nodiscard]] status_t AddDataItem(const void* item, uint32_t numBytes) override;
    [[nodiscard]] status_t PrependDataItem(const void* item, uint32_t numBytes) override;
    [[nodiscard]] status_t RemoveDataItem(uint32_t index) override;
    [[nodiscard]] status_t ReplaceDataItem(uint32_t index, const void* item, uint32_t numBytes) override;
    [[nodiscard]] status_t FindDataItem(uint32_t index, const void*& item) const override;
    void Clear(bool releaseCachedBuffers) override;
    void Normalize() override;
    uint32_t GetItemSize(uint32_t index) const override;
    uint32_t GetNumItems() const override;
    bool ElementsAreFixedSize() const override;
    bool IsFlattenable() const override;
    uint32_t CalculateChecksum(bool countNonFlattenableFields) const override;
    Ref<AbstractDataArray> Clone() const override;
    void AddToString(String& s, uint32_t maxRecurseLevel, int32_t indentLevel) const override;
    Ref<RefCountable> GetItemAtAsRefCountableRef(uint32_t index) const override;
    bool IsEqualTo(const AbstractDataArray& other) const override;
    [[nodiscard]] status_t UnflattenAtDepth(ByteReader& in, uint32_t depth) override;

    uint32_t TypeCode() const override { return mTypeCode; }
    uint32_t FlattenedSize() const override;
    void Flatten(ByteWriter& out) const override;

    /// Only for the list of objects, whose items may be of any flattenable type.
    void SetTypeCode(uint32_t typeCode) { mTypeCode = typeCode; }

private:
    Queue<T> mItems;
    uint32_t mTypeCode = kTypeCode;
};

using BoolDataArray = DataArray<bool, kBoolTypeCode>;
using Int8DataArray = DataArray<int8_t, kInt8TypeCode>;
using Int16DataArray = DataArray<int16_t, kInt16TypeCode>;
using Int32DataArray = DataArray<int32_t, kInt32TypeCode>;
using Int64DataArray = DataArray<int64_t, kInt64TypeCode>;
using FloatDataArray = DataArray<float, kFloatTypeCode>;
using DoubleDataArray = DataArray<double, kDoubleTypeCode>;
using PointerDataArray = DataArray<void*, kPointerTypeCode>;
using PointDataArray = DataArray<Point, kPointTypeCode>;
using RectDataArray = DataArray<Rect, kRectTypeCode>;
using StringDataArray = DataArray<String, kStringTypeCode>;
using MessageDataArray = DataArray<Ref<Message>, kMessageTypeCode>;
using ByteBufferDataArray = DataArray<Ref<FlatCountable>, kRawDataTypeCode>;
using TagDataArray = DataArray<Ref<RefCountable>, kTagTypeCode>;

} // namespace ostrum
