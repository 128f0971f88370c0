#pragma once

#include "ostrum/base/Log.h"
#include "ostrum/base/Mutex.h"
#include "ostrum/base/NestCount.h"
#include "ostrum/base/Status.h"
#include "ostrum/containers/Queue.h"
#include "ostrum/log/LogCallback.h"
#include "ostrum/text/String.h"

#include <cstdint>
#include <cstdio>

namespace ostrum
{

/// The file sink of the log. Lines at or below its level go, behind the same prefix as on the console, into a file
/// named from a pattern of time tokens (TimeFields::ExpandTokens; "%f.log" when the pattern is empty, which lies in
/// the working folder). A file that reaches the size limit is closed and the next one opened at once; closed files can
/// be compressed to gzip (the plain file is deleted only once its copy is complete), and only the newest ones are
/// kept when a file count is set.
///
/// Names never repeat within a process: when the pattern gives the same name as for the previous file (two files
/// within the resolution of its tokens), a running number goes before the name's extension ("_1", "_2"). The first
/// file of a name is created empty, replacing a file of that name left by an earlier process.
///
/// A file that cannot be created turns the sink off for good, with one error line; the other sinks still get every
/// line. The sink's own lines ("Created Log file", "Closing Log file" and its errors) go through the log like any
/// other, to this file too when the level admits them, but never start a rotation.
///
/// The level starts at None: no file exists until it is raised. The settings may be changed on any thread at any time;
/// a changed pattern or compression applies from the next file on. Lines arrive under the log's lock; the sink also
/// keeps a lock of its own for its settings, taken after the log's.
class DefaultFileLogger : public LogCallback
{
public:
    static constexpr uint32_t kNoLimit = UINT32_MAX;

    DefaultFileLogger() = default;

    /// Closes the open file as CloseLogFile does. Only a logger that the log no longer holds can be destroyed.
    ~DefaultFileLogger() override;

    void SetLogLevel(LogLevel level);
    LogLevel GetLogLevel() const;

    /// "Out of Memory" when the pattern cannot be stored; the old one stays.
    [[nodiscard]] status_t SetFileNamePattern(const char* pattern);

    /// A file is closed when its size reaches `maxBytes`; kNoLimit for none.
    void SetMaxFileSize(uint32_t maxBytes);

    /// When a file is created, the oldest closed files are deleted until fewer than `maxFiles` closed ones remain;
    /// kNoLimit keeps every file and tracks none.
    void SetMaxNumFiles(uint32_t maxFiles);

    void SetCompressionEnabled(bool compress);

    /// The name of the open file, or empty.
    String GetActiveFileName() const;

    /// Closes the open file now (compressing and recording it); the next admitted line opens a new one. Any thread,
    /// but not from inside a log callback: it goes through the log's flush, which flushes every log callback.
    void CloseLogFile();

    /// Closes the open file as CloseLogFile does, and opens none again. For the end of the process.
    void Shutdown();

    void Log(const LogRecord& record) override;

    /// Flushes the file; performs a close that was asked for.
    void Flush() override;

protected:
    /// A line for the top of each new file, written with a line end after it; empty for none, as here.
    virtual String GetNewFileHeaderLine(const LogRecord& record) const;

private:
    /// Success when a file is open afterwards, else "I/O Error".
    status_t EnsureLogFileCreated(const LogRecord& record);
    String NextFileName(const LogRecord& record);
    void DeleteOldFiles();
    void WriteRecord(const LogRecord& record);
    void Write(const char* text, size_t length);
    void ApplySizeRule(const LogRecord& record);
    void CloseFile();
    String CompressClosedFile(const String& name);

    Mutex mLock;
    LogLevel mLevel = LogLevel::None;
    String mPattern;
    uint32_t mMaxFileSize = kNoLimit;
    uint32_t mMaxNumFiles = kNoLimit;
    bool mCompress = false;

    String mActiveName;
    std::FILE* mFile = nullptr;
    bool mOpenFailed = false;
    bool mShutDown = false;
    bool mCloseRequested = false;
    Queue<String> mOldNames; ///< closed files, oldest first
    String mLastPatternName; ///< what the pattern gave for the previous file
    uint32_t mNumRepeats = 0;
    NestCount mOwnLines; ///< raised while the sink writes lines of its own
};

/// The file sink of this process, given to the log when first asked for. Its file is closed at unload. Its level
/// counts in GetHighestLogLevel; that of any other file logger, like that of any log callback, does not.
DefaultFileLogger& GetFileLogger();

namespace log_detail
{
/// Tells the log the level of the process's file sink.
void SetFileSinkLevel(LogLevel level);
} // namespace log_detail

} // namespace ostrum
