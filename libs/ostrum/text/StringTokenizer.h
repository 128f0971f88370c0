#pragma once

#include "ostrum/base/NotCopyable.h"

#include <array>
#include <cstddef>

namespace ostrum
{

/// Splits a text into tokens. Each hard separator ends a token, so two in a row, one at either end, or a soft one
/// followed by a hard one give empty tokens; runs of soft separators are skipped and never make tokens. With "," hard
/// and " " soft, " a , b " gives "a", "", "b".
///
/// Works on its own copy of the text, so the caller's stays untouched, and hands out tokens in place: each stays
/// valid while the tokenizer lives. Text and separators up to 128 bytes with their NULs need no heap; when a larger
/// copy cannot be had, the out-of-memory warning is written and there are no tokens. One thread at a time.
class StringTokenizer : NotCopyable
{
public:
    /// Null counts as the empty text.
    StringTokenizer(const char* text, const char* hardSeparators, const char* softSeparators = nullptr);
    ~StringTokenizer();

    /// The next token, or null when there are no more.
    const char* GetNextToken();

private:
    static constexpr size_t kInlineSize = 128;

    bool IsHardSeparator(char c) const;
    bool IsSoftSeparator(char c) const;

    char* mHeapStorage = nullptr;
    bool mEmptyTokenPending = false;
    const char* mHardSeparators = "";
    const char* mSoftSeparators = "";
    char* mCursor = nullptr;
    std::array<char, kInlineSize> mInlineStorage;
};

} // namespace ostrum
