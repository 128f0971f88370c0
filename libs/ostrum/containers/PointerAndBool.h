#pragma once

#include "ostrum/base/Assert.h"

#include <cstdint>

namespace ostrum
{

/// A pointer and a bool in one word: the bool lives in bit 0, so the pointer must be even (every object that holds
/// more than a byte is). Storing an odd pointer is a fatal assertion. Copying copies the word; nothing is owned.
///
/// Built with OSTRUM_AVOID_BITSTUFFING, the two are kept apart at the cost of a second word.
template <typename T>
class PointerAndBool
{
public:
    constexpr PointerAndBool() = default;
    PointerAndBool(T* pointer, bool flag) { SetPointerAndBool(pointer, flag); }

    void SetPointerAndBool(T* pointer, bool flag)
    {
        CheckAlignment(pointer);
#ifdef OSTRUM_AVOID_BITSTUFFING
        mPointer = pointer;
        mFlag = flag;
#else
        mWord = reinterpret_cast<uintptr_t>(pointer) | static_cast<uintptr_t>(flag);
#endif
    }

#ifdef OSTRUM_AVOID_BITSTUFFING
    T* GetPointer() const
    {
        return mPointer;
    }
    bool GetBool() const
    {
        return mFlag;
    }
    void SetBool(bool flag)
    {
        mFlag = flag;
    }
    uintptr_t GetWord() const
    {
        return reinterpret_cast<uintptr_t>(mPointer) | static_cast<uintptr_t>(mFlag);
    }
#else
    T* GetPointer() const
    {
        return reinterpret_cast<T*>(mWord & ~uintptr_t(1));
    }
    bool GetBool() const
    {
        return (mWord & 1) != 0;
    }
    void SetBool(bool flag)
    {
        mWord = (mWord & ~uintptr_t(1)) | static_cast<uintptr_t>(flag);
    }

    /// The pointer with the bool in bit 0.
    uintptr_t GetWord() const
    {
        return mWord;
    }
#endif

    void SwapContents(PointerAndBool& other) noexcept
    {
        const PointerAndBool mine = *this;
        *this = other;
        other = mine;
    }

    static void CheckAlignment(const T* pointer)
    {
        OSTRUM_ASSERT((reinterpret_cast<uintptr_t>(pointer) & 1) == 0,
                      "Unaligned pointer detected!  PointerAndBool's bit-stuffing code can't handle that.  Either "
                      "align your pointers to even memory addresses, or recompile with -DOSTRUM_AVOID_BITSTUFFING.");
    }

private:
#ifdef OSTRUM_AVOID_BITSTUFFING
    T* mPointer = nullptr;
    bool mFlag = false;
#else
    uintptr_t mWord = 0;
#endif
};

} // namespace ostrum
