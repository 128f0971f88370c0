#pragma once

#include "ostrum/log/LogCallback.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace ostrum::testing
{

/// What a callback was given, with the text formatted.
struct RecordedLine
{
    LogLevel severity;
    std::string sourceFile;
    std::string sourceFunction;
    int32_t sourceLine;
    std::string text;
};

/// Formats every record it is given while recording is on. Registered callbacks stay for the whole test program, so
/// each test switches recording on for itself. It reads the arguments themselves, not a copy, as a careless sink
/// would, so that a log that handed one list to several sinks would show garbage in the next one.
class LogRecorder : public LogCallback
{
public:
    void Log(const LogRecord& record) override
    {
        const std::lock_guard lock(mMutex);
        if (!mRecording)
            return;
        char text[4096];
        if (record.arguments)
            std::vsnprintf(text, sizeof text, record.text, *record.arguments);
        mLines.push_back({record.severity, record.sourceFile, record.sourceFunction, record.sourceLine,
                          record.arguments ? text : record.text});
    }

    void Start()
    {
        const std::lock_guard lock(mMutex);
        mLines.clear();
        mRecording = true;
    }

    std::vector<RecordedLine> Stop()
    {
        const std::lock_guard lock(mMutex);
        mRecording = false;
        return std::move(mLines);
    }

private:
    std::mutex mMutex;
    bool mRecording = false;
    std::vector<RecordedLine> mLines;
};

} // namespace ostrum::testing
