#include "ostrum/log/StackTracer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

// Exported, so that a trace can name them where only the dynamic symbol table tells function names.
#if defined(__GNUC__) && !defined(_WIN32)
#define TRACE_PROBE_EXPORT __attribute__((visibility("default"), noinline))
#elif defined(__GNUC__)
#define TRACE_PROBE_EXPORT __attribute__((noinline))
#else
#define TRACE_PROBE_EXPORT __declspec(noinline)
#endif

namespace ostrum::testing
{

struct Trace
{
    bool printed = false;
    std::string streamed;
    std::string text;
};

/// Traces into a temporary stream and into a text at once.
TRACE_PROBE_EXPORT Trace TraceProbeFunction(uint32_t maxFrames)
{
    Trace trace;
    std::FILE* stream = std::tmpfile();
    EXPECT_NE(stream, nullptr);
    if (!stream)
        return trace;
    String text;
    {
        StackTracer tracer(stream, &text);
        trace.printed = tracer.PrintCallStack(maxFrames);
    }
    std::rewind(stream);
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, stream)) > 0;)
        trace.streamed.append(buffer, n);
    std::fclose(stream);
    trace.text = text.GetCharacters();
    return trace;
}

TRACE_PROBE_EXPORT Trace TraceProbeRecursion(int depth, uint32_t maxFrames)
{
    if (depth == 0)
        return TraceProbeFunction(maxFrames);
    volatile int stillHere = depth; // read after the call, so the compiler cannot fold the recursion into a loop
    Trace trace = TraceProbeRecursion(depth - 1, maxFrames);
    trace.printed = trace.printed && stillHere > 0;
    return trace;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST(StackTracer, PrintsTheCallersFramesToTheStreamAndTheText)
{
    const Trace trace = TraceProbeFunction(64);
    ASSERT_TRUE(trace.printed);
    const std::vector<std::string> streamed = Lines(trace.streamed);
    const std::vector<std::string> text = Lines(trace.text);
    ASSERT_FALSE(text.empty());
    ASSERT_EQ(streamed.size(), text.size());
    for (size_t i = 0; i < text.size(); ++i)
    {
        EXPECT_EQ(streamed[i], "  " + text[i]);
        EXPECT_TRUE(std::regex_match(text[i], std::regex(R"(.+ \([0-9]+\): .+|.+: .+\+0x[0-9a-f]+)"))) << text[i];
    }
    // The dynamic symbol table always names exported functions; on Windows the names need symbols of this program
    // that the debug-help library can read, which a named frame of this program shows.
#if defined(_WIN32)
    const bool symbolsRead = std::regex_search(trace.text, std::regex(R"(\(ostrum_stack_trace_tests\): [^(])"));
#else
    const bool symbolsRead = true;
#endif
    if (symbolsRead)
    {
        EXPECT_THAT(trace.text, ::testing::HasSubstr("TraceProbeFunction"));
    }
}

TEST(StackTracer, StopsAtTheGivenNumberOfFrames)
{
    for (const uint32_t maxFrames : {1u, 5u, 64u})
    {
        SCOPED_TRACE(maxFrames);
        const Trace trace = TraceProbeRecursion(100, maxFrames);
        ASSERT_TRUE(trace.printed);
        EXPECT_THAT(Lines(trace.text),
                    ::testing::SizeIs(::testing::AllOf(::testing::Ge(1u), ::testing::Le(maxFrames))));
    }
    const Trace deep = TraceProbeRecursion(100, 64);
    EXPECT_THAT(Lines(deep.text), ::testing::SizeIs(64u)) << "the stack is deeper than the limit";
}

} // namespace ostrum::testing
