/*
 * Computes a Message's checksum and renders a Message as indented text. Both walk the field table
 * and leave the items to each field. The text quotes the checksum taken without non-flattenable
 * fields, so such a field still gets its entry line but does not alter the header's checksum.
 */
#include "ostrum/message/FieldTable.h"
#include "ostrum/message/MessageItems.h"

namespace ostrum
{

using namespace ostrum_message_imp;

uint32_t Message::CalculateChecksum(bool countNonFlattenableFields) const
{
    uint32_t sum = what;
    ForEachField(mFields,
                 [&](const String& name, const MessageField& field)
                 {
                     if (!countNonFlattenableFields && !field.IsFlattenable())
                         return;
                     const uint32_t nameHash = name.HashCode();
                     // The terms are summed modulo 2^32, so field order does not matter. A name
                     // hash of 0 cancels the product, and the added 1 keeps the field counted
                     // though its contents are not: hash 3 with field checksum 10 adds 33, hash 0
                     // adds 1.
                     sum += nameHash + (nameHash == 0 ? 1 : 0) +
                            field.CalculateChecksum(countNonFlattenableFields) * nameHash;
                 });
    return sum;
}

void Message::AddToString(String& s, uint32_t maxRecurseLevel, int32_t indentLevel) const
{
    AppendIndent(s, indentLevel);
    AppendFormat(s, "Message:  what='%s' (%i/0x%x), entryCount=%i, flatSize=%u checksum=%u\n",
                 FourCCToText(what).data(), static_cast<int32_t>(what), what, static_cast<int32_t>(GetNumNames()),
                 FlattenedSize(), CalculateChecksum(false));
    ForEachField(mFields,
                 [&](const String& name, const MessageField& field)
                 {
                     AppendIndent(s, indentLevel);
                     s += "  Entry: Name=[";
                     // Appended directly because AppendFormat leaves out what does not fit, which
                     // could cut a long name.
                     s += name;
                     AppendFormat(s, "], GetNumItems()=%i, TypeCode()='%s' (%i) flatSize=%u checksum=%u\n",
                                  static_cast<int32_t>(field.GetNumItems()), FourCCToText(field.TypeCode()).data(),
                                  static_cast<int32_t>(field.TypeCode()), field.FlattenedSize(),
                                  field.CalculateChecksum(false));
                     field.AddItemsToString(s, maxRecurseLevel, indentLevel);
                 });
}

String Message::ToString(uint32_t maxRecurseLevel, int32_t indentLevel) const
{
    String s;
    AddToString(s, maxRecurseLevel, indentLevel);
    return s;
}

void Message::PrintToStream(FILE* stream, uint32_t maxRecurseLevel, int32_t indentLevel) const
{
    const String text = ToString(maxRecurseLevel, indentLevel);
    // The text goes through "%s" so that percent signs in names or strings are not read as format
    // directives.
    std::fprintf(stream ? stream : stdout, "%s", text.GetCharacters());
}

} // namespace ostrum
