#pragma once

#ifndef _WIN32

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

namespace support
{

/// Where the standard streams of a program that a test starts go: a file's path each, or empty for the test's own.
/// The input is read, the output and errors are written afresh.
struct ProgramStreams
{
    std::string input;
    std::string output;
    std::string errors;
};

/// What became of a program that a test ran.
struct ProgramResult
{
    /// 0 once started; else why it could not be (an errno value).
    int startError = 0;
    /// Its exit code, or -1 when it could not be started or was ended by a signal.
    int exitCode = -1;
};

/// Starts a program with its arguments as they stand, with no shell between, so that no character of a path or an
/// argument means anything but itself, and waits for it to end. The first argument names the program: a path, or a
/// name that is looked up in PATH.
inline ProgramResult RunProgram(std::vector<std::string> arguments, const ProgramStreams& streams = {})
{
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!streams.input.empty())
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, streams.input.c_str(), O_RDONLY, 0);
    if (!streams.output.empty())
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, streams.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
    if (!streams.errors.empty())
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, streams.errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
    ProgramResult result;
    pid_t child = -1;
    result.startError = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (result.startError != 0)
        return result;

    int status = 0;
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR)
            return result;
    if (WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    return result;
}

} // namespace support

#endif
