#pragma once

#include "ostrum/base/ByteOrder.h"
#include "ostrum/base/Hashing.h"
#include "ostrum/base/Status.h"
#include "ostrum/message/Message.h"
#include "ostrum/text/String.h"
#include "zentcommon/UsingOstrum.h"

#include <array>
#include <cstdint>

/// What the deck data and its entries share when they read, write and checksum their scalar fields. Each class lists
/// its fields once, as (key, member, default) in the order in which they are written; reading takes every field of
/// the right type and leaves the others, writing adds the fields that differ from their defaults and answers the
/// first failure in the opposite order. Internal to the decks area.
namespace zentcommon::deck_fields
{

/// Hashes over the little-endian bytes, so that a checksum is the same on every platform.
inline uint32_t HashInt64(int64_t value)
{
    uint8_t bytes[sizeof value];
    StoreLittleEndian(bytes, value);
    return HashBytes(bytes, sizeof bytes);
}

/// -0.0 hashes as 0.0.
inline uint32_t HashFloat(float value)
{
    if (value == 0.0f)
        value = 0.0f;
    uint8_t bytes[sizeof value];
    StoreLittleEndian(bytes, value);
    return HashBytes(bytes, sizeof bytes);
}

inline uint32_t HashText(const String& text)
{
    return HashBytes(text.GetCharacters(), text.Length());
}

// One overload per field type. Small numbers (uint8_t) travel as int8 items.

inline void Read(const Message& archive, const char* key, bool& field)
{
    (void)archive.FindBool(key, 0, field);
}
inline void Read(const Message& archive, const char* key, uint8_t& field)
{
    int8_t value = 0;
    if (archive.FindInt8(key, 0, value).IsSuccess())
        field = static_cast<uint8_t>(value);
}
inline void Read(const Message& archive, const char* key, int32_t& field)
{
    (void)archive.FindInt32(key, 0, field);
}
inline void Read(const Message& archive, const char* key, int64_t& field)
{
    (void)archive.FindInt64(key, 0, field);
}
inline void Read(const Message& archive, const char* key, float& field)
{
    (void)archive.FindFloat(key, 0, field);
}
inline void Read(const Message& archive, const char* key, String& field)
{
    (void)archive.FindString(key, 0, field);
}

inline status_t Write(Message& archive, const char* key, bool value)
{
    return archive.AddBool(key, value);
}
inline status_t Write(Message& archive, const char* key, uint8_t value)
{
    return archive.AddInt8(key, static_cast<int8_t>(value));
}
inline status_t Write(Message& archive, const char* key, int32_t value)
{
    return archive.AddInt32(key, value);
}
inline status_t Write(Message& archive, const char* key, int64_t value)
{
    return archive.AddInt64(key, value);
}
inline status_t Write(Message& archive, const char* key, float value)
{
    return archive.AddFloat(key, value);
}
inline status_t Write(Message& archive, const char* key, const String& value)
{
    return archive.AddString(key, value);
}

/// Flags and small numbers count as they are; wide numbers, floats and texts by the hash of their bytes.
inline uint32_t Checksum(bool value)
{
    return value ? 1 : 0;
}
inline uint32_t Checksum(uint8_t value)
{
    return value;
}
inline uint32_t Checksum(int32_t value)
{
    return static_cast<uint32_t>(value);
}
inline uint32_t Checksum(int64_t value)
{
    return HashInt64(value);
}
inline uint32_t Checksum(float value)
{
    return HashFloat(value);
}
inline uint32_t Checksum(const String& value)
{
    return HashText(value);
}

/// `visitFields(visit)` calls visit(key, field, default) for each field in writing order.
template <typename VisitFields>
void ReadAll(const Message& archive, VisitFields&& visitFields)
{
    visitFields([&](const char* key, auto& field, const auto&) { Read(archive, key, field); });
}

template <typename VisitFields>
void ResetAll(VisitFields&& visitFields)
{
    visitFields([](const char*, auto& field, const auto& defaultValue) { field = defaultValue; });
}

template <typename VisitFields>
uint32_t ChecksumAll(VisitFields&& visitFields)
{
    uint32_t sum = 0;
    visitFields([&](const char*, const auto& field, const auto&) { sum += Checksum(field); });
    return sum;
}

/// Every field is attempted; the answer is the first failure counted from the last field written.
template <size_t kMaxFields, typename VisitFields>
status_t WriteAll(Message& archive, VisitFields&& visitFields)
{
    std::array<status_t, kMaxFields> results{};
    size_t count = 0;
    visitFields(
        [&](const char* key, const auto& field, const auto& defaultValue)
        {
            const status_t result = field != defaultValue ? Write(archive, key, field) : kSuccess;
            if (count < kMaxFields)
                results[count++] = result;
        });
    while (count > 0)
    {
        if (results[--count].IsError())
            return results[count];
    }
    return kSuccess;
}

} // namespace zentcommon::deck_fields
