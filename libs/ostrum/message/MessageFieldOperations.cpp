/*
 * Adds, finds, replaces, removes and moves the named, typed fields of a Message, which are kept in
 * its mFields table. The typed Add methods pass an item's address with its type code and size to
 * AddItem, which gets or creates the field and undoes a creation that ends without items. Finding
 * goes the other way, either copying the item out or handing back a pointer into the field.
 * Objects held by reference must first be turned into the exact reference type that the field
 * stores, which ObjectItem does. Removing the last item of a field also removes its name.
 */
#include "ostrum/message/FieldTable.h"
#include "ostrum/message/MessageItems.h"

#include <cstring>
#include <utility>

namespace ostrum
{

using namespace ostrum_message_imp;

// Adding.

status_t Message::AddItem(const String& name, uint32_t typeCode, const void* item, uint32_t itemSize, bool prepend)
{
    // Taken before the field is created, as afterwards the two cases look alike. It tells which
    // error a null field means: an existing name had another type code, while a new name could not
    // be given a field. It also decides whether a failed add may remove the field again.
    const bool existed = FindField(mFields, name) != nullptr;
    MessageField* field = GetOrCreateMessageField(name, typeCode);
    if (!field)
        return existed ? kTypeMismatch : kOutOfMemory;
    // The item is passed as a bare address, so the caller must match the type code to what the
    // address points at and to itemSize.
    const status_t status = prepend ? field->PrependDataItem(item, itemSize) : field->AddDataItem(item, itemSize);
    if (status.IsError() && !existed)
        RemoveIfEmpty(name, *field);
    return status;
}

// Call it with the name under which the field is stored. Once the entry is removed, the reference
// passed as field must not be used again.
void Message::RemoveIfEmpty(const String& name, const MessageField& field)
{
    // A field left without items would be written as an empty list and checksummed as one; a failed add leaves none.
    if (field.GetState() == MessageField::State::Empty)
        RemoveField(mFields, name);
}

// Like the other scalar adders, this passes the address of its own parameter, which lives until
// AddItem returns.
status_t Message::AddBool(const String& name, bool value)
{
    return AddItem(name, kBoolTypeCode, &value, sizeof value, false);
}

status_t Message::AddInt8(const String& name, int8_t value)
{
    return AddItem(name, kInt8TypeCode, &value, sizeof value, false);
}

status_t Message::AddInt16(const String& name, int16_t value)
{
    return AddItem(name, kInt16TypeCode, &value, sizeof value, false);
}

status_t Message::AddInt32(const String& name, int32_t value)
{
    return AddItem(name, kInt32TypeCode, &value, sizeof value, false);
}

status_t Message::AddInt64(const String& name, int64_t value)
{
    return AddItem(name, kInt64TypeCode, &value, sizeof value, false);
}

status_t Message::AddFloat(const String& name, float value)
{
    return AddItem(name, kFloatTypeCode, &value, sizeof value, false);
}

status_t Message::AddDouble(const String& name, double value)
{
    return AddItem(name, kDoubleTypeCode, &value, sizeof value, false);
}

// The item is the pointer value itself, hence the address of the parameter. What it points at is
// neither read nor owned here.
status_t Message::AddPointer(const String& name, void* value)
{
    return AddItem(name, kPointerTypeCode, &value, sizeof value, false);
}

status_t Message::AddPoint(const String& name, const Point& value)
{
    return AddItem(name, kPointTypeCode, &value, sizeof value, false);
}

status_t Message::AddRect(const String& name, const Rect& value)
{
    return AddItem(name, kRectTypeCode, &value, sizeof value, false);
}

// The item is the String object, so the size is that of the object and not the length of its text.
status_t Message::AddString(const String& name, const String& value)
{
    return AddItem(name, kStringTypeCode, &value, sizeof value, false);
}

// Takes the reference as it is, without the null check of AddMessage. FindTag likewise hands out a
// null item with kSuccess.
status_t Message::AddTag(const String& name, const Ref<RefCountable>& tag)
{
    return AddItem(name, kTagTypeCode, &tag, sizeof tag, false);
}

// A null reference is turned away before a field is created for it. FindMessage treats a null item
// as kBadObject.
status_t Message::AddMessage(const String& name, const MessageRef& message)
{
    if (!message)
        return kBadArgument;
    return AddItem(name, kMessageTypeCode, &message, sizeof message, false);
}

// Same rule as AddMessage, but the item goes in at the front of the field.
status_t Message::PrependMessage(const String& name, const MessageRef& message)
{
    if (!message)
        return kBadArgument;
    return AddItem(name, kMessageTypeCode, &message, sizeof message, true);
}

namespace
{

/// An object as the item of a field of the type code, in the reference type that the field's items have; null when
/// the field holds values or the object cannot be one of its items (a nested-Message field takes only Messages).
struct ObjectItem
{
    // Sets item to the address of a reference, either one of the members here or the caller's own
    // object. The ObjectItem and the caller's reference must therefore both outlive the use of
    // item, and a copy would still point into the original.
    ObjectItem(const Ref<FlatCountable>& object, uint32_t typeCode)
    {
        if (!object)
            return;
        // Message and tag fields store references of another static type than Ref<FlatCountable>.
        // Since items travel as void pointers, passing the address of object directly would have
        // the field read it as the wrong type.
        if (typeCode == kMessageTypeCode)
        {
            message = RefCast<Message>(object);
            // The cast gives null for an object that is not a Message. Leaving item null then lets
            // the callers report kTypeMismatch.
            item = message ? &message : nullptr;
        }
        else if (typeCode == kTagTypeCode)
        {
            // Any FlatCountable will do as a tag, so this conversion needs no check.
            tag = Ref<RefCountable>(object);
            item = &tag;
        }
        else if (ItemSizeOfType(typeCode) == 0)
            item = &object;
    }

