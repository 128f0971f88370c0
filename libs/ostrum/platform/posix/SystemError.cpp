#include "ostrum/platform/SystemError.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace ostrum::platform
{
namespace
{

// strerror_r comes in two forms: the POSIX one fills the buffer and returns 0, the GNU one returns the text.
[[maybe_unused]] const char* TextOf(int result, const char* buffer)
{
    return result == 0 ? buffer : nullptr;
}

[[maybe_unused]] const char* TextOf(const char* result, const char*)
{
    return result;
}

} // namespace

int GetLastSystemError()
{
    return errno;
}

bool DescribeSystemError(int code, std::span<char> out)
{
    if (out.empty())
        return false;
    out[0] = '\0';
    char buffer[256] = {};
    const char* text = TextOf(strerror_r(code, buffer, sizeof buffer), buffer);
    if (!text || !*text)
        return false;
    const size_t length = std::min(std::strlen(text), out.size() - 1);
    std::memcpy(out.data(), text, length);
    out[length] = '\0';
    return true;
}

} // namespace ostrum::platform
