#pragma once

#include "ostrum/base/NotCopyable.h"

#include <atomic>
#include <mutex>

namespace ostrum
{

/// A recursive lock. One that is built after the process was declared single-threaded does nothing.
class Mutex : NotCopyable
{
public:
    Mutex() : mEnabled(!sSingleThreaded) {}
    explicit Mutex(bool enabled) : mEnabled(enabled) {}

    void Lock() const
    {
        if (mEnabled)
            mLock.lock();
    }

    void Unlock() const
    {
        if (mEnabled)
            mLock.unlock();
    }

    bool IsEnabled() const { return mEnabled; }

    /// For the process set-up. Mutexes that exist already stay as they are.
    static void DeclareProcessSingleThreaded() { sSingleThreaded = true; }
    static bool IsProcessSingleThreaded() { return sSingleThreaded; }

private:
    static inline std::atomic<bool> sSingleThreaded = false;

    const bool mEnabled;
    mutable std::recursive_mutex mLock;
};

/// Holds a Mutex for a scope.
class [[nodiscard]] MutexGuard : NotCopyable
{
public:
    explicit MutexGuard(const Mutex& mutex) : mMutex(mutex) { mMutex.Lock(); }
    ~MutexGuard() { mMutex.Unlock(); }

private:
    const Mutex& mMutex;
};

} // namespace ostrum
