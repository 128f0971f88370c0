#pragma once

#include "../FakeControlPointProcessor.h"
#include "zentcommon/catalogue/AddressInfoCatalogue.h"
#include "zentcommon/controlpoints/ControlPointKeywords.h"
#include "zentcommon/controlpoints/TrajectoryPlaybackTimeBase.h"
#include "zentcommon/controlpoints/sets/SingleAddressSet.h"
#include "zentcommon/controlpoints/sets/SingleValueSet.h"
#include "zentcommon/database/CoreTrajectoryNode.h"
#include "zentcommon/synthesis/BasicControlPointValueUpdateGateway.h"
#include "zentcommon/synthesis/CallbackRecordFactory.h"
#include "zentcommon/synthesis/records/TrajectoryRecordInputs.h"
#include "zentcommon/watchers/TrajectoryWatcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

/// A basic gateway with the real record factory under a fake processor whose clock the test sets. System TimeBase
/// is served by the processor as a plain point, so that each SetTime is one pulse of the clock that every
/// time-based record follows, and the gateway's current system time is the same time. The records of other kinds
/// of points are left out, so that the processor serves what the motion records read.
namespace zentcommon::testing
{

inline constexpr int64_t kSecond = 1000000000;

class ClockedProcessor : public FakeControlPointProcessor
{
public:
    int64_t GetCurrentSystemTime() const override { return now; }

    int64_t now = 0;
};

/// Synthetic records only for the matrix-row motion points; every other point, the clock, the time code and the
/// row's levels among them, is the processor's.
inline CallbackRecordRef MakeMotionRecords(const ControlPointAddress& address,
                                           BasicControlPointValueUpdateGateway* gateway,
                                           IAutomationUpdateGateway* automationGateway, bool allowSynthetic)
{
    constexpr int32_t kMotionCodes[] = {5, 6, 9, 20, 28, 33, 37};
    const int32_t code = GetControlPointAddressInfo(address).synP;
    const bool motion = std::find(std::begin(kMotionCodes), std::end(kMotionCodes), code) != std::end(kMotionCodes);
    return GetCallbackRecordFromPool(address, gateway, automationGateway, allowSynthetic && motion);
}

struct TrajectoryRecordRig
{
    explicit TrajectoryRecordRig(IAutomationUpdateGateway* automationGateway = nullptr)
        : processor(new ClockedProcessor),
          gateway(
              new BasicControlPointValueUpdateGateway(nullptr, ControlPointGatewayRef(processor), automationGateway)),
          client(gateway.GetItemPointer())
    {
        gateway->SetCallbackRecordMaker(&MakeMotionRecords);
        processor->connected = true;
        gateway->UpstreamGatewayConnected();
    }

    ~TrajectoryRecordRig() { gateway->DetachAllSubscribers(); }

    TrajectoryRecordRig(const TrajectoryRecordRig&) = delete;
    TrajectoryRecordRig& operator=(const TrajectoryRecordRig&) = delete;

    void Subscribe(const ControlPointAddress& address)
    {
        ASSERT_TRUE(gateway->AddMixerSubscription(SingleAddressSet(address), &client).IsSuccess());
        AnswerSubscriptions();
    }

    /// The processor answers every new subscription, also those that its answers cause.
    void AnswerSubscriptions()
    {
        for (int round = 0; round < 10 && !processor->toAnswer.empty(); ++round)
            processor->Answer(*gateway);
        EXPECT_TRUE(processor->toAnswer.empty());
    }

    void Unsubscribe(const ControlPointAddress& address)
    {
        ASSERT_TRUE(gateway->RemoveMixerSubscription(SingleAddressSet(address), &client).IsSuccess());
    }

    /// The processor's value, before or after the subscription.
    void Serve(const ControlPointAddress& address, const ControlPointValue& value)
    {
        processor->Change(*gateway, address, value);
        AnswerSubscriptions();
    }

    /// One pulse of the processor's clock.
    void SetTime(int64_t nanos)
    {
        processor->now = nanos;
        processor->Change(*gateway, GetSystemTimeBaseAddress(), ControlPointValue(nanos));
        AnswerSubscriptions();
    }

    status_t Write(const ControlPointAddress& address, const ControlPointValue& value)
    {
        uint32_t flags = 0;
        return gateway->SetControlPointValues(SingleAddressSet(address), SingleValueSet(value), &client, flags);
    }

