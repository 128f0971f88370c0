#pragma once

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace support
{

/// While it lives, the logging library's default logger writes only the text of each line, with its level name in
/// front ("warning: Touch for channel 3 over released!"), into a buffer that the test reads. One at a time.
class SpdLogCapture
{
public:
    SpdLogCapture() : mPrevious(spdlog::default_logger()) { Clear(); }

    ~SpdLogCapture() { spdlog::set_default_logger(mPrevious); }

    SpdLogCapture(const SpdLogCapture&) = delete;
    SpdLogCapture& operator=(const SpdLogCapture&) = delete;

    /// Every line since the capture began (or since Clear), oldest first.
    std::vector<std::string> Lines() const { return mSink->last_formatted(); }

    /// How many lines are exactly `line`.
    size_t Count(const std::string& line) const
    {
        const auto lines = Lines();
        return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
    }

    /// Starts a new buffer.
    void Clear()
    {
        mSink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(kCapacity);
        auto logger = std::make_shared<spdlog::logger>("capture", mSink);
        logger->set_formatter(
            std::make_unique<spdlog::pattern_formatter>("%l: %v", spdlog::pattern_time_type::utc, std::string()));
        logger->set_level(spdlog::level::trace);
        spdlog::set_default_logger(std::move(logger));
    }

private:
    static constexpr size_t kCapacity = 4096;

    std::shared_ptr<spdlog::logger> mPrevious;
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> mSink;
};

} // namespace support
