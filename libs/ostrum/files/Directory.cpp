/*
 * Opens a folder, steps through its names, and creates folders with their missing parents. SetDir
 * closes the previous scan, stores the path, opens the new scan and calls Advance, so the first
 * name is ready when it succeeds; after a failure the Directory is closed. MakeDirectory is static
 * and probes a parent by opening it with a temporary Directory of its own.
 */
#include "ostrum/files/Directory.h"

#include <cerrno>
#include <cstring>
#include <string_view>

namespace ostrum
{

status_t Directory::SetDir(const char* path)
{
    Reset();
    if (!path)
        return kSuccess;
    String stored(path);
    if (stored.Length() != std::strlen(path))
        return kOutOfMemory; // the String has warned already
    if (!stored.EndsWith(platform::kPathSeparator))
    {
        const uint32_t length = stored.Length();
        stored += platform::kPathSeparator;
        if (stored.Length() == length)
            return kOutOfMemory;
    }
    mPath = std::move(stored);
    mHasPath = true;
    if (*path == '\0')
    {
        Reset();
        return StatusFromErrorCode({EINVAL, std::generic_category()});
    }
    // The OS gets the caller's text, without the separator that was added to mPath.
    if (const std::error_code failure = mScan.Open(path))
    {
        Reset();
        return StatusFromErrorCode(failure);
    }
    Advance();
    return kSuccess;
}

void Directory::Advance()
{
    mCurrentName = mScan.Next();
}

void Directory::Reset()
{
    mPath.Clear();
    mHasPath = false;
    mScan.Close();
    mCurrentName = nullptr;
}

status_t Directory::MakeDirectory(const char* path, bool createParents, bool errorIfAlreadyExists)
{
    if (!path)
        return kBadArgument;
    const std::string_view whole(path);
    if (createParents && !whole.empty())
    {
        const size_t separator = whole.find_last_of(platform::kPathSeparator);
        if (separator != whole.npos && separator > 0)
        {
            const String parent(path, static_cast<uint32_t>(separator));
            if (parent.Length() != separator)
                return kOutOfMemory;
            Directory probe;
            // With "/a/b/c" and no parent present, the calls go to "/a/b" and then "/a", whose
            // only separator is at index 0 and ends the recursion. Passing false makes a parent
            // that exists but cannot be listed a success.
            if (probe.SetDir(parent.GetCharacters()).IsError())
                OSTRUM_RETURN_ON_ERROR(MakeDirectory(parent.GetCharacters(), true, false));
        }
    }
    bool alreadyExists = false;
    const std::error_code failure = platform::MakeFolder(path, alreadyExists);
    if (!failure || (alreadyExists && !errorIfAlreadyExists))
        return kSuccess;
    return StatusFromErrorCode(failure);
}

} // namespace ostrum
