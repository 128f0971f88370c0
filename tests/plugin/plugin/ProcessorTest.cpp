// The processor and its host parameters in this process, as the host's side of the wrapper sees them.

#include "plugin/PluginProcessor.h"

#include "support/AllocationCounter.h"
#include "support/Gui.h"
#include "support/JucesOwnMessageThread.h"
#include "support/LockCounter.h"
#include "support/SpdLogCapture.h"

#include "ostrum/base/Log.h"

#include <gmock/gmock.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace
{

using testing::ElementsAre;
using testing::IsEmpty;

/// What the processor tells its host: parameter changes and change gestures, by parameter index, and the last value
/// told of each.
class HostRecorder : public juce::AudioProcessorListener
{
public:
    std::vector<std::string> events;
    std::map<int, float> values;

    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float value) override
    {
        events.push_back("set " + std::to_string(index));
        values[index] = value;
    }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override
    {
        events.push_back("begin " + std::to_string(index));
    }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override
    {
        events.push_back("end " + std::to_string(index));
    }
};

void onJucesOwnMessageThread(std::function<void()> job)
{
    ASSERT_TRUE(support::RunOnJucesOwnMessageThread(std::move(job)));
}

class ProcessorTest : public testing::Test
{
public:
    ProcessorTest() { processor.addListener(&host); }
    ~ProcessorTest() override { processor.removeListener(&host); }

protected:
    float valueOf(const char* id) { return parameter(id).convertFrom0to1(parameter(id).getValue()); }

    juce::RangedAudioParameter& parameter(const char* id)
    {
        return processor.getParameters().getProxy(id)->getParameter();
    }

    int indexOf(const char* id) { return parameter(id).getParameterIndex(); }

    /// One block through the processor on a thread of its own, as the host's audio thread plays it.
    void processOneBlock()
    {
        std::thread audio(
            [this]
            {
                juce::AudioBuffer<float> buffer(2, 64);
                buffer.clear();
                juce::MidiBuffer midi;
                processor.processBlock(buffer, midi);
            });
        audio.join();
    }

    PluginProcessor processor;
    AutomatedPluginParameters& parameters = processor.getParameters();
    HostRecorder host;
};

TEST_F(ProcessorTest, ProcessBlockNeitherAllocatesNorLocksAndPassesAudioUnchanged)
{
    processor.removeListener(&host); // it records with the heap
    processor.setPlayConfigDetails(2, 2, 48000.0, 512);
    processor.prepareToPlay(48000.0, 512);
    juce::AudioBuffer<float> buffer(2, 512);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < 512; ++i)
            buffer.setSample(channel, i, std::sin(0.1f * float(i + channel * 7)));
    const juce::AudioBuffer<float> input = buffer;
    juce::MidiBuffer midi;

    support::AllocationCounter allocations;
    support::LockCounter locks;
    for (int block = 0; block < 10; ++block)
        processor.processBlock(buffer, midi);
    EXPECT_EQ(allocations.GetCount(), 0u);
    if (const auto numLocks = locks.GetCount())
    {
        EXPECT_EQ(*numLocks, 0u);
        std::mutex mutex;
        const std::lock_guard lock(mutex);
        EXPECT_EQ(*locks.GetCount(), 1u); // the counter sees a lock when there is one
    }

    // Values that wait for the process call are told without the heap; the only locks are those of JUCE's host
    // notification, one for each parameter told, and the report is not taken for a host change.
    onJucesOwnMessageThread([&] { parameters.positionChanged(100.0f, -200.0f); });
    {
        support::AllocationCounter reportAllocations;
        support::LockCounter reportLocks;
        processor.processBlock(buffer, midi);
        processor.processBlockBypassed(buffer, midi);
        EXPECT_EQ(reportAllocations.GetCount(), 0u);
        if (const auto numLocks = reportLocks.GetCount())
        {
            EXPECT_EQ(*numLocks, 2u);
        }
    }

    // NOLINTBEGIN(bugprone-suspicious-memory-comparison): the audio must come through bit for bit, NaNs and signs too
    for (int channel = 0; channel < 2; ++channel)
        EXPECT_EQ(std::memcmp(buffer.getReadPointer(channel), input.getReadPointer(channel), 512 * sizeof(float)), 0);
    // NOLINTEND(bugprone-suspicious-memory-comparison)
}

