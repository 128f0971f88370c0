// Properties that every text, label and map normaliser keeps: copies and archives that reproduce it, texts that read
// back as what they show, and no harm from hostile text, extreme values or the host's locale.

#include "ostrum/base/ByteWriter.h"
#include "ostrum/message/ByteBuffer.h"
#include "support/CommaLocale.h"
#include "support/NormalizerTestValues.h"
#include "support/StatusMatchers.h"
#include "support/TextPrinters.h"
#include "zentcommon/catalogue/AddressInfoStringNormalizer.h"
#include "zentcommon/catalogue/ControlPointAddressInfo.h"
#include "zentcommon/controlpoints/ControlPointKeywords.h"
#include "zentcommon/display/DecibelNormalizers.h"
#include "zentcommon/display/LabelNormalizers.h"
#include "zentcommon/display/MapNormalizers.h"
#include "zentcommon/display/StringNormalizer.h"
#include "zentcommon/display/StructuredTextNormalizers.h"
#include "zentcommon/metering/MeterGeometry.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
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
using test::PointValue;
using test::Text;

using NormalizerPointer = std::unique_ptr<IControlPointValueNormalizer>;

// One row of the table that the tests below run through. The two factories must give normalizers
// with different checksums, or restoring one's archive into the other would prove nothing.
struct Subject
{
    const char* name;
    // A factory and not an instance, so that each test, and each refused restore, starts from a
    // fresh object.
    std::function<NormalizerPointer()> make;
    /// The same class configured otherwise, to restore archives into.
    std::function<NormalizerPointer()> makeOther;
    // For rows that read back, a value need not survive exactly. It is enough that the value read
    // from its text shows that text again.
    std::vector<ControlPointValue> values;
    /// Whether every shown value reads back as a value that shows the same text.
    bool readsBack = true;
};

// T cannot be deduced and is named by the caller, while the arguments are deduced and captured by
// copy. The returned function can therefore be called repeatedly, long after the String
// temporaries passed in are gone.
template <typename T, typename... Args>
std::function<NormalizerPointer()> Maker(Args... args)
{
    return [=] { return NormalizerPointer(new T(args...)); };
}

// Gives a normalizer a data type key of 999 so that its checksum differs from a plain one. Classes
// built without arguments have no other setting here to tell the two apart, and a restore must
// replace the key to make the checksums agree.
std::function<NormalizerPointer()> Keyed(const std::function<NormalizerPointer()>& make)
{
    return [=]
    {
        NormalizerPointer normalizer = make();
        normalizer->SetDataTypeKey(999);
        return normalizer;
    };
}

/// count values from low to high, both included.
std::vector<ControlPointValue> FloatSweep(float low, float high, int count = 1001)
{
    std::vector<ControlPointValue> values;
    // The divisor is count - 1 so that the last value lands on high, which means count must be at
    // least 2. The default 1001 values from -90 to 10 lie 0.1 apart.
    for (int i = 0; i < count; ++i)
        values.push_back(Float(low + (high - low) * static_cast<float>(i) / static_cast<float>(count - 1)));
    return values;
}

std::vector<ControlPointValue> Int32Range(int32_t low, int32_t high)
{
    std::vector<ControlPointValue> values;
    // The loop ends by stepping past high, so high must be below the largest int32 or the
    // increment overflows. A low above high gives an empty list.
    for (int32_t i = low; i <= high; ++i)
        values.push_back(Int32(i));
    return values;
}

// Builds a value that holds an archived geometry with one block location, since the meter geometry
// normalizer takes its input as a message.
ControlPointValue MeterGeometryArchive()
{
    MeterGeometry geometry;
    geometry.MulticastTarget = IPAddressAndPort(IPAddress(0x100000, 0xFF12000000000000ull), 30000);
    (void)geometry.locations.Put(
        BlockAddressSet({KeywordToken("Output"), KeywordToken("Level"), 0}, {KeywordToken("Output"), 0, 3}),
        MeterDataLocation{1, 2, 3, 4, 5});
    MessageRef archive(new Message);
    EXPECT_OK(geometry.SaveToArchive(*archive));
    ControlPointValue value;
    value.SetMessage(archive);
    return value;
}

