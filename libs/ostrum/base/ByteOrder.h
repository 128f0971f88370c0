#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace ostrum
{

/// What can stand in a byte form as it is: integers, floating-point numbers, enumerations and one-byte bools.
template <typename T>
concept WireScalar = std::is_arithmetic_v<T> || std::is_enum_v<T>;

template <WireScalar T>
constexpr T SwapBytes(T value)
{
    auto bytes = std::bit_cast<std::array<uint8_t, sizeof(T)>>(value);
    std::reverse(bytes.begin(), bytes.end());
    return std::bit_cast<T>(bytes);
}

/// Reads from any address. Unchecked: decoders go through ByteReader.
template <WireScalar T>
T LoadLittleEndian(const uint8_t* bytes)
{
    if constexpr (std::is_same_v<T, bool>)
        return *bytes != 0;
    else
    {
        T value;
        std::memcpy(&value, bytes, sizeof value);
        return std::endian::native == std::endian::little ? value : SwapBytes(value);
    }
}

/// Writes to any address. Unchecked: encoders go through ByteWriter.
template <WireScalar T>
void StoreLittleEndian(uint8_t* bytes, T value)
{
    if constexpr (std::endian::native != std::endian::little)
        value = SwapBytes(value);
    std::memcpy(bytes, &value, sizeof value);
}

} // namespace ostrum
