/*
 * Checks four small utilities: the path of a database object from its kind and number, the shared
 * filter on object permissions, the spelling of a pointer as letters, and the packing of a time
 * with a flag into 64 bits. The tests are independent of each other. Most of them also pin what
 * comes back for input outside the normal range, because callers get an ordinary value there and
 * no error.
 */
#include "ostrum/message/Message.h"
#include "support/StatusMatchers.h"
#include "zentcommon/controlpoints/ControlPointKeywords.h"
#include "zentcommon/util/DatabaseObjectPaths.h"
#include "zentcommon/util/FlaggedTime.h"
#include "zentcommon/util/PointerLetters.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace zentcommon
{
namespace
{

TEST(DatabaseObjectPath, NamesTheFolderOfEachKind)
{
    struct Case
    {
        int16_t kind;
        int16_t number;
        const char* path;
    };
    // The path is a folder chosen by kind, followed by the number. A kind without a folder, such
    // as Input, and a negative number both give an empty path; zero is a valid number.
    const Case cases[] = {
        {KeywordToken("Tessaron"), 3, "default/maps/3"},
        {KeywordToken("Trajectory"), 12, "default/traj/12"},
        {KeywordToken("CueList"), 0, "default/cuelists/0"},
        {KeywordToken("Cue"), 32767, "default/cues/32767"},
        {KeywordToken("Subcue"), 7, "default/subcues/7"},
        {KeywordToken("Input"), 3, ""},
        {KeywordToken("Trajectory"), -1, ""},
        {KeywordToken("Tessaron"), -32768, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetDatabaseObjectPath(c.kind, c.number).View(), c.path) << c.path;
    EXPECT_EQ(GetDatabaseObjectPath(15, 3).View(), "");
}

// A null pointer leaves the field out altogether, which differs from storing a zero: without the
// field the filter falls back on its default.
ConstRef<Message> ObjectWithPermissions(const int32_t* permissions)
{
    Ref<Message> object(new Message);
    if (permissions)
    {
        EXPECT_OK(object->AddInt32(String("o_per"), *permissions));
    }
    return object;
}

TEST(PermissionsQueryFilter, AdmitsEnabledObjectsAndThoseWithoutPermissions)
{
    const ConstRef<QueryFilter> filter = GetPermissionsQueryFilter();
    ASSERT_NE(filter.GetItemPointer(), nullptr);
    // Every call hands out the same object, which isn't reference counted, so releasing a
    // reference doesn't destroy it.
    EXPECT_FALSE(filter.IsRefCounting());
    EXPECT_EQ(filter.GetItemPointer(), GetPermissionsQueryFilter().GetItemPointer());

    // The filter looks at the bit of value 4: 5 & 4 is 4 and matches, 3 & 4 is 0 and doesn't, and
    // -1 has every bit set.
    const int32_t enabled = 5;
    const int32_t disabled = 3;
    const int32_t all = -1;
    EXPECT_TRUE(filter->Matches(ObjectWithPermissions(&enabled)));
    EXPECT_TRUE(filter->Matches(ObjectWithPermissions(&all)));
    EXPECT_FALSE(filter->Matches(ObjectWithPermissions(&disabled)));
    EXPECT_TRUE(filter->Matches(ObjectWithPermissions(nullptr)));
}

TEST(PermissionsQueryFilter, ArchivesAsTheInt32FilterWithADefault)
{
    // The archived form is compared field by field because it is read back by name. Item 0 of
    // "val" is the value compared with, and item 1 is the default for an object lacking the field;
    // the default -1 masked with 4 gives 4, so such objects match.
    Message archive;
    ASSERT_OK(GetPermissionsQueryFilter()->SaveToArchive(archive));
    EXPECT_EQ(archive.what, FourCC("qfl6"));
    String fieldName;
    ASSERT_OK(archive.FindString(String("fn"), 0, fieldName));
    EXPECT_EQ(fieldName.View(), "o_per");
    EXPECT_FALSE(archive.HasName(String("idx")));
    EXPECT_FALSE(archive.HasName(String("op")));
    int8_t maskOp = 0;
    ASSERT_OK(archive.FindInt8(String("mop"), 0, maskOp));
    EXPECT_EQ(maskOp, 1);
    int32_t item = 0;
    ASSERT_OK(archive.FindInt32(String("val"), 0, item));
    EXPECT_EQ(item, 4);
    ASSERT_OK(archive.FindInt32(String("val"), 1, item));
    EXPECT_EQ(item, -1);
    ASSERT_OK(archive.FindInt32(String("msk"), 0, item));
    EXPECT_EQ(item, 4);
}

TEST(PointerLetters, WritesEachByteAsTwoLettersAndReadsThemBack)
{
    // Bytes go lowest first, and within a byte the low nibble comes first, each as 'A' plus its
    // value: 0x08 gives "IA" and 0x07 gives "HA".
    const void* pointer = reinterpret_cast<const void*>(uintptr_t{0x0102030405060708});
    EXPECT_EQ(PointerToLetters(pointer).View(), "IAHAGAFAEADACABA");
    EXPECT_EQ(PointerToLetters(nullptr).View(), "AAAAAAAAAAAAAAAA");
    EXPECT_EQ(LettersToPointer(String("IAHAGAFAEADACABA")), uintptr_t{0x0102030405060708});
    // Sixteen letters are read and what follows them is ignored; a text of fifteen letters gives
    // 0.
    EXPECT_EQ(LettersToPointer(String("PPPPPPPPPPPPPPPP:key")), UINTPTR_MAX);
    EXPECT_EQ(LettersToPointer(String("IAHAGAFAEADACAB")), 0u);
    // Letters beyond 'P' count modulo 16 and never carry into the next nibble.
    EXPECT_EQ(LettersToPointer(String("QARAAAAAAAAAAAAA")), uintptr_t{0x0100});

    int object = 0;
    EXPECT_EQ(LettersToPointer(PointerToLetters(&object)), reinterpret_cast<uintptr_t>(&object));
}

TEST(FlaggedTime, KeepsTimeAndFlagInOneWord)
{
    struct Case
    {
        int64_t time;
        bool flag;
        int64_t readTime;
        bool readFlag;
    };
    // A time from -2^62 up to just below 2^62 - 1 keeps its value. INT64_MAX stands for "no time"
    // and survives with either flag, at the cost of the one value 2^62 - 1, whose bit pattern it
    // shares.
    const Case cases[] = {
        {0, false, 0, false},
        {12345, true, 12345, true},
        {-5, true, -5, true},
        {-5, false, -5, false},
        {INT64_MIN | int64_t{1} << 62, true, INT64_MIN | int64_t{1} << 62, true},
        {INT64_MAX, true, INT64_MAX, true},
        {INT64_MAX, false, INT64_MAX, false},
        // Reads back as "no time", with the flag inverted.
        {(int64_t{1} << 62) - 1, false, INT64_MAX, true},
        {(int64_t{1} << 62) - 1, true, INT64_MAX, false},
    };
    for (const Case& c : cases)
    {
        const FlaggedTime read = UnpackFlaggedTime(PackFlaggedTime(c.time, c.flag));
        EXPECT_EQ(read.time, c.readTime) << c.time;
        EXPECT_EQ(read.flag, c.readFlag) << c.time;
    }
    // The flag is stored as a difference between bits 62 and 63. For 5 both bits are 0, so the
    // flag sets bit 62; for -5 both are 1, so it clears bit 62, which is the same as subtracting
    // 2^62.
    EXPECT_EQ(PackFlaggedTime(5, true), (uint64_t{1} << 62) + 5);
    EXPECT_EQ(PackFlaggedTime(-5, true), static_cast<uint64_t>(-5) - (uint64_t{1} << 62));
    // A time whose bits 62 and 63 differ loses bit 62.
    EXPECT_EQ(UnpackFlaggedTime(PackFlaggedTime(int64_t{1} << 62, false)).time, 0);
    // Unpacking fills bit 62 from the sign bit, so INT64_MIN comes back as -2^62.
    EXPECT_EQ(UnpackFlaggedTime(PackFlaggedTime(INT64_MIN, false)).time, INT64_MIN | int64_t{1} << 62);
}

} // namespace
} // namespace zentcommon
