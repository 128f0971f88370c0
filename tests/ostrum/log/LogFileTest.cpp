#include "ostrum/log/LogFile.h"
#include "ostrum/base/Log.h"
#include "ostrum/log/GzipCopy.h"

#include "../files/ScratchFolder.h"
#include "LogRecorder.h"
#include "support/StatusMatchers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <zlib.h>

namespace ostrum
{
namespace
{

using ::testing::IsEmpty;
using testing::ScratchFolder;
using ::testing::SizeIs;

constexpr int64_t kWhen = 1634216707; // 2021-10-14 13:05:07 UTC

std::string LocalTimeText(int64_t when, const char* format)
{
    const std::time_t moment = static_cast<std::time_t>(when);
    char text[64];
    std::strftime(text, sizeof text, format, std::localtime(&moment));
    return text;
}

std::string ReadPlain(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

/// The whole content of a gzip file, read back with zlib; fails the test when the file is not a complete one.
std::string ReadGzip(const std::filesystem::path& path)
{
    const gzFile in = gzopen(path.string().c_str(), "rb");
    EXPECT_NE(in, nullptr) << path;
    if (!in)
        return {};
    std::string content;
    char buffer[4096];
    int numRead = 0;
    while ((numRead = gzread(in, buffer, sizeof buffer)) > 0)
        content.append(buffer, static_cast<size_t>(numRead));
    EXPECT_EQ(numRead, 0) << path;
    EXPECT_EQ(gzclose(in), Z_OK) << path;
    return content;
}

/// Log files are text files: on Windows their lines end with CR LF.
std::string WithPlainLineEnds(std::string text)
{
    for (size_t at = text.find("\r\n"); at != text.npos; at = text.find("\r\n", at))
        text.erase(at, 1);
    return text;
}

/// The files in a folder by name, with their content (a gzip file's inflated) and plain line ends.
std::map<std::string, std::string> ReadFolder(const ScratchFolder& scratch)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(scratch.Path()))
    {
        const std::string name = entry.path().filename().string();
        files[name] = WithPlainLineEnds(name.ends_with(".gz") ? ReadGzip(entry.path()) : ReadPlain(entry.path()));
    }
    return files;
}

std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

LogRecord RecordAt(int64_t when, const char* text)
{
    return LogRecord{when, LogLevel::Info, "src/log/Thing.cpp", "Function", 7, text, nullptr};
}

TEST(LogFile, NamesFilesByTimeNumbersRepeatsAndKeepsTheNewest)
{
    const std::string stem = LocalTimeText(kWhen, "%Y-%m-%d_%Hh%Mm%S");
    const std::string prefix = LocalTimeText(kWhen, "[I %m/%d %H:%M:%S] [Thing.cpp:7] ");
    const std::string line = std::string(60, 'x') + "\n";
    const std::string whole = prefix + line; // over 60 bytes: two make a file of 100 bytes or more
    struct Case
    {
        const char* what;
        uint32_t maxFileSize;
        bool compress;
        uint32_t maxNumFiles;
        std::map<std::string, std::string> files;
    };
    const Case cases[] = {
        {"two lines to a file",
         100,
         false,
         DefaultFileLogger::kNoLimit,
         {{stem + ".log", whole + whole}, {stem + "_1.log", whole + whole}, {stem + "_2.log", whole}}},
        {"compressed",
         100,
         true,
         DefaultFileLogger::kNoLimit,
         {{stem + ".log.gz", whole + whole}, {stem + "_1.log.gz", whole + whole}, {stem + "_2.log.gz", whole}}},
        // A line that reaches the limit closes its file and opens the next at once, so the last file is empty.
        {"the newest three", 1, false, 3, {{stem + "_3.log", whole}, {stem + "_4.log", whole}, {stem + "_5.log", ""}}},
        {"the newest two, compressed", 1, true, 2, {{stem + "_4.log.gz", whole}, {stem + "_5.log.gz", ""}}},
        {"none kept but the last", 1, false, 0, {{stem + "_5.log", ""}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ScratchFolder scratch;
        scratch.WriteFile(stem + ".log", "left by an earlier process");
        const Ref<DefaultFileLogger> logger(new DefaultFileLogger);
        ASSERT_OK(logger->SetFileNamePattern((scratch / "%f.log").c_str()));
        logger->SetMaxFileSize(c.maxFileSize);
        logger->SetCompressionEnabled(c.compress);
        logger->SetMaxNumFiles(c.maxNumFiles);
        logger->SetLogLevel(LogLevel::Info);
        for (int i = 0; i < 5; ++i)
            logger->Log(RecordAt(kWhen, line.c_str()));
        logger->CloseLogFile();
        EXPECT_EQ(ReadFolder(scratch), c.files);
    }
}

TEST(LogFile, TheLineThatBringsTheFilePositionToTheLimitIsTheLastOfItsFile)
{
    // Counted in the file's own bytes: on Windows each line end takes two.
    ScratchFolder scratch;
    const Ref<DefaultFileLogger> logger(new DefaultFileLogger);
    ASSERT_OK(logger->SetFileNamePattern((scratch / "sized.log").c_str()));
    constexpr uint32_t kLimit = 12;
    logger->SetMaxFileSize(kLimit);
    logger->SetLogLevel(LogLevel::Info);
    LogRecord plain{kWhen, LogLevel::Info, "", "", -1, "abcd\n", nullptr};
    for (int i = 0; i < 6; ++i)
        logger->Log(plain);
    logger->CloseLogFile();

    std::FILE* one = std::fopen((scratch / "one-line").c_str(), "w");
    ASSERT_NE(one, nullptr);
    std::fputs("abcd\n", one);
    std::fclose(one);
    const auto lineSize = std::filesystem::file_size(scratch.Path() / "one-line");
    std::filesystem::remove(scratch.Path() / "one-line");
    for (const auto& entry : std::filesystem::directory_iterator(scratch.Path()))
    {
        const auto size = std::filesystem::file_size(entry.path());
        SCOPED_TRACE(entry.path().filename().string());
        if (size == 0)
            continue; // the file that the last line opened
        EXPECT_GE(size, kLimit);
        EXPECT_LT(size - lineSize, kLimit) << "the file went on after the line that reached the limit";
    }
}

TEST(LogFile, LinesAboveTheLevelOpenNoFileAndAFailedOpenTurnsTheSinkOff)
{
    ScratchFolder scratch;
    const Ref<DefaultFileLogger> logger(new DefaultFileLogger);
    ASSERT_OK(logger->SetFileNamePattern((scratch / "plain.log").c_str()));
    logger->Log(RecordAt(kWhen, "at level None nothing is written\n"));
    logger->SetLogLevel(LogLevel::Warning);
    logger->Log(RecordAt(kWhen, "an Info line is above Warning\n"));
    EXPECT_THAT(ReadFolder(scratch), IsEmpty());

    ASSERT_OK(logger->SetFileNamePattern((scratch / "missing/x.log").c_str()));
    LogRecord error = RecordAt(kWhen, "cannot be written\n");
    error.severity = LogLevel::Error;
    logger->Log(error);
    ASSERT_OK(logger->SetFileNamePattern((scratch / "plain.log").c_str()));
    logger->Log(error);
    EXPECT_THAT(ReadFolder(scratch), IsEmpty()) << "a sink that failed once stays off";
    EXPECT_TRUE(logger->GetActiveFileName().IsEmpty());
}

TEST(LogFile, CompressionThatFailsKeepsThePlainFile)
{
    ScratchFolder scratch;
    const Ref<DefaultFileLogger> logger(new DefaultFileLogger);
    ASSERT_OK(logger->SetFileNamePattern((scratch / "blocked.log").c_str()));
    logger->SetCompressionEnabled(true);
    logger->SetLogLevel(LogLevel::Info);
    logger->Log(RecordAt(kWhen, "kept\n"));
    std::filesystem::create_directory(scratch.Path() / "blocked.log.gz"); // the gzip file cannot be created
    logger->CloseLogFile();
    EXPECT_THAT(WithPlainLineEnds(ReadPlain(scratch.Path() / "blocked.log")), ::testing::EndsWith("kept\n"));
    EXPECT_TRUE(std::filesystem::is_directory(scratch.Path() / "blocked.log.gz"));
}

TEST(LogFile, GzipCopyIsDoneOnlyWhenEveryByteWasReadWrittenAndClosed)
{
    ScratchFolder scratch;
    std::string content;
    for (int i = 0; i < 50000; ++i)
        content += std::to_string(i * 7919 % 10007) + ' ';
    for (const std::string& text : {content, std::string()})
    {
        scratch.WriteFile("plain", text);
        std::FILE* in = std::fopen((scratch / "plain").c_str(), "rb");
        ASSERT_NE(in, nullptr);
        EXPECT_EQ(CopyToGzipFile(in, (scratch / "copy.gz").c_str()), GzipCopyResult::kDone);
        std::fclose(in);
        EXPECT_EQ(ReadGzip(scratch.Path() / "copy.gz"), text);
    }

    // Where the C library reports reading a stream opened for writing as an error, that error fails the copy.
    std::FILE* writeOnly = std::fopen((scratch / "plain").c_str(), "ab");
    ASSERT_NE(writeOnly, nullptr);
    char oneByte = 0;
    if (std::fread(&oneByte, 1, 1, writeOnly) == 0 && std::ferror(writeOnly))
    {
        std::clearerr(writeOnly);
        EXPECT_EQ(CopyToGzipFile(writeOnly, (scratch / "unread.gz").c_str()), GzipCopyResult::kFailed)
            << "a read error is no end of the file";
    }
    std::fclose(writeOnly);

    std::FILE* in = std::fopen((scratch / "plain").c_str(), "rb");
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(CopyToGzipFile(in, (scratch / "no-such-folder/x.gz").c_str()), GzipCopyResult::kCouldNotOpen);
    std::fclose(in);

    // A device that is always full takes the file but none of its bytes: only the close can tell.
    if (std::FILE* probe = std::fopen("/dev/full", "wb"))
    {
        std::fclose(probe);
        scratch.WriteFile("plain", "short");
        in = std::fopen((scratch / "plain").c_str(), "rb");
        ASSERT_NE(in, nullptr);
        EXPECT_EQ(CopyToGzipFile(in, "/dev/full"), GzipCopyResult::kFailed);
        std::fclose(in);
    }
}

/// Registered with the log for the rest of the program; each test uses its own and turns it off at its end.
Ref<DefaultFileLogger> AddedLogger(const ScratchFolder& scratch, const char* pattern)
{
    Ref<DefaultFileLogger> logger(new DefaultFileLogger);
    EXPECT_OK(logger->SetFileNamePattern((scratch / pattern).c_str()));
    EXPECT_OK(AddLogCallback(logger));
    return logger;
}

TEST(LogFile, ItsOwnLinesNeverRotateAFile)
{
    ScratchFolder scratch;
    const Ref<DefaultFileLogger> logger = AddedLogger(scratch, "own-%f.log");
    logger->SetMaxFileSize(10); // shorter than the line that announces a new file
    logger->SetLogLevel(LogLevel::Debug);
    for (int i = 0; i < 3; ++i)
        OSTRUM_LOG(LogLevel::Debug, "ordinary line %d\n", i);
    logger->CloseLogFile();
    logger->SetLogLevel(LogLevel::None);

    const std::map<std::string, std::string> files = ReadFolder(scratch);
    EXPECT_THAT(files, SizeIs(4)) << "one file per ordinary line, and the one that the last line opened";
    std::string all;
    for (const auto& [name, content] : files)
        all += content;
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(all.find("ordinary line " + std::to_string(i) + "\n"), std::string::npos);
}

TEST(LogFile, ItsOwnLinesNameTheCreationOrTheCloseThatTheyBelongTo)
{
    ScratchFolder scratch;
    const Ref<testing::LogRecorder> recorder(new testing::LogRecorder);
    ASSERT_OK(AddLogCallback(recorder));
    const Ref<DefaultFileLogger> logger = AddedLogger(scratch, "named.log");
    logger->SetLogLevel(LogLevel::Debug);
    recorder->Start();
    OSTRUM_LOG(LogLevel::Debug, "opens the file\n");
    logger->CloseLogFile();
    const std::vector<testing::RecordedLine> lines = recorder->Stop();
    logger->SetLogLevel(LogLevel::None);

    std::map<std::string, std::string> functions;
    for (const testing::RecordedLine& line : lines)
    {
        for (const char* start : {"Created Log file [", "Closing Log file ["})
        {
            if (line.text.starts_with(start))
            {
                functions[start] = line.sourceFunction;
                EXPECT_EQ(line.severity, LogLevel::Debug) << line.text;
                EXPECT_THAT(line.sourceFile, ::testing::EndsWith("LogFile.cpp")) << line.text;
            }
        }
    }
    EXPECT_EQ(functions, (std::map<std::string, std::string>{
                             {"Created Log file [", "ostrum::DefaultFileLogger::EnsureLogFileCreated"},
                             {"Closing Log file [", "ostrum::DefaultFileLogger::CloseLogFile"},
                         }));
}

TEST(LogFile, TheProcessHasOneSinkAndTheLogReachesIt)
{
    ScratchFolder scratch;
    DefaultFileLogger& logger = GetFileLogger();
    EXPECT_EQ(&logger, &GetFileLogger());
    ASSERT_OK(logger.SetFileNamePattern((scratch / "process.log").c_str()));
    logger.SetLogLevel(LogLevel::Debug);
    OSTRUM_LOG(LogLevel::Debug, "heard by the process sink\n");
    EXPECT_EQ(logger.GetActiveFileName(), (scratch / "process.log").c_str());
    logger.CloseLogFile();
    logger.SetLogLevel(LogLevel::None);
    EXPECT_THAT(ReadPlain(scratch.Path() / "process.log"), ::testing::HasSubstr("] heard by the process sink"));
    EXPECT_TRUE(logger.GetActiveFileName().IsEmpty());
}

TEST(LogFile, LinesFromManyThreadsReachRotatingCompressedFilesWhole)
{
    ScratchFolder scratch;
    const Ref<DefaultFileLogger> logger = AddedLogger(scratch, "busy-%f.log");
    logger->SetMaxFileSize(16 * 1024);
    logger->SetCompressionEnabled(true);
    logger->SetLogLevel(LogLevel::Debug);
    constexpr int kNumThreads = 8;
    constexpr int kLinesPerThread = 500;
    const std::string padding(80, '.');
    std::vector<std::thread> threads;
    for (int t = 0; t < kNumThreads; ++t)
        threads.emplace_back(
            [t, &padding]
            {
                for (int i = 0; i < kLinesPerThread; ++i)
                    OSTRUM_LOG(LogLevel::Debug, "thread %d line %d %s\n", t, i, padding.c_str());
            });
    for (std::thread& thread : threads)
        thread.join();
    logger->CloseLogFile();
    logger->SetLogLevel(LogLevel::None);

    const std::regex wholeLine(
        R"(\[D \d\d/\d\d \d\d:\d\d:\d\d\] \[LogFileTest\.cpp:\d+\] thread (\d) line (\d+) \.{80})");
    std::set<std::pair<int, int>> seen;
    const std::map<std::string, std::string> files = ReadFolder(scratch);
    EXPECT_GT(files.size(), 10u);
    for (const auto& [name, content] : files)
    {
        SCOPED_TRACE(name);
        EXPECT_TRUE(name.ends_with(".log.gz"));
        for (const std::string& line : SplitLines(content))
        {
            if (line.find("] thread ") == std::string::npos)
                continue; // the sink's own lines
            std::smatch match;
            ASSERT_TRUE(std::regex_match(line, match, wholeLine)) << line;
            EXPECT_TRUE(seen.emplace(std::stoi(match[1]), std::stoi(match[2])).second) << "twice: " << line;
        }
    }
    EXPECT_THAT(seen, SizeIs(kNumThreads * kLinesPerThread));
}

} // namespace
} // namespace ostrum
