/*
 * Copies the separators and the text into one block, then cuts that copy into C strings by writing
 * NULs over separators as the caller asks for tokens. The constructor picks the inline array or
 * the heap for the block, and GetNextToken moves mCursor through it once, front to back.
 * mEmptyTokenPending carries from one call to the next the one token that the cursor alone cannot
 * show.
 */
#include "ostrum/text/StringTokenizer.h"

#include "ostrum/base/Assert.h"

#include <cstring>
#include <new>

namespace ostrum
{

StringTokenizer::StringTokenizer(const char* text, const char* hardSeparators, const char* softSeparators)
{
    const char* parts[] = {hardSeparators ? hardSeparators : "", softSeparators ? softSeparators : "",
                           text ? text : ""};
    size_t sizes[3];
    size_t storageSize = 0;
    for (size_t i = 0; i < 3; ++i)
        storageSize += sizes[i] = std::strlen(parts[i]) + 1;

    char* storage = mInlineStorage.data();
    if (storageSize > kInlineSize)
    {
        storage = mHeapStorage = new (std::nothrow) char[storageSize];
        if (!storage)
        {
            OSTRUM_WARN_OUT_OF_MEMORY();
            // mHardSeparators and mSoftSeparators keep their empty defaults here, so GetNextToken
            // sees an ended text and returns null.
            mInlineStorage[0] = '\0';
            mCursor = mInlineStorage.data();
            return;
        }
    }

    char* copies[3];
    for (size_t i = 0; i < 3; ++i)
    {
        copies[i] = storage;
        storage = static_cast<char*>(std::memcpy(storage, parts[i], sizes[i])) + sizes[i];
    }
    mHardSeparators = copies[0];
    mSoftSeparators = copies[1];
    mCursor = copies[2];
}

StringTokenizer::~StringTokenizer()
{
    delete[] mHeapStorage;
}

const char* StringTokenizer::GetNextToken()
{
    while (IsSoftSeparator(*mCursor))
        ++mCursor;
    if (*mCursor == '\0' && !mEmptyTokenPending)
        return nullptr;

    mEmptyTokenPending = false;
    const char* token = mCursor;
    while (*mCursor != '\0' && !IsHardSeparator(*mCursor) && !IsSoftSeparator(*mCursor))
        ++mCursor;
    if (*mCursor == '\0')
        return token;

    // Read before the NUL overwrites the separator. For "a," with "," hard, the first call returns
    // "a" and sets the flag, the second returns "" and the third null.
    const bool endedByHardSeparator = IsHardSeparator(*mCursor);
    *mCursor++ = '\0';
    // A hard separator at the very end still owes the empty token after it.
    mEmptyTokenPending = endedByHardSeparator && *mCursor == '\0';
    return token;
}

bool StringTokenizer::IsHardSeparator(char c) const
{
    return c != '\0' && std::strchr(mHardSeparators, c) != nullptr;
}

bool StringTokenizer::IsSoftSeparator(char c) const
{
    return c != '\0' && std::strchr(mSoftSeparators, c) != nullptr;
}

} // namespace ostrum
