/*
 * Checks how version numbers, a release bit, a protocol version and a build day are packed into
 * one 64-bit code, and how texts are parsed into it. Version texts and compiler date and time
 * strings go through the parsers, and the results are compared with field values or literal codes.
 * The closing test cannot know the library's real version or build moment, so it rebuilds the code
 * from the functions checked before it and compares the two.
 */
#include "zentcommon/settings/BuildInformation.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <regex>
#include <string>

namespace zentcommon
{

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// VersionCodeFields. In the unnamed namespace below it would not be found, and a failed comparison
// would not print readable fields.
void PrintTo(const VersionCodeFields& f, std::ostream* out)
{
    *out << f.major << '.' << f.minor << '.' << f.patch << '.' << f.build << (f.isRelease ? " release" : " beta")
         << " pv" << f.protocolVersion << " day " << f.buildDay;
}

namespace
{

// Days since 1 January 1970, the unit of buildDay. In hexadecimal it is 49E2, the last four digits
// of several codes below.
constexpr uint64_t kOctober14th2021 = 18914;
constexpr uint64_t kMicrosPerSecond = 1000000;

TEST(VersionCode, FieldsLieInTheirBits)
{
    // From the top: 7 bits major, 8 each for minor, patch and build, 1 release bit, 16 protocol,
    // 16 day. Build 4 with the release bit set therefore reads 09, which is 4 * 2 + 1, and major 1
    // reads 02.
    const VersionCodeFields fields{1, 2, 3, 4, true, 7, kOctober14th2021};
    EXPECT_EQ(EncodeVersionCode(fields), 0x02040609000749E2u);
    EXPECT_EQ(DecodeVersionCode(0x02040609000749E2u), fields);

    // Every field is cut to its width and spills into no other.
    const VersionCodeFields wide{255, 256, 257, 258, false, 0x10003, 0x10001};
    // Major 255 keeps 127 and reads FE, minor 256 becomes 0, patch 257 becomes 1 and build 258
    // becomes 2. Protocol and day lose their 17th bit and leave 3 and 1.
    EXPECT_EQ(EncodeVersionCode(wide), 0xFE00020400030001u);
    EXPECT_EQ(DecodeVersionCode(UINT64_MAX), (VersionCodeFields{127, 255, 255, 255, true, 0xFFFF, 0xFFFF}));
}

TEST(VersionCode, ParsesVersionTexts)
{
    struct Case
    {
        const char* text;
        VersionCodeFields fields;
    };
    // A text counts as a release unless it says beta, even when it is empty. Missing number parts
    // are 0, and a date that is incomplete, impossible or before 1970 gives day 0 without spoiling
    // the numbers.
    const Case cases[] = {
        {"1.2.3.4 pv7 built 10/14/2021 beta", {1, 2, 3, 4, false, 7, kOctober14th2021}},
        {"2.4.2", {2, 4, 2, 0, true, 0, 0}},
        {"Version 10.20 BUILT 1/2/1970", {10, 20, 0, 0, true, 0, 1}},
        {"", {0, 0, 0, 0, true, 0, 0}},
        {"no numbers", {0, 0, 0, 0, true, 0, 0}},
        {"3.1 Beta PV2", {3, 1, 0, 0, false, 2, 0}},
        {"1.2.3.4.5", {1, 2, 3, 4, true, 0, 0}},
        {"128.1", {0, 1, 0, 0, true, 0, 0}}, // the major number's eighth bit is lost
        {"1.2 pv70000", {1, 2, 0, 0, true, 70000 & 0xFFFF, 0}},
        {"x pv 1.0", {1, 0, 0, 0, true, 0, 0}},  // the protocol version must follow the numbers
        {"v pv9 1.0", {9, 0, 0, 0, true, 0, 0}}, // the numbers start at the first digit
        {"1..3", {1, 0, 3, 0, true, 0, 0}},
        {"1.2 built 2/29/2021", {1, 2, 0, 0, true, 0, 0}}, // no such day
        {"1.2 built 2/29/2024", {1, 2, 0, 0, true, 0, 19782}},
        {"1.2 built 13/1/2021", {1, 2, 0, 0, true, 0, 0}},
        {"1.2 built 0/1/2021", {1, 2, 0, 0, true, 0, 0}},
        {"1.2 built 10/14", {1, 2, 0, 0, true, 0, 0}},
        {"1.2 built 10/14/1969", {1, 2, 0, 0, true, 0, 0}},
        {"99999999999.1", {127, 1, 0, 0, true, 0, 0}}, // saturates, then loses its high bits
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(DecodeVersionCode(ParseVersionString(String(c.text))), c.fields);
    }
}

TEST(VersionCode, ParsesCompilerBuildStamps)
{
    // 10:20:51 is 37251 seconds into the day, added to the whole days before it and scaled to
    // microseconds.
    const uint64_t stamp = (kOctober14th2021 * 86400 + 10 * 3600 + 20 * 60 + 51) * kMicrosPerSecond;
    struct Case
    {
        const char* date;
        const char* time;
        uint64_t micros;
    };
    // Month names match in either case and in full, and a comma after the day is accepted. If the
    // date or the time is bad the result is 0, not a stamp made from the good half.
    const Case cases[] = {
        {"Oct 14 2021", "10:20:51", stamp},
        {"OCT 14 2021", "10:20:51", stamp},
        {"october 14, 2021", "10:20:51", stamp},
        {"Oct  4 2021", "10:20:51", stamp - 10 * 86400 * kMicrosPerSecond},
        {"Xyz 14 2021", "10:20:51", 0},
        {"Feb 29 2021", "00:00:00", 0},
        {"Oct 0 2021", "10:20:51", 0},
        {"Oct 14", "10:20:51", 0},
        {"Oct 14 2021", "10:20", 0},
        {"Oct 14 2021", "24:00:00", 0},
        {"", "", 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.date) + " " + c.time);
        EXPECT_EQ(ParseBuildTime(c.date, c.time), c.micros);
    }
}

TEST(VersionCode, LibraryCodeHasProtocolThreeAndNoReleaseBit)
{
    const uint64_t built = ParseBuildTime("Oct 14 2021", "10:20:51");
    // Version 2.4.2 gives 04, 08, 04 because each number sits one bit above a byte boundary. The
    // next byte is 00: build 0 and no release bit.
    EXPECT_EQ(MakeLibraryVersionCode(String("2.4.2"), built), 0x04080400000349E2u);
    // The text's own protocol version and release state are not carried over.
    EXPECT_EQ(MakeLibraryVersionCode(String("2.4.2 pv7"), built), 0x04080400000349E2u);
    EXPECT_EQ(MakeLibraryVersionCode(String("2.4.2 beta"), built), 0x04080400000349E2u);
    // A build day in the text wins over the build time.
    EXPECT_EQ(MakeLibraryVersionCode(String("2.4.2 built 1/2/1970"), built), 0x0408040000030001u);
    // Build time 0 is also what ParseBuildTime returns for a bad stamp; the version and protocol
    // then remain and only the day is 0.
    EXPECT_EQ(MakeLibraryVersionCode(String("2.4.2"), 0), 0x0408040000030000u);
}

TEST(VersionCode, TheLibrarysOwnComesFromItsVersionAndBuildStamp)
{
    const std::string text = GetVersionText();
    EXPECT_TRUE(std::regex_match(text, std::regex("[0-9]+\\.[0-9]+\\.[0-9]+"))) << text;

    const uint64_t built = GetBuildTime();
    const auto now = static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count());
    // A stamp that failed to parse would be 0 and stop here, before the comparison below could
    // agree on a wrong value.
    EXPECT_GT(built, ParseBuildTime("Jan 1 2024", "00:00:00"));
    EXPECT_LE(built, now);

    const uint64_t code = GetVersionCode();
    EXPECT_EQ(code, MakeLibraryVersionCode(String(text.c_str()), built));
    const VersionCodeFields fields = DecodeVersionCode(code);
    EXPECT_EQ(fields.protocolVersion, 3u);
    EXPECT_FALSE(fields.isRelease);
    // The division drops the time of day, so the code tells apart builds of different days only.
    EXPECT_EQ(fields.buildDay, built / kMicrosPerDay);
    EXPECT_EQ(GetVersionCode(), code);
}

} // namespace
} // namespace zentcommon
