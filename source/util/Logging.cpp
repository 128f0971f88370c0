/*
 * Builds the module's spdlog default logger and routes the ostrum libraries' log lines into it.
 * The first call of LoggingSetup::instance does the setup in a fixed order, and trouble met before
 * the logger exists is kept and reported once it does. Plug-in instances then register and
 * unregister in pairs; their count, guarded by mFlusherLock, starts and stops the periodic flush.
 * SpdLogCallback forwards library records until it is detached. The line pattern passes through
 * makePatternFormatter, which gives spdlog custom flags for the paddings that are wider than it
 * supports.
 */
#include "util/Logging.h"

#include "ostrum/base/Log.h"
#include "ostrum/text/Numbers.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>
#if JUCE_WINDOWS
#include <spdlog/sinks/msvc_sink.h>
#endif

#include <algorithm>
#include <chrono>
#include <exception>
#include <memory>
#include <string_view>
#include <vector>

namespace
{

// The current file plus ten old ones of 5 MiB each bound the log at about 55 MiB on disk.
constexpr size_t kMaxFileBytes = 5 * 1024 * 1024;
constexpr size_t kNumOldFiles = 10;
constexpr const char* kPattern = "%Y-%m-%d %T.%f%z tid=%t [%=L] %-100v (%s:%#)";
constexpr const char* kLineEnd = "\r\n";
constexpr auto kFlushInterval = std::chrono::seconds(1);
constexpr const char* kObsoleteFolderName = "Corvane";

juce::File applicationDataFolder()
{
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory);
}

// With SPDLOG_WCHAR_FILENAMES spdlog takes wide file names, so the UTF-8 path is converted; a path
// with non-ASCII characters would otherwise name the wrong file on Windows.
spdlog::filename_t toFileName(const std::string& utf8Path)
{
#if defined(SPDLOG_WCHAR_FILENAMES)
    return juce::String::fromUTF8(utf8Path.c_str()).toWideCharPointer();
#else
    return utf8Path;
#endif
}

// Debug and Trace have no case of their own because LogLine drops them before it calls this.
spdlog::level::level_enum toSpdLevel(ostrum::LogLevel level)
{
    switch (level)
    {
        case ostrum::LogLevel::Critical: return spdlog::level::critical;
        case ostrum::LogLevel::Error: return spdlog::level::err;
        case ostrum::LogLevel::Warning: return spdlog::level::warn;
        case ostrum::LogLevel::Info: return spdlog::level::info;
        default: return spdlog::level::off;
    }
}

std::string yesNo(bool value)
{
    return value ? "true" : "false";
}

/// The logging library pads a flag to at most this many characters, whatever width its pattern asks for.
constexpr size_t kLibraryPaddingLimit = 64;

/// The flags whose text the library pads. It writes those of `kUnpaddedFlags`, and a character that names no flag
/// ("%" and the character), unpadded.
constexpr std::string_view kPaddedFlags = "nlLtvaAbhBcCYDxmdHIMSeEfFprRTXzP@sg#!uioO";
constexpr std::string_view kUnpaddedFlags = "%+^$";

/// The flag characters that stand in for wider paddings: characters that no pattern of ours contains.
constexpr char kFirstWideFlag = '\x01';
// The range 1 to 31 allows 31 wide flags in one pattern; further ones go to the library unchanged
// and get its limit of 64.
constexpr char kLastWideFlag = '\x1f';

/// One flag padded wider than the library pads: the flag's text, from a formatter of the flag alone, padded and cut
/// as the library pads and cuts.
class WidePaddedFlag final : public spdlog::custom_flag_formatter
{
public:
    // The inner formatter is given an empty line end, since its text lands in the middle of a
    // line.
    WidePaddedFlag(char flag, spdlog::details::padding_info padding, spdlog::pattern_time_type time)
        : mFlag(flag), mPadding(padding), mTime(time), mUnpadded(std::string{'%', flag}, time, std::string())
    {
    }

