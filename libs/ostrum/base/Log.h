#pragma once

#include "ostrum/base/Compiler.h"

#include <array>
#include <cstdint>

/// How every layer writes to the log. Any thread may; writing cannot fail. Where the lines go is decided in log/,
/// which defines these functions: each line goes to the console when its level allows, then to every log callback
/// (log/LogCallback.h), whatever its level. All sinks of one line run under one lock, so lines never interleave.
///
/// The log can be used at any moment of the process, also by the destructors of other statics at unload.
namespace ostrum
{

/// A line reaches a sink when its level is at most the sink's.
enum class LogLevel : int32_t
{
    None,
    Critical,
    Error,
    Warning,
    Info,
    Debug,
    Trace,
};

/// "Informational" and the like; "???" for a value outside the levels.
constexpr const char* GetLogLevelName(LogLevel level)
{
    constexpr std::array<const char*, 7> kNames = {
        "None", "Critical Errors Only", "Errors Only", "Warnings and Errors Only", "Informational", "Debug", "Trace",
    };
    const auto index = static_cast<uint32_t>(level);
    return index < kNames.size() ? kNames[index] : "???";
}

/// Writes a line behind a prefix of level, time and source location. `format` brings its own line end.
void WriteLogLine(const char* sourceFile, const char* sourceFunction, int32_t sourceLine, LogLevel severity,
                  const char* format, ...) OSTRUM_PRINTF_FORMAT(5, 6);

/// Writes without a prefix, to continue a line.
void LogPlain(LogLevel severity, const char* format, ...) OSTRUM_PRINTF_FORMAT(2, 3);

/// Asks every log callback to push out what it holds back.
void LogFlush();

/// The level up to which lines are printed on standard output; Info at start.
void SetConsoleLogLevel(LogLevel level);
LogLevel GetConsoleLogLevel();

/// The higher of the console's level and that of the process's file sink (GetFileLogger), for skipping costly
/// lines. Other log callbacks do not count.
LogLevel GetHighestLogLevel();

} // namespace ostrum

#define OSTRUM_LOG(severity, ...) ::ostrum::WriteLogLine(__FILE__, __func__, __LINE__, severity, __VA_ARGS__)
