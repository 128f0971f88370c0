#pragma once

#include "ostrum/containers/Hashtable.h"
#include "ostrum/containers/ObjectPool.h"
#include "ostrum/message/MessageField.h"

#include <cstdio>

/// The library's universal record: a 32-bit what code and named fields in a fixed order, each holding items of one
/// type (see TypeCodes.h). Every exchange with the processor is one Message in its flattened form.
///
/// A Message is counted and pooled: ObtainMessage hands one out and it goes back to its pool when its last reference
/// goes. A copy owns private copies of its item lists but shares every object held by reference (nested Messages,
/// byte buffers, tags). It has no lock: one thread changes it at a time, and it crosses threads only by reference.
///
/// The byte form ("PM00", the what code, the entry count, then per field its name, type code, data length and data,
/// all little-endian and unaligned) is written by Flatten into exactly FlattenedSize bytes without allocating, and
/// read by Unflatten from bytes that nobody vouches for: every failure is a status, never a read past the bytes, and
/// memory stays in proportion to them. Forms nested deeper than kMaxMessageNestingDepth are refused, so that what was
/// read can be sized, summed, printed and released within a small stack.
namespace ostrum
{

class ByteBuffer;
class Message;
class MessageFieldIterator;
using MessageRef = Ref<Message>;

class Message final : public FlatCountable, public Cloneable
{
public:
    using MessageField = ostrum_message_imp::MessageField;
    using FieldTable = Hashtable<String, MessageField>;

    /// The kind of message; it has no meaning inside the Message itself.
    uint32_t what = 0;

    Message() = default;

    /// A Message outside the pool, for owners that keep it by value.
    explicit Message(uint32_t whatCode) : what(whatCode) {}

    Message(const Message& other);
    Message& operator=(const Message& other);
    ~Message() override;

    // Flattenable.
    bool IsFixedSize() const override { return false; }
    uint32_t TypeCode() const override { return kMessageTypeCode; }
    uint32_t FlattenedSize() const override;
    void Flatten(ByteWriter& out) const override;
    [[nodiscard]] status_t Unflatten(const uint8_t* bytes, uint32_t numBytes) override;
    [[nodiscard]] status_t CopyFromImplementation(const Flattenable& source) override;

    /// A Message made with `new`, outside the pool; null after an out-of-memory warning.
    Message* Clone() const override;

    /// Reads a nested form; `depth` counts the Messages around this one.
    [[nodiscard]] status_t UnflattenAtDepth(ByteReader& in, uint32_t depth);

    // Fields. "Absent" means: no field of that name, or one of another type where a type code other than "ANYT" is
    // given.

    /// The field, or null when absent.
    const MessageField* GetMessageField(const String& name, uint32_t typeCode = kAnyTypeCode) const;
    MessageField* GetMessageField(const String& name, uint32_t typeCode = kAnyTypeCode);

    /// The field and its type code when it holds more than `index` items, whatever its type; else null, with
    /// `typeCode` untouched.
    const MessageField* GetMessageFieldAndTypeCode(const String& name, uint32_t index, uint32_t& typeCode) const;

    /// The field when present with that type ("ANYT" matches any); a new empty field at the end when the name is
    /// free; null when the name is held by another type or the table cannot grow.
    MessageField* GetOrCreateMessageField(const String& name, uint32_t typeCode);

    uint32_t GetFieldTypeCode(const String& name, uint32_t defaultCode) const;
    uint32_t GetNumNames(uint32_t typeCode = kAnyTypeCode) const;
    uint32_t GetNumValuesInName(const String& name, uint32_t typeCode = kAnyTypeCode) const;
    bool HasName(const String& name, uint32_t typeCode = kAnyTypeCode) const
    {
        return GetMessageField(name, typeCode) != nullptr;
    }

    const FieldTable& GetFields() const { return mFields; }

    /// Walks the fields of the type in order.
    MessageFieldIterator GetFieldNameIterator(uint32_t typeCode = kAnyTypeCode) const;

    /// Removes every field.
    void Clear(bool releaseStorage = false);

    // Adding. Each gets or creates the field, "Type Mismatch" when the name is held by another type, and "Out of
    // Memory" when the table, a list or an item cannot grow; a field that the call created stays only if it got an
    // item.

    [[nodiscard]] status_t AddBool(const String& name, bool value);
    [[nodiscard]] status_t AddInt8(const String& name, int8_t value);
    [[nodiscard]] status_t AddInt16(const String& name, int16_t value);
    [[nodiscard]] status_t AddInt32(const String& name, int32_t value);
    [[nodiscard]] status_t AddInt64(const String& name, int64_t value);
    [[nodiscard]] status_t AddFloat(const String& name, float value);
    [[nodiscard]] status_t AddDouble(const String& name, double value);
    [[nodiscard]] status_t AddPointer(const String& name, void* value);
    [[nodiscard]] status_t AddPoint(const String& name, const Point& value);
    [[nodiscard]] status_t AddRect(const String& name, const Rect& value);
    [[nodiscard]] status_t AddString(const String& name, const String& value);
    [[nodiscard]] status_t AddTag(const String& name, const Ref<RefCountable>& tag);

