/*
 * Replaces global `operator new` and `operator delete` with versions built on malloc and free.
 * Each request first passes through Admit, which charges it to the calling thread's newest living
 * counter. Without one, nothing is counted or refused here.
 */
#include "support/AllocationCounter.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <utility>

namespace support
{
namespace
{

thread_local AllocationCounter* innermost = nullptr;

void* Allocate(size_t size, bool mayFail)
{
    // malloc(0) may return null, which would look like a failure, so a request for 0 bytes takes 1
    // but is still counted as 0.
    void* block = AllocationCounter::Admit(size, mayFail) ? std::malloc(std::max<size_t>(size, 1)) : nullptr;
    if (!block && !mayFail)
        throw std::bad_alloc();
    return block;
}

} // namespace

AllocationCounter::AllocationCounter() : mOuter(std::exchange(innermost, this)) {}

AllocationCounter::~AllocationCounter()
{
    // Counters must die in reverse order of their making, on the same thread, or this would leave
    // a dead one in charge.
    innermost = mOuter;
}

bool AllocationCounter::Admit(size_t size, bool mayFail)
{
    AllocationCounter* counter = innermost;
    if (!counter)
        return true;
    // Refused requests count too: after FailAfter(2), three non-throwing requests add 3, though
    // the third gets null.
    ++counter->mCount;
    counter->mTotalBytes += size;
    if (!mayFail)
        return true;
    if (counter->mNumSuccessesLeft == 0)
        return false;
    --counter->mNumSuccessesLeft;
    return true;
}

} // namespace support

// clang-format off
void* operator new(size_t size) { return support::Allocate(size, false); }
void* operator new[](size_t size) { return support::Allocate(size, false); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return support::Allocate(size, true); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return support::Allocate(size, true); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, size_t) noexcept { std::free(block); }
void operator delete[](void* block, size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
// clang-format on
