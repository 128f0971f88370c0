/*
 * Captures the calling thread's return addresses with backtrace and describes them one by one
 * through dladdr. Each frame is written into the caller's single StackFrame and passed to the
 * listener before the next overwrites it, so a listener must copy what it wants to keep. A frame
 * that cannot be resolved is reported through OnError and still delivered, with at least its
 * address.
 */
#include "ostrum/platform/StackWalk.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>

namespace ostrum::platform
{
namespace
{

// Text that does not fit is cut to kTextSize - 1 characters, which leaves room for the terminating
// zero.
void CopyText(std::string_view text, char (&out)[StackFrame::kTextSize])
{
    const size_t length = std::min(text.size(), StackFrame::kTextSize - 1);
    std::memcpy(out, text.data(), length);
    out[length] = '\0';
}

void NameFunction(const char* symbol, char (&out)[StackFrame::kTextSize])
{
    int status = -1;
    char* demangled = abi::__cxa_demangle(symbol, nullptr, nullptr, &status);
    // A name that is not a mangled C++ one, such as that of a C function, fails to demangle and is
    // shown as it stands.
    CopyText(status == 0 && demangled ? demangled : symbol, out);
    // The demangler allocates its result with malloc; after a failure this frees null, which does
    // nothing.
    std::free(demangled);
}

/// A return address points after its call, which may already be the next function's first byte.
uintptr_t LookupAddress(void* address, uint32_t frameNumber)
{
    const auto value = reinterpret_cast<uintptr_t>(address);
    return frameNumber > 0 && value > 0 ? value - 1 : value;
}

void DescribeFrame(void* address, uint32_t frameNumber, StackFrame& frame, StackWalkListener& listener)
{
    frame = StackFrame{};
    frame.address = reinterpret_cast<uintptr_t>(address);
    Dl_info info{};
    const uintptr_t lookup = LookupAddress(address, frameNumber);
    if (dladdr(reinterpret_cast<void*>(lookup), &info) == 0)
    {
        listener.OnError("dladdr", 0, frame.address);
        return;
    }
    if (info.dli_fname && *info.dli_fname)
    {
        const std::string_view image(info.dli_fname);
        const size_t slash = image.find_last_of('/');
        CopyText(image, frame.imageName);
        CopyText(slash == image.npos ? image : image.substr(slash + 1), frame.moduleName);
        frame.moduleBase = reinterpret_cast<uintptr_t>(info.dli_fbase);
        frame.symbolType = "-exported-";
    }
    if (info.dli_sname)
    {
        NameFunction(info.dli_sname, frame.function);
        // Measured from the real address, not the lookup address: 0x1010 in a symbol at 0x1000
        // gives 0x10.
        frame.offsetFromSymbol = frame.address - reinterpret_cast<uintptr_t>(info.dli_saddr);
    }
    else
    {
        listener.OnError("dladdr-symbol", 0, frame.address);
        frame.offsetFromSymbol = frame.address - frame.moduleBase;
    }
}

} // namespace

struct DebugServices::Services
{
};

DebugServices::DebugServices() = default;

DebugServices::~DebugServices() = default;

// A limit of 0 succeeds without calling the listener; false means that no memory was available or
// nothing was captured.
bool DebugServices::WalkCallingThread(uint32_t maxFrames, StackFrame& frame, StackWalkListener& listener)
{
    if (maxFrames == 0)
        return true;
    // One more, for this function's own frame.
    const uint32_t wanted = std::min<uint32_t>(maxFrames, 4096) + 1;
    const std::unique_ptr<void*[]> addresses(new (std::nothrow) void*[wanted]);
    if (!addresses)
        return false;
    const int count = backtrace(addresses.get(), static_cast<int>(wanted));
    // Entry 0 is this function, so entry 1 becomes frame 0.
    for (int i = 1; i < count; ++i)
    {
        DescribeFrame(addresses[static_cast<size_t>(i)], static_cast<uint32_t>(i - 1), frame, listener);
        listener.OnFrame(frame);
    }
    return count > 0;
}

} // namespace ostrum::platform
