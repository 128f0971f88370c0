/*
 * Prints the calling thread's stack by letting the platform's walker call back into a
 * FramePrinter, which formats each frame and writes it to the file and, if given, the string.
 * PrintCallStack gets the frame storage first, then holds a process-wide lock for the walk and the
 * final flush. Lookup errors go to the log instead of the trace.
 */
#include "ostrum/log/StackTracer.h"

#include "ostrum/base/Assert.h"
#include "ostrum/base/Immortal.h"
#include "ostrum/base/Log.h"
#include "ostrum/base/Mutex.h"
#include "ostrum/text/FormatText.h"

#include <array>
#include <memory>
#include <new>

namespace ostrum
{
namespace
{

/// The debugging services keep process-wide state, so walks take turns.
Mutex& WalkLock()
{
    // Never destroyed, so a trace printed while other statics are torn down still finds its lock.
    static Immortal<Mutex> lock(true);
    return *lock;
}

void* AsPointer(uint64_t address)
{
    return reinterpret_cast<void*>(static_cast<uintptr_t>(address));
}

/// One line per frame, formatted to at most 1023 characters.
std::array<char, 1024> FormatFrame(const platform::StackFrame& frame)
{
    std::array<char, 1024> line;
    const char* function = *frame.function ? frame.function : "(function-name not available)";
    const auto offset = static_cast<unsigned long long>(frame.offsetFromSymbol);
    // An empty string means unknown, and the branches go from the most telling form to the least.
    // With a module but no image, the address stands in for the image.
    if (*frame.sourceFile)
        FormatText(line, "%s (%d): %s\n", frame.sourceFile, static_cast<int>(frame.sourceLine), function);
    else if (*frame.moduleName && *frame.imageName)
        FormatText(line, "%s (%s): %s+0x%llx\n", frame.imageName, frame.moduleName, function, offset);
    else if (*frame.moduleName)
        FormatText(line, "%p (%s): %s+0x%llx\n", AsPointer(frame.address), frame.moduleName, function, offset);
    else if (*frame.imageName)
        FormatText(line, "%s: %s+0x%llx\n", frame.imageName, function, offset);
    else
        FormatText(line, "%p: %s+0x%llx\n", AsPointer(frame.address), function, offset);
    return line;
}

class FramePrinter : public platform::StackWalkListener
{
public:
    FramePrinter(std::FILE* out, String* outText) : mOut(out ? out : stdout), mOutText(outText) {}

    void OnFrame(const platform::StackFrame& frame) override
    {
        if (frame.address == 0)
            return;
        const std::array<char, 1024> line = FormatFrame(frame);
        std::fputs("  ", mOut);
        std::fputs(line.data(), mOut);
        if (mOutText)
            *mOutText += line.data();
    }

    void OnError(const char* step, int error, uint64_t address) override
    {
        std::array<char, 1024> text;
        FormatText(text, "ERROR: %s, GetLastError: %d (Address: %p)\n", step, error, AsPointer(address));
        // The text is passed as an argument because a percent sign in it would otherwise be read
        // as a format.
        WriteLogLine(__FILE__, "ostrum::StackTracer::ReportDebugHelpError", __LINE__, LogLevel::Debug, "%s",
                     text.data());
    }

private:
    std::FILE* mOut;
    String* mOutText;
};

} // namespace

bool StackTracer::PrintCallStack(uint32_t maxFrames)
{
    // A trace may be printed because memory ran out, so failure must come back as null. The
    // warning below then nests inside the first one, which keeps it from starting another trace.
    const std::unique_ptr<platform::StackFrame> frame(new (std::nothrow) platform::StackFrame);
    if (!frame)
    {
        OSTRUM_WARN_OUT_OF_MEMORY();
        return false;
    }
    FramePrinter printer(mOut, mOutText);
    const MutexGuard guard(WalkLock());
    const bool walked = mServices.WalkCallingThread(maxFrames, *frame, printer);
    std::fflush(mOut ? mOut : stdout);
    return walked;
}

} // namespace ostrum
