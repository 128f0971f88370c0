#pragma once

#include "ostrum/message/DataArrays.h"

#include <variant>

namespace ostrum::ostrum_message_imp
{

/// One named field of a Message: a type code and its items. A field holds its first item inline, so the common field
/// of one item allocates nothing; from its second item on it holds a counted reference to a data list, which copies
/// of the field share. It never goes back to inline while it lives.
///
/// Items are handed in and out as a pointer to one value of the type's item type (see AbstractDataArray) and its
/// width. One thread at a time.
class MessageField
{
public:
    enum class State : uint8_t
    {
        Empty,
        Inline,
        Array,
    };

    explicit MessageField(uint32_t typeCode = 0) : mTypeCode(typeCode) {}
    MessageField(const MessageField& other);
    MessageField(MessageField&& other) noexcept;
    MessageField& operator=(const MessageField& other);
    MessageField& operator=(MessageField&& other) noexcept;
    ~MessageField();

    /// Exchanges type codes and items.
    friend void swap(MessageField& a, MessageField& b) noexcept { a = std::move(b); }

    uint32_t TypeCode() const { return mTypeCode; }
    State GetState() const { return mState; }

    /// 0, 1 for an inline item, or the list's count.
    uint32_t GetNumItems() const;

    /// Null unless the field holds a list.
    AbstractDataArray* GetArray() const { return mState == State::Array ? mArray.GetItemPointer() : nullptr; }

    /// Adds an item at the end or the front. A second item moves both into a new list; when that cannot be had the
    /// field keeps its one item ("Out of Memory").
    [[nodiscard]] status_t AddDataItem(const void* item, uint32_t itemSize);
    [[nodiscard]] status_t PrependDataItem(const void* item, uint32_t itemSize);

    /// Makes the field hold exactly this one item inline; a null item stores the type's default (an empty Message
    /// for "MSGG"). "Bad Argument" when the width is not the item type's; "Out of Memory" when a String cannot be
    /// copied or no empty Message can be had. A failure leaves the field as it was.
    [[nodiscard]] status_t SetInlineItem(const void* item, uint32_t itemSize);

    /// No items.
    void Clear();

    /// Replaces a shared list by a private copy. "Out of Memory" leaves the shared list in place.
    [[nodiscard]] status_t MakeArrayPrivate();

    /// The address of item `index` (inline storage or inside the list) in the item type; "Data not Found" past the
    /// end of a list, "Bad Argument" for another index than 0 on an inline or empty field.
    [[nodiscard]] status_t FindItem(uint32_t index, const void*& item) const;

    /// The item as a counted reference, shared with the field; null for value items and past the end.
    Ref<RefCountable> GetItemAsReference(uint32_t index) const;

    /// The bytes of item `index`: a byte buffer's bytes, a String's characters with their NUL, a value's own bytes.
    /// For another flattenable object, `object` (when given) receives it and the result is null.
    const void* GetItemBytes(uint32_t index, uint32_t& numBytes, const FlatCountable** object = nullptr) const;

    /// The width of item `index` in the flattened form.
    uint32_t GetItemSize(uint32_t index) const;

    bool GetInlineItemAsBool() const;
    double GetInlineItemAsDouble() const;
    float GetInlineItemAsFloat() const;
    int8_t GetInlineItemAsInt8() const;
    int16_t GetInlineItemAsInt16() const;
    int32_t GetInlineItemAsInt32() const;
    int64_t GetInlineItemAsInt64() const;
    void* GetInlineItemAsPointer() const;
    const Point& GetInlineItemAsPoint() const;
    const Rect& GetInlineItemAsRect() const;
    const String& GetInlineItemAsString() const;

    /// Whether the field goes into the flattened form: not for pointers and tags.
    bool IsFlattenable() const;

    /// The data length of the field's entry in the flattened form.
    uint32_t FlattenedSize() const;
    void Flatten(ByteWriter& out) const;

    /// Replaces the items with those of the entry's data, all of `in`. One item goes inline, any other number into a
    /// new list; a list that fails is dropped and the field stays empty.
    [[nodiscard]] status_t Unflatten(ByteReader& in, uint32_t depth);

    uint32_t CalculateChecksum(bool countNonFlattenableFields) const;

    /// The field's item lines.
    void AddItemsToString(String& s, uint32_t maxRecurseLevel, int32_t indentLevel) const;

    /// The same type and count and, with `compareContents`, equal items in the same order.
    bool IsEqualTo(const MessageField& other, bool compareContents) const;

private:
    using InlineItem = std::variant<std::monostate, bool, double, float, int8_t, int16_t, int32_t, int64_t, void*,
                                    Point, Rect, String, Ref<RefCountable>>;

    template <typename T>
    const T& GetInline(const char* failure) const;

    [[nodiscard]] status_t AddItem(const void* item, uint32_t itemSize, bool prepend);
    [[nodiscard]] status_t SingleUnflatten(ByteReader& in, uint32_t depth);

    uint32_t mTypeCode;
    State mState = State::Empty;
    InlineItem mItem;
    Ref<AbstractDataArray> mArray;
};

/// A copy whose inline String could not get its storage comes out empty, which the containers take as a failed copy.
inline bool CopyFailed(const MessageField& copy, const MessageField& original)
{
    return copy.GetNumItems() != original.GetNumItems();
}

} // namespace ostrum::ostrum_message_imp
