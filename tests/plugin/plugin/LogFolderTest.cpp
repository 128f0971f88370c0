// The log at the start of the first instance, with a log folder that cannot be made. One program of its own: the
// log is set up once per process.

#include "plugin/PluginProcessor.h"
#include "util/Logging.h"

#include "support/Gui.h"

#include <spdlog/spdlog.h>

#include <gmock/gmock.h>

namespace
{

juce::File applicationData()
{
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory);
}

TEST(PluginLog, AFolderThatCannotBeWrittenDoesNotStopThePluginAndTheObsoleteFolderGoes)
{
    // A file where the maker's folder should be: neither the folder nor the log file can be made.
    ASSERT_TRUE(applicationData().createDirectory());
    const juce::File blocked = applicationData().getChildFile(LoggingSetup::kMakerName);
    ASSERT_TRUE(blocked.replaceWithText("in the way"));
    const juce::File obsolete = applicationData().getChildFile("Corvane");
    ASSERT_TRUE(obsolete.getChildFile("old").getChildFile("old.log").create());

    juce::MemoryBlock saved;
    {
        PluginProcessor processor;
        processor.getParameters().setSelectedChannelIndex(2, nullptr);
        processor.prepareToPlay(48000.0, 64);
        juce::AudioBuffer<float> buffer(2, 64);
        buffer.clear();
        juce::MidiBuffer midi;
        processor.processBlock(buffer, midi);
        processor.getStateInformation(saved);
        SPDLOG_ERROR("A line that the file would have taken");
    }
    PluginProcessor again;
    again.setStateInformation(saved.getData(), int(saved.getSize()));
    support::DispatchMessages();
    EXPECT_EQ(again.getParameters().getChannel(), 2);

    EXPECT_TRUE(blocked.existsAsFile());
    EXPECT_FALSE(juce::File(LoggingSetup::instance().logFilePath()).exists());
    EXPECT_THAT(LoggingSetup::instance().logFilePath(),
                testing::EndsWith("/Corvane Laboratories, Inc/Tessaron Ambit Plugin/Tessaron Ambit Plugin.log"));
    EXPECT_FALSE(obsolete.exists());
}

} // namespace
