#pragma once

#include "ostrum/base/Assert.h"
#include "ostrum/base/NotCopyable.h"

#include <cstdint>

namespace ostrum
{

/// Counts nested begin/end pairs and tells when the outermost begins and ends. Its owner serialises access.
class NestCount
{
public:
    /// True when this began the outermost scope.
    bool Increment() { return ++mCount == 1; }

    /// True when this ended the outermost scope.
    bool Decrement()
    {
        OSTRUM_ASSERT(mCount > 0, "NestCount Decremented to below zero!");
        return --mCount == 0;
    }

    bool IsInBatch() const { return mCount > 0; }
    bool IsOutermost() const { return mCount == 1; }
    uint32_t GetCount() const { return mCount; }

private:
    uint32_t mCount = 0;
};

/// Raises a NestCount for a scope.
class [[nodiscard]] NestCountGuard : NotCopyable
{
public:
    explicit NestCountGuard(NestCount& count) : mCount(count) { mCount.Increment(); }
    ~NestCountGuard() { mCount.Decrement(); }

private:
    NestCount& mCount;
};

} // namespace ostrum
