#pragma once

#include "../FakeControlPointProcessor.h"
#include "zentcommon/controlpoints/ControlPointKeywords.h"
#include "zentcommon/controlpoints/TrajectoryPlaybackTimeBase.h"
#include "zentcommon/controlpoints/sets/SingleAddressSet.h"
#include "zentcommon/controlpoints/sets/SingleValueSet.h"
#include "zentcommon/synthesis/BasicControlPointValueUpdateGateway.h"
#include "zentcommon/synthesis/CallbackRecordFactory.h"
#include "zentcommon/synthesis/records/TrajectoryRecordInputs.h"

#include <gtest/gtest.h>

#include <cstdint>

/// A basic gateway with the real record factory under a fake processor whose clock the test sets. System TimeBase
/// is served by the processor as a plain point, so that each SetTime is one pulse of the clock that every
/// time-based record follows, and the gateway's current system time is the same time.
namespace zentcommon::testing
{

inline constexpr int64_t kSecond = 1000000000;

class ClockedProcessor : public FakeControlPointProcessor
{
public:
    int64_t GetCurrentSystemTime() const override { return now; }

    int64_t now = 0;
};

inline CallbackRecordRef MakeRecordWithPlainClock(const ControlPointAddress& address,
                                                  BasicControlPointValueUpdateGateway* gateway,
                                                  IAutomationUpdateGateway* automationGateway, bool allowSynthetic)
{
    return GetCallbackRecordFromPool(address, gateway, automationGateway,
                                     allowSynthetic && address != GetSystemTimeBaseAddress());
}

struct TrajectoryRecordRig
{
    explicit TrajectoryRecordRig(IAutomationUpdateGateway* automationGateway = nullptr)
        : processor(new ClockedProcessor),
          gateway(
              new BasicControlPointValueUpdateGateway(nullptr, ControlPointGatewayRef(processor), automationGateway)),
          client(gateway.GetItemPointer())
    {
        gateway->SetCallbackRecordMaker(&MakeRecordWithPlainClock);
        processor->connected = true;
        gateway->UpstreamGatewayConnected();
    }

    ~TrajectoryRecordRig() { gateway->DetachAllSubscribers(); }

    TrajectoryRecordRig(const TrajectoryRecordRig&) = delete;
    TrajectoryRecordRig& operator=(const TrajectoryRecordRig&) = delete;

    void Subscribe(const ControlPointAddress& address)
    {
        ASSERT_TRUE(gateway->AddMixerSubscription(SingleAddressSet(address), &client).IsSuccess());
        processor->Answer(*gateway);
    }

    void Unsubscribe(const ControlPointAddress& address)
    {
        ASSERT_TRUE(gateway->RemoveMixerSubscription(SingleAddressSet(address), &client).IsSuccess());
    }

    /// The processor's value, before or after the subscription.
    void Serve(const ControlPointAddress& address, const ControlPointValue& value)
    {
        processor->Change(*gateway, address, value);
    }

    /// One pulse of the processor's clock.
    void SetTime(int64_t nanos)
    {
        processor->now = nanos;
        processor->Change(*gateway, GetSystemTimeBaseAddress(), ControlPointValue(nanos));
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
