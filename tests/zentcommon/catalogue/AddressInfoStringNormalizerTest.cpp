/*
 * Checks how AddressInfoStringNormalizer turns a value into display text and back. One test
 * archives a catalogue record into a message value and expects the record's own text in return.
 * The other sends text the opposite way, which must give an unset value and one log line.
 */
#include "zentcommon/catalogue/AddressInfoStringNormalizer.h"

#include "ostrum/log/LogCallback.h"
#include "support/LogCallRecorder.h"
#include "support/StatusMatchers.h"
#include "support/TextPrinters.h"
#include "zentcommon/catalogue/AddressInfoCatalogue.h"
#include "zentcommon/catalogue/ControlPointAddressInfo.h"
#include "zentcommon/controlpoints/ControlPointKeywords.h"

#include <gtest/gtest.h>

#include <memory>

namespace zentcommon
{
namespace
{

ControlPointValue ArchivedRecord(const ControlPointAddressInfo& info)
{
    MessageRef archive(new Message);
    // A failed save is reported without leaving the helper, because gtest's fatal checks compile
    // only in functions that return void.
    EXPECT_OK(info.SaveToArchive(*archive));
    return ControlPointValue(ConstRef<Message>(archive));
}

TEST(AddressInfoStringNormalizer, ShowsTheArchivedRecordsText)
{
    const AddressInfoStringNormalizer display;
    const ControlPointAddressInfo& level =
        GetControlPointAddressInfo({KeywordToken("Output"), KeywordToken("Level"), 0});
    const ControlPointValue text = display.NormalizeValue(ArchivedRecord(level), 0);
    ASSERT_EQ(text.GetType(), CPV_TYPE_STRING);
    EXPECT_EQ(text.GetString(), level.ToString());

    // No value, a null message and a plain string hold no record, so they must give unset and not
    // an empty text.
    EXPECT_EQ(display.NormalizeValue(ControlPointValue(), 0).GetType(), CPV_TYPE_UNSET);
    EXPECT_EQ(display.NormalizeValue(ControlPointValue(ConstRef<Message>()), 0).GetType(), CPV_TYPE_UNSET);
    EXPECT_EQ(display.NormalizeValue(ControlPointValue("text"), 0).GetType(), CPV_TYPE_UNSET);
}

TEST(AddressInfoStringNormalizer, TypedTextIsNotReadAndSaysSo)
{
    const Ref<support::LogCallRecorder> log(new support::LogCallRecorder);
    ASSERT_OK(AddLogCallback(log));
    // Recording covers this one call, so the line counted below is its own.
    log->recording = true;
    const ControlPointValue read = AddressInfoStringNormalizer().DenormalizeValue(ControlPointValue("ValueCat=3"), 0);
    log->recording = false;
    EXPECT_EQ(read.GetType(), CPV_TYPE_UNSET);
    ASSERT_EQ(log->lines.size(), 1u);
    EXPECT_EQ(log->lines[0], "ControlPointAddressInfo::SetFromString not implemented!  Can not parse [ValueCat=3]\n");

    // The source is a temporary that dies with this statement, so the clone must stand on its own.
    const std::unique_ptr<IControlPointValueNormalizer> clone(AddressInfoStringNormalizer().Clone());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->TypeCode(), 0x6E6F728Eu);
}

} // namespace
} // namespace zentcommon
