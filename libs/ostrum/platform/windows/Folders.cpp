#include "ostrum/platform/Folders.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <string_view>

#include <io.h>
#include <windows.h>

namespace ostrum::platform
{
namespace
{

constexpr intptr_t kInvalidFindHandle = -1;

/// What a call of the OS's own interface reported.
std::error_code LastSystemError()
{
    return {static_cast<int>(GetLastError()), std::system_category()};
}

/// The usual contract of the OS's path functions: the length on success, the size needed (or 0) otherwise.
size_t AcceptLength(DWORD length, std::span<char> out)
{
    return length > 0 && length < out.size() ? length : 0;
}

} // namespace

struct FolderScan::State
{
    intptr_t handle = kInvalidFindHandle; // pointer-wide, as the C run-time hands it out
    _finddata64i32_t record{};
    bool firstTaken = false;
};

FolderScan::FolderScan() = default;

FolderScan::~FolderScan()
{
    Close();
}

std::error_code FolderScan::Open(const char* path)
{
    Close();
    const size_t length = std::strlen(path);
    if (length == 0)
        return {EINVAL, std::generic_category()};
    const std::string_view suffix = path[length - 1] == '/' || path[length - 1] == '\\' ? "*" : "/*";
    std::unique_ptr<char[]> pattern(new (std::nothrow) char[length + suffix.size() + 1]);
    std::unique_ptr<State> state(new (std::nothrow) State);
    if (!pattern || !state)
        return {ENOMEM, std::generic_category()};
    std::memcpy(pattern.get(), path, length);
    std::memcpy(pattern.get() + length, suffix.data(), suffix.size());
    pattern[length + suffix.size()] = '\0';
    state->handle = _findfirst64i32(pattern.get(), &state->record);
    if (state->handle == kInvalidFindHandle)
        return {errno, std::generic_category()};
    mState = std::move(state);
    return {};
}

const char* FolderScan::Next()
{
    if (!mState)
        return nullptr;
    if (!mState->firstTaken)
    {
        mState->firstTaken = true;
        return mState->record.name;
    }
    return _findnext64i32(mState->handle, &mState->record) == 0 ? mState->record.name : nullptr;
}

void FolderScan::Close()
{
    if (mState)
        _findclose(mState->handle);
    mState.reset();
}

std::error_code MakeFolder(const char* path, bool& alreadyExists)
{
    alreadyExists = false;
    if (CreateDirectoryA(path, nullptr))
        return {};
    const std::error_code failure = LastSystemError();
    alreadyExists = failure.value() == ERROR_ALREADY_EXISTS;
    return failure;
}

size_t GetCurrentFolder(std::span<char> out)
{
    return AcceptLength(GetCurrentDirectoryA(static_cast<DWORD>(out.size()), out.data()), out);
}

size_t GetProgramFile(std::span<char> out)
{
    return AcceptLength(GetModuleFileNameA(nullptr, out.data(), static_cast<DWORD>(out.size())), out);
}

size_t GetTemporaryFolder(std::span<char> out)
{
    return AcceptLength(GetTempPathA(static_cast<DWORD>(out.size()), out.data()), out);
}

size_t GetEnvironmentValue(const char* name, std::span<char> out)
{
    return AcceptLength(GetEnvironmentVariableA(name, out.data(), static_cast<DWORD>(out.size())), out);
}

bool HasEnvironmentVariable(const char* name)
{
    // Without a buffer the size that a value needs comes back, its terminating zero included, so an empty value
    // gives 1 and only a missing variable gives 0.
    return GetEnvironmentVariableA(name, nullptr, 0) != 0;
}

} // namespace ostrum::platform
