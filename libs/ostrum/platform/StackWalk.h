#pragma once

#include <cstddef>
#include <cstdint>

/// The OS's debugging services, for walking the calling thread's stack and naming its frames. Only one walk may run
/// at a time in the process: the services keep process-wide state.
namespace ostrum::platform
{

/// What is known of one frame. Texts are empty when unknown.
struct StackFrame
{
    static constexpr size_t kTextSize = 1024;

    uint64_t address = 0;
    uint64_t offsetFromSymbol = 0;
    uint32_t sourceLine = 0;
    uint64_t moduleBase = 0;
    const char* symbolType = ""; ///< how the module's symbols were found, where the OS tells
    char function[kTextSize] = {};
    char sourceFile[kTextSize] = {};
    char moduleName[kTextSize] = {};
    char imageName[kTextSize] = {}; ///< the module's file
};

class StackWalkListener
{
public:
    virtual ~StackWalkListener() = default;

    virtual void OnFrame(const StackFrame& frame) = 0;

    /// A lookup that failed, named by the service's entry point; the walk goes on with what is known unless it was
    /// the step to the next frame.
    virtual void OnError(const char* step, int error, uint64_t address) = 0;
};

/// Loaded at the first walk and released at destruction. A computer without the services gets no walk.
class DebugServices
{
public:
    DebugServices();
    ~DebugServices(); // NOLINT(performance-trivially-destructible): empty here, but on Windows it releases them
    DebugServices(const DebugServices&) = delete;
    DebugServices& operator=(const DebugServices&) = delete;

    /// Hands the calling thread's frames, innermost first and at most `maxFrames`, to the listener, filling `frame`
    /// for each. False when the services cannot be had.
    bool WalkCallingThread(uint32_t maxFrames, StackFrame& frame, StackWalkListener& listener);

private:
    struct Services;
    Services* mServices = nullptr;
    bool mTriedLoading = false;
};

} // namespace ostrum::platform
