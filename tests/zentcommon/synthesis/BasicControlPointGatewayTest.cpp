#include "zentcommon/synthesis/BasicControlPointValueUpdateGateway.h"

#include "FakeControlPointProcessor.h"
#include "support/AllocationCounter.h"
#include "support/FakeClock.h"
#include "zentcommon/controlpoints/sets/BlockAddressSet.h"
#include "zentcommon/controlpoints/sets/SingleAddressSet.h"
#include "zentcommon/controlpoints/sets/SingleValueSet.h"
#include "zentcommon/synthesis/records/SystemTimeBaseCallbackRecords.h"
#include "zentcommon/util/PointerLetters.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <random>

namespace zentcommon
{
namespace
{

using testing::FakeControlPointProcessor;
using testing::MuteOf;
using testing::RecordingSubscriber;

/// A processor and a basic gateway on top of it, both counted.
struct Rig
{
    Rig()
        : processor(new FakeControlPointProcessor),
          gateway(new BasicControlPointValueUpdateGateway(nullptr, ControlPointGatewayRef(processor), nullptr))
    {
    }

    ~Rig() { gateway->DetachAllSubscribers(); }

    void Connect(bool up)
    {
        processor->connected = up;
        if (up)
            gateway->UpstreamGatewayConnected();
        else
            gateway->UpstreamGatewayDisconnected();
    }

    void Write(RecordingSubscriber& writer, const ControlPointAddress& address, int32_t value)
    {
        uint32_t flags = 0;
        (void)gateway->SetControlPointValues(SingleAddressSet(address), SingleValueSet(ControlPointValue(value)),
                                             &writer, flags);
    }