    /// "Bad Argument" for a null reference.
    [[nodiscard]] status_t AddMessage(const String& name, const MessageRef& message);
    [[nodiscard]] status_t PrependMessage(const String& name, const MessageRef& message);

    /// Stores the reference (shared) under the given type code; "Type Mismatch" for a null reference, for a type whose
    /// items are values, and for anything but a Message under "MSGG".
    [[nodiscard]] status_t AddFlattenableAux(const String& name, const Ref<FlatCountable>& object, uint32_t typeCode,
                                             bool prepend);

    /// Under the object's own type code. "Bad Argument" for a null reference, "Type Mismatch" for the codes of
    /// value types ("BPNT", "CSTR", "RECT"); a Message goes in as a nested Message.
    [[nodiscard]] status_t AddFlattenable(const String& name, const Ref<FlatCountable>& object);

    /// Adds `numBytes` / item width items from `data` (null for default items). A type of variable size makes one
    /// pooled byte buffer of all the bytes; "CSTR" adds one String read up to the first NUL. "Bad Argument" for 0
    /// bytes or a count that is not whole. With `prepend`, each item goes to the front in turn, so several end up
    /// reversed.
    [[nodiscard]] status_t AddData(const String& name, uint32_t typeCode, const void* data, uint32_t numBytes,
                                   bool prepend = false);

    // Finding. Index 0 is the first item. "Data not Found" when absent or, in a list, past the end; "Bad Argument"
    // for an index other than 0 on a field of one item.

    [[nodiscard]] status_t FindBool(const String& name, uint32_t index, bool& value) const;
    [[nodiscard]] status_t FindInt8(const String& name, uint32_t index, int8_t& value) const;
    [[nodiscard]] status_t FindInt16(const String& name, uint32_t index, int16_t& value) const;
    [[nodiscard]] status_t FindInt32(const String& name, uint32_t index, int32_t& value) const;
    [[nodiscard]] status_t FindInt64(const String& name, uint32_t index, int64_t& value) const;
    [[nodiscard]] status_t FindFloat(const String& name, uint32_t index, float& value) const;
    [[nodiscard]] status_t FindDouble(const String& name, uint32_t index, double& value) const;
    [[nodiscard]] status_t FindPointer(const String& name, uint32_t index, void*& value) const;

    /// "Data not Found" for any index past the items.
    [[nodiscard]] status_t FindPoint(const String& name, uint32_t index, Point& value) const;
    [[nodiscard]] status_t FindRect(const String& name, uint32_t index, Rect& value) const;
    [[nodiscard]] status_t FindString(const String& name, uint32_t index, const char*& value) const;
    [[nodiscard]] status_t FindString(const String& name, uint32_t index, String& value) const;
    [[nodiscard]] status_t FindString(const String& name, uint32_t index, const String*& value) const;

    /// The nested Message, shared. "Data not Found" when absent or not "MSGG", "Bad Object" for a null item, "Type
    /// Mismatch" when the item is no Message.
    [[nodiscard]] status_t FindMessage(const String& name, uint32_t index, MessageRef& message) const;

    /// The tag's reference, possibly null.
    [[nodiscard]] status_t FindTag(const String& name, uint32_t index, Ref<RefCountable>& tag) const;

    /// The item of any type as a flattenable object, shared; "Type Mismatch" when it is none.
    [[nodiscard]] status_t FindFlattenable(const String& name, uint32_t index, Ref<FlatCountable>& object) const;

    /// As above for an item that must be a byte buffer; "Bad Argument" for another object.
    [[nodiscard]] status_t FindFlattenable(const String& name, uint32_t index, Ref<ByteBuffer>& buffer) const;

    /// Rebuilds `object` from the item: from its bytes, or by copying a stored object. "Type Mismatch" when the
    /// object does not accept the field's type or the item's.
    [[nodiscard]] status_t FindFlattenable(const String& name, uint32_t index, Flattenable& object) const;
    /// The object form of FindFlattenable under its short name.
    [[nodiscard]] status_t FindFlat(const String& name, uint32_t index, Flattenable& object) const
    {
        return FindFlattenable(name, index, object);
    }

    /// The address and width of the item's bytes: a fixed-size value, a String's characters with the NUL, a byte
    /// buffer's bytes ("Type Mismatch" for another object). "ANYT" takes the field's own type.
    [[nodiscard]] status_t FindFieldData(const String& name, uint32_t typeCode, uint32_t index, const void*& data,
                                         uint32_t& numBytes) const;

    /// Copies `itemSize` bytes of the item into `destination`, which is untouched on failure.
    [[nodiscard]] status_t FindFieldDataAux(const String& name, uint32_t index, uint32_t typeCode, void* destination,
                                            uint32_t itemSize) const;

