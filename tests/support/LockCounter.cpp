/*
 * Chains each thread's living counters through mOuter, so that ending an inner one resumes the
 * outer, without the inner's locks.
 */
#include "support/LockCounter.h"

#include <utility>

namespace support
{
namespace
{
thread_local LockCounter* innermost = nullptr;
} // namespace

LockCounter::LockCounter() : mOuter(std::exchange(innermost, this)) {}

LockCounter::~LockCounter()
{
    innermost = mOuter;
}

void LockCounter::Count()
{
    if (LockCounter* counter = innermost)
        ++counter->mCount;
}

} // namespace support