    // The tm argument is not needed: the inner formatter derives the time from the message itself,
    // in the zone given by mTime.
    void format(const spdlog::details::log_msg& message, const std::tm& /*time*/, spdlog::memory_buf_t& dest) override
    {
        using Side = spdlog::details::padding_info::pad_side;
        spdlog::memory_buf_t text;
        mUnpadded.format(message, text);
        const size_t width = mPadding.width_;
        // For "%-100v" a text of 30 characters leaves a room of 70, all of it appended after the
        // text. An uncut text of 130 is written whole: the min in the next line makes the room 0
        // where a plain subtraction would wrap around. Centring an odd room of 5 puts 2 spaces
        // before and 3 after.
        const size_t length = mPadding.truncate_ ? std::min(text.size(), width) : text.size();
        const size_t room = width - std::min(length, width);
        const size_t before = mPadding.side_ == Side::left ? room : mPadding.side_ == Side::center ? room / 2 : 0;
        appendSpaces(dest, before);
        dest.append(text.data(), text.data() + length);
        appendSpaces(dest, room - before);
    }

    // spdlog clones custom flags when it compiles a pattern and again when a formatter is copied
    // for another sink. Each clone builds its own inner formatter from the three stored values.
    std::unique_ptr<spdlog::custom_flag_formatter> clone() const override
    {
        return std::make_unique<WidePaddedFlag>(mFlag, mPadding, mTime);
    }

private:
    static void appendSpaces(spdlog::memory_buf_t& dest, size_t count)
    {
        for (size_t i = 0; i < count; ++i)
            dest.push_back(' ');
    }

    char mFlag;
    // Kept apart from the base class's padding, which spdlog sets from the rewritten pattern,
    // where the width no longer appears.
    spdlog::details::padding_info mPadding;
    spdlog::pattern_time_type mTime;
    spdlog::pattern_formatter mUnpadded;
};

} // namespace

// LogLine holds the same lock while it writes, so once this returns no library line is being
// written and later ones are dropped.
void SpdLogCallback::detach()
{
    std::lock_guard lock(mLock);
    mAttached = false;
}

void SpdLogCallback::LogLine(const ostrum::LogRecord& record)
{
    if (record.severity == ostrum::LogLevel::Debug || record.severity == ostrum::LogLevel::Trace)
        return;

    std::lock_guard lock(mLock);
    if (!mAttached)
        return;
    // A negative line number becomes 0, which spdlog treats as having no source location.
    const spdlog::source_loc where{record.sourceFile, std::max(record.sourceLine, 0), record.sourceFunction};
    // The line is the argument, never the format: library lines contain braces.
    spdlog::default_logger_raw()->log(where, toSpdLevel(record.severity), "{}", record.text);
}

// The static is built by the first caller, and C++ makes concurrent first callers wait until it is
// complete.
LoggingSetup& LoggingSetup::instance()
{
    static LoggingSetup setup;
    return setup;
}

// The results of the clean-up and of adding the callback are only remembered at first, because a
// warning logged before createLogger would miss the log file.
LoggingSetup::LoggingSetup() : mOstrumCallback(new SpdLogCallback)
{
    doMaintenance();
    const bool callbackAdded = ostrum::AddLogCallback(mOstrumCallback).IsSuccess();
    ostrum::SetConsoleLogLevel(ostrum::LogLevel::None);
    createLogger();

    if (!mMaintenanceWarning.empty())
        SPDLOG_WARN("Failed to remove old logfolder {}", mMaintenanceWarning);
    if (!callbackAdded)
        SPDLOG_WARN("The libraries' log lines cannot be routed into this log");
    logBanner();
}

// The libraries' log is never destroyed, so a callback left in it would be lost with every unload of the module.
LoggingSetup::~LoggingSetup()
{
    // Detaching comes first, so the callback is already closed to new lines while it is being
    // removed.
    mOstrumCallback->detach();
    ostrum::RemoveLogCallback(mOstrumCallback);
}

void LoggingSetup::registerPluginInstance()
{
    // The lock covers the count and the flusher together. Otherwise a last instance leaving while
    // a new one arrives could stop the flusher that the new one has just started.
    std::lock_guard lock(mFlusherLock);
    const int32_t count = ++mInstanceCount;
    if (count == 1)
        spdlog::flush_every(kFlushInterval);
    SPDLOG_INFO("Added plugin instance (now {} total)", count);
}