TEST(PluginProcessor, AcceptsEveryEqualPairOfLayoutsAfterATemporaryInstanceCameAndWent)
{
    // An AAX host builds and destroys one instance while it registers the plug-in, then asks every pair of layouts.
    {
        PluginProcessor temporary;
    }
    PluginProcessor processor;
    using Set = juce::AudioChannelSet;
    const Set sets[] = {Set::disabled(),     Set::mono(),          Set::stereo(),        Set::createLCR(),
                        Set::quadraphonic(), Set::create5point0(), Set::create5point1(), Set::create7point1()};
    for (const Set& in : sets)
    {
        for (const Set& out : sets)
        {
            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add(in);
            layout.outputBuses.add(out);
            EXPECT_EQ(processor.checkBusesLayoutSupported(layout), in == out)
                << in.getDescription() << " into " << out.getDescription();
        }
    }
}

TEST_F(ProcessorTest, KeepsOneProgramNameWhateverTheIndex)
{
    processor.changeProgramName(3, "Scene");
    EXPECT_EQ(processor.getProgramName(0), "Scene");
    EXPECT_EQ(processor.getProgramName(5), "Scene");
    EXPECT_EQ(processor.getNumPrograms(), 1);
}

TEST_F(ProcessorTest, EachProxyStartsAtItsParametersDefault)
{
    // Not at the start of the range: a first X move must send Y = 0, not Y = -1000.
    EXPECT_EQ(parameters.getProxy("TGO_Y")->getValue(), 0.0f);
    EXPECT_EQ(parameters.getProxy("TGO_X")->getValue(), 0.0f);
    EXPECT_NEAR(parameters.getProxy("TGO_Crossfade")->getValue(), -100.0f, 1e-4);
    EXPECT_NEAR(parameters.getProxy("TGO_Rate")->getValue(), 1.0f, 1e-4);
    EXPECT_EQ(parameters.getProxy("TGO_MixSnapshots")->getValue(), 900.0f);
    EXPECT_EQ(parameters.getProxy("TGO_Nothing"), nullptr);
}

TEST_F(ProcessorTest, ProcessorValuesMoveTheHostParametersAndStayInTheirRanges)
{
    const float inf = std::numeric_limits<float>::infinity();
    parameters.positionChanged(100.0f, -200.0f);
    parameters.crossfadeChanged(0.25f);
    parameters.spreadChanged(9.0499f);
    parameters.rateChanged(inf);
    parameters.mixLevelChanged(-inf);
    parameters.systemSnapshotRecalled(5000);

    EXPECT_FLOAT_EQ(valueOf("TGO_X"), 100.0f);
    EXPECT_FLOAT_EQ(valueOf("TGO_Y"), -200.0f);
    EXPECT_NEAR(valueOf("TGO_Crossfade"), 25.0f, 1e-3);
    EXPECT_NEAR(valueOf("TGO_Spread"), 50.0f, 1e-3);
    EXPECT_FLOAT_EQ(valueOf("TGO_Rate"), 10.0f);
    EXPECT_FLOAT_EQ(valueOf("TGO_MixLevel"), -90.0f);
    EXPECT_FLOAT_EQ(valueOf("TGO_SystemSnapshots"), 3000.0f);

    host.events.clear();
    parameters.rateChanged(std::numeric_limits<float>::quiet_NaN());
    parameters.positionChanged(100.0f, -200.0f); // what the host has already: nothing to tell
    EXPECT_THAT(host.events, IsEmpty());
    EXPECT_FLOAT_EQ(valueOf("TGO_Rate"), 10.0f);
}

