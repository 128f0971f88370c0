/*
 * Turns one line of text into at most one action on the simulator. `ExecuteLine` takes the first
 * word as the command and hands the rest to a function that reads its arguments, mostly word by
 * word, each read moving the view forward. These functions check their arguments before they
 * change the simulator, so a line they refuse changes nothing, and the message of the result
 * carries the reason. Commands that set a database entry read the one at its path, alter the
 * fields that the line names and send the whole entry back.
 */
#include "simulator/CommandLine.h"

#include "ostrum/text/Numbers.h"
#include "zentcommon/controlpoints/TrajectoryPlaybackTimeBase.h"
#include "zentcommon/database/CoreMapObjects.h"
#include "zentcommon/database/CoreTrajectoryNode.h"

#include <algorithm>
#include <array>
#include <span>
#include <utility>

namespace simulator
{

using namespace zentcommon;

// `help` returns this text as it is, and the refusals below repeat parts of its syntax, so a
// change of syntax has to reach both places.
const char* const kCommandLineGrammar =
    "Commands, one to a line:\n"
    "  set <address> = <value>            store a value and tell its subscribers\n"
    "  get <address>                      show the stored value\n"
    "  touch <subject> <channel> on|off   subject: position, crossfade, spread, rate or level\n"
    "  position <channel> <x>,<y>         move the channel to rest at x, y (its trajectory time base)\n"
    "  meter <address> = <decibels>       set the reading of Input Meter n or Output Meter n\n"
    "  mute on|off                        stop or resume answering anything\n"
    "  meters on|off                      resume or stop sending meter streams\n"
    "  node <map> <n> <x>,<y> [<type> [<output>]]  add node n to a map or move it\n"
    "  link <map> <n> <link> <target> [<weight>]   add or change a link of node n\n"
    "  triset <map> <t> <a> <b> <c> [\"<name>\"]     add or change a triset of three nodes\n"
    "  trajnode <traj> <n> <x>,<y> [<seconds>]     add node n to a trajectory or move it\n"
    "  name map|traj <n> \"<text>\"                  add or rename a map or a trajectory\n"
    "  remove <kind> <numbers>                     remove it and all below it; kind: map, node, link,\n"
    "                                              triset, traj or trajnode, with the numbers as above\n"
    "  drop                               close the links of every client\n"
    "  restart                            close every socket and open them again\n"
    "  help                               show this text\n"
    "  quit                               end the program\n"
    "Addresses are keywords and indices from 0, e.g. MatrixRow Trajectory Rate 3.\n"
    "Values: true, false, 12 (int32), 12L (int64), 0.5 (float), 0.5,-1 (point), \"text\" (string).\n"
    "A change of the database keeps what it does not name and reaches its subscribers as one update.\n";

namespace
{

// Returns a copy without the blanks at both ends; text of blanks alone gives an empty string.
std::string Trimmed(std::string_view text)
{
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    return std::string(text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1));
}

// Cuts the next word off the front of `text` and leaves the rest there: " node 1 2" gives "node"
// and leaves " 1 2". Nothing is copied, so the word is valid as long as the characters of the line
// are. At the end it gives an empty word, by which callers notice an absent argument or, after the
// last one, that nothing is left over.
std::string_view NextWord(std::string_view& text)
{
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
    {
        text = {};
        return {};
    }
    text.remove_prefix(first);
    const size_t end = text.find_first_of(" \t\r\n");
    const std::string_view word = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end);
    return word;
}

bool OnOff(std::string_view word, bool& on)
{
    if (word == "on" || word == "off")
    {
        on = word == "on";
        return true;
    }
    return false;
}

LineResult Refuse(std::string message)
{
    return {false, false, std::move(message)};
}

