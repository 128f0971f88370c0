#include "plugin/SavedStateCheck.h"

#include "ostrum/base/ByteReader.h"

#include <algorithm>

namespace
{

/// Far deeper than the plug-in's state (a root and two children) or anything a host adds to it.
constexpr int kMaxDepth = 32;

/// The marker byte that starts each value, after its size.
enum class Marker : uint8_t
{
    Int = 1,
    BoolTrue = 2,
    BoolFalse = 3,
    Double = 4,
    String = 5,
    Int64 = 6,
    Array = 7,
    Binary = 8,
};

/// A size byte (the number of bytes that follow, bit 7 for negative) and up to four little-endian bytes.
bool readCompressedInt(ostrum::ByteReader& in, int64_t& value)
{
    uint8_t sizeByte = 0;
    if (in.Read(sizeByte).IsError())
        return false;
    const int numBytes = sizeByte & 0x7f;
    if (numBytes > 4)
        return false;
    uint64_t magnitude = 0;
    for (int i = 0; i < numBytes; ++i)
    {
        uint8_t byte = 0;
        if (in.Read(byte).IsError())
            return false;
        magnitude |= uint64_t(byte) << (8 * i);
    }
    value = (sizeByte & 0x80) != 0 ? -int64_t(magnitude) : int64_t(magnitude);
    return true;
}

/// A count that is not negative and leaves at least `minBytesPerItem` bytes for each item.
bool readCount(ostrum::ByteReader& in, size_t minBytesPerItem, int64_t& count)
{
    return readCompressedInt(in, count) && count >= 0 &&
           uint64_t(count) <= in.GetNumRemaining() / std::max<size_t>(minBytesPerItem, 1);
}

bool readName(ostrum::ByteReader& in)
{
    const std::span<const uint8_t> rest = in.PeekRemaining();
    const auto end = std::find(rest.begin(), rest.end(), 0);
    return end != rest.end() && end != rest.begin() && in.Skip(size_t(end - rest.begin()) + 1).IsSuccess();
}

bool readValue(ostrum::ByteReader& in, int depth)
{
    int64_t numBytes = 0;
    if (!readCompressedInt(in, numBytes))
        return false;
    if (numBytes <= 0)
        return true;
    uint8_t marker = 0;
    if (in.Read(marker).IsError())
        return false;
    switch (static_cast<Marker>(marker))
    {
        case Marker::Int: return in.Skip(4).IsSuccess();
        case Marker::Int64:
        case Marker::Double: return in.Skip(8).IsSuccess();
        case Marker::BoolTrue:
        case Marker::BoolFalse: return true;
        case Marker::Array:
        {
            int64_t count = 0;
            if (depth >= kMaxDepth || !readCount(in, 1, count))
                return false;
            for (int64_t i = 0; i < count; ++i)
                if (!readValue(in, depth + 1))
                    return false;
            return true;
        }
        case Marker::String:
        case Marker::Binary:
        default: return in.Skip(size_t(numBytes - 1)).IsSuccess();
    }
}

bool readTree(ostrum::ByteReader& in, int depth)
{
    if (depth >= kMaxDepth || !readName(in))
        return false;
    int64_t numProperties = 0;
    if (!readCount(in, 2, numProperties)) // a name of one character and its zero byte at least
        return false;
    for (int64_t i = 0; i < numProperties; ++i)
        if (!readName(in) || !readValue(in, depth + 1))
            return false;
    int64_t numChildren = 0;
    if (!readCount(in, 3, numChildren)) // a type, its zero byte and two counts
        return false;
    for (int64_t i = 0; i < numChildren; ++i)
        if (!readTree(in, depth + 1))
            return false;
    return true;
}

} // namespace

bool isCompleteValueTree(std::span<const uint8_t> bytes)
{
    ostrum::ByteReader in(bytes);
    return readTree(in, 0);
}