    MessageRef message;
    Ref<RefCountable> tag;
    const void* item = nullptr;
};

} // namespace

// The same size is passed for all three reference types, which relies on a Ref having one size
// whatever it refers to. A null object also ends as kTypeMismatch, since ObjectItem leaves its
// item null.
status_t Message::AddFlattenableAux(const String& name, const Ref<FlatCountable>& object, uint32_t typeCode,
                                    bool prepend)
{
    const ObjectItem reference(object, typeCode);
    if (!reference.item)
        return kTypeMismatch;
    return AddItem(name, typeCode, reference.item, sizeof object, prepend);
}

// The object's own type code picks the field type, so the caller has no say in it.
status_t Message::AddFlattenable(const String& name, const Ref<FlatCountable>& object)
{
    if (!object)
        return kBadArgument;
    const uint32_t typeCode = object->TypeCode();
    switch (typeCode)
    {
        case kPointTypeCode:
        case kStringTypeCode:
        case kRectTypeCode: return kTypeMismatch; // stored by value, not as objects
        // An object that reports the Message code without being a Message casts to null, and
        // AddMessage then answers kBadArgument.
        case kMessageTypeCode: return AddMessage(name, RefCast<Message>(object));
        default: return AddFlattenableAux(name, object, typeCode, false);
    }
}

// Splits raw memory into as many items as the type's size allows. Text becomes one String item,
// and types held by reference get one ByteBuffer with all the bytes.
status_t Message::AddData(const String& name, uint32_t typeCode, const void* data, uint32_t numBytes, bool prepend)
{
    if (numBytes == 0)
        return kBadArgument;
    if (typeCode == kStringTypeCode)
    {
        String text;
        OSTRUM_RETURN_ON_ERROR(text.SetFromCString(static_cast<const char*>(data)));
        return AddItem(name, typeCode, &text, sizeof text, prepend);
    }

    // For a type of 4 bytes, numBytes of 12 gives a step of 4 and three items, while 10 leaves a
    // remainder of 2 and is refused. For a type held by reference the size is 0, so the step is
    // numBytes itself and the loop runs once. As numBytes is not 0 here, the step cannot be 0
    // either.
    const uint32_t itemSize = ItemSizeOfType(typeCode);
    const uint32_t step = itemSize ? itemSize : numBytes;
    if (numBytes % step != 0)
        return kBadArgument;

    // Same bookkeeping as in AddItem, done by hand because several items may go into the one
    // field.
    const bool existed = FindField(mFields, name) != nullptr;
    MessageField* field = GetOrCreateMessageField(name, typeCode);
    if (!field)
        return existed ? kTypeMismatch : kOutOfMemory;

    status_t status;
    // The loop stops at the first failure. When prepending, each item goes in front of the one
    // before it, so values 1, 2, 3 end up as 3, 2, 1 at the head of the field.
    for (uint32_t i = 0; i < numBytes / step && status.IsSuccess(); ++i)
    {
        const void* item = data ? static_cast<const uint8_t*>(data) + size_t{i} * step : nullptr;
        if (itemSize > 0)
            status = prepend ? field->PrependDataItem(item, itemSize) : field->AddDataItem(item, itemSize);
        else if (const Ref<FlatCountable> buffer = ObtainByteBuffer(numBytes, static_cast<const uint8_t*>(data)))
        {
            // A tag field stores Ref<RefCountable>, other object fields Ref<FlatCountable>. The
            // address passed must be that of the matching type, so both references are kept alive
            // through the call.
            const Ref<RefCountable> tag(buffer);
            const void* reference = typeCode == kTagTypeCode ? static_cast<const void*>(&tag) : &buffer;
            status = prepend ? field->PrependDataItem(reference, sizeof buffer)
                             : field->AddDataItem(reference, sizeof buffer);
        }
        else
        {
            OSTRUM_WARN_OUT_OF_MEMORY();
            status = kOutOfMemory;
        }
    }
    if (status.IsError() && !existed)
        RemoveIfEmpty(name, *field); // items added before the failure stay
    return status;
}

// Finding.

status_t Message::FindFieldDataAux(const String& name, uint32_t index, uint32_t typeCode, void* destination,
                                   uint32_t itemSize) const
{
    // Copies one item out byte by byte, so it suits plain values such as numbers and pointers. A
    // String must not come this way, since a bytewise copy would leave two objects claiming the
    // same text. The destination must have room for itemSize bytes of the type that the code
    // names.
    const MessageField* field = GetMessageField(name, typeCode);
    if (!field)
        return kDataNotFound;
    const void* item = nullptr;
    // An error leaves here before the copy, so the caller's value keeps its old content when
    // nothing is found.
    OSTRUM_RETURN_ON_ERROR(field->FindItem(index, item));
    std::memcpy(destination, item, itemSize);
    return kSuccess;
}

status_t Message::FindBool(const String& name, uint32_t index, bool& value) const
{
    return FindFieldDataAux(name, index, kBoolTypeCode, &value, sizeof value);
}

status_t Message::FindInt8(const String& name, uint32_t index, int8_t& value) const
{
    return FindFieldDataAux(name, index, kInt8TypeCode, &value, sizeof value);
}

status_t Message::FindInt16(const String& name, uint32_t index, int16_t& value) const
{
    return FindFieldDataAux(name, index, kInt16TypeCode, &value, sizeof value);
}

status_t Message::FindInt32(const String& name, uint32_t index, int32_t& value) const
{
    return FindFieldDataAux(name, index, kInt32TypeCode, &value, sizeof value);
}

status_t Message::FindInt64(const String& name, uint32_t index, int64_t& value) const
{
    return FindFieldDataAux(name, index, kInt64TypeCode, &value, sizeof value);
}

status_t Message::FindFloat(const String& name, uint32_t index, float& value) const
{
    return FindFieldDataAux(name, index, kFloatTypeCode, &value, sizeof value);
}

status_t Message::FindDouble(const String& name, uint32_t index, double& value) const
{
    return FindFieldDataAux(name, index, kDoubleTypeCode, &value, sizeof value);
}

// Copies out the stored pointer value, so the size is that of a pointer and not of its target.
status_t Message::FindPointer(const String& name, uint32_t index, void*& value) const
{
    return FindFieldDataAux(name, index, kPointerTypeCode, &value, sizeof value);
}

namespace
{

/// The item of a value type, or null when the field is absent or too short.
template <typename T>
const T* FindValue(const Message& message, const String& name, uint32_t index, uint32_t typeCode)
{
    // The cast below is unchecked, so T must be the item type that belongs to typeCode. The result
    // points into the field and holds only as long as that item stays in place.
    const Message::MessageField* field = message.GetMessageField(name, typeCode);
    const void* item = nullptr;
    if (!field || index >= field->GetNumItems() || field->FindItem(index, item).IsError())
        return nullptr;
    return static_cast<const T*>(item);
}

} // namespace

// A missing name, another type, a bad index and a failed lookup all come back as kDataNotFound,
// and value is then unchanged.
status_t Message::FindPoint(const String& name, uint32_t index, Point& value) const
{
    const Point* item = FindValue<Point>(*this, name, index, kPointTypeCode);
    if (!item)
        return kDataNotFound;
    value = *item;
    return kSuccess;
}

status_t Message::FindRect(const String& name, uint32_t index, Rect& value) const
{
    const Rect* item = FindValue<Rect>(*this, name, index, kRectTypeCode);
    if (!item)
        return kDataNotFound;
    value = *item;
    return kSuccess;
}

// Hands out the String inside the field without copying it. The pointer goes stale when the item
// is replaced or removed.
status_t Message::FindString(const String& name, uint32_t index, const String*& value) const
{
    const String* item = FindValue<String>(*this, name, index, kStringTypeCode);
    if (!item)
        return kDataNotFound;
    value = item;
    return kSuccess;
}

// The characters belong to the stored String, so the same limit on their lifetime applies. Use the
// overload that fills a String to keep the text longer.
status_t Message::FindString(const String& name, uint32_t index, const char*& value) const
{
    const String* item = FindValue<String>(*this, name, index, kStringTypeCode);
    if (!item)
        return kDataNotFound;
    value = item->GetCharacters();
    return kSuccess;
}

// Makes a copy that is independent of the field. The copy can fail, so its status is passed on.
status_t Message::FindString(const String& name, uint32_t index, String& value) const
{
    const String* item = FindValue<String>(*this, name, index, kStringTypeCode);
    if (!item)
        return kDataNotFound;
    return value.SetFromString(*item);
}

// The results differ by cause: kDataNotFound for a missing field or index, kBadObject for a null
// item, kTypeMismatch for an object that is not a Message. The caller's reference changes only on
// success.
status_t Message::FindMessage(const String& name, uint32_t index, MessageRef& message) const
{
    const MessageField* field = GetMessageField(name, kMessageTypeCode);
    if (!field || index >= field->GetNumItems())
        return kDataNotFound;
    const Ref<RefCountable> item = field->GetItemAsReference(index);
    if (!item)
        return kBadObject;
    MessageRef found = RefCast<Message>(item);
    if (!found)
        return kTypeMismatch;
    message = std::move(found);
    return kSuccess;
}

// Does not check the item, so a caller must be ready for a null tag along with kSuccess.
status_t Message::FindTag(const String& name, uint32_t index, Ref<RefCountable>& tag) const
{
    const MessageField* field = GetMessageField(name, kTagTypeCode);
    if (!field || index >= field->GetNumItems())
        return kDataNotFound;
    tag = field->GetItemAsReference(index);
    return kSuccess;
}

// Looks the field up by name alone, so the object may be of any type code. The caller's reference
// is emptied for a value or null item but left as it was on the other errors.
status_t Message::FindFlattenable(const String& name, uint32_t index, Ref<FlatCountable>& object) const
{
    const MessageField* field = GetMessageField(name);
    if (!field || index >= field->GetNumItems())
        return kDataNotFound;
    const Ref<RefCountable> item = field->GetItemAsReference(index);
    if (!item)
    {
        object.Reset(); // a value or a null item: there is no object to hand out
        return kTypeMismatch;
    }
    Ref<FlatCountable> found = RefCast<FlatCountable>(item);
    if (!found)
        return kTypeMismatch;
    object = std::move(found);
    return kSuccess;
}

// Narrows the general lookup to a ByteBuffer. An object of another class gives kBadArgument, and
// buffer is set only on success.
status_t Message::FindFlattenable(const String& name, uint32_t index, Ref<ByteBuffer>& buffer) const
{
    Ref<FlatCountable> object;
    OSTRUM_RETURN_ON_ERROR(FindFlattenable(name, index, object));
    Ref<ByteBuffer> found = RefCast<ByteBuffer>(object);
    if (!found)
        return kBadArgument;
    buffer = std::move(found);
    return kSuccess;
}

// Fills an object that the caller owns instead of sharing the stored one. It asks the object about
// the type code first, so a refused type leaves the object untouched.
status_t Message::FindFlattenable(const String& name, uint32_t index, Flattenable& object) const
{
    uint32_t typeCode = 0;
    const MessageField* field = GetMessageFieldAndTypeCode(name, index, typeCode);
    if (!field)
        return kDataNotFound;
    if (!object.AllowsTypeCode(typeCode))
        return kTypeMismatch;
    uint32_t numBytes = 0;
    const FlatCountable* stored = nullptr;
    // The field offers either the item's bytes, which are unflattened, or a stored object, which
    // is copied from directly. With neither there is nothing to fill the object with.
    if (const void* bytes = field->GetItemBytes(index, numBytes, &stored))
        return object.Unflatten(static_cast<const uint8_t*>(bytes), numBytes);
    if (stored)
        return object.CopyFrom(*stored);
    return kTypeMismatch;
}

// Hands out a pointer into the message's own storage together with its size, so data must not be
// used after the item changes or goes.
status_t Message::FindFieldData(const String& name, uint32_t typeCode, uint32_t index, const void*& data,
                                uint32_t& numBytes) const
{
    const MessageField* field = GetMessageField(name, typeCode);
    if (!field)
        return kDataNotFound;
    const void* item = nullptr;
    OSTRUM_RETURN_ON_ERROR(field->FindItem(index, item));
    // The wildcard does not say how to read the item, so the lookup starts over with the field's
    // real code. A field whose own code is kAnyTypeCode must stop here, as it would otherwise call
    // itself without end.
    if (typeCode == kAnyTypeCode)
    {
        if (field->TypeCode() == kAnyTypeCode)
            return kBadObject;
        return FindFieldData(name, field->TypeCode(), index, data, numBytes);
    }
    if (typeCode == kStringTypeCode)
    {
        const auto* text = static_cast<const String*>(item);
        data = text->GetCharacters();
        // The size takes in the terminator: "abc" is reported as 4 bytes.
        numBytes = text->Length() + 1;
        return kSuccess;
    }
    if (const uint32_t itemSize = ItemSizeOfType(typeCode); itemSize > 0)
    {
        data = item;
        numBytes = itemSize;
        return kSuccess;
    }
    // What remains is held by reference, and only a ByteBuffer has bytes to point at. A nested
    // Message therefore ends as kTypeMismatch.
    const ByteBuffer* buffer = dynamic_cast<const ByteBuffer*>(field->GetItemAsReference(index).GetItemPointer());
    if (!buffer || !buffer->GetBuffer())
        return kTypeMismatch;
    data = buffer->GetBuffer();
    numBytes = buffer->GetNumBytes();
    return kSuccess;
}

// Replacing.

status_t Message::ReplaceItem(bool okayToAdd, const String& name, uint32_t index, uint32_t typeCode, const void* item,
                              uint32_t itemSize)
{
    // With okayToAdd, an index past the end appends instead of failing: index 5 in a field of 2
    // items puts the new one at index 2. If the name exists with another type, field is null here
    // as well, and AddItem then reports kTypeMismatch.
    MessageField* field = GetMessageField(name, typeCode);
    if (okayToAdd && (!field || index >= field->GetNumItems()))
        return AddItem(name, typeCode, item, itemSize, false);
    if (!field)
        return kDataNotFound;
    // An inline field has a single item, so index 0 is the one index it accepts. An array gets the
    // index as given and judges it itself.
    switch (field->GetState())
    {
        case MessageField::State::Empty: return kBadArgument;
        case MessageField::State::Inline: return index == 0 ? field->SetInlineItem(item, itemSize) : kBadArgument;
        case MessageField::State::Array: return field->GetArray()->ReplaceDataItem(index, item, itemSize);
    }
    // Reached if the state is none of the enumerators above, as the cases all return.
    return kBadArgument;
}

status_t Message::ReplaceInt64(bool okayToAdd, const String& name, uint32_t index, int64_t value)
{
    return ReplaceItem(okayToAdd, name, index, kInt64TypeCode, &value, sizeof value);
}

status_t Message::ReplaceString(bool okayToAdd, const String& name, uint32_t index, const String& value)
{
    return ReplaceItem(okayToAdd, name, index, kStringTypeCode, &value, sizeof value);
}

// Wraps the object as ObjectItem does for adding, so a replaced item has the same reference type
// as an added one.
status_t Message::ReplaceFlattenable(bool okayToAdd, const String& name, uint32_t index,
                                     const Ref<FlatCountable>& object, uint32_t typeCode)
{
    const ObjectItem reference(object, typeCode);
    if (!reference.item)
        return kTypeMismatch; // items held by reference are never null, and value types hold no objects
    return ReplaceItem(okayToAdd, name, index, typeCode, reference.item, sizeof object);
}

// Removing and moving.

status_t Message::RemoveData(const String& name, uint32_t index)
{
    // No type code is asked for, so the item goes whatever its type.
    MessageField* field = FindField(mFields, name);
    if (!field)
        return kDataNotFound;
    status_t status;
    switch (field->GetState())
    {
        case MessageField::State::Empty: status = kBadArgument; break;
        case MessageField::State::Inline:
            if (index == 0)
                field->Clear();
            else
                status = kBadArgument;
            break;
        case MessageField::State::Array: status = field->GetArray()->RemoveDataItem(index); break;
    }
    // Drops the name together with its last item, keeping the rule that a field in the table has
    // items. The pointer to the field must not be used after this.
    if (field->GetNumItems() == 0)
    {
        RemoveField(mFields, name);
        return kSuccess;
    }
    return status;
}

// Gives the caller no sign of whether the name was there.
void Message::RemoveName(const String& name)
{
    RemoveField(mFields, name);
}

status_t Message::MoveName(const String& oldName, Message& destination, const String& newName)
{
    // Without this, a move onto itself would put the field back under the same name and then
    // remove it, losing the data. The answer is kSuccess even if there is no such field.
    if (&destination == this && oldName == newName)
        return kSuccess;
    const MessageField* field = FindField(mFields, oldName);
    if (!field)
        return kDataNotFound;
    MessageField moved = *field; // putting it may grow the table that holds it
    // Nothing has been taken from this message yet, so a failed copy or put leaves the source
    // field in place. The old name goes only after the new one is stored.
    if (CopyFailed(moved, *field) || !PutField(destination.mFields, newName, std::move(moved)))
        return kOutOfMemory;
    RemoveField(mFields, oldName);
    return kSuccess;
}

status_t Message::CopyName(const String& oldName, Message& destination, const String& newName) const
{
    // Copying a field onto itself has nothing to do, so it succeeds without looking the name up.
    if (&destination == this && oldName == newName)
        return kSuccess;
    const MessageField* field = FindField(mFields, oldName);
    if (!field)
        return kDataNotFound;
    MessageField shared = *field; // putting it may grow the table that holds it
    // Checks the local copy before it is stored, so that an incomplete one does not reach the
    // destination.
    if (CopyFailed(shared, *field))
        return kOutOfMemory;
    return PutField(destination.mFields, newName, std::move(shared)) ? kSuccess : kOutOfMemory;
}

} // namespace ostrum
