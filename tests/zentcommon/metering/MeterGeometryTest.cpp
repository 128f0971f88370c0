/*
 * Checks how MeterGeometry derives a location for each stream from its multicast target, reads and
 * writes archive messages, compares itself and prints itself. Several tests start from the fixed
 * two-block Geometry(), while the reading test builds its archive by hand, so the stored layout is
 * checked independently of the code that saves it. The final test depends on a home folder and a
 * marker inside the settings folder, so it does its work in a child process and gets the result
 * back as an exit code.
 */
#include "zentcommon/metering/MeterGeometry.h"

#include "ostrum/base/FourCC.h"
#include "ostrum/files/ScratchFolder.h"
#include "support/ArchiveLayout.h"
#include "support/Bytes.h"
#include "support/Flattened.h"
#include "support/StatusMatchers.h"
#include "support/TextPrinters.h"
#include "zentcommon/controlpoints/ControlPointKeywords.h"
#include "zentcommon/settings/CoreSettings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace zentcommon
{
namespace
{

using ::testing::ElementsAre;

constexpr uint64_t kMulticastHigh = 0xFF12000000000000ull;

// Both corners are included, so 0 to 3 covers four addresses. The category must be a known
// keyword, because the lookup result is dereferenced.
BlockAddressSet LevelBlock(const char* category, int16_t first, int16_t last)
{
    const int16_t token = *FindKeywordToken(category);
    return BlockAddressSet({token, KeywordToken("Level"), first}, {token, KeywordToken("Level"), last});
}

MeterGeometry Geometry(uint16_t port = 30000)
{
    MeterGeometry geometry;
    geometry.MulticastTarget = IPAddressAndPort(IPAddress(0x100000, kMulticastHigh, 3), port);
    geometry.SystemKey = 0xDEADBEEF;
    // The numbers are group, page, byte offset, number of values and bytes per value, so this
    // block has four 2-byte values from byte 16 of page 1 in group 5.
    EXPECT_NE(geometry.locations.Put(LevelBlock("Output", 0, 3), MeterDataLocation{5, 1, 16, 4, 2}), nullptr);
    EXPECT_NE(geometry.locations.Put(LevelBlock("Input", 0, 1), MeterDataLocation{0, 2, 8, 2, 4}), nullptr);
    return geometry;
}

/// The archive as the processor writes it, field by field.
Message HandWrittenArchive(uint32_t numBlocks, const std::vector<std::vector<uint8_t>>& locations)
{
    // Reading has to work whatever the message code is: 1234 here, and the default of an empty
    // Message further down.
    Message archive(1234);
    std::array<uint8_t, IPAddressAndPort::kFlattenedSize> target{};
    IPAddressAndPort(IPAddress(0x100000, kMulticastHigh), 30000).Flatten(target);
    EXPECT_OK(archive.AddData("mg_mt", FourCC("IPaP"), target.data(), target.size()));
    EXPECT_OK(archive.AddInt32("mg_sk", 9));
    for (uint32_t i = 0; i < numBlocks; ++i)
    {
        // Block i covers the indices 4*i to 4*i+3, so block 1 is 4 to 7.
        const support::Bytes block = support::Flattened(LevelBlock("Output", int16_t(4 * i), int16_t(4 * i + 3)));
        EXPECT_OK(archive.AddData("mg_cps", FourCC("csi2"), block.data(), uint32_t(block.size())));
    }
    // The number of locations is independent of numBlocks, which lets a caller leave blocks
    // without a partner.
    for (const std::vector<uint8_t>& location : locations)
        EXPECT_OK(archive.AddData("mg_mdl", FourCC("mtdl"), location.data(), uint32_t(location.size())));
    return archive;
}

// While port + 20000 + stream fits in 16 bits, that sum is the expected port: 30000 and stream 5
// give 50005. Past 65535 the cases expect 45536 less, and not the 65536 of plain 16-bit overflow:
// 65535 and stream 1 add up to 85536 and give 40000.
TEST(MeterGeometry, StreamLocationsOffsetTheGroupAndWrapThePort)
{
    struct Case
    {
        IPAddressAndPort target;
        uint8_t stream;
        IPAddressAndPort expected;
    };
    // The stream is added to the low half of the address only. A low half of all ones plus stream
    // 1 becomes 0, and nothing is carried into the high half.
    const IPAddress base(0x100000, kMulticastHigh, 3);
    // The last three cases have a zero port, a zero address or both, and for these the default
    // location is expected instead of an offset one.
    for (const Case& c : {
             Case{{base, 30000}, 5, {IPAddress(0x100005, kMulticastHigh, 3), 50005}},
             Case{{base, 30000}, 0, {base, 50000}},
             Case{{base, 65535}, 1, {IPAddress(0x100001, kMulticastHigh, 3), 40000}},
             Case{{base, 65535}, 255, {IPAddress(0x1000FF, kMulticastHigh, 3), 40254}},
             Case{{IPAddress(~0ull, kMulticastHigh), 20000}, 1, {IPAddress(0, kMulticastHigh), 40001}},
             Case{{base, 0}, 1, {}},
             Case{{IPAddress(0, 0, 3), 30000}, 1, {}},
             Case{{}, 1, {}},
         })
    {
        MeterGeometry geometry;
        geometry.MulticastTarget = c.target;
        EXPECT_EQ(geometry.GetMulticastStreamLocation(c.stream), c.expected)
            << c.target.ToString().View() << " stream " << int(c.stream);
    }
}

TEST(MeterGeometry, AHandWrittenArchiveGivesOneEntryPerCompletePair)
{
    // The byte offset is stored low byte first, so 0x10, 0x01 reads as 0x110. Around it stand
    // group 3 and page 1, then 4 values of 2 bytes.
    const std::vector<uint8_t> location{3, 1, 0x10, 0x01, 4, 0, 2, 0};
    MeterGeometry geometry;
    ASSERT_OK(geometry.SetFromArchive(HandWrittenArchive(3, {location, location})));
    EXPECT_EQ(geometry.MulticastTarget, IPAddressAndPort(IPAddress(0x100000, kMulticastHigh), 30000));
    EXPECT_EQ(geometry.SystemKey, 9u);
    // Three blocks but two locations: the third block has no partner and is left out without an
    // error.
    ASSERT_EQ(geometry.locations.GetCount(), 2u);
    EXPECT_EQ(*geometry.locations.GetValue(LevelBlock("Output", 4, 7)), (MeterDataLocation{3, 1, 0x110, 4, 2}));

    // A seven-byte location ends the table there; bytes after the eighth are ignored.
    std::vector<uint8_t> longer = location;
    longer.push_back(99);
    // The third location is complete but never reached, because reading stops at the short second
    // one; the call still succeeds and keeps the first pair.
    ASSERT_OK(geometry.SetFromArchive(HandWrittenArchive(3, {longer, {1, 2, 3, 4, 5, 6, 7}, location})));
    EXPECT_EQ(geometry.locations.GetCount(), 1u);

    // Missing fields give the defaults and replace what was there.
    ASSERT_OK(geometry.SetFromArchive(Message()));
    EXPECT_EQ(geometry.MulticastTarget, IPAddressAndPort());
    EXPECT_EQ(geometry.SystemKey, 0u);
    EXPECT_TRUE(geometry.locations.IsEmpty());
}

TEST(MeterGeometry, SavedArchivesHoldTheseFieldsAndRestoreEqual)
{
    const MeterGeometry geometry = Geometry();
    Message archive;
    ASSERT_OK(geometry.SaveToArchive(archive));
    using testing::FieldShape;
    // Field order, type codes and value counts all have to match. The two lists have one value per
    // block, and a block and its location share the same index.
    EXPECT_THAT(testing::LayoutOf(archive),
                ElementsAre(FieldShape{"mg_mt", FourCC("IPaP"), 1}, FieldShape{"mg_sk", FourCC("LONG"), 1},
                            FieldShape{"mg_cps", FourCC("csi2"), 2}, FieldShape{"mg_mdl", FourCC("mtdl"), 2}));
    const void* data = nullptr;
    uint32_t numBytes = 0;
    ASSERT_OK(archive.FindFieldData("mg_mdl", FourCC("mtdl"), 0, data, numBytes));
    const auto* bytes = static_cast<const uint8_t*>(data);
    // The first location written is that of the Output block, which was put in first; its offset
    // 16 appears as the bytes 16, 0.
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + numBytes), (std::vector<uint8_t>{5, 1, 16, 0, 4, 0, 2, 0}));

    MeterGeometry restored;
    ASSERT_OK(restored.SetFromArchive(archive));
    EXPECT_TRUE(restored == geometry);
}

