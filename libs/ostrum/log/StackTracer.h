#pragma once

#include "ostrum/base/NotCopyable.h"
#include "ostrum/platform/StackWalk.h"
#include "ostrum/text/String.h"

#include <cstdint>
#include <cstdio>

namespace ostrum
{

/// Prints the calling thread's stack, one line per frame, innermost first, with function names, source files and
/// lines where the OS's debugging services can tell them (on Windows the debug-help library, loaded by name when a
/// tracer first prints and released with the tracer; elsewhere the unwinder and the dynamic symbol table, which
/// knows exported functions only). A frame line reads "file (line): function", or "image (module): function+0xoffset",
/// or "image: function+0xoffset", with the frame's address in place of an unknown image; an unknown function is
/// "(function-name not available)". Lookups that fail are logged at debug level and do not stop the walk.
///
/// One walk runs at a time in the process; a tracer belongs to one thread at a time.
class StackTracer : NotCopyable
{
public:
    /// Each frame line goes to `out` (standard output when null) after two blanks and, when `outText` is given, is
    /// also appended to it.
    explicit StackTracer(std::FILE* out = stdout, String* outText = nullptr) : mOut(out), mOutText(outText) {}

    /// At most `maxFrames` frames. False when the debugging services cannot be had or memory is short; nothing is
    /// printed then.
    bool PrintCallStack(uint32_t maxFrames);

private:
    platform::DebugServices mServices;
    std::FILE* mOut;
    String* mOutText;
};

} // namespace ostrum