// Sets a single field before archiving, so the message differs from that of a default-constructed
// address record.
ControlPointValue AddressInfoArchive()
{
    ControlPointAddressInfo info;
    info.ValueCat = 12;
    MessageRef archive(new Message);
    EXPECT_OK(info.SaveToArchive(*archive));
    return ControlPointValue(ConstRef<Message>(archive));
}

std::vector<Subject> Subjects()
{
    // The range of -1 to 576 matches the values swept for this row, so enforcing it alters none of
    // them and the text depends on the format and offset alone. The offset also has to survive
    // cloning and archiving.
    const auto oneBased = []
    {
        auto* normalizer = new StringControlPointValueNormalizer(String("%i"), Int32(-1), Int32(576));
        normalizer->SetOffset(0, Int32(1));
        return NormalizerPointer(normalizer);
    };
    // The scale of 100 turns the swept -10 to 10 into -1000 to 1000. The 1001 values are 0.02
    // apart, or two whole percent, so "%.0f" loses nothing but float error.
    const auto percent = []
    {
        auto* normalizer = new StringControlPointValueNormalizer(String("%.0f%%"), Float(-1000.0f), Float(1000.0f));
        normalizer->SetScale(Float(100.0f));
        return NormalizerPointer(normalizer);
    };
    // Maps the unset value to empty text, so an empty text is a proper entry here and must read
    // back to something that shows as empty again.
    const auto onOff = []
    {
        auto* map = new MapControlPointValueNormalizer(false);
        EXPECT_OK(map->AddMapping(ControlPointValue(), Text("")));
        EXPECT_OK(map->AddMapping(Int32(0), Text("Off")));
        EXPECT_OK(map->AddMapping(Int32(1), Text("On")));
        return NormalizerPointer(map);
    };
    std::vector<ControlPointValue> nanos;
    // 12345 does not divide the range evenly, so the values have varied low digits. The format
    // prints whole nanoseconds and has to keep each of them.
    for (int64_t ns = 250000; ns <= 2000000; ns += 12345)
        nanos.push_back(Int64(ns));
    std::vector<ControlPointValue> dynamics;
    // The stride is 997 steps of 100000 ns, which covers the range in 51 values. Starting at
    // 200000, each one is a multiple of the step, so rounding does not move it.
    for (int64_t ns = 200000; ns <= 5000000000; ns += 100000 * 997)
        dynamics.push_back(Int64(ns));
    std::vector<ControlPointValue> tracks{Int32(-1)};
    // The track goes in the low byte and the sub-index in the byte above: sub 9 with track 5 is 9
    // * 256 + 5 = 2309. Eight subs of 64 tracks, plus the -1 above, make 513 values.
    for (int32_t sub = 0; sub < 64; sub += 9)
        for (int32_t track = 0; track < 64; ++track)
            tracks.push_back(Int32(track + sub * 256));
    // Numbers show without their alpha and read back opaque, so only opaque colours and the named ones come back.
    std::vector<ControlPointValue> colours;
    for (uint32_t i = 0; i < 300; ++i)
        colours.push_back(Int32(static_cast<int32_t>(0xFF000000u + i * 0x00010305u)));
    for (const uint32_t colour : {0x00000000u, 0xFFFF0000u, 0xFF7F7FFFu, 0xFF000000u})
        colours.push_back(Int32(static_cast<int32_t>(colour)));
    // The sweep's points are 0.1 dB apart but carry float error, so the loop below rounds each to
    // the nearest tenth.
    std::vector<ControlPointValue> levels = FloatSweep(-90.0f, 10.0f);
    for (ControlPointValue& level : levels)
        level.SetFloat(std::round(level.GetFloat() * 10.0f) / 10.0f);

    // Each row gives the name, the factory, the factory to restore into, the values and, where the
    // text cannot be read back, false. A new row needs a second factory with a different checksum.
    // The filter slopes restore into a plain map, so the archive alone has to carry all their
    // entries. Several rows share a class, and those are not expected to refuse each other's
    // archives.
    return {
        {"filter slopes", Maker<HighLowPassMapControlPointValueNormalizer>(true),
         Maker<MapControlPointValueNormalizer>(false), Int32Range(1, 12)},
        {"on/off",
         onOff,
         Keyed(Maker<MapControlPointValueNormalizer>(true)),
         {ControlPointValue(), Int32(0), Int32(1)}},
        {"one-based int32", oneBased, Maker<StringControlPointValueNormalizer>(String("%s")), Int32Range(-1, 576)},
        {"percent", percent, Maker<StringControlPointValueNormalizer>(String("%i")), FloatSweep(-10.0f, 10.0f)},
        {"two decimals", Maker<StringControlPointValueNormalizer>(String("%.2f"), Float(-10000.0f), Float(10000.0f)),
         Maker<StringControlPointValueNormalizer>(String("%i")), FloatSweep(-100.0f, 100.0f, 20001)},
        {"nanoseconds", Maker<StringControlPointValueNormalizer>(String("%llins"), Int64(250000), Int64(2000000)),
         Maker<StringControlPointValueNormalizer>(String("%i")), nanos},
        {"text",
         Maker<StringControlPointValueNormalizer>(String("%s")),
         Maker<StringControlPointValueNormalizer>(String("%i"), Int32(0), Int32(1)),
         {Text(""), Text("abc"), Text("\xC3\xA9\xFF")}},
        {"decibels", Maker<DecibelStringNormalizer>(-90.0f, 10.0f), Keyed(Maker<DecibelStringNormalizer>(-1.0f, 1.0f)),
         levels},
        {"make-up gain",
         Maker<MakeupGainDecibelStringNormalizer>(),
         Keyed(Maker<MakeupGainDecibelStringNormalizer>()),
         {Float(-90.0f), Float(-12.5f), Float(0.0f), Float(0.1f), Float(50.0f)}},
        {"repetitions", Maker<RepetitionsDisplayNormalizer>(String("%.02f"), -1.0f, 1000.0f),
         Keyed(Maker<RepetitionsDisplayNormalizer>(String("%i"), 0.0f, 1.0f)), FloatSweep(-1.0f, 1000.0f)},
        {"normalised float", Maker<NormFloatStringControlPointValueNormalizer>(String("%.2f%%"), 0.0f, 1.0f, 100.0f),
         Keyed(Maker<NormFloatStringControlPointValueNormalizer>(String("%i"), 0.0f, 5.0f, 1.0f)),
         FloatSweep(0.0f, 1.0f)},
        {"audio type", Maker<ChannelTestAudioTypeStringNormalizer>(),
         Keyed(Maker<ChannelTestAudioTypeStringNormalizer>()), Int32Range(0, 4)},
        {"channel-test category",
         Maker<ChannelTestCategoryStringNormalizer>(),
         Keyed(Maker<ChannelTestCategoryStringNormalizer>()),
         {Int32(KeywordToken("Input")), Int32(KeywordToken("Bus"))}},
        {"status", Maker<ChannelTestStatusStringNormalizer>(), Keyed(Maker<ChannelTestStatusStringNormalizer>()),
         Int32Range(0, 3)},
        {"taper", Maker<TaperTypeStringNormalizer>(), Keyed(Maker<TaperTypeStringNormalizer>()), Int32Range(0, 1)},
        {"input mode", Maker<InputModeDisplayNormalizer>(), Keyed(Maker<InputModeDisplayNormalizer>()),
         Int32Range(0, 9)},
        {"time-code hint",
         Maker<TimeCodeHintStringNormalizer>(),
         Keyed(Maker<TimeCodeHintStringNormalizer>()),
         {Int32(0), Int32(0x101), Int32(0x202), Int32(0x7777)}},
        {"track", Maker<FPRXTrackStringNormalizer>(), Keyed(Maker<FPRXTrackStringNormalizer>()), tracks},
        {"category", Maker<CategoryControlPointValueNormalizer>(), Keyed(Maker<CategoryControlPointValueNormalizer>()),
         Int32Range(KeywordToken("Input"), KeywordToken("MatrixRow"))},
        {"colour", Maker<RGBStringNormalizer>(), Keyed(Maker<RGBStringNormalizer>()), colours},
        {"point",
         Maker<PointStringNormalizer>(),
         Keyed(Maker<PointStringNormalizer>()),
         {PointValue(1.5f, -2.0f), PointValue(0.1f, 1e30f), Bool(false)}},
        {"index sequence",
         Maker<IndexSequenceStringNormalizer>(),
         Keyed(Maker<IndexSequenceStringNormalizer>()),
         {Text("1-3,7"), Text("5,4,3"), Text("")}},
        {"serial settings",
         Maker<SerialSettingsStringNormalizer>(),
         Keyed(Maker<SerialSettingsStringNormalizer>()),
         {Text("57600,7E2,S"), Text("38400,8N1,N")}},
        {"dynamics time", Maker<DynamicsTimeDisplayNormalizer>(100000, 200000),
         Maker<DynamicsTimeDisplayNormalizer>(100000, 0), dynamics},
        {"meter geometry",
         Maker<MeterGeometryDisplayNormalizer>(),
         Keyed(Maker<MeterGeometryDisplayNormalizer>()),
         {MeterGeometryArchive()},
         false},
        {"address information",
         Maker<AddressInfoStringNormalizer>(),
         Keyed(Maker<AddressInfoStringNormalizer>()),
         {AddressInfoArchive()},
         false},
    };
}

