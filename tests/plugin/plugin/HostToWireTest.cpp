// Host parameter changes as the processor receives them, through the processor's own parameters, the channel
// subscriber and the complete control-point gateway, with a fake processor in place of the network.

#include "plugin/PluginProcessor.h"

#include "plugin/tessaron/ChannelRig.h"
#include "support/Gui.h"
#include "support/JucesOwnMessageThread.h"

#include <gmock/gmock.h>

#include <thread>

namespace
{

using rig::ChannelRig;
using testing::ElementsAre;
using testing::IsEmpty;
namespace Points = ChannelAddresses;
using zentcommon::ControlPointValue;

constexpr int16_t kChannel = 3;

/// A plug-in instance whose parameters follow channel 3 on the rig's gateway, connected, with both maps selected.
class HostToWire : public testing::Test
{
protected:
    HostToWire()
    {
        parameters.SetControlPointGateway(wire.gateway.GetItemPointer());
        wire.gateway->RegisterSubscriber(&parameters, false);
        parameters.setSelectedChannelIndex(kChannel, nullptr);
        wire.connect(true);
        wire.change(Points::mapA(kChannel), ControlPointValue(int32_t{1}));
        wire.change(Points::mapB(kChannel), ControlPointValue(int32_t{2}));
        wire.takeWrites();
    }

    /// The host moves a parameter to `value`, on the message thread.
    void hostSets(const char* id, float value)
    {
        auto& parameter = parameters.getProxy(id)->getParameter();
        parameter.setValueNotifyingHost(parameter.convertTo0to1(value));
    }

