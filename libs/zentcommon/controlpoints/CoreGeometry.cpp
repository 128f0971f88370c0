/*
 * Saves the four mapping tables of a CoreGeometry into a Message archive, restores them from one,
 * and renders them as text or as a hash. SaveToArchive makes one sub-archive for each table, with
 * addresses as field names; the two-level tables add an archive for each address, with numbered
 * pairs f0, t0, f1, t1 and so on. SetFromArchive empties the tables and runs the four Restore
 * methods, which read the same names back. Saving stops at the first error in a table, while
 * restoring skips what it cannot read. Hashes are sums, so the order of entries does not matter.
 */
#include "zentcommon/controlpoints/CoreGeometry.h"

#include "ostrum/base/Assert.h"
#include "ostrum/message/TypeCodes.h"
#include "ostrum/text/FormatText.h"
#include "zentcommon/controlpoints/AddressProtocolTranslator.h"
#include "zentcommon/controlpoints/ControlPointKeywords.h"

#include <algorithm>
#include <array>
#include <new>

namespace zentcommon
{

namespace
{

// The buffer holds 95 characters and the terminator, so only short texts with numbers come through
// here. Addresses, range sets and Messages have no such bound and are appended with += instead.
template <typename... Args>
String Formatted(const char* format, Args... args)
{
    std::array<char, 96> text{};
    FormatText(text, format, args...);
    return String(text.data());
}

// In the archive, addresses are plain numbers: every component, keywords included, without the one-based offset.
String ArchiveName(const ControlPointAddress& address)
{
    return address.ToString(false, &GetNullAddressProtocolTranslator());
}

// Has to pass the same arguments as ArchiveName, or saved names would not read back as the same
// address. Callers skip a field whose name fails here.
bool ParseArchiveName(const String& name, ControlPointAddress& address)
{
    return address.SetFromString(name, false, &GetNullAddressProtocolTranslator()).IsSuccess();
}

// The format is put together first: 'f' and 3 give "f%u" and then "f3".
String PairName(char prefix, uint32_t k)
{
    const char format[] = {prefix, '%', 'u', '\0'};
    return Formatted(format, k);
}

// The restoring loops count up from 0 and stop at the first number that lacks either half: with
// f0, t0, f2 and t2 only pair 0 is read.
bool HasPair(const Message& mapping, uint32_t k)
{
    return mapping.HasName(PairName('f', k)) && mapping.HasName(PairName('t', k));
}

// A sub-archive added to `archive` under `name`, or null with the failure in `status`.
MessageRef AddSubArchive(Message& archive, const String& name, status_t& status)
{
    // The sub-archive is added while still empty and filled by the caller through the returned
    // reference, which relies on `archive` holding the same object and not a copy.
    MessageRef sub = ObtainMessage(0);
    if (!sub)
    {
        OSTRUM_WARN_OUT_OF_MEMORY();
        status = kOutOfMemory;
        return sub;
    }
    status = archive.AddMessage(name, sub);
    return status.IsSuccess() ? sub : MessageRef();
}

template <typename Table, typename Visit>
void ForEachEntry(const Table& table, Visit&& visit)
{
    for (auto* entry = table.GetFirstEntry(); entry; entry = table.GetNextEntry(entry))
        visit(entry->GetKey(), entry->GetValue());
}

template <typename Visit>
void ForEachField(const Message& message, uint32_t typeCode, Visit&& visit)
{
    for (MessageFieldIterator field = message.GetFieldNameIterator(typeCode); field.HasData(); field.Advance())
        visit(field.GetFieldName());
}

// One matching component anywhere in the address is enough.
bool IsLeftOutOfCompactText(const ControlPointAddress& address)
{
    static constexpr std::array<int16_t, 3> kHidden = {KeywordToken("Parametric"), KeywordToken("Delay"),
                                                       KeywordToken("Dynamics")};
    return std::ranges::any_of(address.components, [](int16_t component)
                               { return std::ranges::find(kHidden, component) != kHidden.end(); });
}

String MessageText(const ConstRef<Message>& message)
{
    return message ? message->ToString() : String("<null>");
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------------

uint32_t DoubleMapping::HashCode() const
{
    // Addition makes the result independent of the order of the pairs, and a uint32 sum simply
    // wraps: pairs that add 7 and 11 give 18 either way round.
    uint32_t hash = 0;
    ForEachEntry(pairs, [&](const IndexRangeSet& from, const IndexRangeSet& to)
                 { hash += from.SumOfPackedRanges() + to.SumOfPackedRanges(); });
    return hash;
}

String& DoubleMapping::ToString(String& out, bool emptyAsStar) const
{
    out.Clear();
    ForEachEntry(pairs,
                 [&](const IndexRangeSet& from, const IndexRangeSet& to)
                 {
                     // `out` was cleared above, so it is empty only before the first pair. Two
                     // pairs give "(A)->(B) (C)->(D)"; a table without pairs gives the empty text.
                     if (!out.IsEmpty())
                         out += " ";
                     out += "(";
                     out += from.ToString(emptyAsStar, true);
                     out += ")->(";
                     out += to.ToString(emptyAsStar, true);
                     out += ")";
                 });
    return out;
}

uint32_t DoubleValueRangeMapping::HashCode() const
{
    uint32_t hash = 0;
    // A null Message adds 0, so its key still counts.
    ForEachEntry(entries, [&](const IndexRangeSet& key, const ConstRef<Message>& message)
                 { hash += key.SumOfPackedRanges() + (message ? message->CalculateChecksum() : 0); });
    return hash;
}

String& DoubleValueRangeMapping::ToString(String& out) const
{
    out = "DoubleValueRangeMapping: [";
    // Entries follow each other without a separator, each in its own outer brackets: "((K1):
    // M1)((K2): M2)".
    ForEachEntry(entries,
                 [&](const IndexRangeSet& key, const ConstRef<Message>& message)
                 {
                     out += "((";
                     out += key.ToString(true, true);
                     out += "): ";
                     out += MessageText(message);
                     out += ")";
                 });
    out += "]";
    return out;
}

// ---------------------------------------------------------------------------------------------------------------------

status_t CoreGeometry::SaveToArchive(Message& archive) const
{
    status_t status;
    // All four sub-archives are made, even for empty tables, before any entry is written. `status`
    // is checked before each reference is used, since a failed one is null.
    const MessageRef single = AddSubArchive(archive, String("single"), status);
    OSTRUM_RETURN_ON_ERROR(status);
    const MessageRef doubles = AddSubArchive(archive, String("double"), status);
    OSTRUM_RETURN_ON_ERROR(status);
    const MessageRef singleVr = AddSubArchive(archive, String("singlevr"), status);
    OSTRUM_RETURN_ON_ERROR(status);
    const MessageRef doubleVr = AddSubArchive(archive, String("doublevr"), status);
    OSTRUM_RETURN_ON_ERROR(status);

    // Plain loops here and not ForEachEntry: OSTRUM_RETURN_ON_ERROR has to leave SaveToArchive,
    // and inside a visitor it would leave only the visitor.
    for (auto* entry = singleMappings.GetFirstEntry(); entry; entry = singleMappings.GetNextEntry(entry))
        OSTRUM_RETURN_ON_ERROR(entry->GetValue().SaveToArchive(*single, ArchiveName(entry->GetKey())));

    for (auto* entry = doubleMappings.GetFirstEntry(); entry; entry = doubleMappings.GetNextEntry(entry))
    {
        // An address with two pairs becomes a Message with the fields f0, t0, f1 and t1. `k`
        // starts at 0 for each address and grows without gaps, as the HasPair loops need.
        const MessageRef mapping = AddSubArchive(*doubles, ArchiveName(entry->GetKey()), status);
        OSTRUM_RETURN_ON_ERROR(status);
        uint32_t k = 0;
        const auto& pairs = entry->GetValue()->pairs;
        for (auto* pair = pairs.GetFirstEntry(); pair; pair = pairs.GetNextEntry(pair), ++k)
        {
            OSTRUM_RETURN_ON_ERROR(pair->GetKey().SaveToArchive(*mapping, PairName('f', k)));
            OSTRUM_RETURN_ON_ERROR(pair->GetValue().SaveToArchive(*mapping, PairName('t', k)));
        }
    }

    for (auto* entry = singleValueRangeMappings.GetFirstEntry(); entry;
         entry = singleValueRangeMappings.GetNextEntry(entry))
    {
        // AddMessage takes a reference to a changeable Message, hence the const_cast; nothing is
        // changed here. The archive refers to the geometry's own Message, so changing it through
        // the archive would change the geometry too.
        const MessageRef shared(const_cast<Message*>(entry->GetValue().GetItemPointer()));
        OSTRUM_RETURN_ON_ERROR(singleVr->AddMessage(ArchiveName(entry->GetKey()), shared));
    }

    for (auto* entry = doubleValueRangeMappings.GetFirstEntry(); entry;
         entry = doubleValueRangeMappings.GetNextEntry(entry))
    {
        const MessageRef mapping = AddSubArchive(*doubleVr, ArchiveName(entry->GetKey()), status);
        OSTRUM_RETURN_ON_ERROR(status);
        uint32_t k = 0;
        const auto& items = entry->GetValue()->entries;
        for (auto* item = items.GetFirstEntry(); item; item = items.GetNextEntry(item), ++k)
        {
            // The range set goes under f and the Message under t, so HasPair serves both kinds of
            // two-level table.
            OSTRUM_RETURN_ON_ERROR(item->GetKey().SaveToArchive(*mapping, PairName('f', k)));
            const MessageRef shared(const_cast<Message*>(item->GetValue().GetItemPointer()));
            OSTRUM_RETURN_ON_ERROR(mapping->AddMessage(PairName('t', k), shared));
        }
    }

    // Both fields are left out at their default, which SetFromArchive restores for a missing
    // field. Both are tried; if both fail, the error of the serial number is returned.
    const status_t problematic = isProblematic ? archive.AddBool(String("c_p"), true) : kSuccess;
    // The 64 bits survive the trip through int64: a serial number of 2^64 - 1 is stored as -1 and
    // cast back on restoring.
    const status_t serial =
        serialNumber != 0 ? archive.AddInt64(String("c_sn"), static_cast<int64_t>(serialNumber)) : kSuccess;
    return serial.IsError() ? serial : problematic;
}

status_t CoreGeometry::SetFromArchive(const Message& archive)
{
    int64_t serial = 0;
    serialNumber = archive.FindInt64(String("c_sn"), 0, serial).IsSuccess() ? static_cast<uint64_t>(serial) : 0;
    bool problematic = false;
    isProblematic = archive.FindBool(String("c_p"), 0, problematic).IsSuccess() && problematic;

    // The Restore methods only add, so entries from earlier use have to go first. A missing
    // sub-archive then leaves its table empty.
    singleMappings.Clear();
    doubleMappings.Clear();
    singleValueRangeMappings.Clear();
    doubleValueRangeMappings.Clear();

    RestoreSingleMappings(archive);
    RestoreDoubleMappings(archive);
    RestoreSingleValueRangeMappings(archive);
    RestoreDoubleValueRangeMappings(archive);
    return kSuccess;
}

void CoreGeometry::RestoreSingleMappings(const Message& archive)
{
    MessageRef single;
    if (archive.FindMessage(String("single"), 0, single).IsError())
        return;
    // IndexRangeSet writes these fields itself, so fields of every type are tried and its own
    // SetFromArchive decides which ones it can read.
    ForEachField(*single, kAnyTypeCode,
                 [&](const String& name)
                 {
                     ControlPointAddress address;
                     IndexRangeSet set;
                     if (ParseArchiveName(name, address) && set.SetFromArchive(*single, name).IsSuccess())
                         (void)singleMappings.Put(address, set);
                 });
}

void CoreGeometry::RestoreDoubleMappings(const Message& archive)
{
    MessageRef doubles;
    if (archive.FindMessage(String("double"), 0, doubles).IsError())
        return;
    ForEachField(*doubles, kMessageTypeCode,
                 [&](const String& name)
                 {
                     ControlPointAddress address;
                     MessageRef archived;
                     if (!ParseArchiveName(name, address) || doubles->FindMessage(name, 0, archived).IsError())
                         return;
                     // Running out of memory costs only this address: the return leaves the
                     // visitor, and the next field is tried.
                     ConstRef<DoubleMapping> mapping(new (std::nothrow) DoubleMapping);
                     if (!mapping)
                     {
                         OSTRUM_WARN_OUT_OF_MEMORY();
                         return;
                     }
                     // The table holds references to const, so the pairs are filled in before the
                     // mapping is put there.
                     auto& pairs = const_cast<DoubleMapping*>(mapping.GetItemPointer())->pairs;
                     for (uint32_t k = 0; HasPair(*archived, k); ++k)
                     {
                         IndexRangeSet from;
                         IndexRangeSet to;
                         // A pair whose names exist but whose sets cannot be read is skipped, and
                         // counting goes on to the next number. The address is stored even when no
                         // pair came through.
                         if (from.SetFromArchive(*archived, PairName('f', k)).IsSuccess() &&
                             to.SetFromArchive(*archived, PairName('t', k)).IsSuccess())
                             (void)pairs.Put(from, to);
                     }
                     (void)doubleMappings.Put(address, mapping);
                 });
}

void CoreGeometry::RestoreSingleValueRangeMappings(const Message& archive)
{
    MessageRef singleVr;
    if (archive.FindMessage(String("singlevr"), 0, singleVr).IsError())
        return;
    // The type is not narrowed here; FindMessage turns away fields that hold no Message.
    ForEachField(*singleVr, kAnyTypeCode,
                 [&](const String& name)
                 {
                     ControlPointAddress address;
                     MessageRef message;
                     if (ParseArchiveName(name, address) && singleVr->FindMessage(name, 0, message).IsSuccess())
                         (void)singleValueRangeMappings.Put(address, ConstRef<Message>(message));
                 });
}

void CoreGeometry::RestoreDoubleValueRangeMappings(const Message& archive)
{
    MessageRef doubleVr;
    if (archive.FindMessage(String("doublevr"), 0, doubleVr).IsError())
        return;
    // The same two levels as for double mappings, except that t holds a Message and not a range
    // set.
    ForEachField(*doubleVr, kMessageTypeCode,
                 [&](const String& name)
                 {
                     ControlPointAddress address;
                     MessageRef archived;
                     if (!ParseArchiveName(name, address) || doubleVr->FindMessage(name, 0, archived).IsError())
                         return;
                     ConstRef<DoubleValueRangeMapping> mapping(new (std::nothrow) DoubleValueRangeMapping);
                     if (!mapping)
                     {
                         OSTRUM_WARN_OUT_OF_MEMORY();
                         return;
                     }
                     auto& entries = const_cast<DoubleValueRangeMapping*>(mapping.GetItemPointer())->entries;
                     for (uint32_t k = 0; HasPair(*archived, k); ++k)
                     {
                         IndexRangeSet key;
                         MessageRef message;
                         if (key.SetFromArchive(*archived, PairName('f', k)).IsSuccess() &&
                             archived->FindMessage(PairName('t', k), 0, message).IsSuccess())
                             (void)entries.Put(key, ConstRef<Message>(message));
                     }
                     (void)doubleValueRangeMappings.Put(address, mapping);
                 });
}

// ---------------------------------------------------------------------------------------------------------------------

String& CoreGeometry::ToString(String& out, bool compact) const
{
    out = Formatted("Begin CoreGeometry #%llu%s\n", static_cast<unsigned long long>(serialNumber),
                    isProblematic ? " (PROBLEMATIC!)" : "");
    // This uses the default translator and not the null one of ArchiveName, so these texts need
    // not match the field names in the archive.
    const auto addressText = [](const ControlPointAddress& address) { return address.ToString(false); };

    // Compact text drops the counts, both value-range sections and some of the double mappings.
    // The counts appear only where nothing is hidden, so they match the entries below them.
    if (!compact)
        out += Formatted("Single mappings (%u):\n", singleMappings.GetCount());
    ForEachEntry(singleMappings,
                 [&](const ControlPointAddress& address, const IndexRangeSet& set)
                 {
                     out += addressText(address);
                     out += " -> ";
                     out += set.ToString(true, true);
                     out += "\n";
                 });

    if (!compact)
        out += Formatted("Double mappings (%u):\n", doubleMappings.GetCount());
    ForEachEntry(doubleMappings,
                 [&](const ControlPointAddress& address, const ConstRef<DoubleMapping>& mapping)
                 {
                     if (compact && IsLeftOutOfCompactText(address))
                         return;
                     // A text of its own is needed because DoubleMapping::ToString clears its
                     // argument; passing `out` would wipe everything written so far.
                     String text;
                     out += addressText(address);
                     out += " -> ";
                     out += mapping->ToString(text, true);
                     out += "\n";
                 });

    if (!compact)
    {
        out += Formatted("Single value-range mappings (%u):\n", singleValueRangeMappings.GetCount());
        ForEachEntry(singleValueRangeMappings,
                     [&](const ControlPointAddress& address, const ConstRef<Message>& message)
                     {
                         out += "  ";
                         out += addressText(address);
                         out += " -> ";
                         out += MessageText(message);
                         out += "\n";
                     });
        out += Formatted("Double value-range mappings (%u):\n", doubleValueRangeMappings.GetCount());
        ForEachEntry(doubleValueRangeMappings,
                     [&](const ControlPointAddress& address, const ConstRef<DoubleValueRangeMapping>& mapping)
                     {
                         // Separate for the same reason: this ToString also starts by replacing
                         // its argument.
                         String text;
                         out += "  ";
                         out += addressText(address);
                         out += " -> ";
                         out += mapping->ToString(text);
                         out += "\n";
                     });
    }
    out += "End CoreGeometry";
    return out;
}

uint32_t CoreGeometry::HashCode() const
{
    // The serial number and the flag count as well as the tables. Messages go in by checksum and
    // not by location, so equal ones count the same wherever they lie.
    uint32_t hash = HashBytes(&serialNumber, sizeof serialNumber) + (isProblematic ? 1 : 0);
    ForEachEntry(singleMappings, [&](const ControlPointAddress& address, const IndexRangeSet& set)
                 { hash += address.HashCode() + set.SumOfPackedRanges(); });
    ForEachEntry(doubleMappings, [&](const ControlPointAddress& address, const ConstRef<DoubleMapping>& mapping)
                 { hash += address.HashCode() + mapping->HashCode(); });
    ForEachEntry(singleValueRangeMappings, [&](const ControlPointAddress& address, const ConstRef<Message>& message)
                 { hash += address.HashCode() + message->CalculateChecksum(); });
    ForEachEntry(doubleValueRangeMappings,
                 [&](const ControlPointAddress& address, const ConstRef<DoubleValueRangeMapping>& mapping)
                 { hash += address.HashCode() + mapping->HashCode(); });
    return hash;
}

ConstRef<IndexRangeSet> CoreGeometry::GetSingleMapping(const ControlPointAddress& address) const
{
    // The reference points at the set inside the table, where sets are held by value, so it must
    // not outlive this geometry or a change to the table. An unknown address gives null.
    const IndexRangeSet* set = singleMappings.GetValue(address);
    return ConstRef<IndexRangeSet>(set, false);
}

ConstRef<DoubleMapping> CoreGeometry::GetDoubleMapping(const ControlPointAddress& address) const
{
    // The caller gets a reference of its own, so the mapping stays alive even after the table lets
    // go of it. An unknown address gives a null reference.
    const ConstRef<DoubleMapping>* mapping = doubleMappings.GetValue(address);
    return mapping ? *mapping : ConstRef<DoubleMapping>();
}

} // namespace zentcommon