// Sends a message through its flat byte form, so that restoring depends only on what is really
// written. The buffer gets its full size before the writer is set up on it, and the writer's
// status is checked after flattening, where a wrong FlattenedSize() could show.
Message FlattenedAndBack(const Message& archive)
{
    ByteBuffer bytes;
    EXPECT_OK(bytes.SetNumBytes(archive.FlattenedSize(), false));
    ByteWriter out(bytes.GetBytes());
    archive.Flatten(out);
    EXPECT_OK(out.GetStatus());
    Message copy;
    EXPECT_OK(copy.Unflatten(bytes.GetBuffer(), bytes.GetNumBytes()));
    return copy;
}

TEST(TextNormalizerProperties, ClonesAndArchivesReproduceEveryNormalizer)
{
    const std::vector<Subject> subjects = Subjects();
    for (const Subject& subject : subjects)
    {
        SCOPED_TRACE(subject.name);
        const NormalizerPointer original = subject.make();
        // Clone() hands over a new object that the caller must delete, so it goes straight into an
        // owning pointer.
        const NormalizerPointer clone(original->Clone());
        ASSERT_NE(clone, nullptr);
        EXPECT_EQ(clone->TypeCode(), original->TypeCode());
        EXPECT_EQ(clone->CalculateChecksum(), original->CalculateChecksum());

        Message archive;
        ASSERT_OK(original->SaveToArchive(archive));
        EXPECT_EQ(archive.what, original->TypeCode());
        const Message copy = FlattenedAndBack(archive);
        const NormalizerPointer restored = subject.makeOther();
        // Guards the check after the restore: if both checksums were equal beforehand, a
        // SetFromArchive() that did nothing would pass.
        EXPECT_NE(restored->CalculateChecksum(), original->CalculateChecksum());
        ASSERT_OK(restored->SetFromArchive(copy));
        EXPECT_EQ(restored->CalculateChecksum(), original->CalculateChecksum());
        for (const ControlPointValue& value : subject.values)
        {
            // Equal checksums alone could hide a setting that the checksum leaves out, so the
            // shown texts are compared too.
            const ControlPointValue text = original->NormalizeValue(value, 0);
            EXPECT_EQ(clone->NormalizeValue(value, 0), text);
            EXPECT_EQ(restored->NormalizeValue(value, 0), text);
        }

        // Every other class refuses the archive and stays as it was.
        for (const Subject& other : subjects)
        {
            // The target is built afresh for each pairing, so an earlier restore cannot affect it.
            // Rows with the same type code are skipped because they may accept the archive.
            const NormalizerPointer target = other.make();
            if (target->TypeCode() == original->TypeCode())
                continue;
            // Taken before the attempt, because a refusal has to come before any member is
            // changed. A restore that read some fields and then failed would show up as a
            // different checksum.
            const uint32_t before = target->CalculateChecksum();
            EXPECT_EQ(target->SetFromArchive(copy), kTypeMismatch) << other.name;
            EXPECT_EQ(target->CalculateChecksum(), before) << other.name;
        }
    }
}