// The first '=' divides the line, so any further one belongs to the value. Blanks around the
// address and the value go to the parsers untrimmed; only the messages are trimmed.
LineResult Set(Simulator& simulator, std::string_view rest)
{
    const size_t equals = rest.find('=');
    if (equals == std::string_view::npos)
        return Refuse("set needs <address> = <value>");
    ControlPointAddress address;
    if (ParseAddress(rest.substr(0, equals), address).IsError())
        return Refuse("unknown address: " + Trimmed(rest.substr(0, equals)));
    ControlPointValue value;
    if (ParseValue(rest.substr(equals + 1), value).IsError())
        return Refuse("unreadable value: " + Trimmed(rest.substr(equals + 1)));
    simulator.SetValue(address, value);
    return {};
}

LineResult Meter(Simulator& simulator, std::string_view rest)
{
    const size_t equals = rest.find('=');
    if (equals == std::string_view::npos)
        return Refuse("meter needs <address> = <decibels>");
    ControlPointAddress address;
    if (ParseAddress(rest.substr(0, equals), address).IsError())
        return Refuse("unknown address: " + Trimmed(rest.substr(0, equals)));
    ControlPointValue value;
    // Decibels may be written as a whole number: -12 is an int32 and becomes -12.0f below. Other
    // types, such as 12L, are refused.
    if (ParseValue(rest.substr(equals + 1), value).IsError() ||
        (value.GetType() != CPV_TYPE_FLOAT && value.GetType() != CPV_TYPE_INT32))
        return Refuse("unreadable level: " + Trimmed(rest.substr(equals + 1)));
    simulator.SetMeter(address,
                       value.GetType() == CPV_TYPE_FLOAT ? value.GetFloat() : static_cast<float>(value.GetInt32()));
    return {};
}

LineResult Touch(Simulator& simulator, std::string_view rest)
{
    static constexpr std::array<std::pair<std::string_view, TouchSubject>, 5> kSubjects{{
        {"position", TouchSubject::kPosition},
        {"crossfade", TouchSubject::kCrossfade},
        {"spread", TouchSubject::kSpread},
        {"rate", TouchSubject::kRate},
        {"level", TouchSubject::kMixLevel},
    }};
    const std::string_view subjectWord = NextWord(rest);
    const std::string_view channelWord = NextWord(rest);
    const std::string_view stateWord = NextWord(rest);
    const auto subject =
        std::find_if(kSubjects.begin(), kSubjects.end(), [&](const auto& row) { return row.first == subjectWord; });
    bool on = false;
    if (subject == kSubjects.end() || channelWord.empty() ||
        channelWord.find_first_not_of("0123456789") != std::string_view::npos || !OnOff(stateWord, on) ||
        !NextWord(rest).empty())
        return Refuse("touch needs <subject> <channel> on|off");
    const int32_t channel = ostrum::ParseInt32(channelWord);
    if (channel >= Simulator::kNumChannels)
        return Refuse("channels are 0 to " + std::to_string(Simulator::kNumChannels - 1));
    simulator.Touch(subject->second, channel, on);
    return {};
}

// Takes an optional minus and one to nine digits. Nine digits reach at most 999999999, below the
// int32 limit of 2147483647, so the number always fits; a ten-digit number is refused even if it
// would fit. `number` is written only on success.
bool ReadInteger(std::string_view word, int32_t& number)
{
    const std::string_view digits = word.starts_with('-') ? word.substr(1) : word;
    if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string_view::npos)
        return false;
    number = ostrum::ParseInt32(word);
    return true;
}

// Reads as many words as `numbers` has places. An absent word is empty and fails in `ReadInteger`.
// On failure the earlier places are already filled and `rest` has moved on, so the callers refuse
// the line at once.
bool ReadIntegers(std::string_view& rest, std::span<int32_t> numbers)
{
    for (int32_t& number : numbers)
        if (!ReadInteger(NextWord(rest), number))
            return false;
    return true;
}

// Accepts what `ParseValue` reads as a float or an int32, so 2 and 0.5 both serve; an int64 such
// as 12L, a point or a string is refused.
bool ReadFloat(std::string_view word, float& number)
{
    ControlPointValue value;
    if (word.empty() || ParseValue(word, value).IsError())
        return false;
    if (value.GetType() == CPV_TYPE_INT32)
        number = static_cast<float>(value.GetInt32());
    else if (value.GetType() == CPV_TYPE_FLOAT)
        number = value.GetFloat();
    else
        return false;
    return true;
}

