#pragma once

#include "../FakeControlPointProcessor.h"
#include "ostrum/base/Arithmetic.h"
#include "support/FakeClock.h"
#include "zentcommon/controlpoints/ControlPointKeywords.h"
#include "zentcommon/controlpoints/sets/ListValueSet.h"
#include "zentcommon/controlpoints/sets/SingleAddressSet.h"
#include "zentcommon/controlpoints/sets/SingleValueSet.h"
#include "zentcommon/synthesis/BasicControlPointValueUpdateGateway.h"
#include "zentcommon/synthesis/records/SystemTimeBaseCallbackRecords.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <utility>

namespace zentcommon::testing
{

inline ControlPointAddress Address(std::initializer_list<int16_t> components)
{
    ControlPointAddress address;
    size_t i = 0;
    for (const int16_t component : components)
        address[i++] = component;
    return address;
}

/// A fade: each pair is a value and the processor time (ns) from which it holds.
inline ControlPointValue FadeOf(std::initializer_list<std::pair<float, int64_t>> entries)
{
    auto* list = new ListValueSet;
    for (const auto& [value, time] : entries)
    {
        ControlPointValue entry(value);
        entry.ts = time;
        EXPECT_NE(list->GetValues().Append(entry), nullptr);
    }
    ControlPointValue fade;
    fade.SetListValueSet(ConstRef<IControlPointValueSet>(list));
    return fade;
}

/// A processor and a basic gateway with the real record factory, on two clocks that a test moves: the local run-time
/// clock and the processor's raw clock, which the processor sends as System LowLevel TimeBase. Each Pulse moves both
/// by the same time and then publishes the gateway's System Pulse, as the connection does every 50 ms; so System
/// TimeBase reads the raw clock at every pulse.
struct ClockRig
{
    static constexpr uint64_t kPulseMicros = 50000;

    ClockRig()
    {
        processor->connected = true;
        gateway->UpstreamGatewayConnected();
    }
    ~ClockRig() { gateway->DetachAllSubscribers(); }

    void Pulse(uint64_t micros = kPulseMicros)
    {
        clock.Advance(micros);
        rawNanos = ostrum::WrappingAdd(rawNanos, static_cast<int64_t>(micros) * 1000); // a test may start it anywhere
        processor->Change(*gateway, GetSystemLowLevelTimeBaseAddress(), ControlPointValue(rawNanos));
        gateway->PublishSystemTimePulse();
    }

    /// Answers the gateway's own read of the processor's clock, so that GetCurrentSystemTime follows the raw clock.
    void AnswerTimeRequest()
    {
        gateway->ControlPointValuesRequestAnswered("___fake_time___",
                                                   ConstAddressSetRef(new SingleAddressSet(GetSystemTimeBaseAddress())),
                                                   ConstValueSetRef(new SingleValueSet(ControlPointValue(rawNanos))));
    }

    /// Whether anything holds the processor's clock: the System TimeBase record and its raw-clock subscription.
    bool FollowsClock() const
    {
        const bool held = gateway->GetRecord(GetSystemTimeBaseAddress()) != nullptr;
        EXPECT_EQ(held, processor->subscribed.count(GetSystemLowLevelTimeBaseAddress()) == 1);
        EXPECT_EQ(held ? 1 : 0, gateway->GetClockStreamUsers());
        return held;
    }

    void Subscribe(IControlPointValueSubscriber& subscriber, const ControlPointAddress& address)
    {
        ASSERT_TRUE(gateway->AddMixerSubscription(SingleAddressSet(address), &subscriber).IsSuccess());
    }

    void Write(IControlPointValueSubscriber& writer, const ControlPointAddress& address, const ControlPointValue& value)
    {
        uint32_t flags = 0;
        (void)gateway->SetControlPointValues(SingleAddressSet(address), SingleValueSet(value), &writer, flags);
    }

    support::FakeClock clock{100000};
    int64_t rawNanos = 7000000000000;
    Ref<FakeControlPointProcessor> processor{new FakeControlPointProcessor};
    Ref<BasicControlPointValueUpdateGateway> gateway{
        new BasicControlPointValueUpdateGateway(nullptr, ControlPointGatewayRef(processor), nullptr)};
};

} // namespace zentcommon::testing