TEST_F(ProcessorTest, RecallsAndTrajectoryStatesArriveInsideOneGesture)
{
    parameters.channelSnapshotRecalled(1200);
    parameters.trajectoryStateChanged(TrajectoryState::Play);
    const auto channel = std::to_string(indexOf("TGO_ChannelSnapshots"));
    const auto state = std::to_string(indexOf("TGO_TrajectoryState"));
    EXPECT_THAT(host.events, ElementsAre("begin " + channel, "set " + channel, "end " + channel, "begin " + state,
                                         "set " + state, "end " + state));
    EXPECT_FLOAT_EQ(valueOf("TGO_ChannelSnapshots"), 1200.0f);
    EXPECT_FLOAT_EQ(valueOf("TGO_TrajectoryState"), 2.0f);

    host.events.clear();
    parameters.channelSnapshotRecalled(1200);
    EXPECT_THAT(host.events, IsEmpty());
}

TEST_F(ProcessorTest, TouchGesturesAreBalancedAcrossChannelChanges)
{
    const auto x = std::to_string(indexOf("TGO_X"));
    const auto y = std::to_string(indexOf("TGO_Y"));
    const auto spread = std::to_string(indexOf("TGO_Spread"));
    const auto mix = std::to_string(indexOf("TGO_MixLevel"));

    parameters.channelTouchBegan(0, TouchSubject::XY);
    parameters.channelTouchBegan(0, TouchSubject::XY); // a second holder opens nothing more
    parameters.channelTouchBegan(0, TouchSubject::MIXLEVEL);
    parameters.setSelectedChannelIndex(0, nullptr); // the same channel again closes nothing
    EXPECT_THAT(host.events, ElementsAre("begin " + x, "begin " + y, "begin " + mix));

    host.events.clear();
    parameters.setSelectedChannelIndex(4, nullptr);
    EXPECT_THAT(host.events, testing::UnorderedElementsAre("end " + x, "end " + y, "end " + mix));

    host.events.clear();
    parameters.channelTouchEnded(0, TouchSubject::XY);       // already closed
    parameters.channelTouchBegan(0, TouchSubject::MIXLEVEL); // only an instance on channel 0 records the mix level
    parameters.channelTouchEnded(4, TouchSubject::SPREAD);   // never begun
    parameters.channelTouchBegan(4, TouchSubject::INVALID);
    EXPECT_THAT(host.events, IsEmpty());

    parameters.channelTouchBegan(4, TouchSubject::SPREAD);
    parameters.channelTouchEnded(4, TouchSubject::SPREAD);
    EXPECT_THAT(host.events, ElementsAre("begin " + spread, "end " + spread));
}

// JUCE's own message thread is not the host's: a host that records automation on the thread that calls it must not be
// called from it. The values reach the host in its next process call instead, the latest of each once.
TEST_F(ProcessorTest, OnJucesOwnThreadTheProcessorsChangesMakeNoHostCallsAndArriveInTheNextProcessCall)
{
    onJucesOwnMessageThread(
        [&]
        {
            parameters.channelTouchBegan(0, TouchSubject::CROSSFADE);
            parameters.crossfadeChanged(0.25f);
            parameters.crossfadeChanged(0.5f);
            parameters.positionChanged(100.0f, -200.0f);
            parameters.channelSnapshotRecalled(1200);
            parameters.channelTouchEnded(0, TouchSubject::CROSSFADE);
        });
    EXPECT_THAT(host.events, IsEmpty());
    EXPECT_NEAR(valueOf("TGO_Crossfade"), 50.0f, 1e-3); // the parameter has it already

    processOneBlock();
    const auto set = [this](const char* id) { return "set " + std::to_string(indexOf(id)); };
    EXPECT_THAT(host.events, testing::UnorderedElementsAre(set("TGO_Crossfade"), set("TGO_X"), set("TGO_Y"),
                                                           set("TGO_ChannelSnapshots")));
    EXPECT_FLOAT_EQ(host.values[indexOf("TGO_Crossfade")], parameter("TGO_Crossfade").convertTo0to1(50.0f));
    EXPECT_FLOAT_EQ(host.values[indexOf("TGO_X")], parameter("TGO_X").convertTo0to1(100.0f));
    EXPECT_FLOAT_EQ(host.values[indexOf("TGO_ChannelSnapshots")],
                    parameter("TGO_ChannelSnapshots").convertTo0to1(1200));

    host.events.clear();
    processOneBlock();
    EXPECT_THAT(host.events, IsEmpty());

    // A host change that comes while a value from the processor waits was made without it: the host is told the
    // processor's value, as it would have been at once on its own thread.
    onJucesOwnMessageThread([&] { parameters.spreadChanged(9.0499f); });
    std::thread([&] { parameter("TGO_Spread").setValueNotifyingHost(0.75f); }).join();
    host.events.clear();
    processOneBlock();
    EXPECT_THAT(host.events, ElementsAre(set("TGO_Spread")));
    EXPECT_NEAR(host.values[indexOf("TGO_Spread")], 0.5f, 1e-4);
    EXPECT_NEAR(valueOf("TGO_Spread"), 50.0f, 1e-3);
}

