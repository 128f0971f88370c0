/*
 * Checks the address records and the default values they point to. Records are built by
 * constructor, by catalogue lookup or from an archive message, and then compared by field, by text
 * and by archived bytes. The central rule is who owns DefaultVal: a record built with its
 * category's default, or taken from the catalogue, points at a shared value, while a record
 * restored from an archive owns a copy and must duplicate it when copied. The default value tests
 * check that sharing by comparing addresses, and count the log lines that direct requests cause.
 */
#include "zentcommon/catalogue/ControlPointAddressInfo.h"

#include "InfoPrinting.h"
#include "ostrum/base/FourCC.h"
#include "ostrum/log/LogCallback.h"
#include "ostrum/message/ByteBuffer.h"
#include "ostrum/message/TypeCodes.h"
#include "support/Bytes.h"
#include "support/LogCallRecorder.h"
#include "support/StatusMatchers.h"
#include "zentcommon/catalogue/AddressInfoCatalogue.h"
#include "zentcommon/catalogue/DefaultValues.h"
#include "zentcommon/controlpoints/ControlPointValue.h"
#include "zentcommon/controlpoints/ValueList.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace zentcommon
{
namespace
{

using namespace default_values;

TEST(ControlPointAddressInfo, DefaultRecordIsTheUnknownAddress)
{
    // A fresh record is not all zeros: setP, synP and both isolation tokens have values of their
    // own, and DefaultVal points at the shared unset value, which the record must not delete.
    const ControlPointAddressInfo info;
    EXPECT_EQ(info.WinType, 0u);
    EXPECT_EQ(info.setP, 3);
    EXPECT_EQ(info.synP, 38);
    EXPECT_EQ(info.Flags.GetFirstWord(), 0u);
    EXPECT_EQ(info.IsolateCat[0], TokenFromCode(0x8003));
    EXPECT_EQ(info.IsolateCat[1], TokenFromCode(0x8003));
    EXPECT_EQ(info.IsolateIdx, 0);
    EXPECT_EQ(info.NumTokens, 0);
    EXPECT_EQ(info.ValueCat, 0);
    EXPECT_EQ(info.DefaultVal, &GetUnsetControlPointValue());
    EXPECT_FALSE(info.ownsDefaultVal);
}

TEST(ControlPointAddressInfo, ConstructorTakesTheCategoryBeforeTheTokenCount)
{
    // The last three numbers are the isolation index 4, the category 15 and the token count 5.
    // Category and count are both plain integers, so swapping them would compile; the different
    // values make a swap show.
    const ControlPointAddressInfo info(FourCC("qnw2"), 1, 10, {1, 6}, KeywordToken("MatrixRow"), KeywordToken("Output"),
                                       4, 15, 5, Float(2.5f));
    EXPECT_EQ(info.ValueCat, 15);
    EXPECT_EQ(info.NumTokens, 5);
    EXPECT_EQ(info.IsolateIdx, 4);
    EXPECT_EQ(info.IsolateCat[1], KeywordToken("Output"));
    EXPECT_TRUE(info.IsFlagSet(CP_FLAG_METERED));
    EXPECT_TRUE(info.IsFlagSet(CP_FLAG_MASTERABLE));
    EXPECT_FALSE(info.IsFlagSet(CP_FLAG_MASTER_FULL_COUNT));
}

TEST(ControlPointAddressInfo, FlagsAreNineteenBitsOfOneWord)
{
    // The word has bit n set for flag n: flags 12 and 1 give 0x1000 + 0x2 = 0x1002, and flags 16
    // and 0 give 0x10001. A word from outside is cut to bits 0 to 18, so all ones become 0x7FFFF.
    EXPECT_EQ((CPFlags{CP_FLAG_MASTER_FULL_COUNT, CP_FLAG_METERED}).GetFirstWord(), 0x1002u);
    EXPECT_EQ(WithFlag(CPFlags{16}, 0).GetFirstWord(), 0x10001u);
    EXPECT_EQ(CPFlagsFromWord(0xFFFFFFFF).GetFirstWord(), 0x7FFFFu);
    EXPECT_TRUE(CPFlagsFromWord(0xFFFFFFFF).IsBitSet(18));
    // Bit 18 is the last one, so asking for bit 19 must end the process; gtest runs this statement
    // in a child process.
    EXPECT_DEATH((void)CPFlags{}.IsBitSet(19), "");
}

TEST(ControlPointAddressInfo, IsNotReadFromText)
{
    ControlPointAddressInfo info;
    // A category other than the default and other than the 3 in the text shows both a reset and a
    // partial read.
    info.ValueCat = 12;
    const ControlPointAddressInfo before = info;
    EXPECT_EQ(info.SetFromString("ValueCat=3"), kUnimplemented);
    EXPECT_EQ(info, before);
}

TEST(DefaultValueData, EachCategoryHasItsDefault)
{
    using Kind = DefaultValueData::Kind;
    // Unset and SharedUnset are different kinds: the first resolves to an unset value of the
    // category's own, the second to the one shared object. PerPoint marks categories whose default
    // depends on the control point. Numbers outside the table, such as 200 and -1, must answer
    // kSharedUnset and not fail.
    const std::pair<int32_t, DefaultValueData> cases[] = {
        {3, Bool(false)},
        {116, Bool(false)},
        {34, Int32(8)},
        {23, Int32(-32765)},
        {19, Int64(2000000000)},
        {83, Float(62.5f)},
        {12, Float(-90.0f)},
        {16, Text("")},
        {58, Text("38400,8N1,N")},
        {56, {Kind::ZeroAddress}},
        {93, {Kind::NullMessage}},
        {45, {Kind::NullGeometry}},
        {112, {Kind::DefaultTimeBase}},
        {0, {Kind::Unset}},
        {29, {Kind::Unset}},
        {7, {Kind::PerPoint}},
        {35, {Kind::PerPoint}},
        {2, kSharedUnset},
        {96, kSharedUnset},
        {102, kSharedUnset},
        {119, kSharedUnset},
        {200, kSharedUnset},
        {-1, kSharedUnset},
    };
    for (const auto& [category, expected] : cases)
        EXPECT_EQ(GetDefaultDataForCategory(category), expected) << category;
}

/// Readers use `text` as a C string whatever the kind, so no category may leave it null.
TEST(DefaultValueData, EveryCategoryHasAText)
{
    // Runs from one below the first category to kNumCategories itself, so both ends are
    // overstepped. The cast keeps the comparison signed; in an unsigned one, -1 would count as a
    // huge number and the loop would not run at all.
    for (int32_t category = -1; category <= static_cast<int32_t>(kNumCategories); ++category)
    {
        const DefaultValueData data = GetDefaultDataForCategory(category);
        ASSERT_NE(data.text, nullptr) << category;
        if (data.kind != DefaultValueData::Kind::String)
        {
            EXPECT_STREQ(data.text, "") << category;
        }
    }
}

TEST(DefaultValueData, PackThreeFieldsLetsTheMiddleFieldReachTheTopOne)
{
    EXPECT_EQ(PackThreeFields(2, 20, 250), (uint64_t{2} << 60) + (uint64_t{20} << 30) + 250);
    // The fields are shifted by 60, 30 and 0 and not masked. Bit 30 of the middle field therefore
    // lands on 30 + 30 = 60, the lowest bit of the top field, and of the top field only its low
    // four bits fit into the word.
    EXPECT_EQ(PackThreeFields(0, 1u << 30, 0), uint64_t{1} << 60);
    EXPECT_EQ(PackThreeFields(0xFFFFFFFF, 0, 0), uint64_t{0xF} << 60);
}

using support::Bytes;
using support::Hex;

// A record whose fields all differ from the default record's.
ControlPointAddressInfo Distinct(int32_t valueCat, const DefaultValueData& defaultValue)
{
    // Flag bits 1, 6 and 18 make the word 0x40042, which the archive and text tests expect. If
    // defaultValue is the category's own default, the record points at the shared value.
    return {FourCC("qnw2"),
            1,
            10,
            {CP_FLAG_METERED, CP_FLAG_MASTERABLE, 18},
            KeywordToken("MatrixRow"),
            KeywordToken("Output"),
            4,
            valueCat,
            5,
            defaultValue};
}

std::vector<std::tuple<std::string, uint32_t, uint32_t>> FieldsOf(const Message& archive)
{
    std::vector<std::tuple<std::string, uint32_t, uint32_t>> fields;
    // Fields are taken in the order the message iterates them, so comparing the result with a list
    // checks the order as well as names, types and counts.
    for (MessageFieldIterator field = archive.GetFieldNameIterator(); field.HasData(); field.Advance())
        fields.emplace_back(field.GetFieldName().GetCharacters(), archive.GetFieldTypeCode(field.GetFieldName(), 0),
                            archive.GetNumValuesInName(field.GetFieldName()));
    return fields;
}

Bytes ValuesField(const Message& archive)
{
    Ref<ByteBuffer> buffer;
    // A missing field fails the expectation but still returns, with an empty byte list, so the
    // caller's comparison fails too and nothing reads through a null buffer.
    EXPECT_OK(archive.FindFlattenable(String("i_vals"), 0, buffer));
    return buffer ? Bytes(buffer->GetBuffer(), buffer->GetBuffer() + buffer->GetNumBytes()) : Bytes();
}

TEST(ControlPointAddressInfoArchive, WritesExactlyItsFieldsInOrder)
{
    // The message starts with a code of its own, because saving must add fields and leave that
    // code alone.
    Message archive(FourCC("keep"));
    ASSERT_OK(Distinct(16, Text("*")).SaveToArchive(archive));
    EXPECT_EQ(archive.what, FourCC("keep"));
    const std::vector<std::tuple<std::string, uint32_t, uint32_t>> expected = {
        {"i_win", kInt32TypeCode, 1}, {"i_setp", kInt32TypeCode, 1}, {"i_synp", kInt32TypeCode, 1},
        {"i_vc", kInt32TypeCode, 1},  {"i_flag", kInt32TypeCode, 1}, {"i_icat", kInt16TypeCode, 2},
        {"i_iidx", kInt8TypeCode, 1}, {"i_nt", kInt8TypeCode, 1},    {"i_vals", kRawDataTypeCode, 1},
    };
    EXPECT_EQ(FieldsOf(archive), expected);

    int32_t number = 0;
    ASSERT_OK(archive.FindInt32(String("i_win"), 0, number));
    EXPECT_EQ(static_cast<uint32_t>(number), FourCC("qnw2"));
    ASSERT_OK(archive.FindInt32(String("i_flag"), 0, number));
    EXPECT_EQ(number, 0x40042);
    int16_t token = 0;
    ASSERT_OK(archive.FindInt16(String("i_icat"), 1, token));
    EXPECT_EQ(token, KeywordToken("Output"));

    // Category 16 has no normaliser: the default alone.
    EXPECT_EQ(ValuesField(archive), Hex("01 00 00 00  24 '*' 00"));

    // Category 15 has one: the default, then the minimum and maximum.
    Message withRange;
    ASSERT_OK(Distinct(15, Float(2.5f)).SaveToArchive(withRange));
    // The field begins with a little-endian count, here 3, followed by that many values, each a
    // type byte and its data. The float 2.5 is 0x40200000 and so appears as 00 00 20 40; the range
    // 0 to 1 follows it.
    EXPECT_EQ(ValuesField(withRange), Hex("03 00 00 00  22 00 00 20 40  22 00 00 00 00  22 00 00 80 3F"));
}

TEST(ControlPointAddressInfoArchive, RestoresEveryFieldAndOwnsACopyOfTheDefault)
{
    // The four records cover a text default, a category with a range, a default taken from the
    // category and the untouched default record.
    for (const auto& original : {Distinct(16, Text("a longer default")), Distinct(15, Float(2.5f)),
                                 Distinct(112, kOfCategory), ControlPointAddressInfo()})
    {
        Message archive;
        ASSERT_OK(original.SaveToArchive(archive));
        ControlPointAddressInfo restored;
        ASSERT_OK(restored.SetFromArchive(archive));
        EXPECT_EQ(restored.WinType, original.WinType);
        EXPECT_EQ(restored.setP, original.setP);
        EXPECT_EQ(restored.synP, original.synP);
        EXPECT_EQ(restored.Flags, original.Flags);
        EXPECT_EQ(restored.IsolateCat, original.IsolateCat);
        EXPECT_EQ(restored.IsolateIdx, original.IsolateIdx);
        EXPECT_EQ(restored.NumTokens, original.NumTokens);
        EXPECT_EQ(restored.ValueCat, original.ValueCat);
        EXPECT_TRUE(restored.ownsDefaultVal);
        ASSERT_NE(restored.DefaultVal, nullptr);
        // The restored record must have its own object even where the original pointed at a shared
        // one. The addresses therefore differ, and the contents are compared as text.
        EXPECT_NE(restored.DefaultVal, original.DefaultVal);
        EXPECT_EQ(restored.DefaultVal->ToString(), original.DefaultVal->ToString());
        EXPECT_EQ(restored.ToString(), original.ToString());

        Message again;
        ASSERT_OK(restored.SaveToArchive(again));
        EXPECT_EQ(again.CalculateChecksum(), archive.CalculateChecksum());
        EXPECT_EQ(ValuesField(again), ValuesField(archive));

        // Copies own copies of their own, so each may go first.
        auto* copy = new ControlPointAddressInfo(restored);
        ControlPointAddressInfo assigned;
        assigned = *copy;
        EXPECT_NE(copy->DefaultVal, restored.DefaultVal);
        EXPECT_EQ(*copy, restored);
        // With the middle record gone, the assigned one must still be readable; a copied pointer
        // would now dangle.
        delete copy;
        EXPECT_EQ(assigned, restored);
        EXPECT_EQ(assigned.ToString(), original.ToString());
    }
}

TEST(ControlPointAddressInfoArchive, MissingOrMistypedFieldsReadAsZero)
{
    // Starting from a filled record proves that absent fields are overwritten with zero and do not
    // keep their former values.
    ControlPointAddressInfo info = Distinct(16, Text("x"));
    Message empty;
    ASSERT_OK(info.SetFromArchive(empty));
    EXPECT_EQ(info.WinType, 0u);
    EXPECT_EQ(info.setP, 0);
    EXPECT_EQ(info.synP, 0);
    EXPECT_EQ(info.IsolateCat, (std::array<int16_t, 2>{0, 0}));
    EXPECT_EQ(info.NumTokens, 0);
    // Without i_vals the record has no default at all, unlike a newly built one, which points at
    // the shared unset value. Code that reads DefaultVal must therefore allow for null.
    EXPECT_EQ(info.DefaultVal, nullptr);
    EXPECT_FALSE(info.ownsDefaultVal);
    EXPECT_EQ(info.ToString(), "(WinType=0 ValueCat=0 NumTokens=0 Flags=[00 00 00] IsolateCat= IsolateIdx=0 "
                               "DefaultVal=[None] setP=0 synP=0)");

    Message odd;
    ASSERT_OK(odd.AddInt32(String("i_flag"), -1));
    ASSERT_OK(odd.AddString(String("i_win"), String("not a number")));
    ASSERT_OK(odd.AddInt16(String("i_icat"), 7));
    // The count promises two values, but after the first, an integer 5, only one stray byte is
    // left. Reading has to stop there and keep the 5 as the default; the minimum and maximum are
    // not needed for that.
    ASSERT_OK(odd.AddData(String("i_vals"), kRawDataTypeCode, Hex("02 00 00 00 23 05 00 00 00 FF").data(), 10));
    ASSERT_OK(info.SetFromArchive(odd));
    EXPECT_EQ(info.Flags.GetFirstWord(), 0x7FFFFu);
    EXPECT_EQ(info.WinType, 0u);
    EXPECT_EQ(info.IsolateCat, (std::array<int16_t, 2>{7, 0}));
    // The list is cut short, but the value read before the fault counts.
    ASSERT_NE(info.DefaultVal, nullptr);
    EXPECT_EQ(info.DefaultVal->GetInt32(), 5);
}

TEST(ControlPointAddressInfo, PrintsFlagsIsolationDefaultAndRange)
{
    EXPECT_EQ(ControlPointAddressInfo().ToString(), "(WinType=0 ValueCat=0 NumTokens=0 Flags=[00 00 00] "
                                                    "IsolateCat=Unknown IsolateIdx=0 DefaultVal=[unset] setP=3 "
                                                    "synP=38)");
    ControlPointAddressInfo flags;
    flags.Flags = {CP_FLAG_MASTER_FULL_COUNT, CP_FLAG_METERED};
    EXPECT_NE(std::string(flags.ToString().GetCharacters()).find("Flags=[00 10 02]"), std::string::npos);
    flags.Flags = {16};
    EXPECT_NE(std::string(flags.ToString().GetCharacters()).find("Flags=[01 00 00]"), std::string::npos);

    // The flag word 0x40042 prints as three bytes, highest first: 04 00 42. WinType prints as a
    // decimal number, and of the two isolation tokens only the first is named. MinVal and MaxVal
    // appear because category 15 has a range; the default record above has none.
    EXPECT_EQ(Distinct(15, Float(2.5f)).ToString(),
              "(WinType=1903064882 ValueCat=15 NumTokens=5 Flags=[04 00 42] IsolateCat=MatrixRow IsolateIdx=4 "
              "DefaultVal=[value(f)=2.500000] MinVal=[value(f)=0.000000] MaxVal=[value(f)=1.000000] setP=1 synP=10)");
}

TEST(DefaultValues, EveryCategoryResolvesToOneSharedValue)
{
    const Ref<support::LogCallRecorder> log(new support::LogCallRecorder);
    ASSERT_OK(AddLogCallback(log));
    log->recording = true;
    for (int32_t category = -1; category <= 200; ++category)
    {
        const DefaultValueData data = GetDefaultDataForCategory(category);
        const ControlPointValue& value = GetDefaultValueForCategory(category);
        // Comparing addresses, not contents, proves that repeated requests return one object and
        // do not build a new one.
        EXPECT_EQ(&GetDefaultValueForCategory(category), &value) << category;
        EXPECT_TRUE(value.IsIdenticalTo(MakeDefaultValue(data))) << category;
        EXPECT_FALSE(value.HasExtras()) << category;
        // Just these two kinds fall back to the common unset object. A category of kind Unset also
        // holds an unset value, but at an address of its own.
        const bool shared =
            data.kind == DefaultValueData::Kind::SharedUnset || data.kind == DefaultValueData::Kind::PerPoint;
        EXPECT_EQ(&value == &GetUnsetControlPointValue(), shared) << category;
        // A record whose default is its category's holds that very value.
        EXPECT_EQ(Distinct(category, data).DefaultVal, &value) << category;
    }
    log->recording = false;
    // Categories 7, 20, 21, 22 and 35 log on each of the two direct requests; their records answer without a word.
    EXPECT_EQ(log->lines.size(), 5u * 2);
    EXPECT_EQ(log->lines.at(0), "GetDefaultValueForCategory:  This category has multiple defaults.  Please call the "
                                "appropriate custom function instead.\n");

    EXPECT_EQ(GetDefaultValueForCategory(83).GetFloat(), 62.5f);
    EXPECT_EQ(GetDefaultValueForCategory(58).GetString(), "38400,8N1,N");
    EXPECT_EQ(GetDefaultValueForCategory(23).GetInt32(), -32765);
    const ControlPointValue& timeBase = GetDefaultValueForCategory(112);
    ASSERT_EQ(timeBase.GetType(), CPV_TYPE_TIMEBASE);
    // The value refers to the one default time base without counting references. Its count stays
    // at zero, so dropping the value can't delete the shared object.
    EXPECT_EQ(timeBase.GetTimeBase().GetItemPointer(), &TrajectoryPlaybackTimeBase::GetDefaultTimeBase());
    EXPECT_FALSE(timeBase.GetTimeBase().IsRefCounting());
    EXPECT_EQ(TrajectoryPlaybackTimeBase::GetDefaultTimeBase().GetRefCount(), 0u);
}

TEST(DefaultValues, CatalogueRowsWithDefaultsOfTheirOwnShareThem)
{
    const struct
    {
        ControlPointAddress address;
        ControlPointValue expected;
    } cases[] = {
        {{KeywordToken("System"), KeywordToken("TimeCode"), KeywordToken("Enable")}, ControlPointValue(true)},
        {{KeywordToken("System"), KeywordToken("TimeCode"), KeywordToken("Freewheel"), KeywordToken("Duration")},
         ControlPointValue(int64_t{333333330})},
        {{KeywordToken("Script"), KeywordToken("Module"), KeywordToken("Filter"), 1}, ControlPointValue("*")},
        {{KeywordToken("PageGroup"), KeywordToken("Minimum"), 1, 2}, ControlPointValue(int32_t{-512})},
        {{KeywordToken("System"), KeywordToken("Trim")}, ControlPointValue(0.0f)},
    };
    for (const auto& c : cases)
    {
        // These rows carry defaults that differ from their category's. Repeated lookups must still
        // give the same pointer, and copying the record copies that pointer, since the record
        // doesn't own the value.
        const ControlPointAddressInfo& info = GetControlPointAddressInfo(c.address);
        const ControlPointValue* value = info.DefaultVal;
        ASSERT_NE(value, nullptr) << c.address.ToString(false).GetCharacters();
        EXPECT_TRUE(value->IsIdenticalTo(c.expected)) << value->ToString().GetCharacters();
        EXPECT_EQ(GetControlPointAddressInfo(c.address).DefaultVal, value);
        const ControlPointAddressInfo copy = info;
        EXPECT_EQ(copy.DefaultVal, value);
    }

    // A null C string is taken as an empty text, not as an unset value.
    const ControlPointValue text(static_cast<const char*>(nullptr));
    EXPECT_EQ(text.GetType(), CPV_TYPE_STRING);
    EXPECT_EQ(text.GetString(), "");
}

} // namespace
} // namespace zentcommon
