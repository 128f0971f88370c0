#pragma once

// How the Message sources reach the field table: by name, hashed as every String key is, and in field order.
// Private to the Message sources.

#include "ostrum/message/Message.h"

namespace ostrum::ostrum_message_imp
{

using FieldTable = Message::FieldTable;

inline const MessageField* FindField(const FieldTable& table, const String& name)
{
    return table.GetValue(name);
}

inline MessageField* FindField(FieldTable& table, const String& name)
{
    return table.GetValue(name);
}

/// Puts the field under the name, in place of a field of that name or at the end; null when the table cannot grow.
template <typename Field>
MessageField* PutField(FieldTable& table, const String& name, Field&& field)
{
    FieldTable::Entry* entry = table.Put(name, std::forward<Field>(field));
    return entry ? &entry->GetValue() : nullptr;
}

inline void RemoveField(FieldTable& table, const String& name)
{
    (void)table.Remove(name); // "Data not Found" means there was nothing to remove
}

/// Calls `visit(name, field)` for every field in order. The walk follows the entries themselves, with no iterator to
/// register or keep a copy, so `visit` must leave the table alone.
template <typename Visitor>
void ForEachField(const FieldTable& table, Visitor&& visit)
{
    for (const FieldTable::Entry* entry = table.GetFirstEntry(); entry; entry = table.GetNextEntry(entry))
        visit(entry->GetKey(), entry->GetValue());
}

} // namespace ostrum::ostrum_message_imp