// A point is one word: `NextWord` ends at a blank, so "0.5,-1" is read whole and "0.5, -1" is not.
bool ReadPoint(std::string_view word, Point& point)
{
    ControlPointValue value;
    if (word.empty() || ParseValue(word, value).IsError() || value.GetType() != CPV_TYPE_POINT)
        return false;
    point = value.GetPoint();
    return true;
}

// Gives the channel a trajectory time base with a resting point instead of writing a position
// value. The address is built as text and parsed like a typed one: channel 3 becomes "MatrixRow
// Trajectory TimeBase 3".
LineResult Position(Simulator& simulator, std::string_view rest)
{
    const std::string_view channelWord = NextWord(rest);
    Point point;
    if (channelWord.empty() || channelWord.find_first_not_of("0123456789") != std::string_view::npos ||
        !ReadPoint(NextWord(rest), point) || !NextWord(rest).empty())
        return Refuse("position needs <channel> <x>,<y>");
    const int32_t channel = ostrum::ParseInt32(channelWord);
    if (channel >= Simulator::kNumChannels)
        return Refuse("channels are 0 to " + std::to_string(Simulator::kNumChannels - 1));
    ControlPointAddress address;
    if (ParseAddress("MatrixRow Trajectory TimeBase " + std::to_string(channel), address).IsError())
        return Refuse("no time base address for channel " + std::to_string(channel));
    TrajectoryPlaybackTimeBase resting;
    resting.SetRestingPoint(point);
    ControlPointValue value;
    value.SetTimeBase(GetTrajectoryPlaybackTimeBaseFromPool(resting));
    simulator.SetValue(address, value);
    return {};
}

/// The rest of the line as one text in double quotes.
bool ReadQuoted(std::string_view rest, String& text)
{
    const std::string trimmed = Trimmed(rest);
    ControlPointValue value;
    if (trimmed.empty() || trimmed.front() != '"' || ParseValue(trimmed, value).IsError() ||
        value.GetType() != CPV_TYPE_STRING)
        return false;
    text = value.GetString();
    return true;
}

// Sends one entry as a batch of its own. `object` is the whole entry, so callers fill in the
// fields that the line leaves out before they come here.
LineResult Change(Simulator& simulator, std::string_view path, const CoreDBObject& object)
{
    simulator.ChangeDatabase(DatabaseChanges().Set(path, object));
    return {};
}

LineResult Node(Simulator& simulator, std::string_view rest)
{
    std::array<int32_t, 2> numbers{};
    Point position;
    if (!ReadIntegers(rest, numbers) || !ReadPoint(NextWord(rest), position))
        return Refuse("node needs <map> <n> <x>,<y> [<type> [<output>]]");
    const std::string path = MapNodePath(numbers[0], numbers[1]);
    auto node = ReadEntry<CoreSpaceNode>(simulator, path);
    node.pos = position;
    int32_t type = node.type;
    int32_t output = node.output;
    const std::string_view typeWord = NextWord(rest);
    const std::string_view outputWord = NextWord(rest);
    // An output needs a type before it, as the words are told apart by place alone. The output is
    // read as an int32 and its range checked here, so that the cast to int16 below loses nothing:
    // 40000 is refused instead of wrapping to -25536.
    if ((!typeWord.empty() && !ReadInteger(typeWord, type)) ||
        (!outputWord.empty() && (!ReadInteger(outputWord, output) || output < INT16_MIN || output > INT16_MAX)) ||
        !NextWord(rest).empty())
        return Refuse("node needs <map> <n> <x>,<y> [<type> [<output>]]");
    node.type = type;
    node.output = static_cast<int16_t>(output);
    return Change(simulator, path, node);
}