TEST_F(ProcessorTest, AGestureEndsOnlyWhereItBeganAndOnlyFromTheHostsThread)
{
    const auto spread = std::to_string(indexOf("TGO_Spread"));
    parameters.channelTouchBegan(0, TouchSubject::SPREAD);
    onJucesOwnMessageThread(
        [&]
        {
            parameters.channelTouchEnded(0, TouchSubject::SPREAD); // the host's thread is gone: left to the host
            parameters.channelTouchBegan(0, TouchSubject::RATE);
        });
    parameters.channelTouchEnded(0, TouchSubject::RATE); // began nowhere at the host
    EXPECT_THAT(host.events, ElementsAre("begin " + spread));
}

// A window that opens makes the host's thread the message thread while a value may still wait for a process call.
TEST_F(ProcessorTest, OnceTheHostsThreadIsBackAValueGoesAtOnceAndReplacesOneThatWaited)
{
    const auto rate = "set " + std::to_string(indexOf("TGO_Rate"));
    onJucesOwnMessageThread([&] { parameters.rateChanged(5.0f); });
    parameters.rateChanged(-2.0f);
    EXPECT_THAT(host.events, ElementsAre(rate));

    std::thread([&] { parameter("TGO_Rate").setValueNotifyingHost(parameter("TGO_Rate").convertTo0to1(3.0f)); }).join();
    EXPECT_NEAR(parameters.getProxy("TGO_Rate")->getValue(), 3.0f, 1e-3); // a host change, taken
    host.events.clear();
    processOneBlock();
    EXPECT_THAT(host.events, IsEmpty());
}

TEST(PluginLog, InstancesShareOneLogThatTakesTheLibrariesLinesFromCriticalToInfo)
{
    PluginProcessor first; // sets the log up
    support::SpdLogCapture log;
    {
        PluginProcessor second;
        EXPECT_EQ(log.Count("info: Added plugin instance (now 2 total)"), 1u);
    }
    EXPECT_EQ(log.Count("info: Removed plugin instance (1 left)"), 1u);

    log.Clear();
    OSTRUM_LOG(ostrum::LogLevel::Trace, "a trace line\n");
    OSTRUM_LOG(ostrum::LogLevel::Debug, "a debug line\n");
    OSTRUM_LOG(ostrum::LogLevel::Error, "Unable to bind {%s} [%d]\n", "socket", 3);
    OSTRUM_LOG(ostrum::LogLevel::Warning, "a warning\n");
    EXPECT_THAT(log.Lines(), ElementsAre("error: Unable to bind {socket} [3]", "warning: a warning"));
}

