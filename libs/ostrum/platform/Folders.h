#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <system_error>

/// Folders and well-known places of the file system, as the OS names them. Paths are byte strings in the system's
/// narrow code page and are handed to the OS unchanged. Any thread; a FolderScan belongs to one thread at a time.
namespace ostrum::platform
{

/// What separates the folders of a path on this OS.
#if defined(_WIN32)
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

/// The names of one folder's entries, in the order that the OS lists them, the folder's own entry and its parent's
/// included when the OS lists them.
class FolderScan
{
public:
    FolderScan();
    ~FolderScan();
    FolderScan(const FolderScan&) = delete;
    FolderScan& operator=(const FolderScan&) = delete;

    /// Closes what was open and opens `path` (not empty). On failure nothing is open; ENOMEM when the scan state
    /// cannot be had.
    std::error_code Open(const char* path);

    /// The next entry's name, or null after the last one and while nothing is open. The name stays valid until the
    /// next call of Next, Open or Close.
    const char* Next();

    void Close();
    bool IsOpen() const { return mState != nullptr; }

private:
    struct State;
    std::unique_ptr<State> mState;
};

/// Creates one folder. `alreadyExists` tells whether the failure was that something of that name exists.
std::error_code MakeFolder(const char* path, bool& alreadyExists);

/// Each writes a path without its terminating zero into `out` and gives its length, or 0 when the OS has none or it
/// does not fit with a terminating zero.
size_t GetCurrentFolder(std::span<char> out);
size_t GetProgramFile(std::span<char> out);
size_t GetTemporaryFolder(std::span<char> out);

/// An environment variable's value; 0 when it is not set, empty, or does not fit with a terminating zero.
size_t GetEnvironmentValue(const char* name, std::span<char> out);

/// Whether the environment has a variable of that name, even one whose value is empty.
bool HasEnvironmentVariable(const char* name);

} // namespace ostrum::platform