TEST(MeterGeometry, EqualityIgnoresTheOrderOfBlocks)
{
    const MeterGeometry geometry = Geometry();
    MeterGeometry reversed;
    reversed.MulticastTarget = geometry.MulticastTarget;
    reversed.SystemKey = geometry.SystemKey;
    ASSERT_NE(reversed.locations.Put(LevelBlock("Input", 0, 1), MeterDataLocation{0, 2, 8, 2, 4}), nullptr);
    ASSERT_NE(reversed.locations.Put(LevelBlock("Output", 0, 3), MeterDataLocation{5, 1, 16, 4, 2}), nullptr);
    EXPECT_TRUE(reversed == geometry);

    // Each change below is made to a fresh copy, so one part differs at a time and an inequality
    // can have only that cause.
    MeterGeometry other = geometry;
    other.SystemKey = 1;
    EXPECT_FALSE(other == geometry);
    other = geometry;
    other.MulticastTarget = IPAddressAndPort(geometry.MulticastTarget.GetIPAddress(), 30001);
    EXPECT_FALSE(other == geometry);
    other = geometry;
    *other.locations.GetValue(LevelBlock("Input", 0, 1)) = MeterDataLocation{0, 2, 8, 2, 2};
    EXPECT_FALSE(other == geometry);
    other = geometry;
    ASSERT_OK(other.locations.Remove(LevelBlock("Input", 0, 1)));
    // The new block has the same location and the table still has two entries, so only the block's
    // last corner, 2 instead of 1, tells the geometries apart.
    ASSERT_NE(other.locations.Put(LevelBlock("Input", 0, 2), MeterDataLocation{0, 2, 8, 2, 4}), nullptr);
    EXPECT_FALSE(other == geometry);
}

