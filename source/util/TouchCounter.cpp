/*
 * Keeps a number per channel that touch raises and the returned token lowers through release,
 * calling back only on the steps from 0 to 1 and from 1 to 0.
 */
#include "util/TouchCounter.h"

#include <spdlog/spdlog.h>

TouchCounter::TouchCounter() : mSelf(std::make_shared<TouchCounter*>(this)) {}

TouchCounter::~TouchCounter() = default;

ScopedRelease TouchCounter::touch(int channel)
{
    if (mCounts[channel]++ == 0 && onFirstTouch)
        onFirstTouch(channel);
    // The shared pointer dies with the counter, so a late token's lock fails and the raw pointer
    // inside is not followed.
    return ScopedRelease(
        [self = std::weak_ptr<TouchCounter*>(mSelf), channel]
        {
            if (const auto counter = self.lock())
                (*counter)->release(channel);
        });
}

int TouchCounter::getCount(int channel) const
{
    // Looked up with find, so that asking about an unknown channel adds no entry.
    const auto found = mCounts.find(channel);
    return found == mCounts.end() ? 0 : found->second;
}

void TouchCounter::release(int channel)
{
    // An over-released count is left below 0, so that the next touch only brings it back towards 0.
    const int count = mCounts[channel]--;
    if (count == 1 && onLastRelease)
        onLastRelease(channel);
    if (count - 1 < 0)
        SPDLOG_WARN("Touch for channel {} over released!", channel);
}