    /// What the client last heard of `address`; unset when nothing.
    ControlPointValue Value(const ControlPointAddress& address) const
    {
        const ControlPointValue* value = client.Last(address);
        return value ? *value : ControlPointValue();
    }

    bool FollowsClock() const { return processor->subscribed.count(GetSystemTimeBaseAddress()) != 0; }

    /// The shared watcher of trajectory `number`, once a record has attached to it; null before.
    TrajectoryWatcher* FindTrajectoryWatcher(int32_t number) const
    {
        const Ref<SharedWatcher>* shared = gateway->GetWatcherTables().GetTrajectoryWatchers().GetValue(number);
        return shared ? dynamic_cast<TrajectoryWatcher*>(shared->GetItemPointer()) : nullptr;
    }

    struct Node
    {
        Point position;
        uint64_t waitNanos = 0;
        uint64_t moveNanos = 0;
        float crossfade = 0.0f;
        float spread = 0.0f;
        float level = 0.0f;
        /// Frames at 30 a second; none by default.
        int32_t timeCode = CoreTrajectoryNode::kNoSmptePosition;
    };

    /// Delivers trajectory `number` to its watcher as the automation gateway would, in one batch: its index, then
    /// the nodes "I1", "I2" and so on in that order.
    void ServeTrajectory(int32_t number, const std::vector<Node>& nodes)
    {
        TrajectoryWatcher* watcher = FindTrajectoryWatcher(number);
        ASSERT_NE(watcher, nullptr) << "no record follows trajectory " << number;
        const String path = (std::string("default/traj/") + std::to_string(number)).c_str();
        watcher->AutomationIndexCleared(path);
        for (uint32_t i = 0; i < nodes.size(); ++i)
        {
            const std::string name = "I" + std::to_string(i + 1);
            watcher->AutomationIndexEntryInserted(path, i, name.c_str());
            Ref<CoreTrajectoryNode> node(new CoreTrajectoryNode);
            node->pos = nodes[i].position;
            node->waitDur = nodes[i].waitNanos;
            node->moveDur = nodes[i].moveNanos;
            node->crossfade = nodes[i].crossfade;
            node->spread = nodes[i].spread;
            node->level = nodes[i].level;
            node->smptePos = nodes[i].timeCode;
            const MessageRef archive = ObtainMessage(CoreTrajectoryNode::kTypeCode);
            ASSERT_TRUE(archive && node->SaveToArchive(*archive).IsSuccess());
            watcher->AutomationEntryUpdated(path + "/" + name.c_str(), archive);
        }
        watcher->AutomationUpdateBatchEnding();
    }

    Ref<ClockedProcessor> processor;
    Ref<BasicControlPointValueUpdateGateway> gateway;
    RecordingSubscriber client;
};

inline ControlPointValue TimeBaseValue(const TrajectoryPlaybackTimeBase& timeBase)
{
    ControlPointValue value;
    value.SetTimeBase(GetTrajectoryPlaybackTimeBaseFromPool(timeBase));
    return value;
}

inline ControlPointValue PointValue(float x, float y)
{
    ControlPointValue value;
    value.SetPoint(x, y);
    return value;
}

/// Plays along trajectory `tid` from `start` at rate 1, for `duration` (endless by default).
inline TrajectoryPlaybackTimeBase
PlayingTimeBase(int64_t start, uint64_t duration = TrajectoryPlaybackTimeBase::kNoTime, int32_t tid = 1)
{
    TrajectoryPlaybackTimeBase timeBase;
    timeBase.flags = TrajectoryPlaybackTimeBase::kIsMoving | TrajectoryPlaybackTimeBase::kIsOnTrajectory;
    timeBase.idx = start;
    timeBase.dur = duration;
    timeBase.tid = tid;
    return timeBase;
}

/// Glides from `from` at `start` to `to` at `end`, and rests there.
inline TrajectoryPlaybackTimeBase GlidingTimeBase(Point from, Point to, int64_t start, int64_t end)
{
    TrajectoryPlaybackTimeBase timeBase;
    timeBase.SetRestingPoint(to);
    timeBase.startPoint = from;
    timeBase.segmentStartTime = start;
    timeBase.segmentEndTime = end;
    return timeBase;
}

inline ControlPointAddress RowTimeBase(int16_t row)
{
    return TrajectoryAddress({KeywordToken("TimeBase")}, row);
}

} // namespace zentcommon::testing
