#pragma once

// The rules for one item of each Message item type: its width and bytes in the flattened form, its checksum, its
// text and its equality. Data lists apply them to each item and fields to their inline item, so a field of one item
// and a list of one item give the same bytes, checksum and text. Private to the Message sources.

#include "ostrum/base/ByteReader.h"
#include "ostrum/base/Compiler.h"
#include "ostrum/message/ByteBuffer.h"
#include "ostrum/message/Message.h"

#include <cstring>
#include <type_traits>

namespace ostrum::ostrum_message_imp
{

template <typename T>
inline constexpr bool kIsMessageItem = std::is_same_v<T, Ref<Message>>;
template <typename T>
inline constexpr bool kIsObjectItem = std::is_same_v<T, Ref<FlatCountable>>;
template <typename T>
inline constexpr bool kIsTagItem = std::is_same_v<T, Ref<RefCountable>>;
template <typename T>
inline constexpr bool kIsPointerItem = std::is_same_v<T, void*>;

/// Items behind a size word: strings, nested Messages and objects.
template <typename T>
inline constexpr bool kHasSizeWord = std::is_same_v<T, String> || kIsMessageItem<T> || kIsObjectItem<T>;

/// Lists behind a count word: strings and objects. Nested Messages have none.
template <typename T>
inline constexpr bool kHasCountWord = std::is_same_v<T, String> || kIsObjectItem<T>;

/// Items that never leave the process.
template <typename T>
inline constexpr bool kIsProcessLocal = kIsPointerItem<T> || kIsTagItem<T>;

/// Items whose every flattened form has the same width.
template <typename T>
inline constexpr bool kIsFixedWidth = std::is_arithmetic_v<T> || std::is_same_v<T, Point> || std::is_same_v<T, Rect>;

/// The width of a fixed-width item in the flattened form.
template <typename T>
constexpr uint32_t FixedWidthOf()
{
    if constexpr (std::is_same_v<T, Point>)
        return 8;
    else if constexpr (std::is_same_v<T, Rect>)
        return 16;
    else
        return sizeof(T);
}

/// Calls `visit(std::type_identity<T>{})` with the item type of the type code.
template <typename Visitor>
decltype(auto) VisitItemType(uint32_t typeCode, Visitor&& visit)
{
    switch (typeCode)
    {
        case kBoolTypeCode: return visit(std::type_identity<bool>{});
        case kInt8TypeCode: return visit(std::type_identity<int8_t>{});
        case kInt16TypeCode: return visit(std::type_identity<int16_t>{});
        case kInt32TypeCode: return visit(std::type_identity<int32_t>{});
        case kInt64TypeCode: return visit(std::type_identity<int64_t>{});
        case kFloatTypeCode: return visit(std::type_identity<float>{});
        case kDoubleTypeCode: return visit(std::type_identity<double>{});
        case kPointerTypeCode: return visit(std::type_identity<void*>{});
        case kPointTypeCode: return visit(std::type_identity<Point>{});
        case kRectTypeCode: return visit(std::type_identity<Rect>{});
        case kStringTypeCode: return visit(std::type_identity<String>{});
        case kMessageTypeCode: return visit(std::type_identity<Ref<Message>>{});
        case kTagTypeCode: return visit(std::type_identity<Ref<RefCountable>>{});
        default: return visit(std::type_identity<Ref<FlatCountable>>{});
    }
}

/// The item that `item` points at, or the default item for null. Values are read bytewise, since raw data handed to
/// AddData need not be aligned, and a bool is any nonzero byte.
template <typename T>
T LoadItem(const void* item)
{
    if (!item)
        return T{};
    if constexpr (std::is_same_v<T, bool>)
        return *static_cast<const uint8_t*>(item) != 0;
    else if constexpr (std::is_trivially_copyable_v<T>)
    {
        T value;
        std::memcpy(&value, item, sizeof value);
        return value;
    }
    else
        return *static_cast<const T*>(item);
}

/// The object behind a reference item as a byte buffer, or null.
const ByteBuffer* AsByteBuffer(const Ref<FlatCountable>& item);

/// The width of the item's bytes after its size word, or of the whole item when it has none.
template <typename T>
uint32_t ItemSize(const T& item)
{
    if constexpr (kIsFixedWidth<T>)
        return FixedWidthOf<T>();
    else if constexpr (std::is_same_v<T, String>)
        return item.Length() + 1;
    else if constexpr (kIsMessageItem<T> || kIsObjectItem<T>)
        return item ? item->FlattenedSize() : 0;
    else
        return sizeof(T); // pointers and tags
}

/// The item's share of the flattened form, its size word included.
template <typename T>
uint32_t ItemFlattenedSize(const T& item)
{
    return (kHasSizeWord<T> ? 4 : 0) + ItemSize(item);
}

void WriteItem(ByteWriter& out, bool item);
void WriteItem(ByteWriter& out, const Point& item);
void WriteItem(ByteWriter& out, const Rect& item);
void WriteItem(ByteWriter& out, const String& item);
void WriteItem(ByteWriter& out, const Ref<Message>& item);
void WriteItem(ByteWriter& out, const Ref<FlatCountable>& item);
template <typename T>
requires std::is_arithmetic_v<T>
void WriteItem(ByteWriter& out, T item)
{
    out.Write(item);
}

uint32_t ItemChecksum(bool item, bool countNonFlattenable);
uint32_t ItemChecksum(int64_t item, bool countNonFlattenable);
uint32_t ItemChecksum(float item, bool countNonFlattenable);
uint32_t ItemChecksum(double item, bool countNonFlattenable);
uint32_t ItemChecksum(const Point& item, bool countNonFlattenable);
uint32_t ItemChecksum(const Rect& item, bool countNonFlattenable);
uint32_t ItemChecksum(const String& item, bool countNonFlattenable);
uint32_t ItemChecksum(const Ref<Message>& item, bool countNonFlattenable);
uint32_t ItemChecksum(const Ref<FlatCountable>& item, bool countNonFlattenable);
template <typename T>
requires std::is_same_v<T, int8_t> || std::is_same_v<T, int16_t> || std::is_same_v<T, int32_t>
    uint32_t ItemChecksum(T item, bool)
{
    return static_cast<uint32_t>(static_cast<int32_t>(item));
}

/// Appends the item's text without the line end; nested Messages end their own line and follow it with their text.
void AppendItemText(String& s, bool item, bool inList, uint32_t maxRecurseLevel, int32_t indentLevel);
void AppendItemText(String& s, int8_t item, bool inList, uint32_t maxRecurseLevel, int32_t indentLevel);
void AppendItemText(String& s, int16_t item, bool inList, uint32_t maxRecurseLevel, int32_t indentLevel);
void AppendItemText(String& s, int32_t item, bool inList, uint32_t maxRecurseLevel, int32_t indentLevel);
void AppendItemText(String& s, int64_t item, bool inList, uint32_t maxRecurseLevel, int32_t indentLevel);
void AppendItemText(String& s, float item, bool inList, uint32_t maxRecurseLevel, int32_t indentLevel);
void AppendItemText(String& s, double item, bool inList, uint32_t maxRecurseLevel, int32_t indentLevel);
void AppendItemText(String& s, void* item, bool inList, uint32_t maxRecurseLevel, int32_t indentLevel);
void AppendItemText(String& s, const Point& item, bool inList, uint32_t maxRecurseLevel, int32_t indentLevel);
void AppendItemText(String& s, const Rect& item, bool inList, uint32_t maxRecurseLevel, int32_t indentLevel);
void AppendItemText(String& s, const String& item, bool inList, uint32_t maxRecurseLevel, int32_t indentLevel);
void AppendItemText(String& s, const Ref<Message>& item, bool inList, uint32_t maxRecurseLevel, int32_t indentLevel);
void AppendItemText(String& s, const Ref<FlatCountable>& item, bool inList, uint32_t maxRecurseLevel,
                    int32_t indentLevel);
void AppendItemText(String& s, const Ref<RefCountable>& item, bool inList, uint32_t maxRecurseLevel,
                    int32_t indentLevel);

/// Appends one item line: the indent, "    %u. ", the item and the line end.
template <typename T>
void AppendItemLine(String& s, uint32_t index, const T& item, bool inList, uint32_t maxRecurseLevel,
                    int32_t indentLevel);

/// printf into a String; what does not fit is left out.
void AppendFormat(String& s, const char* format, ...) OSTRUM_PRINTF_FORMAT(2, 3);
void AppendIndent(String& s, int32_t indentLevel);

template <typename T>
void AppendItemLine(String& s, uint32_t index, const T& item, bool inList, uint32_t maxRecurseLevel,
                    int32_t indentLevel)
{
    AppendIndent(s, indentLevel);
    AppendFormat(s, "    %u. ", index);
    AppendItemText(s, item, inList, maxRecurseLevel, indentLevel);
    if constexpr (!kIsMessageItem<T>)
        s += '\n';
}

template <typename T>
bool ItemsEqual(const T& a, const T& b)
{
    if constexpr (std::is_same_v<T, Point> || std::is_same_v<T, Rect> || std::is_same_v<T, String>)
        return &a == &b || a == b;
    else if constexpr (kIsMessageItem<T>)
    {
        if (!a || !b)
            return !a && !b;
        return a.GetItemPointer() == b.GetItemPointer() || *a == *b;
    }
    else if constexpr (kIsObjectItem<T>)
    {
        if (a.GetItemPointer() == b.GetItemPointer())
            return true;
        const ByteBuffer* bufferA = AsByteBuffer(a);
        const ByteBuffer* bufferB = AsByteBuffer(b);
        return bufferA && bufferB && bufferA->GetNumBytes() == bufferB->GetNumBytes() &&
               std::equal(bufferA->GetBuffer(), bufferA->GetBuffer() + bufferA->GetNumBytes(), bufferB->GetBuffer());
    }
    else if constexpr (kIsTagItem<T>)
        return a.GetItemPointer() == b.GetItemPointer();
    else
        return a == b;
}

} // namespace ostrum::ostrum_message_imp
