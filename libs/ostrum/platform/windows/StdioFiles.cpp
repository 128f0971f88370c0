/*
 * Seeks and tells on C streams with 64-bit offsets, and opens a path for reading only if it names
 * a regular file, leaving the reason for a refusal in errno.
 */
#include "ostrum/platform/StdioFiles.h"

#include <cerrno>

#include <sys/stat.h>
#include <sys/types.h>

#include <stdio.h>

namespace ostrum::platform
{

bool SeekFile(std::FILE* file, int64_t offset, int whence)
{
    return _fseeki64(file, offset, whence) == 0;
}

int64_t TellFile(std::FILE* file)
{
    return _ftelli64(file);
}

std::FILE* OpenRegularFileForReading(const char* path, const char* mode)
{
    std::FILE* file = std::fopen(path, mode);
    if (!file)
        return nullptr;
    struct _stat64 info
    {
    };
    const bool known = _fstat64(_fileno(file), &info) == 0;
    if (known && (info.st_mode & _S_IFMT) == _S_IFREG)
        return file;
    std::fclose(file);
    // Set after fclose, which may change errno itself.
    errno = known && (info.st_mode & _S_IFMT) == _S_IFDIR ? EISDIR : EINVAL;
    return nullptr;
}

} // namespace ostrum::platform
