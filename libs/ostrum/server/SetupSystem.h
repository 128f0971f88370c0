#pragma once

#include "ostrum/base/Log.h"
#include "ostrum/base/Mutex.h"
#include "ostrum/base/NotCopyable.h"

#include <cstdint>

/// Prepares the process for the library and tears it down again. One CompleteSetupSystem must exist while any other
/// library object is in use; several may exist at once (one per plug-in instance), and then the first one built sets
/// the process up and the last one destroyed tears it down, in whatever order they go.
///
/// Set-up objects are built and destroyed by one thread at a time. The functions below may be called from any thread.
namespace ostrum
{

/// The base of every part of the set-up.
class SetupSystem : NotCopyable
{
public:
    virtual ~SetupSystem() = default;

protected:
    SetupSystem() = default;
};

/// Nothing to do on the platforms we build for.
class TimeSetupSystem : public SetupSystem
{
};

/// Starts the OS's socket library with the first live part and stops it with the last one. A library that cannot
/// start is a fatal assertion.
class NetworkSetupSystem : public SetupSystem
{
public:
    NetworkSetupSystem();
    ~NetworkSetupSystem() override;
};

/// Records the main thread and keeps the process-wide set-up mutex alive from the first live part to the last one.
/// The first part ever built decides for good whether the process is single-threaded: Mutexes built after that do
/// nothing. Mutexes built before it stay as they are.
class ThreadSetupSystem : public SetupSystem
{
public:
    explicit ThreadSetupSystem(bool singleThreaded);
    ~ThreadSetupSystem() override;
};

/// Nothing to do on the platforms we build for.
class MathSetupSystem : public SetupSystem
{
};

/// Checks that the byte-order routines work as built. When they do not, it prints the reason on standard output and
/// ends the process at once with exit code 10: nothing the library writes could be trusted.
class SanitySetupSystem : public SetupSystem
{
public:
    SanitySetupSystem();
};

/// All of the parts above. Destroying any set-up object also drops the idle memory of every object pool.
class CompleteSetupSystem : public SetupSystem
{
public:
    explicit CompleteSetupSystem(bool singleThreaded = false);
    ~CompleteSetupSystem() override;

private:
    TimeSetupSystem mTime;
    NetworkSetupSystem mNetwork;
    ThreadSetupSystem mThreads;
    MathSetupSystem mMath;
    SanitySetupSystem mSanity;
};

/// Whether the calling thread built the first set-up object. Calling it while no set-up object exists is a fatal
/// assertion.
bool IsCurrentThreadMainThread();

/// The process-wide set-up mutex, or null while no set-up object exists. Disabled in a single-threaded process.
Mutex* GetSetupMutex();

/// Logs, one line each, the build settings that the library was compiled with, when the log shows `level` at all.
void LogBuildFlags(LogLevel level);

} // namespace ostrum
