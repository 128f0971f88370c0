/*
 * These tests check records whose value depends on time or on repeated requests: event flags,
 * countdowns, deck positions and polled values, along with two records that need no clock pulse.
 * The processor's inputs are set with Change, and each Pulse moves the clock on by 50 ms. A
 * derived record should follow the clock just while its value can still change by itself, which
 * FollowsClock shows, whereas the polling record needs the clock to time its requests. Deck and
 * polling tests answer the gateway's time request before they rely on the clock.
 */
#include "ClockRig.h"
#include "support/Bytes.h"
#include "support/Flattened.h"
#include "zentcommon/controlpoints/sets/ListValueSet.h"
#include "zentcommon/synthesis/records/ClockDerivedCallbackRecords.h"
#include "zentcommon/synthesis/records/DeckPositionCallbackRecord.h"
#include "zentcommon/synthesis/records/PollingCallbackRecord.h"
#include "zentcommon/synthesis/records/UDPPanicCallbackRecord.h"
#include "zentcommon/util/FlaggedTime.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace zentcommon
{
namespace
{

using testing::Address;
using testing::ClockRig;
using testing::RecordingSubscriber;

// Times are in nanoseconds.
constexpr int64_t kMillis = 1000000;
constexpr int64_t kSeconds = 1000 * kMillis;

// Fails the test if the subscriber has heard nothing, yet returns the unset value instead of null,
// so callers may dereference the result.
const ControlPointValue* Last(const RecordingSubscriber& subscriber, const ControlPointAddress& address)
{
    const ControlPointValue* value = subscriber.Last(address);
    EXPECT_NE(value, nullptr) << address.ToText(false).CStr();
    return value ? value : &GetUnsetControlPointValue();
}

TEST(AfterEventCallbackRecord, IsTrueFromTheEventToTwoSecondsAfterItBothIncluded)
{
    ClockRig rig;
    RecordingSubscriber consumer(rig.gateway.GetItemPointer());
    const ControlPointAddress status =
        Address({KeywordToken("Fernplay"), KeywordToken("Dropout"), KeywordToken("Status"), 2});
    const ControlPointAddress event =
        Address({KeywordToken("Fernplay"), KeywordToken("Dropout"), KeywordToken("TimeBase"), 2});
    rig.Subscribe(consumer, status);
    // The status is computed locally from the event's time, so it is the time base that gets
    // subscribed at the processor.
    EXPECT_EQ(rig.processor->subscribed.count(event), 1u);
    // INT64_MAX stands for no event. Adding the two second window to it would overflow, so it
    // needs care in the record.
    rig.processor->Change(*rig.gateway, event, ControlPointValue(INT64_MAX));
    // The fallback is true, so a missing or unusable value cannot pass for false.
    EXPECT_FALSE(Last(consumer, status)->GetBool(true)) << "no event yet";
    EXPECT_FALSE(rig.FollowsClock());

    // The event lies two pulses ahead, which lets the test see the flag both before and at the
    // event.
    const int64_t dropout = rig.rawNanos + 100 * kMillis;
    rig.processor->Change(*rig.gateway, event, ControlPointValue(dropout));
    std::vector<bool> flags;
    // 43 pulses cover 2150 ms. The event comes at pulse 2, the window ends at pulse 42 (2100 ms),
    // and pulse 43 is the first one after it.
    for (int pulse = 0; pulse < 43; ++pulse)
    {
        rig.Pulse();
        flags.push_back(Last(consumer, status)->GetBool());
        // The end of the window falls exactly on a pulse. Letting the clock go here would leave
        // the flag true for good, since no later pulse would clear it.
        if (rig.rawNanos == dropout + 2 * kSeconds)
        {
            EXPECT_TRUE(rig.FollowsClock()) << "the window's last instant is inside it";
        }
    }
    EXPECT_FALSE(flags[0]) << "50 ms before the event";
    // Entries 1 to 41 belong to the pulses from 100 ms to 2100 ms, so both ends of the window are
    // covered.
    EXPECT_THAT(std::vector<bool>(flags.begin() + 1, flags.end() - 1), ::testing::Each(true));
    EXPECT_FALSE(flags.back()) << "50 ms after the window";
    EXPECT_FALSE(rig.FollowsClock());
}

TEST(AutomationActiveDurationCallbackRecord, CountsDownToTheEndTimeAndThenLetsTheClockGo)
{
    ClockRig rig;
    RecordingSubscriber consumer(rig.gateway.GetItemPointer());
    const ControlPointAddress duration =
        Address({KeywordToken("CueListPlayer"), KeywordToken("Active"), KeywordToken("Duration"), 1});
    const ControlPointAddress endTime =
        Address({KeywordToken("CueListPlayer"), KeywordToken("Active"), KeywordToken("TimeBase"), 1});
    rig.Subscribe(consumer, duration);
    rig.processor->Change(*rig.gateway, endTime, ControlPointValue(int64_t{0}));
    // The fallback of -1 tells a published 0 from no usable value.
    EXPECT_EQ(Last(consumer, duration)->GetInt64(-1), 0);
    EXPECT_FALSE(rig.FollowsClock()) << "no end time, no countdown";

    // The end lies 120 ms ahead, so the pulses leave 70 and 20 ms. The third would give -30, which
    // is held at 0.
    rig.processor->Change(*rig.gateway, endTime, ControlPointValue(rig.rawNanos + 120 * kMillis));
    std::vector<int64_t> remaining;
    for (int pulse = 0; pulse < 4; ++pulse)
    {
        rig.Pulse();
        remaining.push_back(Last(consumer, duration)->GetInt64(-1));
    }
    EXPECT_THAT(remaining, ::testing::ElementsAre(70 * kMillis, 20 * kMillis, 0, 0));
    EXPECT_FALSE(rig.FollowsClock());

    // An end time at the end of time neither overflows nor ends.
    rig.processor->Change(*rig.gateway, endTime, ControlPointValue(INT64_MAX));
    rig.Pulse();
    EXPECT_EQ(Last(consumer, duration)->GetInt64(), INT64_MAX - rig.rawNanos);
    // The opposite extreme: INT64_MIN minus the present time does not fit 64 bits, and it must
    // count as an end that has passed.
    rig.processor->Change(*rig.gateway, endTime, ControlPointValue(INT64_MIN));
    rig.Pulse();
    EXPECT_EQ(Last(consumer, duration)->GetInt64(-1), 0);
    EXPECT_FALSE(rig.FollowsClock());
}

// A clock rig for one deck. It answers the time request on construction, so that deck times can be
// compared with the clock from the first time base on.
struct DeckRig : ClockRig
{
    DeckRig() { AnswerTimeRequest(); }

    static ControlPointAddress Deck(int16_t point)
    {
        return Address({KeywordToken("Fernplay"), KeywordToken("Deck"), point, 1, 2});
    }
    // Sends a time base as the processor does, with time and play flag packed into one 64 bit
    // value. With the flag set, the time is the moment at which the deck was at 0. A negative time
    // holds the deck at that position with its sign turned, so -5 s is a deck held at 5 s.
    void SendDeckTimeBase(int64_t time, bool flag)
    {
        processor->Change(*gateway, Deck(KeywordToken("TimeBase")),
                          ControlPointValue(static_cast<int64_t>(PackFlaggedTime(time, flag))));
    }
    /// The flattened value of the last write upstream, which must be one of the deck's time base.
    support::Bytes LastWrite() const
    {
        // EXPECT does not end the function, so the empty case has to return before back() is
        // called on an empty container.
        EXPECT_FALSE(processor->writes.empty());
        if (processor->writes.empty())
            return {};
        EXPECT_EQ(processor->writes.back(), Deck(KeywordToken("TimeBase")));
        return support::Flattened(processor->processorValues.at(processor->writes.back()));
    }
};

TEST(DeckPositionCallbackRecord, FollowsAPlayingDeckAndHoldsAPausedOne)
{
    DeckRig rig;
    RecordingSubscriber consumer(rig.gateway.GetItemPointer());
    const ControlPointAddress position = rig.Deck(KeywordToken("Position"));
    rig.Subscribe(consumer, position);
    EXPECT_EQ(rig.processor->subscribed.count(rig.Deck(KeywordToken("Duration"))), 0u)
        << "only the percent form needs it";

    // A held deck gives its position without a pulse and needs no clock.
    rig.SendDeckTimeBase(-5 * kSeconds, false);
    EXPECT_EQ(Last(consumer, position)->GetInt64(), 5 * kSeconds);
    EXPECT_FALSE(rig.FollowsClock());

    // The deck started 3 s before now, so each pulse adds 50 ms to a position of 3 s.
    rig.SendDeckTimeBase(rig.rawNanos - 3 * kSeconds, true);
    rig.Pulse();
    EXPECT_EQ(Last(consumer, position)->GetInt64(), 3 * kSeconds + 50 * kMillis);
    rig.Pulse();
    EXPECT_EQ(Last(consumer, position)->GetInt64(), 3 * kSeconds + 100 * kMillis);
    EXPECT_TRUE(rig.FollowsClock());

    // INT64_MAX marks a deck without a position, which must become unset and not a huge negative
    // number.
    rig.SendDeckTimeBase(INT64_MAX, false);
    EXPECT_EQ(Last(consumer, position)->GetType(), CPV_TYPE_UNSET) << "no position";
    // The flag says playing but the time is negative: the position is held at 1 s, and the record
    // lets the clock go.
    rig.SendDeckTimeBase(-1 * kSeconds, true);
    EXPECT_EQ(Last(consumer, position)->GetInt64(), 1 * kSeconds);
    rig.Pulse();
    EXPECT_FALSE(rig.FollowsClock());
}

TEST(DeckPositionCallbackRecord, ASeekSendsADeckTimeBaseThatKeepsThePlayState)
{
    DeckRig rig;
    // The writer and the listener are separate subscribers, so the test sees what a client hears
    // of a seek that another one made.
    RecordingSubscriber seeker(rig.gateway.GetItemPointer());
    RecordingSubscriber consumer(rig.gateway.GetItemPointer());
    const ControlPointAddress position = rig.Deck(KeywordToken("Position"));
    rig.Subscribe(seeker, position);
    rig.Subscribe(consumer, position);
    rig.SendDeckTimeBase(rig.rawNanos - 3 * kSeconds, true);
    rig.Pulse();
    rig.Pulse();

    // Playing, flag set: the deck now plays from 1 s, so it started 1 s before now (7000.1 s).
    rig.Write(seeker, position, ControlPointValue(1 * kSeconds));
    // The expected bytes hold the new start, 7000.1 s - 1 s = 6999.1 s, with the play flag kept.
    EXPECT_EQ(rig.LastWrite(), support::Hex("29 00 87 de 9a 5d 06 00 40"));
    // The position exists just in the gateway. The processor knows the time base, so a seek must
    // be turned into a write of that.
    EXPECT_EQ(rig.processor->subscribed.count(position), 0u);
    EXPECT_EQ(Last(consumer, position)->GetInt64(), 1 * kSeconds) << "at once";
    rig.Pulse();
    EXPECT_EQ(Last(consumer, position)->GetInt64(), 1 * kSeconds + 50 * kMillis);

    // Paused at 2.5 s of a 10 s deck: half-way is paused at 5 s.
    RecordingSubscriber percentConsumer(rig.gateway.GetItemPointer());
    const ControlPointAddress percent = rig.Deck(KeywordToken("PositionPercent"));
    rig.Subscribe(percentConsumer, percent);
    // The percent form divides by the duration, so subscribing to it brings in this further input.
    EXPECT_EQ(rig.processor->subscribed.count(rig.Deck(KeywordToken("Duration"))), 1u);
    rig.processor->Change(*rig.gateway, rig.Deck(KeywordToken("Duration")), ControlPointValue(10 * kSeconds));
    // Held at 2.5 s of 10 s, which is a share of 0.25.
    rig.SendDeckTimeBase(-2500 * kMillis, false);
    EXPECT_FLOAT_EQ(Last(percentConsumer, percent)->GetFloat(), 0.25f);
    rig.Write(seeker, percent, ControlPointValue(0.5f));
    // 0.5 of 10 s is 5 s, written as -5 s with the flag clear, so the seek does not start the
    // deck.
    EXPECT_EQ(rig.LastWrite(), support::Hex("29 00 0e fa d5 fe ff ff ff"));
    // The stored write is sent back as a change from the processor, which moves the percent point
    // to the new position.
    rig.processor->Change(*rig.gateway, rig.Deck(KeywordToken("TimeBase")),
                          rig.processor->processorValues.at(rig.Deck(KeywordToken("TimeBase"))));
    EXPECT_FLOAT_EQ(Last(percentConsumer, percent)->GetFloat(), 0.5f);

    // Shares that are no number or beyond any duration saturate instead of trapping, and the deck stays paused.
    for (const float share :
         {std::numeric_limits<float>::quiet_NaN(), 1e30f, -1e30f, std::numeric_limits<float>::infinity()})
    {
        // In C++ the conversion of a NaN or an out of range float to an integer is undefined, so
        // the share has to be limited before it becomes a time.
        rig.Write(seeker, percent, ControlPointValue(share));
        const ControlPointValue& stored = rig.processor->processorValues.at(rig.Deck(KeywordToken("TimeBase")));
        // A held deck has a time of 0 or less. A positive time would read as a start moment and
        // turn the paused deck into a playing one.
        EXPECT_LE(UnpackFlaggedTime(static_cast<uint64_t>(stored.GetInt64())).time, 0) << share;
    }
}

TEST(PollingCallbackRecord, PollsOncePerPeriodWithoutOverlapAndPublishesTheAnswer)
{
    ClockRig rig;
    rig.AnswerTimeRequest();
    RecordingSubscriber consumer(rig.gateway.GetItemPointer());
    const ControlPointAddress channels =
        Address({KeywordToken("Input"), KeywordToken("Active"), KeywordToken("Channel"), KeywordToken("Set"), 3});
    rig.Subscribe(consumer, channels);
    EXPECT_TRUE(rig.FollowsClock()) << "the clock drives the polls";
    EXPECT_EQ(rig.processor->subscribed.count(channels), 0u) << "polled, never subscribed";
    // Counts just the requests whose key ends in ":poll", because the gateway's time request is
    // recorded in the same list.
    const auto polls = [&]
    {
        return std::count_if(rig.processor->requestKeys.begin(), rig.processor->requestKeys.end(),
                             [](const std::string& key) { return key.ends_with(":poll"); });
    };
    // Answers the most recent request under its own key, so the last request must be a poll when
    // this is called.
    const auto answer = [&](const char* text)
    {
        const std::string key = rig.processor->requestKeys.back();
        rig.gateway->ControlPointValuesRequestAnswered(key.c_str(), ConstAddressSetRef(new SingleAddressSet(channels)),
                                                       ConstValueSetRef(new ListValueSet(ControlPointValue(text))));
    };

    // The first poll goes out at the first pulse and does not wait for a full period.
    rig.Pulse();
    EXPECT_EQ(polls(), 1);
    for (int pulse = 0; pulse < 5; ++pulse)
        rig.Pulse();
    EXPECT_EQ(polls(), 1) << "unanswered: no second poll";

    answer("1-4");
    rig.Pulse();
    EXPECT_EQ(std::string(Last(consumer, channels)->GetString().GetCharacters()), "1-4");
    for (int pulse = 0; pulse < 8; ++pulse)
        rig.Pulse();
    // The poll itself was 700 ms ago at this point, so the period of 500 ms runs from the answer
    // and not from the request.
    EXPECT_EQ(polls(), 1) << "450 ms after the answer";
    rig.Pulse();
    EXPECT_EQ(polls(), 2) << "500 ms after the answer";

    // A lost answer holds polling back until the connection changes; then the next tick polls.
    rig.processor->connected = false;
    // The second poll is still unanswered here. Its answer cannot come any more, so the pending
    // state must be cleared with the connection or polling would stop for good.
    rig.gateway->UpstreamGatewayDisconnected();
    rig.Pulse();
    EXPECT_EQ(polls(), 2) << "not while disconnected";
    rig.processor->connected = true;
    // The fake's connected flag is set before the gateway is told, and the time request is
    // answered anew after the reconnect.
    rig.gateway->UpstreamGatewayConnected();
    rig.AnswerTimeRequest();
    rig.Pulse();
    // Just two pulses, 100 ms, have passed since the second poll, so a new connection also cancels
    // the wait for the period.
    EXPECT_EQ(polls(), 3);

    uint32_t flags = 0;
    EXPECT_TRUE(rig.gateway
                    ->SetControlPointValues(SingleAddressSet(channels), SingleValueSet(ControlPointValue("9")),
                                            &consumer, flags)
                    .IsSuccess());
    EXPECT_TRUE(rig.processor->writes.empty()) << "a write is consumed";
}

TEST(ClockDerivedCallbackRecords, TheTimeCodeCountsFramesAndTheMeterFaultIsFalseWithoutMeterGateway)
{
    ClockRig rig;
    RecordingSubscriber consumer(rig.gateway.GetItemPointer());
    const ControlPointAddress count =
        Address({KeywordToken("System"), KeywordToken("TimeCode"), KeywordToken("Count"), 0});
    rig.Subscribe(consumer, count);
    // 01:02:03:04 at 30 frames a second: hours in bits 25-31, minutes 19-24, seconds 13-18, frames 8-12, format 3-7.
    rig.processor->Change(*rig.gateway, GetSystemTimeCodeAddress(), ControlPointValue(int32_t{0x02106438}));
    // 01:02:03 is 3723 seconds, so the count is 3723 * 30 + 4 = 111694 frames.
    EXPECT_EQ(Last(consumer, count)->GetInt32(), ((1 * 60 + 2) * 60 + 3) * 30 + 4);

    const ControlPointAddress fault = Address({KeywordToken("System"), KeywordToken("Meter"), KeywordToken("Fault")});
    rig.Subscribe(consumer, fault);
    ASSERT_NE(dynamic_cast<const UDPPanicCallbackRecord*>(rig.gateway->GetRecord(fault)), nullptr);
    // The fault is published on subscription as a plain false, although the processor has sent
    // nothing for it.
    EXPECT_EQ(Last(consumer, fault)->GetType(), CPV_TYPE_BOOL);
    EXPECT_FALSE(Last(consumer, fault)->GetBool(true));

    // Both points are computed in the gateway, so a written value must neither reach the processor
    // nor be refused with a request upstream.
    for (const ControlPointAddress& address : {count, fault})
        rig.Write(consumer, address, ControlPointValue(int32_t{1}));
    EXPECT_TRUE(rig.processor->writes.empty()) << "writes are consumed";
}

} // namespace
} // namespace zentcommon