TEST(MeterGeometry, BlocksAreKeyedByTheirCornersInOrder)
{
    // The two blocks span the same addresses with their corners swapped, and they have to count as
    // different keys.
    const BlockAddressSet upwards(ControlPointAddress{1}, ControlPointAddress{3});
    const BlockAddressSet downwards(ControlPointAddress{3}, ControlPointAddress{1});
    // The 16 bytes of an address whose first slot is 1 and whose other slots are 0, each slot low
    // byte first.
    const uint32_t one = HashBytes(support::Hex("01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00").data(), 16);
    const uint32_t three = HashBytes(support::Hex("03 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00").data(), 16);
    // The last corner is weighted by 3, so swapping the corners changes the sum; without the
    // weight both blocks would hash alike.
    EXPECT_EQ(MeterLocationTable::HashOf(upwards), one + 3 * three);
    EXPECT_EQ(MeterLocationTable::HashOf(downwards), three + 3 * one);

    MeterLocationTable table;
    ASSERT_NE(table.Put(upwards, MeterDataLocation{0, 1, 8, 3, 2}), nullptr);
    ASSERT_NE(table.Put(downwards, MeterDataLocation{0, 2, 8, 3, 2}), nullptr);
    EXPECT_EQ(table.GetCount(), 2u);
    // Still the first location's page, so the second Put added an entry and did not replace this
    // one.
    EXPECT_EQ(table.GetValue(upwards)->page, 1);
}

TEST(MeterGeometry, TextListsTheBlocksAndEachGroupOnce)
{
    MeterGeometry geometry = Geometry();
    // Uses group 0 like the Input block, so the text has to list that group once although two
    // blocks refer to it.
    ASSERT_NE(geometry.locations.Put(LevelBlock("Aux", 1, 1), MeterDataLocation{0, 3, 0, 1, 1}), nullptr);
    // Indices are printed one higher than stored: 0 to 3 reads as 1-4, and a block of one address
    // as a single number. Groups come in ascending order, 0 before 5, although the block of group
    // 5 was added first.
    EXPECT_EQ(std::string(geometry.ToString().View()),
              "MeterGeometry:  MulticastTarget is [[ff12::10:0@3]:30000], SystemKey is 3735928559\n"
              "   [Output Level 1-4] -> [MeterDataLocation:  group=5 page=1 byteOffset=16 numValues=4 "
              "bytesPerValue=2]\n"
              "   [Input Level 1-2] -> [MeterDataLocation:  group=0 page=2 byteOffset=8 numValues=2 "
              "bytesPerValue=4]\n"
              "   [Aux Level 2] -> [MeterDataLocation:  group=0 page=3 byteOffset=0 numValues=1 bytesPerValue=1]\n"
              "  Multicast group #0 is at location [ff12::10:0@3]:50000\n"
              "  Multicast group #5 is at location [ff12::10:5@3]:50005\n");
}

// Changes HOME for the whole process, so it is called only in the child process of the last test.
void SetHome(const char* value)
{
#if defined(_WIN32)
    SetEnvironmentVariableA("HOME", value);
#else
    // The final 1 replaces a value that is already set; with 0 an existing HOME would stay.
    setenv("HOME", value, 1);
#endif
}

/// 0 when, in a process whose settings folder holds the marker of ticket 10390, every stream shares the target's
/// address; else 1.
int CheckSharedStreamAddressInFreshProcess()
{
    // The folder has to stay alive to the end of the function, and HOME has to point to it before
    // the settings path is asked for.
    const ostrum::testing::ScratchFolder home;
    SetHome(home.String().c_str());
    // The marker's name is appended directly, so the settings path has to end with a separator.
    // The marker is a folder, created along with its missing parents.
    std::filesystem::create_directories(std::string(GetCoreSettingsFolderPath().GetCharacters()) +
                                        "enable_fogbugz_10390");
    // The marker has to be in place before a stream location is first asked for.
    const MeterGeometry geometry = Geometry();
    const IPAddressAndPort location = geometry.GetMulticastStreamLocation(5);
    // Only the address is shared: the port still moves with the stream, 30000 + 20000 + 5 = 50005.
    // Without the marker the low half of the address would be 0x100005.
    if (!(location == IPAddressAndPort(geometry.MulticastTarget.GetIPAddress(), 50005)))
    {
        std::fprintf(stderr, "location %s\n", location.ToString().GetCharacters());
        return 1;
    }
    return 0;
}

TEST(MeterGeometry, TheStreamAddressToggleMakesAllStreamsShareTheTarget)
{
    // In this style the child starts the test binary anew instead of only forking, so settings
    // already looked up in this process are not inherited.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // std::exit turns the returned 0 or 1 into the exit code, which is what the parent checks.
    EXPECT_EXIT(std::exit(CheckSharedStreamAddressInFreshProcess()), ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace zentcommon
