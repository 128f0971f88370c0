#include "ostrum/platform/SystemError.h"

#include <algorithm>
#include <cstring>

#include <windows.h>

namespace ostrum::platform
{

int GetLastSystemError()
{
    return static_cast<int>(GetLastError());
}

bool DescribeSystemError(int code, std::span<char> out)
{
    if (out.empty())
        return false;
    out[0] = '\0';
    // Winsock's codes are system codes too, so one message table covers both. FormatMessage fails rather than cut a
    // text that does not fit, hence the generous buffer of its own.
    char text[1024];
    const DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_MAX_WIDTH_MASK;
    DWORD length = FormatMessageA(flags, nullptr, static_cast<DWORD>(code), 0, text, sizeof text, nullptr);
    while (length > 0 && (text[length - 1] == ' ' || text[length - 1] == '\r' || text[length - 1] == '\n'))
        --length;
    length = std::min<DWORD>(length, static_cast<DWORD>(out.size() - 1));
    std::memcpy(out.data(), text, length);
    out[length] = '\0';
    return length > 0;
}

} // namespace ostrum::platform
