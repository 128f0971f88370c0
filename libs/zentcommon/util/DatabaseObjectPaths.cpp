/*
 * Builds database paths by looking the keyword token up in a small table, and hands out one shared
 * filter on the permission word. The two functions do not depend on each other.
 */
#include "zentcommon/util/DatabaseObjectPaths.h"

#include "ostrum/base/Immortal.h"
#include "ostrum/matching/NumericQueryFilter.h"
#include "ostrum/text/FormatText.h"
#include "zentcommon/controlpoints/ControlPointKeywords.h"

#include <array>

namespace zentcommon
{

namespace
{

struct FolderRow
{
    uint16_t keywordCode;
    const char* folder;
};

constexpr std::array<FolderRow, 5> kFolders{{
    {0x800F, "maps"},
    {0x8025, "traj"},
    {0x8064, "cuelists"},
    {0x8066, "cues"},
    {0x8068, "subcues"},
}};

constexpr int32_t kPermissionEnabled = 4;

struct PermissionsQueryFilter : Int32QueryFilter
{
    PermissionsQueryFilter()
    {
        fieldName = "o_per";
        op = static_cast<uint8_t>(NumericOperator::kEqual);
        value = kPermissionEnabled;
        maskOp = static_cast<uint8_t>(MaskOperator::kAnd);
        // Mask and value are the same bit, so the other bits do not matter: 6 & 4 = 4 passes, 3 &
        // 4 = 0 does not.
        mask = kPermissionEnabled;
        // An object without the field has every permission.
        assumeDefault = true;
        // -1 has every bit set, so a missing field passes the mask test.
        defaultValue = -1;
    }
};

} // namespace

String GetDatabaseObjectPath(int16_t kindToken, int16_t objectNumber)
{
    if (objectNumber < 0)
        return String();
    for (const FolderRow& row : kFolders)
    {
        if (TokenFromCode(row.keywordCode) != kindToken)
            continue;
        // The longest result, "default/cuelists/32767", takes 22 characters and a terminator.
        std::array<char, 32> path{};
        FormatText(path, "default/%s/%i", row.folder, int{objectNumber});
        return String(path.data());
    }
    return String();
}

ConstRef<QueryFilter> GetPermissionsQueryFilter()
{
    static Immortal<PermissionsQueryFilter> filter;
    return ConstRef<QueryFilter>(&*filter, false);
}

} // namespace zentcommon
