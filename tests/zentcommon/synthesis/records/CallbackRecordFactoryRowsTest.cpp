/*
 * Asks GetCallbackRecordFromPool for one sample address per case and checks that the record has
 * the expected class, address and registration with the gateway. The factory is called directly,
 * without a subscriber or an automation gateway, so the test itself has to call TeardownCallback.
 * One rig serves the cases in turn, so a hold on the clock that one of them kept would still show
 * in the check after the loop.
 */
#include "zentcommon/synthesis/CallbackRecordFactory.h"

#include "ClockRig.h"
#include "zentcommon/synthesis/records/ClockDerivedCallbackRecords.h"
#include "zentcommon/synthesis/records/DeckPositionCallbackRecord.h"
#include "zentcommon/synthesis/records/FadingValueCallbackRecords.h"
#include "zentcommon/synthesis/records/MatrixLevelCallbackRecord.h"
#include "zentcommon/synthesis/records/PollingCallbackRecord.h"
#include "zentcommon/synthesis/records/SystemTimeBaseCallbackRecords.h"
#include "zentcommon/synthesis/records/TessaronMapRecords.h"
#include "zentcommon/synthesis/records/UDPPanicCallbackRecord.h"

#include <gtest/gtest.h>

#include <typeinfo>

namespace zentcommon
{
namespace
{

using testing::Address;
using testing::ClockRig;

TEST(CallbackRecordFactory, MakesTheRecordOfEachSyntheticCodeSetUpForTheGateway)
{
    ClockRig rig;
    const struct
    {
        ControlPointAddress address;
        // A reference is enough here, because the object that typeid yields lives until the
        // program ends.
        const std::type_info& type;
    } cases[] = {
        {Address({KeywordToken("Input"), KeywordToken("Pan"), 3}), typeid(FadingValueCallbackRecord)},
        {Address({KeywordToken("VGroup"), KeywordToken("Level"), 3}), typeid(FadingDecibelValueCallbackRecord)},
        {Address({KeywordToken("Fernplay"), KeywordToken("Deck"), KeywordToken("PositionPercent"), 1, 2}),
         typeid(DeckPositionCallbackRecord)},
        {Address({KeywordToken("Row"), KeywordToken("Column"), KeywordToken("Button"), KeywordToken("Duration"), 1, 2}),
         typeid(AutomationActiveDurationCallbackRecord)},
        {GetSystemTimeBaseAddress(), typeid(SystemTimeBaseCallbackRecord)},
        {Address({KeywordToken("Fernplay"), KeywordToken("Dropout"), KeywordToken("Status"), 4}),
         typeid(AfterEventCallbackRecord)},
        {Address({KeywordToken("MatrixRow"), KeywordToken("Active"), KeywordToken("Channel"), KeywordToken("Set"), 5}),
         typeid(PollingCallbackRecord)},
        {Address({KeywordToken("System"), KeywordToken("TimeCode"), KeywordToken("Count"), 0}),
         typeid(MTCCountCallbackRecord)},
        {Address({KeywordToken("System"), KeywordToken("Meter"), KeywordToken("Fault")}),
         typeid(UDPPanicCallbackRecord)},
        {Address({KeywordToken("System"), KeywordToken("TimeBase"), KeywordToken("Deviance")}),
         typeid(SystemTimeBaseDevianceCallbackRecord)},
        {Address({KeywordToken("MatrixRow"), KeywordToken("Output"), KeywordToken("Level"), 1, 2}),
         typeid(MatrixLevelCallbackRecord)},
        {Address({KeywordToken("MatrixRow"), KeywordToken("Active"), KeywordToken("Triset"), KeywordToken("Name"),
                  KeywordToken("B"), 2}),
         typeid(TrisetNameCallbackRecord)},
        {Address({KeywordToken("Tessaron"), KeywordToken("Status"), 4}), typeid(TessaronStatusCallbackRecord)},
    };
    for (const auto& c : cases)
    {
        const CallbackRecordRef record =
            GetCallbackRecordFromPool(c.address, rig.gateway.GetItemPointer(), nullptr, true);
        // A null record ends the test here, since the checks below dereference it.
        ASSERT_TRUE(record) << c.address.ToText(false).CStr();
        // On a dereferenced record typeid gives the class of the object itself, so a subclass of
        // the expected class fails too.
        EXPECT_EQ(typeid(*record), c.type) << c.address.ToText(false).CStr();
        EXPECT_EQ(record->GetAddress(), c.address);
        EXPECT_FALSE(record->IsServerControlPoint());
        // This pointer is used again after the teardown; record still holds the object then, so
        // the pointer stays valid.
        const auto* synthetic = dynamic_cast<const SyntheticCallbackRecord*>(record.GetItemPointer());
        ASSERT_NE(synthetic, nullptr);
        EXPECT_TRUE(rig.gateway->IsSubscriberRegistered(synthetic)) << c.address.ToText(false).CStr();
        record->TeardownCallback();
        EXPECT_FALSE(rig.gateway->IsSubscriberRegistered(synthetic));
    }
    // FollowsClock also compares the System TimeBase record with the raw-clock subscription and
    // the count of clock users, so a half-released clock fails as well.
    EXPECT_FALSE(rig.FollowsClock()) << "torn down, nothing holds the clock";
}

} // namespace
} // namespace zentcommon
