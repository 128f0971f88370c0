/*
 * Checks how PluginParametersBase announces changes and how its values survive a save and a
 * restore. RecordingListener turns each notification into text, so a test can compare which calls
 * came and in what order. SavedState makes a tree through the class's own save, and the tests feed
 * such a tree to a second object. A restore on the test's own thread has taken effect when the
 * call returns, while one from a worker thread waits for support::DispatchMessages.
 */
#include "tessaron/PluginParametersBase.h"

#include "support/Gui.h"
#include "support/SpdLogCapture.h"
#include "tessaron/PluginIdentifiers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{

using ::testing::ElementsAre;
using ::testing::IsEmpty;

/// Writes each notification as "name value".
class RecordingListener : public PluginParametersBase::Listener
{
public:
    void selectedChannelIndexChanged(int index) override { calls.push_back("channel " + std::to_string(index)); }
    void mixLevelEnabledChanged(bool on) override { calls.push_back(std::string("mixLevel ") + (on ? "1" : "0")); }
    void systemSnapshotsEnabledChanged(bool on) override { calls.push_back(std::string("system ") + (on ? "1" : "0")); }
    void channelSnapshotsEnabledChanged(bool on) override
    {
        calls.push_back(std::string("channelSnapshots ") + (on ? "1" : "0"));
    }
    void mixSnapshotsEnabledChanged(bool on) override { calls.push_back(std::string("mix ") + (on ? "1" : "0")); }

    std::vector<std::string> calls;
};

class CountingParameters : public PluginParametersBase
{
public:
    void stateRestored() override { ++restores; }
    int restores = 0;
};

// Saves through the class itself, so the tests get the layout it really writes. The cast is sound
// because the objects passed in are not declared const.
juce::ValueTree SavedState(const PluginParametersBase& parameters)
{
    juce::ValueTree saved("TessaronControllerState");
    const_cast<PluginParametersBase&>(parameters).getStateInformation(saved);
    return saved;
}

TEST(PluginParametersBase, ANewListenerHearsTheCurrentValuesInItsOrder)
{
    PluginParametersBase parameters;
    RecordingListener listener;
    // The handle is declared after the listener and so is destroyed while the listener still
    // exists; the other tests keep this order too.
    ScopedRelease registration = parameters.addListener(&listener, true);
    EXPECT_THAT(listener.calls, ElementsAre("channel 0", "mix 0", "channelSnapshots 0", "system 0", "mixLevel 0"));

    EXPECT_FALSE(parameters.addListener(nullptr, true).isHolding());
}

TEST(PluginParametersBase, TheSetterOfTheChannelIsNotToldOfItsOwnChangeAndRepeatsTellNobody)
{
    PluginParametersBase parameters;
    RecordingListener pane, other;
    ScopedRelease paneRegistration = parameters.addListener(&pane, false);
    ScopedRelease otherRegistration = parameters.addListener(&other, false);

    parameters.setSelectedChannelIndex(3, &pane);
    // Passing nullptr exempts nobody, so pane would record "channel 3" here if a repeated value
    // were still announced.
    parameters.setSelectedChannelIndex(3, nullptr);
    parameters.setMixLevelEnabled(true);
    EXPECT_THAT(pane.calls, ElementsAre("mixLevel 1"));
    EXPECT_THAT(other.calls, ElementsAre("channel 3", "mixLevel 1"));

    otherRegistration.reset();
    parameters.setMixSnapshotsEnabled(true);
    EXPECT_THAT(other.calls, ElementsAre("channel 3", "mixLevel 1"));
}

TEST(PluginParametersBase, ListenersIgnoreTreesOfAnotherType)
{
    RecordingListener listener;
    juce::ValueTree foreign("SomethingElse");
    // The callback is invoked directly with a property id the listener knows, so only the type of
    // the tree gives a reason to ignore it.
    listener.valueTreePropertyChanged(foreign, pluginIds().TGO_SelectedChannelIndex);
    EXPECT_THAT(listener.calls, IsEmpty());
}

TEST(PluginParametersBase, ARestoreReplacesThePropertiesWholesale)
{
    PluginParametersBase source;
    source.setSelectedChannelIndex(12, nullptr);
    source.setSystemSnapshotsEnabled(true);
    const juce::ValueTree saved = SavedState(source);

    CountingParameters restored;
    // The source never sets this switch, so the saved tree has no property for it. Merging would
    // leave it on; replacing removes it, and the listener hears "mixLevel 0".
    restored.setMixLevelEnabled(true);
    RecordingListener listener;
    ScopedRelease registration = restored.addListener(&listener, false);
    restored.setStateInformation(saved);

    EXPECT_THAT(listener.calls, ::testing::UnorderedElementsAre("channel 12", "system 1", "mixLevel 0"));
    EXPECT_FALSE(restored.getState().hasProperty(pluginIds().TGO_MixLevelEnabled));
    EXPECT_EQ(restored.restores, 1);
    EXPECT_TRUE(SavedState(restored).isEquivalentTo(saved));
}