LineResult Link(Simulator& simulator, std::string_view rest)
{
    std::array<int32_t, 4> numbers{};
    if (!ReadIntegers(rest, numbers))
        return Refuse("link needs <map> <n> <link> <target> [<weight>]");
    const std::string path = MapLinkPath(numbers[0], numbers[1], numbers[2]);
    auto link = ReadEntry<CoreSpaceLink>(simulator, path);
    link.targetSpeaker = numbers[3];
    const std::string_view weightWord = NextWord(rest);
    if ((!weightWord.empty() && !ReadFloat(weightWord, link.weight)) || !NextWord(rest).empty())
        return Refuse("link needs <map> <n> <link> <target> [<weight>]");
    return Change(simulator, path, link);
}

LineResult Triset(Simulator& simulator, std::string_view rest)
{
    std::array<int32_t, 5> numbers{};
    if (!ReadIntegers(rest, numbers))
        return Refuse("triset needs <map> <t> <a> <b> <c> [\"<name>\"]");
    const std::string path = MapTrisetPath(numbers[0], numbers[1]);
    auto triset = ReadEntry<CoreTriset>(simulator, path);
    triset.nodes = {numbers[2], numbers[3], numbers[4]};
    // The name is optional; with only blanks left on the line, the one read from the entry stays.
    // Anything else must be a quoted text to the end of the line.
    if (!Trimmed(rest).empty() && !ReadQuoted(rest, triset.name))
        return Refuse("triset needs <map> <t> <a> <b> <c> [\"<name>\"]");
    return Change(simulator, path, triset);
}

LineResult TrajectoryNode(Simulator& simulator, std::string_view rest)
{
    std::array<int32_t, 2> numbers{};
    Point position;
    if (!ReadIntegers(rest, numbers) || numbers[1] < 0 || !ReadPoint(NextWord(rest), position))
        return Refuse("trajnode needs <traj> <n> <x>,<y> [<seconds>]");
    const std::string path = TrajectoryNodePath(numbers[0], numbers[1]);
    auto node = ReadEntry<CoreTrajectoryNode>(simulator, path);
    node.pos = position;
    const std::string_view secondsWord = NextWord(rest);
    // The range test below is negated as a whole, so a value that is not a number fails it too.
    float seconds = 0.0f;
    if (!secondsWord.empty())
    {
        // Up to a year, so that the nanoseconds stay far from overflowing.
        if (!ReadFloat(secondsWord, seconds) || !(seconds >= 0.0f && seconds <= 31.6e6f))
            return Refuse("trajnode needs <traj> <n> <x>,<y> [<seconds>]");
        // `moveDur` counts nanoseconds: 0.5 seconds become 500000000. The product is made in
        // double, which holds it more exactly than float would; without a seconds word this step
        // is skipped and the duration stays as read.
        node.moveDur = static_cast<uint64_t>(static_cast<double>(seconds) * 1e9);
    }
    if (!NextWord(rest).empty())
        return Refuse("trajnode needs <traj> <n> <x>,<y> [<seconds>]");
    return Change(simulator, path, node);
}

LineResult Name(Simulator& simulator, std::string_view rest)
{
    const std::string_view kind = NextWord(rest);
    int32_t number = 0;
    CoreStub stub;
    if ((kind != "map" && kind != "traj") || !ReadInteger(NextWord(rest), number) || !ReadQuoted(rest, stub.name))
        return Refuse("name needs map|traj <n> \"<text>\"");
    const std::string path = kind == "map" ? MapPath(number) : TrajectoryPath(number);
    // `ReadQuoted` has put the new name into `stub`, which the entry read next replaces; the copy
    // carries the name across, and the rest of the stub stays as read.
    const String name = stub.name;
    stub = ReadEntry<CoreStub>(simulator, path);
    stub.name = name;
    return Change(simulator, path, stub);
}

