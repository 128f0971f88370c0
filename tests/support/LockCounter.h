#pragma once

#include "ostrum/base/NotCopyable.h"

#include <cstddef>
#include <optional>

namespace support
{

/// Counts the mutexes that the calling thread locks while it lives (std::mutex, JUCE's critical sections, the
/// libraries' mutexes: all of them end in the system's mutex lock). Counters nest; the innermost is in charge.
class LockCounter : ostrum::NotCopyable
{
public:
    LockCounter();
    ~LockCounter();

    /// The locks taken, or none where this platform cannot count them.
    std::optional<size_t> GetCount() const;

    /// For the platform's lock functions.
    static void Count();

private:
    LockCounter* mOuter;
    size_t mCount = 0;
};

} // namespace support