TEST(TextNormalizerProperties, ShownTextReadsBackAsAValueThatShowsTheSameText)
{
    for (const Subject& subject : Subjects())
    {
        if (!subject.readsBack)
            continue;
        SCOPED_TRACE(subject.name);
        const NormalizerPointer normalizer = subject.make();
        for (const ControlPointValue& value : subject.values)
        {
            const ControlPointValue text = normalizer->NormalizeValue(value, 0);
            const ControlPointValue read = normalizer->DenormalizeValue(text, 0);
            // Compares texts and not values, because showing a value drops digits. With "%.2f",
            // 0.126 shows as "0.13" and reads back as 0.13, which is a different number but shows
            // the same text.
            EXPECT_EQ(normalizer->NormalizeValue(read, 0), text) << text.GetString().View();
        }
    }
}

/// Whether `value` lies inside the range that a clamp with `flags` allows.
bool IsInsideRange(const StringControlPointValueNormalizer& normalizer, const ControlPointValue& value, uint32_t flags)
{
    // A value is inside when clamping leaves it unchanged. The flags are passed on because they
    // can change which range applies. NaN is ruled out separately, so the answer does not depend
    // on how the clamp or the comparison treats it.
    const ControlPointValue clamped = ClampValueToRange(value, normalizer.GetMinimum(), normalizer.GetMaximum(), flags);
    return clamped == value && !(value.GetType() == CPV_TYPE_FLOAT && std::isnan(value.GetFloat()));
}

