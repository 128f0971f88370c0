/*
 * Saves, restores, compares and prints the fields common to all database objects. The virtual
 * TypeCode, MatchesTypeCode and HasEditHistory steer the shared code, so a subclass decides which
 * archives it accepts and whether the edit history takes part. Saving leaves out default values
 * and reading puts the same defaults back, so the two have to stay in step. The text forms
 * likewise show only what is present, apart from the name in the one-line form.
 */
#include "zentcommon/database/CoreDBObject.h"

#include "ostrum/text/TimeFields.h"
#include "zentcommon/database/BalanceBrackets.h"
#include "zentcommon/database/DBObjectFields.h"

#include <cstdio>

namespace zentcommon
{

namespace
{

using namespace db_fields;

// Saving and reading share these field names; a changed name would make fields in existing
// archives read as missing.
constexpr const char* kNameKey = "o_name";
constexpr const char* kCommentKey = "o_cmt";
constexpr const char* kCreationTimeKey = "o_cdate";
constexpr const char* kModificationTimeKey = "o_mdate";
constexpr const char* kCreatorKey = "o_cname";
constexpr const char* kModifierKey = "o_mname";
constexpr const char* kPermissionsKey = "o_per";
constexpr const char* kUcKey = "o_uc";
constexpr const char* kIconKey = "o_ic";

bool HasAllPermissions(const DBObjectPermissionFlags& permissions)
{
    return permissions.GetFirstWord() == kAllDBObjectPermissionBits;
}

/// "<time> by <name>", the time in UTC.
String DescribeEdit(int64_t micros, const String& who)
{
    const String when = FormatTimeString(static_cast<uint64_t>(micros), true);
    // Without a name the time stands alone.
    return who.IsEmpty() ? when : when.AppendWithSeparator(who, " by ");
}

} // namespace

status_t CoreDBObject::SaveToArchive(Message& archive) const
{
    archive.what = TypeCode();

    if (HasEditHistory())
    {
        const status_t modified = archive.AddInt64(kModificationTimeKey, modificationTime);
        const status_t created = archive.AddInt64(kCreationTimeKey, creationTime);
        const status_t creatorAdded = archive.AddString(kCreatorKey, creator);
        const status_t modifierAdded = archive.AddString(kModifierKey, modifier);
        // All four adds have run before any status is looked at. On failure the what code and the
        // fields that were added stay in the archive.
        OSTRUM_RETURN_ON_ERROR(HighestRankedFailure({creatorAdded, modifierAdded, created, modified}));
    }

    // A field left out because it holds its default counts as a success, so it can't hide or cause
    // a failure in the final ranking.
    const status_t permissionsAdded =
        HasAllPermissions(permissions)
            ? kSuccess
            : archive.AddInt32(kPermissionsKey, static_cast<int32_t>(permissions.GetFirstWord()));
    const status_t iconAdded = icon != 0 ? archive.AddInt32(kIconKey, static_cast<int32_t>(icon)) : kSuccess;
    const status_t ucAdded = uc != 0 ? archive.AddInt32(kUcKey, static_cast<int32_t>(uc)) : kSuccess;
    const status_t commentAdded = comment.IsEmpty() ? kSuccess : archive.AddString(kCommentKey, comment);
    const status_t nameAdded = name.IsEmpty() ? kSuccess : archive.AddString(kNameKey, name);
    // The order in this list ranks the failures, not the order in which the fields were added.
    return HighestRankedFailure({nameAdded, commentAdded, ucAdded, iconAdded, permissionsAdded});
}

status_t CoreDBObject::SetFromArchive(const Message& archive)
{
    // Checked before any field is touched, so a refused archive leaves the object as it was. A
    // what code of 0 is accepted by every kind that uses this method.
    if (archive.what != 0 && !MatchesTypeCode(archive.what))
        return kTypeMismatch;

    name = ReadString(archive, kNameKey, 0);
    comment = ReadString(archive, kCommentKey, 0);
    icon = static_cast<uint32_t>(ReadInt32(archive, kIconKey, 0, 0));
    // A missing word means all permissions, the one case in which SaveToArchive leaves it out. A
    // default of 0 here would strip every permission from such an object.
    permissions = DBObjectPermissionsFromWord(static_cast<uint32_t>(
        ReadInt32(archive, kPermissionsKey, 0, static_cast<int32_t>(kAllDBObjectPermissionBits))));
    uc = static_cast<uint32_t>(ReadInt32(archive, kUcKey, 0, 0));

    // The history is cleared rather than skipped, so an object that is filled again keeps no old
    // times or names.
    if (!HasEditHistory())
    {
        creationTime = 0;
        modificationTime = 0;
        creator = String();
        modifier = String();
        return kSuccess;
    }

    // The older form kept the change as the second item of the creation fields.
    creationTime = ReadInt64(archive, kCreationTimeKey, 0, 0);
    creator = ReadString(archive, kCreatorKey, 0);
    int64_t changed = 0;
    // The fallback depends on the field being absent, not on its value: a stored 0 means "no
    // change recorded" and must not be replaced from the older form.
    modificationTime = archive.FindInt64(kModificationTimeKey, 0, changed).IsSuccess()
                           ? changed
                           : ReadInt64(archive, kCreationTimeKey, 1, 0);
    const String* changedBy = nullptr;
    // In the same way, an empty modifier that was stored stays empty.
    modifier = archive.FindString(kModifierKey, 0, changedBy).IsSuccess() && changedBy
                   ? *changedBy
                   : ReadString(archive, kCreatorKey, 1);
    return kSuccess;
}

uint32_t CoreDBObject::CalculateChecksum() const
{
    // The type code is not part of the sum, and swapping name and comment leaves it unchanged, so
    // equal checksums don't prove equal objects.
    uint32_t sum = name.HashCode() + comment.HashCode() + permissions.GetFirstWord() + uc + icon;
    if (HasEditHistory())
    {
        sum += HashWord64(static_cast<uint64_t>(creationTime)) + HashWord64(static_cast<uint64_t>(modificationTime)) +
               creator.HashCode() + modifier.HashCode();
    }
    return sum;
}

bool CoreDBObject::IsEqualTo(const CoreDBObject& other) const
{
    if (TypeCode() != other.TypeCode() || name != other.name || comment != other.comment || icon != other.icon ||
        uc != other.uc || permissions != other.permissions)
        return false;
    if (!HasEditHistory())
        return true;
    return creationTime == other.creationTime && modificationTime == other.modificationTime &&
           creator == other.creator && modifier == other.modifier;
}

String CoreDBObject::Describe() const
{
    // A name "a]b" prints as "name=[[a]b]", so the closing delimiter can still be found by
    // counting brackets.
    String text = String("%1: name=[%2]").Arg(ClassName()).Arg(BalanceBrackets(name));
    if (!comment.IsEmpty())
        text += String(" comment=[%1]").Arg(BalanceBrackets(comment));
    if (icon != 0)
        text += String(" icon=[%1]").Arg(icon, "%u");
    if (!HasAllPermissions(permissions))
        text += String(" perms=[%1]").Arg(DescribeMissingPermissions(permissions));
    return text;
}

String CoreDBObject::DescribeMultiline() const
{
    // Names and comments go in as they are, since no brackets delimit them here.
    String text = name.IsEmpty() ? String("(Unnamed)") : name;
    text += '\n';
    if (!name.IsEmpty())
        text += String("Name:\t%1\n").Arg(name);
    if (!comment.IsEmpty())
        text += String("Comment:\t%1\n").Arg(comment);
    if (icon != 0)
        text += String("Icon:\t%1\n").Arg(icon, "%u");
    // The time alone decides: a creator without a creation time is not shown, and HasEditHistory
    // is not asked. The same goes for the modifier below.
    if (creationTime != 0)
        text += String("Created:\t%1\n").Arg(DescribeEdit(creationTime, creator));
    if (modificationTime != 0)
        text += String("Modified:\t%1\n").Arg(DescribeEdit(modificationTime, modifier));
    if (!HasAllPermissions(permissions))
        text += String("Flags:\t%1\n").Arg(DescribeMissingPermissions(permissions));
    return text;
}

void CoreDBObject::Print() const
{
    // The text is passed as an argument, not as the format, so a percent sign in a name prints as
    // itself.
    std::printf("%s\n", Describe().GetCharacters());
}

bool CoreStub::IsEqualTo(const CoreDBObject& other) const
{
    // The cast also turns away an object of another class that reports the same type code, which
    // the base comparison alone would let through.
    return dynamic_cast<const CoreStub*>(&other) != nullptr && CoreDBObject::IsEqualTo(other);
}

} // namespace zentcommon
