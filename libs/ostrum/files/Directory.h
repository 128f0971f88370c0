#pragma once

#include "ostrum/base/NotCopyable.h"
#include "ostrum/base/Status.h"
#include "ostrum/containers/RefCountable.h"
#include "ostrum/platform/Folders.h"
#include "ostrum/text/String.h"

namespace ostrum
{

/// Walks the names of a folder's entries, and creates folders.
///
/// A Directory is closed when built; SetDir opens a folder and takes its first entry, Advance takes the next one, and
/// Reset or the destructor closes it. Every name that the OS lists is given, in its order, the folder's own entry and
/// its parent's included when the OS lists them; nothing is filtered or sorted. Paths use the OS's separator
/// (`platform::kPathSeparator`) and are handed to the OS unchanged.
///
/// One thread at a time per Directory. MakeDirectory keeps its state on the caller's stack and may run on any thread.
class Directory : public RefCountable, NotCopyable
{
public:
    Directory() = default;
    ~Directory() override { Reset(); }

    /// Closes what was open, then opens `path` and takes its first entry. A null path succeeds and opens nothing; an
    /// empty path or a folder that cannot be listed gives the OS's error and leaves the Directory closed.
    [[nodiscard]] status_t SetDir(const char* path);

    /// Takes the next entry; after the last one the current name is null, and stays null.
    void Advance();

    /// The current entry's name, or null. Valid until the next Advance, SetDir or Reset.
    const char* GetCurrentFileName() const { return mCurrentName; }

    /// A folder is open.
    bool IsValid() const { return mScan.IsOpen(); }

    /// The path last given to SetDir, ending with a separator (one is added when it did not), or null.
    const char* GetPath() const { return mHasPath ? mPath.GetCharacters() : nullptr; }

    /// Forgets the path and closes the folder.
    void Reset();

    /// Creates the folder `path`. With `createParents`, first creates each missing folder above it; only the OS's
    /// separator divides a path here, and a leading separator alone never counts as a parent. A folder that exists
    /// already is a success unless `errorIfAlreadyExists`. A parent that cannot be created ends the operation with
    /// its failure.
    [[nodiscard]] static status_t MakeDirectory(const char* path, bool createParents, bool errorIfAlreadyExists);

private:
    String mPath;
    bool mHasPath = false;
    platform::FolderScan mScan;
    const char* mCurrentName = nullptr;
};

} // namespace ostrum
