#pragma once

namespace ostrum
{

/// A base for classes that can be neither copied nor moved.
class NotCopyable
{
public:
    NotCopyable(const NotCopyable&) = delete;
    NotCopyable& operator=(const NotCopyable&) = delete;

protected:
    NotCopyable() = default;
    ~NotCopyable() = default;
};

} // namespace ostrum
