#pragma once

#include "ostrum/log/LogCallback.h"

#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace support
{

/// Collects the whole lines that the log hands on between Start and Stop. Register it with ostrum::AddLogCallback;
/// any thread may log while it records.
class LogLineCollector : public ostrum::LogLineCallback
{
public:
    /// Records the lines of `level` and the more severe levels.
    void Start(ostrum::LogLevel level = ostrum::LogLevel::Trace)
    {
        const std::lock_guard lock(mMutex);
        mLines.clear();
        mLevel = level;
        mRecording = true;
    }

    /// The lines since Start, each without its line end.
    std::vector<std::string> Stop()
    {
        const std::lock_guard lock(mMutex);
        mRecording = false;
        return std::move(mLines);
    }

protected:
    void LogLine(const ostrum::LogRecord& record) override
    {
        const std::lock_guard lock(mMutex);
        if (mRecording && record.severity <= mLevel)
            mLines.emplace_back(record.text);
    }

private:
    std::mutex mMutex;
    bool mRecording = false;
    ostrum::LogLevel mLevel = ostrum::LogLevel::Trace;
    std::vector<std::string> mLines;
};

} // namespace support
