/*
 * Names the permissions an object lacks by walking a table of bits and collecting the text of each
 * bit that is clear.
 */
#include "zentcommon/database/DBObjectPermissions.h"

#include <array>

namespace zentcommon
{

namespace
{

struct MissingPermissionRow
{
    uint32_t bit;
    const char* text;
};

// Row order is output order: with bits 1 and 5 clear, the result is "Locked Hidden".
constexpr std::array<MissingPermissionRow, 6> kMissingPermissionTexts{{
    {DB_PERMISSION_READ, "NoRead"},
    {DB_PERMISSION_WRITE, "Locked"},
    {DB_PERMISSION_ENABLED, "Disabled"},
    {DB_PERMISSION_DELETE, "NoDelete"},
    {DB_PERMISSION_UNLOCK, "NoUnlock"},
    {DB_PERMISSION_VISIBLE, "Hidden"},
}};

} // namespace

String DescribeMissingPermissions(const DBObjectPermissionFlags& permissions)
{
    String text;
    for (const MissingPermissionRow& row : kMissingPermissionTexts)
    {
        if (!permissions.IsBitSet(row.bit))
            text = text.AppendWithSeparator(row.text, " ");
    }
    return text;
}

} // namespace zentcommon