// A double outside the range of int has no defined conversion in C++, and 0x100000005 keeps only 5
// in its low 32 bits, so such values become -1, no channel. A negative number that fits is kept:
// -3.5 gives -3.
TEST(PluginParametersBase, ASavedChannelIndexThatNoIntHoldsSelectsNoChannel)
{
    const std::vector<std::pair<juce::var, int>> cases = {
        {juce::var(12), 12},
        {juce::var(7.9), 7}, // cut toward zero
        {juce::var(-3.5), -3},
        {juce::var(1.5e10), -1},
        {juce::var(-1.0e300), -1},
        {juce::var(std::numeric_limits<double>::quiet_NaN()), -1},
        {juce::var(std::numeric_limits<double>::infinity()), -1},
        {juce::var(juce::int64(0x100000005)), -1}, // would wrap round to channel 5
        {juce::var(juce::int64(42)), 42},
    };
    for (const auto& [stored, expected] : cases)
    {
        juce::ValueTree saved("TessaronControllerState");
        juce::ValueTree child(pluginIds().TGO_PluginParameters);
        child.setProperty(pluginIds().TGO_SelectedChannelIndex, stored, nullptr);
        saved.appendChild(child, nullptr);

        PluginParametersBase parameters;
        // A new object starts at channel 0 and no expected value is 0, so each case must produce
        // exactly one notification.
        RecordingListener listener;
        ScopedRelease registration = parameters.addListener(&listener, false);
        parameters.setStateInformation(saved);
        EXPECT_EQ(parameters.getSelectedChannelIndex(), expected) << stored.toString();
        EXPECT_THAT(listener.calls, ElementsAre("channel " + std::to_string(expected))) << stored.toString();
    }
}

TEST(PluginParametersBase, AStateWithoutTheParameterChildIsRefusedWithAWarning)
{
    support::SpdLogCapture log;
    CountingParameters parameters;
    parameters.setSelectedChannelIndex(4, nullptr);
    // One tree has the right type but no child, the other is invalid; each gives one warning and
    // leaves channel 4 selected.
    for (const juce::ValueTree& state : {juce::ValueTree("TessaronControllerState"), juce::ValueTree()})
        parameters.setStateInformation(state);
    EXPECT_EQ(log.Count("warning: No state information for PluginParameters available"), 2u);
    EXPECT_EQ(parameters.getSelectedChannelIndex(), 4);
    EXPECT_EQ(parameters.restores, 0);
}

TEST(PluginParametersBase, ASaveFromAnotherThreadGivesARestoreThatIsStillPosted)
{
    PluginParametersBase source;
    source.setSelectedChannelIndex(9, nullptr);
    source.setChannelSnapshotsEnabled(true);
    const juce::ValueTree saved = SavedState(source);

    CountingParameters parameters;
    support::SpdLogCapture log;
    juce::ValueTree savedOnWorker;
    // The worker saves straight after its restore, before anything is applied. The save has to
    // hand out the waiting state, or the values just restored would be missing from it.
    std::thread host(
        [&]
        {
            parameters.setStateInformation(saved);
            savedOnWorker = juce::ValueTree("TessaronControllerState");
            parameters.getStateInformation(savedOnWorker);
        });
    host.join();
    EXPECT_EQ(parameters.restores, 0) << "the restore runs on the message thread";
    EXPECT_TRUE(savedOnWorker.isEquivalentTo(saved));
    EXPECT_EQ(log.Count("warning: saveState called from non-MessageManager thread"), 1u);

    support::DispatchMessages();
    EXPECT_EQ(parameters.restores, 1);
    EXPECT_EQ(parameters.getSelectedChannelIndex(), 9);
    EXPECT_TRUE(parameters.isChannelSnapshotsEnabled());
}

TEST(PluginParametersBase, ARestorePostedForAnObjectThatIsGoneDoesNothing)
{
    PluginParametersBase source;
    source.setSelectedChannelIndex(2, nullptr);
    const juce::ValueTree saved = SavedState(source);
    {
        // The restore is already posted when join returns, and the object dies at the end of the
        // block with that message still queued. Nothing is compared afterwards: the test passes if
        // dispatching the message does not touch the destroyed object.
        auto parameters = std::make_unique<CountingParameters>();
        std::thread host([&] { parameters->setStateInformation(saved); });
        host.join();
    }
    support::DispatchMessages();
}

} // namespace