    Ref<FakeControlPointProcessor> processor;
    Ref<BasicControlPointValueUpdateGateway> gateway;
};

std::set<ControlPointAddress, bool (*)(const ControlPointAddress&, const ControlPointAddress&)> EmptyAddressSet()
{
    return std::set<ControlPointAddress, bool (*)(const ControlPointAddress&, const ControlPointAddress&)>(
        [](const ControlPointAddress& a, const ControlPointAddress& b) { return a.Compare(b) < 0; });
}

TEST(BasicControlPointGateway, PeerSubscriptionsEqualTheHeldAddressesOverRandomSequences)
{
    constexpr int kNumSubscribers = 4;
    constexpr int16_t kNumAddresses = 12;
    std::mt19937 random(20261229);
    Rig rig;
    std::vector<std::unique_ptr<RecordingSubscriber>> subscribers;
    // The model: per subscriber and address, how many subscriptions it holds.
    std::vector<std::map<int16_t, int>> model(kNumSubscribers);
    for (int i = 0; i < kNumSubscribers; ++i)
        subscribers.push_back(std::make_unique<RecordingSubscriber>(rig.gateway.GetItemPointer()));
    uint32_t openBatches = 0;

    auto randomSet = [&](ListAddressSet& set, std::vector<int16_t>& channels)
    {
        const int size = 1 + static_cast<int>(random() % 4);
        for (int i = 0; i < size; ++i)
        {
            const auto channel = static_cast<int16_t>(random() % kNumAddresses);
            channels.push_back(channel);
            (void)set.GetAddresses().Append(MuteOf(channel));
        }
    };

    for (int step = 0; step < 4000; ++step)
    {
        const int who = static_cast<int>(random() % kNumSubscribers);
        RecordingSubscriber& subscriber = *subscribers[static_cast<size_t>(who)];
        switch (random() % 9)
        {
            case 0:
            case 1:
            case 2:
            {
                ListAddressSet set;
                std::vector<int16_t> channels;
                randomSet(set, channels);
                ASSERT_TRUE(rig.gateway->AddMixerSubscription(set, &subscriber).IsSuccess());
                for (int16_t channel : channels)
                    ++model[static_cast<size_t>(who)][channel];
                break;
            }
            case 3:
            case 4:
            {
                ListAddressSet set;
                std::vector<int16_t> channels;
                randomSet(set, channels);
                (void)rig.gateway->RemoveMixerSubscription(set, &subscriber);
                for (int16_t channel : channels)
                {
                    auto& count = model[static_cast<size_t>(who)][channel];
                    if (count > 0)
                        --count;
                }
                break;
            }
            case 5:
                if (random() % 2)
                    rig.gateway->UnregisterSubscriber(&subscriber);
                else
                    (void)rig.gateway->RemoveAllMixerSubscriptions(&subscriber);
                rig.gateway->RegisterSubscriber(&subscriber, random() % 2 == 0);
                model[static_cast<size_t>(who)].clear();
                break;
            case 6:
                if (openBatches < 3 && random() % 2)
                {
                    rig.gateway->BeginRequestBatch(nullptr);
                    ++openBatches;
                }
                else if (openBatches > 0)
                {
                    rig.gateway->EndRequestBatch(nullptr);
                    --openBatches;
                }
                break;
            case 7: rig.Connect(!rig.processor->connected); break;
            case 8: rig.processor->Answer(*rig.gateway); break;
        }

        auto held = EmptyAddressSet();
        for (const auto& counts : model)
        {
            for (const auto& [channel, count] : counts)
            {
                if (count > 0)
                    held.insert(MuteOf(channel));
            }
        }
        ASSERT_EQ(rig.gateway->GetNumRecords(), held.size()) << "step " << step;
        if (rig.processor->connected && openBatches == 0)
        {
            ASSERT_TRUE(rig.processor->subscribed == held) << "step " << step;
        }
    }
    while (openBatches-- > 0)
        rig.gateway->EndRequestBatch(nullptr);
}

TEST(BasicControlPointGateway, AfterAReconnectionEverySubscriberHasTheProcessorsValues)
{
    Rig rig;
    RecordingSubscriber first(rig.gateway.GetItemPointer());
    RecordingSubscriber second(rig.gateway.GetItemPointer());
    const ListAddressSet both{MuteOf(1), MuteOf(2)};
    ASSERT_TRUE(rig.gateway->AddMixerSubscription(both, &first).IsSuccess());
    ASSERT_TRUE(rig.gateway->AddMixerSubscription(both, &second).IsSuccess());
    rig.processor->processorValues[MuteOf(1)] = ControlPointValue(int32_t{10});
    rig.processor->processorValues[MuteOf(2)] = ControlPointValue(int32_t{20});
    rig.Connect(true);
    EXPECT_EQ(rig.processor->numSubscriptionMessages, 1) << "held addresses go out together";
    rig.processor->Answer(*rig.gateway);
    ASSERT_NE(first.Last(MuteOf(1)), nullptr);
    EXPECT_EQ(first.Last(MuteOf(1))->GetInt32(), 10);

    rig.Connect(false);
    EXPECT_EQ(first.Last(MuteOf(1))->GetType(), CPV_TYPE_UNSET) << "subscribers hear that values are gone";
    // Written during the outage: never reaches the processor, which meanwhile has other values.
    rig.Write(first, MuteOf(2), 99);
    EXPECT_EQ(second.Last(MuteOf(2))->GetInt32(), 99) << "the local echo runs while disconnected";
    rig.processor->processorValues[MuteOf(1)] = ControlPointValue(int32_t{11});
    rig.processor->processorValues[MuteOf(2)] = ControlPointValue(int32_t{21});

    rig.Connect(true);
    rig.processor->Answer(*rig.gateway);
    for (const RecordingSubscriber* subscriber : {&first, &second})
    {
        ASSERT_NE(subscriber->Last(MuteOf(1)), nullptr);
        EXPECT_EQ(subscriber->Last(MuteOf(1))->GetInt32(), 11);
        EXPECT_EQ(subscriber->Last(MuteOf(2))->GetInt32(), 21);
    }
}

TEST(BasicControlPointGateway, AWriteAfterConnectingStillWinsOverTheFirstAnswer)
{
    Rig rig;
    RecordingSubscriber subscriber(rig.gateway.GetItemPointer());
    ASSERT_TRUE(rig.gateway->AddMixerSubscription(SingleAddressSet(MuteOf(3)), &subscriber).IsSuccess());
    rig.processor->processorValues[MuteOf(3)] = ControlPointValue(int32_t{1});
    rig.Connect(true);
    RecordingSubscriber writer(rig.gateway.GetItemPointer());
    rig.Write(writer, MuteOf(3), 7);
    rig.processor->processorValues[MuteOf(3)] = ControlPointValue(int32_t{1}); // the answer predates the write
    rig.processor->Answer(*rig.gateway);
    EXPECT_EQ(subscriber.Last(MuteOf(3))->GetInt32(), 7);
    EXPECT_EQ(rig.gateway->GetCallbackRecordValue(MuteOf(3))->GetInt32(), 7);
}

TEST(BasicControlPointGateway, ASecondSubscriberSeesEachWriteAtOnceAndTheWriterOnlyTheEcho)
{
    Rig rig;
    rig.Connect(true);
    RecordingSubscriber writer(rig.gateway.GetItemPointer());
    RecordingSubscriber other(rig.gateway.GetItemPointer());
    ASSERT_TRUE(rig.gateway->AddMixerSubscription(SingleAddressSet(MuteOf(4)), &writer).IsSuccess());
    ASSERT_TRUE(rig.gateway->AddMixerSubscription(SingleAddressSet(MuteOf(4)), &other).IsSuccess());
    rig.processor->processorValues[MuteOf(4)] = ControlPointValue(int32_t{0});
    rig.processor->Answer(*rig.gateway);
    writer.numUpdates = 0;
    for (int32_t value = 1; value <= 3; ++value)
    {
        rig.Write(writer, MuteOf(4), value);
        ASSERT_NE(other.Last(MuteOf(4)), nullptr);
        EXPECT_EQ(other.Last(MuteOf(4))->GetInt32(), value);
        EXPECT_EQ(writer.numUpdates, 0);
    }
    EXPECT_EQ(rig.processor->writes.size(), 3u);
    rig.processor->Change(*rig.gateway, MuteOf(4), ControlPointValue(int32_t{3}));
    EXPECT_EQ(writer.numUpdates, 1) << "the processor's echo reaches the writer too, even when nothing changed";
    EXPECT_EQ(writer.Last(MuteOf(4))->GetInt32(), 3);
}

TEST(BasicControlPointGateway, ValuesOfOneBatchArriveOncePerRecordLastChangedFirst)
{
    Rig rig;
    rig.Connect(true);
    std::vector<std::string> order;
    struct OrderSubscriber : RecordingSubscriber
    {
        using RecordingSubscriber::RecordingSubscriber;
        void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override
        {
            RecordingSubscriber::ControlPointValueUpdated(address, value);
            order->push_back(address.ToText(false).CStr());
        }
        std::vector<std::string>* order = nullptr;
    } subscriber(rig.gateway.GetItemPointer());
    subscriber.order = &order;
    ASSERT_TRUE(rig.gateway->AddMixerSubscription(ListAddressSet{MuteOf(1), MuteOf(2)}, &subscriber).IsSuccess());
    const ListAddressSet addresses{MuteOf(1), MuteOf(2), MuteOf(1)};
    ListValueSet values;
    for (int32_t v : {1, 2, 3})
        (void)values.GetValues().Append(ControlPointValue(v));
    FakeControlPointProcessor::Send(*rig.gateway, addresses, values);
    ASSERT_EQ(order.size(), 2u);
    EXPECT_EQ(order[0], MuteOf(2).ToText(false).CStr());
    EXPECT_EQ(subscriber.Last(MuteOf(1))->GetInt32(), 3);
}

TEST(BasicControlPointGateway, AnswersReachOnlyTheRegisteredAskerThatWaitsForTheKey)
{
    Rig rig;
    rig.Connect(true);
    RecordingSubscriber asker(rig.gateway.GetItemPointer());
    RecordingSubscriber bystander(rig.gateway.GetItemPointer());
    uint32_t flags = 0;
    const ConstAddressSetRef set(new SingleAddressSet(MuteOf(1)));
    ASSERT_TRUE(rig.gateway->RequestControlPointValues("k", set, flags, &asker).IsSuccess());
    ASSERT_FALSE(rig.processor->requestKeys.empty());
    const std::string sentKey = rig.processor->requestKeys.back();
    EXPECT_EQ(sentKey,
              std::string(PointerToLetters(static_cast<IControlPointValueSubscriber*>(&asker)).GetCharacters()) + ":k");

    const int stranger = 0;
    const std::vector<std::string> forged = {
        "k",
        ":k",
        std::string(PointerToLetters(&stranger).GetCharacters()) + ":k",
        std::string(PointerToLetters(static_cast<IControlPointValueSubscriber*>(&bystander)).GetCharacters()) + ":k",
        std::string(PointerToLetters(static_cast<IControlPointValueSubscriber*>(&asker)).GetCharacters()) + ":other",
        "PPPPPPPPPPPPPPPP:k",
    };
    for (const std::string& key : forged)
        rig.gateway->ControlPointValuesRequestAnswered(key.c_str(), set, ConstValueSetRef());
    EXPECT_TRUE(asker.answers.empty());
    EXPECT_TRUE(bystander.answers.empty());

    rig.gateway->ControlPointValuesRequestAnswered(sentKey.c_str(), set, ConstValueSetRef());
    rig.gateway->ControlPointValuesRequestAnswered(sentKey.c_str(), set, ConstValueSetRef());
    EXPECT_THAT(asker.answers, ::testing::ElementsAre("k")) << "answered once, with the asker's own key";
}

TEST(BasicControlPointGateway, ADisconnectionAnswersPendingReadsWithNoSets)
{
    Rig rig;
    rig.Connect(true);
    RecordingSubscriber asker(rig.gateway.GetItemPointer());
    uint32_t flags = 0;
    ASSERT_TRUE(
        rig.gateway->RequestControlPointValues("k", ConstAddressSetRef(new SingleAddressSet(MuteOf(1))), flags, &asker)
            .IsSuccess());
    rig.Connect(false);
    EXPECT_THAT(asker.answers, ::testing::ElementsAre("k"));
    EXPECT_FALSE(asker.lastAnswerHadSets);
    EXPECT_EQ(asker.numConnectionChanges, 1);
}

TEST(BasicControlPointGateway, AnOverflowingTimeAnswerReadsOnlyItsFirstPair)
{
    support::FakeClock clock(5000);
    Rig rig;
    rig.Connect(true);
    ControlPointAddress last = GetSystemTimeBaseAddress();
    last[2] = 0x7FFF;
    last[3] = 0x7F;
    const ConstAddressSetRef block(new BlockAddressSet(GetSystemTimeBaseAddress(), last));
    ASSERT_GT(block->GetSize(), 1000000u);
    auto* repeating = new ListValueSet(ControlPointValue(int64_t{123456789}));
    repeating->SetLoopIndex(0);
    const ConstValueSetRef values(repeating);

    support::AllocationCounter counter;
    rig.gateway->ControlPointValuesRequestAnswered("___fake_time___", block, values);
    EXPECT_LT(counter.GetTotalBytes(), 100000u);
    EXPECT_EQ(rig.gateway->GetCurrentSystemTime(), 123456789);
    clock.Advance(2000);
    EXPECT_EQ(rig.gateway->GetCurrentSystemTime(), 123456789 + 2000000);
}

TEST(BasicControlPointGateway, EventsReachEachMatchingSubscriberOncePerName)
{
    Rig rig;
    rig.Connect(true);
    struct EventSubscriber : IControlPointValueSubscriber
    {
        using IControlPointValueSubscriber::IControlPointValueSubscriber;
        void EventReceived(const MessageRef&) override { ++count; }
        int count = 0;
    } listener(rig.gateway.GetItemPointer()), other(rig.gateway.GetItemPointer());
    ASSERT_TRUE(rig.gateway->AddEventSubscription("cue*", &listener).IsSuccess());
    ASSERT_TRUE(rig.gateway->AddEventSubscription("*go", &listener).IsSuccess());
    ASSERT_TRUE(rig.gateway->AddEventSubscription("other", &other).IsSuccess());
    MessageRef event = ObtainMessage();
    ASSERT_TRUE(event);
    ASSERT_TRUE(event->AddString("evn", "cuego").IsSuccess());
    ASSERT_TRUE(event->AddString("evn", "cuestop").IsSuccess());
    rig.gateway->EventReceived(event);
    EXPECT_EQ(listener.count, 2);
    EXPECT_EQ(other.count, 0);
    rig.gateway->UnregisterSubscriber(&listener);
    rig.gateway->EventReceived(event);
    EXPECT_EQ(listener.count, 2);
    EXPECT_THAT(rig.processor->eventPatterns, ::testing::ElementsAre("other")) << "a pattern's last subscriber left";
}

} // namespace
} // namespace zentcommon

