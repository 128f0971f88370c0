/*
 * Finds a well-known folder through the platform layer or an environment variable. GetSystemPath
 * chooses the source, the helpers fill a stack buffer and reject a length of 0, and the text
 * reaches the caller's String through SetWithSeparator, which gives it its closing separator.
 */
#include "ostrum/files/SystemPaths.h"

#include <array>
#include <span>
#include <string_view>

namespace ostrum
{
namespace
{

constexpr size_t kFolderBufferSize = 2048;
constexpr size_t kEnvironmentBufferSize = 4096;

status_t SetWithSeparator(std::string_view path, String& result)
{
    // The text is built in a local String and moved out last, so a failed allocation leaves result
    // untouched. Such a failure shows only in the length.
    String text(path.data(), static_cast<uint32_t>(path.size()));
    if (text.Length() != path.size())
        return kOutOfMemory;
    if (!text.EndsWith(kPathSeparator))
    {
        text += kPathSeparator;
        if (text.Length() == path.size())
            return kOutOfMemory;
    }
    result = std::move(text);
    return kSuccess;
}

template <size_t kSize>
status_t SetFromBuffer(std::array<char, kSize>& buffer, size_t length, String& result)
{
    if (length == 0)
        return kBadArgument;
    return SetWithSeparator({buffer.data(), length}, result);
}

status_t GetEnvironmentPath(const char* name, String& result)
{
    std::array<char, kEnvironmentBufferSize> buffer;
    return SetFromBuffer(buffer, platform::GetEnvironmentValue(name, buffer), result);
}

status_t GetUserHome(String& result)
{
    // Any failure with HOME, not just an unset variable, leads to the second try.
    if (GetEnvironmentPath("HOME", result).IsSuccess())
        return kSuccess;
    return GetEnvironmentPath("USERPROFILE", result);
}

status_t GetProgramFolder(String& result)
{
    std::array<char, kFolderBufferSize> buffer;
    const size_t length = platform::GetProgramFile(buffer);
    if (length == 0)
        return kBadArgument;
    const std::string_view file(buffer.data(), length);
    const size_t separator = file.find_last_of(kPathSeparator);
    // With '/' as separator, "/opt/app/tool" is cut at index 8 and gives "/opt/app/", while
    // "/tool" leaves an empty part that becomes "/".
    return SetWithSeparator(separator == file.npos ? file : file.substr(0, separator), result);
}

} // namespace

status_t GetSystemPath(SystemPath which, String& result)
{
    std::array<char, kFolderBufferSize> buffer;
    switch (which)
    {
        case SystemPath::kCurrentFolder: return SetFromBuffer(buffer, platform::GetCurrentFolder(buffer), result);
        case SystemPath::kProgramFolder: return GetProgramFolder(result);
        case SystemPath::kTemporaryFolder: return SetFromBuffer(buffer, platform::GetTemporaryFolder(buffer), result);
        case SystemPath::kUserHome:
        case SystemPath::kUserDocuments: return GetUserHome(result);
        case SystemPath::kUserDesktop:
        {
            // From here on result holds the home folder, even if a later step fails.
            OSTRUM_RETURN_ON_ERROR(GetUserHome(result));
            const String desktop = result.WithAppended("Desktop");
            // The home path has at least its separator, so an empty text here can only mean a
            // failed append.
            if (desktop.IsEmpty())
                return kOutOfMemory; // the String has warned already
            return SetWithSeparator(desktop.View(), result);
        }
        case SystemPath::kRootDrive: return GetEnvironmentPath("HOMEDRIVE", result);
    }
    // Reached when the number matches none of the enumerators.
    return kBadArgument;
}

} // namespace ostrum
