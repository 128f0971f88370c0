/*
 * Pins the exact texts and stored values of the structured text normalizers against literals, so a
 * change in rounding, clamping, separators or defaults fails here. Shown() takes a value to its
 * text and Read() takes a text to a value, and the tests compare the two directions separately.
 * Archiving is checked for dynamics times, where the step is deliberately left out. Each test
 * builds its own normalizers and shares no state with the others, so they can run in any order.
 */
#include "zentcommon/display/StructuredTextNormalizers.h"

#include "ostrum/base/FourCC.h"
#include "support/ArchiveLayout.h"
#include "support/NormalizerTestValues.h"
#include "support/StatusMatchers.h"
#include "support/TextPrinters.h"
#include "zentcommon/controlpoints/ControlPointKeywords.h"
#include "zentcommon/metering/MeterGeometry.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace zentcommon
{
namespace
{

using test::Bool;
using test::Int32;
using test::Int64;
using test::PointValue;
using test::Text;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

constexpr uint32_t kNoFlags = 0;
constexpr uint32_t kRelative = kNormalizerFlagRelative;

// The type check only records a failure and the text is returned regardless. An expected ""
// therefore means a string value that is empty, not an unset value.
std::string Shown(const IControlPointValueNormalizer& normalizer, const ControlPointValue& value)
{
    const ControlPointValue text = normalizer.NormalizeValue(value, kNoFlags);
    EXPECT_EQ(text.GetType(), CPV_TYPE_STRING);
    return std::string(text.GetString().View());
}

ControlPointValue Read(const IControlPointValueNormalizer& normalizer, const char* text, uint32_t flags = kNoFlags)
{
    return normalizer.DenormalizeValue(Text(text), flags);
}

TEST(StructuredTextNormalizers, DynamicsTimesShowMillisecondsOnTheStep)
{
    const DynamicsTimeDisplayNormalizer attack(100000, 200000);
    EXPECT_EQ(Shown(attack, Int64(200000)), "0.200ms");
    // Times round to the nearest multiple of the 100000 ns step: 1234567 is 12.3 steps and becomes
    // 12, or 1.200 ms. The next case is exactly 12.5 steps and goes up to 13.
    EXPECT_EQ(Shown(attack, Int64(1234567)), "1.200ms");
    EXPECT_EQ(Shown(attack, Int64(1250000)), "1.300ms");
    EXPECT_EQ(Shown(attack, Int64(-1)), "");
    EXPECT_EQ(Shown(attack, Int32(5)), "");
    // Rounding the largest int64, 9223372036854775807, gives 9223372036854800000, which no longer
    // fits in an int64, so the shown text must not come from a wrapped sum.
    EXPECT_EQ(Shown(attack, Int64(std::numeric_limits<int64_t>::max())), "9223372036854.800ms");
    struct Case
    {
        const char* text;
        uint32_t flags;
        int64_t nanos;
    };
    // Absolute entries are clamped to 200000 through 5000000000 ns, and empty or "nan" gives the
    // minimum. Relative entries are differences, so they may be negative and are limited to the
    // width of that range, 5000000000 - 200000 = 4999800000, in either direction.
    for (const Case& c :
         {Case{"1.26", kNoFlags, 1300000}, Case{"0", kNoFlags, 200000}, Case{"9000", kNoFlags, 5000000000},
          Case{"", kNoFlags, 200000}, Case{"nan", kNoFlags, 200000}, Case{"1e999", kNoFlags, 5000000000},
          Case{"-1e999", kNoFlags, 200000}, Case{"-1", kRelative, -1000000}, Case{"-1.26", kRelative, -1300000},
          Case{"-9000", kRelative, -4999800000}, Case{"99999999999999999999999999999", kRelative, 4999800000}})
        EXPECT_EQ(Read(attack, c.text, c.flags), Int64(c.nanos)) << c.text << " flags " << c.flags;

    String text("12");
    EXPECT_OK(attack.CompleteTextEntry(text, String(".")));
    EXPECT_EQ(text, "12.");
    // The call above changed its first argument in place to "12.", so this one would add a second
    // point and is refused.
    EXPECT_EQ(attack.CompleteTextEntry(text, String(".")), kBadArgument);
    String empty;
    EXPECT_OK(attack.CompleteTextEntry(empty, String(".")));
    EXPECT_EQ(attack.CompleteTextEntry(empty, String("5")), kBadArgument);
}

TEST(StructuredTextNormalizers, DynamicsTimesArchiveTheirMinimumButNotTheirStep)
{
    const DynamicsTimeDisplayNormalizer attack(100000, 200000);
    Message archive;
    ASSERT_OK(attack.SaveToArchive(archive));
    EXPECT_EQ(archive.what, 0x6E6F7288u);
    using testing::FieldShape;
    EXPECT_THAT(testing::LayoutOf(archive), ElementsAre(FieldShape{"mv", FourCC("LLNG"), 1}));
    DynamicsTimeDisplayNormalizer restored(1000, 0);
    ASSERT_OK(restored.SetFromArchive(archive));
    EXPECT_EQ(restored.GetMinimum(), 200000);
    EXPECT_EQ(restored.GetStep(), 1000);
    // The checksums agree although the steps are 1000 and 100000, so the checksum must leave the
    // step out just as the archive does.
    EXPECT_EQ(restored.CalculateChecksum(), attack.CalculateChecksum());
    Message zero;
    ASSERT_OK(DynamicsTimeDisplayNormalizer(100000, 0).SaveToArchive(zero));
    EXPECT_EQ(zero.GetNumNames(), 0u);
}

TEST(StructuredTextNormalizers, SerialSettingsComeOutInCanonicalForm)
{
    const SerialSettingsStringNormalizer serial;
    struct Case
    {
        const char* typed;
        const char* stored;
        const char* shown;
    };
    // An unlisted baud rate goes to the nearest listed one: 50000 is 7600 below 57600 but 11600
    // above 38400. 48000 is 9600 from both, and the tie goes to the lower. Numbers too large to
    // parse end at 1200 or 230400, and missing parts become 8N1 and H.
    for (const Case& c :
         {Case{"57600,7e2,s", "57600,7E2,S", "57600, 7E2, Software"},
          Case{"50000", "57600,8N1,H", "57600, 8N1, Hardware"}, Case{"48000", "38400,8N1,H", "38400, 8N1, Hardware"},
          Case{"9600,9X5", "9600,8N2,H", "9600, 8N2, Hardware"}, Case{"x", "1200,8N1,H", "1200, 8N1, Hardware"},
          Case{"99999999999, \xE9\xFF\x01, n", "230400,8N1,N", "230400, 8N1, None"},
          Case{"-99999999999 8O", "1200,8O1,H", "1200, 8O1, Hardware"}})
    {
        EXPECT_EQ(Read(serial, c.typed), Text(c.stored)) << c.typed;
        EXPECT_EQ(Shown(serial, Text(c.typed)), c.shown) << c.typed;
    }
    // Empty text stays empty and does not pick up the defaults that "x" gets.
    EXPECT_EQ(Read(serial, ""), Text(""));
}

TEST(StructuredTextNormalizers, PointsAndIndexSequences)
{
    const PointStringNormalizer points;
    EXPECT_EQ(Shown(points, PointValue(1.5f, -2.0f)), "1.5, -2");
    // False is the stored form of "indeterminate"; true has no text and gives an unset value.
    EXPECT_EQ(Shown(points, Bool(false)), "indeterminate");
    EXPECT_EQ(points.NormalizeValue(Bool(true), kNoFlags).GetType(), CPV_TYPE_UNSET);
    EXPECT_EQ(points.NormalizeValue(Int32(1), kNoFlags).GetType(), CPV_TYPE_UNSET);
    EXPECT_EQ(Read(points, "3"), PointValue(3.0f, 0.0f));
    EXPECT_EQ(Read(points, " 1.25 ,\t-7 "), PointValue(1.25f, -7.0f));
    EXPECT_EQ(Read(points, "indeterminate"), Bool(false));
    EXPECT_EQ(Read(points, "nan, 1e999"), PointValue(0.0f, std::numeric_limits<float>::infinity()));
    EXPECT_EQ(Read(points, " ").GetType(), CPV_TYPE_UNSET);
    EXPECT_EQ(Read(points, ",").GetType(), CPV_TYPE_UNSET);

    const IndexSequenceStringNormalizer sequences;
    EXPECT_EQ(Read(sequences, "1, 2,3 ,7"), Text("1-3,7"));
    EXPECT_EQ(Shown(sequences, Text("4,3,2")), "4-2");
    EXPECT_EQ(Read(sequences, ""), Text(""));
}

MeterGeometry TwoBlockGeometry()
{
    MeterGeometry geometry;
    // The address takes its low 64 bits first, which is why this prints as ff12::1:0.
    geometry.MulticastTarget = IPAddressAndPort(IPAddress(0x10000, 0xFF12000000000000ull), 30000);
    geometry.SystemKey = 77;
    const BlockAddressSet outputs({KeywordToken("Output"), KeywordToken("Level"), 0},
                                  {KeywordToken("Output"), KeywordToken("Level"), 3});
    EXPECT_NE(geometry.locations.Put(outputs, MeterDataLocation{5, 1, 16, 4, 2}), nullptr);
    const BlockAddressSet inputs({KeywordToken("Input"), KeywordToken("Level"), 0},
                                 {KeywordToken("Input"), KeywordToken("Level"), 1});
    EXPECT_NE(geometry.locations.Put(inputs, MeterDataLocation{0, 2, 8, 2, 4}), nullptr);
    return geometry;
}

TEST(StructuredTextNormalizers, MeterGeometriesShowTheirText)
{
    const MeterGeometryDisplayNormalizer display;
    EXPECT_EQ(Shown(display, ControlPointValue()), "(no meter Geometry present)");
    MessageRef archive(new Message);
    ASSERT_OK(TwoBlockGeometry().SaveToArchive(*archive));
    ControlPointValue value;
    value.SetMessage(archive);
    const std::string text = Shown(display, value);
    EXPECT_THAT(text, HasSubstr("MeterGeometry:  MulticastTarget is [[ff12::1:0]:30000], SystemKey is 77\n"));
    EXPECT_THAT(text, HasSubstr("group=5 page=1 byteOffset=16 numValues=4 bytesPerValue=2]\n"));
    // The text is for display only: reading it back gives an unset value.
    EXPECT_EQ(Read(display, "anything").GetType(), CPV_TYPE_UNSET);
}

} // namespace
} // namespace zentcommon