TEST(AudioParameterProxy, AThousandChangesFromAnotherThreadArriveAsOneCallWithTheLast)
{
    juce::AudioParameterFloat parameter(juce::ParameterID{"p", 1}, "P", -1000.0f, 1000.0f, 0.0f);
    std::vector<float> received;
    AudioParameterProxy proxy(parameter, [&](float value) { received.push_back(value); });

    std::thread audio(
        [&]
        {
            for (int i = 1; i <= 1000; ++i)
                parameter.setValueNotifyingHost(parameter.convertTo0to1(float(i)));
        });
    audio.join();
    EXPECT_TRUE(support::DispatchMessagesUntil([&] { return !received.empty(); }));
    support::DispatchMessages();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_NEAR(received[0], 1000.0f, 0.01f);
}

TEST(AudioParameterProxy, SendsNoValueFromTheProcessorBackButTheHostsNextChange)
{
    juce::AudioParameterFloat parameter(juce::ParameterID{"p", 1}, "P", juce::NormalisableRange<float>(0, 100, 0.1f),
                                        0.0f);
    std::vector<float> received;
    AudioParameterProxy proxy(parameter, [&](float value) { received.push_back(value); });

    proxy.setValueFromProcessor(25.04f); // snapped to the range's steps
    EXPECT_FLOAT_EQ(parameter.get(), 25.0f);
    parameter.setValueNotifyingHost(parameter.convertTo0to1(25.0f)); // the host's echo
    EXPECT_THAT(received, IsEmpty());

    parameter.setValueNotifyingHost(0.0f); // the start of the range is a change, not an echo
    support::DispatchMessages();
    EXPECT_THAT(received, ElementsAre(0.0f));
}

// The message thread may give the parameter a newer value while the process call tells the host an older one; the
// proxy must not take that report for a host change and send the older value back.
TEST(AudioParameterProxy, AValueToldInTheProcessCallIsNotSentBackWhenANewerOneOvertakesIt)
{
    juce::AudioParameterFloat parameter(juce::ParameterID{"p", 1}, "P", juce::NormalisableRange<float>(0, 100, 0.1f),
                                        0.0f);
    std::vector<float> received;
    AudioParameterProxy proxy(parameter, [&](float value) { received.push_back(value); });
    onJucesOwnMessageThread([&] { proxy.setValueFromProcessor(25.0f); });

    // Called before the proxy, so between the report's check and the proxy's own listener call.
    struct NewerValue : juce::AudioProcessorParameter::Listener
    {
        AudioParameterProxy& proxy;
        explicit NewerValue(AudioParameterProxy& p) : proxy(p) {}
        void parameterValueChanged(int, float) override
        {
            if (!std::exchange(done, true))
                proxy.setValueFromProcessor(50.0f);
        }
        void parameterGestureChanged(int, bool) override {}
        bool done = false;
    } newer(proxy);
    parameter.addListener(&newer);
    std::thread([&] { proxy.reportWaitingValue(); }).join();
    parameter.removeListener(&newer);

    ASSERT_TRUE(newer.done);
    support::DispatchMessages();
    EXPECT_THAT(received, IsEmpty());
    EXPECT_FLOAT_EQ(proxy.getValue(), 50.0f);
}

// A host change dropped while a value waits has still moved the parameter; the processor's next value, equal to it,
// must take the waiting one's place rather than be taken for one that the host has already.
TEST(AudioParameterProxy, AValueFromTheProcessorEqualToADroppedHostChangeReplacesTheWaitingOne)
{
    juce::AudioParameterFloat parameter(juce::ParameterID{"p", 1}, "P", juce::NormalisableRange<float>(0, 100, 0.1f),
                                        0.0f);
    std::vector<float> received;
    AudioParameterProxy proxy(parameter, [&](float value) { received.push_back(value); });
    onJucesOwnMessageThread([&] { proxy.setValueFromProcessor(25.0f); });
    std::thread([&] { parameter.setValueNotifyingHost(parameter.convertTo0to1(75.0f)); }).join();
    onJucesOwnMessageThread([&] { proxy.setValueFromProcessor(75.0f); });
    std::thread([&] { proxy.reportWaitingValue(); }).join();

    support::DispatchMessages();
    EXPECT_THAT(received, IsEmpty());
    EXPECT_FLOAT_EQ(proxy.getValue(), 75.0f);
    EXPECT_FLOAT_EQ(parameter.get(), 75.0f);
}

