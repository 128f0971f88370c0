/*
 * Checks how the processor's clock is estimated from samples of its raw time. Each sample is
 * compared with the local clock to give an offset, and the mean of the kept offsets, added to the
 * local clock, is what System TimeBase publishes at a pulse. A second record reports how far the
 * samples stray from their regular interval. Most tests drive a ClockRig with a fake local clock;
 * the clock jump test feeds a record directly. The history length is cached for the whole process,
 * so the test that changes it must reset it.
 */
#include "zentcommon/synthesis/records/SystemTimeBaseCallbackRecords.h"

#include "ClockRig.h"
#include "ostrum/files/ScratchFolder.h"
#include "ostrum/log/LogCallback.h"
#include "support/LogLineCollector.h"
#include "zentcommon/settings/CoreSettings.h"
#include "zentcommon/synthesis/CallbackRecordFactory.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace zentcommon
{
namespace
{

using ostrum::testing::ScopedEnvironment;
using ostrum::testing::ScratchFolder;
using testing::Address;
using testing::ClockRig;
using testing::RecordingSubscriber;

constexpr int64_t kMicros = 1000;
constexpr int64_t kMillis = 1000 * kMicros;

int64_t LastInt64(const RecordingSubscriber& subscriber, const ControlPointAddress& address)
{
    const ControlPointValue* value = subscriber.Last(address);
    // Does not stop the test, so a null value returns -1 and the caller's comparison fails as
    // well.
    EXPECT_NE(value, nullptr) << address.ToText(false).CStr();
    return value ? value->GetInt64(-1) : -1;
}

/// Lets the processor's raw clock read `serverNanos` when the local clock has moved by `localMicros`.
void SendSample(ClockRig& rig, uint64_t localMicros, int64_t serverNanos)
{
    // The local clock moves first, because the offset is taken against the local time at which the
    // sample arrives.
    rig.clock.Advance(localMicros);
    rig.processor->Change(*rig.gateway, GetSystemLowLevelTimeBaseAddress(), ControlPointValue(serverNanos));
}

support::LogLineCollector& ConnectLog()
{
    // The static initializer runs once per process, so the collector is registered a single time
    // however many tests ask for it. The Ref passed to AddLogCallback takes part in its ownership;
    // this pointer does not.
    static support::LogLineCollector* const lines = []
    {
        auto* made = new support::LogLineCollector;
        (void)AddLogCallback(Ref<LogCallback>(made));
        return made;
    }();
    return *lines;
}

TEST(SystemTimeBaseCallbackRecord, TheEstimateIsTheMeanOffsetAppliedToTheLocalClockAtEachPulse)
{
    ClockRig rig;
    RecordingSubscriber consumer(rig.gateway.GetItemPointer());
    rig.Subscribe(consumer, GetSystemTimeBaseAddress());
    EXPECT_TRUE(rig.FollowsClock());
    EXPECT_EQ(consumer.Last(GetSystemTimeBaseAddress()), nullptr) << "no sample, no time";

    // The first sample sets the base offset; until the next one the estimate runs with the local clock.
    const int64_t start = 5000000 * kMillis + 123 * kMicros + 999;
    SendSample(rig, 0, start);
    EXPECT_EQ(LastInt64(consumer, GetSystemTimeBaseAddress()), start - 999);
    rig.clock.Advance(20000);
    rig.gateway->PublishSystemTimePulse();
    EXPECT_EQ(LastInt64(consumer, GetSystemTimeBaseAddress()), start - 999 + 20 * kMillis);

    // Samples 2 ms early and 1 ms late: offsets 0, -2000 and +1000 us, whose mean -333 us (truncated) applies.
    SendSample(rig, 30000, start + 48 * kMillis);
    // The local clock now stands 100 ms after the first sample, and stood at 50 ms for the one
    // before. Their 101 and 48 ms therefore give +1000 and -2000 us.
    SendSample(rig, 50000, start + 101 * kMillis);
    EXPECT_EQ(LastInt64(consumer, GetSystemTimeBaseAddress()), start - 999 + 20 * kMillis) << "pulses publish now";
    rig.gateway->PublishSystemTimePulse();
    // 100 ms of local time plus the mean offset: (0 - 2000 + 1000) / 3 = -333 us.
    EXPECT_EQ(LastInt64(consumer, GetSystemTimeBaseAddress()), start - 999 + 100 * kMillis - 333 * kMicros);

    EXPECT_TRUE(rig.gateway->RemoveAllMixerSubscriptions(&consumer).IsSuccess());
    EXPECT_FALSE(rig.FollowsClock());
}

TEST(SystemTimeBaseCallbackRecord, EachSamplePublishesAgainWhileThePulseIsUnset)
{
    ClockRig rig;
    RecordingSubscriber consumer(rig.gateway.GetItemPointer());
    rig.Subscribe(consumer, GetSystemTimeBaseAddress());
    const int64_t start = 5000000 * kMillis;
    SendSample(rig, 0, start);
    rig.gateway->PublishSystemTimePulse();
    SendSample(rig, 50000, start + 50 * kMillis);
    EXPECT_EQ(LastInt64(consumer, GetSystemTimeBaseAddress()), start) << "pulses publish now";

    // A lost link unsets System Pulse; until it counts again, each sample publishes.
    rig.processor->connected = false;
    rig.gateway->UpstreamGatewayDisconnected();
    rig.processor->connected = true;
    rig.gateway->UpstreamGatewayConnected();
    // Samples and local clock advance together by 50 ms, so the offsets are equal and the expected
    // time does not depend on how many of them are kept.
    SendSample(rig, 50000, start + 100 * kMillis);
    EXPECT_EQ(LastInt64(consumer, GetSystemTimeBaseAddress()), start + 100 * kMillis);
    rig.gateway->PublishSystemTimePulse();
    SendSample(rig, 50000, start + 150 * kMillis);
    // The pulse before this sample counted again, so the sample at 150 ms leaves the published 100
    // ms in place.
    EXPECT_EQ(LastInt64(consumer, GetSystemTimeBaseAddress()), start + 100 * kMillis);
}

TEST(SystemTimeBaseCallbackRecord, TheHistoryLengthIsReadFromTheSettingsOnceAtTheFirstRecord)
{
    const ScratchFolder home;
    // HOME has to point to the scratch folder before the settings path is asked for, or the test
    // would write into the real settings.
    const ScopedEnvironment setHome("HOME", home.String().c_str());
    const std::string folder = GetCoreSettingsFolderPath().GetCharacters();
    std::filesystem::create_directories(folder);
    const auto writeSetting = [&](const char* text)
    {
        // The name is appended without a separator, so the folder path must end in one. Mode "wb"
        // empties the file, so no text of an earlier case remains.
        std::FILE* file = std::fopen((folder + "max_timebase_history_length").c_str(), "wb");
        // Inside the lambda a failed ASSERT leaves only the lambda, not the test.
        ASSERT_NE(file, nullptr);
        std::fputs(text, file);
        std::fclose(file);
    };
    // One is the lower limit: 0 and text that is no number both give a length of 1.
    const struct
    {
        const char* text;
        uint32_t length;
    } cases[] = {{"300", 300}, {"0", 1}, {"1", 1}, {"no number", 1}};
    for (const auto& c : cases)
    {
        // Forgets the cached length, so that the first record made below reads the file again. The
        // file must be written before that record exists.
        ResetSystemTimeBaseHistoryLengthSetting();
        writeSetting(c.text);
        ClockRig rig;
        RecordingSubscriber consumer(rig.gateway.GetItemPointer());
        rig.Subscribe(consumer, GetSystemTimeBaseAddress());
        const auto* record =
            dynamic_cast<const SystemTimeBaseCallbackRecord*>(rig.gateway->GetRecord(GetSystemTimeBaseAddress()));
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->GetHistoryLength(), c.length) << c.text;

        // Changing the file after the first read must have no effect: a record made now still
        // reports the cached length.
        writeSetting("77");
        const CallbackRecordRef later = GetCallbackRecordFromPool(GetSystemTimeBaseAddress(), nullptr, nullptr, true);
        EXPECT_EQ(dynamic_cast<const SystemTimeBaseCallbackRecord&>(*later).GetHistoryLength(), c.length)
            << "read once";

        if (c.length == 1)
        {
            // With no history the estimate is always the latest sample.
            const int64_t start = 900000 * kMillis;
            // With one offset kept, the last sample's +1 ms applies in full, giving start + 101 ms
            // at 100 ms of local time. A mean of all three would be 333 us below 100 ms.
            SendSample(rig, 0, start);
            SendSample(rig, 50000, start + 48 * kMillis);
            SendSample(rig, 50000, start + 101 * kMillis);
            rig.gateway->PublishSystemTimePulse();
            EXPECT_EQ(LastInt64(consumer, GetSystemTimeBaseAddress()), start + 101 * kMillis);
        }
    }
    // Otherwise the 1 from the last case would stay cached, and the deviance test, which expects
    // 200, would fail if run later in this process.
    ResetSystemTimeBaseHistoryLengthSetting();
}

TEST(SystemTimeBaseCallbackRecord, AClockJumpRestartsTheEstimateAndNoHistoryOutgrowsItsLength)
{
    support::FakeClock clock(1000);
    // A length of 3 is filled by the loop below, whose samples share one offset because both
    // clocks advance by 50 ms.
    SystemTimeBaseCallbackRecord record(3);
    uint64_t local = 1000000;
    int64_t server = 40000 * kMillis;
    for (int sample = 0; sample < 3; ++sample, local += 50000, server += 50 * kMillis)
        record.AddTimeMeasurement(server, local);

    // Just within a minute of the last offset: kept.
    record.AddTimeMeasurement(server + 59999999 * kMicros, local);
    // This fourth offset pushes out the oldest one, so the number stays at the length.
    EXPECT_EQ(record.GetNumOffsets(), 3u);

    support::LogLineCollector& log = ConnectLog();
    log.Start();
    // One hour past server, but the last offset was already 59.999999 s ahead of it. The jump
    // measured against that offset is 3540.000001 s, which is the 59 minutes and 1 microsecond in
    // the log.
    const int64_t jumped = server + 3600000 * kMillis;
    record.AddTimeMeasurement(jumped, local);
    EXPECT_THAT(log.Stop(), ::testing::Contains(::testing::HasSubstr(
                                "System clock jump detected (59 minutes, 1 microsecond), clearing clock history.")));
    EXPECT_EQ(record.GetNumOffsets(), 1u);
    ControlPointValue estimate;
    record.CalculateValue(estimate);
    // The run time may be behind local. The unsigned difference then wraps, and the cast turns it
    // into the right negative number: 1000 - 1150000 us gives -1149000000 ns.
    EXPECT_EQ(estimate.GetInt64(), jumped + static_cast<int64_t>((ostrum::GetRunTimeMicros() - local) * 1000));

    // A clock that keeps jumping, also to the ends of time, grows neither history.
    const int64_t wild[] = {INT64_MIN, INT64_MAX, 0, -1, INT64_MIN + 999, INT64_MAX - 999};
    for (int round = 0; round < 4; ++round)
    {
        for (const int64_t raw : wild)
        {
            record.AddTimeMeasurement(raw, local);
            // Even rounds step local by one; odd rounds throw it between the low and the high end
            // of its range, so the intervals between samples jump too.
            local = round % 2 ? UINT64_MAX - local : local + 1;
        }
    }
    EXPECT_LE(record.GetNumOffsets(), 3u);
    EXPECT_EQ(record.GetNumDeviations(), 3u);
    // However wild the intervals, the three deviations together may not exceed three pulses, so
    // one jump cannot swamp the sum.
    EXPECT_LE(record.GetDeviationSum(), 3u * SystemTimeBaseCallbackRecord::kPulseMicros);
    record.CalculateValue(estimate);
    EXPECT_EQ(estimate.GetType(), CPV_TYPE_INT64);
}

TEST(SystemTimeBaseDevianceCallbackRecord, DividesTheDeviationsByTheHistoryLength)
{
    ClockRig rig;
    RecordingSubscriber consumer(rig.gateway.GetItemPointer());
    const ControlPointAddress deviance =
        Address({KeywordToken("System"), KeywordToken("TimeBase"), KeywordToken("Deviance")});
    rig.Subscribe(consumer, deviance);
    // The divisor is the configured length, not the number of deviations held. Ten deviations of
    // 2000 us sum to 20000, and 20000 / 200 is 100; dividing by ten would give 2000.
    ASSERT_EQ(GetSystemTimeBaseHistoryLength(), 200u);
    // Eleven samples 52 ms apart: ten intervals 2000 us off the pulse.
    for (int pulse = 0; pulse < 11; ++pulse)
        rig.Pulse(52000);
    EXPECT_EQ(LastInt64(consumer, deviance), 100);
}

} // namespace
} // namespace zentcommon
