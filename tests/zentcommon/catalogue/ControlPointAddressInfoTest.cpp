#include "zentcommon/catalogue/ControlPointAddressInfo.h"

#include "InfoPrinting.h"
#include "ostrum/base/FourCC.h"

#include <gtest/gtest.h>

namespace zentcommon
{
namespace
{

using namespace default_values;

TEST(ControlPointAddressInfo, DefaultRecordIsTheUnknownAddress)
{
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
    EXPECT_EQ(info.DefaultData, kSharedUnset);
}

TEST(ControlPointAddressInfo, ConstructorTakesTheCategoryBeforeTheTokenCount)
{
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
    EXPECT_EQ((CPFlags{CP_FLAG_MASTER_FULL_COUNT, CP_FLAG_METERED}).GetFirstWord(), 0x1002u);
    EXPECT_EQ(WithFlag(CPFlags{16}, 0).GetFirstWord(), 0x10001u);
    EXPECT_EQ(CPFlagsFromWord(0xFFFFFFFF).GetFirstWord(), 0x7FFFFu);
    EXPECT_TRUE(CPFlagsFromWord(0xFFFFFFFF).IsBitSet(18));
    EXPECT_DEATH((void)CPFlags{}.IsBitSet(19), "");
}

TEST(ControlPointAddressInfo, IsNotReadFromText)
{
    ControlPointAddressInfo info;
    info.ValueCat = 12;
    const ControlPointAddressInfo before = info;
    EXPECT_EQ(info.SetFromString("ValueCat=3"), kUnimplemented);
    EXPECT_EQ(info, before);
}

TEST(DefaultValueData, EachCategoryHasItsDefault)
{
    using Kind = DefaultValueData::Kind;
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
    EXPECT_EQ(PackThreeFields(0, 1u << 30, 0), uint64_t{1} << 60);
    EXPECT_EQ(PackThreeFields(0xFFFFFFFF, 0, 0), uint64_t{0xF} << 60);
}

} // namespace
} // namespace zentcommon
