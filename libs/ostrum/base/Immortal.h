#pragma once

#include <cstddef>
#include <new>
#include <utility>

namespace ostrum
{

/// Holds an object whose destructor never runs. As a function-local static it is built on first use and can still be
/// used by any other static's destructor, whatever the link order. Heap memory that the object holds at unload is
/// lost, so this is for locks, defaults and small fixed tables.
template <typename T>
class Immortal
{
public:
    template <typename... Args>
    explicit Immortal(Args&&... args)
    {
        ::new (static_cast<void*>(mStorage)) T(std::forward<Args>(args)...);
    }

    Immortal(const Immortal&) = delete;
    Immortal& operator=(const Immortal&) = delete;

    T& operator*() { return *std::launder(reinterpret_cast<T*>(mStorage)); }
    const T& operator*() const { return *std::launder(reinterpret_cast<const T*>(mStorage)); }
    T* operator->() { return &**this; }
    const T* operator->() const { return &**this; }

private:
    alignas(T) std::byte mStorage[sizeof(T)];
};

} // namespace ostrum
