#pragma once

#include "ostrum/base/Compiler.h"

#include <cstdint>

/// How every layer writes to the log. Any thread may; writing cannot fail. Where the lines go is decided in log/,
/// which defines these functions.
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

/// Writes a line behind a prefix of level, time and source location. `format` brings its own line end.
void WriteLogLine(const char* sourceFile, const char* sourceFunction, int32_t sourceLine, LogLevel severity,
                  const char* format, ...) OSTRUM_PRINTF_FORMAT(5, 6);

/// Writes without a prefix, to continue a line.
void LogPlain(LogLevel severity, const char* format, ...) OSTRUM_PRINTF_FORMAT(2, 3);

/// The larger of the console's and the file's level, for skipping costly lines. Log callbacks do not count.
LogLevel GetHighestLogLevel();

} // namespace ostrum

#define OSTRUM_LOG(severity, ...) ::ostrum::WriteLogLine(__FILE__, __func__, __LINE__, severity, __VA_ARGS__)
