#include "plugin/SavedStateCheck.h"

#include "ostrum/base/ByteReader.h"

#include <algorithm>
#include <vector>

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

/// A size byte (the number of bytes that follow, bit 7 for negative) and up to four little-endian bytes, read as
/// JUCE reads them: the bytes as a 32-bit int, negated for bit 7. So four bytes of 0x80000000 or more are a negative
/// number, as they are to the reader, and the check follows the reader's path through the bytes. The one number the
/// reader cannot negate, bit 7 over 0x80000000, is refused: its negation overflows the int, and no writer gives it, as
/// sizes and counts are never negative.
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
    auto bits = static_cast<uint32_t>(magnitude);
    if ((sizeByte & 0x80) != 0)
    {
        if (bits == 0x80000000u)
            return false;
        bits = 0u - bits;
    }
    value = static_cast<int32_t>(bits);
    return true;
}

/// A count that is not negative and leaves at least `minBytesPerItem` bytes for each item.
bool readCount(ostrum::ByteReader& in, size_t minBytesPerItem, int64_t& count)
{
    return readCompressedInt(in, count) && count >= 0 &&
           uint64_t(count) <= in.GetNumRemaining() / std::max<size_t>(minBytesPerItem, 1);
}

/// Whether `text` is well-formed UTF-8: no stray or missing continuation byte, no overlong form, no surrogate and
/// nothing above U+10FFFF. JUCE decodes a name as UTF-8 and stops at whatever it cannot decode, so only such a name
/// reads back as itself, and is written again as the same bytes when the state is next saved.
bool isWellFormedUtf8(std::span<const uint8_t> text)
{
    for (size_t i = 0; i < text.size();)
    {
        const uint8_t lead = text[i];
        size_t length = 1;
        uint8_t low = 0x80; // the range of the first continuation byte, which rules out overlong forms and surrogates
        uint8_t high = 0xBF;
        if (lead < 0x80)
            length = 1;
        else if (lead >= 0xC2 && lead <= 0xDF)
            length = 2;
        else if (lead >= 0xE0 && lead <= 0xEF)
        {
            length = 3;
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        }
        else if (lead >= 0xF0 && lead <= 0xF4)
        {
            length = 4;
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        }
        else
            return false;
        if (length > text.size() - i)
            return false;
        for (size_t k = 1; k < length; ++k)
        {
            const uint8_t byte = text[i + k];
            if (k == 1 ? (byte < low || byte > high) : (byte & 0xC0) != 0x80)
                return false;
        }
        i += length;
    }
    return true;
}

/// A name that is not empty and reads back as itself, and its zero byte; `name` views its bytes without the zero.
bool readName(ostrum::ByteReader& in, std::span<const uint8_t>& name)
{
    const std::span<const uint8_t> rest = in.PeekRemaining();
    const auto length = size_t(std::find(rest.begin(), rest.end(), 0) - rest.begin());
    if (length >= rest.size() || length == 0 || !isWellFormedUtf8(rest.first(length)) || in.Skip(length + 1).IsError())
        return false;
    name = rest.first(length);
    return true;
}

/// The names of one node's properties, kept while its properties are read.
using Names = std::vector<std::span<const uint8_t>>;

/// Whether no two of `names` are the same bytes, as no two identifiers are the same unless their bytes are. Sorting
/// keeps a node of many properties from costing the square of their number. Reorders `names`.
bool areDistinct(Names& names)
{
    const auto bytesBefore = [](std::span<const uint8_t> a, std::span<const uint8_t> b)
    { return std::ranges::lexicographical_compare(a, b); };
    const auto sameBytes = [](std::span<const uint8_t> a, std::span<const uint8_t> b)
    { return std::ranges::equal(a, b); };
    std::ranges::sort(names, bytesBefore);
    return std::ranges::adjacent_find(names, sameBytes) == names.end();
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

/// A node and its children. A node that names a property twice is refused: the plug-in never writes one, and JUCE's
/// reader would keep one of the two values, having compared them first, which for two empty binary values hands
/// memcmp a null pointer. `names` is scratch shared by the whole tree, as a node's names are done with before its
/// children are read.
bool readTree(ostrum::ByteReader& in, int depth, Names& names)
{
    std::span<const uint8_t> type;
    if (depth >= kMaxDepth || !readName(in, type))
        return false;
    int64_t numProperties = 0;
    if (!readCount(in, 2, numProperties)) // a name of one character and its zero byte at least
        return false;
    names.clear();
    for (int64_t i = 0; i < numProperties; ++i)
    {
        std::span<const uint8_t> name;
        if (!readName(in, name) || !readValue(in, depth + 1))
            return false;
        names.push_back(name);
    }
    if (!areDistinct(names))
        return false;
    int64_t numChildren = 0;
    if (!readCount(in, 3, numChildren)) // a type, its zero byte and two counts
        return false;
    for (int64_t i = 0; i < numChildren; ++i)
        if (!readTree(in, depth + 1, names))
            return false;
    return true;
}

} // namespace

bool isCompleteValueTree(std::span<const uint8_t> bytes)
{
    ostrum::ByteReader in(bytes);
    Names names;
    return readTree(in, 0, names);
}
