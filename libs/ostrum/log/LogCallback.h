#pragma once

#include "ostrum/base/Log.h"
#include "ostrum/base/Status.h"
#include "ostrum/containers/Ref.h"
#include "ostrum/containers/RefCountable.h"

#include <array>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <span>

/// Sinks that a user of the library adds to the log. Every line goes to every callback in the order they were added,
/// whatever its level, under the log's lock: a callback is never called on two threads at once, and must not write
/// to the log itself (it would be given its own line again). The log holds a reference to each callback until it is
/// removed, or for as long as the library is loaded: a module that unloads removes what it added, or it strands it.
namespace ostrum
{

/// One line as a sink receives it. Valid only during the call that receives it.
struct LogRecord
{
    int64_t when = 0; ///< seconds since 1970-01-01 UTC
    LogLevel severity = LogLevel::None;
    const char* sourceFile = "";     ///< as the build gives it; empty for plain lines
    const char* sourceFunction = ""; ///< empty for plain lines
    int32_t sourceLine = -1;         ///< -1 for plain lines
    const char* text = "";           ///< a printf format, without the prefix, unless `arguments` is null
    va_list* arguments = nullptr;    ///< the format's arguments; null when `text` is already plain text
};

/// Room for the prefix of one line, its zero byte included.
inline constexpr size_t kLogLinePrefixBytes = 128;

/// Writes the prefix that every sink puts before a line with a source, "[I 10/14 13:05:07] [Source.cpp:1646] ": the
/// level's initial, the local month, day and time, the file's name without its folders, and the line. The source
/// part is cut to fit. Answers the prefix's length; `out` holds it followed by a zero byte.
size_t FormatLogLinePrefix(const LogRecord& record, std::span<char, kLogLinePrefixBytes> out);

class LogCallback : public RefCountable
{
public:
    /// Receives one line. A callback that formats the line with its arguments does so on a copy of them (va_copy).
    virtual void Log(const LogRecord& record) = 0;

    /// Pushes out anything held back.
    virtual void Flush() {}
};

/// A callback that hands on whole lines: it formats what it receives, collects pieces until a line end, and passes
/// each line without its line end to LogLine as plain text. A line is cut to kMaxLineLength characters; what fitted
/// is passed on and the rest dropped. A continued line is passed on with the record of the piece that ends it.
class LogLineCallback : public LogCallback
{
public:
    static constexpr uint32_t kMaxLineLength = 2046;

    void Log(const LogRecord& record) override;

    /// Passes on an unfinished line with the record of the last piece.
    void Flush() override;

protected:
    /// One complete line: `record.text` is plain text, `record.arguments` null.
    virtual void LogLine(const LogRecord& record) = 0;

private:
    uint32_t PassOnCompleteLines(uint32_t scanFrom, const LogRecord& record);
    void PassOn(const LogRecord& record, const char* line);

    LogRecord mLastRecord;
    uint32_t mNumPending = 0;
    std::array<char, kMaxLineLength + 2> mLine{}; // a line, its zero byte, and a last byte that stays zero
};

/// Adds a callback; one that is registered already stays registered once. "Out of Memory" when the table cannot grow.
/// Any thread.
[[nodiscard]] status_t AddLogCallback(const Ref<LogCallback>& callback);

/// Removes a callback, so that it gets no more lines and the log lets go of its reference; nothing when it is not
/// registered. Any thread, but not from inside a callback while a line passes.
void RemoveLogCallback(const Ref<LogCallback>& callback);

} // namespace ostrum
