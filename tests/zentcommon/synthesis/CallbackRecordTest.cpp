#include "zentcommon/synthesis/CallbackRecord.h"

#include "FakeControlPointProcessor.h"
#include "TestRecords.h"
#include "support/Bytes.h"
#include "support/FakeClock.h"
#include "support/Flattened.h"
#include "zentcommon/controlpoints/sets/SetUtilities.h"
#include "zentcommon/controlpoints/sets/SingleAddressSet.h"
#include "zentcommon/controlpoints/sets/SingleValueSet.h"
#include "zentcommon/synthesis/CallbackRecordFactory.h"
#include "zentcommon/synthesis/CallbackRecordListAddressSet.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace zentcommon
{
namespace
{

using testing::FakeControlPointProcessor;
using testing::GlideAddress;
using testing::GlideRecord;
using testing::kGlideNanos;
using testing::MuteOf;
using testing::RecordingSubscriber;
using testing::SumAddress;
using testing::SumRecord;

struct RecordRig
{
    RecordRig()
        : processor(new FakeControlPointProcessor),
          gateway(new BasicControlPointValueUpdateGateway(nullptr, ControlPointGatewayRef(processor), nullptr))
    {
        gateway->SetCallbackRecordMaker(&testing::TestRecordMaker);
        processor->connected = true;
        gateway->UpstreamGatewayConnected();
    }
    ~RecordRig() { gateway->DetachAllSubscribers(); }

    void SetTime(int64_t nanos) { processor->Change(*gateway, GetSystemTimeBaseAddress(), ControlPointValue(nanos)); }

    // The gateway runs the processor's time on from its last answer by the local clock, which stands still here.
    support::FakeClock clock{100000};
    Ref<FakeControlPointProcessor> processor;
    Ref<BasicControlPointValueUpdateGateway> gateway;
};

TEST(CallbackRecord, ANewSubscriberHearsAHeldValueAtOnceAndNothingWhileUnset)
{
    CallbackRecord record(MuteOf(1));
    RecordingSubscriber subscriber;
    SubscriberSet watched;
    SubscriberSet reschedule;
    ASSERT_TRUE(watched.AddKey(&subscriber).IsSuccess());
    ASSERT_TRUE(record.AddSubscriber(&subscriber, &watched, &reschedule).IsSuccess());
    EXPECT_EQ(subscriber.numUpdates, 0);
    EXPECT_TRUE(reschedule.ContainsKey(&subscriber)) << "owed a batch end although no value came";
    record.SetValue(ControlPointValue(int32_t{5}));
    RecordingSubscriber late;
    ASSERT_TRUE(watched.AddKey(&late).IsSuccess());
    ASSERT_TRUE(record.AddSubscriber(&late, &watched, &reschedule).IsSuccess());
    EXPECT_EQ(late.Last(MuteOf(1))->GetInt32(), 5);
    EXPECT_TRUE(reschedule.ContainsKey(&late)) << "a watched subscriber is owed a batch end";
    EXPECT_EQ(record.RemoveSubscriber(&late), kSuccess);
    EXPECT_EQ(record.RemoveSubscriber(&late), kDataNotFound);
}

TEST(CallbackRecord, PublishingAnIdenticalValueDeliversNothingButAnotherTimeStampDoes)
{
    RecordRig rig;
    RecordingSubscriber consumer(rig.gateway.GetItemPointer());
    ASSERT_TRUE(rig.gateway->AddMixerSubscription(SingleAddressSet(GlideAddress()), &consumer).IsSuccess());
    auto* record = dynamic_cast<GlideRecord*>(const_cast<CallbackRecord*>(rig.gateway->GetRecord(GlideAddress())));
    ASSERT_NE(record, nullptr);
    const int before = consumer.numUpdates;
    ControlPointValue value(1.5f);
    record->SetCallbackValue(value);
    record->SetCallbackValue(value);
    EXPECT_EQ(consumer.numUpdates, before + 1);
    value.ts = 42;
    record->SetCallbackValue(value);
    EXPECT_EQ(consumer.numUpdates, before + 2);
}

TEST(CallbackRecord, TwoInputsInOneBatchCauseOneRecalculation)
{
    RecordRig rig;
    rig.processor->processorValues[MuteOf(10)] = ControlPointValue(int32_t{1});
    rig.processor->processorValues[MuteOf(11)] = ControlPointValue(int32_t{2});
    RecordingSubscriber consumer(rig.gateway.GetItemPointer());
    ASSERT_TRUE(rig.gateway->AddMixerSubscription(SingleAddressSet(SumAddress()), &consumer).IsSuccess());
    rig.processor->Answer(*rig.gateway);
    ASSERT_NE(consumer.Last(SumAddress()), nullptr);
    EXPECT_EQ(consumer.Last(SumAddress())->GetInt32(), 3);
    EXPECT_EQ(rig.processor->subscribed.count(SumAddress()), 0u) << "a synthetic address is never sent upstream";

    SumRecord::numCalculations = 0;
    const int updates = consumer.numUpdates;
    rig.gateway->BeginUpdateBatch();
    rig.processor->Change(*rig.gateway, MuteOf(10), ControlPointValue(int32_t{10}));
    rig.processor->Change(*rig.gateway, MuteOf(11), ControlPointValue(int32_t{20}));
    rig.gateway->EndUpdateBatch();
    EXPECT_EQ(SumRecord::numCalculations, 1);
    EXPECT_EQ(consumer.numUpdates, updates + 1);
    EXPECT_EQ(consumer.Last(SumAddress())->GetInt32(), 30);
}

TEST(CallbackRecord, InputsHandedOverOnSubscriptionAreCalculatedAtOnce)
{
    RecordRig rig;
    RecordingSubscriber holder(rig.gateway.GetItemPointer());
    rig.processor->processorValues[MuteOf(10)] = ControlPointValue(int32_t{4});
    rig.processor->processorValues[MuteOf(11)] = ControlPointValue(int32_t{5});
    ASSERT_TRUE(rig.gateway->AddMixerSubscription(ListAddressSet{MuteOf(10), MuteOf(11)}, &holder).IsSuccess());
    rig.processor->Answer(*rig.gateway);

    // Nothing else changes: the record's inputs arrive only through its own subscription.
    RecordingSubscriber consumer(rig.gateway.GetItemPointer());
    ASSERT_TRUE(rig.gateway->AddMixerSubscription(SingleAddressSet(SumAddress()), &consumer).IsSuccess());
    ASSERT_NE(consumer.Last(SumAddress()), nullptr);
    EXPECT_EQ(consumer.Last(SumAddress())->GetInt32(), 9);
}

TEST(CallbackRecord, AConsumedWriteStaysLocalAndSyntheticAddressesStayLocalAfterReconnection)
{
    RecordRig rig;
    RecordingSubscriber consumer(rig.gateway.GetItemPointer());
    ASSERT_TRUE(rig.gateway->AddMixerSubscription(ListAddressSet{SumAddress(), MuteOf(3)}, &consumer).IsSuccess());
    uint32_t flags = 0;
    EXPECT_TRUE(rig.gateway
                    ->SetControlPointValues(SingleAddressSet(SumAddress()),
                                            SingleValueSet(ControlPointValue(int32_t{7})), &consumer, flags)
                    .IsSuccess());
    EXPECT_TRUE(rig.processor->writes.empty());
    rig.processor->connected = false;
    rig.gateway->UpstreamGatewayDisconnected();
    rig.processor->connected = true;
    rig.gateway->UpstreamGatewayConnected();
    EXPECT_EQ(rig.processor->subscribed.count(SumAddress()), 0u);
    EXPECT_EQ(rig.processor->subscribed.count(MuteOf(3)), 1u);
}

TEST(CallbackRecord, AGlideFollowsTheClockOnlyWhileItMovesAndEndsOnItsTarget)
{
    RecordRig rig;
    RecordingSubscriber consumer(rig.gateway.GetItemPointer());
    ASSERT_TRUE(rig.gateway->AddMixerSubscription(SingleAddressSet(GlideAddress()), &consumer).IsSuccess());
    EXPECT_EQ(rig.gateway->GetRecord(GetSystemTimeBaseAddress()), nullptr) << "a resting glide needs no clock";

    rig.gateway->ControlPointValuesRequestAnswered(
        "___fake_time___", ConstAddressSetRef(new SingleAddressSet(GetSystemTimeBaseAddress())),
        ConstValueSetRef(new SingleValueSet(ControlPointValue(int64_t{5 * kGlideNanos}))));
    uint32_t flags = 0;
    ASSERT_TRUE(rig.gateway
                    ->SetControlPointValues(SingleAddressSet(GlideAddress()), SingleValueSet(ControlPointValue(10.0f)),
                                            &consumer, flags)
                    .IsSuccess());
    ASSERT_NE(rig.gateway->GetRecord(GetSystemTimeBaseAddress()), nullptr);
    EXPECT_EQ(rig.processor->subscribed.count(GetSystemTimeBaseAddress()), 1u);

    rig.SetTime(5 * kGlideNanos + kGlideNanos / 2);
    ASSERT_NE(consumer.Last(GlideAddress()), nullptr);
    EXPECT_FLOAT_EQ(consumer.Last(GlideAddress())->GetFloat(), 5.0f);
    auto* record = dynamic_cast<const GlideRecord*>(rig.gateway->GetRecord(GlideAddress()));
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->IsSubscribedToTime());

    rig.SetTime(7 * kGlideNanos);
    EXPECT_FLOAT_EQ(consumer.Last(GlideAddress())->GetFloat(), 10.0f);
    EXPECT_EQ(record->lastNow, 7 * kGlideNanos) << "the last value is computed with the last time received";
    EXPECT_FALSE(record->IsSubscribedToTime());
    EXPECT_EQ(record->GetNow(), 0);
    EXPECT_EQ(rig.gateway->GetRecord(GetSystemTimeBaseAddress()), nullptr);
    EXPECT_EQ(rig.processor->subscribed.count(GetSystemTimeBaseAddress()), 0u);
}

TEST(CallbackRecordListAddressSet, YieldsTheRecordsAddressesAndTravelsAsAnAddressList)
{
    const CallbackRecordListAddressSet none;
    EXPECT_EQ(none.GetFirstAddress(), ControlPointAddress());
    EXPECT_EQ(none.FlattenedSize(), 4u);

    Queue<CallbackRecordRef> records;
    ASSERT_TRUE(records.Append(CallbackRecordRef(new CallbackRecord(ControlPointAddress{1, 2}))));
    ASSERT_TRUE(records.Append(CallbackRecordRef(new CallbackRecord(ControlPointAddress{-1, 0, 0, 0, 0, 0, 0, 3}))));
    const CallbackRecordListAddressSet set(&records);
    EXPECT_EQ(set.TypeCode(), FourCC("csi1"));
    EXPECT_EQ(set.GetLastAddress(), (ControlPointAddress{-1, 0, 0, 0, 0, 0, 0, 3}));
    EXPECT_EQ(support::Flattened(set), support::Hex("02000000"
                                                    "0100 0200 0000 0000 0000 0000 0000 0000"
                                                    "ffff 0000 0000 0000 0000 0000 0000 0300"));
    Message archive;
    EXPECT_EQ(set.SaveToArchive(archive), kSuccess);
    CallbackRecordListAddressSet restored;
    EXPECT_EQ(restored.SetFromArchive(archive), kUnimplemented);

    // The set utilities go by class, so this "csi1" is walked through its cursor, never taken for a list.
    Queue<Ref<IControlPointAddressSet>> pieces;
    ASSERT_EQ(SplitAddressSet(Ref<IControlPointAddressSet>(new CallbackRecordListAddressSet(&records)), pieces, 1),
              kSuccess);
    ASSERT_EQ(pieces.GetNumItems(), 2u);
    EXPECT_EQ(pieces[1]->GetFirstAddress(), records[1]->GetAddress());
    Ref<IControlPointAddressSet> accumulated(new ListAddressSet{MuteOf(1)});
    ASSERT_EQ(
        AccumulateAddressSet(accumulated, Ref<IControlPointAddressSet>(new CallbackRecordListAddressSet(&records))),
        kSuccess);
    EXPECT_EQ(testing::AddressesOf(*accumulated).size(), 3u);
}

TEST(CallbackRecordFactory, GivesPlainRecordsWithTheAddressAndNoSetUp)
{
    // A synthetic address without synthetic records, a plain point and one the catalogue does not know.
    const std::pair<ControlPointAddress, bool> cases[] = {
        {GetSystemTimeBaseAddress(), false},
        {MuteOf(2), true},
        {ControlPointAddress{KeywordToken("Unknown"), 9}, true},
    };
    for (const auto& [address, allowSynthetic] : cases)
    {
        {
            const CallbackRecordRef record = GetCallbackRecordFromPool(address, nullptr, nullptr, allowSynthetic);
            ASSERT_TRUE(record);
            EXPECT_EQ(record->GetAddress(), address);
            EXPECT_TRUE(record->IsServerControlPoint());
            EXPECT_EQ(record->GetValue().GetType(), CPV_TYPE_UNSET);
            EXPECT_EQ(record->GetNumSubscribers(), 0u);
        }
    }
}

} // namespace
} // namespace zentcommon
