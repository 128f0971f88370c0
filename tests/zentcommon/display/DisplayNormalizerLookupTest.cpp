/*
 * Checks the lookup that turns a data type number into a shared display normaliser: which class
 * and settings each number gets, which numbers share an instance, and that repeated lookups
 * allocate nothing. The instances are then cloned, archived and restored, and given extreme values
 * and text. AllNormalizers and HostileValues feed several of these tests, while FreshInstanceOf
 * and FieldsOf serve the archive tests. The last test changes the locale of the whole process and
 * sets it back before it compares its results.
 */
#include "zentcommon/display/DisplayNormalizerLookup.h"

#include "support/AllocationCounter.h"
#include "support/Flattened.h"
#include "support/NormalizerTestValues.h"
#include "support/StatusMatchers.h"
#include "support/TextPrinters.h"
#include "zentcommon/catalogue/AddressInfoStringNormalizer.h"
#include "zentcommon/display/DecibelNormalizers.h"
#include "zentcommon/display/DelayDisplayNormalizers.h"
#include "zentcommon/display/GainDisplayNormalizers.h"
#include "zentcommon/display/IdentifierDisplayNormalizers.h"
#include "zentcommon/display/LabelListDisplayNormalizers.h"
#include "zentcommon/display/LabelNormalizers.h"
#include "zentcommon/display/MapNormalizers.h"
#include "zentcommon/display/PanDisplayNormalizer.h"
#include "zentcommon/display/RateDisplayNormalizers.h"
#include "zentcommon/display/StringNormalizer.h"
#include "zentcommon/display/StructuredTextNormalizers.h"
#include "zentcommon/display/TimeCodeDisplayNormalizers.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace zentcommon
{
namespace
{

using test::Float;
using test::Int32;
using test::Int64;

ControlPointValue Text(const std::string& text)
{
    // A failed SetString is recorded as a test failure but does not stop the caller, which still
    // gets the value. The text passes through c_str(), so it would end at an embedded zero byte.
    ControlPointValue value;
    EXPECT_OK(value.SetString(String(text.c_str())));
    return value;
}

struct Expected
{
    uint32_t dataType;
    // The small number given to NormalizerTypeCode(), not the full type code. Several data types
    // may carry the same one, so a matching code proves the class family but not the settings; the
    // tests further down tell those apart.
    uint32_t codeNumber;
    // The argument for which MatchesDataTypeKey() must return true. It is -1 in most rows and need
    // not equal the data type where it is set: the row for 74 expects 40.
    int32_t key;
};

// Every data type that has a display normaliser; all others from 0 to 120 have none.
const std::vector<Expected> kExpected = {
    {1, 3, -1},   {3, 4, -1},    {4, 14, -1},  {5, 3, -1},    {6, 3, -1},   {7, 3, -1},    {8, 3, -1},   {9, 3, -1},
    {10, 3, -1},  {11, 11, -1},  {12, 28, -1}, {13, 22, -1},  {14, 3, -1},  {15, 58, -1},  {16, 3, -1},  {17, 13, -1},
    {18, 3, -1},  {19, 31, -1},  {20, 3, -1},  {21, 3, -1},   {22, 10, -1}, {23, 23, -1},  {24, 31, -1}, {25, 3, -1},
    {26, 25, -1}, {27, 26, -1},  {28, 30, -1}, {30, 17, 30},  {31, 4, -1},  {33, 14, -1},  {34, 21, -1}, {35, 27, -1},
    {36, 24, -1}, {37, 4, -1},   {38, 3, -1},  {40, 16, 40},  {41, 4, -1},  {43, 29, -1},  {44, 27, -1}, {47, 4, -1},
    {48, 3, -1},  {49, 3, -1},   {50, 33, -1}, {51, 32, -1},  {52, 3, -1},  {53, 3, -1},   {54, 34, -1}, {55, 4, -1},
    {57, 3, -1},  {58, 38, -1},  {60, 40, -1}, {61, 41, -1},  {62, 42, -1}, {63, 43, -1},  {64, 44, -1}, {68, 47, -1},
    {69, 48, 69}, {70, 18, -1},  {71, 49, -1}, {72, 49, -1},  {73, 50, 73}, {74, 51, 40},  {75, 52, 75}, {76, 3, -1},
    {78, 31, -1}, {79, 31, -1},  {80, 54, -1}, {81, 4, -1},   {82, 4, -1},  {83, 3, -1},   {84, 3, -1},  {85, 3, -1},
    {86, 3, -1},  {87, 31, -1},  {88, 31, -1}, {89, 55, -1},  {90, 56, -1}, {91, 3, -1},   {92, 3, -1},  {93, 57, -1},
    {94, 4, -1},  {95, 4, -1},   {96, 3, -1},  {97, 3, -1},   {98, 3, -1},  {99, 4, -1},   {100, 3, -1}, {101, 4, -1},
    {102, 3, -1}, {103, 4, -1},  {104, 3, -1}, {105, 4, -1},  {106, 3, -1}, {107, 3, -1},  {108, 3, -1}, {109, 3, -1},
    {110, 4, -1}, {111, 28, -1}, {113, 3, -1}, {114, 31, -1}, {115, 3, -1}, {116, 22, -1}, {117, 3, -1}, {118, 3, -1},
};

/// Every instance the lookup gives: by data type, and for data type 30 by each time-code format.
std::vector<NormalizerRef> AllNormalizers()
{
    // The order is part of the contract: data types ascending, then the nine formats. The
    // allocation test walks the same two loops with a running index and compares entry by entry.
    // Instances shared by several data types appear once for each of them, so the list holds
    // duplicates.
    std::vector<NormalizerRef> all;
    for (uint32_t dataType = 0; dataType <= 120; ++dataType)
        if (NormalizerRef ref = GetDisplayNormalizerForDataType(dataType, kDefaultDisplayTimeCodeFormat))
            all.push_back(ref);
    // Format 8 is the last distinct one, since higher numbers give the same instance as 8. Data
    // type 30 therefore appears ten times in all, once from the loop above and nine times here.
    for (uint32_t format = 0; format < 9; ++format)
        all.push_back(GetDisplayNormalizerForDataType(30, format));
    return all;
}

TEST(DisplayNormalizerLookup, GivesEveryDataTypeItsNormalizer)
{
    // Keyed by data type so that the loop below can also notice a number with no row. Both
    // directions are tested: a listed type must give its class, and an unlisted one must give
    // null.
    std::map<uint32_t, Expected> expected;
    for (const Expected& row : kExpected)
        expected.emplace(row.dataType, row);
    for (uint32_t dataType = 0; dataType <= 120; ++dataType)
    {
        SCOPED_TRACE(dataType);
        const NormalizerRef ref = GetDisplayNormalizerForDataType(dataType, kDefaultDisplayTimeCodeFormat);
        const auto row = expected.find(dataType);
        if (row == expected.end())
        {
            // A null result reports IsRefCounting() as true, whereas a found instance must report
            // false below. Callers that look up a shared instance thus leave its count alone.
            EXPECT_TRUE(ref.IsNull());
            EXPECT_TRUE(ref.IsRefCounting());
            continue;
        }
        // ASSERT rather than EXPECT, because the lines after it dereference the reference.
        ASSERT_FALSE(ref.IsNull());
        EXPECT_FALSE(ref.IsRefCounting());
        EXPECT_EQ(ref->TypeCode(), NormalizerTypeCode(row->second.codeNumber));
        EXPECT_TRUE(ref->MatchesDataTypeKey(row->second.key));
    }
    // Numbers far beyond the last row must also give null, up to the largest that the parameter
    // can hold.
    EXPECT_TRUE(GetDisplayNormalizerForDataType(200, 7).IsNull());
    EXPECT_TRUE(GetDisplayNormalizerForDataType(UINT32_MAX, 7).IsNull());
}

TEST(DisplayNormalizerLookup, ConfiguresEachInstanceAsItsRowSays)
{
    // A cast to a reference throws std::bad_cast when the class is wrong, which fails the test
    // without a separate check. The NormalizerRef is a temporary that ends with this statement;
    // `ms` remains usable because the lookup's references do not count and the instance is shared.
    const auto& ms = dynamic_cast<const DelayDisplayNormalizer&>(*GetDisplayNormalizerForDataType(24, 7));
    EXPECT_EQ(ms.GetUnits(), 1);
    EXPECT_TRUE(ms.ShowsUnits());
    EXPECT_FALSE(ms.IsTrim());
    const auto& trim = dynamic_cast<const DelayDisplayNormalizer&>(*GetDisplayNormalizerForDataType(114, 7));
    EXPECT_TRUE(trim.IsTrim());
    EXPECT_EQ(trim.GetMinimum(), -2000000000);
    const auto& seconds = dynamic_cast<const DelayDisplayNormalizer&>(*GetDisplayNormalizerForDataType(19, 7));
    EXPECT_EQ(seconds.GetUnits(), 0);
    EXPECT_EQ(seconds.GetMinimum(), 200000000);
    EXPECT_EQ(seconds.GetMaximum(), 10000000000);
    EXPECT_FALSE(
        dynamic_cast<const WaitFadeDisplayNormalizer&>(*GetDisplayNormalizerForDataType(17, 7)).ShowsWholeSeconds());
    EXPECT_EQ(dynamic_cast<const EQTypeDisplayNormalizer&>(*GetDisplayNormalizerForDataType(34, 7)).GetStyle(), 1);
    EXPECT_FALSE(dynamic_cast<const SampleRateDisplayNormalizer&>(*GetDisplayNormalizerForDataType(73, 7)).IsPrecise());
    const auto& mtc = dynamic_cast<const MTCDisplayNormalizer&>(*GetDisplayNormalizerForDataType(40, 7));
    EXPECT_TRUE(mtc.ShowsTime());
    EXPECT_TRUE(mtc.ShowsFormatName());
    // Data types 71 and 72 have the same class and type code, and differ here in the number of
    // segments: 3 against 2.
    const auto& paths = dynamic_cast<const AVBPathNameDisplayNormalizer&>(*GetDisplayNormalizerForDataType(71, 7));
    EXPECT_EQ(paths.GetMaxEntries(), AVBPathNameDisplayNormalizer::kNoLimit);
    EXPECT_EQ(paths.GetMaxSegments(), 3u);
    EXPECT_EQ(
        dynamic_cast<const AVBPathNameDisplayNormalizer&>(*GetDisplayNormalizerForDataType(72, 7)).GetMaxSegments(),
        2u);
    EXPECT_EQ(GetDisplayNormalizerForDataType(26, 7)->NormalizeValue(Float(26.0f), 0).GetString(), "26dBu");
    EXPECT_EQ(GetDisplayNormalizerForDataType(27, 7)->NormalizeValue(Float(16.0f), 0).GetString(), "16dB");
    // Data types 4 and 33 also share a class and a type code, so the letter is what tells them
    // apart: -0.5 is 50 percent towards the first side, shown as L50 by one and A50 by the other.
    EXPECT_EQ(GetDisplayNormalizerForDataType(4, 7)->NormalizeValue(Float(-0.5f), 0).GetString(), "L50");
    EXPECT_EQ(GetDisplayNormalizerForDataType(33, 7)->NormalizeValue(Float(-0.5f), 0).GetString(), "A50");
    // Typed numbers are clamped: -20 lies below the lower limit of -15 and comes back as -15.
    EXPECT_EQ(GetDisplayNormalizerForDataType(80, 7)->DenormalizeValue(Text("-20"), 0), Float(-15.0f));
}

TEST(DisplayNormalizerLookup, TextAndMapRowsShowAndReadAsTheirRowsSay)
{
    // Both helpers pass format 7, which has no effect here because none of the data types used
    // below is 30.
    const auto shown = [](uint32_t dataType, const ControlPointValue& value)
    { return GetDisplayNormalizerForDataType(dataType, 7)->NormalizeValue(value, 0); };
    const auto read = [](uint32_t dataType, const char* text)
    { return GetDisplayNormalizerForDataType(dataType, 7)->DenormalizeValue(Text(text), 0); };

    EXPECT_EQ(shown(3, test::Bool(true)).GetString(), "true");
    EXPECT_EQ(shown(3, test::Bool(false)).GetString(), "false");
    // An unset value has no entry in the map and shows as empty text, not as "false".
    EXPECT_EQ(shown(3, ControlPointValue()).GetString(), "");
    // Reading accepts more than showing produces: single letters, digits and either case all lead
    // to the same value, while only "true" and "false" are ever shown in the checks above.
    for (const char* word : {"T", "1", "TRUE", "t", "true"})
        EXPECT_EQ(read(3, word), test::Bool(true)) << word;
    for (const char* word : {"F", "0", "false"})
        EXPECT_EQ(read(3, word), test::Bool(false)) << word;
    // The text counts from one and the value from zero, so 0 shows as "1" and "10" reads as 9. For
    // "700" the result would be 699, which is held at the highest value, 576.
    EXPECT_EQ(shown(25, Int32(0)).GetString(), "1");
    EXPECT_EQ(read(25, "10"), Int32(9));
    EXPECT_EQ(read(25, "700"), Int32(576));
    // The value is a fraction and the text a percentage: 1.5 shows as 150%, and "20" reads as 0.2
    // even without the percent sign.
    EXPECT_EQ(shown(8, Float(1.5f)).GetString(), "150%");
    EXPECT_EQ(read(8, "20"), Float(0.2f));
    // Each step of the value adds 6 dB/Oct, so 8 gives 48 and 1 gives 6. Data type 82 has the same
    // texts but a shorter list: 6 still gives 36, while 8 has no entry and yields an unset value
    // rather than empty text.
    EXPECT_EQ(shown(81, Int32(8)).GetString(), "48 dB/Oct");
    EXPECT_EQ(shown(81, Int32(1)).GetString(), "6 dB/Oct");
    EXPECT_EQ(shown(82, Int32(8)).GetType(), CPV_TYPE_UNSET);
    EXPECT_EQ(shown(82, Int32(6)).GetString(), "36 dB/Oct");
    EXPECT_EQ(read(117, "2000"), Float(1000.0f * 1.41421356f));
    EXPECT_EQ(shown(103, Int32(0)).GetString(), "Preset 1");
    EXPECT_EQ(shown(103, Int32(149)).GetString(), "Preset 150");
    EXPECT_EQ(shown(110, Int32(8)).GetString(), "Family 9");
    EXPECT_EQ(read(95, "magenta"), Int32(4));
    // The half is not rounded up: 62.5 shows as 62, not 63.
    EXPECT_EQ(shown(7, Float(62.5f)).GetString(), "62Hz");
    EXPECT_EQ(shown(115, Int64(250000)).GetString(), "250000ns");
    EXPECT_EQ(shown(76, Float(1.5f)).GetString(), "1.500");
    EXPECT_EQ(read(76, "5000"), Float(1000.0f));
    // The comparisons from here on are between the references themselves, not between shown texts.
    // Data types 7 and 86, for example, must lead to one instance, while 99 and 101 must not,
    // although both have type code number 4.
    EXPECT_EQ(GetDisplayNormalizerForDataType(76, 7), GetThreeDecimalStringNormalizer());
    EXPECT_EQ(GetDisplayNormalizerForDataType(7, 7), GetDisplayNormalizerForDataType(86, 7));
    EXPECT_EQ(GetDisplayNormalizerForDataType(6, 7), GetDisplayNormalizerForDataType(113, 7));
    EXPECT_EQ(GetDisplayNormalizerForDataType(13, 7), GetDisplayNormalizerForDataType(116, 7));
    EXPECT_EQ(GetDisplayNormalizerForDataType(14, 7), GetDisplayNormalizerForDataType(49, 7));
    EXPECT_NE(GetDisplayNormalizerForDataType(99, 7), GetDisplayNormalizerForDataType(101, 7));
    EXPECT_NE(GetDisplayNormalizerForDataType(12, 7), GetDisplayNormalizerForDataType(111, 7));
}

TEST(DisplayNormalizerLookup, ChoosesTheTimeCodeInstanceByFormat)
{
    // Reads the format back from the chosen instance, so that the checks see the effect of the
    // argument and not just that some instance came back.
    const auto formatOf = [](uint32_t format)
    {
        return dynamic_cast<const NanosecondSMPTEDisplayNormalizer&>(*GetDisplayNormalizerForDataType(30, format))
            .GetFormat();
    };
    EXPECT_EQ(formatOf(4), 4u);
    // Formats above 8 are clamped to 8 rather than refused, so even UINT32_MAX gives a usable
    // instance.
    EXPECT_EQ(formatOf(12), 8u);
    EXPECT_EQ(formatOf(UINT32_MAX), 8u);
    EXPECT_EQ(GetDisplayNormalizerForDataType(30, 0), GetNanosecondSMPTEDisplayNormalizer(0));
    // The format is read for data type 30 alone.
    EXPECT_EQ(GetDisplayNormalizerForDataType(24, 0), GetDisplayNormalizerForDataType(24, 8));
}

TEST(DisplayNormalizerLookup, SharesRowsThatListSeveralDataTypes)
{
    // Data types 24, 78, 79, 87 and 114 all have type code number 31, so the table test cannot
    // separate them. They form two groups, 24 with 78 and 79, and 87 with 114, and the groups must
    // not be merged, since the second one is set up as a trim.
    EXPECT_EQ(GetDisplayNormalizerForDataType(24, 7), GetDisplayNormalizerForDataType(78, 7));
    EXPECT_EQ(GetDisplayNormalizerForDataType(24, 7), GetDisplayNormalizerForDataType(79, 7));
    EXPECT_EQ(GetDisplayNormalizerForDataType(87, 7), GetDisplayNormalizerForDataType(114, 7));
    EXPECT_NE(GetDisplayNormalizerForDataType(24, 7), GetDisplayNormalizerForDataType(87, 7));
    EXPECT_NE(GetDisplayNormalizerForDataType(4, 7), GetDisplayNormalizerForDataType(33, 7));
    EXPECT_NE(GetDisplayNormalizerForDataType(71, 7), GetDisplayNormalizerForDataType(72, 7));
}

TEST(DisplayNormalizerLookup, AllocatesNothingAndCountsNoInstanceAfterTheFirstCall)
{
    // This first pass must come before the counter is created, so that anything set up on first
    // use is already in place and only repeated lookups are measured. It also records which
    // instance each call must give again.
    const std::vector<NormalizerRef> all = AllNormalizers();
    std::vector<uint32_t> counts;
    for (const NormalizerRef& ref : all)
        counts.push_back(ref->GetRefCount());
    {
        // The counter lives in its own block, and its count is read before the block ends. Nothing
        // inside may allocate apart from the lookups being measured, which is why both vectors are
        // filled beforehand; the messages streamed after a check are built only when that check
        // fails.
        support::AllocationCounter allocations;
        for (int round = 0; round < 3; ++round)
        {
            size_t at = 0;
            for (uint32_t dataType = 0; dataType <= 120; ++dataType)
            {
                const NormalizerRef again = GetDisplayNormalizerForDataType(dataType, kDefaultDisplayTimeCodeFormat);
                // A null result must not advance `at`, because AllNormalizers left such data types
                // out; otherwise each later comparison would be off by one.
                if (again)
                {
                    EXPECT_EQ(again, all[at++]) << dataType;
                }
            }
            // The index carries on from the loop above, matching the order in which AllNormalizers
            // appended the formats.
            for (uint32_t format = 0; format < 9; ++format)
                EXPECT_EQ(GetDisplayNormalizerForDataType(30, format), all[at++]) << format;
        }
        EXPECT_EQ(allocations.GetCount(), 0u);
    }
    // The references in `all` were held when the counts were taken and still are, so any
    // difference would come from the three rounds of lookups.
    for (size_t i = 0; i < all.size(); ++i)
        EXPECT_EQ(all[i]->GetRefCount(), counts[i]) << i;
}

/// A fresh instance, in its default configuration, of the class with type-code number `n`; for the classes whose
/// configuration is not archived, configured as `like`.
std::unique_ptr<IControlPointValueNormalizer> FreshInstanceOf(uint32_t n,
                                                              const IControlPointValueNormalizer* like = nullptr)
{
    switch (n)
    {
        case 3: return std::make_unique<StringControlPointValueNormalizer>(String());
        // Two classes carry type code number 4, so the number alone cannot choose between them and
        // `like` decides. Without `like` the cast gives null and the plain map class is made.
        case 4:
            if (dynamic_cast<const HighLowPassMapControlPointValueNormalizer*>(like))
                return std::make_unique<HighLowPassMapControlPointValueNormalizer>(false);
            return std::make_unique<MapControlPointValueNormalizer>(true);
        case 22: return std::make_unique<PointStringNormalizer>();
        case 23: return std::make_unique<CategoryControlPointValueNormalizer>();
        case 24: return std::make_unique<FPRXTrackStringNormalizer>();
        case 27:
        {
            // Step and minimum are not restored from an archive, so they are copied from the
            // original here; otherwise the checksums compared after the restore could differ. With
            // no original, or one of another class under the same number, 1 and 0 are used.
            const auto* dynamics = dynamic_cast<const DynamicsTimeDisplayNormalizer*>(like);
            return std::make_unique<DynamicsTimeDisplayNormalizer>(dynamics ? dynamics->GetStep() : 1,
                                                                   dynamics ? dynamics->GetMinimum() : 0);
        }
        case 28: return std::make_unique<DecibelStringNormalizer>(0.0f, 1.0f);
        case 29: return std::make_unique<MakeupGainDecibelStringNormalizer>();
        case 30: return std::make_unique<RepetitionsDisplayNormalizer>(String(), 0.0f, 1.0f);
        case 32: return std::make_unique<RGBStringNormalizer>();
        case 33: return std::make_unique<AddressInfoStringNormalizer>();
        case 34: return std::make_unique<TimeCodeHintStringNormalizer>();
        case 38: return std::make_unique<SerialSettingsStringNormalizer>();
        case 40: return std::make_unique<TaperTypeStringNormalizer>();
        case 41: return std::make_unique<ChannelTestCategoryStringNormalizer>();
        case 42: return std::make_unique<IndexSequenceStringNormalizer>();
        case 43: return std::make_unique<ChannelTestAudioTypeStringNormalizer>();
        case 44: return std::make_unique<ChannelTestStatusStringNormalizer>();
        case 55: return std::make_unique<InputModeDisplayNormalizer>();
        case 57: return std::make_unique<MeterGeometryDisplayNormalizer>();
        case 58: return std::make_unique<NormFloatStringControlPointValueNormalizer>(String(), 0.0f, 1.0f, 1.0f);
        case 10: return std::make_unique<EcovaERDelayDisplayNormalizer>();
        // The same class serves 11 and 54, and the constructor's flag decides which type code the
        // instance reports. A new instance with the wrong flag would therefore not match the
        // archive.
        case 11: return std::make_unique<EQGainDisplayNormalizer>(false);
        case 13: return std::make_unique<WaitFadeDisplayNormalizer>();
        case 14: return std::make_unique<PanDisplayNormalizer>();
        case 16: return std::make_unique<MTCDisplayNormalizer>(false, false);
        case 17: return std::make_unique<NanosecondSMPTEDisplayNormalizer>();
        case 18: return std::make_unique<IndexDisplayNormalizer>();
        case 21: return std::make_unique<EQTypeDisplayNormalizer>();
        case 25: return std::make_unique<PreampGainDisplayNormalizer>();
        case 26: return std::make_unique<AnalogScaleDisplayNormalizer>();
        case 31: return std::make_unique<DelayDisplayNormalizer>();
        case 47: return std::make_unique<UDPOutputRateDisplayNormalizer>();
        case 48: return std::make_unique<MTCCountDisplayNormalizer>();
        case 49: return std::make_unique<AVBPathNameDisplayNormalizer>();
        case 50: return std::make_unique<SampleRateDisplayNormalizer>();
        case 51: return std::make_unique<AESClockSourceDisplayNormalizer>();
        case 52: return std::make_unique<CueListEntryIDChordDisplayNormalizer>();
        case 54: return std::make_unique<EQGainDisplayNormalizer>(true);
        case 56: return std::make_unique<Vexa3LocationDisplayNormalizer>();
        // A class added to the lookup needs a case here too; until then the null returned stops
        // the clone and archive test at its assertion.
        default: return nullptr;
    }
}

TEST(DisplayNormalizerLookup, EveryInstanceSurvivesCloneAndArchive)
{
    for (const NormalizerRef& ref : AllNormalizers())
    {
        // Type codes are consecutive from NormalizerTypeCode(0), so the difference gives back the
        // small number used in kExpected and in FreshInstanceOf.
        const uint32_t n = ref->TypeCode() - NormalizerTypeCode(0);
        SCOPED_TRACE(n);
        const NormalizerRef clone(ref->Clone());
        ASSERT_TRUE(clone);
        // Through a dereferenced pointer to a polymorphic class, typeid gives the dynamic type.
        // This catches a subclass whose clone is made as its base class, which an equal type code
        // would not show.
        EXPECT_EQ(typeid(*clone), typeid(*ref));
        EXPECT_EQ(clone->CalculateChecksum(), ref->CalculateChecksum());

        Message archive;
        ASSERT_OK(ref->SaveToArchive(archive));
        EXPECT_EQ(archive.what, ref->TypeCode());
        const Message restored = support::Reflattened(archive);
        // The original goes along as `like`, to supply the class and the settings that the archive
        // does not hold.
        std::unique_ptr<IControlPointValueNormalizer> fresh = FreshInstanceOf(n, ref.GetItemPointer());
        ASSERT_NE(fresh, nullptr);
        ASSERT_OK(fresh->SetFromArchive(restored));
        EXPECT_EQ(fresh->CalculateChecksum(), ref->CalculateChecksum());

        // Another class refuses the archive and stays as it was.
        std::unique_ptr<IControlPointValueNormalizer> other = FreshInstanceOf(n == 31 ? 14 : 31);
        // The other instance is a delay normaliser (31), or a pan normaliser (14) when the archive
        // is itself from number 31, so the type codes always differ. Equal checksums before and
        // after show that the refusal came before any field was changed.
        const uint32_t before = other->CalculateChecksum();
        EXPECT_EQ(other->SetFromArchive(restored), kTypeMismatch);
        EXPECT_EQ(other->CalculateChecksum(), before);
    }
}

/// The names and types of an archive's fields, in order, with their first values as text.
std::vector<std::string> FieldsOf(const Message& archive)
{
    // The result follows the order of this fixed list of names, not that of the archive. A field
    // under a name not listed would go unnoticed here, so the calling test also compares the
    // number of names.
    std::vector<std::string> fields;
    for (const char* name : {"_dtk", "pd_p", "sdn_b", "ssm_f", "id_pf", "eqt_v", "ap_mc", "ap_ms", "dd_max", "dd_min",
                             "dd_trm", "dd_u", "dd_s"})
    {
        const String field(name);
        // A name may hold several values, and each becomes an entry of its own: the two flags of
        // the MTC normaliser come out as "sdn_b=true" and "sdn_b=false".
        for (uint32_t i = 0; i < archive.GetNumValuesInName(field); ++i)
        {
            int32_t int32 = 0;
            int64_t int64 = 0;
            bool flag = false;
            const String* text = nullptr;
            // The lookups below are tried one type after another until one succeeds. The suffix
            // "L" keeps a 64-bit field distinct from a 32-bit one with the same number, and a
            // value of none of the four types leaves this empty, giving "name=".
            std::string value;
            if (!archive.FindInt32(field, i, int32).IsError())
                value = std::to_string(int32);
            else if (!archive.FindInt64(field, i, int64).IsError())
                value = std::to_string(int64) + "L";
            else if (!archive.FindBool(field, i, flag).IsError())
                value = flag ? "true" : "false";
            else if (!archive.FindString(field, i, text).IsError())
                value = "'" + std::string(text->View()) + "'";
            fields.push_back(std::string(name) + "=" + value);
        }
    }
    return fields;
}

TEST(DisplayNormalizerLookup, ArchivesHoldTheFieldsOfEachFamily)
{
    // Settings equal to their default are left out of the archive, so the expected lists show
    // which ones are defaults. For the SMPTE normaliser, format 4 is written as "ssm_f=4" while
    // format 7 leaves only the key, and a delay normaliser with units 1 and no trim writes nothing
    // at all.
    const struct
    {
        NormalizerRef normalizer;
        std::vector<std::string> fields;
    } cases[] = {
        {GetDelayDisplayNormalizer(1, true, false), {}},
        {GetSecondsDelayDisplayNormalizer(), {"dd_max=10000000000L", "dd_min=200000000L", "dd_u=0", "dd_s=false"}},
        {GetDelayDisplayNormalizer(6, true, true), {"dd_min=-2000000000L", "dd_trm=true", "dd_u=6"}},
        {GetLRPanDisplayNormalizer(), {"pd_p=true"}},
        {GetABPanDisplayNormalizer(), {}},
        {GetMTCDisplayNormalizer(true, false), {"_dtk=40", "sdn_b=true", "sdn_b=false"}},
        {GetNanosecondSMPTEDisplayNormalizer(4), {"_dtk=30", "ssm_f=4"}},
        {GetNanosecondSMPTEDisplayNormalizer(7), {"_dtk=30"}},
        {NormalizerRef(new IndexDisplayNormalizer(String("Ch "))), {"id_pf='Ch '"}},
        {GetEQTypeDisplayNormalizer(1), {"eqt_v=1"}},
        {GetAVBPathNameDisplayNormalizer(AVBPathNameDisplayNormalizer::kNoLimit), {"ap_ms=2"}},
        {GetAVBPathNameDisplayNormalizer(4), {"ap_mc=4", "ap_ms=2"}},
        {GetSampleRateDisplayNormalizer(true), {"_dtk=73"}},
        {GetEQGainDisplayNormalizer(true), {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.normalizer->TypeCode() - NormalizerTypeCode(0));
        Message archive;
        ASSERT_OK(c.normalizer->SaveToArchive(archive));
        EXPECT_EQ(archive.what, c.normalizer->TypeCode());
        EXPECT_EQ(FieldsOf(archive), c.fields);
        // A set, because a repeated field is one name: the three entries of the MTC case have two
        // names. Comparing the counts then proves that the archive has no field that FieldsOf does
        // not know.
        std::set<std::string> names;
        for (const std::string& field : c.fields)
            names.insert(field.substr(0, field.find('=')));
        EXPECT_EQ(archive.GetNumNames(), names.size());
    }
}

TEST(DisplayNormalizerLookup, RestoresMissingAndHostileFieldsSafely)
{
    // A format outside 0 to 8 restores as 0 and shows that format's text.
    for (const int32_t stored : {99, 9, -5, std::numeric_limits<int32_t>::min()})
    {
        Message archive(NormalizerTypeCode(17));
        ASSERT_OK(archive.AddInt32(String("ssm_f"), stored));
        // Starts from format 3, so that a result of 0 must come from the restore and cannot be
        // left over from the constructor.
        NanosecondSMPTEDisplayNormalizer restored(3);
        ASSERT_OK(restored.SetFromArchive(archive));
        EXPECT_EQ(restored.GetFormat(), 0u) << stored;
        EXPECT_EQ(restored.NormalizeValue(Int64(1500000000), 0).GetString(), "00:00:00.00000");
        EXPECT_EQ(restored.DenormalizeValue(Text("1:2:3"), 0), Int64(0));
        EXPECT_EQ(restored.CalculateChecksum(), NormalizerTypeCode(17) - 1);
    }

    // Missing fields take their defaults.
    const struct
    {
        // Built with settings that differ from the defaults, so that any setting the restore fails
        // to reset shows up in the checksum.
        std::unique_ptr<IControlPointValueNormalizer> target;
        std::unique_ptr<IControlPointValueNormalizer> defaults;
    } cases[] = {
        {std::make_unique<DelayDisplayNormalizer>(4, false, true, -7, 9), std::make_unique<DelayDisplayNormalizer>()},
        {std::make_unique<PanDisplayNormalizer>(true), std::make_unique<PanDisplayNormalizer>(false)},
        {std::make_unique<MTCDisplayNormalizer>(false, false), std::make_unique<MTCDisplayNormalizer>(true, true)},
        {std::make_unique<NanosecondSMPTEDisplayNormalizer>(2), std::make_unique<NanosecondSMPTEDisplayNormalizer>(7)},
        {std::make_unique<EQTypeDisplayNormalizer>(2), std::make_unique<EQTypeDisplayNormalizer>(0)},
        {std::make_unique<AVBPathNameDisplayNormalizer>(1, 2), std::make_unique<AVBPathNameDisplayNormalizer>()},
    };
    for (const auto& c : cases)
    {
        Message bare(c.target->TypeCode());
        ASSERT_OK(c.target->SetFromArchive(bare));
        // The bare archive has no data type key, so the restored target ends without one. A newly
        // built instance may have its own key, which is removed here so that the checksums differ
        // only if a setting does.
        c.defaults->SetDataTypeKey(kNoDataTypeKey);
        EXPECT_EQ(c.target->CalculateChecksum(), c.defaults->CalculateChecksum()) << c.target->TypeCode();
    }

    // Units from an archive that no unit has show nothing and read nothing.
    Message units(NormalizerTypeCode(31));
    ASSERT_OK(units.AddInt32(String("dd_u"), 77));
    DelayDisplayNormalizer odd;
    ASSERT_OK(odd.SetFromArchive(units));
    EXPECT_EQ(odd.NormalizeValue(Int64(5), 0).GetString(), "");
    EXPECT_EQ(odd.DenormalizeValue(Text("5"), 0), Int64(0));
    // A style that does not exist behaves in the same spirit when set through the constructor: a
    // known name reads as -1, and showing a value gives an unset result.
    EXPECT_EQ(EQTypeDisplayNormalizer(99).DenormalizeValue(Text("Notch"), 0), Int32(-1));
    EXPECT_EQ(EQTypeDisplayNormalizer(99).NormalizeValue(Int32(7), 0).GetType(), CPV_TYPE_UNSET);
}

/// Values of every type, with the extremes of each.
std::vector<ControlPointValue> HostileValues()
{
    // The order does not matter to the tests that use this list. What counts is that each
    // normaliser gets types it was not made for as well as the limits of its own.
    std::vector<ControlPointValue> values = {ControlPointValue(), test::Bool(true), test::Bool(false)};
    for (const float f :
         {0.0f, -0.0f, 1.0f, -1.0f, std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(),
          std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
          std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::denorm_min()})
        values.push_back(Float(f));
    for (const int32_t i : {0, 1, -1, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()})
        values.push_back(Int32(i));
    // The ends of the range are where plain arithmetic breaks: negating the minimum or adding one
    // to the maximum overflows, and the values next to the maximum cannot be held exactly in a
    // double.
    for (const int64_t i : {int64_t{0}, int64_t{-1}, std::numeric_limits<int64_t>::min(),
                            std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::max() - 1})
        values.push_back(Int64(i));
    ControlPointValue point;
    point.SetPoint(1.0f, 2.0f);
    values.push_back(point);

    std::string pairs;
    for (int i = 0; i < 100000; ++i)
        pairs += "()";
    // The bytes 128 to 255, which are negative where char is signed and in this order do not form
    // valid UTF-8.
    std::string high;
    for (int c = 128; c < 256; ++c)
        high += static_cast<char>(c);
    // Some of these look like numbers only to certain parsers: "0x1p3" is a hexadecimal float
    // worth 8 to strtod, "1e999" is beyond the range of a double, and "1,5" depends on the locale.
    // The long runs of one character or bracket would expose a parser that recurses for each
    // character or takes quadratic time.
    for (const std::string& text : {std::string(),
                                    std::string("nan"),
                                    std::string("-nan"),
                                    std::string("inf"),
                                    std::string("-inf"),
                                    std::string("1e999"),
                                    std::string("-1e999"),
                                    std::string("999999999999999999999999999999"),
                                    std::string("-999999999999999999999999999999"),
                                    std::string("fps"),
                                    std::string("30fps drop frame"),
                                    std::string("0x1p3"),
                                    std::string("1,5"),
                                    high,
                                    pairs,
                                    pairs + "1:2:3",
                                    std::string(100000, ':'),
                                    std::string(100000, '.'),
                                    std::string(100000, 'C') + "5",
                                    std::string(100000, ',') + "a.b",
                                    "(" + std::string(100000, '(') + ")",
                                    std::string(100000, '9')})
        values.push_back(Text(text));
    return values;
}

TEST(DisplayNormalizerLookup, TakesHostileValuesAndTextWithEveryFlag)
{
    const std::vector<ControlPointValue> hostile = HostileValues();
    // Keys that may begin or continue a number, together with an empty one, a letter and a
    // character of two bytes in UTF-8.
    const String keys[] = {String(""),         String("."), String("-"), String("+"),
                           String("\xC3\xA9"), String("C"), String("9")};
    for (const NormalizerRef& ref : AllNormalizers())
    {
        SCOPED_TRACE(ref->TypeCode() - NormalizerTypeCode(0));
        // Flags 0 to 3 cover each combination of the two lowest bits.
        for (uint32_t flags = 0; flags < 4; ++flags)
        {
            for (const ControlPointValue& value : hostile)
            {
                const ControlPointValue shown = ref->NormalizeValue(value, flags);
                const ControlPointValue parsed = ref->DenormalizeValue(value, flags);
                // The one result that is checked: a float that was read must not be NaN, even from
                // "nan" or a NaN value. Elsewhere in this loop it is enough that the call returns.
                // Whatever was shown is also read back, since a normaliser's own output is input
                // it will meet.
                EXPECT_FALSE(parsed.GetType() == CPV_TYPE_FLOAT && std::isnan(parsed.GetFloat()));
                (void)ref->DenormalizeValue(shown, flags);
            }
        }
        for (const String& key : keys)
        {
            // A fresh copy for each key, so that an edit made for one key cannot carry over to the
            // next.
            String text("1.5");
            (void)ref->CompleteTextEntry(text, key);
        }
        for (const ControlPointValue& value : hostile)
        {
            for (const char* key : {".", "5"})
            {
                String edited = value.GetString();
                (void)ref->CompleteTextEntry(edited, String(key));
            }
        }
        Queue<ControlPointValue> offered;
        (void)ref->GetPossibleValues(UINT32_MAX, offered);
    }
}

TEST(DisplayNormalizerLookup, ClampsEveryTypedNumberIntoItsRange)
{
    // The limits are doubles so that one table serves both float and integer results; each integer
    // limit here, up to 10000000000, is held exactly. Data type 80, for example, must return
    // something from -15 to 15 for any hostile value it accepts.
    const struct
    {
        uint32_t dataType;
        double minimum;
        double maximum;
    } ranges[] = {
        {4, -1, 1},         {11, -18, 18}, {17, 0, 999990}, {19, 200000000, 10000000000},
        {22, 0, 682656250}, {24, 0, 2e9},  {26, 10, 65},    {27, 16, 26},
        {33, -1, 1},        {70, -1, 31},  {80, -15, 15},   {87, -2e9, 2e9},
    };
    for (const auto& range : ranges)
    {
        SCOPED_TRACE(range.dataType);
        const NormalizerRef ref = GetDisplayNormalizerForDataType(range.dataType, 7);
        for (const ControlPointValue& value : HostileValues())
        {
            const ControlPointValue parsed = ref->DenormalizeValue(value, 0);
            // An unset result means that the value was refused, so there is no number to compare
            // with the range.
            if (parsed.GetType() == CPV_TYPE_UNSET)
                continue;
            const double number = test::AsNumber(parsed);
            // A NaN would fail here as well, since every ordered comparison with it is false.
            EXPECT_GE(number, range.minimum) << value.ToString().GetCharacters();
            EXPECT_LE(number, range.maximum) << value.ToString().GetCharacters();
        }
    }
}

TEST(DisplayNormalizerLookup, IgnoresTheProcessLocale)
{
    // Locale names differ between platforms, so several spellings are tried. setlocale returns
    // null and changes nothing when a name is not installed, and the loop stops at the first that
    // works.
    const char* const commaLocales[] = {"de_DE.UTF-8", "de_DE", "German", "fr_FR.UTF-8", "French"};
    const char* chosen = nullptr;
    for (const char* name : commaLocales)
        if ((chosen = std::setlocale(LC_ALL, name)) != nullptr)
            break;
    // Skipping here leaves nothing to undo, because no attempt succeeded in changing the locale.
    if (!chosen)
        GTEST_SKIP() << "no locale with a decimal comma";
    const NormalizerRef gain = GetDisplayNormalizerForDataType(11, 7);
    // Copied into a std::string because the view points into a temporary that ends with this
    // statement, while the text is compared only later.
    const std::string shown(gain->NormalizeValue(Float(2.5f), 0).GetString().View());
    const ControlPointValue parsed = gain->DenormalizeValue(Text("+1.5"), 0);
    const std::string fade(GetDisplayNormalizerForDataType(17, 7)->NormalizeValue(Int32(2500), 0).GetString().View());
    // Restored before the checks, so that neither the comparisons nor later tests run with the
    // comma locale. "C" is the locale in which a program starts.
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(shown, "+2.5");
    EXPECT_EQ(parsed, Float(1.5f));
    EXPECT_EQ(fade, "2.50");
}

} // namespace
} // namespace zentcommon
