#pragma once

#include "ostrum/base/ByteOrder.h"
#include "ostrum/base/FourCC.h"
#include "support/Bytes.h"

#include <string_view>

namespace support
{

/// A uint32 as its four little-endian bytes.
inline Bytes Word(uint32_t value)
{
    Bytes bytes(4);
    ostrum::StoreLittleEndian(bytes.data(), value);
    return bytes;
}

/// A four-character code as it goes on the wire, least significant byte first: "LONG" is 47 4E 4F 4C.
inline Bytes Code(const char (&text)[5])
{
    return Word(ostrum::FourCC(text));
}

/// One field entry: name length with its NUL, the name, the type code, the data length and the data.
inline Bytes Entry(std::string_view name, const Bytes& typeCode, const Bytes& data)
{
    Bytes nameBytes(name.begin(), name.end());
    nameBytes.push_back(0);
    return Join({Word(static_cast<uint32_t>(nameBytes.size())), nameBytes, typeCode,
                 Word(static_cast<uint32_t>(data.size())), data});
}

/// The header of a flattened Message: "PM00", the what code and the entry count.
inline Bytes Header(uint32_t what, uint32_t numEntries)
{
    return Join({Hex("30 30 4D 50"), Word(what), Word(numEntries)});
}

} // namespace support