/// A saved state written out by hand: channel 7 selected, mix level enabled, and a system address.
std::vector<uint8_t> savedStateFixture()
{
    std::vector<uint8_t> bytes;
    auto text = [&](const char* t) { bytes.insert(bytes.end(), t, t + std::strlen(t) + 1); };
    auto raw = [&](std::initializer_list<uint8_t> b) { bytes.insert(bytes.end(), b); };
    text("TessaronControllerState");
    raw({0x00, 0x01, 0x02}); // no properties, two children
    text("TGO_PluginParameters");
    raw({0x01, 0x02}); // two properties
    text("TGO_SelectedChannelIndex");
    raw({0x01, 0x05, 0x01, 0x07, 0x00, 0x00, 0x00}); // an int of 5 bytes: 7
    text("TGO_MixLevelEnabled");
    raw({0x01, 0x01, 0x02}); // true
    raw({0x00});             // no children
    text("TessaronClient_TessaronClient");
    raw({0x01, 0x01}); // one property
    text("TessaronClient_ConnectedSystemIpAddress");
    raw({0x01, 0x05, 0x05}); // a text of 5 bytes with its zero
    text("::1");
    raw({0x00});
    return bytes;
}

TEST(PluginState, AFixedStateRestoresIntoANewInstanceThatFollowsTheSavedChannelAndSavesTheSameBytes)
{
    const auto fixture = savedStateFixture();
    PluginProcessor processor;
    processor.setStateInformation(fixture.data(), int(fixture.size()));
    support::DispatchMessages();

    EXPECT_EQ(processor.getParameters().getSelectedChannelIndex(), 7);
    EXPECT_EQ(processor.getParameters().getChannel(), 7);
    EXPECT_TRUE(processor.getParameters().isMixLevelEnabled());

    juce::MemoryBlock saved;
    processor.getStateInformation(saved);
    EXPECT_EQ(saved, juce::MemoryBlock(fixture.data(), fixture.size()));
}

TEST(PluginState, AFreshSaveRestoresIntoANewInstanceAndSavesAlikeFromAnyThread)
{
    juce::MemoryBlock saved;
    {
        PluginProcessor first;
        first.getParameters().setSelectedChannelIndex(12, nullptr);
        first.getParameters().setChannelSnapshotsEnabled(true);
        first.getStateInformation(saved);
    }
    PluginProcessor second;
    std::thread([&] { second.setStateInformation(saved.getData(), int(saved.getSize())); }).join();

    juce::MemoryBlock beforeDispatch;
    std::thread([&] { second.getStateInformation(beforeDispatch); }).join();
    EXPECT_EQ(beforeDispatch, saved); // the save right after a restore, before the posted work has run

    EXPECT_TRUE(support::DispatchMessagesUntil([&] { return second.getParameters().getChannel() == 12; }));
    EXPECT_TRUE(second.getParameters().isChannelSnapshotsEnabled());
    juce::MemoryBlock afterDispatch;
    second.getStateInformation(afterDispatch);
    EXPECT_EQ(afterDispatch, saved);
}