namespace zentcommon
{
namespace
{

CallbackRecordRef MakerThatRunsOutAtChannel99(const ControlPointAddress& address,
                                              BasicControlPointValueUpdateGateway* gateway,
                                              IAutomationUpdateGateway* automationGateway, bool allowSynthetic)
{
    if (address == MuteOf(99))
        return CallbackRecordRef();
    return GetCallbackRecordFromPool(address, gateway, automationGateway, allowSynthetic);
}

TEST(BasicControlPointGateway, ASubscriptionThatFailsHalfwaySendsOnlyWhatItHandledAndSaysSo)
{
    Rig rig;
    rig.gateway->SetCallbackRecordMaker(&MakerThatRunsOutAtChannel99);
    rig.Connect(true);
    RecordingSubscriber subscriber(rig.gateway.GetItemPointer());
    EXPECT_EQ(rig.gateway->AddMixerSubscription(ListAddressSet{MuteOf(1), MuteOf(99), MuteOf(2)}, &subscriber),
              kOutOfMemory);
    auto expected = EmptyAddressSet();
    expected.insert(MuteOf(1));
    EXPECT_TRUE(rig.processor->subscribed == expected);
    EXPECT_EQ(rig.gateway->GetNumRecords(), 1u);
    EXPECT_TRUE(rig.gateway->RemoveMixerSubscription(SingleAddressSet(MuteOf(1)), &subscriber).IsSuccess());
    EXPECT_TRUE(rig.processor->subscribed.empty());
}

TEST(BasicControlPointGateway, TheClockWatcherHoldsTheSystemTimeBaseWhileEnabled)
{
    Rig rig;
    rig.Connect(true);
    rig.gateway->SetClockWatcherEnabled(true);
    rig.gateway->SetClockWatcherEnabled(true);
    // System TimeBase is computed here from the processor's raw clock, which keeps the clock stream wanted.
    EXPECT_NE(rig.gateway->GetRecord(GetSystemTimeBaseAddress()), nullptr);
    EXPECT_EQ(rig.processor->subscribed.count(GetSystemTimeBaseAddress()), 0u);
    EXPECT_EQ(rig.processor->subscribed.count(GetSystemLowLevelTimeBaseAddress()), 1u);
    EXPECT_EQ(rig.gateway->GetClockStreamUsers(), 1);
    rig.gateway->SetClockWatcherEnabled(false);
    EXPECT_EQ(rig.processor->subscribed.count(GetSystemLowLevelTimeBaseAddress()), 0u);
    EXPECT_EQ(rig.gateway->GetClockStreamUsers(), 0);
    EXPECT_EQ(rig.gateway->GetNumRecords(), 0u);
}

TEST(BasicControlPointGateway, AnIdleWatcherStaysTwoSecondsAndGoesAtTheNextSweep)
{
    support::FakeClock clock(10000);
    Rig rig;
    SharedWatcherTable& table = rig.gateway->GetWatcherTables().GetTrajectoryWatchers();
    Ref<SharedWatcher> idle(new SharedWatcher);
    idle->SetIdleSinceMicros(ostrum::GetRunTimeMicros());
    Ref<SharedWatcher> used(new SharedWatcher);
    ASSERT_TRUE(table.Put(1, idle));
    ASSERT_TRUE(table.Put(2, used));
    idle.Reset();
    for (int second = 0; second < 2; ++second)
    {
        clock.Advance(1000000);
        rig.gateway->BeginUpdateBatch();
        rig.gateway->EndUpdateBatch();
        EXPECT_TRUE(table.ContainsKey(1)) << "after " << second + 1 << " s";
    }
    clock.Advance(1000000);
    rig.gateway->BeginUpdateBatch();
    rig.gateway->EndUpdateBatch();
    EXPECT_FALSE(table.ContainsKey(1));
    EXPECT_TRUE(table.ContainsKey(2));
}

} // namespace
} // namespace zentcommon
