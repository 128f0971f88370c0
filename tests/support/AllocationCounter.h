#pragma once

#include "ostrum/base/NotCopyable.h"

#include <cstddef>
#include <cstdint>

namespace support
{

/// Watches what the calling thread asks of `operator new` while it lives. Counters nest; the innermost is in charge.
class AllocationCounter : ostrum::NotCopyable
{
public:
    AllocationCounter();
    ~AllocationCounter();

    size_t GetCount() const { return mCount; }
    size_t GetTotalBytes() const { return mTotalBytes; }

    /// Lets this many more non-throwing allocations succeed and fails all later ones. The throwing forms, which the
    /// test framework and the standard containers use, are only counted.
    void FailAfter(size_t numSuccesses) { mNumSuccessesLeft = numSuccesses; }

    /// For the allocation functions: counts a request and tells whether it may succeed.
    static bool Admit(size_t size, bool mayFail);

private:
    AllocationCounter* mOuter;
    size_t mCount = 0;
    size_t mTotalBytes = 0;
    size_t mNumSuccessesLeft = SIZE_MAX;
};

} // namespace support
