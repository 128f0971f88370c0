/*
 * Exercises control points whose values are derived from other points. Each test puts source
 * values into a LocalRecordRig with Serve, subscribes to the derived address and reads what the
 * rig reports; a write to the derived address is then judged by what arrived in rig.processor. The
 * processor's list of writes grows for the life of a rig, so a check for "nothing forwarded" needs
 * either a cleared list or a rig that has seen no forwarded write.
 */
#include "zentcommon/synthesis/records/DiagnosticCallbackRecords.h"
#include "zentcommon/synthesis/records/WrapperCallbackRecords.h"

#include "LocalRecordRig.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace zentcommon
{
namespace
{

using testing::At;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::LocalRecordRig;

TEST(StringWrapper, ShowsThePointAsTextAndParsesTextWrittenToIt)
{
    LocalRecordRig rig;
    const ControlPointAddress text = At("ASCII Input Level 3");
    rig.Serve(At("Input Level 3"), ControlPointValue(-12.0f));
    rig.Subscribe(text);
    EXPECT_EQ(rig.Value(text), ControlPointValue("-12.0dB"));
    // The display keeps one decimal and an explicit plus sign, so 3.04 becomes "+3.0dB".
    rig.Serve(At("Input Level 3"), ControlPointValue(3.04f));
    EXPECT_EQ(rig.Value(text), ControlPointValue("+3.0dB"));

    // The parser takes looser text than the display produces: a blank before the unit and no
    // decimal.
    EXPECT_TRUE(rig.Write(text, ControlPointValue("-6 dB")).IsSuccess());
    EXPECT_THAT(rig.processor->writes, ElementsAre(At("Input Level 3")));
    EXPECT_EQ(rig.processor->processorValues[At("Input Level 3")], ControlPointValue(-6.0f));

    // The list still holds the write made from text. Since the refused type also reports success,
    // an empty list is the only sign that nothing was forwarded.
    rig.processor->writes.clear();
    EXPECT_TRUE(rig.Write(text, ControlPointValue(-6.0f)).IsSuccess());
    EXPECT_THAT(rig.processor->writes, IsEmpty()) << "only text is written through the display form";
}

TEST(NormalizedWrapper, ShowsTheFaderPositionAndWritesThePointItStandsFor)
{
    LocalRecordRig rig;
    const ControlPointAddress position = At("Normalized Output Level 1");
    // The two served levels are the ends of the scale: 10.0 reads as position 1.0 and -90.0 as
    // 0.0.
    rig.Serve(At("Output Level 1"), ControlPointValue(10.0f));
    rig.Subscribe(position);
    EXPECT_EQ(rig.Value(position), ControlPointValue(1.0f));
    rig.Serve(At("Output Level 1"), ControlPointValue(-90.0f));
    EXPECT_EQ(rig.Value(position), ControlPointValue(0.0f));

    EXPECT_TRUE(rig.Write(position, ControlPointValue(1.0f)).IsSuccess());
    EXPECT_EQ(rig.processor->processorValues[At("Output Level 1")], ControlPointValue(10.0f));
    rig.processor->writes.clear();
    EXPECT_TRUE(rig.Write(position, ControlPointValue("1")).IsSuccess());
    EXPECT_THAT(rig.processor->writes, IsEmpty());

    // Dropping the derived address must also release the subscription it holds on its source.
    rig.Unsubscribe(position);
    EXPECT_TRUE(rig.processor->subscribed.empty());
}

TEST(TestIndex, AnswersTheChannelAtTheOffsetOfARunningTestOfItsKind)
{
    const int32_t input = KeywordToken("Input");
    const int32_t output = KeywordToken("Output");
    // The served set "3-5,9" counts from one, while the answers count from zero: offset 0 gives 2,
    // offset 3 gives 8, and offsets 4 and -1 fall outside the four channels and give -1. Only
    // statuses 2 and 3 yield a channel here, and a test of type Output yields none on the Input
    // index.
    const struct
    {
        int32_t type;
        int32_t status;
        int32_t offset;
        int32_t expected;
    } cases[] = {
        {input, 2, 0, 2},  {input, 3, 3, 8},  {input, 2, 4, -1},  {input, 2, -1, -1},
        {input, 1, 0, -1}, {input, 4, 0, -1}, {output, 2, 0, -1},
    };
    for (const auto& c : cases)
    {
        LocalRecordRig rig;
        const ControlPointAddress index = At("Input Channel Test Active Index");
        rig.Serve(At("System Active Channel Test Type"), ControlPointValue(c.type));
        rig.Serve(At("Input Channel Test Status"), ControlPointValue(c.status));
        rig.Serve(At("Input Channel Test Active Offset"), ControlPointValue(c.offset));
        rig.Serve(At("Input Channel Test Channel Set"), ControlPointValue("3-5,9"));
        rig.Subscribe(index);
        EXPECT_EQ(rig.Value(index), ControlPointValue(c.expected)) << c.status << " " << c.offset;
        // The index can't be written: the call succeeds, yet no source point changes.
        EXPECT_TRUE(rig.Write(index, ControlPointValue(int32_t{1})).IsSuccess());
        EXPECT_THAT(rig.processor->writes, IsEmpty());
    }
}

TEST(AddressInfo, PublishesTheCatalogueEntryOfTheInfoAddressItself)
{
    LocalRecordRig rig;
    const ControlPointAddress info = At("Info Input Level 3");
    rig.Subscribe(info);
    EXPECT_TRUE(rig.processor->subscribed.empty()) << "it follows nothing";
    const ControlPointValue value = rig.Value(info);
    // Both assertions stop the test before the message is dereferenced below.
    ASSERT_EQ(value.GetType(), CPV_TYPE_MESSAGE);
    ASSERT_NE(value.GetMessage().GetItemPointer(), nullptr);
    int32_t synthetic = 0;
    int32_t category = 0;
    ASSERT_TRUE(value.GetMessage()->FindInt32("i_synp", 0, synthetic).IsSuccess());
    ASSERT_TRUE(value.GetMessage()->FindInt32("i_vc", 0, category).IsSuccess());
    EXPECT_EQ(synthetic, 10) << "the Info entry, not that of Input Level";
    EXPECT_EQ(category, GetControlPointAddressInfo(info).ValueCat);
    EXPECT_TRUE(rig.Write(info, ControlPointValue(int32_t{1})).IsSuccess());
    EXPECT_THAT(rig.processor->writes, IsEmpty());
}

} // namespace
} // namespace zentcommon
