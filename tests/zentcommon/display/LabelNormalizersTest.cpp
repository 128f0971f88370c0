/*
 * Checks the normalizers that turn stored numbers into words for display and typed words back into
 * numbers. Shown and Read wrap the two directions with no flags, so a case comes down to a number
 * and a text. The tests start with round trips, then cover numbers that have no word, loosely
 * typed text, colours, lists of possible values and at last the archive form. Normalizers are
 * built fresh inside each test, so no state passes between tests and their order does not matter.
 */
#include "zentcommon/display/LabelNormalizers.h"

#include "ostrum/base/FourCC.h"
#include "support/ArchiveLayout.h"
#include "support/NormalizerTestValues.h"
#include "support/StatusMatchers.h"
#include "zentcommon/controlpoints/ControlPointKeywords.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zentcommon
{
namespace
{

using test::Float;
using test::Int32;
using test::Text;
using ::testing::ElementsAre;

constexpr uint32_t kNoFlags = 0;

ControlPointValue Shown(const IControlPointValueNormalizer& normalizer, const ControlPointValue& value)
{
    return normalizer.NormalizeValue(value, kNoFlags);
}

ControlPointValue Read(const IControlPointValueNormalizer& normalizer, const char* text)
{
    return normalizer.DenormalizeValue(Text(text), kNoFlags);
}

// The queue is read by index, so the order of the numbers is checked as well. EXPECT_OK does not
// stop the helper: after a failed call the caller still gets what was appended. The -999 handed to
// GetInt32 is in none of the literal lists expected below, so it would stand out.
std::vector<int32_t> PossibleNumbers(const IControlPointValueNormalizer& normalizer, uint32_t maxCount)
{
    Queue<ControlPointValue> values;
    EXPECT_OK(normalizer.GetPossibleValues(maxCount, values));
    std::vector<int32_t> numbers;
    for (uint32_t i = 0; i < values.GetNumItems(); ++i)
        numbers.push_back(values[i].GetInt32(-999));
    return numbers;
}

// A default-built value means that the text should read as nothing.
struct TextCase
{
    const char* text;
    ControlPointValue value;
};

void ExpectReads(const IControlPointValueNormalizer& normalizer, std::initializer_list<TextCase> cases)
{
    // A mismatch does not end the loop, so one run reports all the texts that read wrongly.
    for (const TextCase& c : cases)
        EXPECT_EQ(Read(normalizer, c.text), c.value) << c.text;
}

/// Every listed value shows as a text that reads back as the value.
void ExpectLabelsReadBack(const IControlPointValueNormalizer& normalizer, std::initializer_list<int32_t> values)
{
    for (const int32_t value : values)
    {
        const ControlPointValue text = Shown(normalizer, Int32(value));
        // ASSERT leaves this helper, not the calling test, because the code below it takes the
        // value's string.
        ASSERT_EQ(text.GetType(), CPV_TYPE_STRING) << value;
        EXPECT_EQ(normalizer.DenormalizeValue(text, kNoFlags), Int32(value)) << text.GetString().View();
    }
}

TEST(LabelNormalizers, EveryLabelReadsBackAsItsNumber)
{
    ExpectLabelsReadBack(ChannelTestAudioTypeStringNormalizer(), {0, 1, 2, 3, 4});
    ExpectLabelsReadBack(ChannelTestStatusStringNormalizer(), {0, 1, 2, 3});
    ExpectLabelsReadBack(TaperTypeStringNormalizer(), {0, 1});
    ExpectLabelsReadBack(InputModeDisplayNormalizer(), {0, 1, 2, 3, 4});
    // The low byte is the rate and the high byte the drop mode: 0x0101 is "29.97 drop" and 0x0202
    // is "30 non-drop". The last two numbers have one byte at zero, so half a label must read back
    // too.
    ExpectLabelsReadBack(TimeCodeHintStringNormalizer(), {0x0101, 0x0202, 0x0102, 0x0201, 0x0001, 0x0200});
    // The low byte plus one stands before the dot and the bits above it behind the dot. -1 is the
    // number that "none" reads as, and 63 in both bytes is the most that typed text can reach.
    ExpectLabelsReadBack(FPRXTrackStringNormalizer(), {-1, 0, 2, 63, 0x0105, 0x3F3F});
    ExpectLabelsReadBack(CategoryControlPointValueNormalizer(),
                         {KeywordToken("Input"), KeywordToken("Output"), KeywordToken("MatrixRow")});
    ExpectLabelsReadBack(ChannelTestCategoryStringNormalizer(),
                         {KeywordToken("Input"), KeywordToken("Output"), KeywordToken("Aux"), KeywordToken("Bus"),
                          KeywordToken("MatrixRow")});
    // 0xFF102030 needs its top byte to come back unchanged: the text "16,32,48" has no place for
    // that byte, and 0x00102030 shows the same text.
    ExpectLabelsReadBack(RGBStringNormalizer(),
                         {0, int32_t(0xFFFF0000), int32_t(0xFF7F7FFF), int32_t(0xFF102030), int32_t(0xFF000000)});
}

TEST(LabelNormalizers, NumbersWithoutAWordAndOtherTypes)
{
    EXPECT_EQ(Shown(ChannelTestStatusStringNormalizer(), Int32(7)), Text("???"));
    EXPECT_EQ(Shown(InputModeDisplayNormalizer(), Int32(9)), Text("???"));
    EXPECT_EQ(Shown(ChannelTestAudioTypeStringNormalizer(), Int32(-1)), Text("???"));
    EXPECT_EQ(Shown(TaperTypeStringNormalizer(), Int32(2)), Text("???"));
    EXPECT_EQ(Shown(ChannelTestCategoryStringNormalizer(), Int32(3)), Text("None"));
    EXPECT_EQ(Shown(TimeCodeHintStringNormalizer(), Int32(0)), Text(""));
    // With no drop mode set, the space between the two halves stays at the end.
    EXPECT_EQ(Shown(TimeCodeHintStringNormalizer(), Int32(0x0002)), Text("30 "));
    EXPECT_EQ(Shown(FPRXTrackStringNormalizer(), Int32(0x0105)), Text("6.1"));
    EXPECT_EQ(Shown(FPRXTrackStringNormalizer(), Int32(2)), Text("3"));
    // Negative numbers show like -1, and so does a float, although an int32 of 2 is track 3.
    EXPECT_EQ(Shown(FPRXTrackStringNormalizer(), Int32(-5)), Text("0"));
    EXPECT_EQ(Shown(FPRXTrackStringNormalizer(), Float(2.0f)), Text("0"));
    // 0x7FFFFFFF has the low byte 255, which gives 256 without a carry, and 0x7FFFFF above it,
    // which is 8388607.
    EXPECT_EQ(Shown(FPRXTrackStringNormalizer(), Int32(INT32_MAX)), Text("256.8388607"));
    // Where the channel test category shows "None", this one gives no value at all.
    EXPECT_EQ(Shown(CategoryControlPointValueNormalizer(), Int32(0)).GetType(), CPV_TYPE_UNSET);
    EXPECT_EQ(Shown(CategoryControlPointValueNormalizer(), Int32(0x10000)).GetType(), CPV_TYPE_UNSET);
    // The track normalizer is not in this list because it shows "0" for a float. The check in the
    // loop must stay an EXPECT: an ASSERT would return early and leak the objects not yet deleted.
    for (const IControlPointValueNormalizer* normalizer : std::initializer_list<const IControlPointValueNormalizer*>{
             new ChannelTestAudioTypeStringNormalizer, new ChannelTestStatusStringNormalizer,
             new TaperTypeStringNormalizer, new InputModeDisplayNormalizer, new TimeCodeHintStringNormalizer,
             new ChannelTestCategoryStringNormalizer, new RGBStringNormalizer})
    {
        EXPECT_EQ(Shown(*normalizer, Float(1.0f)).GetType(), CPV_TYPE_UNSET) << normalizer->TypeCode();
        delete normalizer;
    }
}

TEST(LabelNormalizers, TypedWordsAreFoundByTheirParts)
{
    // Part of a label is enough and case is ignored. Noise wins over voice: "VOICE" reads as 0,
    // but "voice noise" as 1.
    ExpectReads(ChannelTestAudioTypeStringNormalizer(), {{"sweep", Int32(3)},
                                                         {"pulse", Int32(4)},
                                                         {"a+b", Int32(1)},
                                                         {"VOICE", Int32(0)},
                                                         {"voice noise", Int32(1)},
                                                         {"88", Int32(2)},
                                                         {"xyz", ControlPointValue()}});
    ExpectReads(ChannelTestStatusStringNormalizer(), {{"Playing", Int32(2)},
                                                      {"paused", Int32(1)},
                                                      {"STOP", Int32(0)},
                                                      {"looping", Int32(3)},
                                                      {"go", ControlPointValue()}});
    ExpectReads(TaperTypeStringNormalizer(), {{"alt", Int32(1)}, {"DEFAULT", Int32(0)}, {"x", ControlPointValue()}});
    // Short beginnings work and outer spaces are dropped, yet a text that runs past its label does
    // not match: "Analogue" gives 0, not 1. Empty text gives no value, which differs from the 0
    // for unknown text.
    ExpectReads(InputModeDisplayNormalizer(), {{"a", Int32(1)},
                                               {"aes", Int32(2)},
                                               {"avb", Int32(4)},
                                               {"?", Int32(5)},
                                               {" Analog ", Int32(1)},
                                               {"Analogue", Int32(0)},
                                               {"", ControlPointValue()}});
    ExpectReads(TimeCodeHintStringNormalizer(),
                {{"30 non-drop", Int32(0x0202)}, {"29.97 drop", Int32(0x0101)}, {"nothing", Int32(0x0200)}});
    // Both halves are limited to 63, so "99.99" becomes 63 + 63 * 256. Numbers too big for an
    // int32 are held at the limit as well and do not wrap.
    ExpectReads(FPRXTrackStringNormalizer(), {{"3", Int32(2)},
                                              {"3.2", Int32(0x202)},
                                              {"0", Int32(-1)},
                                              {"none", Int32(-1)},
                                              {"99.99", Int32(63 + 63 * 256)},
                                              {"-99999999999", Int32(-1)},
                                              {"99999999999.1", Int32(63 + 256)}});
    // Text that is no category reads as 0 here, while the plain category normalizer below leaves
    // it unset.
    ExpectReads(ChannelTestCategoryStringNormalizer(),
                {{"output", Int32(KeywordToken("Output"))}, {"Level", Int32(0)}, {"nonsense words", Int32(0)}});
    ExpectReads(CategoryControlPointValueNormalizer(),
                {{"matrixrow", Int32(KeywordToken("MatrixRow"))}, {"NoSuchWord", ControlPointValue()}});
}

TEST(LabelNormalizers, ColoursByNameShadeOrNumbers)
{
    const RGBStringNormalizer colours;
    EXPECT_EQ(Shown(colours, Int32(int32_t(0xFFFF0000))), Text("Red"));
    EXPECT_EQ(Shown(colours, Int32(int32_t(0xFF102030))), Text("16,32,48"));
    EXPECT_EQ(Shown(colours, Int32(0x00102030)), Text("16,32,48"));
    // Shades clear the top byte: dark red keeps three quarters of 255, which is 191 or 0xBF, and
    // very light navy adds 85 to each channel, so 128 becomes 213 or 0xD5. An unknown name gives
    // black with or without a shade word. Typed numbers keep their low byte, so 300 becomes 44 or
    // 0x2C; a missing channel is 0 and a fourth number is ignored.
    ExpectReads(colours, {{"  red ", Int32(int32_t(0xFFFF0000))},
                          {"dark red", Int32(0x00BF0000)},
                          {"Very Light Navy", Int32(0x005555D5)},
                          {"very dark black", Int32(0)},
                          {"light nothing", Int32(int32_t(0xFF000000))},
                          {"rgb 300, 10", Int32(int32_t(0xFF2C0A00))},
                          {"1,2,3,4", Int32(int32_t(0xFF010203))},
                          {"99999999999 1 1", Int32(int32_t(0xFFFF0101))},
                          {"", Int32(int32_t(0xFF000000))}});
    // The shade leaves plain 0, which is the value for no colour and not the opaque black
    // 0xFF000000.
    EXPECT_EQ(Shown(colours, Read(colours, "very dark black")), Text("None"));
}

TEST(LabelNormalizers, PossibleValuesFollowTheirOwnCounts)
{
    EXPECT_THAT(PossibleNumbers(ChannelTestAudioTypeStringNormalizer(), 3), ElementsAre(0, 1, 2));
    EXPECT_THAT(PossibleNumbers(ChannelTestAudioTypeStringNormalizer(), 9), ElementsAre(0, 1, 2, 3, 4));
    EXPECT_THAT(PossibleNumbers(ChannelTestStatusStringNormalizer(), 9), ElementsAre(0, 1, 2, 3));
    // The count is no strict limit for all normalizers: this one returns both values when asked
    // for none, and the channel test category below returns three when asked for one.
    EXPECT_THAT(PossibleNumbers(TaperTypeStringNormalizer(), 0), ElementsAre(0, 1));
    EXPECT_THAT(PossibleNumbers(InputModeDisplayNormalizer(), 4), ElementsAre(0, 1, 2, 3));
    EXPECT_THAT(PossibleNumbers(ChannelTestCategoryStringNormalizer(), 1),
                ElementsAre(KeywordToken("MatrixRow"), KeywordToken("Input"), KeywordToken("Output")));
    EXPECT_THAT(PossibleNumbers(RGBStringNormalizer(), 0), ElementsAre(0));
    // The list has its own order, not that of the numbers; -1 is 0xFFFFFFFF, opaque white.
    EXPECT_EQ(PossibleNumbers(RGBStringNormalizer(), 3), (std::vector<int32_t>{0, int32_t(0xFFC0C0C0), -1}));
    EXPECT_EQ(PossibleNumbers(RGBStringNormalizer(), 100).size(), 20u);
    Queue<ControlPointValue> values;
    EXPECT_EQ(TimeCodeHintStringNormalizer().GetPossibleValues(5, values), kUnimplemented);
}

TEST(LabelNormalizers, ArchivesHoldOnlyTheDataTypeKey)
{
    RGBStringNormalizer colours;
    // The key has to be set before saving, since a normalizer without one writes no field, as the
    // keyless archive below shows.
    colours.SetDataTypeKey(51);
    Message archive;
    ASSERT_OK(colours.SaveToArchive(archive));
    EXPECT_EQ(archive.what, 0x6E6F728Du);
    using testing::FieldShape;
    EXPECT_THAT(testing::LayoutOf(archive), ElementsAre(FieldShape{"_dtk", FourCC("LONG"), 1}));
    RGBStringNormalizer restored;
    ASSERT_OK(restored.SetFromArchive(archive));
    EXPECT_TRUE(restored.MatchesDataTypeKey(51));
    Message keyless;
    ASSERT_OK(TaperTypeStringNormalizer().SaveToArchive(keyless));
    EXPECT_EQ(keyless.GetNumNames(), 0u);
    // Without a key, the checksum is the type code less one.
    EXPECT_EQ(TaperTypeStringNormalizer().CalculateChecksum(), NormalizerTypeCode(40) - 1);
}

} // namespace
} // namespace zentcommon
