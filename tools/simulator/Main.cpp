/*
 * Runs a simulated system as a console program. main turns the arguments into SimulatorSettings,
 * hooks up a printer for changed values and starts the simulator, then hands each line of standard
 * input to ExecuteLine until one asks to quit or the input ends. Output comes from both the
 * command loop and the onChange callback, so one mutex keeps their lines whole. The exit code
 * tells unusable arguments (1) from a simulator that cannot start (2).
 */
#include "ostrum/server/SetupSystem.h"
#include "ostrum/text/Numbers.h"
#include "simulator/CommandLine.h"
#include "simulator/Simulator.h"

#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>
#include <string_view>

namespace
{

constexpr int kExitBadArguments = 1;
constexpr int kExitCannotStart = 2;

const char* const kUsage =
    "Usage: tessaron-sim [--name <system name>] [--module <module name>] [--serial <number>] [--portkey <number>]\n"
    "                    [--meters <port>]\n"
    "\n"
    "Stands in for a processor system on this host: it answers discovery on the discovery group of every\n"
    "interface, accepts clients on TCP 38002 and 38001 and echoes pings on UDP 37000 (each moved by 100 times\n"
    "the index that --portkey gives: bits 16 to 23 for TCP, 24 to 31 for UDP). It starts with 32 named\n"
    "channels, two maps and one trajectory, prints every value a client writes as '<address> = <value>', and\n"
    "reads commands from standard input until a quit or the end of the input. With --meters it publishes a\n"
    "meter geometry whose multicast target has that port, and sends meter and clock streams to it on the\n"
    "interfaces of the discovery group.\n"
    "\n";

// Reads a plain decimal number of at most 32 bits; number is left alone on failure, and signs,
// spaces and hex are refused.
bool ReadNumber(std::string_view text, uint32_t& number)
{
    // Ten digits are enough for UINT32_MAX (4294967295) and cannot overflow the 64-bit parse, so
    // 4294967296 gets through here and is turned down by the comparison below.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos || text.size() > 10)
        return false;
    const int64_t wide = ostrum::ParseInt64(text);
    if (wide > UINT32_MAX)
        return false;
    number = static_cast<uint32_t>(wide);
    return true;
}

/// False, after a message, for arguments that cannot be used.
bool ReadArguments(int argc, char** argv, simulator::SimulatorSettings& settings, bool& help)
{
    for (int i = 1; i < argc; ++i)
    {
        const std::string_view option = argv[i];
        if (option == "--help" || option == "-h")
        {
            // Help wins at once: what follows it is not looked at, but a bad argument before it
            // has already failed.
            help = true;
            return true;
        }
        // Every option apart from help takes a value, so this is checked before the option's name
        // is.
        if (i + 1 >= argc)
        {
            std::cerr << "tessaron-sim: " << option << " needs a value (see --help)\n";
            return false;
        }
        const std::string_view value = argv[++i];
        uint32_t number = 0;
        if (option == "--name" && !value.empty())
            settings.systemName = value;
        else if (option == "--module" && !value.empty())
            settings.moduleName = value;
        else if (option == "--serial" && ReadNumber(value, number) && number <= INT32_MAX)
            settings.serialNumber = static_cast<int32_t>(number);
        else if (option == "--portkey" && ReadNumber(value, number))
            settings.portKey = number;
        else if (option == "--meters" && ReadNumber(value, number) && number > 0 && number <= UINT16_MAX)
            settings.meters.targetPort = static_cast<uint16_t>(number);
        else
        {
            std::cerr << "tessaron-sim: cannot use " << option << " " << value << " (see --help)\n";
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    simulator::SimulatorSettings settings;
    bool help = false;
    if (!ReadArguments(argc, argv, settings, help))
        return kExitBadArguments;
    if (help)
    {
        std::cout << kUsage << simulator::kCommandLineGrammar;
        return 0;
    }

    const ostrum::CompleteSetupSystem setup;
    simulator::Simulator system(settings);
    std::mutex outputLock;
    // Set before Start, because the simulator's thread runs from then on and must not meet the
    // callback half assigned.
    system.onChange = [&outputLock](const std::string& line)
    {
        const std::lock_guard<std::mutex> lock(outputLock);
        std::cout << line << std::endl;
    };
    if (system.Start().IsError())
    {
        std::cerr << "tessaron-sim: " << system.GetStartError() << "\n";
        return kExitCannotStart;
    }
    {
        const std::lock_guard<std::mutex> lock(outputLock);
        std::cout << "tessaron-sim: system \"" << settings.systemName << "\" ready on TCP "
                  << system.GetControlPointPort() << " and " << system.GetAutomationPort() << ", UDP "
                  << system.GetPingPort() << std::endl;
        if (system.GetNumDiscoveryInterfaces() == 0)
            std::cout << "tessaron-sim: no interface carries multicast; reachable by address only" << std::endl;
    }

    std::string line;
    while (std::getline(std::cin, line))
    {
        // Executed before the lock is taken: if a command reports a change on this thread,
        // onChange locks the same non-recursive mutex, and holding it here would deadlock.
        const simulator::LineResult result = simulator::ExecuteLine(system, line);
        const std::lock_guard<std::mutex> lock(outputLock);
        if (!result.ok)
            std::cerr << "tessaron-sim: error: " << result.message << std::endl;
        else if (!result.message.empty())
            std::cout << result.message << (result.message.back() == '\n' ? "" : "\n") << std::flush;
        if (result.quit)
            break;
    }
    // Joins the simulator's thread while outputLock still exists; the mutex is declared after the
    // system and so is destroyed before it.
    system.Stop();
    return 0;
}
