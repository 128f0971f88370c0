/*
 * Turns a Message into a flat run of bytes and reads it back. A header of version, what-code and
 * entry count comes first, then for each field its name length, name, type code, data length and
 * data. FlattenedSize and Flatten walk the fields with the same filter, and their results must
 * agree, as a buffer is sized from one and filled by the other. Reading starts in Unflatten,
 * checks the header in UnflattenAtDepth and then fills the table in ReadEntries, stopping at the
 * first error.
 */
#include "ostrum/base/Log.h"
#include "ostrum/message/FieldTable.h"

namespace ostrum
{

using ostrum_message_imp::ForEachField;

namespace
{

constexpr uint32_t kProtocolVersion = FourCC("PM00");
// Version, what-code and entry count, at 4 bytes each.
constexpr uint32_t kHeaderBytes = 12;
// The name's own bytes come on top, so this is a lower bound that is good enough to test an entry
// count against.
constexpr uint32_t kMinEntryBytes = 12; // name length, type code and data length
constexpr LogLevel kReadLogLevel = LogLevel::Debug;

} // namespace

// For one field named "id" with 4 bytes of data this gives 12 for the header, 3 for the name with
// its terminator, 12 for the entry's three words and 4 for the data: 31 in all.
uint32_t Message::FlattenedSize() const
{
    uint32_t size = kHeaderBytes;
    ForEachField(mFields,
                 [&](const String& name, const MessageField& field)
                 {
                     // Must be the same test as in Flatten, or the announced size and the written
                     // bytes drift apart.
                     if (field.IsFlattenable())
                         size += name.Length() + 1 + kMinEntryBytes + field.FlattenedSize();
                 });
    return size;
}

void Message::Flatten(ByteWriter& out) const
{
    // The writer may already hold other data, as when this message is an item of another one, so
    // offsets are counted from here.
    const size_t start = out.GetPosition();
    // The number of entries is not known until the fields have been walked, so a zero holds its
    // place.
    out.Write(kProtocolVersion, what, uint32_t{0});
    uint32_t numEntries = 0;
    ForEachField(mFields,
                 [&](const String& name, const MessageField& field)
                 {
                     if (!field.IsFlattenable())
                         return;
                     out.Write(name.Length() + 1);
                     out.WriteText(name.View());
                     // The data length goes out before the data. field.Flatten must then write
                     // exactly that many bytes, since the reader finds the next entry by this
                     // length.
                     out.Write(field.TypeCode(), field.FlattenedSize());
                     field.Flatten(out);
                     ++numEntries;
                 });
    // The count sits 8 bytes in, behind the version and the what-code. It leaves out the skipped
    // fields and so may be lower than the number of names.
    out.Overwrite(start + 8, numEntries);
}

// The outermost message is depth 0. The depth travels with the read down to each field.
status_t Message::Unflatten(const uint8_t* bytes, uint32_t numBytes)
{
    ByteReader in(bytes, numBytes);
    return UnflattenAtDepth(in, 0);
}

status_t Message::UnflattenAtDepth(ByteReader& in, uint32_t depth)
{
    // The old fields go before anything is read, so a failed read does not bring them back.
    Clear(true);
    const auto numBytes = static_cast<uint32_t>(in.GetNumRemaining());

    uint32_t version = 0;
    if (in.Read(version).IsError())
    {
        OSTRUM_LOG(kReadLogLevel,
                   "Message %p:  Couldn't read message protocol version! (inputBufferBytes=%u) ret=[%s]\n",
                   static_cast<const void*>(this), numBytes, kBadArgument.Describe());
        return kBadArgument;
    }
    // The version must match exactly, as no other layout is read here.
    if (version != kProtocolVersion)
    {
        OSTRUM_LOG(kReadLogLevel, "Message %p:  Unexpected message protocol version %u (inputBufferBytes=%u)\n",
                   static_cast<const void*>(this), version, numBytes);
        return kBadData;
    }
    // Read straight into the member, so the new what-code is already set if a later step fails.
    if (in.Read(what).IsError())
    {
        OSTRUM_LOG(kReadLogLevel, "Message %p:  Couldn't read what-code! (inputBufferBytes=%u) ret=[%s]\n",
                   static_cast<const void*>(this), numBytes, kBadArgument.Describe());
        return kBadArgument;
    }
    uint32_t numEntries = 0;
    if (in.Read(numEntries).IsError())
    {
        OSTRUM_LOG(kReadLogLevel,
                   "Message %p:  Couldn't read number-of-entries! (inputBufferBytes=%u, what=%u) ret=[%s]\n",
                   static_cast<const void*>(this), numBytes, what, kBadArgument.Describe());
        return kBadArgument;
    }
    // Checked before the table is sized, so a false count cannot ask for a huge one. With 100
    // bytes of input at most 100 / 12 = 8 entries pass, and a count of 9 is refused. The header is
    // included in the 100, which makes the limit slightly generous.
    if (numEntries > numBytes / kMinEntryBytes)
    {
        OSTRUM_LOG(kReadLogLevel,
                   "Message %p:  Entries-count is larger than the input buffer could possibly represent! "
                   "(inputBufferBytes=%u, what=%u numEntries=%u, maxPossibleEntries=%u)\n",
                   static_cast<const void*>(this), numBytes, what, numEntries, numBytes / kMinEntryBytes);
        return kBadData;
    }
    OSTRUM_RETURN_ON_ERROR(mFields.Resize(numEntries, true));
    return ReadEntries(in, numEntries, depth);
}

status_t Message::ReadEntries(ByteReader& in, uint32_t numEntries, uint32_t depth)
{
    // What has been read plus what is left gives the full length of the reader, used here for the
    // log lines.
    const auto numBytes = static_cast<uint32_t>(in.GetPosition() + in.GetNumRemaining());
    const void* self = this;
    for (uint32_t i = 0; i < numEntries; ++i)
    {
        uint32_t nameLength = 0;
        if (in.Read(nameLength).IsError())
        {
            OSTRUM_LOG(
                kReadLogLevel,
                "Message %p:  Error reading entry name length! (inputBufferBytes=%u, what=%u i=%u/%u) ret=[%s]\n", self,
                numBytes, what, i, numEntries, kBadArgument.Describe());
            return kBadArgument;
        }
        // A view into the input and not a copy, so it holds only while the input buffer does.
        std::span<const uint8_t> nameBytes;
        if (in.ReadView(nameLength, nameBytes).IsError())
        {
            OSTRUM_LOG(kReadLogLevel,
                       "Message %p:  Entry name length too long! (inputBufferBytes=%u, what=%u i=%u/%u "
                       "nameLength=%u/%u)\n",
                       self, numBytes, what, i, numEntries, nameLength, static_cast<uint32_t>(in.GetNumRemaining()));
            return kBadData;
        }
        String name;
        // The length is passed along because the received bytes need not end in a terminator. For
        // a name written by Flatten, it counts the terminator too.
        if (const status_t status = name.SetFromCString(reinterpret_cast<const char*>(nameBytes.data()), nameLength);
            status.IsError())
        {
            OSTRUM_LOG(kReadLogLevel,
                       "Message %p:  Unable to unflatten entry name! (inputBufferBytes=%u, what=%u i=%u/%u "
                       "nameLength=%u) ret=[%s]\n",
                       self, numBytes, what, i, numEntries, nameLength, status.Describe());
            return status;
        }
        uint32_t typeCode = 0;
        if (in.Read(typeCode).IsError())
        {
            OSTRUM_LOG(kReadLogLevel,
                       "Message %p:  Unable to read entry type code! (inputBufferBytes=%u, what=%u i=%u/%u "
                       "entryName=[%s] ret=[%s])\n",
                       self, numBytes, what, i, numEntries, name.GetCharacters(), kBadArgument.Describe());
            return kBadArgument;
        }
        uint32_t dataLength = 0;
        if (in.Read(dataLength).IsError())
        {
            OSTRUM_LOG(kReadLogLevel,
                       "Message %p:  Unable to read data length! (inputBufferBytes=%u, what=%u i=%u/%u tc=%u "
                       "entryName=[%s]) ret=[%s]\n",
                       self, numBytes, what, i, numEntries, typeCode, name.GetCharacters(), kBadArgument.Describe());
            return kBadArgument;
        }
        std::span<const uint8_t> data;
        // Moves the main reader past the entry's data at once, so the next entry is found whatever
        // the field makes of its bytes.
        if (in.ReadView(dataLength, data).IsError())
        {
            OSTRUM_LOG(kReadLogLevel,
                       "Message %p:  Data length is too long! (inputBufferBytes=%u, what=%u i=%u/%u tc=%u "
                       "eLength=%u/%u entryName=[%s])\n",
                       self, numBytes, what, i, numEntries, typeCode, dataLength,
                       static_cast<uint32_t>(in.GetNumRemaining()), name.GetCharacters());
            return kBadData;
        }
        // A received code is compared exactly: "ANYT" is a type like any other here. The name is hashed once, and a
        // new field takes it over rather than a copy of it.
        const uint32_t hash = FieldTable::HashOf(name);
        FieldTable::Entry* entry = mFields.FindEntryWithHash(hash, name);
        // A name that occurs twice with the same type code reuses its field, while a second type
        // code is an error. A null entry after this means either that clash or that no new entry
        // could be made.
        if (entry && entry->GetValue().TypeCode() != typeCode)
            entry = nullptr;
        else if (!entry)
            entry = mFields.PutWithHash(hash, std::move(name), MessageField(typeCode));
        MessageField* field = entry ? &entry->GetValue() : nullptr;
        if (!field)
        {
            OSTRUM_LOG(kReadLogLevel,
                       "Message %p:  Unable to create data field object!  (inputBufferBytes=%u, what=%u i=%u/%u tc=%u "
                       "entryName=[%s])\n",
                       self, numBytes, what, i, numEntries, typeCode, name.GetCharacters());
            return kBadData;
        }
        // The field gets a reader over its own data alone and cannot run on into the next entry.
        ByteReader fieldBytes(data);
        if (const status_t status = field->Unflatten(fieldBytes, depth); status.IsError())
        {
            // The name may have been moved into the table by now, so the log takes it from the
            // entry's key.
            OSTRUM_LOG(kReadLogLevel,
                       "Message %p:  Unable to unflatten data field object!  (inputBufferBytes=%u, what=%u i=%u/%u "
                       "tc=%u entryName=[%s] eLength=%u) ret=[%s]\n",
                       self, numBytes, what, i, numEntries, typeCode, entry->GetKey().GetCharacters(), dataLength,
                       status.Describe());
            // Clearing also destroys the entry, so this must come after the log line that reads
            // its key. The earlier error returns in this loop do not clear, and leave the entries
            // read so far.
            Clear(false);
            return status;
        }
    }
    return kSuccess;
}

} // namespace ostrum
