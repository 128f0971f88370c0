/*
 * Writes a ControlPointValue as bytes and reads it back. Writing goes header, extras, payload, and
 * FlattenedSize adds up the same parts, so PayloadSize and FlattenPayload must agree for each
 * type. Reading takes the same path through one ByteReader, whose position becomes the count of
 * bytes used. A payload is built in locals and handed to the value only once it is complete, so a
 * failed read leaves the old type and payload in place. Lists are read with the ValueReadContext
 * passed down to their entries, which limits the nesting.
 */
#include "zentcommon/controlpoints/AddressList.h"
#include "zentcommon/controlpoints/ControlPointValue.h"
#include "zentcommon/controlpoints/ValueReadContext.h"
#include "zentcommon/controlpoints/sets/ListValueSet.h"
#include "zentcommon/controlpoints/sets/SetFactories.h"

#include "ostrum/base/Log.h"

#include <algorithm>
#include <limits>
#include <new>

namespace zentcommon
{

namespace
{

// An INT32 with a time stamp gets 0x20 | 0x40 | 0x03 = 0x63; a null Message without extras gets
// 0x20 | 0x10 | 0x06 = 0x36. Reading consults 0x20 only to choose the layout of the extras and
// ignores 0x80.
constexpr uint8_t kTypeBits = 0x0F;
constexpr uint8_t kNullReferenceBit = 0x10;
constexpr uint8_t kCurrentFormBit = 0x20;
constexpr uint8_t kExtrasBit = 0x40;
// 8 bytes of `ts`, 2 of `clp` and 2 of `subcue`; it has to match the write in Flatten and the read
// in ReadExtras.
constexpr size_t kExtrasSize = 12;
constexpr size_t kSizePrefix = 4;

// The size that stands for a value whose geometry cannot be archived.
constexpr uint32_t kUnarchivableGeometrySize = 4096;

status_t ArchiveGeometry(const CoreGeometry& geometry, Message& archive)
{
    const status_t status = geometry.SaveToArchive(archive);
    if (status.IsError())
        OSTRUM_LOG(LogLevel::Critical, "ControlPointValue:  could not determine flattened size for geometry!!! [%s]\n",
                   status.Describe());
    return status;
}

bool IsReferenceType(uint8_t type)
{
    return type == CPV_TYPE_MESSAGE || type == CPV_TYPE_GEOMETRY || type == CPV_TYPE_LIST ||
           type == CPV_TYPE_BYTEBUFFER || type == CPV_TYPE_TIMEBASE;
}

// Reads a uint32 size S and hands out the S bytes after it, or as many as remain.
std::span<const uint8_t> ReadSizedPayload(ByteReader& in)
{
    // A size beyond the input is cut, not refused: S = 100 with 10 bytes left hands out 10, and
    // the reader of the payload type decides whether those will do.
    uint32_t size = 0;
    (void)in.Read(size); // the caller has checked that 4 bytes remain
    return in.ReadAtMost(size);
}

} // namespace

bool ControlPointValue::IsNullReference() const
{
    switch (GetType())
    {
        case CPV_TYPE_MESSAGE: return mPayload.message.IsNull();
        case CPV_TYPE_BYTEBUFFER: return mPayload.buffer.IsNull();
        case CPV_TYPE_LIST: return mPayload.list.IsNull();
        case CPV_TYPE_GEOMETRY: return mPayload.geometry.IsNull();
        case CPV_TYPE_TIMEBASE: return mPayload.timeBase.IsNull();
        default: return false;
    }
}

uint32_t ControlPointValue::PayloadSize() const
{
    // This early exit also guards the dereferences in the switch below.
    if (IsNullReference())
        return 0;
    switch (GetType())
    {
        case CPV_TYPE_BOOL: return 1;
        case CPV_TYPE_FLOAT:
        case CPV_TYPE_INT32: return 4;
        // One more for the terminator: "abc" takes 4 bytes.
        case CPV_TYPE_STRING: return mPayload.text.Length() + 1;
        case CPV_TYPE_POINT:
        case CPV_TYPE_INT64: return 8;
        case CPV_TYPE_ADDRESS: return 16;
        case CPV_TYPE_MESSAGE: return mPayload.message->FlattenedSize();
        // The size of a geometry is known only by building its archive, the same Message that
        // FlattenPayload writes.
        case CPV_TYPE_GEOMETRY:
        {
            Message archive;
            return ArchiveGeometry(*mPayload.geometry, archive).IsSuccess() ? archive.FlattenedSize() : 0;
        }
        case CPV_TYPE_BYTEBUFFER: return kSizePrefix + mPayload.buffer->FlattenedSize();
        case CPV_TYPE_LIST: return kSizePrefix + mPayload.list->FlattenedSize();
        case CPV_TYPE_TIMEBASE: return kSizePrefix + mPayload.timeBase->FlattenedSize();
        default: return 0;
    }
}

uint32_t ControlPointValue::FlattenedSize() const
{
    // PayloadSize answers 0 when archiving fails, which could not be told from a payload of no
    // bytes, so the failure is caught here first.
    if (GetType() == CPV_TYPE_GEOMETRY && !IsNullReference())
    {
        Message archive;
        if (ArchiveGeometry(*mPayload.geometry, archive).IsError())
            return kUnarchivableGeometrySize;
    }
    return 1 + (HasExtras() ? kExtrasSize : 0) + PayloadSize();
}

void ControlPointValue::Flatten(ByteWriter& out) const
{
    const uint8_t type = GetType();
    uint8_t header = kCurrentFormBit | type;
    if (HasExtras())
        header |= kExtrasBit;
    // A null reference is the header bit alone and FlattenPayload adds nothing. Reading relies on
    // this bit to keep the bytes that follow from being taken for the payload.
    if (IsReferenceType(type) && IsNullReference())
        header |= kNullReferenceBit;
    out.Write(header);
    if (HasExtras())
        out.Write(ts, GetClp(), subcue);
    FlattenPayload(out);
}

void ControlPointValue::FlattenPayload(ByteWriter& out) const
{
    if (IsNullReference())
        return;
    switch (GetType())
    {
        // Written as 0 or 1, while reading takes any non-zero byte as true.
        case CPV_TYPE_BOOL: out.Write(uint8_t{mPayload.boolean ? uint8_t{1} : uint8_t{0}}); break;
        case CPV_TYPE_FLOAT: out.Write(mPayload.real); break;
        case CPV_TYPE_INT32: out.Write(mPayload.int32); break;
        case CPV_TYPE_INT64: out.Write(mPayload.int64); break;
        case CPV_TYPE_STRING: out.WriteText(mPayload.text.View()); break;
        case CPV_TYPE_POINT: out.Write(mPayload.point.x, mPayload.point.y); break;
        case CPV_TYPE_ADDRESS:
            for (const int16_t component : mPayload.address.components)
                out.Write(component);
            break;
        case CPV_TYPE_MESSAGE: mPayload.message->Flatten(out); break;
        case CPV_TYPE_GEOMETRY:
        {
            Message archive;
            const status_t status = mPayload.geometry->SaveToArchive(archive);
            // The failure has to go into the writer, since this method returns nothing.
            if (status.IsError())
                out.Fail(status);
            else
                archive.Flatten(out);
            break;
        }
        case CPV_TYPE_BYTEBUFFER:
            out.Write(mPayload.buffer->FlattenedSize());
            mPayload.buffer->Flatten(out);
            break;
        case CPV_TYPE_LIST:
            out.Write(mPayload.list->FlattenedSize());
            mPayload.list->Flatten(out);
            break;
        case CPV_TYPE_TIMEBASE:
            out.Write(mPayload.timeBase->FlattenedSize());
            mPayload.timeBase->Flatten(out);
            break;
        default: break;
    }
}

status_t ControlPointValue::Unflatten(const uint8_t* bytes, uint32_t numBytes, uint32_t* consumed)
{
    ByteReader in(bytes, numBytes);
    ValueReadContext context;
    const status_t status = Unflatten(in, context);
    // A header that promises missing extras reports no count.
    if (consumed && status != kBadData)
        *consumed = static_cast<uint32_t>(in.GetPosition());
    return status;
}

status_t ControlPointValue::Unflatten(ByteReader& in, ValueReadContext& context)
{
    uint8_t header = 0;
    if (in.Read(header).IsError())
        return kError;
    OSTRUM_RETURN_ON_ERROR(ReadExtras(header, in));
    return ReadPayload(header, in, context);
}

status_t ControlPointValue::ReadExtras(uint8_t header, ByteReader& in)
{
    if ((header & kExtrasBit) == 0)
    {
        ts = 0;
        SetClp(kNoClp);
        subcue = kNoSubcue;
        return kSuccess;
    }
    // Header 0x43 is followed by 8 bytes of stamp and 4 of INT32, 13 bytes with the header; the
    // current form, 0x63, takes 17.
    if ((header & kCurrentFormBit) == 0)
    {
        // The older form carries the time stamp alone.
        int64_t stamp = 0;
        OSTRUM_RETURN_ON_ERROR(in.Read(stamp));
        ts = stamp;
        SetClp(kNoClp);
        subcue = kNoSubcue;
        return kSuccess;
    }
    // Read into locals, so that a short input leaves all three extras as they were. SetClp clamps
    // a number outside its range, for example 5000 to 4094.
    int64_t stamp = 0;
    int16_t clp = 0;
    int16_t cue = 0;
    OSTRUM_RETURN_ON_ERROR(in.Read(stamp, clp, cue));
    ts = stamp;
    SetClp(clp);
    subcue = cue;
    return kSuccess;
}

status_t ControlPointValue::ReadPayload(uint8_t header, ByteReader& in, ValueReadContext& context)
{
    const uint8_t type = header & kTypeBits;
    const bool isNull = (header & kNullReferenceBit) != 0;
    switch (type)
    {
        case CPV_TYPE_UNSET: Clear(); return kSuccess;
        case CPV_TYPE_BOOL:
        {
            uint8_t byte = 0;
            // The reader's status is turned into kError here and in the number and point cases,
            // because kBadData stands for missing extras and keeps `consumed` from being set.
            OSTRUM_RETURN_ON_ERROR(in.Read(byte).IsError() ? kError : kSuccess);
            SetBool(byte != 0);
            return kSuccess;
        }
        case CPV_TYPE_FLOAT:
        {
            float number = 0;
            OSTRUM_RETURN_ON_ERROR(in.Read(number).IsError() ? kError : kSuccess);
            SetFloat(number);
            return kSuccess;
        }
        case CPV_TYPE_INT32:
        {
            int32_t number = 0;
            OSTRUM_RETURN_ON_ERROR(in.Read(number).IsError() ? kError : kSuccess);
            SetInt32(number);
            return kSuccess;
        }
        case CPV_TYPE_INT64:
        {
            int64_t number = 0;
            OSTRUM_RETURN_ON_ERROR(in.Read(number).IsError() ? kError : kSuccess);
            SetInt64(number);
            return kSuccess;
        }
        case CPV_TYPE_POINT:
        {
            float x = 0;
            float y = 0;
            OSTRUM_RETURN_ON_ERROR(in.Read(x, y).IsError() ? kError : kSuccess);
            SetPoint(x, y);
            return kSuccess;
        }
        case CPV_TYPE_ADDRESS:
        {
            // Checked up front so that the component reads cannot run short halfway.
            if (in.GetNumRemaining() < kFlattenedAddressSize)
                return kError;
            ControlPointAddress address;
            for (int16_t& component : address.components)
                (void)in.Read(component);
            SetAddress(address);
            return kSuccess;
        }
        case CPV_TYPE_STRING:
        {
            const std::string_view text = in.ReadText();
            String copy;
            if (copy.SetFromCString(text.data(), static_cast<uint32_t>(text.size())).IsError())
                return kError;
            // SetType must come before the move, because it makes `text` the live member of the
            // union. For a value that is already a string it does nothing, and the move replaces
            // the old text.
            SetType(CPV_TYPE_STRING);
            mPayload.text = std::move(copy);
            return kSuccess;
        }
        case CPV_TYPE_MESSAGE:
        {
            // Input that ends before the payload counts as a null Message, not as an error.
            if (isNull || in.IsAtEnd())
            {
                SetMessage(nullptr);
                return kSuccess;
            }
            // No length precedes a Message, so the parser gets everything that is left and the
            // reader is moved on afterwards. When parsing fails, the reader stays at the start of
            // the Message.
            const std::span<const uint8_t> rest = in.PeekRemaining();
            MessageRef message = ObtainMessage();
            if (!message || message->Unflatten(rest.data(), static_cast<uint32_t>(rest.size())).IsError())
                return kError;
            // A parsed Message may report more bytes than it took; the count stops at the end of the data.
            in.ReadAtMost(message->FlattenedSize());
            SetMessage(message);
            return kSuccess;
        }
        case CPV_TYPE_BYTEBUFFER:
        {
            // Fewer than 4 bytes cannot hold the length; that gives a null buffer and success, and
            // the odd bytes are left unread. Lists and time bases do the same.
            if (isNull || in.GetNumRemaining() < kSizePrefix)
            {
                SetByteBuffer(nullptr);
                return kSuccess;
            }
            const std::span<const uint8_t> bytes = ReadSizedPayload(in);
            ByteBufferRef buffer = ObtainByteBuffer(static_cast<uint32_t>(bytes.size()), bytes.data());
            if (!buffer)
                return kError;
            SetByteBuffer(buffer);
            return kSuccess;
        }
        case CPV_TYPE_LIST:
            if (isNull || in.GetNumRemaining() < kSizePrefix)
            {
                SetListValueSet(nullptr);
                return kSuccess;
            }
            return ReadList(ReadSizedPayload(in), context);
        case CPV_TYPE_GEOMETRY: return ReadGeometry(isNull, in);
        case CPV_TYPE_TIMEBASE:
            if (isNull || in.GetNumRemaining() < kSizePrefix)
            {
                SetTimeBase(nullptr);
                return kSuccess;
            }
            return ReadTimeBase(ReadSizedPayload(in));
        default: return kError;
    }
}

status_t ControlPointValue::ReadList(std::span<const uint8_t> bytes, ValueReadContext& context)
{
    // `level` has to be a named object that lives until the return, so that it covers the entries
    // read below, which may be lists themselves. They get the same context, so the depth adds up.
    const ValueReadNesting level(context);
    if (level.IsTooDeep())
        return kError;
    Ref<IControlPointValueSet> set = GetControlPointValueSetFactory().GetEmptyControlPointValueSet(FourCC("cvi1"));
    // `set` keeps the object alive while `list` only points at it. A cast from null gives null, so
    // one test covers a set that was not made as well as one of another kind.
    auto* list = dynamic_cast<ListValueSet*>(set.GetItemPointer());
    if (!list || list->Unflatten(bytes, context).IsError())
        return kError;
    SetListValueSet(set);
    return kSuccess;
}

status_t ControlPointValue::ReadTimeBase(std::span<const uint8_t> bytes)
{
    // Values compare references by identity, so without the pool two values read from the same
    // bytes would come out unequal. `received` serves only to look up the shared object.
    TrajectoryPlaybackTimeBase received;
    if (received.Unflatten(bytes.data(), static_cast<uint32_t>(bytes.size())).IsError())
        return kError;
    // Equal time bases share one pooled object.
    TimeBaseRef shared = GetTrajectoryPlaybackTimeBaseFromPool(received);
    if (!shared)
        return kError;
    SetTimeBase(shared);
    return kSuccess;
}

status_t ControlPointValue::ReadGeometry(bool isNull, ByteReader& in)
{
    if (isNull || in.IsAtEnd())
    {
        SetGeometry(nullptr);
        return kSuccess;
    }
    const std::span<const uint8_t> rest = in.PeekRemaining();
    Message archive;
    if (archive.Unflatten(rest.data(), static_cast<uint32_t>(rest.size())).IsError())
        return kError;
    (void)in.ReadAtMost(archive.FlattenedSize());
    // The new geometry is filled through a const_cast while this is the only reference to it;
    // after SetGeometry it may be shared and must not change.
    ConstRef<CoreGeometry> geometry(new (std::nothrow) CoreGeometry);
    if (!geometry)
    {
        OSTRUM_WARN_OUT_OF_MEMORY();
        return kOutOfMemory;
    }
    // Restoring always succeeds; it skips what it cannot read.
    (void)const_cast<CoreGeometry*>(geometry.GetItemPointer())->SetFromArchive(archive);
    SetGeometry(geometry);
    return kSuccess;
}

} // namespace zentcommon
