/*
 * Checks the settings folder, where the mere presence of a file or folder with a given name
 * switches something on, and the bug fix toggles built on it. The fixture points HOME at a scratch
 * folder, and its helpers ask for the folder path anew at each call, so they follow a changed home
 * or system identifier. Tests place markers first and query afterwards, as the queries read the
 * disk, except for toggles kept for the process. The family part of the folder name is also fixed
 * once per process, which is why its test starts fresh processes.
 */
#include "zentcommon/settings/CoreSettings.h"
#include "zentcommon/settings/BugFixToggle.h"
#include "zentcommon/settings/BuildInformation.h"

#include "ostrum/files/ScratchFolder.h"
#include "ostrum/files/SystemPaths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace zentcommon
{
namespace
{

using ostrum::testing::ScopedEnvironment;
using ostrum::testing::ScratchFolder;

// The separator as a string, so that it can be joined to string literals; adding the bare
// character to a literal would move a pointer instead.
const std::string kSeparator(1, kPathSeparator);

// The result ends with a separator, so callers append a name directly.
std::string FolderPath()
{
    return GetCoreSettingsFolderPath().GetCharacters();
}

/// A scratch home folder for the test, with the settings folder inside it made on demand.
class SettingsFolderTest : public ::testing::Test
{
protected:
    // Does nothing when the folder already exists, so the helpers can call it freely.
    void MakeSettingsFolder() const { std::filesystem::create_directories(FolderPath()); }

    // Replaces the file if it exists. Binary mode keeps line ends such as \r\n as given on every
    // platform, which the trimming cases rely on. A failed assertion here leaves only this helper,
    // and the calling test goes on.
    void WriteFile(const std::string& name, const std::string& content) const
    {
        MakeSettingsFolder();
        std::FILE* file = std::fopen((FolderPath() + name).c_str(), "wb");
        ASSERT_NE(file, nullptr) << name;
        std::fwrite(content.data(), 1, content.size(), file);
        std::fclose(file);
    }

    // Creates missing parents too, so it works without MakeSettingsFolder and accepts nested
    // names.
    void MakeFolder(const std::string& name) const { std::filesystem::create_directories(FolderPath() + name); }

    // Must stay above mSetHome, whose initializer reads its path: members are built in the order
    // they are declared. On the way out the environment object goes first, then the folder.
    ScratchFolder mHome;
    ScopedEnvironment mSetHome{"HOME", mHome.String().c_str()};
};

TEST_F(SettingsFolderTest, LiesInTheHomeFolderAndEndsWithTheSuffixAndASeparator)
{
    const std::string path = FolderPath();
    const std::string home = mHome.String() + kSeparator;
    ASSERT_EQ(path.compare(0, home.size(), home), 0) << path;
    const std::string name = path.substr(home.size());
    // The first separator is also the last character, so the folder lies directly in the home
    // folder and not deeper.
    EXPECT_EQ(name.find(kPathSeparator), name.size() - 1) << name;
    EXPECT_TRUE(name.ends_with("_Settings" + kSeparator)) << name;
}

TEST_F(SettingsFolderTest, WithoutAHomeFolderIsRelative)
{
    // Both variables have to be absent to reach the case without a home. These objects end before
    // the fixture's own, so the two changes to HOME are undone in nested order.
    const ScopedEnvironment noHome("HOME", nullptr);
    const ScopedEnvironment noProfile("USERPROFILE", nullptr);
    const std::string path = FolderPath();
    EXPECT_EQ(path.find(kPathSeparator), path.size() - 1) << path;
    EXPECT_TRUE(path.ends_with("_Settings" + kSeparator)) << path;
}

TEST_F(SettingsFolderTest, AMissingFolderSetsNothingAndIsNotCreated)
{
    // Starts with text so that a failed lookup which cleared its output would show.
    String untouched("kept");
    EXPECT_FALSE(IsSettingFlagSet(String("disable_system_time_pulse")));
    EXPECT_FALSE(GetSettingString(String("max_timebase_history_length"), untouched));
    EXPECT_EQ(untouched, "kept");
    EXPECT_EQ(OpenCoreSettingsFile(String("anything")), nullptr);
    EXPECT_TRUE(GetCoreSettingsDirectory(String(), false).IsNull());

    ::testing::internal::CaptureStdout();
    // One toggle is on by default and the other off. With no marker to be found each keeps its
    // default, and neither prints a note.
    EXPECT_TRUE(EvaluateBugFixToggle(kMeterStalenessReportsToggle));
    EXPECT_FALSE(EvaluateBugFixToggle(kMeterStreamMulticastLocationToggle));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");

    // Comes last on purpose of order: it covers each query above, none of which may create the
    // folder it looks in.
    EXPECT_FALSE(std::filesystem::exists(FolderPath()));
}

TEST_F(SettingsFolderTest, AFileOrFolderOfTheExactNameSetsASwitch)
{
    WriteFile("debug_meters", "");
    WriteFile("enable_dbap", "0\n"); // the content does not matter
    MakeFolder("enable_cad");
    // A marker one level down does not count, since names are looked up directly in the settings
    // folder.
    MakeFolder("elsewhere/debug_discovery");

    EXPECT_TRUE(IsSettingFlagSet(String("debug_meters")));
    EXPECT_TRUE(IsSettingFlagSet(String("enable_dbap")));
    EXPECT_TRUE(IsSettingFlagSet(String("enable_cad")));
    EXPECT_FALSE(IsSettingFlagSet(String("debug_discovery")));
    // One name is a letter shorter than the existing marker and the next is longer, so matching by
    // prefix in either direction would fail here.
    EXPECT_FALSE(IsSettingFlagSet(String("debug_meter")));
    EXPECT_FALSE(IsSettingFlagSet(String("debug_meters_too")));

    // Unlike a switch, this query tells folders from files.
    EXPECT_TRUE(CoreSettingsSubfolderExists(String("enable_cad")));
    EXPECT_FALSE(CoreSettingsSubfolderExists(String("debug_meters")));
}

TEST_F(SettingsFolderTest, AFolderIsNeverOpenedAsAFile)
{
    MakeFolder("bary_power");
    EXPECT_EQ(OpenCoreSettingsFile(String("bary_power")), nullptr);

    WriteFile("bary_power_file", "2.5");
    std::FILE* file = OpenCoreSettingsFile(String("bary_power_file"));
    ASSERT_NE(file, nullptr);
    // Zero-filled and larger than the three bytes read, so the content ends in a terminator for
    // the string comparison.
    char content[8] = {};
    EXPECT_EQ(std::fread(content, 1, sizeof content, file), 3u);
    std::fclose(file);
    EXPECT_STREQ(content, "2.5");
}

TEST_F(SettingsFolderTest, TextSettingsAreTheTrimmedContentOfAFile)
{
    struct Case
    {
        const char* content;
        const char* text;
    };
    // Spaces, tabs, carriage returns and newlines go from both ends, while those inside the text
    // stay. A vertical tab is not trimmed. An empty file is a setting with empty text, and it
    // replaces the old value.
    const Case cases[] = {
        {" 4\r\n", "4"}, {"", ""}, {"\t two words \n\n", "two words"}, {"12\nsecond line", "12\nsecond line"},
        {"\v7", "\v7"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.content);
        WriteFile("core_disable_receive_meter_packets_cadence", c.content);
        String value("old");
        EXPECT_TRUE(GetSettingString(String("core_disable_receive_meter_packets_cadence"), value));
        EXPECT_EQ(value, c.text);
    }

    // A folder counts as set but has no content, so the call returns true and leaves the value
    // alone. A caller therefore needs a sensible default in the variable beforehand.
    MakeFolder("max_timebase_history_length");
    String value("old");
    EXPECT_TRUE(GetSettingString(String("max_timebase_history_length"), value)); // set, with no text
    EXPECT_EQ(value, "old");
    EXPECT_FALSE(GetSettingString(String("bary_power"), value));
    EXPECT_EQ(value, "old");
}

TEST_F(SettingsFolderTest, DirectoriesAreCreatedOnlyWhenAsked)
{
    EXPECT_TRUE(GetCoreSettingsDirectory(String("a"), false).IsNull());
    EXPECT_FALSE(std::filesystem::exists(FolderPath()));

    // Neither the settings folder nor "a" exists at this point, so asking for "a/b" has to create
    // the whole chain.
    const Ref<Directory> created = GetCoreSettingsDirectory(String(("a" + kSeparator + "b").c_str()), true);
    ASSERT_FALSE(created.IsNull());
    EXPECT_TRUE(std::filesystem::is_directory(FolderPath() + "a" + kSeparator + "b"));
    EXPECT_EQ(std::string(created->GetPath()), FolderPath() + "a" + kSeparator + "b" + kSeparator);

    // An empty name stands for the settings folder itself, which the call above has just brought
    // into being.
    const Ref<Directory> settings = GetCoreSettingsDirectory(String(), false);
    ASSERT_FALSE(settings.IsNull());
    EXPECT_EQ(std::string(settings->GetPath()), FolderPath());
}

/// Sets the system identifier for a scope.
class ScopedSystemID
{
public:
    // The identifier is shared by the whole process, so it would leak into later tests if it were
    // not reset. Zero means no subfolder; the destructor goes back to zero and not to an earlier
    // identifier, so scopes must not be nested.
    explicit ScopedSystemID(uint8_t systemID) { SetCoreSettingsSystemID(systemID); }
    ~ScopedSystemID() { SetCoreSettingsSystemID(0); }
    // A copy would reset the identifier when it died, while the first object was still in scope.
    ScopedSystemID(const ScopedSystemID&) = delete;
    ScopedSystemID& operator=(const ScopedSystemID&) = delete;
};

TEST_F(SettingsFolderTest, ASystemIdentifierChoosesItsSubfolder)
{
    // Taken while the identifier is 0, as the reference for each path below.
    const std::string base = FolderPath();
    WriteFile("enable_dbap", "");
    {
        const ScopedSystemID system(3);
        EXPECT_EQ(FolderPath(), base + "System_ID3" + kSeparator);
        // The subfolder does not inherit switches from the base folder, and the last lines show
        // that the base does not see those of the subfolder either.
        EXPECT_FALSE(IsSettingFlagSet(String("enable_dbap")));
        WriteFile("enable_cad", "");
        EXPECT_TRUE(IsSettingFlagSet(String("enable_cad")));
    }
    {
        // The largest value a uint8_t holds; it must appear as a number in the name, not as a
        // character.
        const ScopedSystemID system(255);
        EXPECT_EQ(FolderPath(), base + "System_ID255" + kSeparator);
    }
    EXPECT_EQ(FolderPath(), base);
    EXPECT_TRUE(IsSettingFlagSet(String("enable_dbap")));
    EXPECT_FALSE(IsSettingFlagSet(String("enable_cad")));
}

TEST(BugFixMarkers, AreNamedAfterTheDefaultTheTrackerAndTheTicket)
{
    // The marker is named for the change it makes: a fix that is on by default has a "disable"
    // marker, one that is off an "enable" marker.
    EXPECT_EQ(GetBugFixMarkerName(BugTracker::kFogbugz, 17405, true), "disable_fogbugz_17405");
    EXPECT_EQ(GetBugFixMarkerName(BugTracker::kFogbugz, 10961, false), "enable_fogbugz_10961");
    // The largest ticket a uint32_t holds, which a signed conversion would print as -1.
    EXPECT_EQ(GetBugFixMarkerName(BugTracker::kOrva, 4294967295u, true), "disable_orva_4294967295");
    // The known trackers have the values 0 to 5, so 6 is the first unknown one. It gives an empty
    // name here and a null word below.
    EXPECT_EQ(GetBugFixMarkerName(static_cast<BugTracker>(6), 1, true), "");

    const char* words[] = {"fogbugz", "tgo", "nbfw", "ccs", "orva", "tap"};
    for (uint32_t index = 0; index < 6; ++index)
        EXPECT_STREQ(GetBugTrackerWord(static_cast<BugTracker>(index)), words[index]);
    EXPECT_EQ(GetBugTrackerWord(static_cast<BugTracker>(6)), nullptr);
}

TEST_F(SettingsFolderTest, BugFixTogglesFollowTheirThresholdAndMarker)
{
    enum class Marker
    {
        kNone,
        kFile,
        kFolder,
    };
    struct Case
    {
        const char* what;
        BugTracker tracker;
        uint32_t ticket;
        bool defaultValue;
        // The version code from which the default is inverted, that version included: equal to the
        // running version it already applies, one higher it does not yet.
        uint64_t threshold;
        // Placed under the "disable" name, the next one under the "enable" name, whatever the
        // row's default is. Rows can so place the marker that should be ignored.
        Marker disableMarker;
        Marker enableMarker;
        bool value;
        const char* note;
    };
    const uint64_t version = GetVersionCode();
    // The default alone picks which marker is looked for, and the marker then flips the value
    // after the threshold. In the ccs #42 row the default is false and threshold 0 turns it on;
    // the "enable" marker is the one consulted, and it switches the fix off, so the note says
    // "Disabling".
    const Case cases[] = {
        {"on by default", BugTracker::kFogbugz, 17405, true, kVersionNever, Marker::kNone, Marker::kNone, true, ""},
        {"switched off by a folder", BugTracker::kFogbugz, 17405, true, kVersionNever, Marker::kFolder, Marker::kNone,
         false, "Note:  Disabling fogbugz #17405\n"},
        {"switched off by a file", BugTracker::kTap, 5, true, kVersionNever, Marker::kFile, Marker::kNone, false,
         "Note:  Disabling tap #5\n"},
        {"an enable marker does not touch a fix that is on", BugTracker::kFogbugz, 10389, true, kVersionNever,
         Marker::kNone, Marker::kFolder, true, ""},
        {"off by default", BugTracker::kFogbugz, 10390, false, kVersionNever, Marker::kNone, Marker::kNone, false, ""},
        {"switched on", BugTracker::kFogbugz, 10390, false, kVersionNever, Marker::kNone, Marker::kFile, true,
         "Note:  Enabling fogbugz #10390\n"},
        {"a disable marker does not touch a fix that is off", BugTracker::kFogbugz, 10961, false, kVersionNever,
         Marker::kFolder, Marker::kNone, false, ""},
        {"standard from version 0", BugTracker::kFogbugz, 10961, false, 0, Marker::kNone, Marker::kNone, true, ""},
        {"standard, and switched off by the marker of its default", BugTracker::kCcs, 42, false, 0, Marker::kNone,
         Marker::kFolder, false, "Note:  Disabling ccs #42\n"},
        {"on, inverted from this very version", BugTracker::kTgo, 1, true, version, Marker::kNone, Marker::kNone, false,
         ""},
        {"on, not yet inverted", BugTracker::kTgo, 1, true, version + 1, Marker::kNone, Marker::kNone, true, ""},
        {"an unknown tracker keeps its default", static_cast<BugTracker>(6), 1, true, kVersionNever, Marker::kNone,
         Marker::kNone, true, ""},
    };

    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Markers of the previous row would otherwise still be there, and several rows share a
        // ticket number.
        std::filesystem::remove_all(FolderPath());
        MakeSettingsFolder();
        // The flag passed in chooses the name, true for "disable" and false for "enable"; it is
        // not the default of the row.
        const auto place = [&](Marker marker, bool defaultValue)
        {
            const std::string name = GetBugFixMarkerName(c.tracker, c.ticket, defaultValue).GetCharacters();
            if (marker == Marker::kFile)
                WriteFile(name, "");
            else if (marker == Marker::kFolder)
                MakeFolder(name);
        };
        place(c.disableMarker, true);
        place(c.enableMarker, false);

        // Starts as the opposite of the expected value, so a call that left the variable untouched
        // would be noticed.
        bool value = !c.value;
        ::testing::internal::CaptureStdout();
        ApplyBugFixToggle(value, c.tracker, c.ticket, c.defaultValue, c.threshold);
        const bool evaluated = EvaluateBugFixToggle({c.tracker, c.ticket, c.defaultValue, c.threshold});
        // Both calls evaluate the toggle and each prints its note, so the text is expected twice.
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), std::string(c.note) + c.note);
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(evaluated, c.value);
    }
}

