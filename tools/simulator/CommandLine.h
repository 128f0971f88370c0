#pragma once

#include "simulator/Simulator.h"

#include <string>
#include <string_view>

/// The line commands that drive a simulator from standard input. One command to a line; words are separated by
/// blanks; addresses are written as keywords and indices from 0.
namespace simulator
{

/// The grammar, as `--help` shows it.
extern const char* const kCommandLineGrammar;

struct LineResult
{
    bool ok = true;      ///< false for a line that is not understood; nothing was done
    bool quit = false;   ///< the line asks the program to end
    std::string message; ///< what to tell the user, if anything
};

/// Carries out one line on the simulator. Empty lines and lines starting with '#' do nothing.
LineResult ExecuteLine(Simulator& simulator, std::string_view line);

} // namespace simulator
