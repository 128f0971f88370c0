/*
 * Tests the simulator's command language first by direct calls and then through the real program.
 * Value texts go to ParseValue, whole lines to ExecuteLine on a Simulator that is not started, and
 * the tests then read the store or the database to see what changed. The program tests start the
 * executable with its streams redirected to files and judge it by exit code and output. Lines in a
 * table share one system and run in order, so later rows build on earlier ones.
 */
#include "simulator/CommandLine.h"
#include "support/RunProgram.h"
#include "support/StatusMatchers.h"
#include "support/SystemSetup.h"
#include "zentcommon/database/CoreMapObjects.h"
#include "zentcommon/database/CoreTrajectoryNode.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace simulator
{
namespace
{

using namespace zentcommon;

// Reports an unreadable address as a test failure but still returns, because gtest's ASSERT macros
// cannot be used in a function that returns a value.
ControlPointAddress A(const char* text)
{
    ControlPointAddress address;
    EXPECT_OK(ParseAddress(text, address));
    return address;
}

TEST(SimulatorValueText, ReadsEachValueFormAndRefusesTheRest)
{
    struct Case
    {
        const char* text;
        bool ok;
        ControlPointValue expected;
    };
    ControlPointValue text;
    ASSERT_OK(text.SetString("two words"));
    ControlPointValue point;
    point.SetPoint(0.5f, -1.0f);
    // The form of the text picks the type: a bare integer is 32-bit, a trailing L makes it 64-bit,
    // a fraction or exponent makes it a float, and a comma makes it a point. 3000000000 is refused
    // because it is above 2147483647 and has no L.
    const Case cases[] = {
        {"true", true, ControlPointValue(true)},
        {" false ", true, ControlPointValue(false)},
        {"-12", true, ControlPointValue(int32_t{-12})},
        {"12L", true, ControlPointValue(int64_t{12})},
        {"0.25", true, ControlPointValue(0.25f)},
        {"-2e1", true, ControlPointValue(-20.0f)},
        {"0.5, -1", true, point},
        {"\"two words\"", true, text},
        {"3000000000", false, {}},
        {"1.2.3", false, {}},
        {"12x", false, {}},
        {"1,", false, {}},
        {"\"open", false, {}},
        {"", false, {}},
        {"e5", false, {}},
    };
    for (const Case& c : cases)
    {
        ControlPointValue value;
        EXPECT_EQ(ParseValue(c.text, value).IsSuccess(), c.ok) << c.text;
        // For a refused text the value is not looked at, so what the parser leaves in it is not
        // fixed here.
        if (c.ok)
        {
            EXPECT_EQ(value, c.expected) << c.text;
        }
    }
}

TEST(SimulatorCommandLine, CarriesOutGoodLinesAndRefusesBadOnesWithoutActing)
{
    Simulator system; // not started: values still reach the store
    struct Case
    {
        const char* line;
        bool ok;
    };
    // Channels run from 0 to 31, so both 32 and -1 are refused. Several bad rows aim at the same
    // targets as good ones, such as row 4 of Rate and position 6, so that a line which acts before
    // it is refused shows up in the checks after the loop.
    const Case cases[] = {
        {"set MatrixRow Trajectory Rate 4 = 0.5", true},
        {"touch crossfade 2 on", true},
        {"touch level 0 on", true},
        {"position 6 100,-200", true},
        {"  # a comment", true},
        {"", true},
        {"mute off", true},
        {"meter Output Meter 3 = -12.5", true},
        {"meters off", true},
        {"set MatrixRow Trajectory Rate 4 0.5", false},
        {"set Nonsense 4 = 1", false},
        {"set MatrixRow Trajectory Rate 5 = fast", false},
        {"touch crossfade 32 on", false},
        {"touch elbow 2 on", false},
        {"touch crossfade 2 maybe", false},
        {"touch crossfade -1 on", false},
        {"position 6 100", false},
        {"position 32 1,1", false},
        {"position -1 1,1", false},
        {"position 6 1,1 now", false},
        {"mute", false},
        {"meter Output Meter 3 -12", false},
        {"meter Output Meter 3 = loud", false},
        {"meters maybe", false},
        {"drop now", false},
        {"launch", false},
    };
    for (const Case& c : cases)
    {
        const LineResult result = ExecuteLine(system, c.line);
        EXPECT_EQ(result.ok, c.ok) << c.line;
        // No line in the table may end the session, not even a refused one; "quit" is tried
        // separately below.
        EXPECT_FALSE(result.quit) << c.line;
        if (!c.ok)
        {
            EXPECT_FALSE(result.message.empty()) << c.line;
        }
    }
    // Row 4 holds what the good line wrote. Row 5 was named only in the line ending in "fast" and
    // still has its starting value of 1.
    EXPECT_EQ(system.GetValue(A("MatrixRow Trajectory Rate 4")).GetFloat(), 0.5f);
    EXPECT_EQ(system.GetValue(A("MatrixRow Trajectory Rate 5")).GetFloat(), 1.0f);
    // The touches show up as scratch enables: crossfade on channel 2 at 66 and level on channel 0
    // at 160.
    EXPECT_TRUE(system.GetValue(A("Scratch Enable 66")).GetBool());
    EXPECT_TRUE(system.GetValue(A("Scratch Enable 160")).GetBool());
    // The value is kept in a local because timeBase may refer into it.
    const ControlPointValue position = system.GetValue(A("MatrixRow Trajectory TimeBase 6"));
    const auto& timeBase = position.GetTimeBase();
    ASSERT_FALSE(timeBase == nullptr);
    EXPECT_TRUE(timeBase->HasPoint());
    // Still the 100,-200 of the good line, although "position 6 100" and "position 6 1,1 now" came
    // later.
    EXPECT_EQ(timeBase->pt.x, 100.0f);
    EXPECT_EQ(timeBase->pt.y, -200.0f);
    EXPECT_THAT(ExecuteLine(system, "get MatrixRow Trajectory Rate 4").message,
                ::testing::StartsWith("MatrixRow Trajectory Rate 4 = "));
    EXPECT_TRUE(ExecuteLine(system, "quit").quit);
    EXPECT_THAT(ExecuteLine(system, "help").message, ::testing::HasSubstr("touch <subject> <channel> on|off"));
}

TEST(SimulatorCommandLine, ChangesTheDatabaseKeepingWhatALineDoesNotNameAndRefusesBadLinesWithoutActing)
{
    Simulator system; // not started: the database still changes
    struct Case
    {
        const char* line;
        bool ok;
    };
    // The order of rows matters: node 7 of map 1 is made before the link and the triset that use
    // it, and "trajnode 1 2" adds a node to trajectory 1 before "remove traj 1" takes the whole of
    // it away.
    const Case cases[] = {
        {"node 1 3 0.25,-0.5", true},
        {"node 1 7 0,0 3 9", true},
        {"link 1 7 2 3 0.5", true},
        {"triset 1 2 1 7 3 \"Wide Left\"", true},
        {"triset 1 3 3 4 1", true},
        {"trajnode 1 2 0.5,0.5 2.5", true},
        {"name map 3 \"Balcony\"", true},
        {"remove node 1 5", true},
        {"remove link 2 3 2", true},
        {"remove traj 1", true},
        {"node 1 3", false},
        {"node 1 3 left", false},
        {"node 1 x 0,0", false},
        {"node 1 3 0,0 1 40000", false},
        {"node 1 3 0,0 1 2 3", false},
        {"link 1 7 2", false},
        {"link 1 7 2 3 heavy", false},
        {"triset 1 2 1 7", false},
        {"triset 1 2 1 7 3 Wide", false},
        {"trajnode 1 2 0,0 -1", false},
        {"trajnode 1 -2 0,0", false},
        {"name deck 1 \"x\"", false},
        {"name map 3 Balcony", false},
        {"remove node 1", false},
        {"remove triset 1 99", false},
        {"remove hall 1", false},
    };
    for (const Case& c : cases)
    {
        const LineResult result = ExecuteLine(system, c.line);
        EXPECT_EQ(result.ok, c.ok) << c.line;
        if (!c.ok)
        {
            EXPECT_FALSE(result.message.empty()) << c.line;
        }
    }

    // A moved node keeps its type and output; a new one takes what the line gives.
    const auto moved = ReadEntry<CoreSpaceNode>(system, MapNodePath(1, 3));
    // The refused lines for node 3 come later in the table, among them "node 1 3 0,0 1 2 3", so
    // this position also shows that they changed nothing.
    EXPECT_EQ(moved.pos, (Point{0.25f, -0.5f}));
    EXPECT_EQ(moved.output, 2);
    const auto added = ReadEntry<CoreSpaceNode>(system, MapNodePath(1, 7));
    EXPECT_EQ(added.type, 3);
    EXPECT_EQ(added.output, 9);
    // "link 1 7 2 3 0.5" reads as map 1, node 7, link 2, target speaker 3 and weight 0.5.
    const auto link = ReadEntry<CoreSpaceLink>(system, MapLinkPath(1, 7, 2));
    EXPECT_EQ(link.targetSpeaker, 3);
    EXPECT_EQ(link.weight, 0.5f);
    const auto renamed = ReadEntry<CoreTriset>(system, MapTrisetPath(1, 2));
    EXPECT_EQ(renamed.nodes, (std::array<int32_t, 3>{1, 7, 3}));
    EXPECT_EQ(renamed.name, String("Wide Left"));
    // The line "triset 1 3 3 4 1" gives nodes but no name, so the old name stays.
    EXPECT_EQ(ReadEntry<CoreTriset>(system, MapTrisetPath(1, 3)).name, String("Back"));
    EXPECT_EQ(ReadEntry<CoreStub>(system, MapPath(3)).name, String("Balcony"));
    EXPECT_FALSE(system.GetEntry(MapNodePath(1, 5)));
    EXPECT_FALSE(system.GetEntry(MapLinkPath(2, 3, 2)));
    // Removing link 2 of node 3 must leave its link 1 in place.
    EXPECT_TRUE(system.GetEntry(MapLinkPath(2, 3, 1)));
    // A trajectory goes with its nodes, the one just added among them.
    EXPECT_FALSE(system.GetEntry(TrajectoryPath(1)));
    EXPECT_FALSE(system.GetEntry(TrajectoryNodePath(1, 2)));
    EXPECT_THAT(ExecuteLine(system, "help").message, ::testing::HasSubstr("node <map> <n> <x>,<y>"));
}

/// Runs the program with the given arguments and standard input; its exit code, and what it wrote to each stream.
struct ProgramRun
{
    // The whole run happens in the constructor, so the results are ready once the object exists.
    // The file names are fixed within the temporary folder, so a later run overwrites an earlier
    // one and two runs at the same time would mix.
    ProgramRun(std::vector<std::string> arguments, const std::string& input)
    {
        const std::string folder = ::testing::TempDir();
        const support::ProgramStreams streams{
            .input = folder + "sim-in.txt", .output = folder + "sim-out.txt", .errors = folder + "sim-err.txt"};
        // The unnamed stream closes at the end of this statement, so the input is on disk before
        // the program starts.
        std::ofstream(streams.input) << input;
        // The program's own path goes first, ahead of the caller's options.
        arguments.insert(arguments.begin(), TESSARON_SIM_PROGRAM);
        const support::ProgramResult run = support::RunProgram(std::move(arguments), streams);
        EXPECT_EQ(run.startError, 0) << "cannot start " << TESSARON_SIM_PROGRAM << ": "
                                     << std::strerror(run.startError);
        exitCode = run.exitCode;
        output = Read(streams.output);
        errors = Read(streams.errors);
    }

    static std::string Read(const std::string& path)
    {
        std::stringstream text;
        // A file that is missing or empty gives an empty string, so the checks on the text fail
        // rather than the reading.
        text << std::ifstream(path).rdbuf();
        return text.str();
    }

    int exitCode = -1;
    std::string output;
    std::string errors;
};

TEST(SimulatorProgram, ReportsABadLineAndGoesOnWithTheNext)
{
    // Input is one line per command. The first has a bad value and the next two show that reading
    // went on; "quit" ends the program.
    const ProgramRun run({"--name", "Demo"},
                         "set MatrixRow Trajectory Rate 2 = soon\nset MatrixRow Trajectory Rate 2 = 0.5\n"
                         "get MatrixRow Trajectory Rate 2\nquit\n");
    // A refused line is reported on the error stream but does not change the exit code.
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_THAT(run.errors, ::testing::HasSubstr("error: unreadable value: soon"));
    EXPECT_THAT(run.output, ::testing::HasSubstr("\"Demo\" ready on TCP 38002 and 38001, UDP 37000"));
    EXPECT_THAT(run.output, ::testing::HasSubstr("MatrixRow Trajectory Rate 2 = value(f)=0.500000"));
}

TEST(SimulatorProgram, NamesThePortInUseAndExitsWithCodeTwo)
{
    // This simulator runs inside the test process and keeps its ports open while the program tries
    // to open the same ones.
    Simulator holder;
    ASSERT_OK(holder.Start()) << holder.GetStartError();
    const ProgramRun run({"--name", "Demo"}, "quit\n");
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_THAT(run.errors, ::testing::HasSubstr("TCP port 38002 cannot be opened"));
}

TEST(SimulatorProgram, ShowsHelpAndRefusesUnknownOptions)
{
    const ProgramRun help({"--help"}, "");
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_THAT(help.output, ::testing::HasSubstr("Usage: tessaron-sim"));
    EXPECT_THAT(help.output, ::testing::HasSubstr("set <address> = <value>"));
    const ProgramRun bad({"--portkey", "many"}, "");
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_THAT(bad.errors, ::testing::HasSubstr("cannot use --portkey many"));
}

} // namespace
} // namespace simulator
