#include "ostrum/log/LogFile.h"

#include "ostrum/base/Assert.h"
#include "ostrum/log/GzipCopy.h"
#include "ostrum/platform/StdioFiles.h"
#include "ostrum/text/FormatText.h"
#include "ostrum/text/TimeFields.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>

namespace ostrum
{
namespace
{

constexpr const char* kDefaultPattern = "%f.log";

/// The process's file sink, whose level the log counts in GetHighestLogLevel; null until it is built.
std::atomic<const DefaultFileLogger*> sProcessSink = nullptr;

/// Raised while a file sink on this thread writes a line of its own. Such lines come back to the sinks through the
/// log, on the same thread, and must not rotate a file: a line longer than the size limit would rotate for ever.
thread_local uint32_t tOwnLineDepth = 0;

class OwnLines : NotCopyable
{
public:
    OwnLines() { ++tOwnLineDepth; }
    ~OwnLines() { --tOwnLineDepth; }
};

// The function that the sink's lines name as their source: the creation or the close that they belong to.
constexpr const char* kCreatingFunction = "ostrum::DefaultFileLogger::EnsureLogFileCreated";
constexpr const char* kClosingFunction = "ostrum::DefaultFileLogger::CloseLogFile";

#define OSTRUM_LOG_OWN_LINE(function, severity, ...)                                                                   \
    do                                                                                                                 \
    {                                                                                                                  \
        const OwnLines ownLines;                                                                                       \
        ::ostrum::WriteLogLine(__FILE__, function, __LINE__, severity, __VA_ARGS__);                                   \
    } while (false)

/// Plain lines continue a line and carry no source.
bool IsPlain(const LogRecord& record)
{
    return record.sourceLine == -1 && *record.sourceFile == '\0';
}

/// `name` with "_<number>" before its extension, or at its end when it has none.
String WithRunningNumber(const String& name, uint32_t number)
{
    const std::string_view whole = name.View();
    const size_t folderEnd = whole.find_last_of("/\\");
    const size_t baseStart = folderEnd == whole.npos ? 0 : folderEnd + 1;
    size_t dot = whole.find_last_of('.');
    if (dot == whole.npos || dot <= baseStart)
        dot = whole.size();
    std::array<char, 16> suffix;
    FormatText(suffix, "_%u", number);
    const String start(name.GetCharacters(), static_cast<uint32_t>(dot));
    return start.WithAppended(suffix.data()).WithAppended(name.GetCharacters() + dot);
}

} // namespace

DefaultFileLogger::~DefaultFileLogger()
{
    const MutexGuard guard(mLock);
    CloseFile();
}

void DefaultFileLogger::SetLogLevel(LogLevel level)
{
    const MutexGuard guard(mLock);
    mLevel = level;
    if (this == sProcessSink.load())
        log_detail::SetFileSinkLevel(level);
}

LogLevel DefaultFileLogger::GetLogLevel() const
{
    const MutexGuard guard(mLock);
    return mLevel;
}

status_t DefaultFileLogger::SetFileNamePattern(const char* pattern)
{
    const MutexGuard guard(mLock);
    return mPattern.SetFromCString(pattern);
}

void DefaultFileLogger::SetMaxFileSize(uint32_t maxBytes)
{
    const MutexGuard guard(mLock);
    mMaxFileSize = maxBytes;
}

void DefaultFileLogger::SetMaxNumFiles(uint32_t maxFiles)
{
    const MutexGuard guard(mLock);
    mMaxNumFiles = maxFiles;
}

void DefaultFileLogger::SetCompressionEnabled(bool compress)
{
    const MutexGuard guard(mLock);
    mCompress = compress;
}

String DefaultFileLogger::GetActiveFileName() const
{
    const MutexGuard guard(mLock);
    return mActiveName;
}

void DefaultFileLogger::CloseLogFile()
{
    {
        const MutexGuard guard(mLock);
        mCloseRequested = true;
    }
    // The close writes lines of its own, so it must run under the log's lock, which comes before ours: the log's
    // flush takes it and hands the request to Flush. A logger that the log does not hold is closed here.
    LogFlush();
    const MutexGuard guard(mLock);
    if (mCloseRequested)
    {
        mCloseRequested = false;
        CloseFile();
    }
}

void DefaultFileLogger::Shutdown()
{
    {
        const MutexGuard guard(mLock);
        mShutDown = true;
    }
    CloseLogFile();
}

void DefaultFileLogger::Log(const LogRecord& record)
{
    const MutexGuard guard(mLock);
    if (mLevel == LogLevel::None || record.severity > mLevel || EnsureLogFileCreated(record).IsError())
        return;
    WriteRecord(record);
    std::fflush(mFile);
    ApplySizeRule(record);
}

void DefaultFileLogger::Flush()
{
    const MutexGuard guard(mLock);
    if (mFile)
        std::fflush(mFile);
    if (mCloseRequested)
    {
        mCloseRequested = false;
        CloseFile();
    }
}

String DefaultFileLogger::GetNewFileHeaderLine(const LogRecord&) const
{
    return String();
}

status_t DefaultFileLogger::EnsureLogFileCreated(const LogRecord& record)
{
    if (mFile)
        return kSuccess;
    if (mOpenFailed || mShutDown)
        return kIOError;
    const String name = NextFileName(record);
    if (name.IsEmpty())
        return kIOError; // out of memory, warned already; a later line tries again
    mFile = std::fopen(name.GetCharacters(), "w");
    if (!mFile)
    {
        const status_t why = StatusFromErrno();
        mOpenFailed = true;
        OSTRUM_LOG_OWN_LINE(kCreatingFunction, LogLevel::Error,
                            "Failed to open Log file [%s], logging to file is now disabled. [%s]\n",
                            name.GetCharacters(), why.Describe());
        return kIOError;
    }
    mActiveName = name;
    OSTRUM_LOG_OWN_LINE(kCreatingFunction, LogLevel::Debug, "Created Log file [%s]\n", mActiveName.GetCharacters());
    DeleteOldFiles();
    if (const String header = GetNewFileHeaderLine(record); !header.IsEmpty())
    {
        Write(header.GetCharacters(), header.Length());
        Write("\n", 1);
    }
    return mFile ? kSuccess : kIOError;
}

String DefaultFileLogger::NextFileName(const LogRecord& record)
{
    TimeFields fields;
    if (record.when < 0 || MicrosToTimeFields(static_cast<uint64_t>(record.when) * 1000000, false, fields).IsError())
        fields = TimeFields{.year = 0, .weekday = 0};
    String expanded = fields.ExpandTokens(mPattern.IsEmpty() ? String(kDefaultPattern) : mPattern);
    if (expanded.IsEmpty())
        return expanded;
    if (expanded == mLastPatternName)
        return WithRunningNumber(expanded, ++mNumRepeats);
    mLastPatternName = expanded;
    mNumRepeats = 0;
    return expanded;
}

void DefaultFileLogger::DeleteOldFiles()
{
    if (mMaxNumFiles == kNoLimit)
        return;
    while (mOldNames.HasItems() && mOldNames.GetNumItems() >= mMaxNumFiles)
    {
        const String& oldest = mOldNames[0];
        if (std::remove(oldest.GetCharacters()) == 0)
            OSTRUM_LOG_OWN_LINE(kCreatingFunction, LogLevel::Debug, "Deleted old Log file [%s]\n",
                                oldest.GetCharacters());
        else if (errno != ENOENT)
        {
            const status_t why = StatusFromErrno();
            OSTRUM_LOG_OWN_LINE(kCreatingFunction, LogLevel::Error, "Error [%s] deleting old Log file [%s]\n",
                                why.Describe(), oldest.GetCharacters());
        }
        (void)mOldNames.RemoveFirst();
    }
}

void DefaultFileLogger::WriteRecord(const LogRecord& record)
{
    if (!IsPlain(record))
    {
        std::array<char, kLogLinePrefixBytes> prefix;
        Write(prefix.data(), FormatLogLinePrefix(record, prefix));
    }
    if (!record.arguments)
    {
        Write(record.text, std::strlen(record.text));
        return;
    }
    std::array<char, 1024> stackText;
    va_list arguments;
    va_copy(arguments, *record.arguments);
    const size_t length = FormatTextV(stackText, record.text, arguments);
    if (length < stackText.size())
        Write(stackText.data(), length);
    else if (const std::unique_ptr<char[]> heapText(new (std::nothrow) char[length + 1]); heapText)
    {
        FormatTextV(std::span(heapText.get(), length + 1), record.text, arguments);
        Write(heapText.get(), length);
    }
    else
        Write(stackText.data(), stackText.size() - 1); // better cut than lost
    va_end(arguments);
}

void DefaultFileLogger::Write(const char* text, size_t length)
{
    if (mFile)
        (void)std::fwrite(text, 1, length, mFile);
}

void DefaultFileLogger::ApplySizeRule(const LogRecord& record)
{
    if (mMaxFileSize == kNoLimit || tOwnLineDepth > 0 || !mFile)
        return;
    // The position, not the bytes handed over: a text file on Windows stores each line end as two bytes. A position
    // that cannot be read counts as the limit reached.
    const int64_t position = platform::TellFile(mFile);
    if (position >= 0 && static_cast<uint64_t>(position) < mMaxFileSize)
        return;
    CloseFile();
    (void)EnsureLogFileCreated(record);
}

void DefaultFileLogger::CloseFile()
{
    if (!mFile)
        return;
    OSTRUM_LOG_OWN_LINE(kClosingFunction, LogLevel::Debug, "Closing Log file [%s]\n", mActiveName.GetCharacters());
    String name;
    name.SwapContents(mActiveName);
    std::fclose(mFile);
    mFile = nullptr;
    if (mCompress)
        name = CompressClosedFile(name);
    if (mMaxNumFiles != kNoLimit && !mOldNames.Contains(name))
        (void)mOldNames.Append(name); // a list that cannot grow has warned, and the file is kept for good
}

String DefaultFileLogger::CompressClosedFile(const String& name)
{
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(name.GetCharacters(), "rb"), &std::fclose);
    if (!in)
    {
        const status_t why = StatusFromErrno();
        OSTRUM_LOG_OWN_LINE(kClosingFunction, LogLevel::Error, "Could not reopen Log file [%s] to compress it! [%s]\n",
                            name.GetCharacters(), why.Describe());
        return name;
    }
    String gzName = name.WithAppended(".gz");
    if (gzName.IsEmpty())
        return name; // out of memory, warned already
    switch (CopyToGzipFile(in.get(), gzName.GetCharacters()))
    {
        case GzipCopyResult::kCouldNotOpen:
        {
            const status_t why = StatusFromErrno();
            OSTRUM_LOG_OWN_LINE(kClosingFunction, LogLevel::Error, "Could not open compressed Log file [%s]! [%s]\n",
                                gzName.GetCharacters(), why.Describe());
            return name;
        }
        case GzipCopyResult::kFailed:
            if (std::remove(gzName.GetCharacters()) != 0)
            {
                const status_t why = StatusFromErrno();
                OSTRUM_LOG_OWN_LINE(kClosingFunction, LogLevel::Error,
                                    "Error deleting gzip'd log file [%s] after compression failed! [%s]\n",
                                    gzName.GetCharacters(), why.Describe());
            }
            return name;
        case GzipCopyResult::kDone: break;
    }
    std::fclose(in.release());
    if (std::remove(name.GetCharacters()) != 0)
    {
        const status_t why = StatusFromErrno();
        OSTRUM_LOG_OWN_LINE(kClosingFunction, LogLevel::Error,
                            "Error deleting log file [%s] after compressing it to [%s] [%s]!\n", name.GetCharacters(),
                            gzName.GetCharacters(), why.Describe());
    }
    return gzName;
}

namespace
{

/// Holds the process's file sink and closes its file at unload; the log keeps the sink itself alive.
class ProcessFileLogger : NotCopyable
{
public:
    ProcessFileLogger() : mLogger(new DefaultFileLogger)
    {
        sProcessSink = mLogger.GetItemPointer();
        if (AddLogCallback(mLogger).IsError())
            OSTRUM_LOG(LogLevel::Error, "The log file sink could not be added to the log\n");
    }

    ~ProcessFileLogger() { mLogger->Shutdown(); }

    DefaultFileLogger& Get() { return *mLogger; }

private:
    Ref<DefaultFileLogger> mLogger;
};

} // namespace

DefaultFileLogger& GetFileLogger()
{
    static ProcessFileLogger logger;
    return logger.Get();
}

} // namespace ostrum