TEST_F(SettingsFolderTest, AToggleKeptForTheProcessIgnoresLaterMarkers)
{
    // This first call fixes the result for the rest of the process, so it has to come before the
    // marker is made.
    EXPECT_FALSE(GetBugFixToggleOnce<kValueNormalizationToggle>());
    MakeFolder("enable_fogbugz_10961");
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(EvaluateBugFixToggle(kValueNormalizationToggle));
    EXPECT_FALSE(GetBugFixToggleOnce<kValueNormalizationToggle>());
    // One note, from the direct evaluation. The kept toggle returns its stored value without
    // looking at the folder again.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Note:  Enabling fogbugz #10961\n");
}

// The family name is worked out once per process, so each of these runs in a process of its own: a death test
// started afresh, which sets its environment before anything asks for the settings folder.

/// Sets or removes a variable of the process's environment; an empty value stays set, on every platform.
void SetEnvironment(const char* name, const char* value)
{
#if defined(_WIN32)
    // A null value removes the variable. The C runtime's _putenv_s would also remove it for an
    // empty string, which the empty family case cannot have.
    SetEnvironmentVariableA(name, value);
#else
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
#endif
}

/// 0 when the settings folder of a process whose `CORE_SFBNAME` is `family` (null: not set) is named `folderName`,
/// seen alike by threads that ask at the same moment, and holds the switches; else 1, with the reason on stderr.
int CheckFamilyInFreshProcess(const char* family, const std::string& folderName)
{
    // Both variables must be set before the first FolderPath call below, as the family name is
    // settled by then.
    const ScratchFolder home;
    SetEnvironment("HOME", home.String().c_str());
    SetEnvironment("CORE_SFBNAME", family);

    const std::string expected = home.String() + kSeparator + folderName + kSeparator;
    // Sized before the threads start, so each writes to an element of its own and the vector never
    // moves them; no lock is needed.
    std::vector<std::string> seen(4);
    {
        std::vector<std::thread> threads;
        for (std::string& path : seen)
            threads.emplace_back([&path] { path = FolderPath(); });
        // All threads are joined before the results are read, and before the references into the
        // vector could go stale.
        for (std::thread& thread : threads)
            thread.join();
    }
    for (const std::string& path : seen)
    {
        if (path != expected)
        {
            std::fprintf(stderr, "folder [%s], expected [%s]\n", path.c_str(), expected.c_str());
            return 1;
        }
    }

    // The folder is created from the expected path and not from FolderPath, so finding the switch
    // shows that the lookup uses that very place. The second name is never made and must read as
    // not set.
    std::filesystem::create_directories(expected + "enable_dbap");
    const bool set = IsSettingFlagSet(String("enable_dbap")) && !IsSettingFlagSet(String("enable_cad"));
    if (!set)
        std::fprintf(stderr, "the switches of [%s] were not seen\n", expected.c_str());
    return set ? 0 : 1;
}

TEST(SettingsFamily, ComesFromTheEnvironmentOnce)
{
    // This style runs the test program anew for each death test. A plain fork would inherit a
    // family name already worked out by earlier tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The function returns before std::exit is called, so its scratch folder is cleaned up even
    // though exit skips the destructors of live locals.
    EXPECT_EXIT(std::exit(CheckFamilyInFreshProcess("Lumen", "Lumen_Settings")), ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(std::exit(CheckFamilyInFreshProcess(nullptr, "Orvanta_Settings")), ::testing::ExitedWithCode(0), "");
    // An empty variable is not the same as a missing one: it gives an empty family and not the
    // default name.
    EXPECT_EXIT(std::exit(CheckFamilyInFreshProcess("", "_Settings")), ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace zentcommon
