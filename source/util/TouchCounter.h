#pragma once

#include "util/ScopedRelease.h"

#include <functional>
#include <map>
#include <memory>

/// Counts the holders of a touch per channel, so that many holders make one host gesture: the first holder of a
/// channel calls onFirstTouch, the last one to let go calls onLastRelease. Message thread only. A token may outlive
/// its counter; it then releases nothing.
class TouchCounter
{
public:
    TouchCounter();
    ~TouchCounter();

    TouchCounter(const TouchCounter&) = delete;
    TouchCounter& operator=(const TouchCounter&) = delete;

    std::function<void(int channel)> onFirstTouch;
    std::function<void(int channel)> onLastRelease;

    /// Holds the touch until the returned token is reset or destroyed.
    [[nodiscard]] ScopedRelease touch(int channel);

    /// The holders of `channel` now; below 0 after an over-release.
    int getCount(int channel) const;

private:
    void release(int channel);

    std::map<int, int> mCounts;
    /// Tokens hold a weak view of this, so that one kept beyond the counter's life does nothing.
    std::shared_ptr<TouchCounter*> mSelf;
};
