/*
 * These tests check records that publish one field of a database object, such as a map's name, as
 * a control point. A test subscribes to an address on the rig, hands database entries to the fake
 * automation gateway with Deliver, and reads what the client last heard with Value. The matrix row
 * records add a step: the processor serves an object ID, and the row then follows the name or
 * comment of that object. An entry must be delivered under the path that the record subscribed to,
 * and a null entry stands for a removed object.
 */
#include "zentcommon/synthesis/records/DatabaseAttributeCallbackRecords.h"

#include "LocalRecordRig.h"
#include "ostrum/message/ByteBuffer.h"
#include "zentcommon/util/DatabaseObjectPaths.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zentcommon
{
namespace
{

using testing::At;
using ::testing::ElementsAre;
using testing::EntryWithInt32;
using testing::EntryWithString;
using ::testing::IsEmpty;
using testing::LocalRecordRig;

ControlPointValue Text(const char* text)
{
    return ControlPointValue(text);
}

/// A bit-chord item as the processor stores it: the bit count, then the bits.
MessageRef EntryWithBitChord(const char* field, std::vector<uint8_t> bytes)
{
    // The first four bytes are the bit count, lowest byte first, and the bits follow. Thus {5, 0,
    // 0, 0, 0x15} is a chord of five bits with the value 0x15.
    MessageRef entry = ObtainMessage();
    EXPECT_TRUE(entry->AddData(field, FourCC("BTCH"), bytes.data(), static_cast<uint32_t>(bytes.size())).IsSuccess());
    return entry;
}

TEST(DatabaseAttributeRecords, SubscribeTheirObjectsPathWithThePermissionsFilter)
{
    // The number in a path is one higher than in the address, so Name 0 reads maps/1 and Comment 4
    // reads maps/5. Name 32765 is the exception that reaches object 0. System points share one
    // path and differ in the field, and the number after Network Enable does not change the field.
    const struct
    {
        const char* address;
        const char* path;
        const char* field;
    } cases[] = {
        {"Tessaron Name 0", "default/maps/1", "o_name"},
        {"Tessaron Comment 4", "default/maps/5", "o_cmt"},
        {"Tessaron Name 32765", "default/maps/0", "o_name"},
        {"Trajectory Comment 2", "default/traj/3", "o_cmt"},
        {"Cue Name 6", "default/cues/7", "o_name"},
        {"System Network Settings", "default/msetup/venues/10000", "gv_sip"},
        {"System AVB PresentationTime", "default/msetup/venues/10000", "gv_avbt"},
        {"System AVB Network Enable 3", "default/msetup/venues/10000", "gv_afb"},
    };
    for (const auto& c : cases)
    {
        // A fresh rig for each case keeps the counts below exact: one path and one filter come
        // from this subscription alone.
        LocalRecordRig rig;
        rig.Subscribe(At(c.address));
        EXPECT_THAT(rig.automation->SubscribedPaths(), ElementsAre(c.path)) << c.address;
        ASSERT_EQ(rig.automation->filters.size(), 1u);
        EXPECT_EQ(rig.automation->filters[0], GetPermissionsQueryFilter());
        // The value comes from the database, so the processor must not be asked for an address
        // that is resolved locally.
        EXPECT_FALSE(rig.IsSubscribedUpstream(At(c.address)));
        const auto* record =
            dynamic_cast<const AbstractDBObjectAttributeCallbackRecord*>(rig.gateway->GetRecord(At(c.address)));
        ASSERT_NE(record, nullptr) << c.address;
        EXPECT_EQ(std::string(record->GetAttributeName().GetCharacters()), c.field);

        rig.Unsubscribe(At(c.address));
        // Dropping the last subscriber must also drop the database path, or entries would keep
        // arriving for a record that nobody uses.
        EXPECT_TRUE(rig.automation->subscriptions.empty()) << c.address;
        EXPECT_TRUE(rig.automation->registered.size() <= 1u) << "only the gateway itself stays registered";
    }
}

TEST(DatabaseAttributeRecords, ReadTheFirstItemOfTheFieldByItsType)
{
    // GetValueFromEntry is called on the record directly, so no gateway or subscription is
    // involved, and the record's default, an empty string, is what unreadable entries give.
    const NetworkSettingsCallbackRecord record; // default: the empty string
    const auto read = [&record](const MessageRef& entry) { return record.GetValueFromEntry(*entry, "f"); };
    const auto entry = [] { return ObtainMessage(); };

    MessageRef m = entry();
    ASSERT_TRUE(m->AddBool("f", true).IsSuccess());
    EXPECT_EQ(read(m), ControlPointValue(true));
    m = entry();
    ASSERT_TRUE(m->AddInt8("f", -3).IsSuccess());
    // The 8 and 16 bit integers widen to the 32 bit type with their sign kept, so -3 stays -3.
    EXPECT_EQ(read(m), ControlPointValue(int32_t{-3}));
    m = entry();
    ASSERT_TRUE(m->AddInt16("f", 300).IsSuccess());
    EXPECT_EQ(read(m), ControlPointValue(int32_t{300}));
    EXPECT_EQ(read(EntryWithInt32("f", 70000)), ControlPointValue(int32_t{70000}));
    m = entry();
    ASSERT_TRUE(m->AddInt64("f", int64_t{1} << 40).IsSuccess());
    // 1 << 40 does not fit 32 bits, so this fails if 64 bit items are narrowed like the smaller
    // ones.
    EXPECT_EQ(read(m), ControlPointValue(int64_t{1} << 40));
    m = entry();
    ASSERT_TRUE(m->AddFloat("f", 2.5f).IsSuccess());
    EXPECT_EQ(read(m), ControlPointValue(2.5f));
    m = entry();
    ASSERT_TRUE(m->AddDouble("f", -0.25).IsSuccess());
    // A double comes out as a float. -0.25 is exact in both types, so the comparison needs no
    // tolerance.
    EXPECT_EQ(read(m), ControlPointValue(-0.25f));
    EXPECT_EQ(read(EntryWithString("f", "Hall")), Text("Hall"));
    m = entry();
    ASSERT_TRUE(m->AddData("f", FourCC("MIME"), "text/x", 6).IsSuccess());
    // The six bytes are the characters without a terminating zero, so the text must be bounded by
    // the item's size.
    EXPECT_EQ(read(m), Text("text/x"));
    m = entry();
    ASSERT_TRUE(m->AddPoint("f", Point{1.0f, -2.0f}).IsSuccess());
    ControlPointValue point;
    point.SetPoint(1.0f, -2.0f);
    EXPECT_EQ(read(m), point);
    m = entry();
    const MessageRef nested = ObtainMessage(7);
    ASSERT_TRUE(m->AddMessage("f", nested).IsSuccess());
    // Comparing the pointers shows that the value refers to the same nested message and not to an
    // equal copy.
    EXPECT_EQ(read(m).GetMessage().GetItemPointer(), nested.GetItemPointer());
    m = entry();
    ASSERT_TRUE(m->AddData("f", FourCC("RAWT"), "\x01\x02", 2).IsSuccess());
    // Raw data comes out as a byte buffer, while the MIME item above became text, so the item's
    // type code decides and not its contents.
    ASSERT_EQ(read(m).GetType(), CPV_TYPE_BYTEBUFFER);
    EXPECT_EQ(read(m).GetByteBuffer()->GetNumBytes(), 2u);

    // Bit chords: up to 32 bits, the rest dropped; a short item or a missing field gives the default.
    EXPECT_EQ(read(EntryWithBitChord("f", {5, 0, 0, 0, 0x15})), ControlPointValue(int32_t{0x15}));
    // Bits beyond the count are masked off: three bits of 0xFF leave 0x07.
    EXPECT_EQ(read(EntryWithBitChord("f", {3, 0, 0, 0, 0xFF})), ControlPointValue(int32_t{0x07}));
    // Of the 40 bits the first four bytes, 01 00 00 80, make 0x80000001 with the lowest byte
    // first. The fifth byte, 0xFF, is dropped.
    EXPECT_EQ(read(EntryWithBitChord("f", {40, 0, 0, 0, 1, 0, 0, 0x80, 0xFF})),
              ControlPointValue(static_cast<int32_t>(0x80000001u)));
    // 17 bits need three bytes and two are there, so the item is refused as a whole instead of
    // being read in part.
    EXPECT_EQ(read(EntryWithBitChord("f", {17, 0, 0, 0, 1, 2})), Text(""));
    // The count is 0xFFFFFFFF with no bits behind it. Rounding up to bytes as (count + 7) / 8 in
    // 32 bits would wrap to 0 and make this item look complete.
    EXPECT_EQ(read(EntryWithBitChord("f", {0xFF, 0xFF, 0xFF, 0xFF})), Text(""));
    // Two bytes cannot even hold the four byte count, so the size has to be checked before the
    // count is read.
    EXPECT_EQ(read(EntryWithBitChord("f", {1, 0})), Text(""));
    EXPECT_EQ(read(EntryWithString("other", "x")), Text(""));
    m = entry();
    ASSERT_TRUE(m->AddData("f", FourCC("RECT"), nullptr, 16).IsSuccess());
    EXPECT_EQ(read(m), Text("")) << "a type that no point takes";
}

TEST(DatabaseAttributeRecords, AVBNetworkEnableReadsOneBitOfTheFailoverWord)
{
    // Three records read the same field of the same object, so one delivered entry must update all
    // of them, each from its own bit.
    LocalRecordRig rig;
    for (int16_t n = 0; n < 3; ++n)
        rig.Subscribe(At(("System AVB Network Enable " + std::to_string(n)).c_str()));
    const auto enabled = [&rig](int n)
    { return rig.Value(At(("System AVB Network Enable " + std::to_string(n)).c_str())); };

    // 0b0101 has bits 0 and 2 set, which enables networks 0 and 2 and leaves 1 off.
    rig.automation->Deliver("default/msetup/venues/10000", EntryWithInt32("gv_afb", 0b0101));
    EXPECT_EQ(enabled(0), ControlPointValue(true));
    EXPECT_EQ(enabled(1), ControlPointValue(false));
    EXPECT_EQ(enabled(2), ControlPointValue(true));

    // This entry replaces the previous one and lacks gv_afb. Network 2 therefore has to turn off
    // again instead of keeping its old bit.
    rig.automation->Deliver("default/msetup/venues/10000", EntryWithString("gv_sip", "10.0.0.1"));
    EXPECT_EQ(enabled(0), ControlPointValue(true)) << "without the field only network 0 is enabled";
    EXPECT_EQ(enabled(1), ControlPointValue(false));
    EXPECT_EQ(enabled(2), ControlPointValue(false));

    // The same word may also arrive as a bit chord. With 0x02 only bit 1 is set, which also shows
    // that network 0 is not enabled once the field is present.
    rig.automation->Deliver("default/msetup/venues/10000", EntryWithBitChord("gv_afb", {3, 0, 0, 0, 0x02}));
    EXPECT_EQ(enabled(0), ControlPointValue(false));
    EXPECT_EQ(enabled(1), ControlPointValue(true));
}

TEST(DatabaseAttributeRecords, PublishOnlyChangesAndUnsetForARemovedEntry)
{
    LocalRecordRig rig;
    const ControlPointAddress name = At("Tessaron Name 1");
    rig.Subscribe(name);
    EXPECT_FALSE(rig.HasHeard(name)) << "nothing before the entry arrives";

    rig.automation->Deliver("default/maps/2", EntryWithString("o_name", "Stage"));
    EXPECT_EQ(rig.Value(name), Text("Stage"));
    // The update count is compared because the value alone cannot tell a repeated publication from
    // none.
    const int updates = rig.client.numUpdates;
    rig.automation->Deliver("default/maps/2", EntryWithString("o_name", "Stage"));
    EXPECT_EQ(rig.client.numUpdates, updates);
    MessageRef rectangle = ObtainMessage();
    ASSERT_TRUE(rectangle->AddData("o_name", FourCC("RECT"), nullptr, 16).IsSuccess());
    rig.automation->Deliver("default/maps/2", rectangle);
    EXPECT_EQ(rig.Value(name), Text("")) << "a field of a type that no point takes gives the default";
    // A null entry means that the object is gone. The point becomes unset, which differs from the
    // empty default that an entry with an unusable field gives.
    rig.automation->Deliver("default/maps/2", MessageRef());
    EXPECT_EQ(rig.Value(name).GetType(), CPV_TYPE_UNSET);

    // A write is consumed.
    EXPECT_TRUE(rig.Write(name, Text("Foyer")).IsSuccess());
    EXPECT_THAT(rig.processor->writes, IsEmpty());
}

TEST(DatabaseAttributeRecords, PublishAgainWhenTheGatewayReconnects)
{
    // The three points differ in their source: the name needs a database entry, while info and
    // fault have a value as soon as they are subscribed.
    LocalRecordRig rig;
    const ControlPointAddress name = At("Trajectory Name 0");
    const ControlPointAddress info = At("Info Input Level 3");
    const ControlPointAddress fault = At("System Meter Fault");
    rig.Subscribe(name);
    rig.Subscribe(info);
    rig.Subscribe(fault);
    rig.automation->Deliver("default/traj/1", EntryWithString("o_name", "Circle"));
    ASSERT_EQ(rig.Value(name), Text("Circle"));
    ASSERT_EQ(rig.Value(info).GetType(), CPV_TYPE_MESSAGE);
    ASSERT_EQ(rig.Value(fault), ControlPointValue(false));

    // A lost connection must reset even the points that are computed locally, so that clients do
    // not go on showing old values.
    rig.Disconnect();
    EXPECT_EQ(rig.Value(name).GetType(), CPV_TYPE_UNSET);
    EXPECT_EQ(rig.Value(info).GetType(), CPV_TYPE_UNSET);
    EXPECT_EQ(rig.Value(fault).GetType(), CPV_TYPE_UNSET);

    rig.Connect();
    // The entry equals the one from before the disconnect. It must be published all the same, so
    // the check for unchanged values may not compare with what was known before the connection was
    // lost.
    rig.automation->Deliver("default/traj/1", EntryWithString("o_name", "Circle")); // the same entry again
    EXPECT_EQ(rig.Value(name), Text("Circle"));
    EXPECT_EQ(rig.Value(info).GetType(), CPV_TYPE_MESSAGE);
    EXPECT_EQ(rig.Value(fault), ControlPointValue(false));
}

TEST(DatabaseAttributeRecords, StayUnsetWithoutAnAutomationGateway)
{
    // The gateway is built by hand here because the rig brings an automation gateway with it. The
    // record maker is set before the subscription, since subscribing is what creates the record.
    Ref<testing::FakeControlPointProcessor> processor(new testing::FakeControlPointProcessor);
    processor->connected = true;
    Ref<BasicControlPointValueUpdateGateway> gateway(
        new BasicControlPointValueUpdateGateway(nullptr, ControlPointGatewayRef(processor), nullptr));
    gateway->SetCallbackRecordMaker(&testing::MakeLocalRecords);
    gateway->UpstreamGatewayConnected();
    testing::RecordingSubscriber client(gateway.GetItemPointer());
    ASSERT_TRUE(gateway->AddMixerSubscription(SingleAddressSet(At("Tessaron Name 0")), &client).IsSuccess());
    // Subscribing succeeds although no value can come: the client hears nothing, and the processor
    // is not asked in place of the database.
    EXPECT_EQ(client.Last(At("Tessaron Name 0")), nullptr);
    EXPECT_TRUE(processor->subscribed.empty());
    // The client is declared last and so destroyed first. Detaching here ends its subscription
    // while both objects still exist.
    gateway->DetachAllSubscribers();
}

TEST(MatrixRowNameOrComment, FollowsTheRowsObjectToItsName)
{
    LocalRecordRig rig;
    const ControlPointAddress rowName = At("MatrixRow Tessaron Name A 3");
    // The ID is served before the subscription, so the row can resolve its object as soon as it is
    // subscribed.
    rig.Serve(At("MatrixRow Tessaron ID A 3"), ControlPointValue(int32_t{2}));
    rig.Subscribe(rowName);
    // ID 2 is the object's number in the path, and its name has the address number 1. The row gets
    // the name through that ordinary record, which it keeps alive for as long as it needs it.
    EXPECT_NE(rig.gateway->GetRecord(At("Tessaron Name 1")), nullptr);
    EXPECT_THAT(rig.automation->SubscribedPaths(), ElementsAre("default/maps/2"));
    EXPECT_EQ(rig.Value(rowName), Text("(unassigned)")) << "the map's name has not arrived";
    rig.automation->Deliver("default/maps/2", EntryWithString("o_name", "Front"));
    EXPECT_EQ(rig.Value(rowName), Text("Front"));

    // Moving to another object has to release the old name record, or its path would stay
    // subscribed and later changes to map 2 could still reach the row.
    rig.Serve(At("MatrixRow Tessaron ID A 3"), ControlPointValue(int32_t{0}));
    EXPECT_EQ(rig.gateway->GetRecord(At("Tessaron Name 1")), nullptr);
    EXPECT_THAT(rig.automation->SubscribedPaths(), ElementsAre("default/maps/0"));
    rig.automation->Deliver("default/maps/0", EntryWithString("o_name", "Rear"));
    EXPECT_EQ(rig.Value(rowName), Text("Rear"));

    // -1 means no object: the placeholder comes back and the last database path is dropped.
    rig.Serve(At("MatrixRow Tessaron ID A 3"), ControlPointValue(int32_t{-1}));
    EXPECT_EQ(rig.Value(rowName), Text("(unassigned)"));
    EXPECT_TRUE(rig.automation->subscriptions.empty());

    // Writes go upstream as they are.
    EXPECT_TRUE(rig.Write(rowName, Text("x")).IsSuccess());
    // Unlike the name records, which consume a write, the row passes it on under its own address.
    EXPECT_THAT(rig.processor->writes, ElementsAre(rowName));
}

TEST(MatrixRowNameOrComment, ReadsTheCommentOfTheRowsTrajectoryOrSecondMap)
{
    LocalRecordRig rig;
    // One row point gets an object and the other gets -1, so just one database path may be
    // subscribed after both subscriptions.
    rig.Serve(At("MatrixRow Trajectory ID 1"), ControlPointValue(int32_t{4}));
    rig.Serve(At("MatrixRow Tessaron ID B 1"), ControlPointValue(int32_t{-1}));
    rig.Subscribe(At("MatrixRow Trajectory Comment 1"));
    rig.Subscribe(At("MatrixRow Tessaron Comment B 1"));
    EXPECT_THAT(rig.automation->SubscribedPaths(), ElementsAre("default/traj/4"));
    rig.automation->Deliver("default/traj/4", EntryWithString("o_cmt", "slow"));
    EXPECT_EQ(rig.Value(At("MatrixRow Trajectory Comment 1")), Text("slow"));
    EXPECT_EQ(rig.Value(At("MatrixRow Tessaron Comment B 1")), Text("(unassigned)"));
}

} // namespace
} // namespace zentcommon