std::vector<ControlPointValue> HostileTexts()
{
    std::vector<ControlPointValue> texts;
    // The list mixes empty and blank texts, non-finite and overflowing numbers, lone signs and
    // points, printf conversions, bytes that are not valid UTF-8 and fragments of words. The
    // conversions would do damage if entered text were ever used as a format string.
    for (const char* text : {"",
                             " ",
                             "nan",
                             "-nan",
                             "NaN",
                             "inf",
                             "-inf",
                             "1e999",
                             "-1e999",
                             "1e-999",
                             "123456789012345678901234567890",
                             "-123456789012345678901234567890",
                             "fps",
                             "%i%n",
                             "%s%s%n",
                             "0x1p3",
                             "1,5",
                             "-",
                             "+",
                             "--5",
                             ".",
                             "..1",
                             "\t\r\n",
                             "\xFF\xFE\x80\xC3\xA9",
                             "i\xE9n",
                             "(a)(b)",
                             "very dark ",
                             "light",
                             "99999999999,99999999999,99999999999"})
        texts.push_back(Text(text));
    // 200000 characters of empty brackets. A parser that recursed for each pair could exhaust the
    // stack, and one that rescanned the text for each pair would become very slow.
    std::string pairs;
    for (int i = 0; i < 100000; ++i)
        pairs += "()";
    texts.push_back(Text(pairs.c_str()));
    // 5000 digits exceed the range of every numeric type used here and would overrun a fixed
    // buffer sized for ordinary numbers.
    texts.push_back(Text(std::string(5000, '9').c_str()));
    return texts;
}

// Values at the limits of their types, together with types that a given normalizer does not
// expect. Each one is passed to every subject, whatever type that subject normally shows.
std::vector<ControlPointValue> ExtremeValues()
{
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    std::vector<ControlPointValue> values = {
        ControlPointValue(),
        Bool(true),
        Bool(false),
        Int32(std::numeric_limits<int32_t>::min()),
        Int32(std::numeric_limits<int32_t>::max()),
        Int32(-1),
        Int64(std::numeric_limits<int64_t>::min()),
        Int64(std::numeric_limits<int64_t>::max()),
        Int64(-1),
        Float(kInfinity),
        Float(-kInfinity),
        Float(kNaN),
        Float(std::numeric_limits<float>::max()),
        Float(-std::numeric_limits<float>::max()),
        Float(std::numeric_limits<float>::denorm_min()),
        Float(-0.0f),
        PointValue(kNaN, kInfinity),
        Text(std::string(1000, 'x').c_str()),
    };
    // A message with no fields, for normalizers that unpack messages and must cope when everything
    // they look for is absent.
    ControlPointValue emptyMessage;
    emptyMessage.SetMessage(MessageRef(new Message));
    values.push_back(emptyMessage);
    // A message whose fields are present but hold a few arbitrary bytes and a text that is no
    // address. Code that unpacks it has to check sizes and parse results before relying on them.
    MessageRef broken(new Message);
    EXPECT_OK(broken->AddData("mg_cps", 0x63736932, "\x01\x02\x03", 3));
    EXPECT_OK(broken->AddData("mg_mdl", 0x6D74646C, "\x01\x02\x03\x04\x05\x06\x07\x08", 8));
    EXPECT_OK(broken->AddString("mg_mt", String("not an address")));
    ControlPointValue brokenMessage;
    brokenMessage.SetMessage(broken);
    values.push_back(brokenMessage);
    return values;
}

