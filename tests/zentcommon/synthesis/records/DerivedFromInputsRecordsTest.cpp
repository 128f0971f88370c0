/*
 * These tests check records that compute an effective solo, delay or level from several other
 * control points. Serve plays the processor and sets an input, the record recomputes, and Value
 * reads what the client last heard. Delays and levels stay unpublished until the inputs they need
 * have arrived, so tests either serve these first or check the silence before. Levels are sums in
 * decibels with a floor of -90, and delays are in nanoseconds. A group's effective level is a
 * record of its own that exists while a channel is assigned to the group.
 */
#include "zentcommon/synthesis/records/DerivedFromInputsCallbackRecords.h"

#include "LocalRecordRig.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace zentcommon
{
namespace
{

using testing::At;
using testing::LocalRecordRig;

ControlPointValue Level(float decibels)
{
    return ControlPointValue(decibels);
}

ControlPointValue Flag(bool on)
{
    return ControlPointValue(on);
}

// The parameter type makes a plain literal such as Nanos(1) a 64 bit value, the type that delay
// points carry.
ControlPointValue Nanos(int64_t nanos)
{
    return ControlPointValue(nanos);
}

// A group number, where -1 means that the slot has no group.
ControlPointValue Group(int32_t group)
{
    return ControlPointValue(group);
}

/// The processor's side of one output channel with no group, no solo anywhere and a system at 0 dB.
void ServeQuietOutput(LocalRecordRig& rig, int16_t channel)
{
    const std::string n = std::to_string(channel);
    // The system and master values are shared by all outputs, while the rest belongs to the given
    // channel. At 0 dB the system adds nothing, so a test sees just the terms it changes
    // afterwards.
    rig.Serve(At("System Level"), Level(0.0f));
    rig.Serve(At("System Trim"), Level(0.0f));
    rig.Serve(At("System Mute"), Flag(false));
    rig.Serve(At("Master Output Solo"), Flag(false));
    rig.Serve(At(("Output Solo " + n).c_str()), Flag(false));
    // A channel has two group slots. Both need a value, even if it is -1, because a slot that has
    // not reported would hold the result back.
    rig.Serve(At(("Output VGroup " + n + " 0").c_str()), Group(-1));
    rig.Serve(At(("Output VGroup " + n + " 1").c_str()), Group(-1));
    rig.Serve(At(("Output Level " + n).c_str()), Level(0.0f));
    rig.Serve(At(("Output Trim " + n).c_str()), Level(0.0f));
    rig.Serve(At(("Output System Enable " + n).c_str()), Flag(true));
}

TEST(EffectiveSolo, IsSilentOnlyWhileItsGroupSolosAndTheChannelIsNotSoloed)
{
    // The full truth table: the channel is audible unless the master solo is on and its own solo
    // is off.
    const struct
    {
        bool masterSolo;
        bool ownSolo;
        bool audible;
    } cases[] = {{false, false, true}, {false, true, true}, {true, false, false}, {true, true, true}};
    for (const auto& c : cases)
    {
        LocalRecordRig rig;
        rig.Serve(At("Master Input Solo"), Flag(c.masterSolo));
        rig.Serve(At("Input Solo 4"), Flag(c.ownSolo));
        rig.Subscribe(At("Input Effective Solo 4"));
        EXPECT_EQ(rig.Value(At("Input Effective Solo 4")), Flag(c.audible)) << c.masterSolo << c.ownSolo;
    }
}

TEST(EffectiveDelay, AddsTheTrimWithinZeroAndTheLongestDelayUnlessBypassed)
{
    LocalRecordRig rig;
    const ControlPointAddress effective = At("Input Effective Delay 2");
    // Subscribing before any input is served lets the test see that nothing is published early.
    rig.Subscribe(effective);
    const auto* record = dynamic_cast<const EffectiveDelayCallbackRecord*>(rig.gateway->GetRecord(effective));
    ASSERT_NE(record, nullptr);
    // The limit is taken from the record, so the cases below follow the delay law instead of
    // repeating a number.
    const int64_t longest = record->GetMaximumDelay();
    ASSERT_GT(longest, 100000) << "the delay law gives the channel's longest delay at the top of its travel";
    EXPECT_FALSE(rig.HasHeard(effective)) << "nothing before all four inputs have reported";

    // The sum is clamped to the range from 0 to the longest delay: 5000 - 7000 gives 0, and
    // longest - 10 + 20 gives longest. A bypassed delay gives 0 whatever the trim is, even with a
    // trim of 2000 that is not bypassed.
    const struct
    {
        int64_t delay;
        bool bypass;
        int64_t trim;
        bool trimBypass;
        int64_t expected;
    } cases[] = {
        {5000, false, 2000, false, 7000},
        {5000, false, -7000, false, 0},
        {longest - 10, false, 20, false, longest},
        {longest + 5000, false, 1, true, longest + 5000}, // a bypassed trim skips the limits
        {5000, true, 2000, false, 0},
        {5000, true, -9000, true, 0},
        {INT64_MAX - 1, false, 10, false, longest}, // saturates instead of wrapping below 0
    };
    // All cases share one rig, so the four inputs change one after another and the record passes
    // through mixed states. The result is read after the last of them.
    for (const auto& c : cases)
    {
        rig.Serve(At("Input Delay 2"), Nanos(c.delay));
        rig.Serve(At("Input Delay Bypass 2"), Flag(c.bypass));
        rig.Serve(At("Input Delay Trim 2"), Nanos(c.trim));
        rig.Serve(At("Input Delay Trim Bypass 2"), Flag(c.trimBypass));
        EXPECT_EQ(rig.Value(effective), Nanos(c.expected)) << c.delay << " " << c.trim;
    }

    // A write is consumed and goes nowhere.
    const size_t writes = rig.processor->writes.size();
    EXPECT_TRUE(rig.Write(effective, Nanos(1)).IsSuccess());
    EXPECT_EQ(rig.processor->writes.size(), writes);
}

TEST(EffectiveLevel, SystemAndCrosspointTrimKeepTheirCeilings)
{
    LocalRecordRig rig;
    rig.Serve(At("System Level"), Level(8.0f));
    rig.Serve(At("System Trim"), Level(6.0f));
    rig.Serve(At("System Mute"), Flag(false));
    rig.Subscribe(At("System Effective Level"));
    // 8 + 6 is 14, which the system's ceiling cuts to 10.
    EXPECT_EQ(rig.Value(At("System Effective Level")), Level(10.0f));
    // Plain addition would give 8 - 95 = -87. The expected -90 shows that a term below the floor
    // silences the whole sum instead of being offset by the others.
    rig.Serve(At("System Trim"), Level(-95.0f));
    EXPECT_EQ(rig.Value(At("System Effective Level")), Level(-90.0f));
    rig.Serve(At("System Trim"), Level(-3.0f));
    EXPECT_EQ(rig.Value(At("System Effective Level")), Level(5.0f));
    rig.Serve(At("System Mute"), Flag(true));
    // A mute wins over the 5 dB that level and trim add up to.
    EXPECT_EQ(rig.Value(At("System Effective Level")), Level(-90.0f));

    // A crosspoint's trim is the sum of its groups' levels, up to +20 dB.
    const ControlPointAddress trim = At("MatrixRow Output Effective Trim 1 2");
    rig.Serve(At("MatrixRow Output VGroup 1 2 0"), Group(-1));
    rig.Serve(At("MatrixRow Output VGroup 1 2 1"), Group(-1));
    rig.Subscribe(trim);
    EXPECT_EQ(rig.Value(trim), Level(0.0f)) << "no group assigned";

    // The inputs of both groups are served before the groups are assigned, so their levels can be
    // computed at once. Group 3 has 8 dB and group 4 has 6 dB.
    for (const int group : {3, 4})
    {
        const std::string g = std::to_string(group);
        rig.Serve(At(("VGroup Level " + g).c_str()), Level(group == 3 ? 8.0f : 6.0f));
        rig.Serve(At(("VGroup Trim " + g).c_str()), Level(0.0f));
        rig.Serve(At(("VGroup Mute " + g).c_str()), Flag(false));
        rig.Serve(At(("VGroup Solo " + g).c_str()), Flag(false));
    }
    rig.Serve(At("Master VGroup Solo"), Flag(false));
    rig.Serve(At("MatrixRow Output VGroup 1 2 0"), Group(3));
    rig.Serve(At("MatrixRow Output VGroup 1 2 1"), Group(4));
    // 8 + 6 = 14 passes uncut, because a crosspoint's ceiling is +20 dB and not the system's +10.
    EXPECT_EQ(rig.Value(trim), Level(14.0f));

    rig.Serve(At("VGroup Level 4"), Level(-95.0f));
    // Group 3 still has 8 dB, but a silent group silences the crosspoint.
    EXPECT_EQ(rig.Value(trim), Level(-90.0f));
    rig.Serve(At("MatrixRow Output VGroup 1 2 0"), Group(-1));
    EXPECT_EQ(rig.Value(trim), Level(-90.0f)) << "the remaining group is silent";
    rig.Serve(At("MatrixRow Output VGroup 1 2 1"), Group(-1));
    EXPECT_EQ(rig.Value(trim), Level(0.0f));
}

TEST(EffectiveLevel, AnOutputWaitsForTheSystemLevelAndItsEnable)
{
    LocalRecordRig rig;
    const ControlPointAddress effective = At("Output Effective Level 5");
    rig.Serve(At("Master Output Solo"), Flag(false));
    rig.Serve(At("Output Solo 5"), Flag(false));
    rig.Serve(At("Output VGroup 5 0"), Group(-1));
    rig.Serve(At("Output VGroup 5 1"), Group(-1));
    rig.Serve(At("Output Level 5"), Level(-10.0f));
    rig.Serve(At("Output Trim 5"), Level(2.0f));
    rig.Subscribe(effective);
    // The channel's own inputs are complete here. Publishing -8 dB now would be wrong by the
    // system's level, so the record has to wait.
    EXPECT_FALSE(rig.HasHeard(effective));

    rig.Serve(At("System Level"), Level(-4.0f));
    rig.Serve(At("System Trim"), Level(0.0f));
    rig.Serve(At("System Mute"), Flag(false));
    EXPECT_FALSE(rig.HasHeard(effective)) << "the output's system enable has not arrived";
    rig.Serve(At("Output System Enable 5"), Flag(true));
    // -10 + 2 from the channel and -4 + 0 from the system make -12.
    EXPECT_EQ(rig.Value(effective), Level(-12.0f));

    rig.Serve(At("Output System Enable 5"), Flag(false));
    EXPECT_EQ(rig.Value(effective), Level(-8.0f)) << "a disabled output ignores the system level";

    // An input has no system terms at all.
    const ControlPointAddress input = At("Input Effective Level 5");
    rig.Serve(At("Master Input Solo"), Flag(false));
    rig.Serve(At("Input Solo 5"), Flag(false));
    rig.Serve(At("Input VGroup 5 0"), Group(-1));
    rig.Serve(At("Input VGroup 5 1"), Group(-1));
    rig.Serve(At("Input Level 5"), Level(-10.0f));
    rig.Serve(At("Input Trim 5"), Level(2.0f));
    rig.Subscribe(input);
    // -10 + 2 = -8, although the system level of -4 dB is known to this rig.
    EXPECT_EQ(rig.Value(input), Level(-8.0f));
    const auto* record = dynamic_cast<const EffectiveLevelCallbackRecord*>(rig.gateway->GetRecord(input));
    ASSERT_NE(record, nullptr);
    EXPECT_FALSE(record->IsInputNeeded(0));
    EXPECT_FALSE(record->IsInputNeeded(8));
}

TEST(EffectiveLevel, FollowsTheChannelsGroupAssignments)
{
    LocalRecordRig rig;
    ServeQuietOutput(rig, 7);
    // This replaces the 0 dB from ServeQuietOutput, which must run first or it would overwrite the
    // level again.
    rig.Serve(At("Output Level 7"), Level(-10.0f));
    rig.Serve(At("Output Mute 7"), Flag(true)); // not counted
    rig.Serve(At("Master VGroup Solo"), Flag(false));
    rig.Serve(At("VGroup Level 3"), Level(-6.0f));
    rig.Serve(At("VGroup Trim 3"), Level(1.0f));
    rig.Serve(At("VGroup Mute 3"), Flag(false));
    rig.Serve(At("VGroup Solo 3"), Flag(false));
    const ControlPointAddress effective = At("Output Effective Level 7");
    rig.Subscribe(effective);
    // The channel's mute is on and the result is still -10. A mute therefore has to be applied
    // separately by whoever uses this value.
    EXPECT_EQ(rig.Value(effective), Level(-10.0f));

    // Group 3 contributes -6 + 1 = -5 dB, so the channel falls from -10 to -15.
    rig.Serve(At("Output VGroup 7 1"), Group(3));
    EXPECT_EQ(rig.Value(effective), Level(-15.0f));
    // The assignment made the channel's record subscribe to the group's effective level, which is
    // itself a derived record and takes the group's solo into account.
    EXPECT_NE(rig.gateway->GetRecord(At("VGroup Effective Level 3")), nullptr);

    // Under a group solo that leaves group 3 out, the group and with it the channel fall silent.
    rig.Serve(At("Master VGroup Solo"), Flag(true));
    EXPECT_EQ(rig.Value(effective), Level(-90.0f));
    rig.Serve(At("VGroup Solo 3"), Flag(true));
    EXPECT_EQ(rig.Value(effective), Level(-15.0f));

    // Clearing the slot must return the channel to its own level and release the group's record
    // together with that record's upstream inputs.
    rig.Serve(At("Output VGroup 7 1"), Group(-1));
    EXPECT_EQ(rig.Value(effective), Level(-10.0f));
    EXPECT_EQ(rig.gateway->GetRecord(At("VGroup Effective Level 3")), nullptr) << "the group's level is let go";
    EXPECT_FALSE(rig.IsSubscribedUpstream(At("VGroup Level 3")));

    rig.Unsubscribe(effective);
    // With the last client gone the whole chain of records has to unwind. A leftover record or
    // processor subscription means that an input was not released.
    EXPECT_EQ(rig.gateway->GetNumRecords(), 0u);
    EXPECT_TRUE(rig.processor->subscribed.empty());
}

} // namespace
} // namespace zentcommon
