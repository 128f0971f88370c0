#include "ostrum/base/Assert.h"
#include "ostrum/base/Immortal.h"
#include "ostrum/base/Log.h"
#include "ostrum/base/Mutex.h"
#include "ostrum/containers/Queue.h"
#include "ostrum/log/LogCallback.h"
#include "ostrum/log/LogFile.h"
#include "ostrum/platform/LocalTime.h"
#include "ostrum/text/FormatText.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <memory>
#include <new>
#include <string_view>

namespace ostrum
{
namespace
{

/// Everything the log keeps. It is never destroyed, since the destructors of other statics log at unload in whatever
/// order the platform runs them; the callbacks it holds live as long as the process.
struct LogState
{
    /// Built before any set-up object can have declared the process single-threaded, so it always locks.
    Mutex lock{true};
    std::atomic<LogLevel> consoleLevel = LogLevel::Info;
    std::atomic<LogLevel> fileSinkLevel = LogLevel::None;
    Queue<Ref<LogCallback>> callbacks;
};

LogState& GetLogState()
{
    static Immortal<LogState> state;
    return *state;
}

/// Lines are rarely longer than this; longer ones are formatted on the heap.
constexpr size_t kStackLineBytes = 1024;

/// Formats without touching the host's locale, and without heap memory unless the text is long.
void PrintFormatted(const char* format, va_list arguments)
{
    std::array<char, kStackLineBytes> stackText;
    const size_t length = FormatTextV(stackText, format, arguments);
    if (length < stackText.size())
    {
        std::fputs(stackText.data(), stdout);
        return;
    }
    const std::unique_ptr<char[]> heapText(new (std::nothrow) char[length + 1]);
    if (!heapText)
    {
        std::fputs(stackText.data(), stdout); // better cut than lost
        return;
    }
    FormatTextV(std::span(heapText.get(), length + 1), format, arguments);
    std::fputs(heapText.get(), stdout);
}

void PrintToConsole(const char* prefix, const char* format, va_list arguments)
{
    if (prefix)
        std::fputs(prefix, stdout);
    PrintFormatted(format, arguments);
    std::fflush(stdout);
}

/// Each callback gets a copy of the arguments of its own: a list can be read only once on some platforms.
void PassToCallbacks(LogState& state, LogRecord record, va_list arguments)
{
    // A callback may add another, which may move the queue, so each is found by its index; none is removed while a
    // line passes.
    for (uint32_t i = 0; i < state.callbacks.GetNumItems(); ++i)
    {
        LogCallback* callback = state.callbacks[i].GetItemPointer();
        va_list copy;
        va_copy(copy, arguments);
        record.arguments = &copy;
        callback->Log(record);
        va_end(copy);
    }
}

int64_t SecondsSince1970()
{
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

void WriteLine(const LogRecord& record, bool withPrefix, va_list arguments)
{
    LogState& state = GetLogState();
    if (record.severity <= state.consoleLevel)
    {
        std::array<char, kLogLinePrefixBytes> prefix;
        if (withPrefix)
            (void)FormatLogLinePrefix(record, prefix);
        va_list copy;
        va_copy(copy, arguments);
        PrintToConsole(withPrefix ? prefix.data() : nullptr, record.text, copy);
        va_end(copy);
    }
    PassToCallbacks(state, record, arguments);
}

} // namespace

size_t FormatLogLinePrefix(const LogRecord& record, std::span<char, kLogLinePrefixBytes> out)
{
    std::tm local{};
    (void)UtcToLocalCalendar(record.when, local);
    const std::string_view path(record.sourceFile);
    const size_t separator = path.find_last_of("/\\");
    const char* baseName = separator == path.npos ? record.sourceFile : record.sourceFile + separator + 1;
    constexpr size_t kMaxSourcePart = 47;
    constexpr size_t kMaxLinePart = 15;
    size_t length = std::min(FormatText(out.first(kMaxSourcePart + 1), "[%c %02i/%02i %02i:%02i:%02i] [%s",
                                        GetLogLevelName(record.severity)[0], local.tm_mon + 1, local.tm_mday,
                                        local.tm_hour, local.tm_min, local.tm_sec, baseName),
                             kMaxSourcePart);
    length += std::min(FormatText(out.subspan(length, kMaxLinePart + 1), ":%i] ", record.sourceLine), kMaxLinePart);
    return length;
}

void WriteLogLine(const char* sourceFile, const char* sourceFunction, int32_t sourceLine, LogLevel severity,
                  const char* format, ...)
{
    LogState& state = GetLogState();
    const MutexGuard guard(state.lock);
    if (IsOutOfMemoryWarningNested())
        return; // the warning's own line would need the memory that is missing
    const LogRecord record{
        SecondsSince1970(), severity, sourceFile ? sourceFile : "", sourceFunction ? sourceFunction : "",
        sourceLine,         format};
    va_list arguments;
    va_start(arguments, format);
    WriteLine(record, true, arguments);
    va_end(arguments);
}

void LogPlain(LogLevel severity, const char* format, ...)
{
    LogState& state = GetLogState();
    const MutexGuard guard(state.lock);
    const LogRecord record{SecondsSince1970(), severity, "", "", -1, format};
    va_list arguments;
    va_start(arguments, format);
    WriteLine(record, false, arguments);
    va_end(arguments);
}

void LogFlush()
{
    LogState& state = GetLogState();
    const MutexGuard guard(state.lock);
    for (uint32_t i = 0; i < state.callbacks.GetNumItems(); ++i)
        state.callbacks[i]->Flush();
}

void SetConsoleLogLevel(LogLevel level)
{
    {
        LogState& state = GetLogState();
        const MutexGuard guard(state.lock);
        state.consoleLevel = level;
    }
    OSTRUM_LOG(LogLevel::Debug, "Console logging level set to: %s\n", GetLogLevelName(level));
}

LogLevel GetConsoleLogLevel()
{
    return GetLogState().consoleLevel;
}

LogLevel GetHighestLogLevel()
{
    const LogState& state = GetLogState();
    return std::max(state.consoleLevel.load(), state.fileSinkLevel.load());
}

void log_detail::SetFileSinkLevel(LogLevel level)
{
    GetLogState().fileSinkLevel = level;
}

status_t AddLogCallback(const Ref<LogCallback>& callback)
{
    if (!callback)
        return kBadArgument;
    LogState& state = GetLogState();
    const MutexGuard guard(state.lock);
    if (state.callbacks.Contains(callback))
        return kSuccess;
    if (!state.callbacks.Append(callback))
    {
        OSTRUM_WARN_OUT_OF_MEMORY();
        return kOutOfMemory;
    }
    return kSuccess;
}

void RemoveLogCallback(const Ref<LogCallback>& callback)
{
    LogState& state = GetLogState();
    const MutexGuard guard(state.lock);
    (void)state.callbacks.RemoveAllEqual(callback);
}

} // namespace ostrum
