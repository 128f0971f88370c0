#pragma once

#include "ostrum/containers/BitChord.h"
#include "ostrum/text/String.h"
#include "zentcommon/UsingOstrum.h"

#include <cstdint>

/// The permission word of a database object: a set bit grants a permission, and an object that says nothing of its
/// permissions has them all. Only bits 0 to 5 have names; the others travel and compare like them. Plain data; any
/// thread.
namespace zentcommon
{

inline constexpr uint32_t MAX_NUM_DB_OBJECT_PERMISSIONS = 32;

struct DBObjectPermissionTag;
using DBObjectPermissionFlags = BitChord<MAX_NUM_DB_OBJECT_PERMISSIONS, DBObjectPermissionTag>;

// Bit numbers.
inline constexpr uint32_t DB_PERMISSION_READ = 0;
inline constexpr uint32_t DB_PERMISSION_WRITE = 1;
inline constexpr uint32_t DB_PERMISSION_ENABLED = 2;
inline constexpr uint32_t DB_PERMISSION_DELETE = 3;
inline constexpr uint32_t DB_PERMISSION_UNLOCK = 4;
inline constexpr uint32_t DB_PERMISSION_VISIBLE = 5;

/// The permission word as it is archived.
constexpr DBObjectPermissionFlags DBObjectPermissionsFromWord(uint32_t word)
{
    DBObjectPermissionFlags flags;
    for (uint32_t bit = 0; bit < MAX_NUM_DB_OBJECT_PERMISSIONS; ++bit)
    {
        if ((word >> bit) & 1u)
            flags.SetBit(bit);
    }
    return flags;
}

inline constexpr uint32_t kAllDBObjectPermissionBits = UINT32_MAX;
inline constexpr DBObjectPermissionFlags kAllDBObjectPermissions =
    DBObjectPermissionsFromWord(kAllDBObjectPermissionBits);

/// The permissions that are missing among bits 0 to 5, in bit order and separated by blanks: "NoRead", "Locked",
/// "Disabled", "NoDelete", "NoUnlock", "Hidden". Empty when all six are granted.
String DescribeMissingPermissions(const DBObjectPermissionFlags& permissions);

} // namespace zentcommon
