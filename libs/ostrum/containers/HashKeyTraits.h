#pragma once

#include "ostrum/base/ByteOrder.h"
#include "ostrum/base/Hashing.h"

#include <concepts>
#include <cstdint>
#include <type_traits>

/// How a hash table hashes and compares its keys.
///
/// A table takes a traits class with two static members:
///
///     static uint32_t Hash(const K& key);             // the raw hash: any 32-bit value
///     static bool Equal(const K& stored, const K& key);
///
/// Keys that are equal must have equal hashes. The table turns a raw hash into a table hash with `ToTableHash` once,
/// so a key made of parts adds the raw hashes of its parts and leaves the substitution to the table.
///
/// `HashKeyTraits<K>` is the default for a table keyed by K. It covers integers, enumerations and pointers (by
/// identity), and any key type with a `HashCode()` member and `operator==`. The owner of another key type specialises
/// `HashKeyTraits` next to that type. A table that needs another rule for the same key type, such as pointers compared
/// by what they point to (`PointeeKeyTraits`), names its traits as the table's third template argument.
///
/// Hashes depend only on the key's value, never on the machine, so that every peer and every run agree.
namespace ostrum
{

/// The hash that marks a free slot; no key is ever stored with it.
inline constexpr uint32_t kFreeSlotHash = 0xFFFFFFFF;

constexpr uint32_t ToTableHash(uint32_t rawHash)
{
    return rawHash == kFreeSlotHash ? 0 : rawHash;
}

/// The raw hash of an integer: MurmurHash2 of its bytes in little-endian order, seed 0.
template <std::integral Integer>
uint32_t HashInteger(Integer value)
{
    uint8_t bytes[sizeof value];
    if constexpr (std::is_same_v<Integer, bool>)
        bytes[0] = value ? 1 : 0;
    else
        StoreLittleEndian(bytes, value);
    return HashBytes(bytes, sizeof bytes);
}

/// The raw hash of an object's identity: MurmurHash2 of the address as eight little-endian bytes. References hash the
/// address of their object with this, so that a table keyed by references agrees with one keyed by plain pointers.
inline uint32_t HashObjectAddress(const void* address)
{
    return HashInteger(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(address)));
}

template <typename K>
struct HashKeyTraits;

template <typename K>
concept IntegerLikeKey = std::is_integral_v<K> || std::is_enum_v<K>;

/// Types with a `HashCode()` member and `operator==`, such as String (its characters) and addresses with ports.
template <typename K>
concept SelfHashingKey = !IntegerLikeKey<K> && requires(const K& key)
{
    static_cast<uint32_t>(key.HashCode());
    static_cast<bool>(key == key);
};

template <IntegerLikeKey K>
struct HashKeyTraits<K>
{
    static uint32_t Hash(K key)
    {
        if constexpr (std::is_enum_v<K>)
            return HashInteger(static_cast<std::underlying_type_t<K>>(key));
        else
            return HashInteger(key);
    }
    static bool Equal(K stored, K key) { return stored == key; }
};

/// Pointers by identity: equal when they hold the same address.
template <typename T>
struct HashKeyTraits<T*>
{
    static uint32_t Hash(const T* key) { return HashObjectAddress(key); }
    static bool Equal(const T* stored, const T* key) { return stored == key; }
};

template <SelfHashingKey K>
struct HashKeyTraits<K>
{
    static uint32_t Hash(const K& key) { return key.HashCode(); }
    static bool Equal(const K& stored, const K& key) { return stored == key; }
};

/// Pointers by content: hashed and compared by the objects they point to, with the pointee's traits. The same
/// pointer is always equal; a null pointer equals only a null pointer and hashes as 0.
template <typename T, typename PointeeTraits = HashKeyTraits<std::remove_const_t<T>>>
struct PointeeKeyTraits
{
    static uint32_t Hash(const T* key) { return key ? PointeeTraits::Hash(*key) : 0; }
    static bool Equal(const T* stored, const T* key)
    {
        return stored == key || (stored && key && PointeeTraits::Equal(*stored, *key));
    }
};

} // namespace ostrum
