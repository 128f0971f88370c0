/*
 * Supplies the operations that differ by item type: hashing, size in memory, writing, checksum and
 * readable text. They are overloads picked by the C++ type of the item, with ItemSizeOfType going
 * from a runtime type code to such a type. Nested Messages call back into Message for their
 * checksum and text, and objects are written behind a size word. The text functions append to a
 * string passed in by the caller.
 */
#include "ostrum/message/MessageItems.h"

#include "ostrum/base/Hashing.h"
#include "ostrum/text/FormatText.h"

#include <algorithm>
#include <array>
#include <cstdarg>

namespace ostrum
{

uint32_t HashFloat(float value)
{
    // Negative zero compares equal to zero but has other bits, so both are hashed as plain zero.
    // Otherwise two equal values could have different hashes.
    const float hashed = value == 0.0f ? 0.0f : value;
    return HashBytes(&hashed, sizeof hashed);
}

uint32_t HashDouble(double value)
{
    // Folds negative zero into zero, as HashFloat does.
    const double hashed = value == 0.0 ? 0.0 : value;
    return HashBytes(&hashed, sizeof hashed);
}

uint32_t Point::HashCode() const
{
    // The weights make the order count: (1, 2) and (2, 1) combine the same two hashes differently.
    // Unsigned overflow simply wraps.
    return HashFloat(x) + 3 * HashFloat(y);
}

uint32_t Rect::HashCode() const
{
    return HashFloat(left) + 3 * HashFloat(top) + 5 * HashFloat(right) + 7 * HashFloat(bottom);
}

// Returns 0 for types held by reference, which callers use to tell them from plain values. Other
// sizes are those of the item in memory and not of its flattened form.
uint32_t ItemSizeOfType(uint32_t typeCode)
{
    return ostrum_message_imp::VisitItemType(typeCode,
                                             []<typename T>(std::type_identity<T>) -> uint32_t
                                             {
                                                 if constexpr (ostrum_message_imp::kIsObjectItem<T> ||
                                                               ostrum_message_imp::kIsTagItem<T>)
                                                     return 0;
                                                 else
                                                     return sizeof(T);
                                             });
}

namespace ostrum_message_imp
{

// Gives null both for a null reference and for an object of another class.
const ByteBuffer* AsByteBuffer(const Ref<FlatCountable>& item)
{
    return dynamic_cast<const ByteBuffer*>(item.GetItemPointer());
}

void WriteItem(ByteWriter& out, bool item)
{
    // Writes one byte that is exactly 1 or 0, whatever size a bool has in memory.
    out.Write(uint8_t{item ? uint8_t{1} : uint8_t{0}});
}

void WriteItem(ByteWriter& out, const Point& item)
{
    out.Write(item.x, item.y);
}

void WriteItem(ByteWriter& out, const Rect& item)
{
    out.Write(item.left, item.top, item.right, item.bottom);
}

void WriteItem(ByteWriter& out, const String& item)
{
    // The length word counts the terminator: "abc" is announced as 4, though the view passed on
    // has 3 characters.
    out.Write(item.Length() + 1);
    out.WriteText({item.GetCharacters(), item.Length()});
}

namespace
{

/// Writes an object behind its size word, and fails the writer when the object writes other than it announced.
void WriteObject(ByteWriter& out, const Flattenable* object)
{
    // A null object is written as a size of 0 with nothing behind it.
    const uint32_t size = object ? object->FlattenedSize() : 0;
    out.Write(size);
    if (!object)
        return;
    const size_t start = out.GetPosition();
    object->Flatten(out);
    // A wrong size word would make a reader look for the next item in the wrong place, so a
    // mismatch fails the whole write.
    if (out.GetPosition() - start != size)
        out.Fail(kLogicError);
}

void AppendByteView(String& s, const uint8_t* bytes, uint32_t numBytes)
{
    constexpr uint32_t kMaxShown = 10;
    AppendFormat(s, "[flattenedSize=%u] ", numBytes);
    if (numBytes == 0)
        return;
    s += '[';
    // Shows at most ten bytes in hex, with a space after each but the last one shown. A buffer of
    // 12 bytes gives ten of them followed by " ...".
    for (uint32_t i = 0; i < std::min(numBytes, kMaxShown); ++i)
        AppendFormat(s, "%02x%s", bytes[i], i + 1 < std::min(numBytes, kMaxShown) ? " " : "");
    if (numBytes > kMaxShown)
        s += " ...";
    s += ']';
}

} // namespace

void WriteItem(ByteWriter& out, const Ref<Message>& item)
{
    WriteObject(out, item.GetItemPointer());
}

void WriteItem(ByteWriter& out, const Ref<FlatCountable>& item)
{
    WriteObject(out, item.GetItemPointer());
}

// The unnamed flag matters only to nested Messages; the other overloads ignore it.
uint32_t ItemChecksum(bool item, bool)
{
    return item ? 1 : 0;
}

uint32_t ItemChecksum(int64_t item, bool)
{
    return HashBytes(&item, sizeof item);
}

uint32_t ItemChecksum(float item, bool)
{
    return HashFloat(item);
}

uint32_t ItemChecksum(double item, bool)
{
    return HashDouble(item);
}

uint32_t ItemChecksum(const Point& item, bool)
{
    return item.HashCode();
}

uint32_t ItemChecksum(const Rect& item, bool)
{
    return item.HashCode();
}

// Hashes the characters without the terminator.
uint32_t ItemChecksum(const String& item, bool)
{
    return HashBytes(item.GetCharacters(), item.Length());
}

// The flag is handed down, so nested messages count their fields by the same rule as the outer
// one. A null item adds 0.
uint32_t ItemChecksum(const Ref<Message>& item, bool countNonFlattenable)
{
    return item ? item->CalculateChecksum(countNonFlattenable) : 0;
}

uint32_t ItemChecksum(const Ref<FlatCountable>& item, bool)
{
    const ByteBuffer* buffer = AsByteBuffer(item);
    // An object that is not a ByteBuffer adds 0, so a change inside it does not show in the
    // checksum.
    return buffer ? HashBytes(buffer->GetBuffer(), buffer->GetNumBytes()) : 0;
}

void AppendFormat(String& s, const char* format, ...)
{
    // The array has a fixed size, so text of unbounded length must not go through here.
    std::array<char, 1024> text; // room for any one item, "%f" of the largest double included
    va_list arguments;
    va_start(arguments, format);
    FormatTextV(text, format, arguments);
    va_end(arguments);
    s += text.data();
}

// A level of zero or less adds nothing.
void AppendIndent(String& s, int32_t indentLevel)
{
    for (int32_t i = 0; i < indentLevel; ++i)
        s += ' ';
}

void AppendItemText(String& s, bool item, bool, uint32_t, int32_t)
{
    AppendFormat(s, "[%i]", item ? 1 : 0);
}

void AppendItemText(String& s, int8_t item, bool, uint32_t, int32_t)
{
    AppendFormat(s, "[%i]", item);
}

void AppendItemText(String& s, int16_t item, bool, uint32_t, int32_t)
{
    AppendFormat(s, "[%i]", item);
}

void AppendItemText(String& s, int32_t item, bool, uint32_t, int32_t)
{
    AppendFormat(s, "[%i]", item);
}

void AppendItemText(String& s, int64_t item, bool, uint32_t, int32_t)
{
    // The type behind int64_t varies by platform, while "%lli" requires long long, hence the cast.
    AppendFormat(s, "[%lli]", static_cast<long long>(item));
}

void AppendItemText(String& s, float item, bool, uint32_t, int32_t)
{
    AppendFormat(s, "[%f]", static_cast<double>(item));
}

void AppendItemText(String& s, double item, bool, uint32_t, int32_t)
{
    AppendFormat(s, "[%f]", item);
}

void AppendItemText(String& s, void* item, bool, uint32_t, int32_t)
{
    AppendFormat(s, "[%p]", item);
}

void AppendItemText(String& s, const Point& item, bool, uint32_t, int32_t)
{
    AppendFormat(s, "Point: x=%f y=%f", static_cast<double>(item.x), static_cast<double>(item.y));
}

void AppendItemText(String& s, const Rect& item, bool, uint32_t, int32_t)
{
    AppendFormat(s, "Rect: leftTop=(%f,%f) rightBottom=(%f,%f)", static_cast<double>(item.left),
                 static_cast<double>(item.top), static_cast<double>(item.right), static_cast<double>(item.bottom));
}

void AppendItemText(String& s, const String& item, bool, uint32_t, int32_t)
{
    // Appended piece by piece instead of through AppendFormat, whose fixed array could be too
    // small for the text.
    s += '[';
    s += item;
    s += ']';
}

void AppendItemText(String& s, const Ref<Message>& item, bool, uint32_t maxRecurseLevel, int32_t indentLevel)
{
    if (!item)
    {
        s += "[NULL]\n";
        return;
    }
    AppendFormat(s, "[what='%s' (%i/0x%x), flattenedSize=%u, numFields=%u]\n", FourCCToText(item->what).data(),
                 static_cast<int32_t>(item->what), item->what, item->FlattenedSize(), item->GetNumNames());
    // The summary line is written at any level, and the nested fields only while levels remain.
    // With a level of 2 the nested message is printed with 1, and its own nested ones with 0,
    // which stops there. Each step indents by 3 more.
    if (maxRecurseLevel > 0)
        item->AddToString(s, maxRecurseLevel - 1, indentLevel + 3);
}

void AppendItemText(String& s, const Ref<FlatCountable>& item, bool inList, uint32_t, int32_t)
{
    // A ByteBuffer shows its bytes directly. Another object shows its address when it stands
    // alone, but in a list it is flattened into a scratch buffer so that its bytes can be shown.
    if (const ByteBuffer* buffer = AsByteBuffer(item))
        AppendByteView(s, buffer->GetBuffer(), buffer->GetNumBytes());
    else if (!inList)
        AppendFormat(s, "%p", static_cast<const void*>(item.GetItemPointer()));
    else if (const Ref<ByteBuffer> scratch =
                 item ? ObtainByteBuffer(item->FlattenedSize(), nullptr) : Ref<ByteBuffer>())
    {
        ByteWriter out(scratch->GetBuffer(), scratch->GetNumBytes());
        item->Flatten(out);
        AppendByteView(s, scratch->GetBuffer(), scratch->GetNumBytes());
    }
    else
        s += "[NULL]";
}

void AppendItemText(String& s, const Ref<RefCountable>& item, bool inList, uint32_t, int32_t)
{
    // A tag has no bytes to show, so its address must do. In a list the line break is added here.
    AppendFormat(s, inList ? "%p\n" : "%p", static_cast<const void*>(item.GetItemPointer()));
}

} // namespace ostrum_message_imp

} // namespace ostrum
