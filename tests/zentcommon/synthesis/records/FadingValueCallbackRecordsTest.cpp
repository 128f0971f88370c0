/*
 * Checks points whose value is computed from a time base, which is either a plain number or a fade
 * made of timed entries. A test subscribes consumers through a rig, changes the time base on the
 * fake processor, and pulses the clock to see what the consumers hear. A plain number passes
 * straight through, while a fade is evaluated at pulses and holds the clock only as long as it can
 * still move. Writes take the opposite way, from the point to its time base upstream. The
 * remaining tests cover reuse of pooled records and extreme input.
 */
#include "zentcommon/synthesis/records/FadingValueCallbackRecords.h"

#include "ClockRig.h"
#include "support/Bytes.h"
#include "support/Flattened.h"
#include "zentcommon/normalizers/NormalizerLookup.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace zentcommon
{
namespace
{

using testing::Address;
using testing::ClockRig;
using testing::FadeOf;
using testing::RecordingSubscriber;

constexpr int16_t kTimeBase = KeywordToken("TimeBase");

ControlPointAddress CrossfadeOf(int16_t row)
{
    return Address({KeywordToken("MatrixRow"), KeywordToken("Trajectory"), KeywordToken("Crossfade"), row});
}

ControlPointAddress InputLevelOf(int16_t channel)
{
    return Address({KeywordToken("Input"), KeywordToken("Level"), channel});
}

// The time base has the point's own address with one keyword in front, so Input Level 4 is
// computed from TimeBase Input Level 4.
ControlPointAddress TimeBaseOf(const ControlPointAddress& address)
{
    return address.WithComponentInserted(0, kTimeBase);
}

// The fallback of -1000 is no value that the tests expect, so a missing or unconvertible value
// fails the caller's comparison instead of passing as 0.
float LastFloat(const RecordingSubscriber& subscriber, const ControlPointAddress& address)
{
    const ControlPointValue* value = subscriber.Last(address);
    EXPECT_NE(value, nullptr) << address.ToText(false).CStr();
    return value ? value->GetFloat(-1000.0f) : -1000.0f;
}

TEST(FadingValueCallbackRecord, APlainTimeBaseValueIsThePointsValueAtOnceWithoutTheClock)
{
    ClockRig rig;
    RecordingSubscriber consumer(rig.gateway.GetItemPointer());
    const struct
    {
        ControlPointAddress address;
        float value;
        bool decibel;
    } cases[] = {
        {InputLevelOf(4), -12.0f, true},
        {Address({KeywordToken("System"), KeywordToken("Level")}), 3.5f, true},
        {CrossfadeOf(2), -0.25f, false},
        {Address({KeywordToken("MatrixRow"), KeywordToken("Trajectory"), KeywordToken("Spread"), 7}), 0.4f, false},
    };
    for (const auto& c : cases)
    {
        // Subscribing creates the record, so it can be looked up in the gateway only from here on.
        rig.Subscribe(consumer, c.address);
        const auto* record = dynamic_cast<const FadingValueCallbackRecord*>(rig.gateway->GetRecord(c.address));
        ASSERT_NE(record, nullptr) << c.address.ToText(false).CStr();
        // Level points get the decibel record, a subclass of the plain fading one; the others must
        // not, or their fades would follow the fader law.
        EXPECT_EQ(dynamic_cast<const FadingDecibelValueCallbackRecord*>(record) != nullptr, c.decibel);
        EXPECT_EQ(record->GetInputAddress(), TimeBaseOf(c.address));
        EXPECT_EQ(rig.processor->subscribed.count(TimeBaseOf(c.address)), 1u);
        EXPECT_EQ(rig.processor->subscribed.count(c.address), 0u) << "the point itself is computed here";

        rig.processor->Change(*rig.gateway, TimeBaseOf(c.address), ControlPointValue(c.value));
        // Compared exactly: a plain number must not take a detour through fader positions, which
        // could round it.
        EXPECT_EQ(LastFloat(consumer, c.address), c.value);
    }
    EXPECT_FALSE(rig.FollowsClock());
}

TEST(FadingValueCallbackRecord, AFadeGivesItsValueAtEachPulseAndEndsOnItsLastEntry)
{
    ClockRig rig;
    RecordingSubscriber consumer(rig.gateway.GetItemPointer());
    const ControlPointAddress crossfade = CrossfadeOf(3);
    rig.Subscribe(consumer, crossfade);
    // This earlier value of -1 must not show once the fade is set: before its start, the fade
    // gives its first entry's value of 0.
    rig.processor->Change(*rig.gateway, TimeBaseOf(crossfade), ControlPointValue(-1.0f));
    EXPECT_FALSE(rig.FollowsClock());

    const int64_t start = rig.rawNanos;
    rig.processor->Change(*rig.gateway, TimeBaseOf(crossfade),
                          FadeOf({{0.0f, start + 100000000}, {1.0f, start + 300000000}}));
    EXPECT_TRUE(rig.FollowsClock()) << "a fade that is still to start needs the clock";

    std::vector<float> values;
    for (int pulse = 0; pulse < 8; ++pulse)
    {
        rig.Pulse();
        values.push_back(LastFloat(consumer, crossfade));
    }
    // The values fit pulses 50 ms apart. The first falls at 50 ms, before the start, the third at
    // 150 ms, where (150 - 100) / 200 = 0.25, and the sixth at 300 ms, on the last entry.
    EXPECT_THAT(values, ::testing::ElementsAre(0.0f, 0.0f, 0.25f, 0.5f, 0.75f, 1.0f, 1.0f, 1.0f));
    EXPECT_FALSE(rig.FollowsClock()) << "the clock goes with the fade's last entry";

    // Once the clock is released, a further pulse must not reach the consumer, not even with an
    // unchanged value.
    const int updates = consumer.numUpdates;
    rig.Pulse();
    EXPECT_EQ(consumer.numUpdates, updates);
}

TEST(FadingDecibelValueCallbackRecord, ALevelFadesEvenlyInFaderPosition)
{
    ClockRig rig;
    RecordingSubscriber consumer(rig.gateway.GetItemPointer());
    const ControlPointAddress level = InputLevelOf(1);
    rig.Subscribe(consumer, level);
    const int64_t start = rig.rawNanos;
    // Half-way in decibels would be -45 dB; fading in fader position is already much louder by
    // then.
    rig.processor->Change(*rig.gateway, TimeBaseOf(level), FadeOf({{-90.0f, start}, {0.0f, start + 100000000}}));

    rig.Pulse();
    // The fader law is p(dB) = (10^(dB/80) - 10^(-90/80)) / (10^(10/80) - 10^(-90/80)), so p(-90) = 0 and
    // p(0) = 0.73499; half-way, p = 0.367496 is 80 log10(0.074989 + 0.367496 x 1.258532) = -21.570 dB.
    EXPECT_NEAR(LastFloat(consumer, level), -21.57f, 0.001f);
    rig.Pulse();
    EXPECT_FLOAT_EQ(LastFloat(consumer, level), 0.0f);
    // One pulse past the last entry is allowed before the clock must be released.
    rig.Pulse();
    EXPECT_FALSE(rig.FollowsClock());
}

TEST(FadingValueCallbackRecord, AWriteGoesUpstreamAsItsTimeBaseAndOthersHearItAtOnce)
{
    ClockRig rig;
    RecordingSubscriber writer(rig.gateway.GetItemPointer());
    RecordingSubscriber listener(rig.gateway.GetItemPointer());
    const ControlPointAddress crossfade = CrossfadeOf(3);
    // Set before the subscription, so that the processor's answer gives both subscribers 0 to
    // start from.
    rig.processor->processorValues[TimeBaseOf(crossfade)] = ControlPointValue(0.0f);
    rig.Subscribe(writer, crossfade);
    rig.Subscribe(listener, crossfade);
    rig.processor->Answer(*rig.gateway);
    ASSERT_EQ(LastFloat(listener, crossfade), 0.0f);

    rig.Write(writer, crossfade, ControlPointValue(0.5f));
    ASSERT_EQ(rig.processor->writes.size(), 1u);
    // TimeBase MatrixRow Trajectory Crossfade 3 = 0.5f.
    EXPECT_EQ(support::Flattened(SingleAddressSet(rig.processor->writes[0])),
              support::Hex("01000000 3480 aa80 2580 1d80 0300 0000 0000 0000"));
    EXPECT_EQ(support::Flattened(rig.processor->processorValues[rig.processor->writes[0]]),
              support::Hex("22 0000003f"));
    // The processor has sent nothing since the write, so this value comes from the gateway itself.
    EXPECT_EQ(LastFloat(listener, crossfade), 0.5f);
    EXPECT_EQ(LastFloat(writer, crossfade), 0.0f) << "the writer is not told its own write";

    // The processor's own answer reaches everybody.
    rig.processor->Change(*rig.gateway, TimeBaseOf(crossfade), ControlPointValue(0.375f));
    EXPECT_EQ(LastFloat(writer, crossfade), 0.375f);
    EXPECT_EQ(LastFloat(listener, crossfade), 0.375f);
}

TEST(FadingDecibelValueCallbackRecord, ARecordBackInItsPoolIsResetAndLeftItsGateway)
{
    ObjectPool<FadingDecibelValueCallbackRecord>& pool = FadingDecibelValueCallbackRecord::GetPool();
    // The pool is shared by the whole program, so the test compares with the count at its start
    // rather than with zero.
    const uint32_t inUse = pool.GetNumObjectsInUse();
    ClockRig rig;
    {
        // The consumer's end at the closing brace is what gives the record back, in the middle of
        // a fade that still holds the clock.
        RecordingSubscriber consumer(rig.gateway.GetItemPointer());
        rig.Subscribe(consumer, InputLevelOf(1));
        rig.processor->Change(*rig.gateway, TimeBaseOf(InputLevelOf(1)),
                              FadeOf({{-90.0f, rig.rawNanos}, {0.0f, rig.rawNanos + 100000000}}));
        rig.Pulse();
        EXPECT_EQ(pool.GetNumObjectsInUse(), inUse + 1);
    }
    EXPECT_EQ(pool.GetNumObjectsInUse(), inUse);
    EXPECT_FALSE(rig.FollowsClock());

    // The next record of the pool starts afresh: no input, no value, no clock.
    RecordingSubscriber consumer(rig.gateway.GetItemPointer());
    rig.Subscribe(consumer, InputLevelOf(2));
    const auto* record = dynamic_cast<const FadingDecibelValueCallbackRecord*>(rig.gateway->GetRecord(InputLevelOf(2)));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->GetInputAddress(), TimeBaseOf(InputLevelOf(2)));
    EXPECT_EQ(record->GetInputValue().GetType(), CPV_TYPE_UNSET);
    EXPECT_FALSE(record->IsSubscribedToTime());
    EXPECT_EQ(consumer.numUpdates, 0);
    // A clock subscription or a fade left over from the earlier use would show here as an update.
    rig.Pulse();
    EXPECT_EQ(consumer.numUpdates, 0);
}

// The values heard are not checked, only that the calls return and who holds the clock afterwards.
TEST(FadingValueCallbackRecord, NaNAndExtremeTimesNeitherTrapNorHoldTheClockForNothing)
{
    ClockRig rig;
    RecordingSubscriber consumer(rig.gateway.GetItemPointer());
    const ControlPointAddress level = InputLevelOf(2);
    const ControlPointAddress crossfade = CrossfadeOf(1);
    rig.Subscribe(consumer, level);
    rig.Subscribe(consumer, crossfade);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The first fade spans 2^64 - 2 nanoseconds, too much for an int64_t difference, between two
    // NaN values. The second runs backwards in time, the third has values far beyond any level,
    // and the last has no entries to evaluate.
    const ControlPointValue fades[] = {
        FadeOf({{nan, INT64_MIN}, {nan, INT64_MAX - 1}}),
        FadeOf({{-90.0f, INT64_MAX}, {10.0f, INT64_MIN}}),
        FadeOf({{1e30f, INT64_MIN}, {-1e30f, rig.rawNanos + 60000000}}),
        FadeOf({}),
    };
    for (const ControlPointValue& fade : fades)
    {
        rig.processor->Change(*rig.gateway, TimeBaseOf(level), fade);
        rig.processor->Change(*rig.gateway, TimeBaseOf(crossfade), fade);
        for (int pulse = 0; pulse < 3; ++pulse)
            rig.Pulse();
    }
    // The last fade is empty: nothing moves, so nothing holds the clock.
    EXPECT_FALSE(rig.FollowsClock());

    // The processor's clock may jump anywhere, and a fade to the end of time holds it for good.
    rig.processor->Change(*rig.gateway, TimeBaseOf(crossfade), FadeOf({{0.0f, 0}, {1.0f, INT64_MAX}}));
    // The times cover both ends of the range and the two sides of the fade's first entry at 0. The
    // clock must stay held even at INT64_MAX, the time of the last entry.
    for (const int64_t raw : {INT64_MIN, int64_t{-1}, int64_t{0}, INT64_MAX})
    {
        rig.rawNanos = raw;
        rig.Pulse();
        EXPECT_TRUE(rig.FollowsClock());
    }
}

} // namespace
} // namespace zentcommon
