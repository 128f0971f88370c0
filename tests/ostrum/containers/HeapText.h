#pragma once

#include <cstdint>
#include <cstring>
#include <new>
#include <string_view>
#include <utility>

namespace hashtable_test
{

/// A text on the heap whose copy, like a String's, can run out of memory and then comes out empty. Moving exchanges.
class HeapText
{
public:
    HeapText() = default;
    HeapText(std::string_view text) { Assign(text); }
    HeapText(const HeapText& other) { Assign(other.View()); }
    HeapText(HeapText&& other) noexcept { Swap(other); }
    // The analyser loses track of the copies that iterators hold in a std::optional; the address sanitizer runs the
    // same tests without a second delete.
    ~HeapText() { delete[] mChars; } // NOLINT(clang-analyzer-cplusplus.NewDelete): a false second delete, see above

    HeapText& operator=(const HeapText& other)
    {
        if (this != &other)
            Assign(other.View());
        return *this;
    }
    HeapText& operator=(HeapText&& other) noexcept
    {
        Swap(other);
        return *this;
    }

    std::string_view View() const { return {mChars ? mChars : "", mLength}; }
    uint32_t HashCode() const;
    bool operator==(const HeapText& other) const { return View() == other.View(); }
    bool operator<(const HeapText& other) const { return View() < other.View(); }

private:
    void Swap(HeapText& other) noexcept
    {
        std::swap(mChars, other.mChars);
        std::swap(mLength, other.mLength);
    }

    void Assign(std::string_view text)
    {
        char* chars = text.empty() ? nullptr : new (std::nothrow) char[text.size()];
        delete[] mChars;
        mChars = chars;
        mLength = chars ? static_cast<uint32_t>(text.size()) : 0;
        if (chars)
            std::memcpy(chars, text.data(), text.size());
    }

    char* mChars = nullptr;
    uint32_t mLength = 0;
};

inline bool CopyFailed(const HeapText& copy, const HeapText& original)
{
    return copy.View().size() != original.View().size();
}

} // namespace hashtable_test

#include "ostrum/base/Hashing.h"

inline uint32_t hashtable_test::HeapText::HashCode() const
{
    return ostrum::HashBytes(View().data(), View().size());
}