    PluginProcessor processor;
    AutomatedPluginParameters& parameters = processor.getParameters();
    ChannelRig wire{0}; ///< detaches the parameters from its gateway before the processor goes
};

TEST_F(HostToWire, EachParameterSendsItsPointWhenItsConditionsHold)
{
    const struct
    {
        const char* id;
        float value;
        std::vector<std::string> sent;
    } cases[] = {
        {"TGO_X", 100.0f, {"MatrixRow Position 3 = 100 0"}}, // the first X move sends Y = 0
        {"TGO_Y", -50.0f, {"MatrixRow Position 3 = 100 -50"}},
        {"TGO_Crossfade", 50.0f, {"MatrixRow Trajectory Crossfade 3 = 0.5"}},
        {"TGO_Crossfade", -100.0f, {"MatrixRow Trajectory Crossfade 3 = -1"}},
        {"TGO_Spread", 50.0f, {"MatrixRow Trajectory Spread 3 = 0.0904988"}}, // (sqrt(101) - 1) / 100
        {"TGO_Rate", -2.5f, {"MatrixRow Trajectory Rate 3 = -2.5"}},
        {"TGO_TrajectoryState", 1.0f, {"MatrixRow Trajectory Status 3 = 1"}},
        {"TGO_MixLevel", -6.0f, {}}, // not enabled
        {"TGO_MixSnapshots", 1000.0f, {}},
        {"TGO_ChannelSnapshots", 1100.0f, {}},
        {"TGO_SystemSnapshots", 1200.0f, {}},
    };
    for (const auto& c : cases)
    {
        hostSets(c.id, c.value);
        EXPECT_EQ(wire.takeWrites(), c.sent) << c.id << " " << c.value;
    }

    parameters.setMixLevelEnabled(true);
    parameters.setChannelSnapshotsEnabled(true);
    hostSets("TGO_MixLevel", -7.0f);
    hostSets("TGO_ChannelSnapshots", 1101.0f); // channel snapshots need mix snapshots too
    EXPECT_THAT(wire.takeWrites(), ElementsAre("System Level = -7"));

    parameters.setMixSnapshotsEnabled(true);
    parameters.setSystemSnapshotsEnabled(true);
    hostSets("TGO_MixSnapshots", 1001.0f);
    hostSets("TGO_ChannelSnapshots", 1102.0f);
    hostSets("TGO_SystemSnapshots", 1201.0f);
    EXPECT_THAT(wire.takeWrites(),
                ElementsAre("CueListPlayer Active Cue ID 2 = 1001", "CueListPlayer Active Cue ID 3 = 1102",
                            "CueListPlayer Active Cue ID 1 = 1201"));
}

TEST_F(HostToWire, NothingMovesThePositionWhileTheTrajectoryPlays)
{
    wire.change(Points::trajectoryState(kChannel), ControlPointValue(int32_t{2}));
    wire.takeWrites();
    hostSets("TGO_X", 10.0f);
    hostSets("TGO_Y", 500.0f);
    EXPECT_THAT(wire.takeWrites(), IsEmpty());

    wire.change(Points::trajectoryState(kChannel), ControlPointValue(int32_t{0}));
    hostSets("TGO_X", 250.0f); // values that the host's normalised form holds exactly
    EXPECT_THAT(wire.takeWrites(), ElementsAre("MatrixRow Position 3 = 250 500"));
}

TEST_F(HostToWire, AValueFromTheProcessorIsNotSentBack)
{
    wire.change(Points::crossfade(kChannel), ControlPointValue(0.25f));
    wire.change(Points::position(kChannel), rig::pointValue(5.0f, 6.0f));
    EXPECT_NEAR(parameters.getProxy("TGO_Crossfade")->getValue(), 25.0f, 1e-3);
    EXPECT_NEAR(parameters.getProxy("TGO_Y")->getValue(), 6.0f, 1e-3);
    EXPECT_THAT(wire.takeWrites(), IsEmpty());
}

// The processor echoes every write. An echo of an earlier write that arrives while the host's next move waits for
// the message thread must neither move the host parameter back nor be sent in the host's place.
TEST_F(HostToWire, AHostChangeOnItsWayWinsOverAnOlderValueFromTheProcessor)
{
    std::thread audio([this] { hostSets("TGO_Rate", 2.5f); });
    audio.join();
    wire.change(Points::rate(kChannel), ControlPointValue(-4.0f));
    std::vector<std::string> writes;
    EXPECT_TRUE(support::DispatchMessagesUntil([&] { return !(writes = wire.takeWrites()).empty(); }));
    EXPECT_THAT(writes, ElementsAre("MatrixRow Trajectory Rate 3 = 2.5"));
    EXPECT_NEAR(parameters.getProxy("TGO_Rate")->getValue(), 2.5f, 1e-3);

    // Once the host's move is through, the processor's values move the host again.
    wire.change(Points::rate(kChannel), ControlPointValue(-4.0f));
    EXPECT_NEAR(parameters.getProxy("TGO_Rate")->getValue(), -4.0f, 1e-3);
    EXPECT_THAT(wire.takeWrites(), IsEmpty());
}

// A host that restores its project pushes the values it held into the plug-in's next process call. While JUCE runs
// the messages on a thread of its own, the processor's values wait for that call, and a push that comes in it was
// made without them: it must not be sent over them, and the host is told the processor's value instead.
TEST_F(HostToWire, AHostChangeMadeBeforeTheHostWasToldTheProcessorsValueIsNotSent)
{
    ASSERT_TRUE(support::RunOnJucesOwnMessageThread(
        [this] { wire.change(Points::crossfade(kChannel), ControlPointValue(0.25f)); }));
    std::thread audio(
        [this]
        {
            hostSets("TGO_Crossfade", -100.0f); // the host's own value, as its process call begins
            juce::AudioBuffer<float> buffer(2, 64);
            buffer.clear();
            juce::MidiBuffer midi;
            processor.processBlock(buffer, midi);
        });
    audio.join();
    support::DispatchMessages();
    EXPECT_THAT(wire.takeWrites(), IsEmpty());
    const auto& crossfade = parameters.getProxy("TGO_Crossfade")->getParameter();
    EXPECT_NEAR(crossfade.convertFrom0to1(crossfade.getValue()), 25.0f, 1e-3);

    // Once the host has been told, its changes go out again.
    hostSets("TGO_Crossfade", 50.0f);
    EXPECT_THAT(wire.takeWrites(), ElementsAre("MatrixRow Trajectory Crossfade 3 = 0.5"));
}

TEST_F(HostToWire, AThousandChangesFromAnAudioThreadLeaveAsOneWriteWithTheLastValue)
{
    std::thread audio(
        [this]
        {
            for (int i = 1; i <= 1000; ++i)
                hostSets("TGO_Rate", float(i % 100) / 10.0f - 5.0f);
        });
    audio.join();
    EXPECT_THAT(wire.takeWrites(), IsEmpty()) << "nothing before the message thread runs";
    std::vector<std::string> writes;
    EXPECT_TRUE(support::DispatchMessagesUntil([&] { return !(writes = wire.takeWrites()).empty(); }));
    support::DispatchMessages();
    const auto later = wire.takeWrites();
    writes.insert(writes.end(), later.begin(), later.end());
    EXPECT_THAT(writes, ElementsAre("MatrixRow Trajectory Rate 3 = -5"));
}

} // namespace