void LoggingSetup::unregisterPluginInstance()
{
    std::lock_guard lock(mFlusherLock);
    const int32_t count = --mInstanceCount;
    SPDLOG_INFO("Removed plugin instance ({} left)", count);
    if (count == 0)
    {
        // An interval of zero replaces the flusher with one that has no thread, joining the old one here, on an
        // instance's thread, rather than in a static destructor while the module unloads.
        spdlog::flush_every(std::chrono::seconds(0));
        // With the flusher gone, lines below error level could stay in the buffer, so they are
        // written out now.
        spdlog::default_logger_raw()->flush();
    }
}

void LoggingSetup::doMaintenance()
{
    // A missing folder counts as success. The false argument keeps the deletion from following
    // symbolic links, so only the links themselves are removed. On failure the path is stored, and
    // a non-empty path is what triggers the constructor's warning.
    const juce::File obsolete = applicationDataFolder().getChildFile(kObsoleteFolderName);
    if (obsolete.exists() && !obsolete.deleteRecursively(false))
        mMaintenanceWarning = obsolete.getFullPathName().toStdString();
}

void LoggingSetup::createLogger()
{
    const std::string folder =
        fmt::format("{}/{}/{}", applicationDataFolder().getFullPathName().toStdString(), kMakerName, kProductName);
    (void)juce::File(juce::String::fromUTF8(folder.c_str())).createDirectory(); // the file sink finds out
    mLogFilePath = fmt::format("{}/{}.log", folder, kProductName);

    std::vector<spdlog::sink_ptr> sinks;
#if JUCE_WINDOWS
    sinks.push_back(std::make_shared<spdlog::sinks::msvc_sink_mt>());
#endif
    std::string fileProblem;
    try
    {
        // The last argument turns off rotation on opening, so a new session appends to the
        // existing file. The sink throws when it cannot open the file; the other sinks are then
        // used without it.
        sinks.push_back(std::make_shared<spdlog::sinks::rotating_file_sink_mt>(toFileName(mLogFilePath), kMaxFileBytes,
                                                                               kNumOldFiles, false));
    }
    catch (const std::exception& problem)
    {
        fileProblem = problem.what();
    }
    sinks.push_back(std::make_shared<spdlog::sinks::stdout_color_sink_mt>());

    auto logger = std::make_shared<spdlog::logger>("default", sinks.begin(), sinks.end());
    // Errors reach the disk at once; lesser lines wait for the periodic flush, about a second.
    logger->flush_on(spdlog::level::err);
    spdlog::set_default_logger(std::move(logger));
    // This must follow set_default_logger: spdlog applies a formatter to the loggers registered at
    // that moment, so one set earlier would not reach this logger.
    spdlog::set_formatter(Logging::makeLineFormatter());
    spdlog::set_level(spdlog::level::trace);

    if (!fileProblem.empty())
        SPDLOG_WARN("The log file {} cannot be written, logging goes on without it: {}", mLogFilePath, fileProblem);
}

void LoggingSetup::logBanner()
{
    SPDLOG_INFO(" ========== STARTING NEW LOG ========== ");
    SPDLOG_INFO("Logging to: ({})", mLogFilePath);
    SPDLOG_INFO("Plugin version: {}", "v" AMBIT_PLUGIN_VERSION);
    Logging::logBasicSystemInformation();
    SPDLOG_INFO("Running from: {} ({})", juce::PluginHostType().getHostDescription(),
                juce::File::getSpecialLocation(juce::File::hostApplicationPath).getFullPathName().toStdString());
    SPDLOG_INFO("Tracy disabled");
}

