#pragma once

#include <cstdint>
#include <cstdio>

/// Opening C stdio streams, and their positions in 64 bits on every OS (the C library's own `long` is 32 bits on
/// Windows). Any thread, each stream used by one thread at a time.
namespace ostrum::platform
{

/// Whence as in fseek: 0 from the start, 1 from the current position, 2 from the end. False when the seek fails, with
/// the reason in errno.
bool SeekFile(std::FILE* file, int64_t offset, int whence);

/// The position from the start, or -1 with the reason in errno.
int64_t TellFile(std::FILE* file);

/// Opens `path` for reading with fopen's `mode` ("r" or "rb") only when it names a regular file, so that a folder,
/// which some C libraries open without complaint, a device or a pipe is never read as a file. Opening never waits for
/// a writer. Null otherwise, with the reason in errno.
std::FILE* OpenRegularFileForReading(const char* path, const char* mode);

} // namespace ostrum::platform
