#pragma once

#include <functional>
#include <utility>

/// Runs one release function when it goes out of scope, so that a touch, a listener or any other holding ends with
/// its holder. Moved, never copied; an empty holder releases nothing. Used on the message thread; the function must
/// not throw.
class ScopedRelease
{
public:
    ScopedRelease() = default;
    explicit ScopedRelease(std::function<void()> release) : mRelease(std::move(release)) {}

    ScopedRelease(ScopedRelease&& other) noexcept : mRelease(std::exchange(other.mRelease, nullptr)) {}

    /// Releases what this holds first, then takes over what `other` holds.
    ScopedRelease& operator=(ScopedRelease&& other) noexcept
    {
        if (this != &other)
        {
            reset();
            mRelease = std::exchange(other.mRelease, nullptr);
        }
        return *this;
    }

    ScopedRelease(const ScopedRelease&) = delete;
    ScopedRelease& operator=(const ScopedRelease&) = delete;

    ~ScopedRelease() { reset(); }

    /// Releases now, once; the holder is empty afterwards.
    void reset()
    {
        if (auto release = std::exchange(mRelease, nullptr))
            release();
    }

    bool isHolding() const { return static_cast<bool>(mRelease); }
    explicit operator bool() const { return isHolding(); }

private:
    std::function<void()> mRelease;
};
