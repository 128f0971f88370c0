#pragma once

#include "ostrum/base/Status.h"
#include "ostrum/platform/Folders.h"
#include "ostrum/text/String.h"

#include <cstdint>

namespace ostrum
{

/// What separates the folders of a path here; join paths with it.
inline constexpr char kPathSeparator = platform::kPathSeparator;

/// The well-known folders. The numbers are kept by callers.
enum class SystemPath : uint32_t
{
    kCurrentFolder = 0, ///< the process's working folder
    kProgramFolder = 1, ///< the folder of the running program's file
    kTemporaryFolder = 2,
    kUserHome = 3,      ///< HOME, or USERPROFILE when HOME is not set or empty
    kUserDesktop = 4,   ///< "Desktop" in the user's home folder
    kUserDocuments = 5, ///< the user's home folder itself
    kRootDrive = 6,     ///< HOMEDRIVE
};

/// Sets `result` to the folder's path, ending with a separator. "Bad Argument" when the folder cannot be told (an
/// unknown kind, an unset variable, a path or value that is too long); `result` is then unchanged, except for the
/// desktop and documents kinds, where it may hold the home folder. "Out of Memory" when the text cannot be stored.
///
/// Reads the process's working folder and environment at the moment of the call. Any thread.
[[nodiscard]] status_t GetSystemPath(SystemPath which, String& result);

} // namespace ostrum
