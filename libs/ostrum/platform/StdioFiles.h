#pragma once

#include <cstdint>
#include <cstdio>

/// Positions of C stdio streams in 64 bits on every OS (the C library's own `long` is 32 bits on Windows). Any thread,
/// each stream used by one thread at a time.
namespace ostrum::platform
{

/// Whence as in fseek: 0 from the start, 1 from the current position, 2 from the end. False when the seek fails, with
/// the reason in errno.
bool SeekFile(std::FILE* file, int64_t offset, int whence);

/// The position from the start, or -1 with the reason in errno.
int64_t TellFile(std::FILE* file);

} // namespace ostrum::platform