TEST(PluginState, EmptyTruncatedForeignAndBloatedBlocksChangeNothing)
{
    PluginProcessor processor;
    processor.getParameters().setSelectedChannelIndex(3, nullptr);
    juce::MemoryBlock before;
    processor.getStateInformation(before);

    const auto fixture = savedStateFixture();
    juce::MemoryBlock foreign;
    {
        juce::MemoryOutputStream stream(foreign, false);
        juce::ValueTree("OtherPluginState").writeToStream(stream);
    }
    std::vector<uint8_t> manyChildren = {'T', 0, 0, 0x04, 0xff, 0xff, 0xff, 0x7f};
    std::vector<uint8_t> longArray = {'T', 0, 0x01, 0x01, 'a', 0, 0x01, 0x02, 0x07, 0x04, 0xff, 0xff, 0xff, 0x7f};
    std::vector<uint8_t> deep;
    for (int i = 0; i < 100000; ++i)
        deep.insert(deep.end(), {'T', 0, 0, 0x01, 0x01});
    // Channel 5 and a second property, written by hand.
    const auto channelFiveAnd = [](const char* secondName, std::initializer_list<uint8_t> secondValue)
    {
        std::vector<uint8_t> bytes;
        auto text = [&](const char* t) { bytes.insert(bytes.end(), t, t + std::strlen(t) + 1); };
        text("TessaronControllerState");
        bytes.insert(bytes.end(), {0x00, 0x01, 0x01}); // no properties, one child
        text("TGO_PluginParameters");
        bytes.insert(bytes.end(), {0x01, 0x02}); // two properties
        text("TGO_SelectedChannelIndex");
        bytes.insert(bytes.end(), {0x01, 0x05, 0x01, 0x05, 0x00, 0x00, 0x00}); // an int of 5 bytes: 5
        text(secondName);
        bytes.insert(bytes.end(), secondValue);
        bytes.push_back(0x00); // no children
        return bytes;
    };
    // A property whose name is no UTF-8: read, it would lose its name, and the next save be refused.
    const std::vector<uint8_t> nameNotUtf8 = channelFiveAnd("\xf0", {0x01, 0x01, 0x02}); // a lone lead byte: true
    // A value whose size is INT_MIN marked negative, which the reader would negate past the int.
    const std::vector<uint8_t> sizeNegatedPastTheInt = channelFiveAnd("n", {0x84, 0x00, 0x00, 0x00, 0x80});
    // The channel named twice, the second time 9, which the reader would keep.
    const std::vector<uint8_t> channelNamedTwice =
        channelFiveAnd("TGO_SelectedChannelIndex", {0x01, 0x05, 0x01, 0x09, 0x00, 0x00, 0x00});
    // Two empty binary values under one name, which the reader compares by handing memcmp a null pointer.
    const std::vector<uint8_t> emptyBlocksNamedTwice = {
        'T', 0, 0x01, 0x02,       // two properties
        'b', 0, 0x01, 0x01, 0x08, // a value of one byte, the binary marker
        'b', 0, 0x01, 0x01, 0x08, // the same again
        0x00};                    // no children

    // A value whose size reads as negative in four bytes, so the reader takes no value and reads the next bytes as
    // a child count of 0x7fffffff; taken as a positive size, they were the eight bytes of a double.
    const std::vector<uint8_t> sizeReadAsNegative = {
        'T',  0,    0x01, 0x01, 'n',  0, 0x04, 0x00, 0x00, 0x00, 0x80, // one property, its value's size INT_MIN
        0x04, 0xff, 0xff, 0xff, 0x7f, // a count to the reader, a double's marker to the check
        0x00, 0x00, 0x00, 0x00, 0x00};

    const std::vector<std::pair<const void*, int>> blocks = {
        {nullptr, 0},
        {fixture.data(), 0},
        {fixture.data(), int(fixture.size()) - 3},
        {fixture.data(), 30},
        {foreign.getData(), int(foreign.getSize())},
        {manyChildren.data(), int(manyChildren.size())},
        {longArray.data(), int(longArray.size())},
        {deep.data(), int(deep.size())},
        {nameNotUtf8.data(), int(nameNotUtf8.size())},
        {sizeReadAsNegative.data(), int(sizeReadAsNegative.size())},
        {sizeNegatedPastTheInt.data(), int(sizeNegatedPastTheInt.size())},
        {channelNamedTwice.data(), int(channelNamedTwice.size())},
        {emptyBlocksNamedTwice.data(), int(emptyBlocksNamedTwice.size())},
    };
    for (const auto& [data, size] : blocks)
    {
        processor.setStateInformation(data, size);
        support::DispatchMessages();
        juce::MemoryBlock after;
        processor.getStateInformation(after);
        EXPECT_EQ(after, before) << size << " bytes";
        EXPECT_EQ(processor.getParameters().getChannel(), 3);
    }
}

} // namespace
