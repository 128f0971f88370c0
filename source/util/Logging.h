#pragma once

#include "ostrum/containers/Ref.h"
#include "ostrum/log/LogCallback.h"

#include <spdlog/common.h>
#include <spdlog/formatter.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

/// The plug-in's log: one rotating file in the user's application-data folder, the debugger output (Windows) and a
/// coloured console, behind the logging library's default logger "default". Plug-in code logs with the library's
/// SPDLOG_* macros, which pass source file, line and function; the libraries' own leveled log is routed into the
/// same logger (debug and trace lines dropped).
///
/// One LoggingSetup per loaded module, made by the first instance of the plug-in and destroyed when the module
/// unloads. Building it never fails: a log folder that cannot be written only loses the file, and the other sinks
/// carry on. The library's once-a-second flusher thread runs while at least one instance is registered, so that no
/// thread is left to be joined while the module unloads.
///
/// Threads: any. Registration runs in the constructors and destructors of plug-in instances.

/// Hands the libraries' log lines of levels critical to info to the default logger, with their source file,
/// function and line. The logger's owner removes it from the libraries' log when the module unloads; once `detach`
/// has run, lines that still reach it go nowhere.
class SpdLogCallback : public ostrum::LogLineCallback
{
public:
    void detach();

protected:
    void LogLine(const ostrum::LogRecord& record) override;

private:
    std::mutex mLock; ///< the libraries call under a lock of their own; this one only orders lines against detach
    bool mAttached = true;
};

class LoggingSetup
{
public:
    static constexpr const char* kMakerName = "Corvane Laboratories, Inc";
    static constexpr const char* kProductName = "Tessaron Ambit Plugin";

    /// The set-up of this module, made on first use.
    static LoggingSetup& instance();

    LoggingSetup(const LoggingSetup&) = delete;
    LoggingSetup& operator=(const LoggingSetup&) = delete;

    void registerPluginInstance();
    void unregisterPluginInstance();

    /// The file the log is written to, whether or not it could be opened.
    const std::string& logFilePath() const { return mLogFilePath; }

private:
    LoggingSetup();
    ~LoggingSetup();

    /// Removes the folder that older versions logged to.
    void doMaintenance();
    void createLogger();
    void logBanner();

    std::atomic<int32_t> mInstanceCount{0};
    std::mutex mFlusherLock; ///< keeps the flusher's start and stop in the order of the counts that caused them
    ostrum::Ref<SpdLogCallback> mOstrumCallback;
    std::string mLogFilePath;
    std::string mMaintenanceWarning;
};

namespace Logging
{
/// Logs the user's and the machine's description as two info lines.
void logBasicSystemInformation();

/// The formatter of the log's lines: "%Y-%m-%d %T.%f%z tid=%t [%=L] %-100v (%s:%#)" in local time, each line
/// ending in CR LF, so that the message column is 100 characters wide.
std::unique_ptr<spdlog::formatter> makeLineFormatter();

/// A formatter of the logging library's `pattern` that pads a flag to any width the pattern asks for, as the library
/// pads up to its own limit of 64 characters ("%-100v": the message, then spaces to 100 characters; "!" cuts).
std::unique_ptr<spdlog::formatter> makePatternFormatter(const std::string& pattern, spdlog::pattern_time_type time,
                                                        const std::string& lineEnd);
} // namespace Logging
