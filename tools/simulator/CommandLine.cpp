#include "simulator/CommandLine.h"

#include "ostrum/text/Numbers.h"

#include <array>
#include <utility>

namespace simulator
{

using namespace zentcommon;

const char* const kCommandLineGrammar =
    "Commands, one to a line:\n"
    "  set <address> = <value>            store a value and tell its subscribers\n"
    "  get <address>                      show the stored value\n"
    "  touch <subject> <channel> on|off   subject: position, crossfade, spread, rate or level\n"
    "  meter <address> = <decibels>       set the reading of Input Meter n or Output Meter n\n"
    "  mute on|off                        stop or resume answering anything\n"
    "  meters on|off                      resume or stop sending meter streams\n"
    "  drop                               close the links of every client\n"
    "  restart                            close every socket and open them again\n"
    "  help                               show this text\n"
    "  quit                               end the program\n"
    "Addresses are keywords and indices from 0, e.g. MatrixRow Trajectory Rate 3.\n"
    "Values: true, false, 12 (int32), 12L (int64), 0.5 (float), 0.5,-1 (point), \"text\" (string).\n";

namespace
{

std::string Trimmed(std::string_view text)
{
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    return std::string(text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1));
}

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

} // namespace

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
    if (command == "meter")
        return Meter(simulator, rest);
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
    if (command == "mute" && OnOff(argument, on))
    {
        simulator.SetMuted(on);
        return {};
    }
    if (command == "meters" && OnOff(argument, on))
    {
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
