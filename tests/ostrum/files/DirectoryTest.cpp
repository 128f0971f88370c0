/*
 * Tests folder listing, folder creation and the lookup of system paths against the real file
 * system. Each Directory test fills a ScratchFolder, then compares what the calls report with the
 * entries known to be there. The system path tests turn each lookup into one string, so paths and
 * errors fit the same table of expectations. Paths are joined with the platform's separator, which
 * lets one set of expectations serve every platform.
 */
#include "ostrum/files/Directory.h"
#include "ostrum/files/SystemPaths.h"

#include "ScratchFolder.h"
#include "support/StatusMatchers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

namespace ostrum
{
namespace
{

using ::testing::IsSupersetOf;
using testing::ScopedEnvironment;
using testing::ScratchFolder;
using ::testing::UnorderedElementsAreArray;

// Being a string, it can follow a literal, as in `"C:" + kSeparator`; a plain char there would
// only move the literal's pointer.
const std::string kSeparator(1, kPathSeparator);

// Lists from the current entry on without rewinding, and leaves `directory` at its end. The set
// would swallow a repeated name, so the result of each insert is checked.
std::set<std::string> ListAll(Directory& directory)
{
    std::set<std::string> names;
    for (; directory.GetCurrentFileName(); directory.Advance())
        EXPECT_TRUE(names.insert(directory.GetCurrentFileName()).second) << "listed twice";
    return names;
}

TEST(Directory, ListsEveryEntryOnceAndThenStaysAtTheEnd)
{
    ScratchFolder scratch;
    scratch.WriteFile("a.txt", "a");
    scratch.WriteFile("b", "");
    std::filesystem::create_directory(scratch.Path() / "sub");

    Directory directory;
    ASSERT_OK(directory.SetDir(scratch.String().c_str()));
    EXPECT_TRUE(directory.IsValid());
    std::set<std::string> names = ListAll(directory);
    // Erasing a name that is absent does nothing, so the test holds whether or not the listing
    // includes the two dot entries.
    names.erase(".");
    names.erase("..");
    EXPECT_THAT(names, UnorderedElementsAreArray({"a.txt", "b", "sub"}));

    // Being at the end differs from being closed: there is no name in either state, but only the
    // closed object is invalid.
    directory.Advance();
    EXPECT_EQ(directory.GetCurrentFileName(), nullptr);
    EXPECT_TRUE(directory.IsValid());

    directory.Reset();
    EXPECT_FALSE(directory.IsValid());
    EXPECT_EQ(directory.GetPath(), nullptr);
    directory.Advance();
    EXPECT_EQ(directory.GetCurrentFileName(), nullptr);
}

TEST(Directory, OpeningAgainStartsAfreshAndAFailureLeavesItClosed)
{
    ScratchFolder scratch;
    scratch.WriteFile("only", "");
    Directory directory;
    ASSERT_OK(directory.SetDir(scratch.String().c_str()));
    ASSERT_OK(directory.SetDir((scratch.String() + kSeparator).c_str()));
    EXPECT_THAT(ListAll(directory), IsSupersetOf({"only"}));

    // The object still has the scratch folder open here, so a failed SetDir must drop the old
    // folder and not fall back to it.
    EXPECT_FALSE(directory.SetDir((scratch / "missing").c_str()).IsSuccess());
    EXPECT_FALSE(directory.IsValid());
    EXPECT_EQ(directory.GetPath(), nullptr);
    EXPECT_EQ(directory.GetCurrentFileName(), nullptr);
}

TEST(Directory, StoresThePathWithOneTrailingSeparator)
{
    ScratchFolder scratch;
    const std::string folder = scratch.String();
    const std::string file = scratch / "plain-file";
    const std::string withSeparator = folder + kSeparator;
    const std::string missing = scratch / "missing";
    scratch.WriteFile("plain-file", "x");
    struct Case
    {
        const char* what;
        // Borrowed from the strings above, which therefore have to outlive the table.
        const char* path;
        bool succeeds;
        bool valid;
    };
    // A null path is a successful way to close, while an empty path is an error; both leave the
    // object invalid.
    const Case cases[] = {
        {"null path", nullptr, true, false},
        {"empty path", "", false, false},
        {"without separator", folder.c_str(), true, true},
        {"with separator", withSeparator.c_str(), true, true},
        {"missing folder", missing.c_str(), false, false},
        {"a file", file.c_str(), false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Directory directory;
        EXPECT_EQ(directory.SetDir(c.path).IsSuccess(), c.succeeds);
        EXPECT_EQ(directory.IsValid(), c.valid);
        if (c.valid)
        {
            EXPECT_EQ(std::string(directory.GetPath()), folder + kSeparator);
            EXPECT_NE(directory.GetCurrentFileName(), nullptr); // the first entry is taken at once
        }
    }
}

TEST(Directory, MakesFoldersWithTheirMissingParents)
{
    ScratchFolder scratch;
    const std::string first = scratch / "one";
    const std::string third = first + kSeparator + "two" + kSeparator + "three";
    std::filesystem::create_directory(first);
    scratch.WriteFile("file", "");

    // "one" exists but "one/two" does not, so without createParents the call has to fail and
    // create nothing.
    EXPECT_FALSE(Directory::MakeDirectory(third.c_str(), false, false).IsSuccess()) << "its parent is missing";
    EXPECT_FALSE(std::filesystem::exists(third));
    // The existing "one" is no error even with errorIfAlreadyExists set, since that flag concerns
    // the last folder of the path and not its parents.
    ASSERT_OK(Directory::MakeDirectory(third.c_str(), true, true));
    EXPECT_TRUE(std::filesystem::is_directory(third));

    struct Case
    {
        std::string path;
        bool createParents;
        bool errorIfAlreadyExists;
        bool succeeds;
    };
    // The first four rows use a folder that exists: errorIfAlreadyExists alone decides them,
    // whatever createParents says.
    const Case cases[] = {
        {first, false, false, true},
        {first, false, true, false},
        {first, true, false, true},
        {first, true, true, false},
        {scratch / "file" + kSeparator + "below", true, false, false}, // a file is in the way
        {scratch / "new", false, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(Directory::MakeDirectory(c.path.c_str(), c.createParents, c.errorIfAlreadyExists).IsSuccess(),
                  c.succeeds);
    }
    EXPECT_EQ(Directory::MakeDirectory(nullptr, true, false), kBadArgument);
}

// Gives the path, or the status text in brackets such as "[Bad Argument]". A lookup that succeeded
// without writing its result would show up as "unchanged".
std::string PathOf(SystemPath which)
{
    String result("unchanged");
    const status_t status = GetSystemPath(which, result);
    return status.IsSuccess() ? std::string(result.View()) : "[" + std::string(status.Describe()) + "]";
}

TEST(SystemPaths, HomeComesFromHomeThenUserProfileAndEveryPathEndsWithASeparator)
{
    ScratchFolder scratch;
    const std::string home = scratch.String();
    const std::string homeWithSeparator = home + kSeparator;
    const std::string profile = scratch / "profile";
    struct Case
    {
        const char* what;
        const char* home;
        const char* profile;
        const char* drive;
        std::string userHome;
        std::string desktop;
        std::string rootDrive;
    };
    // An empty HOME counts as unset and gives way to USERPROFILE. The drive "D:\" stays as it is
    // where the backslash is the separator; elsewhere the backslash is an ordinary character, so a
    // slash is added after it.
    const Case cases[] = {
        {"home", home.c_str(), profile.c_str(), "C:", home + kSeparator, home + kSeparator + "Desktop" + kSeparator,
         "C:" + kSeparator},
        {"home with separator", homeWithSeparator.c_str(), nullptr, nullptr, home + kSeparator,
         home + kSeparator + "Desktop" + kSeparator, "[Bad Argument]"},
        {"empty home", "", profile.c_str(), "", profile + kSeparator, profile + kSeparator + "Desktop" + kSeparator,
         "[Bad Argument]"},
        {"profile only", nullptr, profile.c_str(), "D:\\", profile + kSeparator,
         profile + kSeparator + "Desktop" + kSeparator, "D:\\" + std::string(kPathSeparator == '\\' ? "" : kSeparator)},
        {"neither", nullptr, nullptr, nullptr, "[Bad Argument]", "[Bad Argument]", "[Bad Argument]"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Null removes the variable. The three guards restore the old values at the end of each
        // round, so no case sees the settings of the one before.
        const ScopedEnvironment setHome("HOME", c.home);
        const ScopedEnvironment setProfile("USERPROFILE", c.profile);
        const ScopedEnvironment setDrive("HOMEDRIVE", c.drive);
        EXPECT_EQ(PathOf(SystemPath::kUserHome), c.userHome);
        EXPECT_EQ(PathOf(SystemPath::kUserDocuments), c.userHome);
        EXPECT_EQ(PathOf(SystemPath::kUserDesktop), c.desktop);
        EXPECT_EQ(PathOf(SystemPath::kRootDrive), c.rootDrive);
    }

    String untouched("unchanged");
    EXPECT_EQ(GetSystemPath(static_cast<SystemPath>(7), untouched), kBadArgument);
    EXPECT_EQ(untouched, "unchanged");
}

TEST(SystemPaths, FoldersOfTheProcessExistAndEndWithASeparator)
{
    EXPECT_EQ(PathOf(SystemPath::kCurrentFolder), std::filesystem::current_path().string() + kSeparator);
    for (const SystemPath which : {SystemPath::kProgramFolder, SystemPath::kTemporaryFolder})
    {
        // A failed lookup would end in "]" and so be caught by the separator check.
        const std::string path = PathOf(which);
        SCOPED_TRACE(path);
        ASSERT_FALSE(path.empty());
        EXPECT_EQ(path.back(), kPathSeparator);
        Directory directory;
        EXPECT_OK(directory.SetDir(path.c_str()));
    }
}

} // namespace
} // namespace ostrum