LineResult Remove(Simulator& simulator, std::string_view rest)
{
    // `numbers` tells how many integers follow the word, and `path` turns that many into a path.
    // The lambdas capture nothing, so they convert to plain function pointers and the table can be
    // constexpr.
    struct Kind
    {
        std::string_view word;
        size_t numbers;
        std::string (*path)(std::span<const int32_t> n);
    };
    static constexpr std::array<Kind, 6> kKinds{{
        {"map", 1, [](std::span<const int32_t> n) { return MapPath(n[0]); }},
        {"node", 2, [](std::span<const int32_t> n) { return MapNodePath(n[0], n[1]); }},
        {"link", 3, [](std::span<const int32_t> n) { return MapLinkPath(n[0], n[1], n[2]); }},
        {"triset", 2, [](std::span<const int32_t> n) { return MapTrisetPath(n[0], n[1]); }},
        {"traj", 1, [](std::span<const int32_t> n) { return TrajectoryPath(n[0]); }},
        {"trajnode", 2, [](std::span<const int32_t> n) { return TrajectoryNodePath(n[0], n[1]); }},
    }};
    const std::string_view word = NextWord(rest);
    const auto kind = std::find_if(kKinds.begin(), kKinds.end(), [&](const Kind& k) { return k.word == word; });
    std::array<int32_t, 3> numbers{};
    // The order of the tests matters: `kind` is read only once it is known not to be the end. For
    // "remove link 2 3 1" three numbers are read and the path is default/maps/2/nodes/3/1.
    if (kind == kKinds.end() || !ReadIntegers(rest, std::span(numbers).first(kind->numbers)) || !NextWord(rest).empty())
        return Refuse("remove needs map|node|link|triset|traj|trajnode and the numbers of its path");
    const std::string path = kind->path(std::span(numbers).first(kind->numbers));
    if (!simulator.GetEntry(path))
        return Refuse("there is no " + std::string(word) + " at " + path);
    simulator.ChangeDatabase(DatabaseChanges().Remove(path));
    return {};
}

} // namespace

// Commands that parse their own arguments come first; what gets past `get` may have at most one.
// `rest` moves forward while `line` stays whole for the messages.
LineResult ExecuteLine(Simulator& simulator, std::string_view line)
{
    std::string_view rest = line;
    const std::string_view command = NextWord(rest);
    if (command.empty() || command[0] == '#')
        return {};
    if (command == "set")
        return Set(simulator, rest);
    if (command == "touch")
        return Touch(simulator, rest);
    if (command == "position")
        return Position(simulator, rest);
    if (command == "meter")
        return Meter(simulator, rest);
    // All six have the signature of the table, so a further database command needs a row here and
    // a line in the grammar.
    static constexpr std::array<std::pair<std::string_view, LineResult (*)(Simulator&, std::string_view)>, 6>
        kDatabaseCommands{{
            {"node", Node},
            {"link", Link},
            {"triset", Triset},
            {"trajnode", TrajectoryNode},
            {"name", Name},
            {"remove", Remove},
        }};
    for (const auto& [word, run] : kDatabaseCommands)
        if (command == word)
            return run(simulator, rest);
    if (command == "get")
    {
        ControlPointAddress address;
        if (ParseAddress(rest, address).IsError())
            return Refuse("unknown address: " + Trimmed(rest));
        return {true, false, DescribeChange(address, simulator.GetValue(address))};
    }
    const std::string_view argument = NextWord(rest);
    if (!NextWord(rest).empty())
        return Refuse("too many words for " + std::string(command));
    bool on = false;
    // A bare "mute" or one with another word fails `OnOff` and falls through to the
    // unknown-command answers further down.
    if (command == "mute" && OnOff(argument, on))
    {
        simulator.SetMuted(on);
        return {};
    }
    if (command == "meters" && OnOff(argument, on))
    {
        // The command says whether meters are sent, the call whether they are muted, hence the
        // negation.
        simulator.SetMetersMuted(!on);
        return {};
    }
    if (!argument.empty())
        return Refuse("unknown command: " + Trimmed(line));
    if (command == "drop")
    {
        simulator.DropLinks();
        return {};
    }
    if (command == "restart")
    {
        if (simulator.Restart().IsError())
            return Refuse(simulator.GetStartError());
        return {};
    }
    if (command == "help")
        return {true, false, kCommandLineGrammar};
    if (command == "quit")
        return {true, true, {}};
    return Refuse("unknown command: " + Trimmed(line));
}

} // namespace simulator
