#pragma once

#include "ostrum/base/Hashing.h"
#include "ostrum/base/Status.h"
#include "ostrum/message/Message.h"
#include "ostrum/text/String.h"
#include "zentcommon/UsingOstrum.h"

#include <cstdint>
#include <initializer_list>

/// What the database-object classes share when they read, write and checksum their fields. A field that is missing,
/// holds another type or has too few items reads as the default, so that no archive can make an object fail.
/// Internal to the database area.
namespace zentcommon::db_fields
{

/// The first failure in the order given, highest rank first; success when there is none.
inline status_t HighestRankedFailure(std::initializer_list<status_t> byRank)
{
    for (const status_t status : byRank)
    {
        if (status.IsError())
            return status;
    }
    return kSuccess;
}

/// The hash of a 64-bit word, over its eight bytes.
inline uint32_t HashWord64(uint64_t word)
{
    return HashBytes(&word, sizeof word);
}

inline int16_t ReadInt16(const Message& archive, const String& key, int16_t fallback)
{
    int16_t value = 0;
    return archive.FindInt16(key, 0, value).IsSuccess() ? value : fallback;
}

inline int32_t ReadInt32(const Message& archive, const String& key, uint32_t index, int32_t fallback)
{
    int32_t value = 0;
    return archive.FindInt32(key, index, value).IsSuccess() ? value : fallback;
}

inline int64_t ReadInt64(const Message& archive, const String& key, uint32_t index, int64_t fallback)
{
    int64_t value = 0;
    return archive.FindInt64(key, index, value).IsSuccess() ? value : fallback;
}

inline float ReadFloat(const Message& archive, const String& key, uint32_t index, float fallback)
{
    float value = 0.0f;
    return archive.FindFloat(key, index, value).IsSuccess() ? value : fallback;
}

inline Point ReadPoint(const Message& archive, const String& key)
{
    Point value;
    return archive.FindPoint(key, 0, value).IsSuccess() ? value : Point();
}

/// Empty when missing.
inline String ReadString(const Message& archive, const String& key, uint32_t index)
{
    const String* value = nullptr;
    return archive.FindString(key, index, value).IsSuccess() && value ? *value : String();
}

} // namespace zentcommon::db_fields
