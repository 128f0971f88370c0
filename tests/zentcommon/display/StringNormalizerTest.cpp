/*
 * Checks the normalizer that shows a number through a printf-style format and reads typed text
 * back, and the decibel, repetition and percentage normalizers that put words around numbers. The
 * format decides which value type is handled. Showing scales and then offsets the value; reading
 * undoes this, snaps to a step if there is one and clamps to the range. The tests go from plain
 * use to extreme numbers, formats that must print nothing, and archives. The last group covers the
 * special words and how they mix with typed numbers.
 */
#include "zentcommon/display/StringNormalizer.h"

#include "ostrum/base/FourCC.h"
#include "support/ArchiveLayout.h"
#include "support/NormalizerTestValues.h"
#include "support/StatusMatchers.h"
#include "support/TextPrinters.h"
#include "zentcommon/display/DecibelNormalizers.h"
#include "zentcommon/normalizers/ValueListField.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace zentcommon
{
namespace
{

using test::Bool;
using test::Float;
using test::Int32;
using test::Int64;
using test::Text;
using ::testing::ElementsAre;

constexpr uint32_t kNoFlags = 0;
constexpr uint32_t kRelative = kNormalizerFlagRelative;

std::string Shown(const IControlPointValueNormalizer& normalizer, const ControlPointValue& value,
                  uint32_t flags = kNoFlags)
{
    // A result of another type fails here, so cases that expect no value call NormalizeValue
    // directly. The text is copied because the value that holds it ends with this function.
    const ControlPointValue text = normalizer.NormalizeValue(value, flags);
    EXPECT_EQ(text.GetType(), CPV_TYPE_STRING);
    return std::string(text.GetString().View());
}

ControlPointValue Read(const IControlPointValueNormalizer& normalizer, const std::string& text,
                       uint32_t flags = kNoFlags)
{
    return normalizer.DenormalizeValue(Text(text.c_str()), flags);
}

// The stored value runs from 0 to 1 and the scale applies to the display alone: 0.5 shows as "50%"
// and "25" reads as 0.25.
StringControlPointValueNormalizer Percent()
{
    StringControlPointValueNormalizer percent(String("%.0f%%"));
    percent.SetScale(Float(100.0f));
    return percent;
}

TEST(StringNormalizer, TheFormatNamesTheValueType)
{
    struct Case
    {
        const char* format;
        uint8_t type;
    };
    // Two l's or an L before the letter mean int64, while a single l stays int32. A doubled
    // percent sign is literal, so the d in "100%%d" is no conversion and the format names no type.
    for (const Case& c : {Case{"%lli", CPV_TYPE_INT64}, Case{"%llins", CPV_TYPE_INT64}, Case{"%Lf", CPV_TYPE_INT64},
                          Case{"%ld", CPV_TYPE_INT32}, Case{"%ims", CPV_TYPE_INT32}, Case{"%x", CPV_TYPE_INT32},
                          Case{"%.0f%%", CPV_TYPE_FLOAT}, Case{"%+.01fdB", CPV_TYPE_FLOAT}, Case{"%s", CPV_TYPE_STRING},
                          Case{"%e", CPV_TYPE_UNSET}, Case{"100%%d", CPV_TYPE_UNSET}, Case{"", CPV_TYPE_UNSET}})
        EXPECT_EQ(ValueTypeOfFormat(String(c.format)), c.type) << c.format;
}

TEST(StringNormalizer, ShowsTheScaledAndOffsetValueWithItsFormat)
{
    EXPECT_EQ(Shown(Percent(), Float(0.5f)), "50%");
    EXPECT_EQ(Read(Percent(), "25"), Float(0.25f));

    // The range limits the stored value, not the shown one: "700" becomes 699 without the offset
    // and is then held at 576.
    StringControlPointValueNormalizer oneBased(String("%i"), Int32(-1), Int32(576));
    oneBased.SetOffset(0, Int32(1));
    EXPECT_EQ(Shown(oneBased, Int32(0)), "1");
    EXPECT_EQ(Read(oneBased, "10"), Int32(9));
    EXPECT_EQ(Read(oneBased, "700"), Int32(576));

    const StringControlPointValueNormalizer nanos(String("%llins"), Int64(250000), Int64(2000000));
    EXPECT_EQ(Shown(nanos, Int64(1234567)), "1234567ns");
    // The unit behind the digits does not disturb the reading.
    EXPECT_EQ(Read(nanos, "300000ns"), Int64(300000));
    // An int32 shown with "%ld" takes an int32 argument on every platform.
    EXPECT_EQ(Shown(StringControlPointValueNormalizer(String("%ld items")), Int32(-7)), "-7 items");
    // An int32 does not fit a float format, so the text is empty and the value is not converted.
    EXPECT_EQ(Shown(StringControlPointValueNormalizer(String("%.2f")), Int32(3)), "");
    // 62.5 lies exactly between two whole numbers, and printf rounds it to the even one.
    EXPECT_EQ(Shown(StringControlPointValueNormalizer(String("%.0fHz")), Float(62.5f)), "62Hz");
}

TEST(StringNormalizer, TypedNumbersAreSnappedOffsetScaledAndClamped)
{
    const StringControlPointValueNormalizer channels(String("%i"), Int32(1), Int32(16));
    EXPECT_EQ(Read(channels, "40"), Int32(16));
    // Text without digits counts as 0, which the range then lifts to 1.
    EXPECT_EQ(Read(channels, "no digits"), Int32(1));
    EXPECT_EQ(Read(channels, "  7\t\r\n"), Int32(7));

    StringControlPointValueNormalizer stepped(String("%.1f"), Float(-10.0f), Float(10.0f));
    stepped.SetStep(Float(0.5f));
    EXPECT_EQ(Read(stepped, "1.3"), Float(1.5f));
    // Floats round a half step away from zero: -1.25 is -2.5 steps and becomes -3 steps.
    EXPECT_EQ(Read(stepped, "-1.25"), Float(-1.5f));

    StringControlPointValueNormalizer steppedInts(String("%i"), Int32(-1000), Int32(1000));
    steppedInts.SetStep(Int32(100));
    // Integers treat the half step differently: -250 is -2.5 steps of 100 and goes up to -2 steps.
    EXPECT_EQ(Read(steppedInts, "-250"), Int32(-200));

    // A relative change clamps to the span and uses the second offset.
    StringControlPointValueNormalizer levels(String("%.1f"), Float(-90.0f), Float(10.0f));
    levels.SetOffset(1, Float(1.0f));
    // The span is 10 - (-90) = 100, and a relative change may be that large either way. 150 less
    // the offset of 1 is 149, held at 100, while -41 becomes -42 and fits.
    EXPECT_EQ(Read(levels, "150", kRelative), Float(100.0f));
    EXPECT_EQ(Read(levels, "-41", kRelative), Float(-42.0f));
    EXPECT_EQ(Shown(levels, Float(-42.0f), kRelative), "-41.0");

    const StringControlPointValueNormalizer anything(String("%i"));
    EXPECT_EQ(Read(anything, "123456"), Int32(123456));
    // A value that is not text is not passed through: the result is 0, not 5.
    EXPECT_EQ(anything.DenormalizeValue(Int32(5), kNoFlags), Int32(0));
}

TEST(StringNormalizer, NumbersThatDoNotFitSaturateBeforeTheyAreClamped)
{
    StringControlPointValueNormalizer oneBased(String("%i"), Int32(-1), Int32(576));
    oneBased.SetOffset(0, Int32(1));
    StringControlPointValueNormalizer int64s(String("%lli"), Int64(-5), Int64(5));
    // Taking this offset from the lowest int64 would wrap to a large positive number, so the
    // subtraction has to saturate as well.
    int64s.SetOffset(0, Int64(1));
    const StringControlPointValueNormalizer floats(String("%.2f"), Float(-10.0f), Float(10.0f));
    struct Case
    {
        const IControlPointValueNormalizer* normalizer;
        const char* text;
        ControlPointValue expected;
    };
    for (const Case& c : {
             // 4294967297 is 2^32 + 1 and would wrap to 1, a value within the range. Saturating
             // first makes it the largest int32, which then clamps to 576. For floats, infinity
             // goes to the nearer end, nan counts as 0 and "0x10" is not read as hexadecimal.
             Case{&oneBased, "4294967297", Int32(576)},
             Case{&oneBased, "-99999999999999999999", Int32(-1)},
             Case{&int64s, "99999999999999999999999999999", Int64(5)},
             Case{&int64s, "-99999999999999999999999999999", Int64(-5)},
             Case{&floats, "1e999", Float(10.0f)},
             Case{&floats, "-1e999", Float(-10.0f)},
             Case{&floats, "nan", Float(0.0f)},
             Case{&floats, "-nan", Float(0.0f)},
             Case{&floats, "inf", Float(10.0f)},
             Case{&floats, "0x10", Float(0.0f)},
         })
        EXPECT_EQ(c.normalizer->DenormalizeValue(Text(c.text), kNoFlags), c.expected) << c.text;
}

TEST(StringNormalizer, FormatsThatCouldReachUnpassedArgumentsShowNothing)
{
    // One value is handed to the formatter, so a second conversion, a star width or precision, a
    // numbered argument or %n is refused. A percent sign with nothing behind it counts as
    // incomplete.
    for (const char* format : {"%i%n", "%s%s", "%*d", "%1$d", "%e%s", "%d %d", "%", "50%", "%n", "%.*f", "%ls%"})
    {
        const StringControlPointValueNormalizer normalizer{String(format)};
        // Trying all four types makes sure that the type which the format names is among them, so
        // that the empty text does not come from a mere type mismatch.
        for (const ControlPointValue& value : {Int32(1), Int64(1), Float(1.0f), Text("text")})
            EXPECT_EQ(Shown(normalizer, value), "") << format;
    }
    // Literal percent signs and a length letter that does not fit the value are fine.
    EXPECT_EQ(Shown(StringControlPointValueNormalizer(String("%%%hd%%")), Int32(70000)), "%70000%");
    // The length letter follows the value and not the format: honouring the h above would turn
    // 70000 into 70000 - 65536 = 4464. Here the lowest int64 must keep all its digits.
    EXPECT_EQ(Shown(StringControlPointValueNormalizer(String("%lli")), Int64(std::numeric_limits<int64_t>::min())),
              "-9223372036854775808");
}

TEST(StringNormalizer, StringsAreShownWholeThroughPlainFormats)
{
    // Longer than the 128 characters that go through the fixed buffer, so this text has to come
    // out whole, even with brackets around it.
    const std::string longText(300, 'x');
    EXPECT_EQ(Shown(StringControlPointValueNormalizer(String("%s")), Text(longText.c_str())), longText);
    EXPECT_EQ(Shown(StringControlPointValueNormalizer(String("[%s]")), Text(longText.c_str())), "[" + longText + "]");
    // Up to 128 characters format into 256 bytes, so literal text beyond 255 characters is cut.
    const std::string shortText(128, 'y');
    // Together with the 128 letters this makes 328 characters; the first 255 remain, which is all
    // the letters and 127 dashes.
    const std::string padding(200, '-');
    EXPECT_EQ(Shown(StringControlPointValueNormalizer(String(("%s" + padding).c_str())), Text(shortText.c_str())),
              (shortText + padding).substr(0, 255));
}

TEST(StringNormalizer, ExtremeValuesShowWithoutWrapping)
{
    StringControlPointValueNormalizer offset(String("%i"));
    offset.SetOffset(0, Int32(1));
    offset.SetScale(Int32(1000));
    EXPECT_EQ(Shown(offset, Int32(std::numeric_limits<int32_t>::max())), "2147483647");
    // The product with 1000 saturates at -2147483648 and the offset then adds 1. Offsetting before
    // scaling would end at -2147483648 instead.
    EXPECT_EQ(Shown(offset, Int32(std::numeric_limits<int32_t>::min())), "-2147483647");
    const StringControlPointValueNormalizer floats(String("%.1f"));
    EXPECT_EQ(Shown(floats, Float(std::numeric_limits<float>::infinity())), "inf");
    EXPECT_EQ(Shown(floats, Float(std::numeric_limits<float>::quiet_NaN())), "nan");
    // Rounding to zero keeps the minus sign, as printf does.
    EXPECT_EQ(Shown(floats, Float(-0.04f)), "-0.0");
}

TEST(StringNormalizer, ArchiveHoldsTheFormatTheRangeFlagAndSixValues)
{
    StringControlPointValueNormalizer normalizer(String("%i"), Int32(-1), Int32(576));
    normalizer.SetOffset(0, Int32(1));
    normalizer.SetDataTypeKey(25);
    Message archive;
    ASSERT_OK(normalizer.SaveToArchive(archive));
    EXPECT_EQ(archive.what, 0x6E6F7270u);
    using testing::FieldShape;
    // "s_er" is absent because the range is enforced here; below it is written as false for a
    // normalizer without a range.
    EXPECT_THAT(testing::LayoutOf(archive),
                ElementsAre(FieldShape{"_dtk", FourCC("LONG"), 1}, FieldShape{"s_fs", FourCC("CSTR"), 1},
                            FieldShape{"s_cc", FourCC("cvi1"), 1}));
    Queue<ControlPointValue> values;
    ASSERT_TRUE(FindValueListItem(archive, String("s_cc"), 0, values));
    // The first two values are the range and the fifth is the offset set through index 0. The
    // others stay unset, but they are stored all the same so that the places do not shift.
    ASSERT_EQ(values.GetNumItems(), 6u);
    EXPECT_EQ(values[0], Int32(-1));
    EXPECT_EQ(values[1], Int32(576));
    EXPECT_EQ(values[2].GetType(), CPV_TYPE_UNSET);
    EXPECT_EQ(values[3].GetType(), CPV_TYPE_UNSET);
    EXPECT_EQ(values[4], Int32(1));
    EXPECT_EQ(values[5].GetType(), CPV_TYPE_UNSET);

    Message unenforced;
    ASSERT_OK(StringControlPointValueNormalizer(String("%s")).SaveToArchive(unenforced));
    // Starts as true, so the false below must come from the archive.
    bool enforce = true;
    ASSERT_OK(unenforced.FindBool("s_er", 0, enforce));
    EXPECT_FALSE(enforce);
    // Begins with another format and an enforced range, so that settings left over from before the
    // restore would be noticed.
    StringControlPointValueNormalizer restored(String("%.2f"), Float(0.0f), Float(1.0f));
    ASSERT_OK(restored.SetFromArchive(unenforced));
    EXPECT_FALSE(restored.IsRangeEnforced());
    EXPECT_EQ(restored.GetValueType(), CPV_TYPE_STRING);

    // Without "s_er" the range is enforced, and without "s_cc" every value is unset.
    const Message bare(NormalizerTypeCode(3));
    // Reuses the object whose range was just switched off: a field that the archive lacks must go
    // back to its default and not keep the earlier setting.
    ASSERT_OK(restored.SetFromArchive(bare));
    EXPECT_TRUE(restored.IsRangeEnforced());
    EXPECT_TRUE(restored.GetFormat().IsEmpty());
    EXPECT_EQ(restored.GetMaximum().GetType(), CPV_TYPE_UNSET);
}

TEST(StringNormalizer, AnArchivedHostileFormatRestoresAndSavesUnchanged)
{
    Message archive(NormalizerTypeCode(3));
    ASSERT_OK(archive.AddString("s_fs", String("%i%n")));
    ASSERT_OK(archive.AddBool("s_er", false));
    StringControlPointValueNormalizer restored(String("%i"));
    // Restoring accepts the format as it is; it is refused when a value is to be shown. Reading
    // still works, as an int32, and saving writes the same text back.
    ASSERT_OK(restored.SetFromArchive(archive));
    EXPECT_EQ(Shown(restored, Int32(5)), "");
    EXPECT_EQ(Read(restored, "5"), Int32(5));
    Message saved;
    ASSERT_OK(restored.SaveToArchive(saved));
    String format;
    ASSERT_OK(saved.FindString("s_fs", 0, format));
    EXPECT_EQ(format, "%i%n");
}

// ---------------------------------------------------------------------------------------------------------------------
// Words around numbers

TEST(DecibelNormalizers, LevelsShowMinusInfinityAtTheBottomAndReadBareNumbersAsCuts)
{
    const DecibelStringNormalizer levels(-90.0f, 10.0f);
    EXPECT_EQ(Shown(levels, Float(-90.0f)), "-inf");
    EXPECT_EQ(Shown(levels, Float(-89.9f)), "-89.9dB");
    EXPECT_EQ(Shown(levels, Float(3.04f)), "+3.0dB");
    // As a relative change -90 is an ordinary number, so the word for the bottom is not used.
    EXPECT_EQ(Shown(levels, Float(-90.0f), kRelative), "-90.0dB");
    struct Case
    {
        const char* text;
        float level;
    };
    // A bare number is a cut: "6" reads as -6 and "+6" as 6, and "+20" is then held at 10. "max"
    // counts only as the whole text, so "maximum" lands at the bottom. "1e999" is a cut without
    // limit and goes to -90, while with a plus it goes to the top.
    for (const Case& c :
         {Case{"6", -6.0f}, Case{"+6", 6.0f}, Case{"20", -20.0f}, Case{"+20", 10.0f}, Case{"max", 10.0f},
          Case{"zero", 0.0f}, Case{"inf", -90.0f}, Case{"min", -90.0f}, Case{"maximum", -90.0f}, Case{"", 0.0f},
          Case{"nan", -90.0f}, Case{"1e999", -90.0f}, Case{"+1e999", 10.0f}})
        EXPECT_EQ(Read(levels, c.text), Float(c.level)) << c.text;
    // Relative text keeps its sign, so no plus is needed, and the change is held to the span of
    // 100.
    EXPECT_EQ(Read(levels, "150", kRelative), Float(100.0f));
    Queue<ControlPointValue> choices;
    ASSERT_OK(levels.GetPossibleValues(20, choices));
    // The list runs from the top of the range down to its bottom and has 13 entries, fewer than
    // the 20 asked for.
    ASSERT_EQ(choices.GetNumItems(), 13u);
    EXPECT_EQ(choices[0], Float(10.0f));
    EXPECT_EQ(choices[12], Float(-90.0f));
}

TEST(DecibelNormalizers, MakeupGainReadsCutsUnlessTheTextHasAPlus)
{
    const MakeupGainDecibelStringNormalizer gain;
    // Unlike the levels above, makeup gain keeps the word for the bottom in relative mode too.
    EXPECT_EQ(Shown(gain, Float(-90.0f), kRelative), "-inf");
    EXPECT_EQ(Shown(gain, Float(12.0f)), "+12.0dB");
    struct Case
    {
        const char* text;
        float gain;
    };
    for (const Case& c : {Case{"5", -5.0f}, Case{"+5", 5.0f}, Case{"60", -60.0f}, Case{"+60", 50.0f}, Case{"I", -90.0f},
                          Case{"-200", -90.0f}, Case{"+1e999", 50.0f}})
        EXPECT_EQ(Read(gain, c.text), Float(c.gain)) << c.text;
    // 150 is more than the 140 between -90 and 50, so a relative gain is not held to the span.
    EXPECT_EQ(Read(gain, "150", kRelative), Float(150.0f));
}

TEST(DecibelNormalizers, RepetitionsAndNormalisedFloatsHaveWordsOfTheirOwn)
{
    const RepetitionsDisplayNormalizer repetitions(String("%.02f"), -1.0f, 1000.0f);
    // -1 is the bottom of the range and stands for endless repetition, so it has a word in place
    // of "-1.00".
    EXPECT_EQ(Shown(repetitions, Float(-1.0f)), "Infinite");
    EXPECT_EQ(Shown(repetitions, Float(3.0f)), "3.00");
    EXPECT_EQ(Read(repetitions, "inf"), Float(-1.0f));
    EXPECT_EQ(Read(repetitions, "2000"), Float(1000.0f));
    String text("2");
    // Typing "I" replaces the whole entry, including the 2 already there. A digit is not
    // completed, which the status tells the caller.
    EXPECT_OK(repetitions.CompleteTextEntry(text, String("I")));
    EXPECT_EQ(text, "Infinite");
    EXPECT_EQ(repetitions.CompleteTextEntry(text, String("5")), kUnimplemented);
    Queue<ControlPointValue> counts;
    ASSERT_OK(repetitions.GetPossibleValues(3, counts));
    ASSERT_EQ(counts.GetNumItems(), 3u);
    EXPECT_EQ(counts[2], Float(3.0f));

    const NormFloatStringControlPointValueNormalizer mix(String("%.2f%%"), 0.0f, 1.0f, 100.0f);
    EXPECT_EQ(Shown(mix, Float(0.5f)), "50.00%");
    // A false bool stands for the indeterminate state and is not the number 0. A true bool has no
    // meaning here and gives no value, nor does an int32.
    EXPECT_EQ(Shown(mix, Bool(false)), "indeterminate");
    EXPECT_EQ(mix.NormalizeValue(Bool(true), kNoFlags).GetType(), CPV_TYPE_UNSET);
    EXPECT_EQ(mix.NormalizeValue(Int32(1), kNoFlags).GetType(), CPV_TYPE_UNSET);
    EXPECT_EQ(Read(mix, "25"), Float(0.25f));
    EXPECT_EQ(Read(mix, "indet"), Bool(false));
    // Blank text gives no value, whereas empty text for the levels above reads as 0.
    EXPECT_EQ(Read(mix, "  ").GetType(), CPV_TYPE_UNSET);
    // 250 divided by the scale of 100 is 2.5, held at the maximum of 1.
    EXPECT_EQ(Read(mix, "250"), Float(1.0f));
}

} // namespace
} // namespace zentcommon
