/*
 * Scans and creates folders and looks up well-known paths and environment values through POSIX
 * calls. A FolderScan owns one directory stream from a successful Open until Close, and Next steps
 * through it. The functions that fill a span return the text's length without its zero, or 0 when
 * there is nothing to give or it does not fit.
 */
#include "ostrum/platform/Folders.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ostrum::platform
{
namespace
{

std::error_code LastErrno()
{
    return {errno, std::generic_category()};
}

/// Copies `text` with a terminating zero when it fits.
size_t CopyOut(std::string_view text, std::span<char> out)
{
    // The zero needs room too: "/tmp" fits in 5 chars but not in 4.
    if (text.empty() || text.size() >= out.size())
        return 0;
    std::memcpy(out.data(), text.data(), text.size());
    out[text.size()] = '\0';
    return text.size();
}

} // namespace

struct FolderScan::State
{
    DIR* folder = nullptr;
};

FolderScan::FolderScan() = default;

FolderScan::~FolderScan()
{
    Close();
}

std::error_code FolderScan::Open(const char* path)
{
    Close();
    std::unique_ptr<State> state(new (std::nothrow) State);
    if (!state)
        return {ENOMEM, std::generic_category()};
    state->folder = opendir(path);
    if (!state->folder)
        return LastErrno();
    // Handed over only once opendir has succeeded, so Close never meets a null stream.
    mState = std::move(state);
    return {};
}

// The entries include "." and "..". Null stands for the end, a read error or no open folder; a
// name holds only until the next call or Close.
const char* FolderScan::Next()
{
    if (!mState)
        return nullptr;
    const dirent* entry = readdir(mState->folder);
    return entry ? entry->d_name : nullptr;
}

void FolderScan::Close()
{
    if (mState)
        closedir(mState->folder);
    mState.reset();
}

std::error_code MakeFolder(const char* path, bool& alreadyExists)
{
    alreadyExists = false;
    if (mkdir(path, 0777) == 0)
        return {};
    // Also true when a file, not a folder, has the name; the error is returned in either case.
    alreadyExists = errno == EEXIST;
    return LastErrno();
}

size_t GetCurrentFolder(std::span<char> out)
{
    if (out.empty() || !getcwd(out.data(), out.size()))
        return 0;
    return std::strlen(out.data());
}

size_t GetProgramFile(std::span<char> out)
{
    if (out.empty())
        return 0;
    // readlink adds no zero and cuts silently, so a result that fills the span counts as too long.
    const ssize_t length = readlink("/proc/self/exe", out.data(), out.size());
    if (length <= 0 || static_cast<size_t>(length) >= out.size())
        return 0;
    out[static_cast<size_t>(length)] = '\0';
    return static_cast<size_t>(length);
}

size_t GetTemporaryFolder(std::span<char> out)
{
    // An unset, empty or oversized TMPDIR falls back to /tmp.
    if (const size_t length = GetEnvironmentValue("TMPDIR", out); length > 0)
        return length;
    return CopyOut("/tmp", out);
}

size_t GetEnvironmentValue(const char* name, std::span<char> out)
{
    const char* value = std::getenv(name);
    return value ? CopyOut(value, out) : 0;
}

bool HasEnvironmentVariable(const char* name)
{
    return std::getenv(name) != nullptr;
}

} // namespace ostrum::platform
