/*
 * Copies, searches, compares and walks the fields of a Message, and hands out pooled Messages.
 * Copy construction, Clone, copying from another Message and obtaining a pooled copy all end in
 * operator=, which alone settles what the copy shares with its source. Lookups find a field by
 * name first and test its type afterwards, because a name holds one field whatever its type.
 * Whole-table work goes through ForEachField, whose visitor cannot end the walk early.
 */
#include "ostrum/message/Message.h"

#include "ostrum/containers/ObjectPool.h"
#include "ostrum/message/FieldTable.h"
#include "ostrum/message/MessageItems.h"

#include <new>

namespace ostrum
{

using ostrum_message_imp::FindField;
using ostrum_message_imp::ForEachField;
using ostrum_message_imp::PutField;

Message::Message(const Message& other) : FlatCountable(other), Cloneable(other)
{
    *this = other;
}

Message& Message::operator=(const Message& other)
{
    // Without this test the Clear below would drop the fields before they could be copied.
    if (this == &other)
        return *this;
    // The source may be a Message nested, at any depth, in this one, whose last counted reference the Clear below
    // may drop: a counted source is held until its fields are copied. A source without counted references (on the
    // stack, a member, the shared default) cannot be dropped by Clear, and must not be counted: letting it go would
    // dispose of it.
    const ConstRef<Message> keepSource(other.GetRefCount() > 0 ? &other : nullptr);
    // A pooled Message keeps its first slot array for reuse, and gives back one that had grown.
    Clear(other.mFields.IsEmpty() && mFields.GetTableSize() > FieldTable::kDefaultCapacity);
    what = other.what;
    ForEachField(other.mFields,
                 [this](const String& name, const MessageField& field)
                 {
                     // The copied field at first shares its item list with the source; a private
                     // clone keeps later additions to one Message from showing in the other.
                     if (MessageField* copy = PutField(mFields, name, field))
                         (void)copy->MakeArrayPrivate(); // a field whose list cannot be cloned keeps sharing it
                 });
    return *this;
}

Message::~Message() = default;

void Message::Clear(bool releaseStorage)
{
    mFields.Clear(releaseStorage);
}

status_t Message::CopyFromImplementation(const Flattenable& source)
{
    // A direct copy keeps nested objects shared and carries pointer and tag fields, which have no
    // byte form.
    if (const auto* message = dynamic_cast<const Message*>(&source))
    {
        *this = *message;
        return kSuccess;
    }
    // A source of another class has to yield bytes that read as a Message.
    return Flattenable::CopyFromImplementation(source);
}

Message* Message::Clone() const
{
    auto* clone = new (std::nothrow) Message();
    if (!clone)
    {
        OSTRUM_WARN_OUT_OF_MEMORY();
        return nullptr;
    }
    *clone = *this;
    return clone;
}

const Message::MessageField* Message::GetMessageField(const String& name, uint32_t typeCode) const
{
    const MessageField* field = FindField(mFields, name);
    return field && (typeCode == kAnyTypeCode || field->TypeCode() == typeCode) ? field : nullptr;
}

Message::MessageField* Message::GetMessageField(const String& name, uint32_t typeCode)
{
    // Casting const away is sound here, since this overload runs only on a Message that is itself
    // not const.
    return const_cast<MessageField*>(std::as_const(*this).GetMessageField(name, typeCode));
}

const Message::MessageField* Message::GetMessageFieldAndTypeCode(const String& name, uint32_t index,
                                                                 uint32_t& typeCode) const
{
    const MessageField* field = FindField(mFields, name);
    // With 3 items, index 2 passes and index 3 gives null, before the type code is written.
    if (!field || index >= field->GetNumItems())
        return nullptr;
    typeCode = field->TypeCode();
    return field;
}

Message::MessageField* Message::GetOrCreateMessageField(const String& name, uint32_t typeCode)
{
    // A taken name must return here even on a type mismatch: PutField would replace the existing
    // field and lose its items.
    if (MessageField* field = FindField(mFields, name))
        return typeCode == kAnyTypeCode || field->TypeCode() == typeCode ? field : nullptr;
    return PutField(mFields, name, MessageField(typeCode));
}

uint32_t Message::GetFieldTypeCode(const String& name, uint32_t defaultCode) const
{
    const MessageField* field = FindField(mFields, name);
    return field ? field->TypeCode() : defaultCode;
}

uint32_t Message::GetNumNames(uint32_t typeCode) const
{
    if (typeCode == kAnyTypeCode)
        return mFields.GetCount();
    uint32_t count = 0;
    ForEachField(mFields, [&](const String&, const MessageField& field) { count += field.TypeCode() == typeCode; });
    return count;
}

uint32_t Message::GetNumValuesInName(const String& name, uint32_t typeCode) const
{
    const MessageField* field = GetMessageField(name, typeCode);
    return field ? field->GetNumItems() : 0;
}

bool Message::operator==(const Message& other) const
{
    // Names are unique in a table, so equal counts and a one-way subset test prove both sides have
    // the same names. Fields a, b against a, b, c pass as a subset but fail on 2 against 3.
    return this == &other || (what == other.what && GetNumNames() == other.GetNumNames() && IsSubsetOf(other, true));
}

bool Message::IsSubsetOf(const Message& other, bool compareContents) const
{
    bool isSubset = true;
    ForEachField(mFields,
                 [&](const String& name, const MessageField& field)
                 {
                     // After the first mismatch the lookup is skipped and the null keeps the
                     // result false for the rest of the walk. A Message without fields is a subset
                     // of any other.
                     const MessageField* otherField = isSubset ? FindField(other.mFields, name) : nullptr;
                     isSubset = otherField && field.IsEqualTo(*otherField, compareContents);
                 });
    return isSubset;
}

MessageFieldIterator Message::GetFieldNameIterator(uint32_t typeCode) const
{
    return MessageFieldIterator(*this, typeCode);
}

MessageFieldIterator::MessageFieldIterator(const Message& message, uint32_t typeCode, bool backwards)
    : mTypeCode(typeCode), mIterator(message.GetFields(), backwards ? uint32_t{kIterateBackwards} : uint32_t{0})
{
    // The first entry may have another type, so the filter has to run before the caller first asks
    // HasData.
    SkipOtherTypes();
}

void MessageFieldIterator::Advance()
{
    mIterator.Advance();
    SkipOtherTypes();
}

void MessageFieldIterator::SkipOtherTypes()
{
    if (mTypeCode == kAnyTypeCode)
        return;
    // HasData is tested first because the value can be read only while the walk stands on an
    // entry.
    while (mIterator.HasData() && mIterator.GetValue().TypeCode() != mTypeCode)
        mIterator.Advance();
}

MessageRef ObtainMessage(uint32_t what)
{
    MessageRef message(GetMessagePool().ObtainObject());
    if (message)
        message->what = what;
    return message;
}

MessageRef ObtainMessage(const Message& source)
{
    MessageRef message(GetMessagePool().ObtainObject());
    if (message)
        *message = source;
    return message;
}

MessageRef ObtainMessage(const uint8_t* bytes, uint32_t numBytes)
{
    MessageRef message(GetMessagePool().ObtainObject());
    // On a failed read the reference is dropped, so the caller gets a completely read Message or
    // null, never a partial one.
    if (message && message->Unflatten(bytes, numBytes).IsError())
        message.Reset();
    return message;
}

ObjectPool<Message>& GetMessagePool()
{
    return GetGlobalObjectPool<Message>();
}

const ConstRef<Message>& GetSharedEmptyMessage()
{
    // The false makes the reference uncounted: counting the shared default object would dispose of
    // it when the last reference went.
    static const ConstRef<Message> sEmpty(&GetDefaultValue<Message>(), false);
    return sEmpty;
}

} // namespace ostrum
