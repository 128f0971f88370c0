// The built VST3 bundle as a host sees it: loaded through JUCE's VST3 hosting in this process.

#include "host/HostedPlugin.h"
#include "host/ModuleFile.h"

#include <gmock/gmock.h>

#include <cstring>
#include <optional>
#include <vector>

namespace
{

// The path is a macro that the build has to define as a string, so the tests run against the
// bundle it names.
juce::File bundle()
{
    return juce::File(AMBIT_VST3_BUNDLE);
}

/// JUCE for the whole program, on the thread that runs the tests, which is then the message thread.
class JuceEnvironment : public testing::Environment
{
public:
    // JUCE starts here and not in a constructor, because the object itself is made during static
    // initialisation, before the test run begins.
    void SetUp() override { mJuce.emplace(); }
    void TearDown() override { mJuce.reset(); }

private:
    // Empty outside the test run; the optional lets start and shutdown happen at set times instead
    // of with the object's life.
    std::optional<juce::ScopedJuceInitialiser_GUI> mJuce;
};

// The initialiser of this constant registers the environment before the tests run. GoogleTest
// takes ownership and deletes the object, so it must not be deleted here.
testing::Environment* const kJuce = testing::AddGlobalTestEnvironment(new JuceEnvironment);

// Each call makes a new instance. On failure it records the reason and returns null, because a
// fatal assertion cannot be used in a function that returns a value; callers therefore assert on
// the result before they use it.
std::unique_ptr<host::HostedPlugin> loadPlugin()
{
    juce::String error;
    auto plugin = host::HostedPlugin::load(bundle(), error);
    EXPECT_NE(plugin, nullptr) << error;
    return plugin;
}

/// The id a VST3 host knows a parameter by: the 31-bit hash of its id text.
juce::String vst3Id(const char* id)
{
    // The hash is signed, so it is made unsigned and its top bit cleared. TGO_MixLevel hashes to
    // 4229165899, which becomes 2081682251; TGO_X gives 79769877, which has no top bit to clear.
    return juce::String(static_cast<uint32_t>(juce::String(id).hashCode()) & 0x7fffffffu);
}

// One row of the table below: the texts are what the parameter shows at the normalised values 0,
// 1, its default and 0.75.
struct ExpectedParameter
{
    const char* id;
    const char* name;
    const char* group;
    const char* textAtStart;
    const char* textAtEnd;
    const char* textAtDefault;
    const char* textAtThreeQuarters;
};

// At 0.75 a linear range gives a plain share, as in 900 + 0.75 * 2100 = 2475. The skewed ones
// differ: spread shows 101^0.75 - 1, about 30.9, and rate 3.1 where a linear range would give 5.0.
TEST(PluginBundle, ShowsTheTenParametersInTheirGroupsWithTheirRangesAndDefaultsThenBypass)
{
    auto plugin = loadPlugin();
    ASSERT_NE(plugin, nullptr);

    // These are a session's stored automation: ids, order, ranges, skews and defaults never change. Three
    // quarters of the way shows the skew; JUCE's VST3 wrapper reports every one but the choice as continuous.
    const ExpectedParameter expected[] = {
        {"TGO_X", "X", "Position", "-1000.0000000", "1000.0000000", "0.0000000", "500.0000000"},
        {"TGO_Y", "Y", "Position", "-1000.0000000", "1000.0000000", "0.0000000", "500.0000000"},
        {"TGO_Crossfade", "Crossfade", "Channel", "-100.0", "100.0", "-100.0", "50.0"},
        {"TGO_Spread", "Spread", "Channel", "0.0", "100.0", "0.0", "30.9"},
        {"TGO_Rate", "Rate", "Channel", "-10.0", "10.0", "1.0", "3.1"},
        {"TGO_TrajectoryState", "Trajectory state", "Channel", "Stop", "Play", "Stop", "Play"},
        {"TGO_MixSnapshots", "Mix snapshot", "Snapshots", "900", "3000", "900", "2475"},
        {"TGO_ChannelSnapshots", "Channel snapshot", "Snapshots", "900", "3000", "900", "2475"},
        {"TGO_SystemSnapshots", "System snapshot", "Snapshots", "900", "3000", "900", "2475"},
        {"TGO_MixLevel", "Mix level", "System", "-90.00", "10.00", "0.00", "-4.64"},
    };

    const auto parameters = plugin->describeParameters();
    // One more than the table, for the bypass parameter, which is checked on its own at the end.
    ASSERT_EQ(parameters.size(), std::size(expected) + 1);
    for (size_t i = 0; i < std::size(expected); ++i)
    {
        SCOPED_TRACE(expected[i].id);
        const host::ParameterDescription& seen = parameters[i];
        EXPECT_EQ(seen.id, vst3Id(expected[i].id));
        EXPECT_EQ(seen.name, expected[i].name);
        EXPECT_FALSE(seen.groups.isEmpty());
        // Only the innermost group is compared, so a host may put groups of its own around it.
        EXPECT_EQ(seen.groups.joinIntoString("/").fromLastOccurrenceOf("/", false, false), expected[i].group);
        EXPECT_EQ(seen.textAtStart, expected[i].textAtStart);
        EXPECT_EQ(seen.textAtEnd, expected[i].textAtEnd);
        EXPECT_EQ(seen.textAtDefault, expected[i].textAtDefault);
        // Uses the index that the description carries to find the same parameter in the hosted
        // instance.
        EXPECT_EQ(plugin->instance().getParameters()[seen.index]->getText(0.75f, 100), expected[i].textAtThreeQuarters);
        EXPECT_TRUE(seen.automatable);
    }
    EXPECT_EQ(vst3Id("TGO_X"), "79769877");
    EXPECT_EQ(vst3Id("TGO_MixLevel"), "2081682251");

    const host::ParameterDescription& bypass = parameters.back();
    EXPECT_EQ(bypass.name, "Bypass");
    EXPECT_EQ(bypass.id, juce::String(static_cast<int64_t>(0x62797073))); // 'byps'
    // Checks that the instance names the last parameter as its bypass, which ties the description
    // above to the role.
    EXPECT_EQ(plugin->instance().getBypassParameter(), plugin->instance().getParameters().getLast());
}

TEST(PluginBundle, SpreadShowsTheMappedSpread)
{
    auto plugin = loadPlugin();
    ASSERT_NE(plugin, nullptr);
    // A name that is not found gives no valid index, for which JUCE's array returns null, and the
    // assertion below stops the test.
    auto* spread = plugin->instance().getParameters()[plugin->findParameter("Spread")];
    ASSERT_NE(spread, nullptr);
    // Half way is 101^0.5 - 1, about 9.05, where a linear range would show 50.0.
    EXPECT_EQ(spread->getText(0.5f, 100), "9.0");
    EXPECT_EQ(spread->getText(1.0f, 100), "100.0");
}

/// A block of a signal that differs on every sample and channel, with values that rounding would change.
juce::AudioBuffer<float> testSignal(int channels, int samples)
{
    juce::AudioBuffer<float> buffer(channels, samples);
    // The fixed seed gives the same block for the same size each time, so a failure can be
    // repeated.
    juce::Random random(1234);
    for (int channel = 0; channel < channels; ++channel)
        for (int i = 0; i < samples; ++i)
            buffer.setSample(channel, i, random.nextFloat() * 2.0f - 1.0f + 1e-7f * float(i));
    return buffer;
}

// Compares bytes and not values, so 0.0 and -0.0 count as different. The sizes are compared first,
// which keeps memcmp within both buffers.
bool bitForBitEqual(const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;
    for (int channel = 0; channel < a.getNumChannels(); ++channel)
        if (std::memcmp(a.getReadPointer(channel), b.getReadPointer(channel),
                        sizeof(float) * size_t(a.getNumSamples())) != 0)
            return false;
    return true;
}

TEST(PluginBundle, PassesMonoAndStereoBitForBit)
{
    for (const int channels : {1, 2})
    {
        SCOPED_TRACE(channels);
        auto plugin = loadPlugin();
        ASSERT_NE(plugin, nullptr);
        // The layout is chosen before prepare(), and each layout gets a new instance, so neither
        // run inherits anything from the other.
        ASSERT_TRUE(plugin->setMainLayout(channels, channels));
        plugin->prepare();

        for (int block = 0; block < 3; ++block)
        {
            const auto input = testSignal(channels, plugin->getBlockSize());
            // A copy with samples of its own: the plug-in works in place on it, and the input
            // stays as the reference.
            auto buffer = input;
            plugin->processBlock(buffer);
            EXPECT_TRUE(bitForBitEqual(buffer, input)) << "block " << block;
        }
    }
}

TEST(PluginBundle, RefusesMonoIntoStereoAndKeepsItsLayout)
{
    auto plugin = loadPlugin();
    ASSERT_NE(plugin, nullptr);
    EXPECT_FALSE(plugin->setMainLayout(1, 2));
    EXPECT_FALSE(plugin->setMainLayout(2, 1));
    // Both requests were refused, so the main bus must still be stereo on each side.
    EXPECT_EQ(plugin->instance().getMainBusNumInputChannels(), 2);
    EXPECT_EQ(plugin->instance().getMainBusNumOutputChannels(), 2);
}

TEST(PluginBundle, ARestoredStateSavesAgainAsItWas)
{
    juce::MemoryBlock saved;
    {
        auto plugin = loadPlugin();
        ASSERT_NE(plugin, nullptr);
        // The first instance goes out of scope after saving, so the state can reach the second one
        // only through the saved bytes.
        saved = plugin->saveState();
    }
    // Two empty states would also compare equal, so an empty one is ruled out first.
    ASSERT_GT(saved.getSize(), 0u);

    auto plugin = loadPlugin();
    ASSERT_NE(plugin, nullptr);
    plugin->restoreState(saved);
    EXPECT_EQ(plugin->saveState(), saved);
}

/// The plug-in's own part of a state that the host saved.
juce::MemoryBlock pluginStateIn(const juce::MemoryBlock& hostState)
{
    // JUCE's hosting saves XML in a binary wrapper, with the plug-in's bytes as base64 text in the
    // IComponent element. If the XML or that element is missing, the result is an empty block.
    juce::MemoryBlock pluginState;
    if (const auto xml = juce::AudioProcessor::getXmlFromBinary(hostState.getData(), int(hostState.getSize())))
        if (const auto* component = xml->getChildByName("IComponent"))
            pluginState.fromBase64Encoding(component->getAllSubText());
    return pluginState;
}

TEST(PluginBundle, ThePluginsOwnStateBytesRestoreAsAHostThatStoredThemHandsThemBack)
{
    // The plug-in's saved form, written out by hand: channel 7 selected, no system.
    std::vector<uint8_t> bytes;
    // Copies the terminating zero too, hence the + 1, because strings in this format end with it.
    auto text = [&](const char* t) { bytes.insert(bytes.end(), t, t + std::strlen(t) + 1); };
    auto raw = [&](std::initializer_list<uint8_t> b) { bytes.insert(bytes.end(), b); };
    text("TessaronControllerState");
    // A count of 0 is a single zero byte; other counts are a length byte followed by the value, so
    // 0x01, 0x02 is 2.
    raw({0x00, 0x01, 0x02}); // no properties, two children
    text("TGO_PluginParameters");
    raw({0x01, 0x01}); // one property
    text("TGO_SelectedChannelIndex");
    // After the length of 5 come one byte for the type and four for the number, lowest byte first.
    raw({0x01, 0x05, 0x01, 0x07, 0x00, 0x00, 0x00}); // an int of 5 bytes: 7
    raw({0x00});                                     // no children
    text("TessaronClient_TessaronClient");
    raw({0x00, 0x00}); // no properties, no children
    const juce::MemoryBlock pluginState(bytes.data(), bytes.size());

    auto plugin = loadPlugin();
    ASSERT_NE(plugin, nullptr);
    // These are the plug-in's bare bytes without the host's wrapping, so they go in through
    // restorePluginState and not restoreState.
    EXPECT_FALSE(host::HostedPlugin::isHostState(pluginState));
    plugin->restorePluginState(pluginState);
    const juce::MemoryBlock saved = plugin->saveState();
    EXPECT_TRUE(host::HostedPlugin::isHostState(saved));
    // The VST3 wrapper appends a block of its own to what the plug-in saves.
    const juce::MemoryBlock savedPluginState = pluginStateIn(saved);
    // Stops here if the saved part is shorter, since the next line reads that many bytes from it.
    ASSERT_GE(savedPluginState.getSize(), pluginState.getSize());
    // Compares only the leading bytes, which leaves out the wrapper's block at the end.
    EXPECT_EQ(juce::MemoryBlock(savedPluginState.getData(), pluginState.getSize()), pluginState);
}

TEST(PluginBundle, DamagedAndForeignStatesLeaveTheStateAsItWas)
{
    auto plugin = loadPlugin();
    ASSERT_NE(plugin, nullptr);
    // The reference for every case below. All of them go to this one instance, so a change made by
    // any of them would show.
    const juce::MemoryBlock before = plugin->saveState();

    juce::MemoryBlock foreign;
    {
        // The stream has to be destroyed before the block is used, because only then is the block
        // trimmed to the bytes written; hence the inner scope.
        juce::MemoryOutputStream stream(foreign, false);
        juce::ValueTree("SomethingElse").writeToStream(stream);
    }
    // Reads as a tree named T with no properties and 2147483647 children, none of which follow.
    const uint8_t hugeChildCount[] = {'T', 0, 0, 4, 0xff, 0xff, 0xff, 0x7f};
    const juce::MemoryBlock states[] = {
        juce::MemoryBlock(),
        juce::MemoryBlock(before.getData(), before.getSize() / 2),
        foreign,
        juce::MemoryBlock(hugeChildCount, sizeof(hugeChildCount)),
        juce::MemoryBlock(1000, true),
    };
    for (const auto& state : states)
    {
        plugin->restorePluginState(state); // the bytes reach the plug-in as a host's stored state
        EXPECT_EQ(plugin->saveState(), before) << "after a state of " << state.getSize() << " bytes";
    }
}

TEST(PluginBundle, PlaysItsAutomationInTimeOrderFromItsAudioThread)
{
    auto plugin = loadPlugin();
    ASSERT_NE(plugin, nullptr);
    const int crossfade = plugin->findParameter("Crossfade");
    const int rate = plugin->findParameter("Rate");
    // Both are used as array indices later, so a parameter that was not found has to stop the test
    // here.
    ASSERT_GE(crossfade, 0);
    ASSERT_GE(rate, 0);
    plugin->prepare();

    // The points are deliberately not in time order: rate at 0.01 s is listed after crossfade at
    // 0.02 s. The last point is at 0.04 s, well within the 0.1 s that are played.
    host::AudioPlayer player(*plugin, {{0.02, crossfade, 0.75f}, {0.01, rate, 0.25f}, {0.04, crossfade, 0.5f}});
    player.start();
    // Limits the wait to five seconds, so a player that makes no progress ends in a failed check
    // and not in an endless loop. Meanwhile the loop dispatches messages, as this is the message
    // thread.
    const double deadline = juce::Time::getMillisecondCounterHiRes() + 5000.0;
    while (player.getSecondsPlayed() < 0.1 && juce::Time::getMillisecondCounterHiRes() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    // Playback ends before the parameters are read, so they no longer change under the checks.
    player.stop();

    EXPECT_GE(player.getSecondsPlayed(), 0.1);
    auto& parameters = plugin->instance().getParameters();
    // Crossfade must end on its later point, 0.5, which is -100 + 0.5 * 200 = 0.0; the earlier one
    // would leave 50.0. Rate at 0.25 mirrors the 3.1 it shows at 0.75.
    EXPECT_EQ(parameters[crossfade]->getText(parameters[crossfade]->getValue(), 100), "0.0");
    EXPECT_EQ(parameters[rate]->getText(parameters[rate]->getValue(), 100), "-3.1");
}

TEST(PluginBundle, ABundleThatDoesNotLoadIsNamedInTheErrorWithTheReason)
{
    // Only supplies an unused path, at which the test then creates a folder.
    const juce::TemporaryFile scratch;
    const juce::File folder = scratch.getFile();
    ASSERT_TRUE(folder.createDirectory());
    const juce::File missing = folder.getChildFile("None.vst3");
    const juce::File empty = folder.getChildFile("Empty.vst3");
    ASSERT_TRUE(empty.createDirectory());
    // A module where the bundle's layout puts it, which is no library at all.
    const juce::File damaged = folder.getChildFile("Damaged.vst3");
    // Asks the host code for the module's path, so the file lies exactly where loading will look
    // on this platform.
    const juce::File damagedModule = host::moduleFileOf(damaged);
    ASSERT_TRUE(damagedModule.getParentDirectory().createDirectory());
    ASSERT_TRUE(damagedModule.replaceWithText("no library"));

    const struct
    {
        juce::File bundle;
        const char* reason;
    } cases[] = {
        {missing, "There is no plug-in at"},
        {empty, "holds no module for this platform"},
        {damaged, "is no VST3 plug-in that loads: "},
    };
    // Within the loop the name bundle means the case's file and hides the function of the same
    // name.
    for (const auto& [bundle, reason] : cases)
    {
        juce::String error;
        EXPECT_EQ(host::HostedPlugin::load(bundle, error), nullptr);
        EXPECT_THAT(error.toStdString(), testing::HasSubstr(bundle.getFullPathName().toStdString()));
        EXPECT_THAT(error.toStdString(), testing::HasSubstr(reason));
        // Some text has to follow the fixed wording, such as the path or the loader's own message.
        // The result is also empty when the wording is not found at all.
        EXPECT_GT(error.fromFirstOccurrenceOf(reason, false, false).length(), 0) << "no reason given: " << error;
    }
    // The folder still has contents, which the temporary file's own clean-up does not remove, so
    // it is deleted with everything in it.
    EXPECT_TRUE(folder.deleteRecursively());
}

} // namespace