// For many combinations the only requirement is that the call returns, so their results are
// dropped. Bounds are checked only for the classes that promise a range.
TEST(TextNormalizerProperties, HostileTextAndExtremeValuesDoNoHarmAndClampInsideTheRange)
{
    const std::vector<ControlPointValue> texts = HostileTexts();
    const std::vector<ControlPointValue> values = ExtremeValues();
    for (const Subject& subject : Subjects())
    {
        SCOPED_TRACE(subject.name);
        const NormalizerPointer normalizer = subject.make();
        // Both casts give null for other classes, which switches off the matching range check
        // below while the calls themselves still run.
        const auto* clamping = dynamic_cast<const StringControlPointValueNormalizer*>(normalizer.get());
        const auto* dynamics = dynamic_cast<const DynamicsTimeDisplayNormalizer*>(normalizer.get());
        // Counting from 0 to 3 covers each combination of the two lowest flag bits.
        for (uint32_t flags = 0; flags < 4; ++flags)
        {
            for (const ControlPointValue& text : texts)
            {
                const ControlPointValue read = normalizer->DenormalizeValue(text, flags);
                // Only numbers can be compared with the range. A text that reads as unset or as a
                // string is accepted here, as is any result when the range is not enforced.
                if (clamping && clamping->IsRangeEnforced() &&
                    (read.GetType() == CPV_TYPE_FLOAT || read.GetType() == CPV_TYPE_INT32 ||
                     read.GetType() == CPV_TYPE_INT64))
                {
                    EXPECT_TRUE(IsInsideRange(*clamping, read, flags))
                        << text.GetString().View().substr(0, 40) << " flags " << flags;
                }
                // Relative reads are left out because they give differences, which may rightly be
                // negative: "-1" reads as -1000000 ns, far below the minimum.
                if (dynamics && !(flags & kNormalizerFlagRelative))
                {
                    EXPECT_GE(read.GetInt64(), dynamics->GetMinimum());
                    EXPECT_LE(read.GetInt64(), DynamicsTimeDisplayNormalizer::kMaximumNanos);
                }
                (void)normalizer->NormalizeValue(text, flags);
            }
            // Values go through both directions, so DenormalizeValue() also receives inputs that
            // are not strings and must not assume that they are.
            for (const ControlPointValue& value : values)
            {
                (void)normalizer->NormalizeValue(value, flags);
                (void)normalizer->DenormalizeValue(value, flags);
            }
        }
    }
}

/// Everything the subjects show for their values and read from a few texts with points and commas.
std::vector<std::string> EveryResult()
{
    // Results are added in a fixed order, subject by subject, so two runs can be compared element
    // by element.
    std::vector<std::string> results;
    for (const Subject& subject : Subjects())
    {
        const NormalizerPointer normalizer = subject.make();
        for (const ControlPointValue& value : subject.values)
            results.push_back(std::string(normalizer->NormalizeValue(value, 0).ToString(true).View()));
        // These texts tell the locales apart. A parser that follows a decimal-comma locale stops
        // at the point in "1.5" and reads 1, and takes "2,5" as 2.5 instead of stopping at 2.
        for (const char* text : {"1.5", "2,5", "-0.25", "1e3", "3.5, 4.25"})
            results.push_back(std::string(normalizer->DenormalizeValue(Text(text), 0).ToString(true).View()));
    }
    return results;
}

TEST(TextNormalizerProperties, ResultsDoNotChangeUnderADecimalCommaLocale)
{
    // Has to be computed before the locale is switched, since it is the reference for the second
    // run.
    const std::vector<std::string> expected = EveryResult();
    std::vector<std::string> results;
    {
        // The object lives only in this inner block, so the comparison below runs after it is
        // gone. A host without such a locale skips the test, because a second run under the same
        // locale would prove nothing.
        const support::CommaLocale comma;
        if (!comma.IsActive())
            GTEST_SKIP() << "no locale with a decimal comma can be had";
        results = EveryResult();
    }
    EXPECT_EQ(results, expected);
}

} // namespace
} // namespace zentcommon
