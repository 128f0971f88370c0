#pragma once

#include <cstddef>
#include <span>

/// The operating system's own error codes and their texts, so that no OS header reaches the rest of the library.
/// Any thread.
namespace ostrum::platform
{

/// The calling thread's last error of the OS's own calls on files, folders, time and the like: `GetLastError` on
/// Windows, `errno` elsewhere. Socket calls keep theirs apart (Sockets.h).
int GetLastSystemError();

/// Writes the OS's text for a code of GetLastSystemError or of the socket calls into `out`, zero-terminated and cut to
/// fit, without the line end that some systems append. Returns false, leaving `out` empty, when the OS has no text.
bool DescribeSystemError(int code, std::span<char> out);

} // namespace ostrum::platform