namespace Logging
{

// Each block is put together first and logged as one record, so that it carries a single prefix
// and lines from other threads cannot fall between its rows.
void logBasicSystemInformation()
{
    using juce::SystemStats;
    const std::string user = fmt::format("User information: {}"
                                         "  Region:           {}{}"
                                         "  Language:         {}{}"
                                         "  Display language: {}{}",
                                         kLineEnd, SystemStats::getUserRegion().toStdString(), kLineEnd,
                                         SystemStats::getUserLanguage().toStdString(), kLineEnd,
                                         SystemStats::getDisplayLanguage().toStdString(), kLineEnd);
    SPDLOG_INFO("{}", user);

    // After the heading's line end, every row takes two arguments, its value and a line end; a new
    // row needs both, in the same order as the text.
    const std::string system = fmt::format(
        "System information:    {}"
        "  OS:                  {}{}"
        "  Device:              {}{}"
        "  Device manufacturer: {}{}"
        "  CPU logical cores:   {}{}"
        "  CPU physical cores:  {}{}"
        "  Memory size:         {}MB{}"
        "  CPU Vendor:          {}{}"
        "  CPU Model:           {}{}"
        "  CPU Speed:           {}MHz{}"
        "  JUCE Version:        {}{}"
        "  64bit (OS):          {}{}",
        kLineEnd, SystemStats::getOperatingSystemName().toStdString(), kLineEnd,
        SystemStats::getDeviceDescription().toStdString(), kLineEnd, SystemStats::getDeviceManufacturer().toStdString(),
        kLineEnd, SystemStats::getNumCpus(), kLineEnd, SystemStats::getNumPhysicalCpus(), kLineEnd,
        SystemStats::getMemorySizeInMegabytes(), kLineEnd, SystemStats::getCpuVendor().toStdString(), kLineEnd,
        SystemStats::getCpuModel().toStdString(), kLineEnd, SystemStats::getCpuSpeedInMegahertz(), kLineEnd,
        SystemStats::getJUCEVersion().toStdString(), kLineEnd, yesNo(SystemStats::isOperatingSystem64Bit()), kLineEnd);
    SPDLOG_INFO("{}", system);
}

// In kPattern only "%-100v" exceeds the library's padding limit and becomes a custom flag; the
// rest is passed on as written.
std::unique_ptr<spdlog::formatter> makeLineFormatter()
{
    return makePatternFormatter(kPattern, spdlog::pattern_time_type::local, kLineEnd);
}

// Rewrites the pattern for spdlog: plain text and ordinary flags are copied, while each flag
// padded beyond 64 is replaced by "%" and a control character that is bound to a WidePaddedFlag.
std::unique_ptr<spdlog::formatter> makePatternFormatter(const std::string& pattern, spdlog::pattern_time_type time,
                                                        const std::string& lineEnd)
{
    using Side = spdlog::details::padding_info::pad_side;
    spdlog::pattern_formatter::custom_flags wideFlags;
    char nextWideFlag = kFirstWideFlag;
    std::string libraryPattern;
    for (size_t at = 0; at < pattern.size(); ++at)
    {
        if (pattern[at] != '%')
        {
            libraryPattern += pattern[at];
            continue;
        }
        // A flag is read as the library reads it: "%", "-" (pad on the right) or "=" (centre), the width, "!" (cut),
        // the flag's character.
        const size_t start = at++;
        auto side = Side::left;
        if (at < pattern.size() && (pattern[at] == '-' || pattern[at] == '='))
            side = pattern[at++] == '-' ? Side::right : Side::center;
        const size_t digits = at;
        while (at < pattern.size() && pattern[at] >= '0' && pattern[at] <= '9')
            ++at;
        const bool padded = at > digits;
        // Without digits this value goes unused, because padded is then false.
        const auto width =
            static_cast<size_t>(ostrum::ParseInt32(std::string_view(pattern).substr(digits, at - digits)));
        bool cut = padded && at < pattern.size() && pattern[at] == '!';
        if (cut)
            ++at;

        const bool wide =
            padded && width > kLibraryPaddingLimit && at < pattern.size() && nextWideFlag <= kLastWideFlag;
        // The library reads "%10!]" as the function's name padded uncut, then "]".
        if (wide && cut && kPaddedFlags.find(pattern[at]) == std::string_view::npos &&
            kUnpaddedFlags.find(pattern[at]) == std::string_view::npos)
        {
            // Stepping back makes "!" itself the flag: "%100!]" gives the function's name padded
            // to 100, and the next round copies "]" as plain text.
            cut = false;
            --at;
        }
        if (!wide || kPaddedFlags.find(pattern[at]) == std::string_view::npos)
        {
            // A pattern that ends inside a flag makes this count one too long; append shortens it
            // to the characters that are there.
            libraryPattern.append(pattern, start, at + 1 - start);
            continue;
        }
        wideFlags[nextWideFlag] =
            std::make_unique<WidePaddedFlag>(pattern[at], spdlog::details::padding_info(width, side, cut), time);
        libraryPattern += '%';
        // The increment comes last, so the character written here is the key under which the
        // formatter was just stored.
        libraryPattern += nextWideFlag++;
    }
    return std::make_unique<spdlog::pattern_formatter>(libraryPattern, time, lineEnd, std::move(wideFlags));
}

} // namespace Logging