    // Replacing. With `okayToAdd`, an absent field or an index past the end adds the item at the end instead.
    // Without it, "Data not Found" when absent and "Bad Argument" past the end.

    [[nodiscard]] status_t ReplaceInt64(bool okayToAdd, const String& name, uint32_t index, int64_t value);
    [[nodiscard]] status_t ReplaceString(bool okayToAdd, const String& name, uint32_t index, const String& value);
    [[nodiscard]] status_t ReplaceFlattenable(bool okayToAdd, const String& name, uint32_t index,
                                              const Ref<FlatCountable>& object, uint32_t typeCode);
    /// ReplaceFlattenable under its short name.
    [[nodiscard]] status_t ReplaceFlat(bool okayToAdd, const String& name, uint32_t index,
                                       const Ref<FlatCountable>& object, uint32_t typeCode)
    {
        return ReplaceFlattenable(okayToAdd, name, index, object, typeCode);
    }

    // Removing and moving.

    /// Removes one item; a field left empty goes. "Data not Found" when absent, "Bad Argument" past the end.
    [[nodiscard]] status_t RemoveData(const String& name, uint32_t index = 0);

    /// Removes the field of any type; nothing when there is none.
    void RemoveName(const String& name);

    /// Moves the field into `destination` under `newName`, replacing a field of that name in its place.
    /// "Data not Found" when absent, "Out of Memory" when the destination cannot take it (nothing changes then).
    [[nodiscard]] status_t MoveName(const String& oldName, Message& destination, const String& newName);

    /// Puts a copy into `destination`; a list is shared, so items added to either field show in both.
    [[nodiscard]] status_t CopyName(const String& oldName, Message& destination, const String& newName) const;

    // Comparing.

    /// Same what code and fields of equal type and items, in any field order. A NaN item never equals anything.
    bool operator==(const Message& other) const;

    /// Every field of this one is in `other` with the same type and count and, with `compareContents`, items.
    bool IsSubsetOf(const Message& other, bool compareContents) const;

    // Checksum and text.

    /// The what code plus, per field, h + c h (+ 1 when h is 0), h the name's hash and c the field's checksum; the
    /// order of fields does not count, that of items does. Pointer and tag fields only when asked.
    uint32_t CalculateChecksum(bool countNonFlattenableFields = false) const;

    /// Appends the text form: a header line, a line per field and per item, nested Messages indented by 3 while
    /// `maxRecurseLevel` lasts. What does not fit into `s` is left out.
    void AddToString(String& s, uint32_t maxRecurseLevel = UINT32_MAX, int32_t indentLevel = 0) const;
    String ToString(uint32_t maxRecurseLevel = UINT32_MAX, int32_t indentLevel = 0) const;

    /// Writes the text form to `stream`, standard output when null.
    void PrintToStream(FILE* stream = nullptr, uint32_t maxRecurseLevel = UINT32_MAX, int32_t indentLevel = 0) const;

private:
    [[nodiscard]] status_t AddItem(const String& name, uint32_t typeCode, const void* item, uint32_t itemSize,
                                   bool prepend);
    [[nodiscard]] status_t ReplaceItem(bool okayToAdd, const String& name, uint32_t index, uint32_t typeCode,
                                       const void* item, uint32_t itemSize);
    void RemoveIfEmpty(const String& name, const MessageField& field);
    [[nodiscard]] status_t ReadEntries(ByteReader& in, uint32_t numEntries, uint32_t depth);

    FieldTable mFields;
};

/// Walks the fields of one Message in order, standing only on fields of the wanted type (all for "ANYT"). It stays
/// valid while fields are added and removed under it: a removed field stays readable until the next step.
class MessageFieldIterator
{
public:
    explicit MessageFieldIterator(const Message& message, uint32_t typeCode = kAnyTypeCode, bool backwards = false);

    bool HasData() const { return mIterator.HasData(); }

    /// Valid while HasData.
    const String& GetFieldName() const { return mIterator.GetKey(); }
    const ostrum_message_imp::MessageField& GetField() const { return mIterator.GetValue(); }

    /// Steps to the next field of the wanted type.
    void Advance();

    /// Moves on until the current field has the wanted type or the walk is over.
    void SkipOtherTypes();

private:
    uint32_t mTypeCode;
    Message::FieldTable::ConstIterator mIterator;
};

/// An empty pooled Message with that what code; null after an out-of-memory warning.
MessageRef ObtainMessage(uint32_t what = 0);

/// A pooled copy of `source`; null when the pool has nothing.
MessageRef ObtainMessage(const Message& source);

/// A pooled Message read from the bytes; null when the pool has nothing or the bytes do not read.
MessageRef ObtainMessage(const uint8_t* bytes, uint32_t numBytes);

/// The pool of every obtained Message.
ObjectPool<Message>& GetMessagePool();

/// The shared empty Message, by an uncounted reference; never changed.
const ConstRef<Message>& GetSharedEmptyMessage();

} // namespace ostrum
