/*
 * Checks how the fields shared by database objects are archived, read back, compared, hashed and
 * described as text. CoreStub stands for a kind with an edit history, CoreSpaceNode and
 * CoreSpaceLink for kinds without one. FullStub supplies non-default values, used both as a source
 * to save and as a filled target whose old values must vanish on reading. The last cases cover the
 * bracket balancing that keeps descriptions readable and the filter that judges archived
 * permissions.
 */
#include "zentcommon/database/CoreDBObject.h"
#include "ostrum/message/Message.h"
#include "ostrum/message/TypeCodes.h"
#include "support/ArchiveLayout.h"
#include "support/Flattened.h"
#include "support/StatusMatchers.h"
#include "support/TextPrinters.h"
#include "zentcommon/database/BalanceBrackets.h"
#include "zentcommon/database/CoreMapObjects.h"
#include "zentcommon/util/DatabaseObjectPaths.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace zentcommon
{
namespace
{

using testing::FieldShape;
using testing::LayoutOf;

// 2021-10-14 13:05:07 and 2023-11-14 22:13:20 UTC.
constexpr int64_t kCreatedMicros = 1634216707000000;
// Times are counted in microseconds since 1970 in UTC, so the dates expected in the text below do
// not depend on the machine's time zone.
constexpr int64_t kModifiedMicros = 1700000000000000;

// Sets the nine fields of the full archive to values other than their defaults, so a field skipped
// in writing or not reset in reading shows up.
CoreStub FullStub()
{
    CoreStub stub;
    stub.name = "Stage left";
    stub.comment = "front fill";
    stub.creationTime = kCreatedMicros;
    stub.modificationTime = kModifiedMicros;
    stub.creator = "ana";
    stub.modifier = "bo";
    stub.permissions = DBObjectPermissionsFromWord(0x3B); // enabled bit clear
    stub.uc = 77;
    stub.icon = 12;
    return stub;
}

TEST(CoreDBObjectArchive, WritesTheEditHistoryAlwaysAndOtherFieldsOnlyWhenSet)
{
    Message defaults;
    ASSERT_OK(CoreStub().SaveToArchive(defaults));
    EXPECT_EQ(defaults.what, FourCC("dbop"));
    EXPECT_EQ(LayoutOf(defaults), (std::vector<FieldShape>{{"o_mdate", kInt64TypeCode, 1},
                                                           {"o_cdate", kInt64TypeCode, 1},
                                                           {"o_cname", kStringTypeCode, 1},
                                                           {"o_mname", kStringTypeCode, 1}}));

    Message full;
    ASSERT_OK(FullStub().SaveToArchive(full));
    Message expected(FourCC("dbop"));
    ASSERT_OK(expected.AddInt64("o_mdate", kModifiedMicros));
    ASSERT_OK(expected.AddInt64("o_cdate", kCreatedMicros));
    ASSERT_OK(expected.AddString("o_cname", "ana"));
    ASSERT_OK(expected.AddString("o_mname", "bo"));
    ASSERT_OK(expected.AddInt32("o_per", 0x3B));
    ASSERT_OK(expected.AddInt32("o_ic", 12));
    ASSERT_OK(expected.AddInt32("o_uc", 77));
    ASSERT_OK(expected.AddString("o_cmt", "front fill"));
    ASSERT_OK(expected.AddString("o_name", "Stage left"));
    EXPECT_TRUE(full == expected);
    // LayoutOf gives a vector of field name, type and item count, so this also pins the order:
    // history first, then permissions, icon, uc, comment and name.
    EXPECT_EQ(LayoutOf(full), LayoutOf(expected));

    // Without an edit history, a default object writes no common field at all.
    Message node;
    ASSERT_OK(CoreSpaceNode().SaveToArchive(node));
    EXPECT_EQ(node.what, FourCC("dboh"));
    EXPECT_EQ(node.GetNumNames(), 0u);
}

TEST(CoreDBObjectArchive, RoundTripsThroughFlatteningWithEqualChecksums)
{
    for (const CoreStub& original : {CoreStub(), FullStub()})
    {
        Message archive;
        ASSERT_OK(original.SaveToArchive(archive));
        const Message parsed = support::Reflattened(archive);

        // The target starts filled. The archive of a default stub lacks permissions, icon, uc,
        // comment and name, so the reader has to reset those fields instead of skipping the
        // missing ones.
        CoreStub restored = FullStub();
        restored.name = "something else";
        ASSERT_OK(restored.SetFromArchive(parsed));
        EXPECT_TRUE(restored.IsEqualTo(original)) << restored.Describe().View();
        EXPECT_EQ(restored.CalculateChecksum(), original.CalculateChecksum());
    }
}

TEST(CoreDBObjectArchive, ReadsTheOlderTwoItemEditHistory)
{
    // The older form has no modification fields. Item 0 of o_cdate and o_cname tells of the
    // creation and item 1 of the last change, so the order of these adds matters.
    Message older(FourCC("dbop"));
    ASSERT_OK(older.AddInt64("o_cdate", kCreatedMicros));
    ASSERT_OK(older.AddInt64("o_cdate", kModifiedMicros));
    ASSERT_OK(older.AddString("o_cname", "ana"));
    ASSERT_OK(older.AddString("o_cname", "bo"));
    CoreStub stub;
    ASSERT_OK(stub.SetFromArchive(older));
    EXPECT_EQ(stub.creationTime, kCreatedMicros);
    EXPECT_EQ(stub.modificationTime, kModifiedMicros);
    EXPECT_EQ(stub.creator.View(), "ana");
    EXPECT_EQ(stub.modifier.View(), "bo");

    // The current fields win over the older items.
    ASSERT_OK(older.AddInt64("o_mdate", 5));
    ASSERT_OK(older.AddString("o_mname", "cy"));
    ASSERT_OK(stub.SetFromArchive(older));
    EXPECT_EQ(stub.modificationTime, 5);
    EXPECT_EQ(stub.modifier.View(), "cy");
}

TEST(CoreDBObjectArchive, MalformedFieldsTakeTheirDefaults)
{
    Message hostile(FourCC("dboh"));
    ASSERT_OK(hostile.AddInt32("o_name", 5));          // not a string
    ASSERT_OK(hostile.AddString("o_per", "disabled")); // not an int32
    ASSERT_OK(hostile.AddInt16("o_ic", 3));            // too narrow
    ASSERT_OK(hostile.AddString("o_cdate", "yesterday"));
    ASSERT_OK(hostile.AddInt64("o_cname", 1));
    // Many items under one name must still give a single comment, neither an error nor joined
    // text.
    for (int i = 0; i < 1000; ++i)
        ASSERT_OK(hostile.AddString("o_cmt", "many"));

    // Starting from a full stub proves that the defaults come from the reader. A field of the
    // wrong type counts as missing and is not converted, not even from int16 to int32, and the
    // read as a whole still succeeds.
    CoreStub stub = FullStub();
    ASSERT_OK(stub.SetFromArchive(hostile));
    EXPECT_TRUE(stub.name.IsEmpty());
    EXPECT_EQ(stub.comment.View(), "many");
    EXPECT_EQ(stub.permissions, kAllDBObjectPermissions);
    EXPECT_EQ(stub.icon, 0u);
    EXPECT_EQ(stub.uc, 0u);
    EXPECT_EQ(stub.creationTime, 0);
    EXPECT_EQ(stub.modificationTime, 0);
    EXPECT_TRUE(stub.creator.IsEmpty());
    EXPECT_TRUE(stub.modifier.IsEmpty());

    // A single creation item has no second item to take the change from.
    Message single(FourCC("dbop"));
    ASSERT_OK(single.AddInt64("o_cdate", kCreatedMicros));
    ASSERT_OK(stub.SetFromArchive(single));
    EXPECT_EQ(stub.creationTime, kCreatedMicros);
    EXPECT_EQ(stub.modificationTime, 0);
}

TEST(CoreDBObjectArchive, ChecksTheWhatCodeUnlessItIsZero)
{
    Message archive(FourCC("dbop"));
    ASSERT_OK(archive.AddString("o_name", "Stub name"));

    // The common reader of a node refuses a stub's entry and changes nothing.
    CoreSpaceNode node;
    node.name = "kept";
    // The qualified call runs only the common reader, so the status is its own and not that of the
    // node's reader, which also handles the node's fields. The kept name shows that the code is
    // checked before a field is touched.
    EXPECT_EQ(node.CoreDBObject::SetFromArchive(archive), kTypeMismatch);
    EXPECT_EQ(node.name.View(), "kept");

    // What code 0 is read by every class, and a stub reads every kind.
    archive.what = 0;
    EXPECT_OK(node.CoreDBObject::SetFromArchive(archive));
    EXPECT_EQ(node.name.View(), "Stub name");
    // This is the code of a trajectory node, neither the stub's own "dbop" nor 0, yet the stub
    // takes the name from it.
    archive.what = FourCC("dbok");
    CoreStub stub;
    ASSERT_OK(stub.SetFromArchive(archive));
    EXPECT_EQ(stub.name.View(), "Stub name");
}

TEST(CoreDBObjectArchive, AFailedEditHistoryStopsTheArchiveButLaterFieldsAreEachAttempted)
{
    Message taken;
    // An int32 already stored under o_cname makes the later AddString fail, since one name holds
    // one type. Saving ends there, so o_per and o_name, which follow the history, are not added.
    ASSERT_OK(taken.AddInt32("o_cname", 1));
    EXPECT_EQ(FullStub().SaveToArchive(taken), kTypeMismatch);
    EXPECT_FALSE(taken.HasName("o_per"));
    EXPECT_FALSE(taken.HasName("o_name"));

    Message permissionsTaken;
    // This clash comes after the history. The error is still returned, but the icon and the name
    // are added, so a failed save can leave a partly filled archive.
    ASSERT_OK(permissionsTaken.AddString("o_per", "x"));
    EXPECT_EQ(FullStub().SaveToArchive(permissionsTaken), kTypeMismatch);
    EXPECT_TRUE(permissionsTaken.HasName("o_ic"));
    EXPECT_TRUE(permissionsTaken.HasName("o_name", kStringTypeCode));
}

TEST(CoreDBObjectEquality, TheEditHistoryCountsOnlyForKindsThatHaveOne)
{
    CoreStub a = FullStub();
    CoreStub b = FullStub();
    b.creator = "someone else";
    EXPECT_FALSE(a.IsEqualTo(b));
    EXPECT_NE(a.CalculateChecksum(), b.CalculateChecksum());

    CoreSpaceNode nodeA;
    CoreSpaceNode nodeB;
    // A creator on a node changes neither equality nor the checksum, in line with its archive,
    // which holds no history.
    nodeA.creator = "ana";
    EXPECT_TRUE(nodeA.IsEqualTo(nodeB));
    EXPECT_EQ(nodeA.CalculateChecksum(), nodeB.CalculateChecksum());

    // Same common fields, different kinds.
    EXPECT_FALSE(CoreStub().IsEqualTo(CoreSpaceNode()));
    EXPECT_FALSE(CoreSpaceNode().IsEqualTo(CoreStub()));
    EXPECT_TRUE(CoreStub().IsEqualTo(CoreStub()));
}

TEST(CoreDBObjectText, DescribesTheFieldsThatAreSet)
{
    CoreStub stub;
    // The name appears even when empty, while the other common fields need a value. The multi-line
    // form puts (Unnamed) in its place and leaves out the Name row.
    EXPECT_EQ(stub.Describe().View(), "CoreStub: name=[]");
    EXPECT_EQ(stub.DescribeMultiline().View(), "(Unnamed)\n");

    // Texts are balanced before the field's own brackets go round them: a]b becomes [a]b and shows
    // as [[a]b], x[ becomes x[] and shows as [x[]]. A stray bracket therefore cannot end a field
    // early.
    stub.name = "a]b";
    stub.comment = "x[";
    stub.icon = 3;
    stub.ClearPermission(DB_PERMISSION_ENABLED);
    EXPECT_EQ(stub.Describe().View(), "CoreStub: name=[[a]b] comment=[x[]] icon=[3] perms=[Disabled]");

    stub.SetPermission(DB_PERMISSION_ENABLED);
    // The argument is a bit number, not a mask: 31 below means the top bit of the 32-bit word.
    stub.ClearPermission(DB_PERMISSION_READ);
    stub.ClearPermission(DB_PERMISSION_VISIBLE);
    stub.ClearPermission(31); // unnamed bits show nowhere, but count as not all
    EXPECT_EQ(stub.Describe().View(), "CoreStub: name=[[a]b] comment=[x[]] icon=[3] perms=[NoRead Hidden]");

    CoreStub full = FullStub();
    // The name serves as title and is repeated in its own row. The uc value of 77 does not appear.
    // The word 0x3B is 11 1011 in binary, with only bit 2 of the low six clear, which gives the
    // single flag Disabled.
    EXPECT_EQ(full.DescribeMultiline().View(), "Stage left\n"
                                               "Name:\tStage left\n"
                                               "Comment:\tfront fill\n"
                                               "Icon:\t12\n"
                                               "Created:\t2021/10/14 13:05:07 by ana\n"
                                               "Modified:\t2023/11/14 22:13:20 by bo\n"
                                               "Flags:\tDisabled\n");
    // Without a modifier the row keeps its time and drops the "by" part. A zero word clears the
    // six named permissions, so six flags are listed.
    full.modifier = String();
    full.permissions = DBObjectPermissionsFromWord(0);
    EXPECT_EQ(full.DescribeMultiline().View(), "Stage left\n"
                                               "Name:\tStage left\n"
                                               "Comment:\tfront fill\n"
                                               "Icon:\t12\n"
                                               "Created:\t2021/10/14 13:05:07 by ana\n"
                                               "Modified:\t2023/11/14 22:13:20\n"
                                               "Flags:\tNoRead Locked Disabled NoDelete NoUnlock Hidden\n");
}

TEST(BalanceBrackets, AddsTheFewestBracketsThatBalanceTheText)
{
    struct Case
    {
        const char* text;
        const char* balanced;
    };
    // Unmatched closing brackets are answered by opening ones at the front, unmatched opening ones
    // by closing ones at the end. In "[a]]b[" the second ] has no partner and the last [ stays
    // open, so one bracket is added at each end: "[[a]]b[]".
    const Case cases[] = {
        {"", ""},         {"plain", "plain"}, {"[ok]", "[ok]"}, {"a]b", "[a]b"},        {"[[x", "[[x]]"},
        {"]x[", "[]x[]"}, {"]]", "[[]]"},     {"x[", "x[]"},    {"[a]]b[", "[[a]]b[]"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BalanceBrackets(String(c.text)).View(), c.balanced) << c.text;
}

TEST(PermissionsQueryFilter, JudgesTheArchivesOfDatabaseObjects)
{
    struct Case
    {
        uint32_t permissions;
        bool admitted;
    };
    // In binary 5 is 101 and 3 is 011, so bit 2, the enabled bit, is set in the first and clear in
    // the second. An object with full permissions writes no o_per field, and the filter has to
    // take its absence as permission; otherwise default objects would be left out.
    const Case cases[] = {
        {5, true},
        {3, false},
        {kAllDBObjectPermissionBits, true}, // no "o_per" field at all
        {0, false},
    };
    for (const Case& c : cases)
    {
        CoreSpaceLink link;
        link.permissions = DBObjectPermissionsFromWord(c.permissions);
        Ref<Message> archive(new Message);
        ASSERT_OK(link.SaveToArchive(*archive));
        EXPECT_EQ(archive->HasName("o_per"), c.permissions != kAllDBObjectPermissionBits);
        EXPECT_EQ(GetPermissionsQueryFilter()->Matches(archive), c.admitted) << c.permissions;
    }
}

} // namespace
} // namespace zentcommon
