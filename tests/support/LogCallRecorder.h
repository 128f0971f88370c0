#pragma once

#include "ostrum/log/LogCallback.h"
#include "ostrum/text/FormatText.h"

#include <cstdarg>
#include <string>
#include <vector>

namespace support
{

/// Keeps the formatted text of each call to the log while recording is set, line end included, one
/// entry per call. Register it with ostrum::AddLogCallback. Only the thread that sets recording may log.
class LogCallRecorder : public ostrum::LogCallback
{
public:
    void Log(const ostrum::LogRecord& record) override
    {
        if (!recording)
            return;
        char text[512];
        va_list copy;
        va_copy(copy, *record.arguments);
        ostrum::FormatTextV(text, record.text, copy);
        va_end(copy);
        lines.emplace_back(text);
    }

    bool recording = false;
    std::vector<std::string> lines;
};

} // namespace support
