#include "zentcommon/controlpoints/ValueList.h"

#include <optional>

namespace zentcommon
{

namespace
{

constexpr uint32_t kCountSize = 4;
constexpr uint8_t kRepeatBit = 0x80;
constexpr uint8_t kLongestRepeat = 0xFF;
constexpr uint64_t kMaxCopiesPerByte = 128;

// Walks the values that a value list holds: each one either in full or as one more copy of the one before it. A
// copy either starts a new repeat byte or counts up the current one. `next` yields up to `count` values, null where
// they end early. Unless its values stay where they are, the one before is copied, since many cursors hand out one
// value of their own that the next step overwrites.
template <typename Next, typename Visitor>
void WalkValues(uint32_t count, bool valuesStay, Next&& next, Visitor& visit)
{
    ControlPointValue previousCopy;
    const ControlPointValue* previous = nullptr;
    uint8_t repeatByte = 0; // 0 while the last item written is a value in full
    for (uint32_t i = 0; i < count; ++i)
    {
        const ControlPointValue* value = next();
        if (!value)
            break;
        if (previous && value->IsIdenticalTo(*previous))
        {
            const bool startsNewByte = repeatByte == 0 || repeatByte == kLongestRepeat;
            repeatByte = startsNewByte ? kRepeatBit : static_cast<uint8_t>(repeatByte + 1);
            visit.Repeat(startsNewByte, repeatByte);
        }
        else
        {
            visit.Value(*value);
            repeatByte = 0;
        }
        if (valuesStay || i + 1 == count)
            previous = value;
        else
        {
            previousCopy = *value;
            previous = &previousCopy;
        }
    }
}

// Walks a set's values, at most its size. Answers the announced count, or nothing when the set gives no size or no
// cursor.
template <typename Visitor>
std::optional<uint32_t> WalkValueList(const IControlPointValueSet& set, Visitor& visit)
{
    uint32_t count = 0;
    ValueSetIterator cursor;
    if (set.GetSize(count).IsError() || set.GetIterator(cursor).IsError())
        return std::nullopt;
    WalkValues(
        count, false, [&cursor] { return cursor->GetNextValue(); }, visit);
    return count;
}

template <typename Visitor>
void WalkValueList(const Queue<ControlPointValue>& values, Visitor& visit)
{
    uint32_t next = 0;
    WalkValues(
        values.GetNumItems(), true, [&] { return values.GetItemPointer(next++); }, visit);
}

struct ValueListSizer
{
    uint32_t size = kCountSize;
    void Value(const ControlPointValue& value) { size += value.FlattenedSize(); }
    void Repeat(bool startsNewByte, uint8_t) { size += startsNewByte ? 1 : 0; }
};

struct ValueListWriter
{
    ByteWriter& out;
    size_t start = out.GetPosition();
    size_t repeatPosition = 0;
    void Value(const ControlPointValue& value) { value.Flatten(out); }
    void Repeat(bool startsNewByte, uint8_t byte)
    {
        if (startsNewByte)
        {
            repeatPosition = out.GetPosition();
            out.Write(byte);
        }
        else
            out.Overwrite(repeatPosition, byte);
    }
    uint32_t GetNumWritten() const { return static_cast<uint32_t>(out.GetPosition() - start); }
};

} // namespace

uint32_t ValueListFlattenedSize(const IControlPointValueSet& set)
{
    ValueListSizer sizer;
    (void)WalkValueList(set, sizer);
    return sizer.size;
}

uint32_t FlattenValueList(const IControlPointValueSet& set, ByteWriter& out)
{
    ValueListWriter writer{out};
    const size_t countPosition = out.GetPosition();
    out.Write(uint32_t{0});
    if (const std::optional<uint32_t> count = WalkValueList(set, writer))
        out.Overwrite(countPosition, *count);
    return writer.GetNumWritten();
}

uint32_t ValueListFlattenedSize(const Queue<ControlPointValue>& values)
{
    ValueListSizer sizer;
    WalkValueList(values, sizer);
    return sizer.size;
}

uint32_t FlattenValueList(const Queue<ControlPointValue>& values, ByteWriter& out)
{
    ValueListWriter writer{out};
    out.Write(values.GetNumItems());
    WalkValueList(values, writer);
    return writer.GetNumWritten();
}

status_t UnflattenValueList(Queue<ControlPointValue>& values, const uint8_t* bytes, uint32_t numBytes)
{
    ByteReader in(bytes, numBytes);
    ValueReadContext context;
    return UnflattenValueList(values, in, context);
}

namespace
{

// Checks a received count against what the bytes after it could hold and against the read's budget, before the
// queue grows by it.
status_t AdmitCount(uint32_t count, uint32_t numAlready, const ByteReader& in, ValueReadContext& context)
{
    if (count > kMaxCopiesPerByte * in.GetNumRemaining() || count > UINT32_MAX - numAlready)
        return kBadData;
    return context.TakeValues(count);
}

status_t CopyLastValue(Queue<ControlPointValue>& values, uint32_t source, uint32_t first, uint32_t numCopies,
                       ValueReadContext& context)
{
    const ControlPointValue& original = values[source];
    if (original.GetType() == CPV_TYPE_STRING)
        OSTRUM_RETURN_ON_ERROR(context.TakeRepeatedText(uint64_t{numCopies} * original.GetString().Length()));
    for (uint32_t i = 0; i < numCopies; ++i)
        OSTRUM_RETURN_ON_ERROR(values[first + i].CopyFrom(values[source]));
    return kSuccess;
}

} // namespace

status_t UnflattenValueList(Queue<ControlPointValue>& values, ByteReader& in, ValueReadContext& context)
{
    uint32_t count = 0;
    if (in.Read(count).IsError())
    {
        (void)in.ReadAtMost(in.GetNumRemaining());
        return kSuccess;
    }
    const uint32_t base = values.GetNumItems();
    OSTRUM_RETURN_ON_ERROR(AdmitCount(count, base, in, context));
    OSTRUM_RETURN_ON_ERROR(values.EnsureCapacity(base + count, true));

    uint32_t numRead = 0;
    std::optional<uint32_t> lastInFull;
    while (!in.IsAtEnd())
    {
        const uint8_t lead = in.PeekRemaining()[0];
        if (lead & kRepeatBit)
        {
            const uint32_t numCopies = (lead & ~kRepeatBit) + 1u;
            if (!lastInFull || numCopies > count - numRead)
                return kBadData;
            (void)in.Skip(1);
            OSTRUM_RETURN_ON_ERROR(CopyLastValue(values, *lastInFull, base + numRead, numCopies, context));
            numRead += numCopies;
        }
        else
        {
            if (numRead == count)
                return kBadData;
            OSTRUM_RETURN_ON_ERROR(values[base + numRead].Unflatten(in, context));
            lastInFull = base + numRead;
            ++numRead;
        }
    }
    return numRead == count ? kSuccess : kBadData;
}

} // namespace zentcommon
