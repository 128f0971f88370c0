#include "ostrum/base/Log.h"

#include <cstdarg>
#include <cstdio>

// TODO: prefixes, the log file and callbacks.
namespace ostrum
{

void WriteLogLine(const char*, const char*, int32_t, LogLevel severity, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    if (severity <= GetHighestLogLevel())
        std::vprintf(format, arguments);
    va_end(arguments);
    std::fflush(stdout);
}

void LogPlain(LogLevel severity, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    if (severity <= GetHighestLogLevel())
        std::vprintf(format, arguments);
    va_end(arguments);
}

LogLevel GetHighestLogLevel()
{
    return LogLevel::Info;
}

} // namespace ostrum
